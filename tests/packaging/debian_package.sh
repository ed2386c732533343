#!/bin/bash
# The Debian package: made by cpack from the build, named and versioned as
# Debian names packages, with its dependencies worked out; unpacked into a
# scratch root with dpkg -x, every program run from the root's bin/ (links
# into usr/lib/qorondel/, where each finds its data) gives what the build's
# own programs give; `cmake --install` lays out the same files.
#   debian_package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 src=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
deb=$tmp/pkg/qorondel_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$tmp/pkg"; fail "no $deb"; }
[ "$(dpkg-deb -f "$deb" Package)" = qorondel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "${version}-1" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libxml2 libcmark libzip libcpp-httplib; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -I "$deb" shlibs | grep -q "^libqorondel 0 qorondel" || fail "no shlibs entry for libqorondel"

root=$tmp/root
dpkg -x "$deb" "$root"
# The package's files are exactly those `cmake --install` lays out.
DESTDIR=$tmp/dest cmake --install "$build" --prefix /usr > "$tmp/install.log"
(cd "$root" && find . ! -type d | sort) > "$tmp/deb.list"
(cd "$tmp/dest" && find . ! -type d | sort) > "$tmp/install.list"
diff "$tmp/install.list" "$tmp/deb.list" || fail "cmake --install and the package differ"
for f in usr/lib/qorondel/QORBRL.TAB usr/lib/qorondel/QORUEB.TAB usr/lib/qorondel/QOBEMBFC.TAB \
         usr/lib/qorondel/QORSYS.LST usr/lib/qorondel/QORBRL.LST usr/lib/qorondel/qor_importers.so \
         usr/lib/libqorondel.so.0 usr/include/qorondel.h usr/include/qorondel/qorondel.h \
         usr/lib/pkgconfig/qorondel.pc; do
  [ -f "$root/$f" ] || fail "not packaged: $f"
done

# The Python module finds the package's library (and that its data).
# (QOR_PYTHON_PRELOAD: the ASan runtime, for a sanitizer build's library.)
got=$(cd "$tmp" && PYTHONPATH=$root/usr/lib/python3/dist-packages LD_PRELOAD=${QOR_PYTHON_PRELOAD:-} \
  ASAN_OPTIONS=detect_leaks=0 python3 -c \
  'import qorondel; print(qorondel.translate("The cat sat.", code="ueb"), qorondel._lib._name)')
[ "$got" = ",! CAT SAT4 $root/usr/lib/libqorondel.so.0" ] || fail "the Python module: $got"

# The manual pages, when pandoc built them; each reads as one.
if [ -d "$build/man" ]; then
  for page in man1/QORONDEL.1 man1/qortrans.1 man1/qorimport.1 man1/qorbatch.1 man1/qorstudio.1 \
              man1/brlpef.1 man1/brlproof.1 man1/tablecomp.1 man1/cdfromfile.1 man1/cdfromfile-dir.1 \
              man5/qorondel-settings.5 man7/qorondel-codes.7; do
    f=$root/usr/share/man/$page.gz
    [ -e "$f" ] || fail "not packaged: $page"
    zcat "$f" | grep -q '^\.TH' || fail "$page: no manual page"
  done
fi

# Each case runs once with the package's programs and once with the
# build's, each in a fresh folder holding the fixtures; the console, the exit
# status and every file left must be the same.
fixtures() {
  mkdir -p "$1"
  cp "$src/examples/sample.txt" "$src/tests/import/fixtures/letter.md" \
     "$src/tests/import/fixtures/letter.docx" "$src/data/english.txt" "$1/"
  echo sub > "$1/dir.txt"
  mkdir "$1/sub"
}
same() {  # name, command line with $BIN for the programs' folder
  local name=$1 cmd=$2 side
  for side in pkg build; do
    local bin=$root/usr/bin
    [ $side = build ] && bin=$build/bin
    fixtures "$tmp/$name.$side"
    local status=0
    (cd "$tmp/$name.$side" && BIN=$bin bash -c "$cmd" < /dev/null > "../$name.$side.out" 2>&1) || status=$?
    echo "exit $status" >> "$tmp/$name.$side.out"
    # The folder's own path, and qorbatch's time taken.
    sed -i -e "s#$tmp/$name.$side#HERE#g" -e 's/pages in [0-9.]* s$/pages in T s/' "$tmp/$name.$side.out"
  done
  # QORNAMES.FIL holds the folder's own path.
  diff -r -x QORNAMES.FIL "$tmp/$name.build" "$tmp/$name.pkg" || fail "$name: files differ"
  diff "$tmp/$name.build.out" "$tmp/$name.pkg.out" || fail "$name: console differs"
  grep -q "exit 0" "$tmp/$name.pkg.out" || { cat "$tmp/$name.pkg.out"; fail "$name failed"; }
}
same QORONDEL '"$BIN"/QORONDEL sample.txt /Q'
same QORONDEL.docx '"$BIN"/QORONDEL letter.docx /Q && "$BIN"/brlproof letter.EMB letter.proof && "$BIN"/brlpef letter.EMB letter.pef'
same qortrans 'printf "The cat sat.\n" | "$BIN"/qortrans -c ueb'
same qorimport '"$BIN"/qorimport letter.md letter.txt'
same qorbatch '"$BIN"/qorbatch -j 1 --out out sample.txt letter.md'
same tablecomp '"$BIN"/tablecomp english.txt out.TAB'
same cdfromfile '"$BIN"/cdfromfile dir.txt && "$BIN"/cdfromfile-dir dir.txt'
for p in QORONDEL qortrans qorimport qorbatch qorstudio brlpef brlproof tablecomp cdfromfile cdfromfile-dir; do
  same "$p.version" "\"\$BIN\"/$p --version"
done
cmp -s "$tmp/tablecomp.pkg/out.TAB" "$build/bin/QORBRL.TAB" || fail "tablecomp: not the shipped table"
echo "qorondel_${version}-1: $(wc -l < "$tmp/deb.list") files, every program run from the package"
