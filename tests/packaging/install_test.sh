#!/usr/bin/env bash
# `cmake --install` puts the programs, their manual pages, copyright and
# changelog where a sysop finds them, and the installed programs work.
#   install_test.sh BUILD_DIR BUILT_PROGRAM SAMPLE_LOG VERSION SOURCE_DIR BUILT_VIEWER
source "$(dirname "$0")/lib.sh"
build=$1 built=$2 log=$3 version=$4 source_dir=$5 built_viewer=$6

"${CMAKE:-cmake}" --install "$build" --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . -type f | LC_ALL=C sort | tr '
' ' ')
[[ $installed == "./bin/quorl ./bin/quorl-view ./etc/default/quorl ./lib/systemd/system/quorl.service ./lib/systemd/system/quorl.timer ./share/doc/quorl/changelog.gz ./share/doc/quorl/copyright ./share/doc/quorl/examples/crontab ./share/doc/quorl/sysop.md.gz ./share/man/man1/quorl-view.1.gz ./share/man/man1/quorl.1.gz " ]] ||
  fail "installed files: $installed"

check_installed_program "$scratch/prefix/bin/quorl" "$built" "$log" "$version"
check_installed_viewer "$scratch/prefix/bin/quorl-view" "$built_viewer" "$built" "$log" "$version"
check_manual_renders "$scratch/prefix/share/man/man1/quorl.1.gz"
check_manual_renders "$scratch/prefix/share/man/man1/quorl-view.1.gz" "quorl-view +\[--format=ans\|avt\|asc\]"
check_copyright "$scratch/prefix/share/doc/quorl/copyright" "$source_dir/LICENSE"
check_changelog "$scratch/prefix/share/doc/quorl/changelog.gz" "$version"
# Under a prefix of its own the units name the program and the settings
# installed there, where systemd finds them in /usr/local.
service=$scratch/prefix/lib/systemd/system/quorl.service
grep -qx "EnvironmentFile=$scratch/prefix/etc/default/quorl" "$service" ||
  fail "the installed service reads: $(grep EnvironmentFile "$service")"
grep -q "^ExecStart=.* $scratch/prefix/bin/quorl \${QUORL_LOG} \${QUORL_BASE}$" "$service" ||
  fail "the installed service runs: $(grep ExecStart "$service")"
