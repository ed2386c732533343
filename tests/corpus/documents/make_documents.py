#!/usr/bin/env python3
"""Makes the structured documents of the real-documents test: an EPUB 3
novel with notes, a page list and a navigation document, and a DAISY
DTBook of verse with a table; the Word and ODT report are made from
report.fodt by LibreOffice (soffice --headless --convert-to docx, odt).
Run once when the documents change; the outputs are kept in the tree, so
that the tests need neither this script nor LibreOffice.

    make_documents.py FOLDER
"""

import html
import os
import re
import sys
import zipfile

CHAPTERS = [
    ("Chapter One: The Lamp", [
        ("p", 1, "The keeper climbed the hundred steps of the tower every evening before the light "
                 "went out of the sky.{n1} She carried the oil in two tin cans and a lantern in her teeth."),
        ("h2", 0, "The first winter"),
        ("p", 2, "Storms came in from the west for nine weeks without a break, and the supply boat "
                 "could not land.{n2} The keeper counted her candles and her biscuits each night."),
        ("h3", 0, "A visitor"),
        ("p", 0, "On the last night of the storms a fishing boat ran onto the rocks below the tower, "
                 "and three soaked men knocked at her door."),
    ]),
    ("Chapter Two: The Letter", [
        ("p", 3, "In spring a letter arrived with the boat. It asked the keeper to train a boy "
                 "from the village{n3} to take her place when she was old."),
        ("p", 0, "She read it twice, folded it into her apron, and went up the steps to polish the lens."),
    ]),
]
NOTES = {
    "n1": ("1", "The light was first lit in the year the harbour wall was finished."),
    "n2": ("2", "Nine weeks is the longest run of storms the parish records."),
    "n3": ("3", "The village lies four miles along the cliff path."),
}


def chapter_xhtml(i, title, parts):
    body, notes = [], []
    body.append('<h1 id="c%d">%s</h1>' % (i, title))
    for kind, page, text in parts:
        turn = '<span epub:type="pagebreak" id="page%d" title="%d"></span>' % (page, page) if page else ""
        for key, (mark, _) in NOTES.items():
            if "{%s}" % key in text:
                text = text.replace("{%s}" % key, '<a epub:type="noteref" role="doc-noteref" href="#%s">%s</a>'
                                    % (key, mark))
                notes.append(key)
        if kind == "p":
            body.append("<p>%s%s</p>" % (turn, text))
        else:
            body.append("%s<%s>%s</%s>" % (turn, kind, text, kind))
    for key in notes:
        mark, text = NOTES[key]
        body.append('<aside epub:type="footnote" role="doc-footnote" id="%s"><p>%s. %s</p></aside>'
                    % (key, mark, text))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" '
            'xml:lang="en-GB" lang="en-GB"><head><title>%s</title></head><body>%s</body></html>\n'
            % (title, "".join(body)))


def write_epub(path):
    files = [("mimetype", "application/epub+zip")]
    files.append(("META-INF/container.xml",
                  '<?xml version="1.0"?>\n<container version="1.0" '
                  'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                  '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                  '</rootfiles></container>\n'))
    manifest, spine = [], []
    for i, (title, parts) in enumerate(CHAPTERS, 1):
        name = "chapter%d.xhtml" % i
        files.append(("OEBPS/" + name, chapter_xhtml(i, title, parts)))
        manifest.append('<item id="c%d" href="%s" media-type="application/xhtml+xml"/>' % (i, name))
        spine.append('<itemref idref="c%d"/>' % i)
    toc = "".join('<li><a href="chapter%d.xhtml#c%d">%s</a></li>' % (i, i, t)
                  for i, (t, _) in enumerate(CHAPTERS, 1))
    pages = "".join('<li><a href="chapter%d.xhtml#page%d">%d</a></li>' % (1 if p < 3 else 2, p, p)
                    for p in (1, 2, 3))
    files.append(("OEBPS/nav.xhtml",
                  '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
                  'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>'
                  '<nav epub:type="toc"><h1>Contents</h1><ol>%s</ol></nav>'
                  '<nav epub:type="page-list" hidden=""><ol>%s</ol></nav></body></html>\n' % (toc, pages)))
    manifest.append('<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>')
    files.insert(2, ("OEBPS/content.opf",
                     '<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
                     'version="3.0" unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
                     '<dc:identifier id="uid">urn:isbn:9780000000002</dc:identifier>'
                     '<dc:title>The Keeper of the Northern Light: A Story of One Winter</dc:title>'
                     '<dc:creator>Agnes Marlow</dc:creator><dc:language>en-GB</dc:language>'
                     '<dc:publisher>Harbour Press</dc:publisher><dc:date>2019</dc:date>'
                     '<meta property="dcterms:modified">2019-01-01T00:00:00Z</meta></metadata>'
                     '<manifest>%s</manifest><spine>%s</spine></package>\n'
                     % ("".join(manifest), "".join(spine))))
    with zipfile.ZipFile(path, "w") as z:
        for name, text in files:
            info = zipfile.ZipInfo(name, date_time=(2019, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name == "mimetype" else zipfile.ZIP_DEFLATED
            z.writestr(info, text)


DTBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<dtbook xmlns="http://www.daisy.org/z3986/2005/dtbook/" version="2005-3" xml:lang="en-GB">
<head><meta name="dc:Title" content="Songs of the Shore"/><meta name="dc:Creator" content="Thomas Reed"/>
<meta name="dc:Language" content="en-GB"/></head>
<book><frontmatter><doctitle>Songs of the Shore</doctitle><docauthor>Thomas Reed</docauthor></frontmatter>
<bodymatter><level1><h1>The Tide</h1>
<poem><title>Evening Tide</title>
<linegroup><line>The tide comes in across the sand,</line><line>it fills the pools and smooths the land;</line>
<line>the gulls go home, the boats are tied,</line><line>and all the harbour waits the tide.</line></linegroup>
<linegroup><line>By morning it has gone away</line><line>and left us shells to find in play,</line>
<line>a crab, a rope, a bottle green,</line><line>and footprints where the birds have been.</line></linegroup>
</poem>
<p>The poem was written for the children of the harbour school.<noteref idref="fn1">1</noteref></p>
<note id="fn1"><p>It was first read aloud at the school's summer fair.</p></note>
<pagenum page="normal" id="p2">2</pagenum>
<h2>What the tide left</h2>
<table><caption>Finds on one morning</caption>
<tr><th>Find</th><th>Number</th><th>Where</th></tr>
<tr><td>Shells</td><td>41</td><td>north beach</td></tr>
<tr><td>Crabs</td><td>3</td><td>rock pools</td></tr>
<tr><td>Bottles</td><td>2</td><td>harbour steps</td></tr>
</table>
</level1></bodymatter></book></dtbook>
"""


def words(markup):
    """The print of a document's body, for the loss check: its text without
    the tags, a blank where a block or a line ends."""
    # A print page number is no word of the text: it becomes a page
    # indicator; nor is a note's mark, which braille writes in its own form,
    # at the reference and at the note's start.
    text = re.sub(r"<pagenum[^>]*>[^<]*</pagenum>", " ", markup)
    text = re.sub(r"<(a|noteref)[^>]*noteref[^>]*>[^<]*</(a|noteref)>|<noteref[^>]*>[^<]*</noteref>|"
                  r"<text:note-citation>[^<]*</text:note-citation>", " ", text)
    text = re.sub(r'(<aside[^>]*><p>)\d+\. ', r"\1", text)
    text = re.sub(r"</(p|h[1-6]|line|td|th|li|caption|title|aside|text:p|text:h|text:note-citation)>|"
                  r"<text:note [^>]*>|</text:note>", " ", text)
    return html.unescape(re.sub(r"<[^>]*>", "", text))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_epub(os.path.join(out, "novel.epub"))
    with open(os.path.join(out, "novel.words"), "w") as f:
        f.write(" ".join(words(chapter_xhtml(i, t, parts).split("<body>")[1])
                         for i, (t, parts) in enumerate(CHAPTERS, 1)) + "\n")
    with open(os.path.join(out, "verse.xml"), "w") as f:
        f.write(DTBOOK)
    with open(os.path.join(out, "verse.words"), "w") as f:
        f.write(words(DTBOOK.split("<bodymatter>")[1]) + "\n")
    with open(os.path.join(out, "report.fodt")) as f:
        body = f.read().split("<office:text>")[1]
    with open(os.path.join(out, "report.words"), "w") as f:
        f.write(words(body) + "\n")


if __name__ == "__main__":
    main()
