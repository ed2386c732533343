#!/bin/bash
# An outside C program against an installed copy of the suite: install the
# build into a scratch prefix, build the program with pkg-config, once with
# the shared library (finding the data in lib/qorondel/ beside it) and once
# with the static one (placed in lib/qorondel/, beside the data, as the
# programs are), and check its UEB braille.
#   installed_library.sh BUILD_DIR CC PROGRAM.c [EXTRA_CFLAGS]
set -euo pipefail
build=$1 cc=$2 src=$3 extra=${4:-}
expected=',! ,,BBC SD3 #G;A CO/S @L#E4'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
for f in include/qorondel.h include/qorondel/qorondel.h lib/libqorondel.a lib/pkgconfig/qorondel.pc; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

check() {  # what, output
  if [ "$2" != "$expected" ]; then
    echo "$1: got '$2', expected '$expected'"
    exit 1
  fi
}

# shellcheck disable=SC2046,SC2086
"$cc" $extra -Wall -Werror -o "$tmp/ueb" "$src" $(pkg-config --cflags --libs qorondel)
check shared "$(cd "$tmp" && LD_LIBRARY_PATH=$prefix/lib "$tmp/ueb")"

libs=$(pkg-config --static --libs-only-l qorondel | sed 's/-lqorondel//')
# shellcheck disable=SC2046,SC2086
"$cc" $extra -Wall -Werror -o "$prefix/lib/qorondel/ueb-static" "$src" \
  $(pkg-config --cflags qorondel) "$prefix/lib/libqorondel.a" $libs
check static "$(cd "$tmp" && "$prefix/lib/qorondel/ueb-static")"
echo "both: $expected"
