# Shared by scripts/demo and scripts/screenshots: a fresh folder with the
# sample David store and the sample Config.xml, and the Indexserver stand-in
# on a free loopback port that the configuration points at.
#
#   . scripts/lib-sample.sh
#   sample_prepare WORK_FOLDER      # sets $base (the stand-in's address) and $standin (its PID)
#   sample_stop_standin

sample_prepare() {
  local work=$1
  cp -r tests/fixtures/david-store "$work/david-store"
  mkdir -p "$work/ix-data"
  "$repo/build/bin/ix-standin" --listen 127.0.0.1:0 --data "$work/ix-data" \
    >"$work/ix-standin.out" 2>"$work/ix-standin.err" &
  standin=$!
  base=
  for _ in $(seq 100); do
    base=$(head -n 1 "$work/ix-standin.out" 2>/dev/null || true)
    [ -n "$base" ] && break
    sleep 0.1
  done
  if [ -z "$base" ]; then
    echo "ix-standin ist nicht gestartet:" >&2
    cat "$work/ix-standin.err" >&2
    return 1
  fi
  # The sample configuration names port 9090; point it at the stand-in.
  sed "s|http://127.0.0.1:9090|$base|g" packaging/Config.xml >"$work/Config.xml"
  chmod 600 "$work/Config.xml"
}

sample_stop_standin() {
  kill "$standin" 2>/dev/null || true
  wait "$standin" 2>/dev/null || true
}
