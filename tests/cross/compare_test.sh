#!/usr/bin/env bash
# The cross-built .deb's program (arm64 or armhf) under qemu-user against
# this build's: the same status, console text, line on standard error and
# bulletins byte for byte, on the sample, a generated log of many calls, a
# damaged log, an empty one and a missing one, and the same usage screen
# and version line.
#   compare_test.sh DEB QEMU SYSROOT NATIVE_PROGRAM MAKE_SAMPLE_LOG SAMPLE_LOG
# Exits 77 (skipped) when the .deb has not been built or qemu is missing.
set -uo pipefail
deb=$1 qemu=$2 sysroot=$3 native=$(realpath -m "$4") make_log=$5 sample=$6
[[ -f $deb ]] || { echo "no $deb: build its workflow preset first"; exit 77; }
command -v "$qemu" >/dev/null || { echo "no $qemu (Debian package qemu-user)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/bin/quorl
[[ -x $program ]] || { echo "FAIL: $deb has no usr/bin/quorl"; exit 1; }
# Not this machine's program: qemu runs it, and it is not the native one.
file -b "$program" | grep -q ARM || fail "$program is not an ARM program: $(file -b "$program")"

"$make_log" "$scratch/MANY.BBS" 20000 || fail "make_sample_log failed"
cp "$sample" "$scratch/SAMPLE.BBS"
{ cat "$sample"; printf 'short'; } >"$scratch/DAMAGED.BBS"
printf 'short' >"$scratch/SHORT.BBS"
: >"$scratch/EMPTY.BBS"

# run NAME BUILD ARGUMENT...: the build's run in a folder of its own, its
# status, standard output and standard error kept beside it.
run() {
  local name=$1 build=$2
  shift 2
  mkdir -p "$scratch/$name.$build"
  local -a command=("$native")
  [[ $build == cross ]] && command=("$qemu" -L "$sysroot" "$program")
  (cd "$scratch/$name.$build" && "${command[@]}" "$@" >../"$name.$build.out" 2>../"$name.$build.err" </dev/null)
  echo $? >"$scratch/$name.$build.status"
}

cases=(
  "sample|$scratch/SAMPLE.BBS|YESTERDY"
  "many calls|$scratch/MANY.BBS|YESTERDY"
  "damaged|$scratch/DAMAGED.BBS|YESTERDY"
  "shorter than a record|$scratch/SHORT.BBS|YESTERDY"
  "empty|$scratch/EMPTY.BBS|YESTERDY"
  "missing|$scratch/NONE.BBS|YESTERDY"
  "usage screen|$scratch/SAMPLE.BBS"
  "version|--version"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  name=${fields[0]// /_}
  arguments=("${fields[@]:1}")
  run "$name" native "${arguments[@]}"
  run "$name" cross "${arguments[@]}"
  for part in status out err; do
    cmp -s "$scratch/$name.native.$part" "$scratch/$name.cross.$part" ||
      fail "${fields[0]}: $part differs: $(head -c 300 "$scratch/$name.cross.$part")"
  done
  made=$(ls -A "$scratch/$name.native")
  [[ $(ls -A "$scratch/$name.cross") == "$made" ]] ||
    fail "${fields[0]}: left $(ls -A "$scratch/$name.cross"), not $made"
  for file in $made; do
    cmp -s "$scratch/$name.native/$file" "$scratch/$name.cross/$file" ||
      fail "${fields[0]}: $file differs from this build's"
  done
done
# The good runs made all three bulletins; the failed ones kept the status.
for name in sample many_calls empty; do
  [[ $(cat "$scratch/$name.cross.status") == 0 && $(ls "$scratch/$name.cross" | wc -l) == 3 ]] ||
    fail "$name: status $(cat "$scratch/$name.cross.status"), made $(ls "$scratch/$name.cross")"
done

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "$(basename "$deb") under $qemu matches this build"
