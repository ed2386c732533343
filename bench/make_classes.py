#!/usr/bin/env python3
"""Writes a document of one input class, at least SIZE bytes, to OUT: the
inputs whose cost could grow faster than their size. Plain text (UTF-8)
unless said otherwise; the same arguments always give the same bytes.

usage: make_classes.py CLASS SIZE OUT
       make_classes.py --list          the classes, one a line, with the
                                       file name ending each is written as

  hyphens    lines of runs of hyphens, en and em dashes, some between words
  joined     words joined by one, two and three hyphens
  digits     runs of 50 to 2000 digits
  longwords  words of 50 to 2000 letters
  noblanks   lines of words joined by punctuation, without a blank
  emphasis   Markdown: emphasis nested three and four deep (.md)
  codes      a format code before nearly every word
  headings   a heading of a few words before every short paragraph
  pageturns  a print page turn ($ppN) every few words
  volumes    a volume end ($evN) after every short paragraph
"""
import random
import sys

WORDS = ("the quick brown fox jumps over a lazy dog and then some more words of "
         "plain English prose that braille contracts in many ways").split()

CLASSES = {}


def kind(ext=".txt"):
    def put(f):
        CLASSES[f.__name__] = (f, ext)
        return f
    return put


def words(rnd, n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


@kind()
def hyphens(rnd):
    run = rnd.choice(["-" * rnd.randint(3, 72), "\u2014" * rnd.randint(2, 30), "\u2013" * rnd.randint(2, 30),
                      words(rnd, 3) + " " + "-" * rnd.randint(2, 40) + " " + words(rnd, 3)])
    return run + "\n"


@kind()
def joined(rnd):
    return "-".join(rnd.choice(WORDS) + rnd.choice(["", "-", "--"]) for _ in range(rnd.randint(2, 8))) + \
        rnd.choice([" ", " ", "\n"])


@kind()
def digits(rnd):
    return "".join(rnd.choice("0123456789") for _ in range(rnd.randint(50, 2000))) + rnd.choice([" ", "\n"])


@kind()
def longwords(rnd):
    return "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(50, 2000))) + \
        rnd.choice([" ", "\n"])


@kind()
def noblanks(rnd):
    line = ""
    while len(line) < 72:
        line += rnd.choice(WORDS) + rnd.choice("/._:,;=")
    return line + "\n"


@kind(".md")
def emphasis(rnd):
    a, b, c = words(rnd, 2), words(rnd, 2), words(rnd, 2)
    return rnd.choice([f"*{a} **{b} _{c}_ {b}** {a}* ", f"**{a} *{b} `{c}` {b}* {a}** ",
                       f"_{a} **{b} *{c} ***{a}*** {c}* {b}** {a}_ "]) + rnd.choice(["", "", "\n\n"])


@kind()
def codes(rnd):
    code = rnd.choice(["$b2", "$sp", "$nl", "$tab12", "$cs", "$rm", "$p", "$m4", "$m0", "$ln3", "$fill-4"])
    return code + " " + rnd.choice(WORDS) + " "


@kind()
def headings(rnd):
    return "$h%d %s $p %s $p " % (rnd.randint(1, 4), words(rnd, 3), words(rnd, 12))


_page = [0]


@kind()
def pageturns(rnd):
    _page[0] += 1
    return "$pp%d %s " % (_page[0], words(rnd, rnd.randint(2, 8)))


_volume = [0]


@kind()
def volumes(rnd):
    _volume[0] += 1
    return "%s $p $ev%d " % (words(rnd, 20), _volume[0])


def main():
    if sys.argv[1:] == ["--list"]:
        for name, (_, ext) in CLASSES.items():
            print(name, ext)
        return
    if len(sys.argv) != 4 or sys.argv[1] not in CLASSES:
        sys.exit(__doc__)
    make, _ = CLASSES[sys.argv[1]]
    size, out = int(sys.argv[2]), sys.argv[3]
    rnd = random.Random(3030)
    parts, n = [], 0
    while n < size:
        p = make(rnd).encode("utf-8")
        parts.append(p)
        n += len(p)
    with open(out, "wb") as f:
        f.write(b"".join(parts).rstrip(b" ") + b"\n")


if __name__ == "__main__":
    main()
