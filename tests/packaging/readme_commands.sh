#!/usr/bin/env bash
# Prints the commands of README's set-up section, one a line: the lines of
# its code blocks.
#   readme_commands.sh README
awk '
  /^## / { setup = ($0 == "## Set-up on a fresh machine") }
  setup && /^```/ { block = !block; next }
  setup && block { print }' "$1"
