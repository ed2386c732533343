#!/usr/bin/env python3
"""The command-line convention every program keeps beside its DOS switches:
-h/--help and --version answer with 0; -q/--quiet is /Q where a program
has a quiet mode; an option a program does not know is refused with 2 and
the usage, never taken for a file; no arguments give the usage and 2, but
where a stored script relies on the program's own answer (tablecomp,
cdfromfile) or the program has a use without arguments (qortrans reads
standard input, qorstudio serves).

    command_line.py BIN_DIR SOURCE_DIR VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile

BIN, SOURCE, VERSION = sys.argv[1], sys.argv[2], sys.argv[3]

# The first line of each program's usage, as its help and its refusals show it.
USAGE = {
    "QORONDEL": "Command line structure:",
    "qortrans": "usage: qortrans ",
    "qorimport": "usage: qorimport ",
    "qorbatch": "usage: qorbatch ",
    "qorstudio": "usage: qorstudio ",
    "brlpef": "Usage: brlpef ",
    "brlproof": "Usage: brlproof ",
    "tablecomp": "Syntax: <text-table-name> <binary-table-name>",
    "cdfromfile": "usage: cdfromfile FILE",
    "cdfromfile-dir": "usage: cdfromfile-dir FILE",
}
QUIET = {"QORONDEL", "qorbatch"}

# program, arguments, exit status, what the console holds:
#   help     the usage on standard output, nothing on the error output
#   version  one line on standard output with the suite's version
#   refused  the usage on the error output, nothing on standard output
#   TEXT     this text at the start of standard output
CASES = []
for p in USAGE:
    CASES += [
        (p, ["-h"], 0, "help"),
        (p, ["--help"], 0, "help"),
        (p, ["--version"], 0, "version"),
        (p, ["--no-such-option"], 2, "refused"),
        (p, ["-Z"], 2, "refused"),
        (p, ["-Z", "sample.txt"], 2, "refused"),
    ]
    if p not in QUIET:
        CASES += [(p, ["-q"], 2, "refused"), (p, ["--quiet"], 2, "refused")]
CASES += [
    ("QORONDEL", [], 2, "refused"),
    ("qorimport", [], 2, "refused"),
    ("qorbatch", [], 2, "refused"),
    ("brlpef", [], 2, "refused"),
    ("brlproof", [], 2, "refused"),
    # Their own documented answers, which stored scripts test for.
    ("tablecomp", [], 1, "Syntax: <text-table-name> <binary-table-name>\n\n"),
    ("cdfromfile", [], 1, "\aPlease supply (only) 1 parameter -\n"),
    # The DOS help stays.
    ("QORONDEL", ["/h"], 0, "help"),
    ("QORONDEL", ["/?"], 0, "help"),
    ("QORONDEL", ["sample.txt", "--help"], 0, "help"),
]


def run(program, args, cwd, stdin=b""):
    return subprocess.run([os.path.join(BIN, program)] + args, cwd=cwd, input=stdin,
                          capture_output=True, timeout=60)


def check(case, failures):
    program, args, status, expect = case
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copy(os.path.join(SOURCE, "examples", "sample.txt"), cwd)
        before = sorted(os.listdir(cwd))
        r = run(program, args, cwd)
        after = sorted(os.listdir(cwd))
    out, err = r.stdout.decode("latin-1"), r.stderr.decode("latin-1")
    usage = USAGE[program]
    problems = []
    if r.returncode != status:
        problems.append(f"exit {r.returncode}, expected {status}")
    if expect == "help" and not (usage in out and err == ""):
        problems.append("no usage on standard output")
    elif expect == "version" and not (out.count("\n") == 1 and VERSION in out and err == ""):
        problems.append("no version line")
    elif expect == "refused" and not (usage in err and out == ""):
        problems.append("no usage on the error output")
    elif expect not in ("help", "version", "refused") and not out.startswith(expect):
        problems.append(f"standard output does not begin {expect!r}")
    if status != 0 and after != before:
        problems.append(f"files made: {sorted(set(after) - set(before))}")
    if problems:
        failures.append(f"{program} {' '.join(args)}: {'; '.join(problems)}\n"
                        f"  stdout: {out[:200]!r}\n  stderr: {err[:200]!r}")


def check_quiet(failures):
    """-q and --quiet do what /Q does: the same files, the same console."""
    for program, name_args in (("QORONDEL", ["sample.txt"]),
                               ("qorbatch", ["-j", "1", "--out", "out", "sample.txt"])):
        results = []
        for q in ("/Q", "-q", "--quiet"):
            with tempfile.TemporaryDirectory() as cwd:
                shutil.copy(os.path.join(SOURCE, "examples", "sample.txt"), cwd)
                r = run(program, name_args + [q], cwd)
                files = {}
                for root, _, names in os.walk(cwd):
                    for n in names:
                        if n != "QORNAMES.FIL":
                            with open(os.path.join(root, n), "rb") as f:
                                files[os.path.relpath(os.path.join(root, n), cwd)] = f.read()
                out = r.stdout.decode("latin-1").replace(cwd, "HERE")
                out = "\n".join(l for l in out.split("\n") if " pages in " not in l)
                results.append((r.returncode, out, r.stderr, files))
        if results[0][0] != 0 or "sample.EMB" not in str(results[0][3]):
            failures.append(f"{program} /Q: exit {results[0][0]}, files {sorted(results[0][3])}")
        for q, res in zip(("-q", "--quiet"), results[1:]):
            if res != results[0]:
                failures.append(f"{program} {q}: not the same run as /Q")


def main():
    failures = []
    for case in CASES:
        check(case, failures)
    check_quiet(failures)
    for f in failures:
        print(f)
    print(f"{len(CASES) + 2} command lines, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
