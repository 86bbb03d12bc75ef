#!/usr/bin/env bash
# The main command: installs what the machine lacks, builds, and starts kavloview (arguments go
# to it). Without a display it writes a snapshot of each gallery scene instead and says where.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KAVLO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/kavloview" "$@"
fi
out="$build/snapshots"
mkdir -p "$out"
for scene in logo shapes terrain; do
  "$build/kavloview" --snapshot "$out/$scene.png" --scene "$scene" --size 640x480 "$@"
done
echo "No display: wrote the gallery snapshots to $out (logo.png, shapes.png, terrain.png)."
