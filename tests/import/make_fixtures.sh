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
pandoc -t odt notes.md -o notes.odt
# LibreOffice keeps its profile in a folder of its own, gone afterwards.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
HOME=$profile soffice --headless -env:UserInstallation=file://$profile --convert-to odt letter.docx route.fodt >/dev/null
