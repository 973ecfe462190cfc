#!/usr/bin/env bash
# The program at scale: a merged caller log of a million calls.
#
#   bench/run_bench.sh [RUNS]      (default 5 runs per measurement)
#
# Builds the Release preset `bench`, writes a 1,000,000-record caller log
# (118 MB, about one call in five at speed 0) and, RUNS times, runs the
# program on it with standard output sent to a file, then copies the three
# bulletins it wrote to new files in the same directory with cp. Prints the
# median of each time and their ratio program/cp: on tmpfs (/dev/shm), where
# the ratio is judged, and once more on the ordinary disk, where the
# program's fsync of each bulletin counts (so cp is also shown followed by
# a sync of its copies). Then the program's peak resident memory at 10,000
# and at 1,000,000 records, and the micro-benchmarks (SKIP_MICRO=1 skips).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
records=1000000
build="$root/build-bench"

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target quorl make_sample_log peak_rss caller_log_bench \
  >/dev/null
# QUORL_PROGRAM=PATH measures another build of the program (say, an older
# one for comparison) with the same log and tools.
quorl="${QUORL_PROGRAM:-$build/quorl}"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

scratch=()
cleanup() { for dir in "${scratch[@]}"; do rm -rf "$dir"; done; }
trap cleanup EXIT

# measure DIR LABEL
measure() {
  local dir="$1" label="$2"
  scratch+=("$dir")
  mkdir -p "$dir"
  "$build/make_sample_log" "$dir/LASTCALL.BBS" "$records"
  local program=() copy=() copySync=()
  for ((run = 1; run <= runs; ++run)); do
    rm -f "$dir"/OUT.* "$dir"/COPY.*
    local t0 t1 t2 t3
    t0=$(now)
    "$quorl" "$dir/LASTCALL.BBS" "$dir/OUT" >"$dir/stdout"
    t1=$(now)
    for ext in ANS ASC AVT; do cp "$dir/OUT.$ext" "$dir/COPY.$ext"; done
    t2=$(now)
    sync "$dir"/COPY.*
    t3=$(now)
    program+=($((t1 - t0)))
    copy+=($((t2 - t1)))
    copySync+=($((t3 - t1)))
  done
  local p c s
  p=$(printf '%s\n' "${program[@]}" | median)
  c=$(printf '%s\n' "${copy[@]}" | median)
  s=$(printf '%s\n' "${copySync[@]}" | median)
  echo "$label ($dir, $runs runs, median):"
  echo "  bulletin sizes: $(stat -c '%n %s' "$dir"/OUT.ANS "$dir"/OUT.ASC "$dir"/OUT.AVT \
                          | sed "s|$dir/||g" | paste -sd ' ')"
  echo "  program      $(seconds "$p") s"
  echo "  cp           $(seconds "$c") s   ratio program/cp $(ratio "$p" "$c")"
  echo "  cp + sync    $(seconds "$s") s   ratio program/(cp + sync) $(ratio "$p" "$s")"
  rm -rf "$dir"
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
     "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "program: $quorl"
echo "records: $records"
measure "/dev/shm/quorl-bench.$$" "tmpfs"
measure "$build/disk-bench.$$" "disk"

echo "peak resident memory:"
mem="/dev/shm/quorl-mem.$$"
scratch+=("$mem")
mkdir -p "$mem"
for count in 10000 1000000; do
  "$build/make_sample_log" "$mem/LASTCALL.BBS" "$count"
  kib=$("$build/bench/peak_rss" "$quorl" "$mem/LASTCALL.BBS" "$mem/OUT" 2>&1 >"$mem/stdout" \
        | awk '/^peak_rss_kib/ { print $2 }')
  printf '  %8d records: %6d KiB (%.2f MiB)\n' "$count" "$kib" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
done

if [[ "${SKIP_MICRO:-0}" != 1 ]]; then
  echo "micro-benchmarks (10,000 records per iteration):"
  "$build/bench/caller_log_bench" --benchmark_min_time=0.2
fi
