#!/bin/bash
# Makes the HTML, Word and EPUB fixtures from letter.md with pandoc, an
# independent producer of those formats. The committed files were made by
# pandoc 2.17.1.1 with this script; run it again only to renew them.
set -euo pipefail
cd "$(dirname "$0")/fixtures"
pandoc -f commonmark_x -t html5 -s --metadata pagetitle="A Letter to the Parish" letter.md -o letter.html
pandoc -f commonmark_x -t docx letter.md -o letter.docx
pandoc -f commonmark_x -t epub3 --metadata title="A Letter to the Parish" letter.md -o letter.epub
