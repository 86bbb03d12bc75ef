#!/usr/bin/env bash
# Writes the pictures the README shows: a 320 x 240 snapshot of each gallery scene and of the
# Stanford bunny into doc/pictures/, by kavloview itself (which makes its own virtual X server
# when there is no display). Builds first if needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
out="$root/doc/pictures"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KAVLO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$out"
# 75 steps of 1/30 s: the logo has flown together, the shapes and the terrain have turned a little.
for scene in $("$build/kavloview" --scenes); do
  "$build/kavloview" --snapshot "$out/$scene.png" --size 320x240 --frames 75 --scene "$scene"
done
# The bunny comes from the shared models beside the repository, when they are there; its
# reader reports the model's unused vertices, which do not matter for the picture.
bunny="$root/../shared/models/stanford-bunny.obj"
if [ -f "$bunny" ]; then
  "$build/kavloview" --snapshot "$out/bunny.png" --size 320x240 --frames 0 "$bunny" >/dev/null
fi
ls -l "$out"
