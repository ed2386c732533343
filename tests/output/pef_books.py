#!/usr/bin/env python3
"""PEF books made from embosser files as users make them: QORONDEL lays a
document out, brlpef (or QORONDEL itself, through Brl_Pef_File) writes the
PEF, and each PEF is checked.

    pef_books.py --bin BINDIR --source SRCDIR --check roundtrip
    pef_books.py --bin BINDIR --source SRCDIR --check schema

roundtrip: the PEF read back (a small reader here, with Python's XML parser)
gives the embosser file byte for byte; the volumes, their page size and
sides are as asked; every row fits the page (the format's Schematron
rules). schema: every PEF validates against the published RELAX NG schema
with xmllint; the schema is looked for in $QOR_PEF_SCHEMA_DIR, else in
../shared/pef beside the source tree, and the check is skipped (status 77,
with a message) when it or xmllint is not there.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
PEF = "{http://www.daisy.org/ns/2008/pef}"
DC = "{http://purl.org/dc/elements/1.1/}"
# Braille ASCII of U+2800..U+283F, in dot-pattern order.
CELLS = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)="


def paragraphs(n, start=1):
    words = ("the braille book is read by touch and every page of it is laid "
             "out for the embosser in lines of forty cells").split()
    out = []
    for p in range(start, start + n):
        out.append(" ".join(words[(p + i) % len(words)] for i in range(60)) + ".")
    return "\n\n".join(out) + "\n\n"


# name: source text, brlpef options, expected volumes, duplex.
CASES = [
    ("one_volume_single_sided", "$hd A Short Book $nl\n" + paragraphs(12), [], 1, False),
    ("one_volume_double_sided", "$hd A Short Book $nl\n" + paragraphs(12), ["--duplex"], 1, True),
    ("three_volumes_at_the_end_of_volume_text",
     "$hd A Long Book $nl\n" + paragraphs(8) + "$ev1 " + paragraphs(3, 9) + "$ev2 " + paragraphs(5, 20) + "$eb\n",
     ["--duplex", "--title", "A Long Book & Co."], 3, True),
    ("volumes_by_page_limit", "$hd A Long Book $nl\n" + paragraphs(30), ["--volume-pages", "2"], None, False),
]


def run(argv, cwd):
    r = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError("%s: status %d\n%s%s" % (" ".join(argv), r.returncode,
                                                       r.stdout.decode("latin-1"), r.stderr.decode("latin-1")))
    return r


def settings(bindir, extra):
    with open(os.path.join(bindir, "QORBRL.LST"), "rb") as f:
        return f.read() + extra


def make_embosser_file(bindir, work, text, extra_settings=b""):
    with open(os.path.join(work, "book.txt"), "w", encoding="ascii") as f:
        f.write(text)
    with open(os.path.join(work, "book.lst"), "wb") as f:
        f.write(settings(bindir, extra_settings))
    run([os.path.join(bindir, "QORONDEL"), "book.txt", "/CBbook.lst", "/Q"], work)


def to_embosser(pef_path):
    """The PEF's pages as an embosser file, and its volumes."""
    root = ET.parse(pef_path).getroot()
    volumes = root.findall("%sbody/%svolume" % (PEF, PEF))
    out = []
    for vol in volumes:
        cols, rows = int(vol.get("cols")), int(vol.get("rows"))
        for page in vol.iter(PEF + "page"):
            page_rows = page.findall(PEF + "row")
            assert len(page_rows) <= rows, "a page of %d rows in a volume of %d" % (len(page_rows), rows)
            for row in page_rows:
                text = row.text or ""
                assert len(text) <= cols, "a row of %d cells in a volume of %d" % (len(text), cols)
                out.append("".join(CELLS[ord(c) - 0x2800] for c in text) + "\r\n")
            out.append("\f")
    return "".join(out).encode("ascii"), root, volumes


def check_book(pef_path, emb_path, volumes_expected, duplex, pages_per_volume=None):
    with open(emb_path, "rb") as f:
        emb = f.read()
    back, root, volumes = to_embosser(pef_path)
    assert back == emb, "the PEF's pages differ from the embosser file %s" % emb_path
    meta = root.find("%shead/%smeta" % (PEF, PEF))
    assert meta.find(DC + "format").text == "application/x-pef+xml"
    for field in ("identifier", "title", "date", "language"):
        assert (meta.find(DC + field).text or "").strip(), "empty dc:" + field
    pages = emb.count(b"\f")
    if pages_per_volume:
        volumes_expected = -(-pages // pages_per_volume)
    assert len(volumes) == volumes_expected, "%d volumes, expected %d" % (len(volumes), volumes_expected)
    for v in volumes:
        assert v.get("duplex") == ("true" if duplex else "false")
        assert v.get("rowgap") == "0"
        assert len(v.findall(PEF + "section")) == 1
    if pages_per_volume:
        for v in volumes[:-1]:
            assert len(v.findall("%ssection/%spage" % (PEF, PEF))) == pages_per_volume
    return meta


def make_books(bindir, work, source_root):
    """Every case's PEF, as (name, pef path, check)."""
    books = []
    brlpef = os.path.join(bindir, "brlpef")
    for name, text, options, volumes, duplex in CASES:
        d = os.path.join(work, name)
        os.mkdir(d)
        make_embosser_file(bindir, d, text)
        run([brlpef] + options + ["book.EMB", "book.pef"], d)
        per = int(options[options.index("--volume-pages") + 1]) if "--volume-pages" in options else None
        books.append((name, os.path.join(d, "book.pef"),
                      lambda p=os.path.join(d, "book.pef"), e=os.path.join(d, "book.EMB"), v=volumes,
                      dp=duplex, per=per: check_book(p, e, v, dp, per)))

    # QORONDEL itself, with the braille-ready extension: book.BRF and book.pef.
    d = os.path.join(work, "qorondel_writes_it")
    os.mkdir(d)
    make_embosser_file(bindir, d, "$hd Two Volumes $nl\n" + paragraphs(4) + "$ev1 " + paragraphs(2),
                       b"Brl_Emb_Form_Ext BRF\r\nBrl_Pef_File Yes\r\n")

    def qorondel_check(d=d):
        assert not os.path.exists(os.path.join(d, "book.EMB"))
        meta = check_book(os.path.join(d, "book.pef"), os.path.join(d, "book.BRF"), 2, False)
        assert meta.find(DC + "title").text == "book"
        assert sorted(os.listdir(d)) == ["QORNAMES.FIL", "book.BRF", "book.lst", "book.pef", "book.txt"], \
            os.listdir(d)
    books.append(("qorondel_writes_it", os.path.join(d, "book.pef"), qorondel_check))

    # QORONDEL's own volumes, double sided: each opens with its title page and
    # holds at most the pages asked for (and the blank back of its last sheet).
    d = os.path.join(work, "qorondel_volumes_interpoint")
    os.mkdir(d)
    chapters = "".join("$h $cs Chapter %d $nl\n" % c + paragraphs(12, c) for c in range(1, 9))
    make_embosser_file(bindir, d, "$hd Volumes $nl\n" + chapters,
                       b"Brl_Pef_File Yes\r\nBrl_Volume_Pages 10\r\nBrl_Interpoint Yes\r\n"
                       b"Brl_Contents_Page Yes\r\n")

    def volumes_check(d=d):
        with open(os.path.join(d, "book.EMB"), "rb") as f:
            titles = f.read().count(b"BRL PAGES #")
        meta = check_book(os.path.join(d, "book.pef"), os.path.join(d, "book.EMB"), titles, True)
        volumes = ET.parse(os.path.join(d, "book.pef")).getroot().findall("%sbody/%svolume" % (PEF, PEF))
        assert len(volumes) >= 3, "%d volumes" % len(volumes)
        for n, v in enumerate(volumes, 1):
            pages = v.findall("%ssection/%spage" % (PEF, PEF))
            assert len(pages) <= 11 and len(pages) % 2 == 0 or v is volumes[-1], "volume %d: %d pages" % (n, len(pages))
            first = "".join("".join(CELLS[ord(c) - 0x2800] for c in (r.text or "")) for r in pages[0])
            assert ("VOLUME #%s " % "JABCDEFGHI"[n]) in first, "volume %d opens with %r" % (n, first)
        assert meta is not None
    books.append(("qorondel_volumes_interpoint", os.path.join(d, "book.pef"), volumes_check))

    # QORONDEL on a document with metadata: the head names its title,
    # author, publisher, identifier and language.
    d = os.path.join(work, "qorondel_document_metadata")
    os.mkdir(d)
    shutil.copyfile(os.path.join(source_root, "tests/import/fixtures/hall.epub"), os.path.join(d, "hall.epub"))
    with open(os.path.join(d, "book.lst"), "wb") as f:
        f.write(settings(bindir, b"Brl_Pef_File Yes\r\nBrl_Volume_Pages 8\r\nBrl_Contents_Page Yes\r\n"))
    run([os.path.join(bindir, "QORONDEL"), "hall.epub", "/CBbook.lst", "/Q"], d)

    def metadata_check(d=d):
        meta = check_book(os.path.join(d, "hall.pef"), os.path.join(d, "hall.EMB"), 1, False)
        assert meta.find(DC + "title").text.startswith("The Long and Winding Account"), meta.find(DC + "title").text
        assert meta.find(DC + "creator").text == "Margaret Ellison"
        assert meta.find(DC + "publisher").text == "Fenwick Press"
        assert meta.find(DC + "language").text == "en-GB"
    books.append(("qorondel_document_metadata", os.path.join(d, "hall.pef"), metadata_check))

    # Without the key, no PEF.
    d = os.path.join(work, "qorondel_without_the_key")
    os.mkdir(d)
    make_embosser_file(bindir, d, paragraphs(2))

    def no_pef(d=d):
        assert not [f for f in os.listdir(d) if f.endswith(".pef")], os.listdir(d)
    books.append(("qorondel_without_the_key", None, no_pef))
    return books


def schema_dir(source):
    env = os.environ.get("QOR_PEF_SCHEMA_DIR")
    return env if env else os.path.join(os.path.dirname(os.path.abspath(source)), "shared", "pef")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--check", choices=["roundtrip", "schema"], required=True)
    a = ap.parse_args()
    a.bin = os.path.abspath(a.bin)

    rng = os.path.join(schema_dir(a.source), "pef-2008-1.rng")
    if a.check == "schema":
        if not os.path.isfile(rng):
            print("SKIPPED: no PEF schema at %s (set QOR_PEF_SCHEMA_DIR to its folder)" % rng)
            return SKIP
        if shutil.which("xmllint") is None:
            print("SKIPPED: no xmllint (Debian package libxml2-utils)")
            return SKIP

    failed = 0
    with tempfile.TemporaryDirectory(prefix="qorpef") as work:
        for name, pef, check in make_books(a.bin, work, a.source):
            try:
                if a.check == "roundtrip":
                    check()
                elif pef is not None:
                    r = subprocess.run(["xmllint", "--noout", "--relaxng", rng, pef], capture_output=True, text=True)
                    assert r.returncode == 0, r.stderr
                print("ok   %s" % name)
            except AssertionError as e:
                print("FAIL %s: %s" % (name, e))
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
