#!/usr/bin/env bash
# The host route for a board inside DOSBox: quorl runs on the host and
# replaces the bulletins in the folder DOSBox has mounted as C:, while
# DOSBox runs. A headless DOSBox shows each bulletin with TYPE into a file,
# waits (WAITFOR.COM) while the host run replaces them, and shows them
# again; the second copies must be the new bulletins, byte for byte.
#   host_route_test.sh QUORL MAKE_SAMPLE_LOG SAMPLE_LOG SOURCE_DIR
set -euo pipefail
quorl=$1 make_log=$2 log=$3 here=$4/tests/dosbox

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v dosbox >/dev/null; then
  echo "SKIPPED: DOSBox is not installed (Debian package dosbox)"
  exit 77
fi
scratch=$(mktemp -d)
dosbox_pid=
cleanup() {
  [[ -z $dosbox_pid ]] || kill -KILL "$dosbox_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# WAITFOR.COM, with the host's g++ for 16-bit real mode.
g++ -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
  -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables \
  -fno-threadsafe-statics -fno-builtin -nostdlib -Os -Wall -Wextra -Werror \
  -c "$here/waitfor.cc" -o "$scratch/waitfor.o"
ld -m elf_i386 -T "$here/com.ld" -nostdlib -o "$scratch/waitfor.elf" "$scratch/waitfor.o"
board=$scratch/bbs  # the board's folder, C: in DOSBox
mkdir -p "$board/TEXT" "$board/OUT" "$scratch/home"
objcopy -O binary "$scratch/waitfor.elf" "$board/WAITFOR.COM"

# Last night's bulletins, there before DOSBox starts.
"$quorl" "$log" "$board/TEXT/YESTERDY" </dev/null || fail "the first host run exited $?"
# And under a name longer than DOS takes.
"$quorl" "$log" "$board/TEXT/YESTERDAY" </dev/null || fail "the first host run exited $?"
mkdir "$scratch/old" && cp "$board"/TEXT/YESTERDY.* "$scratch/old/"

# The board's side: each bulletin shown, the folder listed, then again
# once the host has run. A DOS batch file sees a new line only with CR LF.
{
  printf '@echo off\n'
  for extension in ANS ASC AVT; do
    printf 'type C:\\TEXT\\YESTERDY.%s > C:\\OUT\\FIRST.%s\n' $extension $extension
  done
  printf 'dir C:\\TEXT > C:\\OUT\\DIR1.TXT\n'
  printf 'type C:\\TEXT\\YESTERDAY.ASC > C:\\OUT\\LONG.ASC\n'
  printf 'echo ready > C:\\OUT\\READY.TXT\n'
  printf 'WAITFOR C:\\OUT\\GO.TXT\n'
  printf 'if errorlevel 1 goto end\n'
  for extension in ANS ASC AVT; do
    printf 'type C:\\TEXT\\YESTERDY.%s > C:\\OUT\\SECOND.%s\n' $extension $extension
  done
  printf 'dir C:\\TEXT > C:\\OUT\\DIR2.TXT\n'
  printf 'type C:\\TEXT\\NEWBASE.ASC > C:\\OUT\\NEWBASE.ASC\n'
  printf 'if exist C:\\TEXT\\NEWBASE.ASC goto listed\n'
  printf 'goto done\n'
  printf ':listed\n'
  printf 'echo listed > C:\\OUT\\LISTED.TXT\n'
  printf ':done\n'
  printf 'rescan\n'
  printf 'if exist C:\\TEXT\\NEWBASE.ASC echo rescanned > C:\\OUT\\RESCAN.TXT\n'
  printf 'echo done > C:\\OUT\\DONE.TXT\n'
  printf ':end\n'
} | sed 's/$/\r/' >"$board/RUN.BAT"
sed -e "s|@DRIVE_C@|$board|" -e "s|@BATCH@|RUN.BAT|" -e "s|@CAPTURES@|$scratch/home|" \
  "$here/dosbox.conf.in" >"$scratch/dosbox.conf"

# HOME keeps DOSBox from writing a configuration of its own; DOSBox does not
# end on SIGTERM while a program runs, hence the KILL.
HOME=$scratch/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 120 dosbox -conf "$scratch/dosbox.conf" >"$scratch/dosbox.log" 2>&1 &
dosbox_pid=$!
for ((i = 0; i < 600; i++)); do
  [[ -e $board/OUT/READY.TXT ]] && break
  kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended early: $(cat "$scratch/dosbox.log")"
  sleep 0.1
done
[[ -e $board/OUT/READY.TXT ]] || fail "DOSBox did not show the bulletins within a minute"

# Tonight's run on the host, with other calls, while DOSBox runs; and a
# bulletin of a base name DOSBox has not seen.
"$make_log" "$scratch/TONIGHT.BBS" 5 7 >/dev/null
"$quorl" "$scratch/TONIGHT.BBS" "$board/TEXT/YESTERDY" </dev/null || fail "the host run exited $?"
"$quorl" "$scratch/TONIGHT.BBS" "$board/TEXT/NEWBASE" </dev/null || fail "the host run exited $?"
: >"$board/OUT/GO.TXT"
status=0
wait "$dosbox_pid" || status=$?
dosbox_pid=
[[ $status -eq 0 ]] || fail "DOSBox exited $status: $(cat "$scratch/dosbox.log")"
[[ -e $board/OUT/DONE.TXT ]] || fail "WAITFOR.COM did not see GO.TXT: $(ls "$board/OUT")"

for extension in ANS ASC AVT; do
  cmp "$board/OUT/FIRST.$extension" "$scratch/old/YESTERDY.$extension" ||
    fail "TYPE showed last night's .$extension otherwise than it is"
  cmp -s "$board/TEXT/YESTERDY.$extension" "$scratch/old/YESTERDY.$extension" &&
    fail "tonight's .$extension is last night's"
  cmp "$board/OUT/SECOND.$extension" "$board/TEXT/YESTERDY.$extension" ||
    fail "the running DOSBox showed the old .$extension after the host replaced it"
done
echo "a running DOSBox shows the bulletins the host replaced under it"

# What else DOSBox's cached listing of the folder does, as docs/sysop.md says.
size=$(stat -c %s "$board/TEXT/YESTERDY.ASC")
grep -q "YESTERDY ASC *$(printf "%'d" "$size") " "$board/OUT/DIR2.TXT" ||
  fail "DIR does not list the new .ASC's size ($size): $(cat "$board/OUT/DIR2.TXT")"
echo "DIR lists the replaced bulletins with their new sizes"
cmp "$board/OUT/NEWBASE.ASC" "$board/TEXT/NEWBASE.ASC" ||
  fail "TYPE did not show a bulletin the host made after DOSBox listed the folder"
if [[ -e $board/OUT/LISTED.TXT ]]; then
  fail "if exist now sees a file made after DOSBox listed the folder; the sysop's guide says it does not"
fi
grep -q NEWBASE "$board/OUT/DIR2.TXT" &&
  fail "DIR now lists a file made after DOSBox listed the folder; the sysop's guide says it does not"
# A base name of more than 8 characters: each bulletin gets a short alias
# of its own, and the name the menu would use does not open.
for extension in ANS ASC AVT; do
  grep -Eq "^YESTER~[0-9] $extension " "$board/OUT/DIR1.TXT" ||
    fail "DIR lists no YESTER~N.$extension: $(cat "$board/OUT/DIR1.TXT")"
done
aliases=$(grep -Eo '^YESTER~[0-9]' "$board/OUT/DIR1.TXT" | sort -u | wc -l)
[[ $aliases -eq 3 ]] || fail "the long name's three bulletins have $aliases aliases, not 3"
cmp -s "$board/OUT/LONG.ASC" "$board/TEXT/YESTERDAY.ASC" &&
  fail "TYPE C:\\TEXT\\YESTERDAY.ASC showed the bulletin; the sysop's guide says it does not"
echo "YESTERDAY.ANS, .ASC and .AVT show as YESTER~1 to ~3, and YESTERDAY.ASC does not open"
# The redirection of an IF line is made even when its test fails, so the
# file is there either way; only the echo writes into it.
grep -q rescanned "$board/OUT/RESCAN.TXT" || fail "after RESCAN, if exist does not see NEWBASE.ASC"
echo "a bulletin of a new name opens by its name but is not listed until RESCAN"
