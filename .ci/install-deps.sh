#!/usr/bin/env bash
# Installs from Debian's packages what the suite needs and this machine lacks.
#   bash .ci/install-deps.sh build   what building the programs needs
#   bash .ci/install-deps.sh all     that, and what every test needs (CI)
#   bash .ci/install-deps.sh tables  the data the UEB table's generators read
#                                    (data/tools/make_word_structure.py): never
#                                    needed to build, run or test
#   bash .ci/install-deps.sh fixtures  what remakes the importers' fixtures
#                                    (tests/import/make_fixtures.sh: pandoc and
#                                    LibreOffice's command line): never needed
#                                    to build, run or test
#   bash .ci/install-deps.sh bench   what bench/run.sh needs beyond the build:
#                                    callgrind, and the mixed corpus's texts
# Without root and with something missing, it names the packages and fails.
set -euo pipefail
level=${1:-all}
case $level in build|all|tables|fixtures|bench) ;; *) echo "usage: install-deps.sh build|all|tables|fixtures|bench" >&2; exit 2 ;; esac

need=()
if [ "$level" = tables ]; then
  # Word lists and the CMU pronouncing dictionary, syllabified.
  [ -f /usr/share/dict/british-english ] || need+=(wbritish)
  [ -f /usr/share/dict/american-english ] || need+=(wamerican)
  [ -f /usr/share/festival/dicts/cmu/cmudict-0.4.out ] || need+=(festlex-cmu)
elif [ "$level" = fixtures ]; then
  command -v pandoc >/dev/null || need+=(pandoc)
  command -v soffice >/dev/null || need+=(libreoffice-writer-nogui)
elif [ "$level" = bench ]; then
  command -v python3 >/dev/null || need+=(python3)
  command -v valgrind >/dev/null || need+=(valgrind)
  [ -x /usr/bin/time ] || need+=(time)
  # The mixed corpus (bench/make_mixed.py): licences ship with base-files;
  # fortunes, the KJV Bible (the bible program and its text), the Debian
  # reference's text edition, and the manual pages with their renderer.
  [ -f /usr/share/games/fortunes/fortunes ] || need+=(fortunes-min)
  command -v bible >/dev/null || need+=(bible-kjv)
  [ -f /usr/lib/bible.data ] || need+=(bible-kjv-text)
  [ -f /usr/share/debian-reference/debian-reference.en.txt.gz ] || need+=(debian-reference-en)
  command -v man >/dev/null || need+=(man-db)
  command -v groff >/dev/null || need+=(groff-base)
  command -v col >/dev/null || need+=(bsdextrautils)
else
# The compilers and the build.
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v python3 >/dev/null || need+=(python3)
command -v pkg-config >/dev/null || need+=(pkg-config)
# The importers' libraries and the studio's web server library.
pkg-config --exists libcmark 2>/dev/null || need+=(libcmark-dev)
pkg-config --exists libxml-2.0 2>/dev/null || need+=(libxml2-dev)
pkg-config --exists libzip 2>/dev/null || need+=(libzip-dev)
pkg-config --exists cpp-httplib 2>/dev/null || need+=(libcpp-httplib-dev)
# The manual pages (the build skips them, saying so, without it).
command -v pandoc >/dev/null || need+=(pandoc)

if [ "$level" = all ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  command -v timeout >/dev/null || need+=(coreutils)
  # The fuzz targets: clang and libFuzzer.
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
  # PEF validation (pandoc, installed above, also remakes the importers' fixtures).
  command -v xmllint >/dev/null || need+=(libxml2-utils)
  # The Python module's tests.
  /usr/bin/python3 -c "import pytest" 2>/dev/null || need+=(python3-pytest)
  # The Debian package's dependencies (dpkg-shlibdeps).
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  # The studio in a real browser: headless Chromium driven by Selenium
  # (Debian's python3-selenium, in the system's Python).
  command -v chromium >/dev/null || need+=(chromium)
  command -v chromedriver >/dev/null || need+=(chromium-driver)
  /usr/bin/python3 -c "import selenium" 2>/dev/null || need+=(python3-selenium)
  # The real-documents test's texts: manual pages and their renderer, fortunes.
  command -v man >/dev/null || need+=(man-db)
  command -v groff >/dev/null || need+=(groff-base)
  [ -f /usr/share/games/fortunes/fortunes ] || need+=(fortunes-min)
fi

fi

# The studio's browser test checks the page with axe-core, from the npm
# registry, kept in a cache for the tests alone (the studio never serves it);
# without npm or the registry the test says so and skips that step.
if [ "$level" = all ]; then
  axe_dir=${QOR_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qorondel}/npm
  if [ ! -f "$axe_dir/node_modules/axe-core/axe.min.js" ]; then
    command -v npm >/dev/null || need+=(npm)
  fi
fi

install_axe() {
  [ "$level" = all ] || return 0
  [ -f "$axe_dir/node_modules/axe-core/axe.min.js" ] && return 0
  command -v npm >/dev/null || return 0
  mkdir -p "$axe_dir"
  npm install --no-audit --no-fund --silent --prefix "$axe_dir" axe-core@4 >/dev/null 2>&1 ||
    echo "install-deps: axe-core could not be installed from npm; the studio's browser test skips its check" >&2
}

if [ ${#need[@]} -eq 0 ]; then install_axe; exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${need[*]}" >&2
  echo "Install them with: sudo apt-get install ${need[*]}" >&2
  exit 1
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}"
install_axe
