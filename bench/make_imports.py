#!/usr/bin/env python3
"""Writes the plain text TEXT (Latin-1, paragraphs set apart by a blank
line, as make_document.py writes it) as a Markdown, an HTML and a Word
document of the same words: OUT.md, OUT.html and OUT.docx. Only the
standard library is used, so the benchmark needs no converter.

usage: make_imports.py TEXT OUT"""
import html
import sys
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="latin-1") as f:
        paras = [p.replace("\n", " ").strip() for p in f.read().split("\n\n")]
    paras = [p for p in paras if p]
    out = sys.argv[2]

    # Markdown: the characters that would make markup are escaped.
    md_special = str.maketrans({c: "\\" + c for c in "\\`*_{}[]<>()#+-.!|&"})
    with open(out + ".md", "w", encoding="utf-8", newline="\n") as f:
        for p in paras:
            f.write(p.translate(md_special) + "\n\n")

    with open(out + ".html", "w", encoding="utf-8", newline="\n") as f:
        f.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Document</title>'
                "</head><body>\n")
        for p in paras:
            f.write("<p>" + html.escape(p, quote=False) + "</p>\n")
        f.write("</body></html>\n")

    w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    body = "".join('<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>'
                   % html.escape(p, quote=False) for p in paras)
    with zipfile.ZipFile(out + ".docx", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   "</Types>")
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                   "</Relationships>")
        z.writestr("word/document.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (w, body))


if __name__ == "__main__":
    main()
