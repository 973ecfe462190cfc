#!/usr/bin/env bash
# The manual pages are clean for groff, mandoc and man, and quorl's lists
# every runtime error number and location code the program can report.
#   manual_test.sh PAGE SOURCE_DIR VIEWER_PAGE
source "$(dirname "$0")/lib.sh"
page=$1 source_dir=$2 viewer_page=$3

for linted in "$page" "$viewer_page"; do
  groff -t -man -ww -z "$linted" 2>"$scratch/groff.err" || fail "groff failed on $linted"
  [[ ! -s $scratch/groff.err ]] || fail "groff warns on $linted: $(cat "$scratch/groff.err")"
  mandoc -T lint -W warning "$linted" >"$scratch/mandoc.out" 2>&1 ||
    fail "mandoc on $linted: $(cat "$scratch/mandoc.out")"
  [[ ! -s $scratch/mandoc.out ]] || fail "mandoc warns on $linted: $(cat "$scratch/mandoc.out")"
done

check_manual_renders "$page"
check_manual_renders "$viewer_page" "quorl-view +\[--format=ans\|avt\|asc\]"
LC_ALL=C MANWIDTH=80 man -l "$page" >"$scratch/page.txt"

# What the program can say, read from its source, must be in the manual
# (docs/tables, which it takes its tables from, are held to the code by
# doc_tables_test.sh).
# A code that only DOS reports (docs/tables/locations.md) is QUORL.TXT's.
dos_only=$(awk -F'|' '/^\| DOS \| 0[0-9][0-9][0-9] \|/ { gsub(/ /, "", $3); dos[$3] = 1 }
  /^\| [^|]+ \| 0[0-9][0-9][0-9] \|/ && !/^\| DOS \|/ { gsub(/ /, "", $3); other[$3] = 1 }
  END { for (c in dos) if (!(c in other)) print c }' "$source_dir/docs/tables/locations.md")
codes=$(grep -o '= 0x0[0-9]\{3\}' "$source_dir/src/driver/outcome.h" | cut -c5- |
  grep -vxF "${dos_only:-none}")
numbers=$(sed -n 's/^\(inline \)\{0,1\}constexpr int k[A-Za-z]* = \([0-9]*\);$/\2/p' \
  "$source_dir/src/driver/posix_runtime_error.cc" "$source_dir/src/driver/runtime_error.h")
[[ -n $codes && -n $numbers ]] ||
  fail "could not read the codes ($codes) and numbers ($numbers) from the source"
for document in "$scratch/page.txt"; do
  for code in $codes; do
    grep -Eq "(^|[^0-9])$code([^0-9]|$)" "$document" || fail "$document lacks location code $code"
  done
  for number in $numbers; do
    padded=$(printf '%03d' "$number")
    grep -Eq "(^|[^0-9])$padded([^0-9]|$)" "$document" || fail "$document lacks error number $padded"
  done
done

# FILES names the files a run makes beside the bulletins as the code makes
# them: the temporary's mark and the length of its unique part, and the
# lock's mark.
names=$source_dir/src/io/temporary_name
temporary_mark=$(sed -n 's/^constexpr std::string_view kTemporaryMark = "\(.*\)";$/\1/p' "$names.cc")
lock_mark=$(sed -n 's/^constexpr std::string_view kLockMark = "\(.*\)";$/\1/p' "$names.cc")
unique=$(sed -n 's/^inline constexpr std::size_t kUniqueLength = \([0-9]*\);$/\1/p' "$names.h")
[[ -n $temporary_mark && -n $lock_mark && -n $unique ]] ||
  fail "could not read the names ($temporary_mark, $lock_mark, $unique) from $names.{h,cc}"
files=$(sed -n '/^FILES/,/^[A-Z]/p' "$scratch/page.txt" | tr -s ' \n' '  ')
x=$(printf "%${unique}s" '' | tr ' ' X)
for name in ".name$temporary_mark$x" ".base$lock_mark"; do
  [[ $files == *" $name "* ]] || fail "FILES does not name $name: $files"
done
