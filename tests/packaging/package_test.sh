#!/usr/bin/env bash
# The Debian package: its fields, its contents, and the program it installs
# (unpacked into a scratch root) on the sample log.
#   package_test.sh BUILD_DIR BUILT_PROGRAM SAMPLE_LOG VERSION
source "$(dirname "$0")/lib.sh"
build=$1 built=$2 log=$3 version=$4

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.out" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.out")"
arch=$(dpkg --print-architecture)
deb=$scratch/pkg/quorl_${version}_$arch.deb
[[ -f $deb ]] || fail "no $deb; made: $(ls "$scratch/pkg")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorl ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == comm ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
description=$(field Description)
[[ $description == *LASTCALL.BBS* ]] || fail "Description: $description"
if awk 'length > 80 { found = 1 } END { exit !found }' <<<"$description"; then
  fail "Description has lines over 80 characters"
fi

# Only the program and its manual page, owned by root, with sane modes.
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expected="-rw-r--r-- root/root ./usr/share/man/man1/quorl.1.gz
-rwxr-xr-x root/root ./usr/bin/quorl"
[[ $contents == "$expected" ]] || fail "package holds: $contents"

dpkg -x "$deb" "$scratch/root"
check_installed_program "$scratch/root/usr/bin/quorl" "$built" "$log" "$version"
check_manual_renders "$scratch/root/usr/share/man/man1/quorl.1.gz"
