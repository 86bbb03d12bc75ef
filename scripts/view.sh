#!/usr/bin/env bash
# The main command: installs what the machine lacks, builds, and starts kavloview (arguments go
# to it). Without a display it writes snapshots instead and says where: one of each gallery
# scene, or, when arguments are given, one of what they ask for. kavloview draws those into an
# offscreen context: no X server is needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"

KAVLO_BUILD_QUIET="${KAVLO_BUILD_QUIET:-1}" bash "$root/scripts/build.sh" "$build"

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/kavloview" "$@"
fi
out="$build/snapshots"
mkdir -p "$out"
if [ $# -gt 0 ]; then
  "$build/kavloview" --snapshot "$out/view.png" --size 640x480 "$@"
  echo "No display: wrote the snapshot to $out/view.png."
  exit 0
fi
written=()
for scene in $("$build/kavloview" --scenes); do
  "$build/kavloview" --snapshot "$out/$scene.png" --scene "$scene" --size 640x480
  written+=("$scene.png")
done
echo "No display: wrote the gallery snapshots to $out (${written[*]})."
