#!/usr/bin/env python3
"""Real documents nobody here wrote, made at test time from texts that
Debian packages ship, each run through QORONDEL with the bad-input
matrix's loss check (every source word's braille in the translated file,
every braille word in the embosser file).

    corpus.py --bin BINDIR [--keep KEEPLIB] --source licences|manpages|fortunes|mixed|odt

The OpenDocument texts are the importers' fixtures, made by LibreOffice and
pandoc; their words are taken from content.xml here, apart from the reader
under test.

Every document must give exit status 0, no error box, and no warning but
those naming a dollar word kept as text, a control character dropped (a
bell, a backspace, the C1 controls of doubly encoded text: no text is in
them) or a long title's running head shortened at a word. A source whose package is not
installed is skipped with a message. Exit status: 0 all held, 1 one did
not, 77 skipped (no such texts here, or only known failures failed).
"""

import argparse
import io
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "matrix"))
import matrix  # noqa: E402  (the loss check and the work folder)

SKIP = 77
LICENCES = "/usr/share/common-licenses"
FORTUNES = "/usr/share/games/fortunes"
MAN_PAGES = ("ls", "sort", "man", "groff")
MIXED_BYTES = 1 << 20

# Documents that fail for a fault being mended on another branch stay here,
# with the reason, until it lands; they run, and a failure is a skip.
KNOWN = {
}

DOLLAR_WORD = "Not a format code, kept as text: "
DOLLAR_LINE = re.compile(r"^(Warning: )?" + re.escape(DOLLAR_WORD))
# A book's long title, shortened at a word for its running head, as it must be.
HEAD_CUT = re.compile(r"^Warning: \$HD at word \d+ longer than the header line can show; cut at a word$")
CONTROL = re.compile(r"^Unidentified character U\+00(?:[01][0-9A-F]|7F|[89][0-9A-F]) \(")
BOX = re.compile(r"\n \*\*\*\* QOR Error Message \*\*\*\*\n in function [^\n]*\n error : (.*?)\n(?=\n \*\*\*\*|$)",
                 re.S)


def licences():
    """Each licence once: several names are links to one text."""
    if not os.path.isdir(LICENCES):
        return None
    seen, docs = set(), []
    for name in sorted(os.listdir(LICENCES)):
        real = os.path.realpath(os.path.join(LICENCES, name))
        if real in seen or not os.path.isfile(real):
            continue
        seen.add(real)
        with open(real, "rb") as f:
            docs.append(("licence " + name, f.read()))
    return docs


def manpages():
    """A few manual pages as man shows them as plain text (ASCII), set for
    a 72-column page."""
    if shutil.which("man") is None:
        return None
    env = dict(os.environ, MANWIDTH="72", LC_ALL="C")
    env.pop("MAN_KEEP_FORMATTING", None)
    docs = []
    for page in MAN_PAGES:
        p = subprocess.run(["man", "-P", "cat", page], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, env=env)
        if p.returncode == 0 and p.stdout:
            docs.append(("man " + page, p.stdout))
        else:
            print("no manual page %s here" % page)
    return docs or None


def fortunes():
    """The fortune files as shipped: short texts between lines of '%'."""
    if not os.path.isdir(FORTUNES):
        return None
    docs = []
    for name in sorted(os.listdir(FORTUNES)):
        path = os.path.join(FORTUNES, name)
        if "." in name or not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            docs.append(("fortunes " + name, f.read()))
    return docs or None


def mixed():
    """All of them in one document of about a megabyte."""
    parts = []
    for make in (licences, manpages, fortunes):
        parts += [d for _, d in (make() or [])]
    if not parts:
        return None
    doc, i = b"", 0
    while len(doc) < MIXED_BYTES:
        doc += parts[i % len(parts)] + b"\n\n"
        i += 1
    return [("mixed", doc)]


DOCUMENTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "documents")
BOOK = {"Brl_Pef_File": "Yes", "Brl_Volume_Pages": "12", "Brl_Contents_Page": "Yes",
        "Brl_Interpoint": "Yes"}


def documents():
    """Structured documents as a transcriber meets them (documents/, made by
    make_documents.py and LibreOffice): a Word and an ODT report with notes,
    a text box, a nested list and a table, an EPUB novel with notes and a
    page list, a DTBook of verse with a note and a table. Each is laid out
    in UEB as a book (volumes, contents, interpoint, PEF); its print, for the
    loss check, is the .words file beside it."""
    docs = []
    for name in sorted(os.listdir(DOCUMENTS)):
        base, ext = os.path.splitext(name)
        if ext in (".docx", ".odt", ".epub", ".xml"):
            with open(os.path.join(DOCUMENTS, name), "rb") as f:
                data = f.read()
            with open(os.path.join(DOCUMENTS, base + ".words"), "rb") as f:
                docs.append((name, (data, f.read())))
    return docs


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import", "fixtures")
ODF_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
ODF_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
ODF_DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
ODF_SVG = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
# What an OpenDocument text holds that is not its text: comments, the
# recorded deletions of tracked changes, declarations, forms.
ODF_NOT_TEXT = {"{%s}%s" % (ODF_OFFICE, n) for n in ("annotation", "annotation-end", "forms")} | {
    "{%s}%s" % (ODF_TEXT, n) for n in ("tracked-changes", "sequence-decls", "variable-decls",
                                        "user-field-decls", "dde-connection-decls")}


def odt_words(data):
    """The text of an OpenDocument text's body, a line per paragraph; less
    its computer text (code spans and paragraphs, by their styles' names),
    which is written letter for letter in computer braille, where the loss
    check's braille of a word is not to be found."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        root = ET.fromstring(z.read("content.xml"))
    style = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
    parent = {s.get(style + "name"): s.get(style + "parent-style-name") or ""
              for s in root.iter(style + "style")}
    out = []

    def code(e):
        name = e.get("{%s}style-name" % ODF_TEXT) or ""
        for _ in range(8):
            if "Preformatted" in name or "Source" in name:
                return True
            name = parent.get(name, "")
        return False

    def walk(e):
        tag = e.tag
        if tag in ODF_NOT_TEXT or (tag.startswith("{%s}" % ODF_TEXT) and tag.endswith("-source")):
            return
        if tag in ("{%s}p" % ODF_TEXT, "{%s}span" % ODF_TEXT) and code(e):
            out.append(" ")
            return
        if tag in ("{%s}title" % ODF_SVG, "{%s}desc" % ODF_SVG):
            return
        if tag == "{%s}note-citation" % ODF_TEXT:
            # A note's mark: braille writes it in its own form (*1), apart.
            out.append(" ")
            return
        if tag == "{%s}frame" % ODF_DRAW and e.find("{%s}text-box" % ODF_DRAW) is None:
            out.extend(" " + (d.text or "") + " " for d in e if d.tag in ("{%s}title" % ODF_SVG, "{%s}desc" % ODF_SVG))
        if tag in ("{%s}s" % ODF_TEXT, "{%s}tab" % ODF_TEXT):
            out.append(" ")
        elif tag == "{%s}line-break" % ODF_TEXT:
            out.append("\n")
        out.append(e.text or "")
        for c in e:
            walk(c)
            out.append(c.tail or "")
        if tag in ("{%s}p" % ODF_TEXT, "{%s}h" % ODF_TEXT, "{%s}note-citation" % ODF_TEXT):
            out.append("\n")

    body = root.find("{%s}body/{%s}text" % (ODF_OFFICE, ODF_OFFICE))
    walk(body)
    return "".join(out).encode("utf-8")


def odt():
    """The ODT fixtures."""
    docs = []
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith(".odt"):
            with open(os.path.join(FIXTURES, name), "rb") as f:
                docs.append(("fixture " + name, f.read()))
    return docs or None


SOURCES = {"licences": licences, "manpages": manpages, "fortunes": fortunes, "mixed": mixed,
           "documents": documents, "odt": odt}


def not_allowed(err):
    """What of standard error is neither a dollar-word warning line nor a
    box that names a dollar word."""
    rest = BOX.sub(lambda m: "" if m.group(1).startswith(DOLLAR_WORD) or CONTROL.match(m.group(1))
                   else m.group(0), err)
    return [l for l in rest.splitlines() if l.strip() and not DOLLAR_LINE.match(l) and not HEAD_CUT.match(l)]


def book_settings(ctx):
    """The UEB settings with BOOK's keys over them, as run.lst in prog/."""
    with open(os.path.join(ctx.prog, "QORUEB.LST"), encoding="latin-1") as f:
        lines = [l for l in f.read().splitlines() if l.split(" ", 1)[0] not in BOOK]
    lines += ["%s %s" % kv for kv in BOOK.items()]
    return ctx.put("run.lst", ("\n".join(lines) + "\n").encode("latin-1"), where=ctx.prog)


def run_document(bindir, name, src, ext="txt"):
    """Every check of one document; raises a Failure naming all that did not
    hold."""
    ctx = matrix.Ctx(bindir)
    problems = []
    book = isinstance(src, tuple)
    try:
        if book:
            src, print_words = src
            docname = "doc" + os.path.splitext(name)[1]
            ctx.put(docname, src)
            args, outputs = [docname, "/Q", "/CB" + book_settings(ctx)], ("doc.EMB", "doc.pef")
            words = print_words
        else:
            ctx.put("doc." + ext, src)
            words = odt_words(src) if ext == "odt" else src
            args, outputs = ["doc." + ext, "/Q"], ("doc.EMB",)
        out, err = ctx.qorondel_run(args, outputs=outputs + ("QORNAMES.FIL", "qoacrofl.tmp") +
                                    ctx.brl_trap("doc"), merge=False)
        if out:
            problems.append("standard output of a quiet run:\n" + out[-2000:])
        bad = not_allowed(err)
        if bad:
            problems.append("standard error holds more than dollar words:\n" + "\n".join(bad[:20]))
        if not ctx.exists("QORNAMES.FIL"):
            problems.append("no names file after status 0")
        if book and not ctx.exists("doc.pef"):
            problems.append("no PEF book")
        try:
            if book:
                matrix.no_braille_lost(ctx, words, ctx.brl("doc"), ctx.get("doc.EMB"),
                                       acronyms=os.path.join(ctx.prog, "QOUACRO.TAB"), table="QORUEB.TAB")
            else:
                matrix.no_braille_lost(ctx, words, ctx.brl("doc"), ctx.get("doc.EMB"))
        except matrix.Failure as f:
            problems.append(str(f))
    finally:
        ctx.close()
    if problems:
        raise matrix.Failure("\n".join(problems))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--keep", help="the matrix's preload that keeps the translated file")
    ap.add_argument("--source", required=True, choices=sorted(SOURCES))
    a = ap.parse_args()
    matrix.KEEP_LIB = os.path.abspath(a.keep or os.path.join(
        a.bin, "..", "tests", "matrix", "libqor_matrix_keep.so"))
    if not os.path.exists(matrix.KEEP_LIB):
        print("no %s: build the suite first" % matrix.KEEP_LIB)
        return 1
    docs = SOURCES[a.source]()
    if not docs:
        print("skipped: no %s on this machine (.ci/run installs the packages that ship them)" % a.source)
        return SKIP
    bindir = os.path.abspath(a.bin)
    failed, known = [], []
    for name, src in docs:
        print("== %s (%d bytes)" % (name, len(src[0] if isinstance(src, tuple) else src)))
        try:
            run_document(bindir, name, src, "odt" if a.source == "odt" else "txt")
        except matrix.Failure as f:
            print("FAIL %s: %s" % (name, f))
            (known if name in KNOWN else failed).append(name)
            continue
        if name in KNOWN:
            print("%s: known failure no longer fails; take it out of KNOWN" % name)
        print("ok %s" % name)
    if failed:
        print("failed: %s" % ", ".join(failed))
        return 1
    if known:
        for name in known:
            print("known failure, skipped: %s: %s" % (name, KNOWN[name]))
        return SKIP
    print("all %d documents of %s: no braille lost" % (len(docs), a.source))
    return 0


if __name__ == "__main__":
    sys.exit(main())
