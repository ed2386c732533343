#!/bin/bash
# Runs one end-to-end case of QORONDEL in a fresh temporary directory.
#
#   run_case.sh QORONDEL tablecomp CASEDIR FIXTURES
#
# The case folder holds:
#   args             the arguments, one a line (may be absent: no arguments)
#   start/, prog/    files put into the start-up directory and beside the
#                    program (a copy of QORONDEL is run from prog/); a file
#                    named @table@ stands for the fixture table compiled there
#                    under the name given in its one line
#   stdin            standard input (default: /dev/null)
#   status           the expected exit status
#   stdout           the expected text on standard output
#   stderr           the expected text on standard error (the error boxes);
#                    when absent, nothing is checked there
#   expected/        files that must be in the start-up directory afterwards,
#                    byte for byte
#   absent           names (relative to the start-up directory) that must not
#                    exist afterwards
# In stdout and the expected files @START@ stands for the start-up directory
# and @PROG@ for the program's directory.
set -u
qorondel=$1 tablecomp=$2 case_dir=$3 fixtures=$4

work=$(mktemp -d /tmp/qore2eXXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/start" "$work/prog"
start=$work/start prog=$work/prog
for d in start prog; do
  [ -d "$case_dir/$d" ] && cp -R "$case_dir/$d/." "$work/$d/"
done
cp "$qorondel" "$prog/QORONDEL"

# Compile the fixture table where a case asks for it.
while IFS= read -r marker; do
  dir=$(dirname "$marker")
  name=$(head -n 1 "$marker")
  rm "$marker"
  if ! (cd "$dir" && "$tablecomp" "$fixtures/table.txt" "$name" >/dev/null 2>&1 </dev/null); then
    echo "tablecomp failed for $marker"
    exit 1
  fi
done < <(find "$work" -name '@table@')

args=()
[ -f "$case_dir/args" ] && mapfile -t args < "$case_dir/args"
input=/dev/null
[ -f "$case_dir/stdin" ] && input=$case_dir/stdin

(cd "$start" && timeout 30 "$prog/QORONDEL" "${args[@]}" < "$input" > "$work/stdout.actual" 2>"$work/stderr.actual")
status=$?

subst() { sed -e "s|@START@|$start|g" -e "s|@PROG@|$prog|g" "$1"; }

fail=0
expected_status=$(cat "$case_dir/status")
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  cat "$work/stderr.actual"
  fail=1
fi
if ! cmp -s <(subst "$case_dir/stdout") "$work/stdout.actual"; then
  echo "console text differs:"
  diff <(subst "$case_dir/stdout" | cat -A) <(cat -A "$work/stdout.actual")
  fail=1
fi
if [ -f "$case_dir/stderr" ] && ! cmp -s <(subst "$case_dir/stderr") "$work/stderr.actual"; then
  echo "standard error differs:"
  diff <(subst "$case_dir/stderr" | cat -A) <(cat -A "$work/stderr.actual")
  fail=1
fi
if [ -d "$case_dir/expected" ]; then
  while IFS= read -r f; do
    rel=${f#"$case_dir/expected/"}
    if [ ! -f "$start/$rel" ]; then
      echo "missing file: $rel"
      fail=1
    elif ! cmp -s <(subst "$f") "$start/$rel"; then
      echo "file differs: $rel"
      diff <(subst "$f" | cat -A) <(cat -A "$start/$rel")
      fail=1
    fi
  done < <(find "$case_dir/expected" -type f)
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r rel; do
    [ -z "$rel" ] && continue
    if [ -e "$start/$rel" ]; then
      echo "should be gone: $rel"
      fail=1
    fi
  done < "$case_dir/absent"
fi
exit $fail
