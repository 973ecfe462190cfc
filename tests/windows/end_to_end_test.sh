#!/usr/bin/env bash
# quorl.exe under Wine against the Linux build of the same source: the same
# bulletins byte for byte, and the same status and console text, for a good
# run and for each way a run can fail, with its line on standard error; and
# in a console, the title picture and the usage screen drawn.
#   end_to_end_test.sh QUORL_EXE LINUX_QUORL MAKE_SAMPLE_LOG SAMPLE_LOG WINEPREFIX
# Exits 77 (skipped) when quorl.exe has not been built.
set -uo pipefail
exe=$(realpath -m "$1") linux=$2 make_log=$3 sample=$(realpath -m "$4") prefix=$5
wine_run=$(realpath "$(dirname "$0")/wine_run.sh")
[[ -x $exe ]] || { echo "no $exe: build the windows preset first"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# shellcheck source=wine_helpers.sh
source "$(dirname "$0")/wine_helpers.sh"

# Runs one build: run_linux NAME ARGUMENT... (or run_windows) with stdout
# into NAME.out, standard error into NAME.err and the status into NAME.status.
run_linux() {
  local name=$1
  shift
  "$linux" "$@" >"$scratch/$name.out" </dev/null 2>/dev/null
  echo $? >"$scratch/$name.status"
}
run_windows() {
  local name=$1
  shift
  "$wine_run" "$prefix" "$exe" "$@" >"$scratch/$name.out" </dev/null 2>"$scratch/$name.err"
  echo $? >"$scratch/$name.status"
}

"$make_log" "$scratch/CALLS 10000.BBS" 10000 || fail "make_sample_log failed"
printf 'short' >"$scratch/DAMAGED.BBS"

# A good run: the sample and the generated log, into folders whose names
# have a space and a letter outside ASCII, so the arguments must come
# through as UTF-16.
for log in "$sample" "$scratch/CALLS 10000.BBS"; do
  name=$(basename "$log" | tr -c 'A-Za-z0-9\n' _)
  mkdir -p "$scratch/linux $name" "$scratch/windows é $name"
  run_linux "$name.linux" "$log" "$scratch/linux $name/YESTERDAY"
  run_windows "$name.windows" "$(windows_path "$log")" "$(windows_path "$scratch/windows é $name/YESTERDAY")"
  [[ ! -s $scratch/$name.windows.err ]] || fail "$name: standard error: $(cat "$scratch/$name.windows.err")"
  [[ $(cat "$scratch/$name.windows.status") == 0 ]] ||
    fail "$name: status $(cat "$scratch/$name.windows.status"): $(cat "$scratch/$name.windows.out" "$scratch/$name.windows.err")"
  for extension in .ANS .ASC .AVT; do
    cmp "$scratch/linux $name/YESTERDAY$extension" "$scratch/windows é $name/YESTERDAY$extension" ||
      fail "$name: YESTERDAY$extension differs from the Linux build's"
  done
  left=$(ls -A "$scratch/windows é $name")
  [[ $left == $'YESTERDAY.ANS\nYESTERDAY.ASC\nYESTERDAY.AVT' ]] || fail "$name: the folder holds: $left"
done

# Failures: expected status and console line, and the Linux build agrees.
mkdir -p "$scratch/text" "$scratch/text/YESTERDAY.ANS"
usage_first_line=$'\xe2\x96\xa0 QUORL'
text=$(windows_path "$scratch/text")
cases=(
  # name | status | first line of stdout | start of stderr | arguments (| separated)
  "missing log|1|■ Error opening LASTCALL.BBS|quorl: cannot open $(windows_path "$scratch/NONE.BBS"): |$scratch/NONE.BBS|$scratch/text/OUT"
  "damaged log|1|■ Invalid structure for LASTCALL.BBS|quorl: $(windows_path "$scratch/DAMAGED.BBS"): 5 bytes, less than a whole record|$scratch/DAMAGED.BBS|$scratch/text/OUT"
  "missing folder|3|Runtime error 003 at 0001:0201.|quorl: cannot create $(windows_path "$scratch/nowhere/OUT.ANS"): |$sample|$scratch/nowhere/OUT"
  "target is a folder|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\YESTERDAY.ANS: it is a folder, not a file|$sample|$scratch/text/YESTERDAY"
  "no arguments|2|$usage_first_line|quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 0"
  "one argument|2|$usage_first_line|quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 1|$sample"
  "three arguments|2|$usage_first_line|quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 3|$sample|$scratch/text/OUT|extra"
  "a lone --help|2|$usage_first_line|quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got 1|--help"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  name=${fields[0]} status=${fields[1]} line=${fields[2]} diagnostic=${fields[3]}
  unix_arguments=("${fields[@]:4}")
  windows_arguments=()
  for argument in "${unix_arguments[@]}"; do
    [[ $argument == /* ]] && argument=$(windows_path "$argument")
    windows_arguments+=("$argument")
  done
  key=${name// /_}
  run_linux "$key.linux" "${unix_arguments[@]}"
  run_windows "$key.windows" "${windows_arguments[@]}"
  got_status=$(cat "$scratch/$key.windows.status")
  [[ $got_status == "$status" ]] || fail "$name: status $got_status, not $status"
  got_line=$(head -n 1 "$scratch/$key.windows.out" | tr -d '\r')
  [[ $got_line == "$line"* ]] || fail "$name: first line '$got_line', not '$line'"
  got_diagnostic=$(tr -d '\r' <"$scratch/$key.windows.err")
  [[ $got_diagnostic == "$diagnostic"* && $got_diagnostic != *$'\n'* ]] ||
    fail "$name: standard error '$got_diagnostic', not '$diagnostic...'"
  # The usage screen's line points to no manual page: the zip has none.
  [[ $status != 2 || $got_diagnostic == "$diagnostic" ]] ||
    fail "$name: standard error '$got_diagnostic', not '$diagnostic'"
  [[ $(cat "$scratch/$key.linux.status") == "$got_status" ]] ||
    fail "$name: the Linux build gives status $(cat "$scratch/$key.linux.status")"
  cmp -s "$scratch/$key.linux.out" "$scratch/$key.windows.out" ||
    fail "$name: stdout differs from the Linux build's: $(od -c "$scratch/$key.windows.out" | head -5)"
done
# A lone --version: the Linux build's line, ended as Windows ends lines,
# and nothing on standard error.
run_linux version.linux --version
run_windows version.windows --version
[[ $(cat "$scratch/version.windows.status") == 0 ]] ||
  fail "--version: status $(cat "$scratch/version.windows.status")"
[[ $(cat "$scratch/version.linux.out") == "quorl "* ]] ||
  fail "--version: the Linux build says $(cat "$scratch/version.linux.out")"
cmp -s <(sed 's/$/\r/' "$scratch/version.linux.out") "$scratch/version.windows.out" ||
  fail "--version: $(od -c "$scratch/version.windows.out" | head -3)"
[[ ! -s $scratch/version.windows.err ]] || fail "--version: standard error: $(cat "$scratch/version.windows.err")"

# Nothing was written where nothing should be.
[[ -z $(ls -A "$scratch/text/YESTERDAY.ANS") && $(ls -A "$scratch/text") == YESTERDAY.ANS ]] ||
  fail "the failed runs left: $(ls -AR "$scratch/text")"

# In a console (Wine gives one in a pseudo-terminal, here from script): the
# same bulletins after the title picture, and the usage screen drawn.
mkdir "$scratch/console"
in_console console.good no_keys "$(windows_path "$sample")" "$(windows_path "$scratch/console/YESTERDAY")"
[[ $(cat "$scratch/console.good.status") == 0 ]] ||
  fail "in a console: status $(cat "$scratch/console.good.status")"
drawn "$scratch/console.good.out" | grep -aq "DastrenVorel" || fail "in a console: no title picture"
for extension in .ANS .ASC .AVT; do
  cmp "$scratch/linux LASTCALL_BBS/YESTERDAY$extension" "$scratch/console/YESTERDAY$extension" ||
    fail "in a console: YESTERDAY$extension differs from the Linux build's"
done
in_console console.usage no_keys
[[ $(cat "$scratch/console.usage.status") == 2 ]] ||
  fail "usage in a console: status $(cat "$scratch/console.usage.status")"
drawn "$scratch/console.usage.out" | grep -aq "IncorrectParameters" ||
  fail "usage in a console: not drawn: $(drawn "$scratch/console.usage.out" | head -c 300)"

restarts_said
if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "quorl.exe under Wine matches the Linux build"
