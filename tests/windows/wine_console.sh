#!/usr/bin/env bash
# Runs a Windows program under Wine in a pseudo-terminal from `script`,
# which gives it a console (Wine gives one only there):
#   wine_console.sh PREFIX PROGRAM.exe [ARGUMENT...]
# What it drew is copied to standard output once it has ended; the status
# is the program's. A run in which Wine failed by itself ("wine client
# error", on the terminal with the rest) is made again, at most twice, and
# each restart is said.
set -uo pipefail
wine_run=$(realpath "$(dirname "$0")/wine_run.sh")
screen=$(mktemp)
trap 'rm -f "$screen"' EXIT
command=$(printf '%q ' "$wine_run" "$@")
restarts=2
for ((attempt = 0; ; ++attempt)); do
  script -qec "$command" /dev/null </dev/null >"$screen"
  status=$?
  wine_line=$(tr -d '\r' <"$screen" | grep -a -m 1 'wine client error:' || true)
  if ((status == 0)) || [[ -z $wine_line ]] || ((attempt == restarts)); then break; fi
  echo "wine_console.sh: Wine failed by itself to run $(basename "$2") ($wine_line):" \
    "restart $((attempt + 1)) of $restarts"
done
cat "$screen"
exit "$status"
