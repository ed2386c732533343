#!/usr/bin/env python3
"""Runs every command of README.md, docs/*.md and the manual pages' sources
(docs/man/*.md), so that a stale example fails the suite.

    doc_commands.py SOURCE_DIR BUILD_DIR [DOCUMENT...]

A code block is run when it is fenced with no language or with sh, bash,
shell or console, or indented; `python` blocks are run by python3; blocks of
any other language (text, c) are not commands. In a block a line beginning
with `$ ` is a command and the lines after it, up to the next `$ `, its
expected output (standard output and error together); a block without `$ `
is a script whose every command must succeed. An HTML comment
`<!-- not run: WHY -->` just before a block skips it; the skipped blocks are
listed; so does the attribute in `{.sh not-run="WHY"}` after the fence,
pandoc's form, for the manual pages, whose sources take no HTML. Each
document runs in a scratch folder of its own, its blocks in
order, with the build's programs on PATH, `build/bin/` and `build/python`
meaning the build's, and a few documents the examples name.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUN_LANGS = {"", "sh", "bash", "shell", "console"}
NOT_RUN = re.compile(r"<!--\s*not run:\s*(.*?)\s*-->")
FENCE = re.compile(r"^(\s*)(```+|~~~+)\s*(.*)$")
# pandoc's attributes, for the manual pages (whose sources take no HTML):
# ``` {.sh not-run="WHY"}
ATTRIBUTES = re.compile(r"^\{\s*\.?([\w+-]*)(.*)\}$")
ATTR_NOT_RUN = re.compile(r'not-run="([^"]*)"')


def blocks(path):
    """(line, language, text, skip reason) for each code block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    i = 0
    pending_skip = None
    prev_blank = True
    while i < len(lines):
        line = lines[i]
        m = FENCE.match(line)
        if m:
            indent, fence, info = len(m.group(1)), m.group(2), m.group(3).strip()
            lang = info.split()[0].lower() if info else ""
            a = ATTRIBUTES.match(info)
            if a:
                lang = a.group(1).lower()
                n = ATTR_NOT_RUN.search(a.group(2))
                if n:
                    pending_skip = n.group(1)
            start = i + 1
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(fence):
                body.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i])
                i += 1
            out.append((start, lang, "\n".join(body), pending_skip))
            pending_skip = None
            i += 1
            prev_blank = False
            continue
        if prev_blank and line.startswith("    ") and line.strip():
            start = i + 1
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            out.append((start, "", "\n".join(body), pending_skip))
            pending_skip = None
            prev_blank = True
            continue
        s = NOT_RUN.search(line)
        if s:
            pending_skip = s.group(1)
        elif line.strip():
            pending_skip = None
        prev_blank = not line.strip()
        i += 1
    return out


def scratch_documents(folder, source, build):
    """The documents and settings file the examples name, made from the
    shipped sample and settings."""
    sample = open(os.path.join(source, "examples", "sample.txt"), encoding="latin-1").read()
    for name in ("doc.txt", "mydoc.txt", "chapter.txt", "ch1.txt"):
        with open(os.path.join(folder, name), "w", encoding="latin-1") as f:
            f.write(sample)
    shutil.copy(os.path.join(build, "bin", "QORBRL.LST"), os.path.join(folder, "mybrl.lst"))
    shutil.copy(os.path.join(source, "tests", "import", "fixtures", "letter.docx"), folder)
    with open(os.path.join(folder, "ch2.md"), "w") as f:
        f.write("# Chapter 2\n\nThe cat sat on the mat.\n")
    os.makedirs(os.path.join(folder, "books"))
    os.makedirs(os.path.join(folder, "notes"))
    shutil.copy(os.path.join(folder, "doc.txt"), os.path.join(folder, "books", "alice.txt"))
    with open(os.path.join(folder, "notes", "note.txt"), "w") as f:
        f.write("A short note.\n")


def mapped(text, source, build):
    """The commands as they run from the clone: the build's folders."""
    bindir = os.path.join(build, "bin")
    # The build is made already; a test installs nothing.
    text = text.replace("bash examples/run-sample.sh",
                        "bash %s/examples/run-sample.sh --build %s --no-install" % (source, build))
    text = re.sub(r"(?<![\w/.])build/bin/", bindir + "/", text)
    text = re.sub(r"(?<![\w/.])build/python\b", os.path.join(build, "python"), text)
    return text


def run(cmd, cwd, env, shell):
    if shell == "python3":
        argv = [shutil.which("python3", path=env["PATH"]), "-c", cmd]
    else:
        argv = ["bash", "-e", "-o", "pipefail", "-c", cmd]
    try:
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    except subprocess.TimeoutExpired:
        return None, "timed out after 300 s"
    return p.returncode, p.stdout.decode("utf-8", "replace")


def clean(text):
    return "\n".join(l.rstrip() for l in text.strip("\n").split("\n"))


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    docs = sys.argv[3:] or (["README.md"] + [
        os.path.join(d, n) for d in ("docs", "docs/man")
        for n in sorted(os.listdir(os.path.join(source, d))) if n.endswith(".md")])
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "bin") + os.pathsep + env.get("PATH", "")
    env["PYTHONPATH"] = os.path.join(build, "python")
    env.pop("QOR_DIAGNOSTICS_FD", None)
    preload = env.pop("QOR_PYTHON_PRELOAD", "")
    wrappers = tempfile.mkdtemp(prefix="qor-docs-bin-")
    if preload:
        # The sanitizer build's library needs the ASan runtime loaded first
        # into an interpreter that was built without it.
        python = shutil.which("python3")
        with open(os.path.join(wrappers, "python3"), "w") as f:
            f.write('#!/bin/sh\nLD_PRELOAD=%s ASAN_OPTIONS=detect_leaks=0 exec %s "$@"\n' % (preload, python))
        os.chmod(os.path.join(wrappers, "python3"), 0o755)
        env["PATH"] = wrappers + os.pathsep + env["PATH"]
    failures, ran, skipped = [], 0, []
    for doc in docs:
        with tempfile.TemporaryDirectory(prefix="qor-docs-") as folder:
            scratch_documents(folder, source, build)
            for line, lang, text, skip in blocks(os.path.join(source, doc)):
                where = "%s:%d" % (doc, line)
                if lang not in RUN_LANGS and lang != "python":
                    continue
                if skip is not None:
                    skipped.append("%s: %s" % (where, skip))
                    continue
                text = mapped(text, source, build)
                ran += 1
                if lang == "python":
                    status, output = run(text, folder, env, "python3")
                    if status != 0:
                        failures.append("%s: python ended %s:\n%s" % (where, status, output))
                    continue
                if not re.search(r"^\$ ", text, re.M):
                    status, output = run(text, folder, env, "bash")
                    if status != 0:
                        failures.append("%s: ended %s:\n%s\n%s" % (where, status, text, output))
                    continue
                steps = re.split(r"^\$ ", text, flags=re.M)
                if steps[0].strip():
                    failures.append("%s: output before the first command: %r" % (where, steps[0]))
                for step in steps[1:]:
                    cmd, _, expected = step.partition("\n")
                    status, output = run(cmd, folder, env, "bash")
                    if status != 0:
                        failures.append("%s: `%s` ended %s:\n%s" % (where, cmd, status, output))
                    elif expected.strip() and clean(output) != clean(expected):
                        failures.append("%s: `%s` wrote\n%s\nwhere the document says\n%s"
                                        % (where, cmd, clean(output), clean(expected)))
    shutil.rmtree(wrappers)
    print("%d code blocks run from %d documents" % (ran, len(docs)))
    for s in skipped:
        print("skipped (not run): " + s)
    for f in failures:
        print("FAILED " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
