# A minimal Debian system with systemd for scripts/check-package's container
# test, made by debootstrap from this machine's Debian mirror and kept in the
# user's cache folder. Its name holds a fingerprint of what it is made of
# (the mirror's sources, the packages, the recipe below), so that another
# package list gives another image; images unused for 30 days are removed.
#
#   . scripts/lib-debian-base.sh
#   debian_base_image PACKAGE...    # sets $debian_base (the image's root folder)
#
# Needs root, debootstrap and systemd-nspawn (scripts/setup installs them).

# Raise when the recipe below changes in a way the fingerprint cannot see.
debian_base_recipe=1
debian_base_cache=${XDG_CACHE_HOME:-$HOME/.cache}/qv_Inbridge/debian-base

debian_base_fail() { echo "check-package: $*" >&2; exit 1; }

# The apt sources of this machine, copied into the image, and the mirror and
# suite debootstrap starts from: the first of the file.
debian_base_sources() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    debian_sources_file=/etc/apt/sources.list.d/debian.sources
    debian_mirror=$(awk '$1 == "URIs:" {print $2; exit}' "$debian_sources_file")
    debian_suite=$(awk '$1 == "Suites:" {print $2; exit}' "$debian_sources_file")
  elif [ -f /etc/apt/sources.list ]; then
    debian_sources_file=/etc/apt/sources.list
    debian_mirror=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $2; exit}' "$debian_sources_file")
    debian_suite=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $3; exit}' "$debian_sources_file")
  fi
  [ -n "${debian_mirror:-}" ] && [ -n "${debian_suite:-}" ] ||
    debian_base_fail "Kein Debian-Spiegel in /etc/apt/sources.list.d/debian.sources oder /etc/apt/sources.list gefunden."
}

debian_base_image() {
  local packages key image
  packages=$(printf '%s\n' "$@" | sort -u | tr '\n' ' ')
  debian_base_sources
  key=$( { echo "recipe $debian_base_recipe"; dpkg --print-architecture
           echo "suite $debian_suite mirror $debian_mirror"; cat "$debian_sources_file"
           echo "packages $packages"; } | sha256sum | cut -c1-16)
  image=$debian_base_cache/$debian_suite-$key
  mkdir -p "$debian_base_cache"
  # Two checks at once (two clones) build the image once; a build cut short
  # is removed by the next one.
  exec 9>"$debian_base_cache/.lock"
  flock 9
  rm -rf "$debian_base_cache"/.build.*
  [ -d "$image" ] || debian_base_build "$image" "$packages"
  touch "$image"
  find "$debian_base_cache" -mindepth 1 -maxdepth 1 -type d -mtime +30 -exec rm -rf {} +
  exec 9>&-
  debian_base=$image/root
  echo "the Debian image: $image"
}

# debootstrap gives the base with systemd; apt in the image then brings it
# up to date from the same sources as this machine's and installs the rest.
# The image is made in a folder of its own and renamed when it is complete.
debian_base_build() { # IMAGE "PACKAGE ..."
  local image=$1 packages=$2 build
  echo "building the Debian image $(basename "$image") ($debian_suite from $debian_mirror, once)"
  build=$(mktemp -d "$debian_base_cache/.build.XXXXXX")
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus \
    "$debian_suite" "$build/root" "$debian_mirror" >"$build/debootstrap.log" 2>&1 || {
    tail -n 20 "$build/debootstrap.log" >&2
    debian_base_fail "debootstrap konnte das Debian-Abbild nicht anlegen (Spiegel $debian_mirror, Protokoll: $build/debootstrap.log)."
  }
  rm -f "$build/root/etc/apt/sources.list"
  cp "$debian_sources_file" "$build/root$debian_sources_file"
  # shellcheck disable=SC2086 # the package names are single words
  systemd-nspawn -D "$build/root" --register=no --keep-unit --settings=no --link-journal=no \
    --pipe -q -E DEBIAN_FRONTEND=noninteractive -- /bin/sh -c '
      set -e
      apt-get update -q
      apt-get upgrade -y -q
      apt-get install -y -q --no-install-recommends "$@"
      apt-get clean
      rm -rf /var/lib/apt/lists/*' sh $packages >"$build/apt.log" 2>&1 || {
    tail -n 20 "$build/apt.log" >&2
    debian_base_fail "apt konnte im Debian-Abbild nicht installieren: $packages(Protokoll: $build/apt.log)."
  }
  # Every boot makes a machine id of its own.
  : >"$build/root/etc/machine-id"
  rm -f "$build/root/var/lib/dbus/machine-id"
  mv "$build" "$image"
}
