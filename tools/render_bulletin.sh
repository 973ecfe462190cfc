#!/bin/sh
# Redraws the pictures of the sample bulletin in docs/:
#   bulletin.png           the decoded screen, cell by cell, drawn by ansilove
#   bulletin.txt           the decoded screen's characters (UTF-8)
#   bulletin-ansilove.png  the ".ANS" file as ansilove itself plays it
# Needs cmake, g++ and ansilove. BUILD_DIR picks the build tree (default build).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target quorl >/dev/null
"$build/quorl" "$root/tests/data/LASTCALL.BBS" "$work/YESTERDY" >/dev/null

g++ -std=c++20 -O1 -Wall -Wextra -I"$root/src" -o "$work/render_bulletin" \
  "$root/tools/render_bulletin.cc" "$root"/src/screen/*.cc
"$work/render_bulletin" "$work/YESTERDY.ANS" "$work/cells.ans" "$root/docs/bulletin.txt"

ansilove -q -o "$root/docs/bulletin.png" "$work/cells.ans"
ansilove -q -o "$root/docs/bulletin-ansilove.png" "$work/YESTERDY.ANS"
