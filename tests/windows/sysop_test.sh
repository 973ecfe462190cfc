#!/usr/bin/env bash
# quorl.exe under Wine as a Windows sysop meets it: a folder, a drive or a
# device as the base name; a bulletin a board node holds open; Ctrl+C in
# the middle of a run and during the title picture; keys typed during the
# picture; a diagnostic outside ASCII on the console and in a file.
#   sysop_test.sh QUORL_EXE MAKE_SAMPLE_LOG_EXE SAMPLE_LOG WINEPREFIX HOLD_FILE_EXE
set -uo pipefail
exe=$(realpath -m "$1") make_log=$(realpath -m "$2") sample=$(realpath -m "$3")
prefix=$(realpath -m "$4") hold=$(realpath -m "$5")
wine_run=$(realpath "$(dirname "$0")/wine_run.sh")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# What Wine drew on the terminal, without its escape sequences, and without
# spaces (Wine moves the cursor over them).
drawn() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d '\r '; }

# Runs quorl.exe in a pseudo-terminal, which gives it a console, with
# `feed` (a function) writing to its keyboard until the run has ended:
#   in_console NAME FEED ARGUMENT...
# Its screen goes to NAME.out, its status to NAME.status; AFTER, when set,
# is run in the same terminal once quorl.exe has ended.
in_console() {
  local name=$1 feed=$2
  shift 2
  local command
  command="$(printf '%q ' "$wine_run" "$prefix" "$exe" "$@")"
  command+="; echo \$? >$(printf '%q' "$scratch/$name.status")${AFTER:+; $AFTER}"
  mkfifo "$scratch/$name.keys"
  script -qec "$command" /dev/null <"$scratch/$name.keys" >"$scratch/$name.out" &
  local run=$!
  {
    "$feed" "$name"
    # The terminal stays open until the run has ended.
    while kill -0 "$run" 2>/dev/null; do sleep 0.1; done
  } >"$scratch/$name.keys"
  wait "$run"
  [[ -s $scratch/$name.status ]] || echo none >"$scratch/$name.status"
}
no_keys() { :; }
# Waits (up to a minute) until a file matching the glob exists.
await() {
  local tries=600
  until compgen -G "$1" >/dev/null; do
    ((--tries > 0)) || { echo "never saw $1" >&2; return 1; }
    sleep 0.1
  done
}

# 1. A base name that names a folder or a drive, or one whose end Windows
# would cut (YESTERDY. would make YESTERDY..ANS, TEXT\. the hidden ..ANS),
# is a wrong argument: the usage screen, status 2, nothing written (not
# TEXT\.ANS, not .ANS in the drive's current folder). A device as the base
# name is refused before anything is written.
mkdir -p "$scratch/cwd/TEXT"
text=$(windows_path "$scratch/cwd/TEXT")
cases=(
  # base name | status | first line of stdout | standard error
  "$text\\|2|■ QUORL|quorl: base name $text\\ has no file name after its '\\'"
  "$text/|2|■ QUORL|quorl: base name $text/ has no file name after its '/'"
  "Z:|2|■ QUORL|quorl: base name Z: is a drive, with no file name after its ':'"
  "$text\\YESTERDY.|2|■ QUORL|quorl: base name $text\\YESTERDY. ends in a dot, which Windows cuts from a file name"
  "YESTERDY |2|■ QUORL|quorl: base name YESTERDY  ends in a space, which Windows cuts from a file name"
  "$text\\.|2|■ QUORL|quorl: base name $text\\. ends in '.', a folder, not a file name"
  "$text\\..|2|■ QUORL|quorl: base name $text\\.. ends in '..', a folder, not a file name"
  "$text\\CON|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\CON.ANS: it is a device, not a file"
  "$text\\nul.txt|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\nul.txt.ANS: it is a device, not a file"
  "AUX|5|Runtime error 005 at 0001:0201.|quorl: cannot create AUX.ANS: it is a device, not a file"
  "$text\\PRN|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\PRN.ANS: it is a device, not a file"
  "$text\\com1|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\com1.ANS: it is a device, not a file"
  "$text\\LPT9.OUT|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\LPT9.OUT.ANS: it is a device, not a file"
  "$text\\COM¹|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\COM¹.ANS: it is a device, not a file"
  "$text\\lpt².x|5|Runtime error 005 at 0001:0201.|quorl: cannot create $text\\lpt².x.ANS: it is a device, not a file"
  "LPT³|5|Runtime error 005 at 0001:0201.|quorl: cannot create LPT³.ANS: it is a device, not a file"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r base status line diagnostic <<<"$row"
  n=$((n + 1))
  (cd "$scratch/cwd/TEXT" &&
    "$wine_run" "$prefix" "$exe" "$(windows_path "$sample")" "$base" >"$scratch/arg$n.out" \
      2>"$scratch/arg$n.err" </dev/null)
  got=$?
  [[ $got == "$status" ]] || fail "base name $base: status $got, not $status"
  first=$(head -n 1 "$scratch/arg$n.out" | tr -d '\r')
  [[ $first == "$line"* ]] || fail "base name $base: first line '$first', not '$line'"
  got_diagnostic=$(tr -d '\r' <"$scratch/arg$n.err")
  [[ $got_diagnostic == "$diagnostic" ]] ||
    fail "base name $base: standard error '$got_diagnostic', not '$diagnostic'"
  left=$(ls -A "$scratch/cwd" "$scratch/cwd/TEXT" | tr '\n' ' ')
  [[ $left == "$scratch/cwd: TEXT  $scratch/cwd/TEXT: " ]] || fail "base name $base left: $left"
  rm -rf "$scratch/cwd/TEXT" && mkdir "$scratch/cwd/TEXT"
done

# 1b. A bulletin a board node holds open without sharing its deletion, past
# the whole wait, at the second or the third name: access denied, as
# always, a diagnostic that says the file is in use by another program and
# how long the run waited, not one that sends the sysop to the folder's
# permissions, and all three old bulletins as they were: the wait comes
# before the first is replaced.
for held in ASC AVT; do
  rm -rf "$scratch/held" "$scratch/held.keys"
  mkdir "$scratch/held"
  for extension in ANS ASC AVT; do printf 'old %s' $extension >"$scratch/held/YESTERDAY.$extension"; done
  mkfifo "$scratch/held.keys"
  "$wine_run" "$prefix" "$hold" "$(windows_path "$scratch/held/YESTERDAY.$held")" \
    <"$scratch/held.keys" >"$scratch/held.holder" 2>&1 &
  holder=$!
  exec {keys}>"$scratch/held.keys"
  await_held() {
    local tries=300
    until grep -q held "$scratch/held.holder"; do
      ((--tries > 0)) || return 1
      sleep 0.1
    done
  }
  if await_held; then
    "$wine_run" "$prefix" "$exe" "$(windows_path "$sample")" \
      "$(windows_path "$scratch/held/YESTERDAY")" >"$scratch/held.out" 2>"$scratch/held.err" </dev/null
    got=$?
    [[ $got == 5 ]] || fail "held .$held: status $got, not 5"
    want="quorl: cannot rename the new file to $(windows_path "$scratch/held/YESTERDAY.$held"): it is in use by another program, still after a wait of 10 seconds"
    got_diagnostic=$(tr -d '\r' <"$scratch/held.err")
    [[ $got_diagnostic == "$want" ]] || fail "held .$held: standard error '$got_diagnostic', not '$want'"
    for extension in ANS ASC AVT; do
      [[ $(cat "$scratch/held/YESTERDAY.$extension") == "old $extension" ]] ||
        fail "held .$held: YESTERDAY.$extension was replaced"
    done
    left=$(ls -A "$scratch/held" | tr '\n' ' ')
    [[ $left == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] || fail "held .$held left: $left"
  else
    fail "held .$held: the holder never held it: $(cat "$scratch/held.holder")"
  fi
  exec {keys}>&-
  wait "$holder"
done

# 2. Ctrl+C in the middle of a run: the unfinished temporaries go, the
# status says the run was interrupted: Windows' STATUS_CONTROL_C_EXIT,
# 0xC000013A, of which Wine hands Linux the low byte, 58. No bulletin is
# put in place before all three are written.
"$wine_run" "$prefix" "$make_log" "$(windows_path "$scratch/BIG.BBS")" 1000000 7 >/dev/null ||
  fail "make_sample_log.exe failed"
# The first bulletin's temporary is there: Ctrl+C while it is written; the
# second's: Ctrl+C while the second is written, the first one finished.
while_ans() { await "$scratch/$1/.YESTERDAY.ANS.*" && printf '\003'; }
while_asc() { await "$scratch/$1/.YESTERDAY.ASC.*" && printf '\003'; }
# Nothing is left: no temporary, and no bulletin without the others.
for extension in ANS ASC; do
  name=interrupted.$extension
  mkdir "$scratch/$name"
  in_console "$name" "while_${extension,,}" "$(windows_path "$scratch/BIG.BBS")" \
    "$(windows_path "$scratch/$name/YESTERDAY")"
  status=$(cat "$scratch/$name.status")
  [[ $status == 58 ]] || fail "Ctrl+C while writing .$extension: status $status, not 58"
  left=$(ls -A "$scratch/$name" | tr '\n' ' ')
  [[ -z $left ]] || fail "Ctrl+C while writing .$extension left: '$left'"
done
rm -rf "$scratch"/interrupted.*

# During the title picture the bulletins are all in place: the status
# stays 0.
mkdir "$scratch/in_pause"
in_pause() { await "$scratch/in_pause/YESTERDAY.AVT" && sleep 1 && printf '\003'; }
in_console in_pause in_pause "$(windows_path "$sample")" "$(windows_path "$scratch/in_pause/YESTERDAY")"
[[ $(cat "$scratch/in_pause.status") == 0 ]] ||
  fail "Ctrl+C during the picture: status $(cat "$scratch/in_pause.status"), not 0"
[[ $(ls -A "$scratch/in_pause" | tr '\n' ' ') == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] ||
  fail "Ctrl+C during the picture left: $(ls -A "$scratch/in_pause")"

# 3. Keys typed during the picture are neither drawn on it nor run by the
# shell afterwards.
mkdir "$scratch/typed"
type_ahead() { await "$scratch/typed/YESTERDAY.AVT" && sleep 1 && printf 'echo TYPED\r'; }
AFTER='read -r -t 2 line; echo "LEFT[$line]"' in_console typed type_ahead \
  "$(windows_path "$sample")" "$(windows_path "$scratch/typed/YESTERDAY")"
[[ $(cat "$scratch/typed.status") == 0 ]] || fail "typing: status $(cat "$scratch/typed.status")"
drawn "$scratch/typed.out" | grep -aq 'LEFT\[\]' ||
  fail "typing: the shell got $(drawn "$scratch/typed.out" | grep -a 'LEFT')"
! drawn "$scratch/typed.out" | grep -aq 'echoTYPED' || fail "typing: the keys were drawn on the picture"
drawn "$scratch/typed.out" | grep -aq 'Dastren' || fail "typing: no title picture"

# 4. A diagnostic with letters outside ASCII shows as typed on a console,
# and is UTF-8 in a file.
missing="$scratch/nöwhere 日本/Ø"
in_console console_error no_keys "$(windows_path "$sample")" "$(windows_path "$missing")"
[[ $(cat "$scratch/console_error.status") == 3 ]] ||
  fail "console diagnostic: status $(cat "$scratch/console_error.status")"
# The run lock beside the bulletins is the first file the run makes, but
# the sysop is told of the bulletin whose folder is missing.
bulletin="$missing.ANS"
want="quorl:cannotcreate$(windows_path "$bulletin"):"
want=${want// /}
drawn "$scratch/console_error.out" | grep -aqF "$want" ||
  fail "console diagnostic: $(drawn "$scratch/console_error.out" | grep -a quorl)"
"$wine_run" "$prefix" "$exe" "$(windows_path "$sample")" "$(windows_path "$missing")" \
  >/dev/null 2>"$scratch/file_error.err" </dev/null
grep -aqF "quorl: cannot create $(windows_path "$bulletin"): " "$scratch/file_error.err" ||
  fail "diagnostic in a file: $(od -c "$scratch/file_error.err" | head -5)"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "quorl.exe meets a Windows sysop's folders, devices, Ctrl+C, keys and languages"
