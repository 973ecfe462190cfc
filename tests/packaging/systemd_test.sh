#!/usr/bin/env bash
# The .deb's service and timer: where systemd loads a package's units,
# accepted by `systemd-analyze verify` as installed (in a scratch root
# holding the unpacked package, the system's own units and the programs the
# service runs), run quorl as the user /etc/default/quorl names, not root,
# and come with nothing enabled.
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
units=$root/usr/lib/systemd/system
[[ -f $units/quorl.service && -f $units/quorl.timer ]] ||
  fail "the package has no quorl.service and quorl.timer in /usr/lib/systemd/system"
if find "$root/etc" -path '*systemd*' | grep . >&2; then
  fail "the package enables a unit itself"
fi
[[ -f $root/etc/default/quorl ]] || fail "the package has no /etc/default/quorl"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$scratch/conffiles" 2>/dev/null || true
[[ $(cat "$scratch/conffiles") == /etc/default/quorl ]] ||
  fail "conffiles: $(cat "$scratch/conffiles")"

# The service runs setpriv from util-linux; the rest of systemd's own units
# are the system's.
mkdir -p "$root/usr/lib/systemd"
cp -an /usr/lib/systemd/system "$root/usr/lib/systemd/"
cp /usr/bin/setpriv "$root/usr/bin/"
status=0
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
  /usr/lib/systemd/system/quorl.service /usr/lib/systemd/system/quorl.timer >"$scratch/verify.out" 2>&1 ||
  status=$?
# verify only warns of unknown keys and values, so any word of it fails.
[[ $status -eq 0 && ! -s $scratch/verify.out ]] ||
  fail "systemd-analyze verify (status $status): $(cat "$scratch/verify.out")"

service=$units/quorl.service timer=$units/quorl.timer
value() { sed -n "s/^$1=//p" "$2"; }
[[ $(value Type "$service") == oneshot ]] || fail "Type=$(value Type "$service")"
[[ $(value EnvironmentFile "$service") == /etc/default/quorl ]] ||
  fail "EnvironmentFile=$(value EnvironmentFile "$service")"
[[ $(value ExecStart "$service") == '/usr/bin/setpriv --reuid=${QUORL_USER} --regid=${QUORL_GROUP} --init-groups /usr/bin/quorl ${QUORL_LOG} ${QUORL_BASE}' ]] ||
  fail "ExecStart=$(value ExecStart "$service")"
# The settings the service reads: every one set, the user not root, and a
# base name DOS can show.
(
  set -a
  source "$root/etc/default/quorl"
  for name in QUORL_USER QUORL_GROUP QUORL_LOG QUORL_BASE; do
    [[ -n ${!name:-} ]] || { echo "$name is not set"; exit 1; }
  done
  [[ $QUORL_USER != root && $QUORL_USER != 0 ]] || { echo "it runs as root"; exit 1; }
  base=${QUORL_BASE##*/}
  ((${#base} <= 8)) || { echo "the base name $base is longer than DOS takes (8)"; exit 1; }
) >"$scratch/settings.out" || fail "/etc/default/quorl: $(cat "$scratch/settings.out")"
# Output to the journal, the default: nothing sends it elsewhere.
if grep -E '^Standard(Output|Error)=' "$service"; then fail "the service's output is not the journal's"; fi
[[ $(value WantedBy "$timer") == timers.target ]] || fail "the timer is not wanted by timers.target"
[[ -n $(value OnCalendar "$timer") ]] || fail "the timer has no OnCalendar"
if grep -q '^\[Install\]' "$service"; then fail "the service can be enabled apart from its timer"; fi
echo "systemd-analyze verify accepts quorl.service and quorl.timer from /usr/lib/systemd/system"
