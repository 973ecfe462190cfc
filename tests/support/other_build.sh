#!/usr/bin/env bash
# Makes the targets of another build that a test compares with, first
# configuring that build where nothing has yet, so that the test needs no
# other stage to have run before it:
#   other_build.sh COMPILER SOURCE_DIR BUILD_DIR "CONFIGURE ARGUMENTS" TARGET...
# Exits 77 (skipped), saying why, where that build's COMPILER is missing.
set -euo pipefail
compiler=$1 source_dir=$2 build=$3 configure=$4
shift 4
cmake=${CMAKE:-cmake}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if ! command -v "$compiler" >/dev/null; then
  echo "skipped: no $compiler to make $build with"
  exit 77
fi
if [[ ! -f $build/CMakeCache.txt ]]; then
  echo "configuring $build: $configure"
  # shellcheck disable=SC2086 # the configure arguments are words
  "$cmake" -S "$source_dir" -B "$build" $configure >"$log" 2>&1 ||
    { cat "$log"; echo "FAIL: cannot configure $build"; exit 1; }
fi
"$cmake" --build "$build" --target "$@" -j 4 >"$log" 2>&1 ||
  { tail -n 40 "$log"; echo "FAIL: cannot build $* in $build"; exit 1; }
echo "$* in $build are up to date"
