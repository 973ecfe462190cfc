#!/bin/sh
# Redraws docs/bulletin-html.png: the sample's three bulletins (.ANS, .AVT,
# .ASC) as `quorl-view --html` writes them, in headless Chromium.
# Needs cmake, g++ and chromium. BUILD_DIR picks the build tree (default build).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target quorl quorl-view >/dev/null
"$build/quorl" "$root/tests/data/LASTCALL.BBS" "$work/YESTERDY" >/dev/null
"$build/quorl-view" --html "$work/YESTERDY.ANS" "$work/YESTERDY.AVT" "$work/YESTERDY.ASC" \
  >"$work/page.html"

# Chromium will not start as root without --no-sandbox.
sandbox=
[ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --disable-quic --hide-scrollbars \
  --force-device-scale-factor=1 --user-data-dir="$work/profile" --window-size=800,1160 \
  --screenshot="$root/docs/bulletin-html.png" "file://$work/page.html" >/dev/null 2>&1
