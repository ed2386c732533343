#!/usr/bin/env bash
# Turns a plain text document into embosser-ready British braille: builds
# the suite's programs when needed (not its tests), runs QORONDEL on the
# document (examples/sample.txt when none is given) and says where the
# embosser-formatted file is.
#
#   bash examples/run-sample.sh [--build DIR] [--out DIR] [--no-install] [DOCUMENT]
#
# --build DIR    build folder (default: build/ in the source tree)
# --out DIR      where the braille files are written (default: the current
#                directory, as QORONDEL does)
# --no-install   install no Debian package, even when one is missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build
out=$PWD
install=yes
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-install) install=no; shift ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)
doc=${1:-$here/sample.txt}
[ -f "$doc" ] || { echo "run-sample: no such document: $doc" >&2; exit 2; }
doc=$(cd "$(dirname "$doc")" && pwd)/$(basename "$doc")

# What the build needs, from Debian's packages, when this machine lacks it.
if [ "$install" = yes ]; then
  bash "$root/.ci/install-deps.sh" build >&2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  # Without GoogleTest the programs are still built, only not the tests.
  cmake -S "$root" -B "$build" >/dev/null 2>&1 ||
    cmake -S "$root" -B "$build" -DQOR_TESTS=OFF >/dev/null
fi
# Every program the README names, the library, the Python module, the data
# and (when pandoc was found) the manual pages; not the tests.
targets=(QORONDEL qortrans tablecomp qorimport qor_importers qorbatch qorstudio
         brlpef brlproof cdfromfile cdfromfile-dir qorondel qorondel_static
         qor_python qor_data)
if grep -q '^QOR_PANDOC:FILEPATH=/' "$build/CMakeCache.txt" &&
   grep -q '^QOR_GZIP:FILEPATH=/' "$build/CMakeCache.txt"; then
  targets+=(qor_man)
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null

cd "$out"
rm -f QORNAMES.FIL
"$build/bin/QORONDEL" "$doc" /Q </dev/null >/dev/null
if [ ! -s QORNAMES.FIL ]; then
  echo "run-sample: QORONDEL did not finish; run it by hand to see why:" >&2
  echo "  (cd $out && $build/bin/QORONDEL $doc)" >&2
  exit 1
fi
emb=$(tr -d '\r' < QORNAMES.FIL)
echo "Embosser-formatted braille (40 cells, 25 lines a page): $emb"
