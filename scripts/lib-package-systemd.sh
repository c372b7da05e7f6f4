# Run by scripts/check-package inside a mount namespace of its own: boots the
# Debian image (scripts/lib-debian-base.sh) with systemd-nspawn, its changes
# in an overlay on a tmpfs that vanishes with the namespace, and there
# installs the package and runs the service as systemd runs it: a pass, a
# stop, the status as the service's user, the log, the sandbox.
# The container shares this machine's network, so the stand-in on this
# machine's loopback is reached at the same address.
#   QV_DEB (the package), QV_WORK (a work folder), QV_BASE (the stand-in's
#   address), QV_REPO (the project), QV_IMAGE (the image's root folder)
set -Eeuo pipefail
# A command that fails unchecked names itself.
trap 'echo "check-package: lib-package-systemd.sh, Zeile $LINENO: $BASH_COMMAND ist fehlgeschlagen" >&2' ERR

fail() { echo "check-package: $*" >&2; exit 1; }

layers=$QV_WORK/layers
mkdir -p "$layers"
mount -t tmpfs tmpfs "$layers"
mkdir "$layers/upper" "$layers/work" "$layers/root"
mount -t overlay overlay \
  -o "lowerdir=$QV_IMAGE,upperdir=$layers/upper,workdir=$layers/work" "$layers/root"
root=$layers/root
# systemd-nspawn keeps a folder per container below /run/systemd/nspawn and
# removes it only on a tmpfs; here /run is no tmpfs, so it gets one of its own
# (an empty folder may stay behind).
mkdir -p /run/systemd/nspawn
mount -t tmpfs tmpfs /run/systemd/nspawn

mkdir "$root/root/qv-check"
cp "$QV_DEB" "$root/root/qv-check/qv-inbridge.deb"
cp -r "$QV_REPO/tests/fixtures/david-store" "$root/root/qv-check/david-store"

# The container is stopped on every way out: powered off, or else its init
# killed, which ends every process of its PID namespace (killing
# systemd-nspawn alone would leave it running). The PID file lets
# scripts/check-package do the same should this script be killed.
nspawn=
init=
stop_container() {
  [ -n "$nspawn" ] || return 0
  if [ -n "$init" ]; then
    in_container systemctl poweroff >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$nspawn" 2>/dev/null; then kill -KILL "$init" 2>/dev/null || true; fi
  fi
  kill -KILL "$nspawn" 2>/dev/null || true
  wait "$nspawn" 2>/dev/null || true
  nspawn=
  rm -f "$QV_WORK/init.pid"
}
trap stop_container EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --register=no and --keep-unit: no systemd (machined) needs to run here.
systemd-nspawn -D "$root" --boot --machine=qv-inbridge-check --register=no --keep-unit \
  --settings=no --link-journal=no --console=read-only -q >"$QV_WORK/container.log" 2>&1 &
nspawn=$!

in_container() {
  nsenter --target "$init" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}
boot_failed() {
  tail -n 30 "$QV_WORK/container.log" >&2
  fail "$*"
}

# The container's init is systemd-nspawn's child once it runs systemd.
for _ in $(seq 100); do
  kill -0 "$nspawn" 2>/dev/null || boot_failed "systemd-nspawn hat sich beendet, bevor systemd lief."
  init=$(ps -o pid= --ppid "$nspawn" | tr -d ' ' | head -n 1 || true)
  [ -n "$init" ] && [ "$(cat "/proc/$init/comm" 2>/dev/null || true)" = systemd ] && break
  init=
  sleep 0.1
done
[ -n "$init" ] || boot_failed "systemd ist im Container nicht gestartet."
echo "$init" >"$QV_WORK/init.pid"
state=
for _ in $(seq 240); do
  state=$(in_container systemctl is-system-running 2>/dev/null || true)
  case "$state" in running | degraded) break ;; esac
  sleep 0.5
done
case "$state" in
  running) ;;
  degraded) in_container systemctl --failed --no-pager ;;
  *) boot_failed "Das System im Container ist nicht hochgefahren (Zustand: ${state:-keine Antwort})." ;;
esac
echo "-- booted: $(in_container systemctl --version | head -n 1), $state"

# The checks print their own failure.
in_container env QV_BASE="$QV_BASE" bash -s <<'INSIDE' || exit 1
set -Eeuo pipefail
trap 'echo "check-package (systemd): Zeile $LINENO im Container: $BASH_COMMAND ist fehlgeschlagen" >&2' ERR
unit=qv_Inbridge.service
config=/etc/qv_Inbridge/Config.xml
status_file=/var/lib/qv_Inbridge/last-pass.json

fail() {
  echo "-- journalctl -u $unit" >&2
  journalctl -u "$unit" --no-pager -n 25 >&2 || true
  echo "check-package (systemd): $*" >&2
  exit 1
}
as_service() { runuser -u qv-inbridge -- "$@"; }
# sed -i writes a new file: it gets the owner and mode of the package's again.
set_config() { # SED-EXPRESSION
  sed -i "$1" "$config"
  chown qv-inbridge:qv-inbridge "$config"
  chmod 600 "$config"
}

# Starts the unit and waits until its pass has written the status file,
# then checks that the service still runs (it waits for its next pass).
one_pass() {
  rm -f "$status_file"
  systemctl start "$unit" || fail "systemctl start $unit ist fehlgeschlagen"
  for _ in $(seq 600); do
    [ -f "$status_file" ] && break
    systemctl -q is-active "$unit" || fail "der Dienst hat sich vor dem Ende des Laufs beendet"
    sleep 0.1
  done
  [ -f "$status_file" ] || fail "nach einer Minute hat der Dienst keinen Lauf beendet"
  sleep 0.5
  systemctl -q is-active "$unit" || fail "der Dienst hat sich nach seinem Lauf beendet"
}

# A stop ends the service by itself, well within TimeoutStopSec, with 0.
stop_in_time() {
  local started elapsed result
  started=$(date +%s%N)
  systemctl stop "$unit"
  elapsed=$((($(date +%s%N) - started) / 1000000))
  result=$(systemctl show "$unit" -P Result)
  [ "$result" = success ] || fail "der Stopp endete mit $result"
  [ "$(systemctl show "$unit" -P ExecMainStatus)" = 0 ] ||
    fail "der Dienst endete beim Stopp mit $(systemctl show "$unit" -P ExecMainStatus)"
  [ "$elapsed" -le 5000 ] || fail "der Stopp dauerte $elapsed ms (erwartet: etwa eine Sekunde)"
  echo "stopped in $elapsed ms"
}

# What systemd skips without a word where the kernel or the container lacks
# it (a system call filter without seccomp, say) is looked up in the running
# process: no privileges to gain, a filter, no capabilities, a /tmp of its own.
sandbox_in_effect() {
  local pid field
  pid=$(systemctl show "$unit" -P MainPID)
  [ "$pid" -gt 0 ] || fail "der Dienst läuft nicht"
  [ "$(stat -c %U "/proc/$pid")" = qv-inbridge ] || fail "der Dienst läuft nicht als qv-inbridge"
  for field in "NoNewPrivs:	1" "Seccomp:	2" "CapBnd:	0000000000000000" "CapEff:	0000000000000000"; do
    grep -qxF "$field" "/proc/$pid/status" ||
      fail "dem Dienst fehlt $field: $(grep "^${field%%:*}:" "/proc/$pid/status")"
  done
  touch /tmp/qv-check-marker
  [ ! -e "/proc/$pid/root/tmp/qv-check-marker" ] || fail "der Dienst sieht das /tmp des Systems"
  echo "as qv-inbridge, no new privileges, system call filter, no capabilities, private /tmp"
}

# --status as the service's user, without options; its code and text.
status() {
  status_code=0
  as_service qv_Inbridge_service --status >/tmp/status.txt 2>&1 || status_code=$?
  status_text=$(cat /tmp/status.txt)
}

echo "-- install: enabled, not started"
dpkg -i /root/qv-check/qv-inbridge.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i ist fehlgeschlagen"; }
[ "$(systemctl is-enabled "$unit")" = enabled ] || fail "die Unit ist nicht aktiviert (enabled)"
[ "$(systemctl is-active "$unit" || true)" = inactive ] || fail "die Installation hat den Dienst gestartet"
systemd-analyze security --no-pager "$unit" | tail -n 1

echo "-- systemctl start: one pass"
set_config "s|http://127.0.0.1:9090|$QV_BASE|g"
cp -r /root/qv-check/david-store /var/lib/qv_Inbridge/david-store
chown -R qv-inbridge:qv-inbridge /var/lib/qv_Inbridge/david-store
one_pass
status
echo "$status_text"
# The sample store holds one element that fails on purpose (1).
{ [ "$status_code" -le 1 ] && grep -q '^Letzter Importlauf' <<<"$status_text"; } ||
  fail "--status als qv-inbridge antwortete $status_code"
log=$(ls /var/log/qv_Inbridge/*_qv_Inbridge.txt 2>/dev/null | head -n 1 || true)
[ -n "$log" ] || fail "kein Protokoll in /var/log/qv_Inbridge"
[ "$(stat -c %U "$log")" = qv-inbridge ] || fail "$log gehört nicht qv-inbridge"
grep -q "Erfolgreich am ELO Indexserver angemeldet" "$log" || fail "$log zeigt keinen Lauf"
for file in /var/lib/qv_Inbridge/*; do
  [ "$(stat -c %U "$file")" = qv-inbridge ] || fail "$file gehört nicht qv-inbridge"
done

echo "-- the sandbox of the running service"
sandbox_in_effect

echo "-- systemctl stop"
stop_in_time

echo "-- the sandbox refuses a temporary folder outside the service's folders"
outside=/srv/qv-outside
install -d -o qv-inbridge -g qv-inbridge -m 700 "$outside"
# Outside the unit the service's user may write there.
as_service mkdir "$outside/probe" || fail "qv-inbridge darf auch außerhalb der Unit nicht in $outside schreiben"
rmdir "$outside/probe"
set_config "s|<TempFileFolder>[^<]*</TempFileFolder>|<TempFileFolder>$outside/temp</TempFileFolder>|"
one_pass
stop_in_time
status
grep "schreibgeschützt" <<<"$status_text" ||
  { echo "$status_text"; fail "--status nennt kein schreibgeschütztes Dateisystem für $outside/temp"; }
[ "$status_code" = 1 ] || fail "--status antwortete $status_code statt 1"
[ ! -e "$outside/temp" ] || fail "der Dienst konnte $outside/temp anlegen"

echo "-- a drop-in with ReadWritePaths opens it"
mkdir -p "/etc/systemd/system/$unit.d"
printf '[Service]\nReadWritePaths=%s\n' "$outside" >"/etc/systemd/system/$unit.d/outside.conf"
systemctl daemon-reload
one_pass
stop_in_time
status
if grep -q "schreibgeschützt" <<<"$status_text"; then
  echo "$status_text"; fail "trotz ReadWritePaths=$outside ist der Ordner schreibgeschützt"
fi
# The elements are all done: the pass finds nothing and has no error.
[ "$status_code" = 0 ] || { echo "$status_text"; fail "--status antwortete $status_code statt 0"; }
[ "$(stat -c %U "$outside/temp" 2>/dev/null)" = qv-inbridge ] || fail "der Dienst hat $outside/temp nicht angelegt"

echo "-- a start failure reaches the journal: standard error and the system log"
mv "$config" "$config.away"
systemctl start "$unit"
for _ in $(seq 100); do systemctl -q is-failed "$unit" && break; sleep 0.1; done
systemctl -q is-failed "$unit" || fail "ohne Config.xml ist der Dienst nicht fehlgeschlagen"
journalctl -u "$unit" -t qv_Inbridge_service --no-pager -o cat |
  grep -F "Die Datei: $config wurde nicht gefunden" ||
  fail "die Meldung auf stderr fehlt im Journal"
journalctl -u "$unit" -t qv_Inbridge --no-pager -o cat |
  grep -F "Die Datei: $config wurde nicht gefunden" ||
  fail "der Eintrag im Systemprotokoll (syslog) fehlt im Journal"
mv "$config.away" "$config"
echo "-- the package under systemd passed"
INSIDE
