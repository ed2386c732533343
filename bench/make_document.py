#!/usr/bin/env python3
"""Writes a long English document of at least SIZE bytes to OUT: paragraphs
of three to eight sentences drawn from SOURCE in a fixed pseudo-random
order, lines wrapped at 72 columns, paragraphs set apart by a blank line.

usage: make_document.py SOURCE SIZE OUT [ORIGINS PREFIX]

With ORIGINS (one origin per line of SOURCE) only the lines whose origin
begins with PREFIX are used, e.g. the public-domain novels of a mixed
corpus. The same arguments always give the same bytes."""
import random
import sys


def main():
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__)
    source, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, encoding="utf-8", errors="replace") as f:
        lines = [l.strip() for l in f]
    if len(sys.argv) == 6:
        with open(sys.argv[4], encoding="utf-8", errors="replace") as f:
            origins = [l.strip() for l in f]
        lines = [l for l, o in zip(lines, origins) if o.startswith(sys.argv[5])]
    sentences = [l for l in lines if l]
    if not sentences:
        sys.exit("make_document: no text in " + source)
    rnd = random.Random(1811)
    written = 0
    with open(out, "w", encoding="latin-1", errors="replace", newline="\n") as f:
        while written < size:
            words = " ".join(rnd.choice(sentences) for _ in range(rnd.randint(3, 8))).split()
            para, line = [], ""
            for w in words:
                if line and len(line) + 1 + len(w) > 72:
                    para.append(line)
                    line = w
                else:
                    line = line + " " + w if line else w
            para.append(line)
            text = "\n".join(para) + "\n\n"
            f.write(text)
            written += len(text)


if __name__ == "__main__":
    main()
