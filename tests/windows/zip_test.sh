#!/usr/bin/env bash
# The zip a Windows sysop downloads: quorl.exe that needs no DLL beside it,
# the README, the licence and the changelog with CR LF line ends, the
# Windows manual as HTML; the unpacked
# quorl.exe writes the same bulletins as the one built.
#   zip_test.sh BUILD_DIR PREFIX SAMPLE_LOG VERSION OBJDUMP
set -euo pipefail
build=$1 prefix=$2 sample=$(realpath "$3") version=$4 objdump=$5
wine_run=$(realpath "$(dirname "$0")/wine_run.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && "${CPACK:-cpack}" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
zip=$scratch/out/quorl-$version-windows-x86_64.zip
[[ -f $zip ]] || fail "no $zip: $(ls "$scratch/out")"
unzip -q "$zip" -d "$scratch/unpacked"
names=$(cd "$scratch/unpacked" && find . -type f | sort | tr '\n' ' ')
[[ $names == "./CHANGELOG.txt ./LICENSE.txt ./README-windows.txt ./quorl.exe ./quorl.html " ]] ||
  fail "the zip holds: $names"

# Every line of the texts ends in CR LF; the README names this version, the
# licence is the project's, the changelog has this version's section.
for text in README-windows.txt LICENSE.txt CHANGELOG.txt; do
  [[ $(grep -c $'[^\r]$' "$scratch/unpacked/$text" || true) == 0 ]] || fail "$text: lines without CR LF"
  [[ $(grep -c $'^$' "$scratch/unpacked/$text" || true) == 0 ]] || fail "$text has a bare LF"
done
readme=$scratch/unpacked/README-windows.txt
grep -q '^MIT License' "$scratch/unpacked/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
grep -q "^## \[$version\]" "$scratch/unpacked/CHANGELOG.txt" || fail "CHANGELOG.txt lacks $version"
grep -q "QUORL $version for Windows" "$readme" || fail "README does not name version $version"
grep -q 'schtasks /create' "$readme" || fail "README lacks the Task Scheduler example"
grep -q '/ru ' "$readme" || fail "README's Task Scheduler line names no account"
grep -q 'if errorlevel' "$readme" || fail "README lacks the batch file"
# The manual is the Windows program's own: the Task Scheduler with an
# account, a path with spaces inside /tr, a batch file, the interrupted
# status as Windows gives it; nothing of the Linux manual page.
manual=$scratch/unpacked/quorl.html
grep -q '<html' "$manual" || fail "quorl.html is no HTML page"
for text in 'LASTCALL.BBS' "quorl.exe $version for Windows" 'schtasks /create' '/ru SYSOP /rp \*' \
  '/tr "\\"C:\\Program Files' 'if errorlevel 1' 'if not errorlevel 0' '0xC000013A' \
  'mkdir C:\\BBS\\TEXT' 'sharing delete'; do
  grep -q -- "$text" "$manual" || fail "quorl.html does not say $text"
done
for text in crontab /usr/bin ENOENT EACCES quorl-view 'man '; do
  ! grep -qi -- "$text" "$manual" || fail "quorl.html speaks of $text, which is Linux's"
done
[[ $(grep -c $'[^\r]$' "$manual" || true) == 0 ]] || fail "quorl.html: lines without CR LF"
# The tables in both texts are those of docs/tables, as the source has them.
source_dir=$(realpath "$(dirname "$0")/../..")
python3 "$source_dir/tools/documents.py" check "$source_dir/docs/windows.txt.in=text=$readme" \
  "$source_dir/docs/windows.html.in=html=$manual" >"$scratch/tables.out" 2>&1 ||
  fail "the zip's tables: $(cat "$scratch/tables.out")"

# Static: only DLLs every Windows has.
dlls=$("$objdump" -p "$scratch/unpacked/quorl.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
# ADVAPI32, which tells who owns a file (the leftover sweep), is loaded only
# when a leftover is looked at, from the system's folder.
[[ $dlls == "KERNEL32.dll msvcrt.dll " ]] || fail "quorl.exe needs $dlls"
# The manifest (long paths) survives the zip's stripping: resource type 24.
"$objdump" -p "$scratch/unpacked/quorl.exe" | grep -q 'Entry: ID: 0x000018' ||
  fail "the zipped quorl.exe has no manifest"
grep -aq '<longPathAware' "$scratch/unpacked/quorl.exe" || fail "the manifest asks for no long paths"

mkdir "$scratch/built" "$scratch/zipped"
"$wine_run" "$prefix" "$build/quorl.exe" "$sample" "$scratch/built/YESTERDAY" >/dev/null </dev/null
"$wine_run" "$prefix" "$scratch/unpacked/quorl.exe" "$sample" "$scratch/zipped/YESTERDAY" \
  >/dev/null </dev/null || fail "the unpacked quorl.exe failed with $?"
for extension in .ANS .ASC .AVT; do
  cmp "$scratch/built/YESTERDAY$extension" "$scratch/zipped/YESTERDAY$extension" ||
    fail "YESTERDAY$extension differs from the build's"
done
echo "the zip holds quorl.exe, README-windows.txt, LICENSE.txt, CHANGELOG.txt and quorl.html"
