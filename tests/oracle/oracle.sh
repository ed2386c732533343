#!/bin/bash
# Records every output of BUILD's programs on the suite's documents into OUT
# (see oracle.py). The documents are gathered once into ORACLE_DOCS (default
# $TMPDIR/qororacle-docs) and reused, so that two records compare the
# programs alone:
#
#   bash tests/oracle/oracle.sh BUILD OUT
#   diff -r REFERENCE OUT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: oracle.sh BUILD OUT" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
docs=${ORACLE_DOCS:-${TMPDIR:-/tmp}/qororacle-docs}
if [ ! -f "$docs/.complete" ]; then
  rm -rf "$docs"
  python3 "$here/oracle.py" collect "$docs"
  touch "$docs/.complete"
fi
python3 "$here/oracle.py" run "$1/bin" "$docs" "$2"
