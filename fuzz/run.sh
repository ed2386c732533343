#!/bin/bash
# Builds the fuzz targets with clang in a build folder of their own and runs
# each for SECONDS (default 60) from its seed corpus and dictionary, with a
# 2-second hang limit. Ends 1 when any target found a crash, a leak, a hang
# or a sanitizer report; the input that did it is left in the run folder.
#
# usage: fuzz/run.sh [SECONDS] [TARGET...]
#   FUZZ_BUILD     build folder (default build-fuzz beside the sources)
#   FUZZ_PARALLEL  targets run at once (default 1)
#   FUZZ_RUNS      folder of the runs (default fuzz-runs in the build folder)
set -u
# The whole script is read before it runs, so that an edit meanwhile cannot
# change a run.
main() {
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-$root/build-fuzz}
parallel=${FUZZ_PARALLEL:-1}
all="fuzz_text_table fuzz_readbin fuzz_acronyms fuzz_format_codes fuzz_parameter_files
     fuzz_qotrans fuzz_formatexec fuzz_pef fuzz_import_markdown fuzz_import_html
     fuzz_import_epub fuzz_import_dtbook fuzz_import_docx fuzz_coded_text fuzz_pef_input"
local targets=${*:-$all}

mkdir -p "$build"
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DQOR_FUZZ=ON -DQOR_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/fuzz-configure.log" 2>&1 || {
  cat "$build/fuzz-configure.log"; exit 2; }
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets || exit 2

runs=${FUZZ_RUNS:-$build/fuzz-runs}
mkdir -p "$runs"

run_one() {
  local t=$1 name=${1#fuzz_} dir=$runs/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # The committed seeds stay as they are; new inputs go to the run folder.
  "$build/fuzz/$t" "$dir/corpus" "$root/fuzz/corpus/$name" -dict="$root/fuzz/$t.dict" \
    -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" </dev/null >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

running=0
for t in $targets; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-22s %8s %12s  %s\n' target seconds executions result
for t in $targets; do
  dir=$runs/$t
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$dir/log" | tail -1)
  if [ "$(cat "$dir/status")" = 0 ]; then
    result="clean"
  else
    failed=1
    result="FAILED: $(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|qorfuzz:)|ERROR: libFuzzer' "$dir/log")"
    result="$result; $(ls "$dir/artifacts" | head -1)"
  fi
  printf '%-22s %8s %12s  %s\n' "$t" "${time:-?}" "${execs:-?}" "$result"
done
exit $failed
}
main "$@"
exit
