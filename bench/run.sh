#!/bin/bash
# Speed and memory of QORONDEL (acronym pass, translation, formatting; the
# British code before UEB and UEB grade 2) and of the pipe-friendly
# translator qortrans on long English documents, and of liblouis's
# lou_translate (British and UEB grade 2) on the same text when it is
# installed; what QORONDEL's imports of Markdown, HTML and Word add per byte
# of their text. Not a test: it prints figures and fails only when a program
# does.
#
# Then the whole run's instructions per byte on a mixed corpus of ordinary
# Linux texts (bench/make_mixed.py: licences, fortunes, the KJV Bible, the
# Debian reference, the base packages' manual pages; install-deps.sh bench
# installs them) in both codes, and a growth table: each input class of
# bench/make_classes.py at three sizes, in both codes, with its cost at the
# largest size against the mixed corpus's, so that an input whose cost grows
# faster than its size shows.
#
# usage: bench/run.sh [SIZE_MB...]          (default: 10 100)
#   BENCH_BUILD  release build folder (default build-bench beside the sources)
#   BENCH_WORK   folder for the documents and outputs (default: a fresh one
#                under $TMPDIR, removed at the end)
#   BENCH_TEXT   plain-text source of sentences (default: the public-domain
#                novels of the g2compare prose corpus when it is on this
#                machine, else examples/sample.txt)
#   BENCH_SLICE  MB of the document run under callgrind (default 1)
#   BENCH_JOBS   parallel jobs of the build (default: the cores)
#   BENCH_LOU_TABLE  liblouis table (default en-GB-g2.ctb)
#   BENCH_LOU_UEB_TABLE  liblouis UEB table (default en-ueb-g2.ctb)
#   BENCH_BATCH_DOCS, BENCH_BATCH_KB  documents and their size for qorbatch
#                (default 128 of 256 KB)
#   BENCH_MIXED  0: no mixed corpus and no growth table (default 1)
#   BENCH_GROWTH_KB  the growth table's three sizes in KB (default 32 128 512)
#   BENCH_ONLY_CPU  1: the callgrind figures alone (prose slice, mixed corpus,
#                growth table), no timed runs, imports or qorbatch
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=${*:-10 100}
build=${BENCH_BUILD:-$root/build-bench}
slice_mb=${BENCH_SLICE:-1}
lou_table=${BENCH_LOU_TABLE:-en-GB-g2.ctb}
lou_ueb_table=${BENCH_LOU_UEB_TABLE:-en-ueb-g2.ctb}
corpus=/work/shared/tools/g2compare/corpus/dev

for tool in python3 valgrind; do
  command -v $tool >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is needed (Debian package time)" >&2; exit 2; }

if [ -n "${BENCH_WORK:-}" ]; then
  work=$BENCH_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/qorbench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

echo "bench: building $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 2; }
cmake --build "$build" -j"${BENCH_JOBS:-$(nproc)}" --target QORONDEL qortrans tablecomp qor_data qorbatch >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 2; }
bin=$build/bin

# The document: sentences of public-domain English prose.
if [ -n "${BENCH_TEXT:-}" ]; then
  make_doc() { python3 "$root/bench/make_document.py" "$BENCH_TEXT" "$1" "$2"; }
  origin=$BENCH_TEXT
elif [ -f "$corpus/prose.txt" ] && [ -f "$corpus/prose.src" ]; then
  make_doc() { python3 "$root/bench/make_document.py" "$corpus/prose.txt" "$1" "$2" \
                 "$corpus/prose.src" janeaustenr:; }
  origin="Jane Austen's novels (lines of $corpus/prose.txt)"
else
  make_doc() { python3 "$root/bench/make_document.py" "$root/examples/sample.txt" "$1" "$2"; }
  origin=$root/examples/sample.txt
fi

# Runs one of the programs below on a document under /usr/bin/time; sets
# secs and rss_kb.
timed() {  # program doc
  "$1" "$2" /usr/bin/time -f '%e %M' -o "$work/time.log"
  read -r secs rss_kb <"$work/time.log"
}

# The same under callgrind; sets instr, the instructions executed.
counted() {  # program doc
  "$1" "$2" valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind.log"
  instr=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/callgrind.log" | tail -1)
  [ -n "$instr" ] || { cat "$work/callgrind.log" >&2; exit 1; }
}

# One QORONDEL run on doc (in its own folder, so that the default names
# and QORNAMES.FIL land there); the embosser file must appear. qor_code
# names the braille configuration (empty: the default, the British code).
qor_code=
qorondel() {  # doc [runner...]
  local doc=$1; shift
  local dir base
  dir=$(dirname "$doc")
  base=$(basename "$doc")
  rm -f "$dir/QORNAMES.FIL" "$dir/${base%.*}.EMB"
  (cd "$dir" && "$@" "$bin/QORONDEL" "$base" ${qor_code:+"/CB$bin/$qor_code"} /Q </dev/null >"$work/qorondel.out" \
                2>"$work/qorondel.err")
  [ -s "$dir/QORNAMES.FIL" ] && [ -s "$dir/${base%.*}.EMB" ] ||
    { echo "bench: QORONDEL did not finish on $doc" >&2; tail -c 2000 "$work/qorondel.out" "$work/qorondel.err" >&2
      exit 1; }
}
qorondel_ueb() {  # doc [runner...]
  qor_code=QORUEB.LST qorondel "$@"
}
qortrans() {  # doc [runner...]
  local doc=$1; shift
  "$@" "$bin/qortrans" -t "$bin/QORBRL.TAB" "$doc" >"$work/qortrans.out"
}
have_lou=0
command -v lou_translate >/dev/null && lou_translate --forward "$lou_table" </dev/null >/dev/null 2>&1 &&
  have_lou=1
have_lou_ueb=0
command -v lou_translate >/dev/null && lou_translate --forward "$lou_ueb_table" </dev/null >/dev/null 2>&1 &&
  have_lou_ueb=1
lou() {  # doc [runner...]
  local doc=$1; shift
  "$@" lou_translate --forward "$lou_table" <"$doc" >"$work/lou.out"
}
lou_ueb() {  # doc [runner...]
  local doc=$1; shift
  "$@" lou_translate --forward "$lou_ueb_table" <"$doc" >"$work/lou.out"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.2f", b / 1048576 / s; else print "-" }'; }

echo "Source text: $origin"
echo "Machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(uname -sr)"
echo
only_cpu=${BENCH_ONLY_CPU:-0}
[ "$only_cpu" = 1 ] || printf '%-14s %8s %10s %10s %12s\n' program "doc MB" seconds "MB/s" "peak RSS KB"
declare -A rss
for size in $sizes; do
  mkdir -p "$work/doc$size"
  doc=$work/doc$size/DOC.TXT
  [ -s "$doc" ] || make_doc $((size * 1048576)) "$doc"
  bytes=$(stat -c %s "$doc")
  [ "$only_cpu" = 1 ] && continue
  timed qorondel "$doc"
  printf '%-14s %8s %10s %10s %12s\n' QORONDEL "$(mb "$bytes")" "$secs" "$(rate "$bytes" "$secs")" "$rss_kb"
  rss[QORONDEL,$size]=$rss_kb
  q_secs=$secs
  timed qorondel_ueb "$doc"
  printf '%-14s %8s %10s %10s %12s\n' "QORONDEL UEB" "$(mb "$bytes")" "$secs" "$(rate "$bytes" "$secs")" "$rss_kb"
  rss[QORONDEL_UEB,$size]=$rss_kb
  timed qortrans "$doc"
  printf '%-14s %8s %10s %10s %12s\n' qortrans "$(mb "$bytes")" "$secs" "$(rate "$bytes" "$secs")" "$rss_kb"
  rss[qortrans,$size]=$rss_kb
  if [ $have_lou = 1 ]; then
    timed lou "$doc"
    printf '%-14s %8s %10s %10s %12s\n' lou_translate "$(mb "$bytes")" "$secs" "$(rate "$bytes" "$secs")" "$rss_kb"
    echo "  lou_translate / QORONDEL time: $(awk -v a="$secs" -v b="${q_secs}" 'BEGIN { printf "%.1f", a / b }')"
  fi
  if [ $have_lou_ueb = 1 ]; then
    timed lou_ueb "$doc"
    printf '%-14s %8s %10s %10s %12s\n' "lou_trans. UEB" "$(mb "$bytes")" "$secs" "$(rate "$bytes" "$secs")" "$rss_kb"
  fi
done

first=${sizes%% *}
last=${sizes##* }
if [ "$first" != "$last" ] && [ "$only_cpu" != 1 ]; then
  for p in QORONDEL QORONDEL_UEB qortrans; do
    echo "${p/_/ } peak RSS ${first} MB -> ${last} MB: ${rss[$p,$first]} KB -> ${rss[$p,$last]} KB" \
         "($(awk -v a="${rss[$p,$first]}" -v b="${rss[$p,$last]}" 'BEGIN { printf "%+.1f%%", (b - a) * 100 / a }'))"
  done
fi

# Instructions per source byte on the first BENCH_SLICE MB of the last
# document, cut after a whole paragraph: the counts grow with the text, so
# the figure stands for the long documents as well.
echo
mkdir -p "$work/slice"
slice=$work/slice/DOC.TXT
python3 -c '
import sys
data = open(sys.argv[1], "rb").read(int(sys.argv[2]))
open(sys.argv[3], "wb").write(data[:data.rfind(b"\n\n") + 2])' "$doc" $((slice_mb * 1048576)) "$slice"
sbytes=$(stat -c %s "$slice")
per() { awk -v i="$1" -v b="$sbytes" 'BEGIN { printf "%.0f", i / b }'; }
echo "Instructions per source byte under callgrind, on $(mb "$sbytes") MB ($sbytes bytes):"
counted qorondel "$slice"
q_per=$(per "$instr")
q_instr=$instr
printf '  %-14s %14s instructions %8s per byte\n' QORONDEL "$instr" "$q_per"
counted qorondel_ueb "$slice"
u_per=$(per "$instr")
printf '  %-14s %14s instructions %8s per byte\n' "QORONDEL UEB" "$instr" "$u_per"
counted qortrans "$slice"
printf '  %-14s %14s instructions %8s per byte\n' qortrans "$instr" "$(per "$instr")"
if [ $have_lou = 1 ]; then
  counted lou "$slice"
  l_per=$(per "$instr")
  printf '  %-14s %14s instructions %8s per byte\n' lou_translate "$instr" "$l_per"
  echo "  lou_translate / QORONDEL instructions per byte: $(awk -v a="$l_per" -v b="$q_per" 'BEGIN { printf "%.1f", a / b }')"
fi
if [ $have_lou_ueb = 1 ]; then
  counted lou_ueb "$slice"
  l_per=$(per "$instr")
  printf '  %-14s %14s instructions %8s per byte\n' "lou_translate UEB" "$instr" "$l_per"
  echo "  lou_translate / QORONDEL instructions per byte, UEB: $(awk -v a="$l_per" -v b="$u_per" 'BEGIN { printf "%.1f", a / b }')"
fi

# The mixed corpus, BENCH_SLICE MB of it, and the growth table.
if [ "${BENCH_MIXED:-1}" != 0 ]; then
  echo
  mkdir -p "$work/mixed"
  python3 "$root/bench/make_mixed.py" $((slice_mb * 1048576)) "$work/mixed/MIXED.TXT" 2>"$work/mixed.log" ||
    { cat "$work/mixed.log" >&2; exit 2; }
  mbytes=$(stat -c %s "$work/mixed/MIXED.TXT")
  echo "Mixed corpus ($(sed 's/^make_mixed: //' "$work/mixed.log")), instructions per source byte:"
  counted qorondel "$work/mixed/MIXED.TXT"
  m_per=$(awk -v i="$instr" -v b="$mbytes" 'BEGIN { printf "%.0f", i / b }')
  printf '  %-14s %14s instructions %8s per byte\n' QORONDEL "$instr" "$m_per"
  counted qorondel_ueb "$work/mixed/MIXED.TXT"
  mu_per=$(awk -v i="$instr" -v b="$mbytes" 'BEGIN { printf "%.0f", i / b }')
  printf '  %-14s %14s instructions %8s per byte\n' "QORONDEL UEB" "$instr" "$mu_per"

  # Each class at three sizes; the last column is the largest size's cost
  # against the mixed corpus's in the same code.
  read -r -a growth <<<"${BENCH_GROWTH_KB:-32 128 512}"
  echo
  echo "Growth table: whole-run instructions per source byte by input class (bench/make_classes.py)"
  printf '  %-10s %-4s' class code
  for kb in "${growth[@]}"; do printf ' %9s' "${kb} KB"; done
  printf ' %9s\n' "x mixed"
  mkdir -p "$work/growth"
  while read -r class ext; do
    for code in BRL UEB; do
      printf '  %-10s %-4s' "$class" "$code"
      per_b=
      for kb in "${growth[@]}"; do
        gdoc=$work/growth/${class^^}$kb$ext
        [ -s "$gdoc" ] || python3 "$root/bench/make_classes.py" "$class" $((kb * 1024)) "$gdoc"
        if [ $code = BRL ]; then counted qorondel "$gdoc"; else counted qorondel_ueb "$gdoc"; fi
        per_b=$(awk -v i="$instr" -v b="$(stat -c %s "$gdoc")" 'BEGIN { printf "%.0f", i / b }')
        printf ' %9s' "$per_b"
      done
      printf ' %9s\n' "$(awk -v a="$per_b" -v m="$([ $code = BRL ] && echo "$m_per" || echo "$mu_per")" \
                          'BEGIN { printf "%.1f", a / m }')"
    done
  done < <(python3 "$root/bench/make_classes.py" --list)
fi
[ "$only_cpu" = 1 ] && exit 0

# The imports: the same text as a Markdown, an HTML and a Word document,
# each a whole QORONDEL run (British code); what it spends beyond the plain
# text's run, per byte of the plain text.
python3 "$root/bench/make_imports.py" "$slice" "$work/slice/DOC"
echo "QORONDEL imports, instructions per byte of text beyond the plain text's run:"
for ext in md html docx; do
  counted qorondel "$work/slice/DOC.$ext"
  printf '  %-14s %14s instructions %8s per byte (%s bytes of file)\n' "$ext" "$instr" \
    "$(awk -v i="$instr" -v q="$q_instr" -v b="$sbytes" 'BEGIN { printf "%.0f", (i - q) / b }')" \
    "$(stat -c %s "$work/slice/DOC.$ext")"
done

# Tables of 100,000 cells, 10 cells a row and 1,000: qorimport's
# instructions per cell, which stay the same whatever the cell's column.
qorimport_run() {  # doc [runner...]
  local doc=$1; shift
  "$@" "$bin/qorimport" "$doc" "$work/table.txt" </dev/null >/dev/null
}
echo "qorimport of a table of 100,000 cells, instructions per cell:"
for cols in 10 1000; do
  python3 -c '
import sys
cols = int(sys.argv[1])
row = "<tr>" + "".join("<td>c%d</td>" % c for c in range(cols)) + "</tr>\n"
open(sys.argv[2], "w").write("<table>\n" + row * (100000 // cols) + "</table>\n")' "$cols" "$work/table$cols.html"
  counted qorimport_run "$work/table$cols.html"
  printf '  %5s cells a row %14s instructions %8s per cell\n' "$cols" "$instr" \
    "$(awk -v i="$instr" 'BEGIN { printf "%.0f", i / 100000 }')"
done
echo

# Documents per second through qorbatch at 1, 2, 4 and 8 workers: documents
# cut one after another from the last document, each run into a fresh
# output folder. The speed-up is bounded by the cores of the machine.
echo
batch_n=${BENCH_BATCH_DOCS:-128}
batch_kb=${BENCH_BATCH_KB:-256}
rm -rf "$work/batch"
mkdir -p "$work/batch"
python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
n, size, at = int(sys.argv[2]), int(sys.argv[3]), 0
for i in range(n):
    if at + size > len(data): at = 0
    cut = data[at:at + size]
    cut = cut[:cut.rfind(b"\n\n") + 2]
    open("%s/book%04d.txt" % (sys.argv[4], i), "wb").write(cut)
    at += len(cut)' "$doc" "$batch_n" $((batch_kb * 1024)) "$work/batch"
echo "qorbatch on $batch_n documents of $batch_kb KB ($(nproc) cores):"
printf '  %-8s %10s %13s %9s\n' workers seconds documents/s speed-up
one=
for j in 1 2 4 8; do
  rm -rf "$work/batch-out"
  t0=$(date +%s.%N)
  "$bin/qorbatch" -j $j --out "$work/batch-out" "$work/batch" </dev/null >"$work/qorbatch.out" ||
    { echo "bench: qorbatch -j $j failed" >&2; tail -5 "$work/qorbatch.out" >&2; exit 1; }
  t1=$(date +%s.%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  per=$(awk -v n="$batch_n" -v s="$secs" 'BEGIN { printf "%.1f", n / s }')
  [ -n "$one" ] || one=$per
  printf '  %-8s %10s %13s %9s\n' "$j" "$secs" "$per" "$(awk -v a="$per" -v b="$one" 'BEGIN { printf "%.2f", a / b }')"
done
