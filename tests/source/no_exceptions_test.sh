#!/usr/bin/env bash
# Failures are values: every file of src that the build compiles, into the
# programs or into a test, is compiled with -fno-exceptions, so that a
# throw cannot even build; and no throw, try or catch is written in src,
# not even in another platform's files, which this build does not compile.
#   no_exceptions_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source_dir=$2

commands=$build/compile_commands.json
[[ -f $commands ]] || { echo "FAIL: no $commands" >&2; exit 1; }
# Each entry has its "command" line before its "file" line.
awk -v src="$source_dir/src/" '
  /"command"/ { command = $0 }
  /"file"/ && index($0, "\"" src) {
    ++seen
    if (command !~ /-fno-exceptions/) { print "FAIL: compiled with exceptions: " $0; bad = 1 }
  }
  END {
    if (seen == 0) { print "FAIL: no file of " src " in the compile commands"; bad = 1 }
    else if (!bad) print seen " compiles of files of " src ", all with -fno-exceptions"
    exit bad
  }' "$commands"

if grep -rnE '\bthrow\b|\btry *\{|\bcatch *\(' "$source_dir/src"; then
  echo "FAIL: src throws or catches (above); failures are values" >&2
  exit 1
fi
