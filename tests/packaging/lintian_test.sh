#!/usr/bin/env bash
# Debian's own checker passes the package with no error and no warning.
# Info and pedantic tags are listed on failure but do not fail the test.
#   lintian_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh"
build=$1 version=$2

command -v lintian >/dev/null || fail "lintian is not installed (Debian package lintian)"
build_deb "$build" "$version"

status=0
lintian --info --pedantic "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" || status=$?
if grep -E '^[EW]: ' "$scratch/lintian.out" >"$scratch/faults"; then
  fail "lintian finds errors or warnings:
$(cat "$scratch/lintian.out")"
fi
[[ $status -eq 0 ]] || fail "lintian exited $status: $(cat "$scratch/lintian.err")"
