#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the packages; installs nothing
# that is already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  tcl8.6 tcl8.6-dev tk8.6 tk8.6-dev
  libx11-dev libxmu-dev libgl-dev libglx-dev libopengl-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth xfonts-base ghostscript
  libglu1-mesa-dev khronos-api python3
  clang clang-format libfuzzer-14-dev libclang-rt-14-dev valgrind groff-base man-db
  libtinyobjloader-dev assimp-utils libassimp-dev
  libegl-dev libegl-mesa0
  tkdnd libtk-img tcl-thread
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg (an unattended upgrade, a second set-up) may hold the package locks: wait
# for it, up to ten minutes, instead of failing. dpkg's own lock has apt's timeout; the lists and
# archive locks have none, so a run refused for a lock is tried again.
apt_waiting() {
  local log tries=0
  log=$(mktemp)
  while true; do
    if $sudo apt-get -o DPkg::Lock::Timeout=600 "$@" >"$log" 2>&1; then
      cat "$log"; rm -f "$log"; return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'Unable to acquire the dpkg' "$log" ||
       [ $tries -ge 200 ]; then
      cat "$log" >&2; rm -f "$log"; return 1
    fi
    [ $tries -eq 0 ] && echo "setup: another package manager holds the lock; waiting for it"
    tries=$((tries + 1))
    sleep 3
  done
}
apt_waiting update -qq
apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
