# Run by scripts/check-package inside a mount namespace of its own: makes a
# throwaway root (this system with a tmpfs over it) and there installs,
# uses, reinstalls, removes and purges the package.
#   QV_DEB (the package), QV_WORK (a work folder), QV_BASE (the stand-in's
#   address), QV_REPO (the project)
set -euo pipefail

root=$QV_WORK/root
mkdir -p "$root"
mount -t tmpfs tmpfs "$root"
mkdir "$root/upper" "$root/work" "$root/merged"
mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/work" "$root/merged"
new=$root/merged
mount -t proc proc "$new/proc"
mount --rbind /dev "$new/dev"
mount -t sysfs -o ro sysfs "$new/sys"
# No systemd runs in there: the package's scripts then leave systemctl alone.
mount -t tmpfs tmpfs "$new/run"
mount -t tmpfs tmpfs "$new/tmp"
cp "$QV_DEB" "$new/tmp/qv-inbridge.deb"
cp -r "$QV_REPO/tests/fixtures/david-store" "$new/tmp/david-store"

chroot "$new" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin QV_BASE="$QV_BASE" LANG=C.UTF-8 \
  bash -s <<'INSIDE'
set -euo pipefail
fail() { echo "check-package: $*" >&2; exit 1; }
owner_mode() { stat -c '%U:%G %a' "$1"; }
expect() { # PATH "OWNER:GROUP MODE"
  [ "$(owner_mode "$1")" = "$2" ] || fail "$1 is $(owner_mode "$1"), expected $2"
}
as_service() {
  setpriv --reuid=qv-inbridge --regid=qv-inbridge --init-groups -- "$@"
}

echo "-- install"
# What this system may hold of the service already is not part of the test.
rm -rf /etc/qv_Inbridge /var/lib/qv_Inbridge /var/log/qv_Inbridge
dpkg -i /tmp/qv-inbridge.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i failed"; }
getent passwd qv-inbridge >/dev/null || fail "no user qv-inbridge"
[ "$(getent passwd qv-inbridge | cut -d: -f7)" = /usr/sbin/nologin ] || fail "qv-inbridge may log in"
expect /etc/qv_Inbridge "root:root 755"
expect /etc/qv_Inbridge/Config.xml "qv-inbridge:qv-inbridge 600"
expect /var/lib/qv_Inbridge "qv-inbridge:qv-inbridge 750"
expect /var/log/qv_Inbridge "qv-inbridge:qv-inbridge 750"
unit=$(dpkg -L qv-inbridge | grep -F /systemd/system/qv_Inbridge.service)
[ -L /etc/systemd/system/multi-user.target.wants/qv_Inbridge.service ] || fail "the service is not enabled"

echo "-- the unit"
systemd-analyze verify "$unit"
grep -q '^ExecStart=/usr/bin/qv_Inbridge_service --config-dir /etc/qv_Inbridge$' "$unit" ||
  fail "unexpected ExecStart in $unit"
systemd-analyze security --offline=true --no-pager "$unit" | tail -n 1

echo "-- one pass of the installed service as qv-inbridge"
sed -i "s|http://127.0.0.1:9090|$QV_BASE|g" /etc/qv_Inbridge/Config.xml
chown qv-inbridge:qv-inbridge /etc/qv_Inbridge/Config.xml
cp -r /tmp/david-store /var/lib/qv_Inbridge/david-store
chown -R qv-inbridge:qv-inbridge /var/lib/qv_Inbridge/david-store
# root may not: its files would be closed to the service.
if qv_Inbridge_service --once >/tmp/as-root.txt 2>&1; then fail "root could run a pass"; fi
grep -q "gehört dem Benutzer qv-inbridge" /tmp/as-root.txt || { cat /tmp/as-root.txt; fail "root's pass was not refused"; }
as_service qv_Inbridge_service --dry-run --config-dir /etc/qv_Inbridge >/tmp/dry-run.txt ||
  { cat /tmp/dry-run.txt; fail "the profile test found problems"; }
as_service qv_Inbridge_service --once --config-dir /etc/qv_Inbridge
# The status without options: the service finds the configuration the unit
# names. The sample store holds one element that fails on purpose (1).
status=0
as_service qv_Inbridge_service --status >/tmp/status.txt || status=$?
cat /tmp/status.txt
{ [ "$status" -le 1 ] && grep -q '^Letzter Importlauf' /tmp/status.txt; } ||
  fail "--status answered $status"
ls /var/log/qv_Inbridge/*_qv_Inbridge.txt >/dev/null || fail "no log file in /var/log/qv_Inbridge"
grep -h "" /var/log/qv_Inbridge/*_qv_Inbridge.txt | tr -d '\r' | tail -n 3
for file in /var/lib/qv_Inbridge/* /var/log/qv_Inbridge/*; do
  [ "$(stat -c %U "$file")" = qv-inbridge ] || fail "$file does not belong to qv-inbridge"
done

echo "-- installed again: the configuration stays as it is"
before=$(sha256sum /etc/qv_Inbridge/Config.xml)
dpkg -i /tmp/qv-inbridge.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "reinstall failed"; }
[ "$(sha256sum /etc/qv_Inbridge/Config.xml)" = "$before" ] || fail "the reinstall changed Config.xml"
expect /etc/qv_Inbridge/Config.xml "qv-inbridge:qv-inbridge 600"

echo "-- removed: configuration, state and logs stay, the service is disabled"
dpkg -r qv-inbridge >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -r failed"; }
[ ! -e /usr/bin/qv_Inbridge_service ] || fail "the program is still there"
[ ! -e "$unit" ] || fail "the unit is still there"
[ ! -L /etc/systemd/system/multi-user.target.wants/qv_Inbridge.service ] ||
  fail "the service is still enabled"
[ -f /etc/qv_Inbridge/Config.xml ] || fail "remove took Config.xml"
ls /var/lib/qv_Inbridge/*.db >/dev/null 2>&1 || ls /var/lib/qv_Inbridge | grep -q . ||
  fail "remove took the state"
ls /var/log/qv_Inbridge/*_qv_Inbridge.txt >/dev/null || fail "remove took the logs"

echo "-- purged: all of it goes"
dpkg -P qv-inbridge >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -P failed"; }
for gone in /etc/qv_Inbridge /var/lib/qv_Inbridge /var/log/qv_Inbridge; do
  [ ! -e "$gone" ] || fail "purge left $gone"
done
echo "-- install test passed"
INSIDE
