#!/usr/bin/env bash
# Builds the two fuzzers (the `fuzz` preset: clang++, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them side by
# side, each for half the time: the caller-log fuzzer (reader, columns,
# writers, the pass) and the screen fuzzer (the viewer's decoders and its
# terminal, text and HTML output). Each keeps a core busy, so two cores
# fuzz the whole time in half of it.
#
#   tools/fuzz.sh [SECONDS [WORKERS]]   fuzz (default 60 s in all, 1 worker)
#   tools/fuzz.sh --seeds               rewrite the seed corpora fuzz/corpus/
#                                       and fuzz/screen_corpus/
#
# CXX_FUZZ names another clang++ to build with. Exits non-zero on any finding
# (crash, sanitizer report, broken check, leak, timeout); the input that
# caused it is left in build-fuzz/ as crash-*, leak-* or timeout-*, and can be
# replayed with
#   build-fuzz/caller_log_fuzzer FILE   or   build-fuzz/screen_fuzzer FILE
# Inputs that found new paths collect in build-fuzz/corpus/ and
# build-fuzz/screen_corpus/ (not committed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
cd "$root"

configure=(cmake --preset fuzz)
if [[ -n "${CXX_FUZZ:-}" ]]; then
  configure+=(-DCMAKE_CXX_COMPILER="$CXX_FUZZ")
elif ! command -v clang++ >/dev/null && command -v clang++-14 >/dev/null; then
  configure+=(-DCMAKE_CXX_COMPILER=clang++-14)
fi
"${configure[@]}" >/dev/null
cmake --build --preset fuzz

if [[ "${1:-}" == "--seeds" ]]; then
  rm -f "$root"/fuzz/corpus/*
  "$out/make_seed_corpus" "$root/fuzz/corpus" "$root/tests/data/LASTCALL.BBS"
  mkdir -p "$root/fuzz/screen_corpus"
  rm -f "$root"/fuzz/screen_corpus/*
  "$out/make_screen_seeds" "$root/fuzz/screen_corpus" "$root/tests/data/LASTCALL.BBS"
  ls -l "$root/fuzz/corpus" "$root/fuzz/screen_corpus"
  exit 0
fi

seconds="${1:-60}"
workers="${2:-1}"
mkdir -p "$out/corpus" "$out/screen_corpus"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# fuzz NAME CORPUS SEEDS SECONDS
fuzz() {
  local run=("$out/$1" "$out/$2" "$root/fuzz/$3"
             -max_total_time="$4" -max_len=4096 -timeout=10
             -artifact_prefix="$out/" -print_final_stats=1)
  if (( workers > 1 )); then run+=(-fork="$workers"); fi
  echo "fuzz.sh: ${run[*]}"
  "${run[@]}"
}
half=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
# The screen fuzzer's output is shown after the caller-log fuzzer's.
screen_log=$(mktemp)
trap 'rm -f "$screen_log"' EXIT
fuzz screen_fuzzer screen_corpus screen_corpus "$(( seconds - half > 0 ? seconds - half : 1 ))" \
  >"$screen_log" 2>&1 &
screen=$!
caller_status=0
fuzz caller_log_fuzzer corpus corpus "$half" || caller_status=$?
screen_status=0
wait "$screen" || screen_status=$?
cat "$screen_log"
(( caller_status == 0 && screen_status == 0 ))
