#!/bin/bash
# `pip install .` from the source, with no index to fetch from, for each
# Python here that has pip (the one on PATH and Debian's): the wheel holds
# the module, the library and the data beside it, and the module, imported
# from the target folder in another folder, translates.
#   pip_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tried=0
for py in "$(command -v python3)" /usr/bin/python3; do
  [ -x "$py" ] && "$py" -m pip --version > /dev/null 2>&1 || continue
  n=$((tried += 1))
  # The build reuses this CMake build rather than making a fresh one.
  QORONDEL_BUILD_DIR=$build PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$py" -m pip install --no-index --target "$tmp/t$n" "$src" > "$tmp/pip$n.log" 2>&1 ||
    { cat "$tmp/pip$n.log"; echo "FAIL: pip install with $py"; exit 1; }
  for f in __init__.py libqorondel.so.0 QORBRL.TAB QORUEB.TAB QOBEMBFC.TAB; do
    [ -f "$tmp/t$n/qorondel/$f" ] || { echo "FAIL: $py: the wheel lacks qorondel/$f"; exit 1; }
  done
  # (QOR_PYTHON_PRELOAD: the ASan runtime, for a sanitizer build's library.)
  got=$(cd "$tmp" && PYTHONPATH=$tmp/t$n LD_PRELOAD=${QOR_PYTHON_PRELOAD:-} ASAN_OPTIONS=detect_leaks=0 "$py" -c \
    'import qorondel; print(qorondel.translate("The cat sat.", code="ueb"), qorondel.__file__)')
  [ "$got" = ",! CAT SAT4 $tmp/t$n/qorondel/__init__.py" ] || { echo "FAIL: $py: $got"; exit 1; }
  echo "$py: installed and translated"
done
[ $tried -gt 0 ] || { echo "no Python with pip here"; exit 77; }
