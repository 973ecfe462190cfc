# Shared by the install and package tests: runs an installed quorl the way a
# sysop would and holds it to what the build's own program writes.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

  # No options: anything but two arguments is the usage screen, status 2.
  for argument in --help --version; do
    status=0
    "$program" "$argument" >"$scratch/usage.out" </dev/null || status=$?
    [[ $status -eq 2 ]] || fail "$argument exited $status"
    grep -q "QUORL $version" "$scratch/usage.out" || fail "$argument: no 'QUORL $version'"
    grep -q "Incorrect Parameters" "$scratch/usage.out" || fail "$argument: no usage screen"
  done
}

# check_manual_renders PAGE: man renders it at 80 columns without a warning.
check_manual_renders() {
  local page=$1 locale
  [[ -s $page ]] || fail "no manual page at $page"
  for locale in C C.UTF-8; do
    LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err" ||
      fail "man -l $page failed: $(cat "$scratch/man.err")"
    [[ ! -s $scratch/man.err ]] || fail "man -l $page ($locale) warns: $(cat "$scratch/man.err")"
    grep -q "quorl caller-log base-name" "$scratch/man.txt" || fail "$page: no synopsis"
  done
}
