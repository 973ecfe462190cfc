#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, quietly:
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The build uses it to run the cross-built tests; the first start makes the
# prefix (a few seconds), one caller at a time. The status is the program's.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# Wine takes the arguments in the locale's encoding; UTF-8 keeps any path.
export LC_ALL=C.UTF-8
if [[ ! -f $prefix/system.reg ]]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" bash -c '[[ -f $WINEPREFIX/system.reg ]] || wineboot -i' >/dev/null 2>&1
fi
exec wine "$@"
