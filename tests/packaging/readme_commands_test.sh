#!/usr/bin/env bash
# CI runs README's two set-up commands as README writes them, so that what
# README promises is what CI checks.
#   readme_commands_test.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
source_dir=$1

mapfile -t commands < <(bash "$(dirname "$0")/readme_commands.sh" "$source_dir/README.md")
((${#commands[@]} == 2)) || fail "README's set-up section has ${#commands[@]} commands, not its two: ${commands[*]}"
for command in "${commands[@]}"; do
  grep -qxF -- "$command" "$source_dir/.ci/run" || fail ".ci/run does not run README's command: $command"
done
echo "CI runs README's set-up commands as written"
