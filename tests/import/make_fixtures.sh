#!/bin/bash
# Makes the HTML, Word and EPUB fixtures from letter.md with pandoc, an
# independent producer of those formats, and the OpenDocument texts with
# pandoc (notes.odt from notes.md) and LibreOffice's command line (letter.odt
# from letter.docx, route.odt from route.fodt). The committed files were
# made by pandoc 2.17.1.1 and LibreOffice 7.4.7.2 (Debian's pandoc and
# libreoffice-writer-nogui: bash .ci/install-deps.sh fixtures) with this
# script; run it again only to renew them.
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
pandoc -t odt odt-notes.md -o odt-notes.odt
# LibreOffice keeps its profile in a folder of its own, gone afterwards.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
HOME=$profile soffice --headless -env:UserInstallation=file://$profile --convert-to docx textbox.fodt >/dev/null
HOME=$profile soffice --headless -env:UserInstallation=file://$profile --convert-to odt letter.docx route.fodt >/dev/null
