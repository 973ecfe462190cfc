#!/usr/bin/env bash
# The zip a DOS sysop downloads: QUORL.EXE as built, QUORL.TXT, the licence
# and the changes, every name 8.3 and every text in CR LF.
#   zip_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && "${CPACK:-cpack}" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
zip=$scratch/out/QUORL${version//./}.zip
[[ -f $zip ]] || fail "no $zip: $(ls "$scratch/out")"
unzip -q "$zip" -d "$scratch/unpacked"
names=$(cd "$scratch/unpacked" && find . -type f | sort | tr '\n' ' ')
[[ $names == "./CHANGES.TXT ./LICENSE.TXT ./QUORL.EXE ./QUORL.TXT " ]] || fail "the zip holds: $names"
for name in $names; do
  [[ ${name#./} =~ ^[A-Z0-9_$~-]{1,8}(\.[A-Z0-9_$~-]{1,3})?$ ]] || fail "$name is no 8.3 name"
done
cmp "$build/QUORL.EXE" "$scratch/unpacked/QUORL.EXE" || fail "QUORL.EXE is not the one built"

for text in QUORL.TXT LICENSE.TXT CHANGES.TXT; do
  [[ $(grep -c $'[^\r]$' "$scratch/unpacked/$text" || true) == 0 ]] || fail "$text: lines without CR LF"
  [[ $(grep -c $'^$' "$scratch/unpacked/$text" || true) == 0 ]] || fail "$text has a bare LF"
done
guide=$scratch/unpacked/QUORL.TXT
grep -q "^QUORL $version for DOS" "$guide" || fail "QUORL.TXT does not name version $version"
grep -q 'IF ERRORLEVEL 1 GOTO' "$guide" || fail "QUORL.TXT lacks the IF ERRORLEVEL example"
# The memory to have free is the linked program's, filled in by the build.
grep -Eq '^conventional memory|[0-9]+ KB of free' "$guide" && ! grep -q '@QUORL_' "$guide" ||
  fail "QUORL.TXT does not say the memory the program needs: $(grep -n 'KB\|@QUORL_' "$guide")"
# Its tables are those of docs/tables, as the source has them.
source_dir=$(realpath "$(dirname "$0")/../..")
python3 "$source_dir/tools/documents.py" check "$source_dir/docs/dos.txt.in=text=$guide" \
  >"$scratch/tables.out" 2>&1 || fail "QUORL.TXT's tables: $(cat "$scratch/tables.out")"
grep -q '^MIT License' "$scratch/unpacked/LICENSE.TXT" || fail "LICENSE.TXT is not the MIT licence"
grep -q "^## \[$version\]" "$scratch/unpacked/CHANGES.TXT" || fail "CHANGES.TXT lacks $version"
echo "the zip holds QUORL.EXE, QUORL.TXT, LICENSE.TXT and CHANGES.TXT, 8.3 names, CR LF"
