#!/usr/bin/env bash
# Builds the caller-log fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a fixed time.
#
#   tools/fuzz.sh [SECONDS [WORKERS]]   fuzz (default 60 s, 1 worker)
#   tools/fuzz.sh --seeds               rewrite the seed corpus fuzz/corpus/
#
# Exits non-zero on any finding (crash, sanitizer report, broken check, leak,
# timeout); the input that caused it is left in build-fuzz/ as crash-*,
# leak-* or timeout-*, and can be replayed with
#   build-fuzz/caller_log_fuzzer FILE
# Inputs that found new paths collect in build-fuzz/corpus/ (not committed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out/corpus"

cxx="${CXX_FUZZ:-}"
if [[ -z "$cxx" ]]; then
  for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then cxx="$candidate"; break; fi
  done
fi
[[ -n "$cxx" ]] || { echo "fuzz.sh: clang++ not found" >&2; exit 1; }

mkdir -p "$out/generated"
version=$(sed -n 's/^project(quorl VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt")
sed "s/@PROJECT_VERSION@/$version/" "$root/src/version.h.in" >"$out/generated/quorl_version.h"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Wpedantic
       -I"$root/src" -I"$root/tests" -I"$out/generated")

if [[ "${1:-}" == "--seeds" ]]; then
  "$cxx" "${flags[@]}" -I"$root/tests/support" "$root/fuzz/make_seed_corpus.cc" \
    -o "$out/make_seed_corpus"
  rm -f "$root"/fuzz/corpus/*
  "$out/make_seed_corpus" "$root/fuzz/corpus" "$root/tests/data/LASTCALL.BBS"
  ls -l "$root/fuzz/corpus"
  exit 0
fi

seconds="${1:-60}"
workers="${2:-1}"

# The reader, the writers and the driver's pass; the console plays no part.
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all \
  "$root/fuzz/caller_log_fuzzer.cc" "$root"/src/io/posix_*.cc "$root"/src/callerlog/*.cc \
  "$root"/src/bulletin/*.cc "$root/src/driver/pass.cc" -o "$out/caller_log_fuzzer"

run=("$out/caller_log_fuzzer" "$out/corpus" "$root/fuzz/corpus"
     -max_total_time="$seconds" -max_len=4096 -timeout=10
     -artifact_prefix="$out/" -print_final_stats=1)
if (( workers > 1 )); then run+=(-fork="$workers"); fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "fuzz.sh: ${run[*]}"
"${run[@]}"
