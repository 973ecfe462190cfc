#!/usr/bin/env bash
# quorl-view's HTML is valid: HTML Tidy finds nothing to warn of in the
# page of the sample's three bulletins, in a page of hostile bytes, or in a
# board's page that holds the fragment and links the style sheet.
#   html_valid_test.sh QUORL QUORL_VIEW SAMPLE_LOG
set -euo pipefail
quorl=$1 viewer=$2 log=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v tidy >/dev/null; then
  echo "SKIPPED: HTML Tidy is not installed (Debian package tidy)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# valid FILE: tidy reports neither an error nor a warning.
valid() {
  local status=0
  tidy -q -e "$1" >"$scratch/tidy.out" 2>&1 || status=$?
  [[ $status -eq 0 && ! -s $scratch/tidy.out ]] ||
    fail "$1 is not valid HTML (tidy status $status): $(cat "$scratch/tidy.out")"
}

"$quorl" "$log" "$scratch/YESTERDY" >/dev/null </dev/null
"$viewer" --html "$scratch"/YESTERDY.{ANS,AVT,ASC} >"$scratch/page.html"
valid "$scratch/page.html"

# Every byte, control codes and '<', '&' and '"' among them, as text.
for ((byte = 0; byte < 256; byte++)); do printf "\\$(printf %03o $byte)"; done >"$scratch/BYTES.ASC"
"$viewer" --html --title '<"&">' "$scratch/BYTES.ASC" >"$scratch/bytes.html"
valid "$scratch/bytes.html"

"$viewer" --css >"$scratch/quorl.css"
{
  printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
  printf '<title>The board</title>\n<link rel="stylesheet" href="quorl.css">\n</head>\n<body>\n'
  printf '<h1>Yesterday'"'"'s callers</h1>\n'
  "$viewer" --fragment "$scratch/YESTERDY.ANS"
  printf '</body>\n</html>\n'
} >"$scratch/board.html"
valid "$scratch/board.html"

# And tidy does see a fault: the same page with a style element in its body.
sed 's|<body>|<body>\n<style>p { }</style>|' "$scratch/board.html" >"$scratch/faulty.html"
if tidy -q -e "$scratch/faulty.html" >/dev/null 2>&1; then
  fail "tidy finds nothing wrong in a page with a style element in its body"
fi
echo "valid: the page, a page of every byte, and a board's page with the fragment"
