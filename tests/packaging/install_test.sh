#!/usr/bin/env bash
# `cmake --install` puts the program, its manual page, copyright and
# changelog where a sysop finds them, and the installed program works.
#   install_test.sh BUILD_DIR BUILT_PROGRAM SAMPLE_LOG VERSION SOURCE_DIR
source "$(dirname "$0")/lib.sh"
build=$1 built=$2 log=$3 version=$4 source_dir=$5

"${CMAKE:-cmake}" --install "$build" --prefix "$scratch/prefix" >/dev/null
installed=$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')
[[ $installed == "./bin/quorl ./share/doc/quorl/changelog.gz ./share/doc/quorl/copyright ./share/man/man1/quorl.1.gz " ]] ||
  fail "installed files: $installed"

check_installed_program "$scratch/prefix/bin/quorl" "$built" "$log" "$version"
check_manual_renders "$scratch/prefix/share/man/man1/quorl.1.gz"
check_copyright "$scratch/prefix/share/doc/quorl/copyright" "$source_dir/LICENSE"
check_changelog "$scratch/prefix/share/doc/quorl/changelog.gz" "$version"
