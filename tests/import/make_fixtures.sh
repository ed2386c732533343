#!/bin/bash
# Makes the HTML, Word and EPUB fixtures from letter.md with pandoc, an
# independent producer of those formats. The committed files were made by
# pandoc 2.17.1.1 with this script; run it again only to renew them.
set -euo pipefail
cd "$(dirname "$0")/fixtures"
pandoc -f commonmark_x -t html5 -s --metadata pagetitle="A Letter to the Parish" letter.md -o letter.html
pandoc -f commonmark_x -t docx letter.md -o letter.docx
pandoc -f commonmark_x -t epub3 --metadata title="A Letter to the Parish" letter.md -o letter.epub
# Notes in every format (pandoc writes Word's footnotes.xml and EPUB's
# noteref and footnote); a Word file with a text box, a footnote and an
# endnote from LibreOffice (7.4), which writes a box as mc:AlternateContent
# with a VML Fallback. notes.xml (DTBook) is written by hand.
pandoc -f commonmark_x -t html5 -s --metadata pagetitle="The Village Hall" notes.md -o notes.html
pandoc -f commonmark_x -t docx notes.md -o notes.docx
pandoc -f commonmark_x -t epub3 --metadata title="The Village Hall" notes.md -o notes.epub
soffice --headless --convert-to docx textbox.fodt >/dev/null
