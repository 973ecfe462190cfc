#!/usr/bin/env bash
# quorl.exe under Wine as a Windows sysop meets it: a folder, a drive or a
# device as the base name; a bulletin a board node holds open; Ctrl+C in
# the middle of a run and during the title picture; keys typed during the
# picture; a diagnostic outside ASCII on the console and in a file.
#   sysop_test.sh QUORL_EXE SAMPLE_LOG WINEPREFIX HOLD_FILE_EXE MAKE_SAMPLE_LOG_EXE
# No case waits for a guessed time: each acts once a file the run makes is
# there, or the picture is drawn, and a run that must still be going when
# its key comes is held up by a bulletin a board node holds open.
set -uo pipefail
exe=$(realpath -m "$1") sample=$(realpath -m "$2") prefix=$(realpath -m "$3")
hold_exe=$(realpath -m "$4") make_log_exe=$(realpath -m "$5")
wine_run=$(realpath "$(dirname "$0")/wine_run.sh")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Cases that run side by side record their failures here.
fail() {
  echo "FAIL: $*"
  echo "$*" >>"$scratch/failures"
}
# shellcheck source=wine_helpers.sh
source "$(dirname "$0")/wine_helpers.sh"

# 1. A bulletin a board node holds open without sharing its deletion, past
# the whole wait, at the second or the third name: access denied, as
# always, a diagnostic that says the file is in use by another program and
# how long the run waited, not one that sends the sysop to the folder's
# permissions, and all three old bulletins as they were: the wait comes
# before the first is replaced. The wait is the point, and real: both
# cases wait side by side while the others run.
held_past_the_wait() {
  local held=$1 folder=$scratch/held.$1
  mkdir "$folder"
  for extension in ANS ASC AVT; do printf 'old %s' $extension >"$folder/YESTERDAY.$extension"; done
  hold_open "held.$held" "$folder/YESTERDAY.$held" || {
    fail "held .$held: the holder never held it"
    return
  }
  "$wine_run" "$prefix" "$exe" "$(windows_path "$sample")" \
    "$(windows_path "$folder/YESTERDAY")" >"$folder.out" 2>"$folder.err" </dev/null
  local got=$?
  let_go "held.$held"
  [[ $got == 5 ]] || fail "held .$held: status $got, not 5"
  local want got_diagnostic
  want="quorl: cannot rename the new file to $(windows_path "$folder/YESTERDAY.$held"): it is in use by another program, still after a wait of 10 seconds"
  got_diagnostic=$(tr -d '\r' <"$folder.err")
  [[ $got_diagnostic == "$want" ]] || fail "held .$held: standard error '$got_diagnostic', not '$want'"
  for extension in ANS ASC AVT; do
    [[ $(cat "$folder/YESTERDAY.$extension") == "old $extension" ]] ||
      fail "held .$held: YESTERDAY.$extension was replaced"
  done
  local left
  left=$(ls -A "$folder" | tr '\n' ' ')
  [[ $left == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] || fail "held .$held left: $left"
}
held_past_the_wait ASC &
held_asc=$!
held_past_the_wait AVT &
held_avt=$!

# 1b. A reader that shares even the deletion holds one of the names for
# the whole run. Whether its move goes through or not, the set stays one:
# status 0 with all three new, or another status with all three old, and
# nothing else left in the folder.
held_sharing_delete() {
  local held=$1 folder=$scratch/shared.$1
  mkdir "$folder"
  for extension in ANS ASC AVT; do printf 'old %s' $extension >"$folder/YESTERDAY.$extension"; done
  hold_open --share-delete "shared.$held" "$folder/YESTERDAY.$held" || {
    fail "shared .$held: the holder never held it"
    return
  }
  "$wine_run" "$prefix" "$exe" "$(windows_path "$sample")" \
    "$(windows_path "$folder/YESTERDAY")" >"$folder.out" 2>"$folder.err" </dev/null
  local got=$? fresh=0
  let_go "shared.$held"
  for extension in ANS ASC AVT; do
    [[ $(cat "$folder/YESTERDAY.$extension") == "old $extension" ]] || fresh=$((fresh + 1))
  done
  if [[ $got == 0 ]]; then
    [[ $fresh == 3 ]] || fail "shared .$held: status 0 with $fresh new bulletins"
  else
    [[ $fresh == 0 ]] || fail "shared .$held: status $got with $fresh new bulletins: $(cat "$folder.err")"
  fi
  local left
  left=$(ls -A "$folder" | tr '\n' ' ')
  [[ $left == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] || fail "shared .$held left: $left"
}
shared=()
for extension in ANS ASC AVT; do
  held_sharing_delete $extension &
  shared+=($!)
done

# 2. A base name that names a folder or a drive, or one whose end Windows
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

# 3. Ctrl+C in the middle of a run: the temporaries go, finished or not,
# and the status says the run was interrupted: Windows'
# STATUS_CONTROL_C_EXIT, 0xC000013A, of which Wine hands Linux the low
# byte, 58. No bulletin is put in place before all three are written, and
# the old ones stay as they were. A board node holds the old .AVT open, so
# the run cannot end before its key: it waits for the node (10 s) before
# it replaces any. The key comes once the first bulletin's temporary is
# there, or the second's, the first one finished.
while_ans() { await "$scratch/$1/.YESTERDAY.ANS.*" && printf '\003'; }
while_asc() { await "$scratch/$1/.YESTERDAY.ASC.*" && printf '\003'; }
for extension in ANS ASC; do
  name=interrupted.$extension
  mkdir "$scratch/$name"
  for old in ANS ASC AVT; do printf 'old %s' $old >"$scratch/$name/YESTERDAY.$old"; done
  if ! hold_open "$name" "$scratch/$name/YESTERDAY.AVT"; then
    fail "Ctrl+C while writing .$extension: the holder never held the .AVT"
    continue
  fi
  in_console "$name" "while_${extension,,}" "$(windows_path "$sample")" \
    "$(windows_path "$scratch/$name/YESTERDAY")"
  let_go "$name"
  status=$(cat "$scratch/$name.status")
  [[ $status == 58 ]] || fail "Ctrl+C while writing .$extension: status $status, not 58"
  for old in ANS ASC AVT; do
    [[ $(cat "$scratch/$name/YESTERDAY.$old") == "old $old" ]] ||
      fail "Ctrl+C while writing .$extension: YESTERDAY.$old is not the old one"
  done
  left=$(ls -A "$scratch/$name" | tr '\n' ' ')
  [[ $left == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] ||
    fail "Ctrl+C while writing .$extension left: '$left'"
done

# 3b. Ctrl+C at points of a long run (a million calls), while each of the
# three bulletins is written: the folder is looked
# at in the terminal the moment the run has ended, before anything else
# can tidy it, and holds the three old bulletins and nothing else, with
# status 58; or, had the key come after the renames, all three new with
# status 0. A board node holds the old .AVT open, so the run is still going
# when its key comes: it waits for the node before it replaces any.
"$wine_run" "$prefix" "$make_log_exe" "$(windows_path "$scratch/LONG.BBS")" 1000000 >/dev/null ||
  fail "the long caller log was not made"
key_at() { await "$scratch/$1/.YESTERDAY.$2.*" && printf '\003'; }
at_ans() { key_at "$1" ANS; }
at_asc() { key_at "$1" ASC; }
at_avt() { key_at "$1" AVT; }
run=0
for point in ans asc avt ans asc avt; do
  name=long.$point.$((++run))
  mkdir "$scratch/$name"
  for old in ANS ASC AVT; do printf 'old %s' $old >"$scratch/$name/YESTERDAY.$old"; done
  if ! hold_open "$name" "$scratch/$name/YESTERDAY.AVT"; then
    fail "Ctrl+C at $point: the holder never held the .AVT"
    continue
  fi
  AFTER="ls -A $(printf '%q' "$scratch/$name") >$(printf '%q' "$scratch/$name.left")" \
    in_console "$name" "at_$point" "$(windows_path "$scratch/LONG.BBS")" \
    "$(windows_path "$scratch/$name/YESTERDAY")"
  let_go "$name"
  status=$(cat "$scratch/$name.status")
  left=$(tr '\n' ' ' <"$scratch/$name.left")
  [[ $left == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] ||
    fail "Ctrl+C at $point left, as the run ended: '$left'"
  fresh=0
  for old in ANS ASC AVT; do
    [[ $(cat "$scratch/$name/YESTERDAY.$old") == "old $old" ]] || fresh=$((fresh + 1))
  done
  if [[ $status == 0 ]]; then
    [[ $fresh == 3 ]] || fail "Ctrl+C at $point: status 0 with $fresh new bulletins"
  else
    [[ $status == 58 ]] || fail "Ctrl+C at $point: status $status, not 58"
    [[ $fresh == 0 ]] || fail "Ctrl+C at $point: status $status with $fresh new bulletins"
  fi
done
rm -f "$scratch/LONG.BBS"

# During the title picture the bulletins are all in place: the status
# stays 0. The key comes once Wine has taken the terminal for the console,
# which it does when the picture is first drawn, and the run then shows
# the picture for 3 s.
mkdir "$scratch/in_pause"
in_pause() { await_console "$1" && printf '\003'; }
in_console in_pause in_pause "$(windows_path "$sample")" "$(windows_path "$scratch/in_pause/YESTERDAY")"
[[ $(cat "$scratch/in_pause.status") == 0 ]] ||
  fail "Ctrl+C during the picture: status $(cat "$scratch/in_pause.status"), not 0"
[[ $(ls -A "$scratch/in_pause" | tr '\n' ' ') == "YESTERDAY.ANS YESTERDAY.ASC YESTERDAY.AVT " ]] ||
  fail "Ctrl+C during the picture left: $(ls -A "$scratch/in_pause")"

# 4. Keys typed during the picture are neither drawn on it nor run by the
# shell afterwards: any left would be waiting for the shell's read at once.
# They are typed once Wine has taken the terminal for the console; before,
# the terminal itself would echo them, which no Windows console does.
mkdir "$scratch/typed"
type_ahead() { await_console "$1" && printf 'echo TYPED\r'; }
AFTER='read -r -t 0.5 line; echo "LEFT[$line]"' in_console typed type_ahead \
  "$(windows_path "$sample")" "$(windows_path "$scratch/typed/YESTERDAY")"
[[ $(cat "$scratch/typed.status") == 0 ]] || fail "typing: status $(cat "$scratch/typed.status")"
drawn "$scratch/typed.out" | grep -aq 'LEFT\[\]' ||
  fail "typing: the shell got $(drawn "$scratch/typed.out" | grep -a 'LEFT')"
! drawn "$scratch/typed.out" | grep -aq 'echoTYPED' || fail "typing: the keys were drawn on the picture"
drawn "$scratch/typed.out" | grep -aq 'Dastren' || fail "typing: no title picture"

# 4b. A console smaller than the title picture (80 x 17): the picture is
# cut to it, and the run, whose bulletins are all in place, still ends
# with status 0.
mkdir "$scratch/small"
SIZE='rows 17 cols 80' in_console small no_keys "$(windows_path "$sample")" \
  "$(windows_path "$scratch/small/YESTERDAY")"
[[ $(cat "$scratch/small.status") == 0 ]] ||
  fail "80 x 17 console: status $(cat "$scratch/small.status"): $(drawn "$scratch/small.out" | grep -a Runtime)"
for extension in ANS ASC AVT; do
  [[ -s $scratch/small/YESTERDAY.$extension ]] || fail "80 x 17 console: no YESTERDAY.$extension"
done
drawn "$scratch/small.out" | grep -aq 'Dastren' || fail "80 x 17 console: no title picture"

# 5. A diagnostic with letters outside ASCII shows as typed on a console,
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

wait "$held_asc" "$held_avt" "${shared[@]}"
restarts_said
if [[ -s $scratch/failures ]]; then
  echo "$(wc -l <"$scratch/failures") failure(s)"
  exit 1
fi
echo "quorl.exe meets a Windows sysop's folders, devices, Ctrl+C, keys and languages"
