#!/bin/bash
# tools/dos_screenshots.sh DOS-BUILD OUT-DIR: DOSBox's own screenshots
# (Ctrl+F5, the emulated 720 x 400 screen) of QUORL.EXE's title picture
# and of the sample's .ASC bulletin shown with TYPE, for README.md. DOSBox
# runs in a virtual X display (Xvfb); needs xvfb and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorl-dos-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/captures"
cp "$build/QUORL.EXE" "$build/tests/dos/WAIT.COM" "$work/c/"
cp "$here/tests/data/LASTCALL.BBS" "$work/c/"

# shot BATCH-LINES DELAY NAME: runs the lines in DOSBox and DELAY seconds in
# presses Ctrl+F5; the capture becomes OUT-DIR/NAME.
shot() {
  printf '%s\r\n' "@echo off" "$1" > "$work/c/RUN.BAT"
  rm -f "$work/captures/"*
  sed -e "s|@DRIVE_C@|$work/c|" -e "s|@BATCH@|RUN.BAT|" -e "s|@CAPTURES@|$work/captures|" \
    -e "s|@CYCLES@|max|" "$here/tests/dos/dosbox.conf.in" > "$work/dosbox.conf"
  local display=:$((50 + RANDOM % 40))
  Xvfb $display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  sleep 0.5
  HOME=$work DISPLAY=$display SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$work/dosbox.conf" \
    >/dev/null 2>&1 &
  local box=$!
  # The window first (DOSBox takes a moment to open it), then the delay.
  local win=
  for _ in $(seq 50); do
    win=$(DISPLAY=$display xdotool search --name DOSBox 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
  done
  sleep "$2"
  DISPLAY=$display xdotool windowfocus "$win" key --window "$win" ctrl+F5
  wait $box || true
  kill $xvfb 2>/dev/null || true
  cp "$work/captures/"*.png "$out/$3"
  echo "$out/$3"
}

shot "cls"$'\r\n'"QUORL.EXE LASTCALL.BBS YESTERDA" 2 dos-title.png
shot "cls"$'\r\n'"QUORL.EXE LASTCALL.BBS YESTERDA >NUL"$'\r\n'"type YESTERDA.ASC"$'\r\n'"WAIT.COM" 2 \
  dos-type.png
