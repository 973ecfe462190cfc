#!/usr/bin/env bash
# The program at scale: a merged caller log of a million calls.
#
#   bench/run_bench.sh [RUNS]      (default 5 runs per measurement)
#
# Builds the Release preset `bench`, writes a 1,000,000-record caller log
# (118 MB, about one call in five at speed 0; RECORDS="300 100000 ..."
# measures each of several sizes in turn, a size under 1,000,000 with
# SMALL_RUNS runs, default 31, as its runs are short) and, RUNS times, runs the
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
sizes="${RECORDS:-1000000}"
small_runs="${SMALL_RUNS:-31}"
build="$root/build-bench"

cmake --preset bench -S "$root" >/dev/null
cmake --build --preset bench --target quorl make_sample_log peak_rss caller_log_bench \
  >/dev/null
# QUORL_PROGRAM=PATH measures another build of the program (say, an older
# one for comparison) with the same log and tools. QUORL_BEFORE="PATH ..."
# measures those builds too, side by side: each run times them all, each
# going first in its turn, so that all meet the same disk, cache and load.
quorl="${QUORL_PROGRAM:-$build/quorl}"
read -r -a others <<<"${QUORL_BEFORE:-}"
programs=("$quorl" "${others[@]}")

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.5f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

scratch=()
cleanup() { for dir in "${scratch[@]}"; do rm -rf "$dir"; done; }
trap cleanup EXIT

# time_run PROGRAM DIR: runs PROGRAM on the log once, then copies its three
# bulletins with cp and syncs the copies; sets t_program, t_copy and
# t_copy_sync (ns). As on a board, the run replaces the bulletins the run
# before made, and cp overwrites the copies it made then.
time_run() {
  local program="$1" dir="$2" t0 t1 t2 t3
  t0=$(now)
  "$program" "$dir/LASTCALL.BBS" "$dir/OUT" >"$dir/stdout"
  t1=$(now)
  for ext in ANS ASC AVT; do cp "$dir/OUT.$ext" "$dir/COPY.$ext"; done
  t2=$(now)
  sync "$dir"/COPY.*
  t3=$(now)
  t_program=$((t1 - t0)) t_copy=$((t2 - t1)) t_copy_sync=$((t3 - t1))
}

# report LABEL PROGRAM-TIMES COPY-TIMES COPY-SYNC-TIMES
report() {
  local p c s
  p=$(printf '%s\n' $2 | median)
  c=$(printf '%s\n' $3 | median)
  s=$(printf '%s\n' $4 | median)
  echo "  $1:"
  echo "    program      $(seconds "$p") s"
  echo "    cp           $(seconds "$c") s   ratio program/cp $(ratio "$p" "$c")"
  echo "    cp + sync    $(seconds "$s") s   ratio program/(cp + sync) $(ratio "$p" "$s")"
}

# measure DIR LABEL RECORDS
measure() {
  local dir="$1" label="$2" records="$3" runs="$runs"
  ((records >= 1000000)) || runs="$small_runs"
  scratch+=("$dir")
  mkdir -p "$dir"
  "$build/make_sample_log" "$dir/LASTCALL.BBS" "$records"
  local -a program=() copy=() copySync=()
  local count=${#programs[@]} run turn which
  # Last night's bulletins and copies, for the first run to replace.
  time_run "${programs[0]}" "$dir"
  for ((run = 0; run < runs; ++run)); do
    for ((turn = 0; turn < count; ++turn)); do
      which=$(((run + turn) % count))
      time_run "${programs[which]}" "$dir"
      program[which]+=" $t_program" copy[which]+=" $t_copy" copySync[which]+=" $t_copy_sync"
    done
  done
  echo "$label, $records records ($dir, $runs runs, median; load $(cut -d' ' -f1-3 /proc/loadavg)):"
  echo "  bulletin sizes: $(stat -c '%n %s' "$dir"/OUT.ANS "$dir"/OUT.ASC "$dir"/OUT.AVT \
                          | sed "s|$dir/||g" | paste -sd ' ')"
  for ((which = 0; which < count; ++which)); do
    report "${programs[which]}" "${program[which]}" "${copy[which]}" "${copySync[which]}"
  done
  local first
  first=$(printf '%s\n' ${program[0]} | median)
  for ((which = 1; which < count; ++which)); do
    echo "  ratio ${programs[0]} / ${programs[which]}:" \
         "$(ratio "$first" "$(printf '%s\n' ${program[which]} | median)")"
  done
  rm -rf "$dir"
}

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
     "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "programs: ${programs[*]}"
echo "records: $sizes"
echo "load: $(uptime)"
for records in $sizes; do
  measure "/dev/shm/quorl-bench.$$" "tmpfs" "$records"
  measure "$build/disk-bench.$$" "disk" "$records"
done
echo "load: $(uptime)"

echo "peak resident memory:"
mem="/dev/shm/quorl-mem.$$"
scratch+=("$mem")
mkdir -p "$mem"
for count in ${MEMORY_RECORDS:-10000 1000000}; do
  "$build/make_sample_log" "$mem/LASTCALL.BBS" "$count"
  for program in "${programs[@]}"; do
    kib=$("$build/bench/peak_rss" "$program" "$mem/LASTCALL.BBS" "$mem/OUT" 2>&1 >"$mem/stdout" \
          | awk '/^peak_rss_kib/ { print $2 }')
    printf '  %8d records: %6d KiB (%.2f MiB)  %s\n' "$count" "$kib" \
           "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$program"
  done
done

if [[ "${SKIP_MICRO:-0}" != 1 ]]; then
  echo "micro-benchmarks (10,000 records per iteration):"
  "$build/bench/caller_log_bench" --benchmark_min_time=0.2
fi
