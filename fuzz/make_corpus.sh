#!/bin/sh
# Draws the seed corpora in fuzz/corpus/ from the test fixtures and the
# shipped data. Needs a normal build (tablecomp, qortrans) in BUILD.
# usage: fuzz/make_corpus.sh [BUILD]   (default build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
out=$root/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for t in text_table readbin acronyms format_codes parameter_files qotrans formatexec pef; do
  rm -rf "$out/$t"; mkdir -p "$out/$t"
done

# Text tables: the shipped one and the end-to-end fixture.
cp "$root/data/english.txt" "$out/text_table/english.txt"
cp "$root/tests/e2e/qorondel/fixtures/table.txt" "$out/text_table/e2e_table.txt"

# Binary tables: the same, compiled.
"$bin/tablecomp" "$root/data/english.txt" "$tmp/english.tab" </dev/null >/dev/null
"$bin/tablecomp" "$root/tests/e2e/qorondel/fixtures/table.txt" "$tmp/e2e.tab" </dev/null >/dev/null
cp "$tmp/english.tab" "$out/readbin/english.tab"
cp "$tmp/e2e.tab" "$out/readbin/e2e_table.tab"

# Acronyms: a table, NUL, then blocks each led by its room byte (0: full).
acro() {  # name table block...
  name=$1 table=$2; shift 2
  { printf '%b' "$table"; for b in "$@"; do printf '\000\000%b' "$b"; done; } >"$out/acronyms/$name"
}
{ cat "$root/data/QOBACRO.TAB"; printf '\000\000'; cat "$root/examples/sample.txt"; \
  printf '\000\000about 1/2 and 3/4 &c. here'; } >"$out/acronyms/shipped"
acro nato 'NATO|North Atlantic Treaty Organisation\n' 'the NATO summit' '(NATO)' 'pre-NATO-led'
acro flags 'NATO|N|tl\nabc|x|ci\n' 'NATOs ABC abc' 'a\tNATO\nNATO.'
acro deletes 'ABC\nab|\n' 'ABC def ABC' 'x ab y'
acro sorted 'NAT|x\nNATO|y\n A|b \n' 'NATO NAT ( A y'
printf 'A|a long replacement\n\000\201A b A' >"$out/acronyms/tight_room"

# Format codes: page width, page length, the file, NUL, code words.
fc() {  # name width length file words...
  name=$1 w=$2 l=$3 file=$4; shift 4
  { printf "\\$(printf '%03o' "$w")\\$(printf '%03o' "$l")"; cat "$file"
    for c in "$@"; do printf '\000\001%s' "$c"; done; } >"$out/format_codes/$name"
}
fc shipped 40 25 "$root/data/QOBEMBFC.TAB" PP12 B3 STB5x7 TAB12 M4 MR2 LN3 SL2 'PPiv' FILL-5 '#3' B P HD
printf 'Test codes\n\n\001B ~B\n\001Bn \001Bl 0 40 l 1\n\001PPs \001PPl\n\001STBncn \001STBl 1 40 l 1\n' \
  >"$tmp/small.fc"
fc small 20 10 "$tmp/small.fc" B12 Bx PPabc STB3-4 Bi Bd

# Parameter files: the braille file, NUL, the system file.
{ cat "$root/data/QORBRL.LST"; printf '\000'; cat "$root/data/QORSYS.LST"; } >"$out/parameter_files/shipped"
printf 'Brl_Trans_Dir t\nBrl_Emb_Form_Dir e\nBrl_Emb_Form_Ext PRN\nBrl_Emb_Page_Width 38\nBrl_Emb_First_Page_No 3\nBrl_Header_Type 1\nBrl_Trans_Grade 1\nBrl_Trans_Table g1.tab\nBrl_Acronym_Table acro.tab\nBrl_Emb_Format_Codes fc.tab\nBrl_Anticipatory_Headings no\nBrl_Emb_CWT 7\nBrl_Line_Numbers yes\n\000Source_Dir docs\nsource_ext DOC\nNetwork x\n' \
  >"$out/parameter_files/tests"

# qotrans: a flag byte (bit 0 grade 1, bit 1 trace), then text.
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  printf '\000%s' "$line" >"$out/qotrans/sample_g2_$n"
  printf '\001%s' "$line" >"$out/qotrans/sample_g1_$n"
done <"$root/examples/sample.txt"
printf '\002The 12 HATS, 3/4 of them, $f1/2 cost $3.50.\000$ev2 $eb ABC123 x/y' >"$out/qotrans/signs"
printf '\003Line one\nline two\r\n\tand (brackets) "quotes" -- dash...' >"$out/qotrans/lines"

# Translated braille for the formatter: six settings bytes, then braille.
# 39: width 40; 23: length 25; page 1; byte 4: header type, anticipation 4,
# grade 1 8.
fx() {  # name b4 file
  { printf '\047\027\001\000'; printf "\\$(printf '%03o' "$2")"; printf '\000'; cat "$3"; } \
    >"$out/formatexec/$1"
}
for f in "$root"/tests/formatter/golden/*.brl; do
  b=$(basename "$f" .brl)
  fx "${b}_h3" 7 "$f"
  fx "${b}_h1" 1 "$f"
  fx "${b}_h0_g1" 8 "$f"
done
"$bin/qortrans" -k -t "$tmp/english.tab" "$root/examples/sample.txt" >"$tmp/sample.brl"
fx sample_h2 2 "$tmp/sample.brl"

# Embosser files for the PEF writer: a settings byte (bit 0 both sides, the
# bits above it the most pages in a volume), then the file.
for f in "$root"/tests/data/golden/sample.EMB "$root"/tests/data/golden/sample-g1.EMB; do
  b=$(basename "$f" .EMB)
  { printf '\000'; cat "$f"; } >"$out/pef/$b"
  { printf '\003'; cat "$f"; } >"$out/pef/${b}_duplex_one_page_volumes"
done
printf '\001  TEXT4\r\n              333333333333\r\n                5D ( ;V#A\r\n\f\r\n\fAB  \r\n\r\nz#\fC' \
  >"$out/pef/volume_end_blank_back"

# Structured documents: the import fixtures (the HTML target's first byte
# chooses HTML, even, or XHTML, odd).
fix=$root/tests/import/fixtures
for t in import_markdown import_html import_epub import_dtbook import_docx; do
  rm -rf "$out/$t"; mkdir -p "$out/$t"
done
cp "$fix/letter.md" "$out/import_markdown/letter.md"
{ printf '\000'; cat "$fix/letter.html"; } >"$out/import_html/letter.html"
{ printf '\001'; unzip -p "$fix/letter.epub" EPUB/text/ch001.xhtml; } >"$out/import_html/xhtml-page"
cp "$fix/letter.epub" "$out/import_epub/letter.epub"
cp "$fix/letter.docx" "$out/import_docx/letter.docx"
# The office target reads OpenDocument texts as well.
cp "$fix/letter.odt" "$fix/route.odt" "$fix/odt-notes.odt" "$out/import_docx/"
cp "$fix/walk.xml" "$out/import_dtbook/walk.xml"
# The bounds of one document: nesting past and within them, many attributes
# on one element, and a spine that names one chapter again and again.
python3 - "$out" <<'PY'
import io, sys, zipfile
out = sys.argv[1]
def nest(tag, n):
    return "<%s>" % tag * n + "deep" + "</%s>" % tag * n
page = "<html><body>%s<p>after</p></body></html>"
open(out + "/import_html/deep-nesting", "w").write("\0" + page % nest("div", 1100))
open(out + "/import_html/deep-nesting-xhtml", "w").write("\1" + page % nest("div", 300))
attrs = "<p " + " ".join("a%d='x'" % i for i in range(300)) + ">t</p>"
open(out + "/import_html/many-attributes", "w").write("\1" + page % attrs)
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/epub+zip")
    z.writestr("META-INF/container.xml",
               '<container><rootfiles><rootfile full-path="p.opf"/></rootfiles></container>')
    z.writestr("p.opf", '<package><manifest><item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>'
               "</manifest><spine>" + '<itemref idref="c"/>' * 200 + "</spine></package>")
    z.writestr("c.xhtml", page % "<p>the quick brown fox</p>")
open(out + "/import_epub/repeated-spine", "wb").write(buf.getvalue())
PY
rm -rf "$out/coded_text"; mkdir -p "$out/coded_text"
cp "$fix/letter-coded.txt" "$fix/walk-coded.txt" "$out/coded_text/"
