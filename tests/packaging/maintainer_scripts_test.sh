#!/usr/bin/env bash
# The package's maintainer scripts as dpkg runs them, in a scratch root of
# its own (dpkg --root, the scripts outside a chroot with DPKG_ROOT set):
# installing enables nothing; the timer the sysop enables is taken down by
# a removal, which keeps the sysop's /etc/default/quorl; an upgrade keeps it
# enabled; a purge removes the settings too and leaves nothing enabled.
# systemd is not running here, so what is stopped is not seen.
#   maintainer_scripts_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh"
build=$1 version=$2

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: dpkg --root needs root"
  exit 77
fi
for tool in systemctl deb-systemd-helper; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool (Debian packages systemd, init-system-helpers)"; exit 77; }
done
build_deb "$build" "$version"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status"
# The libraries the program needs are the host's, not the scratch root's.
in_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends "$@" >"$scratch/dpkg.out" 2>&1 ||
    fail "dpkg $*: $(cat "$scratch/dpkg.out")"
}
units=$root/usr/lib/systemd/system
link=$root/etc/systemd/system/timers.target.wants/quorl.timer
settings=$root/etc/default/quorl

# Every symbolic link under the root's /etc/systemd that has quorl in its
# name or target.
quorl_links() {
  find "$root/etc/systemd" -type l 2>/dev/null | while read -r found; do
    [[ $found == *quorl* || $(readlink "$found") == *quorl* ]] && echo "${found#"$root"}"
  done
}
package_state() { dpkg-query --root="$root" -W -f '${db:Status-Status}' quorl 2>/dev/null || echo gone; }

in_root -i "$deb"
[[ -f $units/quorl.service && -f $units/quorl.timer ]] || fail "installed: no units in $units"
[[ -f $settings ]] || fail "installed: no /etc/default/quorl"
[[ -z $(quorl_links) ]] || fail "installing enabled: $(quorl_links)"

# As the sysop does: the settings, then the timer enabled.
sed -i 's|^QUORL_BASE=.*|QUORL_BASE=/srv/bbs/text/YESTERDY|' "$settings"
systemctl --root="$root" --quiet enable quorl.timer
[[ -L $link ]] || fail "systemctl enable made no $link: $(quorl_links)"

# An upgrade (the same package again) keeps the timer enabled.
in_root -i "$deb"
[[ -L $link ]] || fail "upgrading disabled the timer"

in_root -r quorl
[[ ! -e $units/quorl.service && ! -e $units/quorl.timer ]] || fail "removed: the units are still there"
[[ -z $(quorl_links) ]] || fail "removed: still enabled: $(quorl_links)"
grep -q '^QUORL_BASE=/srv/bbs/text/YESTERDY$' "$settings" || fail "removing lost the sysop's settings"
[[ $(package_state) == config-files ]] || fail "removed: the package is $(package_state)"

# Installed again after a removal: disabled, as on the first install.
in_root -i "$deb"
[[ -z $(quorl_links) ]] || fail "installed after a removal: enabled: $(quorl_links)"
systemctl --root="$root" --quiet enable quorl.timer

in_root -P quorl
[[ ! -e $settings ]] || fail "purged: /etc/default/quorl is still there"
[[ -z $(quorl_links) ]] || fail "purged: still enabled: $(quorl_links)"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -name '*quorl*' -print)
[[ -z $left ]] || fail "purged: left behind: $left"
[[ $(package_state) == gone || $(package_state) == not-installed ]] || fail "purged: the package is $(package_state)"
echo "installed disabled; removal takes the timer down and keeps the settings; purge leaves nothing"
