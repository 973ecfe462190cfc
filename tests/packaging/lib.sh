# Shared by the install and package tests: runs an installed quorl and
# quorl-view the way a sysop would and holds them to what the build's own
# programs write.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# build_deb BUILD_DIR VERSION: packs the build tree's .deb into the scratch
# directory and sets deb. It packs under a umask of 077, so that any mode in
# the package that came from the packager's umask shows.
build_deb() {
  local build=$1 version=$2
  (umask 077 && "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg") \
    >"$scratch/cpack.out" 2>&1 || fail "cpack: $(cat "$scratch/cpack.out")"
  deb=$scratch/pkg/quorl_${version}_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || fail "no $deb; made: $(ls "$scratch/pkg")"
}

# check_installed_program PROGRAM BUILT_PROGRAM SAMPLE_LOG VERSION
check_installed_program() {
  local program=$1 built=$2 log=$3 version=$4
  [[ -x $program ]] || fail "$program is not an executable file"

  mkdir -p "$scratch/installed" "$scratch/built"
  local status=0
  "$program" "$log" "$scratch/installed/YESTERDAY" >"$scratch/run.out" </dev/null || status=$?
  [[ $status -eq 0 ]] || fail "installed program exited $status: $(cat "$scratch/run.out")"
  [[ ! -s $scratch/run.out ]] || fail "installed program printed: $(cat "$scratch/run.out")"
  "$built" "$log" "$scratch/built/YESTERDAY" >/dev/null </dev/null
  for extension in .ANS .ASC .AVT; do
    [[ -s $scratch/installed/YESTERDAY$extension ]] || fail "no YESTERDAY$extension"
    cmp "$scratch/installed/YESTERDAY$extension" "$scratch/built/YESTERDAY$extension" ||
      fail "YESTERDAY$extension differs from the build's own"
  done
  local made
  made=$(ls -A "$scratch/installed" | tr '\n' ' ')
  [[ $made == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] || fail "made: $made"

  # One option, --version; anything else but two arguments is the usage
  # screen, status 2.
  status=0
  "$program" --help >"$scratch/usage.out" </dev/null || status=$?
  [[ $status -eq 2 ]] || fail "--help exited $status"
  grep -q "QUORL $version" "$scratch/usage.out" || fail "--help: no 'QUORL $version'"
  grep -q "Incorrect Parameters" "$scratch/usage.out" || fail "--help: no usage screen"
  status=0
  "$program" --version >"$scratch/version.out" </dev/null || status=$?
  [[ $status -eq 0 ]] || fail "--version exited $status"
  [[ $(cat "$scratch/version.out") == "quorl $version" ]] || fail "--version: $(cat "$scratch/version.out")"
}

# check_installed_viewer VIEWER BUILT_VIEWER BUILT_PROGRAM SAMPLE_LOG VERSION
# The installed viewer draws the sample's bulletins as the build's own does.
check_installed_viewer() {
  local viewer=$1 built_viewer=$2 built=$3 log=$4 version=$5
  [[ -x $viewer ]] || fail "$viewer is not an executable file"
  mkdir -p "$scratch/view"
  "$built" "$log" "$scratch/view/YESTERDAY" >/dev/null </dev/null
  local extension status
  for extension in .ANS .ASC .AVT; do
    status=0
    "$viewer" "$scratch/view/YESTERDAY$extension" >"$scratch/view.out" </dev/null || status=$?
    [[ $status -eq 0 ]] || fail "installed viewer exited $status on $extension"
    grep -q "Marta Kowalczyk" "$scratch/view.out" || fail "installed viewer drew: $(cat "$scratch/view.out")"
    "$built_viewer" "$scratch/view/YESTERDAY$extension" | cmp - "$scratch/view.out" ||
      fail "installed viewer draws $extension unlike the build's own"
  done
  [[ $("$viewer" --version) == "quorl-view $version" ]] || fail "viewer --version: $("$viewer" --version)"
}

# check_manual_renders PAGE SYNOPSIS: man renders it at 80 columns without
# a warning, and shows the synopsis (an extended regular expression).
check_manual_renders() {
  local page=$1 synopsis=${2:-quorl caller-log base-name} locale
  [[ -s $page ]] || fail "no manual page at $page"
  for locale in C C.UTF-8; do
    LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" ||
      fail "man -l $page failed: $(cat "$scratch/man.err")"
    [[ ! -s $scratch/man.err ]] || fail "man -l $page ($locale) warns: $(cat "$scratch/man.err")"
    grep -Eq -- "$synopsis" "$scratch/man.txt" || fail "$page: no synopsis"
  done
}

# check_copyright FILE LICENSE: FILE is Debian's machine-readable copyright
# file, naming LICENSE's copyright holder and holding its licence text.
check_copyright() {
  local copyright=$1 license=$2 holder
  [[ -f $copyright ]] || fail "no copyright file at $copyright"
  [[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "$copyright is not in the machine-readable format"
  holder=$(sed -n 's/^Copyright (c) //p' "$license")
  [[ -n $holder ]] || fail "$license has no copyright line"
  grep -qxF "Copyright: $holder" "$copyright" || fail "$copyright does not name $holder"
  # The stand-alone licence paragraph, unfolded, is LICENSE's text.
  awk 'text { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
       previous == "" && /^License: Expat$/ { text = 1 }
       { previous = $0 }' "$copyright" >"$scratch/licence.txt"
  sed -n '/^Permission is hereby granted/,$p' "$license" | cmp -s - "$scratch/licence.txt" ||
    fail "the licence text in $copyright is not the one in $license"
}

# check_changelog FILE VERSION: FILE is a Debian changelog, compressed,
# whose newest entry is VERSION and lists changes.
check_changelog() {
  local changelog=$1 version=$2
  gzip -dc "$changelog" >"$scratch/changelog" || fail "$changelog is not gzip"
  dpkg-parsechangelog -l "$scratch/changelog" >"$scratch/parsed" 2>"$scratch/parse.err" ||
    fail "dpkg-parsechangelog: $(cat "$scratch/parse.err")"
  [[ ! -s $scratch/parse.err ]] || fail "dpkg-parsechangelog warns: $(cat "$scratch/parse.err")"
  grep -qx "Version: $version" "$scratch/parsed" || fail "newest entry of $changelog is not $version"
  grep -q '^   \* ' "$scratch/parsed" || fail "newest entry of $changelog lists no changes"
}
