#!/usr/bin/env bash
# The .deb's example service and timer: `systemd-analyze verify` accepts
# them as installed (in a scratch root holding the unpacked package and the
# system's own units), they run quorl as a user of the board's, not root,
# and installing the package enables neither.
#   systemd_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh"
build=$1 version=$2

if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (Debian package systemd)"
  exit 77
fi
build_deb "$build" "$version"
root=$scratch/root
dpkg -x "$deb" "$root"
examples=$root/usr/share/doc/quorl/examples
[[ -f $examples/quorl.service && -f $examples/quorl.timer ]] ||
  fail "the package has no examples/quorl.service and quorl.timer: $(ls -R "$root/usr/share/doc")"
if dpkg-deb -c "$deb" | grep -E '/(etc|lib|usr/lib)/systemd/' >&2; then
  fail "the package installs units where systemd would load them"
fi

# As a sysop installs them: copied to /etc/systemd/system of the root.
mkdir -p "$root/etc/systemd/system" "$root/usr/lib/systemd"
cp "$examples"/quorl.{service,timer} "$root/etc/systemd/system/"
cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
status=0
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
  /etc/systemd/system/quorl.service /etc/systemd/system/quorl.timer >"$scratch/verify.out" 2>&1 ||
  status=$?
# verify only warns of unknown keys and values, so any word of it fails.
[[ $status -eq 0 && ! -s $scratch/verify.out ]] ||
  fail "systemd-analyze verify (status $status): $(cat "$scratch/verify.out")"

service=$root/etc/systemd/system/quorl.service
value() { sed -n "s/^$1=//p" "$2"; }
[[ $(value Type "$service") == oneshot ]] || fail "Type=$(value Type "$service")"
user=$(value User "$service")
[[ -n $user && $user != root && $user != 0 ]] || fail "the service runs as '${user:-root}'"
read -r program log base <<<"$(value ExecStart "$service")"
[[ $program == /usr/bin/quorl && -x $root$program ]] || fail "ExecStart runs $program"
name=${base##*/}
((${#name} <= 8)) || fail "the example's base name $name is longer than DOS takes (8)"
# Output to the journal, the default: nothing sends it elsewhere.
if grep -E '^Standard(Output|Error)=' "$service"; then fail "the service's output is not the journal's"; fi
[[ $(value WantedBy "$root/etc/systemd/system/quorl.timer") == timers.target ]] ||
  fail "the timer is not wanted by timers.target"
[[ -n $(value OnCalendar "$root/etc/systemd/system/quorl.timer") ]] || fail "the timer has no OnCalendar"
echo "systemd-analyze verify accepts quorl.service and quorl.timer"
