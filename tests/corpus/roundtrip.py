#!/usr/bin/env python3
"""Round trip: real documents translated into braille with qortrans and
back into print with qortrans -b, in both codes and both grades; the words
that come back as they were, per code and grade.

    roundtrip.py --bin BINDIR [--floor CODE:GRADE:PERCENT ...] [--show N]

With liblouis's lou_translate on the machine, the benchmark prose is also
brought into UEB by that independent translator and read back: braille that
this suite did not write (reported, no floor).

The texts: those corpus.py gathers from Debian packages (licences, manual
pages, fortunes) and the benchmark prose (the shared development corpus
when this machine has it, else examples/sample.txt). Words are compared in
order, line by line (difflib), so that one word lost costs one word; the
British code as shipped writes no capital signs, so its words are compared
without regard to case. Exit status: 0 every floor held, 1 one did not,
77 no texts here.
"""

import argparse
import collections
import difflib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402  (the real documents)

SKIP = 77
PROSE = "/work/shared/tools/g2compare/corpus/dev/prose.txt"
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample.txt")


# The fortune files of fortunes-min, which .ci/run installs: the floors are
# set on them, whatever more of the fortunes package a machine has.
FORTUNES_MIN = {"fortunes fortunes", "fortunes literature", "fortunes riddles"}


def texts():
    docs = []
    for make in (corpus.licences, corpus.manpages, corpus.fortunes):
        docs += [(n, d) for n, d in (make() or []) if make is not corpus.fortunes or n in FORTUNES_MIN]
    prose = PROSE if os.path.isfile(PROSE) else SAMPLE
    with open(prose, "rb") as f:
        docs.append(("prose " + os.path.basename(prose), f.read()))
    return docs


def lines_of(doc):
    """The document's lines as qortrans reads them: a form feed or a tab is
    a blank, a line of blanks is empty."""
    text = doc.decode("utf-8", "replace").replace("\r", "")
    out = []
    for line in text.split("\n"):
        line = line.replace("\f", " ").replace("\t", " ")
        # Format codes are the formatter's and never come back as print.
        out.append(line)
    return out


def run(bindir, args, data):
    p = subprocess.run([os.path.join(bindir, "qortrans")] + args, input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode not in (0, 1):
        raise SystemExit("qortrans %s: status %d\n%s" % (" ".join(args), p.returncode,
                                                         p.stderr.decode("utf-8", "replace")[-2000:]))
    return p.stdout, p.stderr.decode("utf-8", "replace")


def agreement(before, after, fold, misses):
    same = total = 0
    for a, b in zip(before, after):
        wa, wb = a.split(), b.split()
        if fold:
            wa, wb = [w.casefold() for w in wa], [w.casefold() for w in wb]
        total += len(wa)
        m = difflib.SequenceMatcher(None, wa, wb, autojunk=False)
        for op, i1, i2, j1, j2 in m.get_opcodes():
            if op == "equal":
                same += i2 - i1
            elif op in ("replace", "delete"):
                misses[(" ".join(wa[i1:i2]), " ".join(wb[j1:j2]))] += 1
    return same, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--floor", action="append", default=[],
                    help="CODE:GRADE:PERCENT, the least agreement that passes")
    ap.add_argument("--show", type=int, default=0, help="list the N commonest mismatches")
    a = ap.parse_args()
    docs = texts()
    if not docs:
        print("no texts here")
        return SKIP
    lines = []
    for _, d in docs:
        lines += lines_of(d)
    source = ("\n".join(lines) + "\n").encode("utf-8")
    floors = {}
    for f in a.floor:
        code, grade, pct = f.split(":")
        floors[(code, grade)] = float(pct)
    failed = False
    for code in ("seb", "ueb"):
        for grade in ("2", "1"):
            braille, _ = run(a.bin, ["-c", code, "-g", grade], source)
            back, err = run(a.bin, ["-b", "-c", code, "-g", grade], braille)
            after = back.decode("utf-8", "replace").split("\n")
            if len(after) and after[-1] == "":
                after.pop()
            if len(after) != len(lines):
                print("%s grade %s: %d lines in, %d back" % (code, grade, len(lines), len(after)))
                failed = True
                continue
            misses = collections.Counter()
            same, total = agreement(lines, after, code == "seb", misses)
            pct = 100.0 * same / max(total, 1)
            warned = sum(1 for l in err.splitlines() if "no reading" in l)
            floor = floors.get((code, grade))
            verdict = ""
            if floor is not None:
                verdict = "  floor %.2f%%: %s" % (floor, "held" if pct >= floor else "NOT HELD")
                failed = failed or pct < floor
            print("%s grade %s: %d of %d words back as they were (%.3f%%), %d lines with unread cells%s"
                  % (code, grade, same, total, pct, warned, verdict))
            for (w, b), n in misses.most_common(a.show):
                print("    %5d  %r -> %r" % (n, w, b))
    peer(a.bin)
    return 1 if failed else 0


def peer(bindir):
    """The prose in UEB as liblouis writes it (Unicode braille), read back."""
    if shutil.which("lou_translate") is None:
        return
    prose = PROSE if os.path.isfile(PROSE) else SAMPLE
    with open(prose, "rb") as f:
        lines = lines_of(f.read())
    source = ("\n".join(lines) + "\n").encode("utf-8")
    for grade in ("2", "1"):
        p = subprocess.run(["lou_translate", "--forward", "unicode.dis,en-ueb-g%s.ctb" % grade],
                           input=source, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if p.returncode != 0:
            print("liblouis could not translate the prose (grade %s)" % grade)
            continue
        back, _ = run(bindir, ["-b", "-c", "ueb", "-g", grade], p.stdout)
        after = back.decode("utf-8", "replace").split("\n")
        same, total = agreement(lines, after, False, collections.Counter())
        print("ueb grade %s from liblouis's braille: %d of %d words (%.3f%%)"
              % (grade, same, total, 100.0 * same / max(total, 1)))


if __name__ == "__main__":
    sys.exit(main())
