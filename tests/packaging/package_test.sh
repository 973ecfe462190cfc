#!/usr/bin/env bash
# The Debian package: its fields, its contents and their modes, its
# copyright and changelog, and the programs it installs (unpacked into a
# scratch root) on the sample log.
#   package_test.sh BUILD_DIR BUILT_PROGRAM SAMPLE_LOG VERSION SOURCE_DIR BUILT_VIEWER
source "$(dirname "$0")/lib.sh"
build=$1 built=$2 log=$3 version=$4 source_dir=$5 built_viewer=$6

build_deb "$build" "$version"
arch=$(dpkg --print-architecture)

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorl ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == comm ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
description=$(field Description)
[[ $description == *LASTCALL.BBS* ]] || fail "Description: $description"
if awk 'length > 80 { found = 1 } END { exit !found }' <<<"$description"; then
  fail "Description has lines over 80 characters"
fi

# The programs, their manual pages, copyright and changelog, owned by root,
# with Debian's modes even though the package was made under umask 077.
contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
expected="drwxr-xr-x root/root ./etc/
drwxr-xr-x root/root ./etc/default/
-rw-r--r-- root/root ./etc/default/quorl
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/quorl
-rwxr-xr-x root/root ./usr/bin/quorl-view
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/lib/systemd/system/
-rw-r--r-- root/root ./usr/lib/systemd/system/quorl.service
-rw-r--r-- root/root ./usr/lib/systemd/system/quorl.timer
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/quorl/
-rw-r--r-- root/root ./usr/share/doc/quorl/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/quorl/copyright
drwxr-xr-x root/root ./usr/share/doc/quorl/examples/
-rw-r--r-- root/root ./usr/share/doc/quorl/examples/crontab
-rw-r--r-- root/root ./usr/share/doc/quorl/sysop.md.gz
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/quorl-view.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/quorl.1.gz"
[[ $contents == "$expected" ]] || fail "package holds: $contents"

dpkg -x "$deb" "$scratch/root"
check_installed_program "$scratch/root/usr/bin/quorl" "$built" "$log" "$version"
check_installed_viewer "$scratch/root/usr/bin/quorl-view" "$built_viewer" "$built" "$log" "$version"
check_manual_renders "$scratch/root/usr/share/man/man1/quorl.1.gz"
check_manual_renders "$scratch/root/usr/share/man/man1/quorl-view.1.gz" "quorl-view +\[--format=ans\|avt\|asc\]"
check_copyright "$scratch/root/usr/share/doc/quorl/copyright" "$source_dir/LICENSE"
check_changelog "$scratch/root/usr/share/doc/quorl/changelog.gz" "$version"
