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
  clang libfuzzer-14-dev libclang-rt-14-dev valgrind groff-base man-db
  libtinyobjloader-dev assimp-utils libassimp-dev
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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
