#!/usr/bin/env bash
# The tables the documents share (docs/tables) are true to the code, and
# every copy is its source's: the Markdown copies git keeps, and the built
# documents made from a template (the manual page here; the zips' tests
# check theirs).
#   doc_tables_test.sh SOURCE_DIR [TEMPLATE=FORMAT=BUILT...]
source "$(dirname "$0")/lib.sh"
source_dir=$1
shift
tables=$source_dir/docs/tables

# The rows of a table that hold on PLATFORM: the cells of column COLUMN
# (2 is the first after the platform).
rows_on() {
  local table=$1 platform=$2 column=$3
  awk -F'|' -v platform="$platform" -v column="$column" '
    /^\|/ && !/^\|[-| :]+\|$/ && ++n > 1 {
      where = tolower($2)
      if (where ~ /(^|[ ,])all([ ,]|$)/ || index(where, tolower(platform))) {
        cell = $(column + 1); gsub(/^ +| +$/, "", cell); print cell
      }
    }' "$tables/$table.md" | sort -u
}

# Every location code the program has, and only those, each on the
# platforms that can report it: the codes are Operation's values in
# outcome.h.
grep -o '= 0x0[0-9]\{3\}' "$source_dir/src/driver/outcome.h" | cut -c5- | sort -u >"$scratch/codes"
[[ -s $scratch/codes ]] || fail "no location codes read from outcome.h"
rows_on locations "" 2 >"$scratch/listed"
diff "$scratch/codes" "$scratch/listed" >"$scratch/codes.diff" ||
  fail "docs/tables/locations.md is not outcome.h's codes (< code, > table):
$(cat "$scratch/codes.diff")"

# Every runtime error number the Linux program gives, and only those.
sed -n 's/^\(inline \)\{0,1\}constexpr int k[A-Za-z]* = \([0-9]*\);$/\2/p' \
  "$source_dir/src/driver/posix_runtime_error.cc" "$source_dir/src/driver/runtime_error.h" |
  xargs printf '%03d\n' | sort -u >"$scratch/numbers"
[[ -s $scratch/numbers ]] || fail "no error numbers read from the source"
rows_on runtime-errors Linux 2 >"$scratch/listed"
diff "$scratch/numbers" "$scratch/listed" >"$scratch/numbers.diff" ||
  fail "docs/tables/runtime-errors.md is not the Linux program's numbers (< code, > table):
$(cat "$scratch/numbers.diff")"
# On Windows and DOS the number is the system's own, except the numbers
# those platforms' tables give of their own, which must be listed.
for platform in windows dos; do
  rows_on runtime-errors "$platform" 2 >"$scratch/listed"
  grep -qx other "$scratch/listed" || fail "runtime-errors.md has no 'other' row on $platform"
  for number in $(sed -n 's/^constexpr int k[A-Za-z]* = \([0-9]*\);$/\1/p' \
    "$source_dir/src/driver/${platform}_runtime_error.cc"); do
    grep -qx "$(printf '%03d' "$number")" "$scratch/listed" ||
      fail "runtime-errors.md lacks $number, which ${platform}_runtime_error.cc gives"
  done
done
# The DOS runtime's own failures end with runtime errors of their own.
rows_on runtime-errors dos 2 >"$scratch/listed"
for number in $(sed -n 's/^inline constexpr int k[A-Za-z]*Error = \([0-9]*\);$/\1/p' \
  "$source_dir/src/runtime/dos_runtime.h"); do
  grep -qx "$(printf '%03d' "$number")" "$scratch/listed" ||
    fail "runtime-errors.md lacks $number on DOS, which src/runtime/dos_runtime.h gives"
done
# Every status the Linux program returns of its own (run.h) has its row.
for status in $(sed -n 's/^inline constexpr int kStatus[A-Za-z]* = \([0-9]*\);$/\1/p' \
  "$source_dir/src/driver/run.h"); do
  rows_on statuses Linux 2 | grep -qx "$status" || fail "statuses.md lacks status $status on Linux"
done

# The copies.
python3 "$source_dir/tools/documents.py" check "$@" >"$scratch/check.out" 2>&1 ||
  fail "$(cat "$scratch/check.out")"
echo "the tables hold to the code, and every copy is its source's"
