#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, quietly:
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The build uses it to run the cross-built tests; the first start makes the
# prefix (a few seconds), one caller at a time. The status is the program's.
#
# Wine now and then fails by itself to start a program, as its server goes
# away under it ("wine client error:0: recvmsg: Connection reset by peer").
# Where standard error is not a terminal, such a start is made again, at
# most twice, and each restart is said on the file WINE_RUN_NOTES (standard
# error when it is unset): the program's own failures are never retried.
# On a terminal the caller looks for Wine's line in what it captured.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# Wine takes the arguments in the locale's encoding; UTF-8 keeps any path.
export LC_ALL=C.UTF-8
# The prefix is ready once wineboot has returned: its system.reg comes
# only when the server saves it, seconds later, so a caller that waited on
# the lock and looked for that file ran wineboot again under programs
# already running in the prefix.
ready=$prefix/.quorl-prefix-ready
if [[ ! -f $ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" bash -c '[[ -f $1 ]] || { wineboot -i && touch "$1"; }' bash "$ready" >/dev/null 2>&1
fi
[[ -t 2 ]] && exec wine "$@"

restarts=2
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for ((attempt = 0; ; ++attempt)); do
  status=0
  wine "$@" 2>"$errors" || status=$?
  wine_line=$(grep -a -m 1 '^wine client error:' "$errors" || true)
  if ((status == 0)) || [[ -z $wine_line ]] || ((attempt == restarts)); then break; fi
  note="wine_run.sh: Wine failed by itself to run $(basename "$1") ($wine_line):"
  note+=" restart $((attempt + 1)) of $restarts"
  if [[ -n ${WINE_RUN_NOTES:-} ]]; then echo "$note" >>"$WINE_RUN_NOTES"; else echo "$note" >&2; fi
done
cat "$errors" >&2
exit "$status"
