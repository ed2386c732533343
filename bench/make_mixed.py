#!/usr/bin/env python3
"""Writes a mixed corpus of ordinary Linux texts of about SIZE bytes to OUT,
from what Debian's packages ship: the licences (/usr/share/common-licenses),
the fortunes (fortunes-min), the King James Bible (bible-kjv, as its
`bible` program prints it), the Debian reference (debian-reference-en, its
text edition) and the manual pages of the base packages (Priority:
required), rendered as plain text by `man -Tascii` and `col -b`. The text is
ASCII: a character outside it becomes its compatibility decomposition's
ASCII letters, else '?'. Dollar words ($HOME, $PATH) stay as written.

usage: make_mixed.py SIZE OUT

The sources take turns in pieces of about 8 KB cut after a paragraph (or
a line, where a text has no blank lines), each source its fifth of the
corpus; a source that has run out starts again.
Prints the sources used to standard error; exits 2 when one is missing.
The same packages always give the same bytes."""
import gzip
import os
import shutil
import subprocess
import sys
import unicodedata

LICENCES = "/usr/share/common-licenses"
FORTUNES = "/usr/share/games/fortunes"
REFERENCE = "/usr/share/debian-reference/debian-reference.en.txt.gz"
PIECE = 8192


def ascii_text(data):
    out = []
    for ch in data.decode("utf-8", errors="replace"):
        if ord(ch) < 128:
            out.append(ch)
            continue
        plain = "".join(c for c in unicodedata.normalize("NFKD", ch) if ord(c) < 128)
        out.append(plain or "?")
    return "".join(out).encode("ascii")


def licences():
    seen = set()
    for name in sorted(os.listdir(LICENCES)):
        real = os.path.realpath(os.path.join(LICENCES, name))
        if real in seen or not os.path.isfile(real):
            continue
        seen.add(real)
        with open(real, "rb") as f:
            yield f.read()


def fortunes():
    for name in sorted(os.listdir(FORTUNES)):
        path = os.path.join(FORTUNES, name)
        if "." not in name and os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                yield f.read()


def bible():
    yield subprocess.run(["bible", "-f", "-l72", "gen1:1-rev22:21"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, check=True).stdout


def reference():
    with gzip.open(REFERENCE, "rb") as f:
        yield f.read()


def base_manpages():
    """The section 1 and 8 pages of the required packages, in name order."""
    listed = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Priority}\n"],
                            stdout=subprocess.PIPE, check=True, text=True).stdout
    pages = set()
    for line in listed.splitlines():
        package, _, priority = line.partition(" ")
        if priority != "required":
            continue
        files = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout
        for f in files.splitlines():
            if f.startswith(("/usr/share/man/man1/", "/usr/share/man/man8/")) and os.path.isfile(f):
                pages.add(f)
    env = dict(os.environ, MANWIDTH="72", LC_ALL="C")
    env.pop("MAN_KEEP_FORMATTING", None)
    for page in sorted(pages, key=os.path.basename):
        shown = subprocess.run(["man", "-Tascii", "-l", page], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env).stdout
        if shown:
            yield subprocess.run(["col", "-b"], input=shown, stdout=subprocess.PIPE, check=True).stdout


SOURCES = [("licences", licences, LICENCES), ("fortunes", fortunes, FORTUNES),
           ("KJV Bible", bible, "bible"), ("Debian reference", reference, REFERENCE),
           ("manual pages", base_manpages, "man")]


class Stream:
    """A source's texts one after another, handed out in pieces."""

    def __init__(self, make):
        self.make, self.texts, self.buf = make, None, b""

    def piece(self):
        while len(self.buf) < 2 * PIECE:
            if self.texts is None:
                self.texts = self.make()
            text = next(self.texts, None)
            if text is None:
                self.texts = None
                if not self.buf:
                    continue
                break
            self.buf += ascii_text(text).replace(b"\r\n", b"\n").rstrip(b"\n") + b"\n\n"
        # After a paragraph; a text without blank lines (the Bible's verses)
        # after a line, as a paragraph of its own.
        cut = self.buf.find(b"\n\n", PIECE, 4 * PIECE)
        if cut >= 0:
            got, self.buf = self.buf[:cut + 2], self.buf[cut + 2:]
            return got
        cut = self.buf.find(b"\n", PIECE)
        cut = len(self.buf) if cut < 0 else cut + 1
        got, self.buf = self.buf[:cut], self.buf[cut:]
        return got if got.endswith(b"\n\n") else got + b"\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    size, out = int(sys.argv[1]), sys.argv[2]
    for name, _, needs in SOURCES:
        if not (os.path.exists(needs) or shutil.which(needs)):
            print("make_mixed: no %s here (%s); install-deps.sh bench installs it" % (name, needs),
                  file=sys.stderr)
            sys.exit(2)
    streams = [Stream(make) for _, make, _ in SOURCES]
    written, i = 0, 0
    with open(out, "wb") as f:
        while written < size:
            piece = streams[i % len(streams)].piece()
            f.write(piece)
            written += len(piece)
            i += 1
    print("make_mixed: %d bytes of %s" % (written, ", ".join(n for n, _, _ in SOURCES)), file=sys.stderr)


if __name__ == "__main__":
    main()
