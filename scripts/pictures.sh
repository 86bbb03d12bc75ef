#!/usr/bin/env bash
# Writes the pictures the README shows into doc/pictures/, 320 x 240 snapshots by kavloview
# itself (offscreen, so no display is needed): each gallery scene, the Stanford bunny, and the
# cow written as PLY by assimp's tool at picture time and read back through kavloimport.
# Builds first if needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
out="$root/doc/pictures"
shared="$root/../shared/models"

KAVLO_BUILD_QUIET="${KAVLO_BUILD_QUIET:-1}" bash "$root/scripts/build.sh" "$build"
mkdir -p "$out"
# 75 steps of 1/30 s: the logo has flown together, the shapes and the terrain have turned a little.
for scene in $("$build/kavloview" --scenes); do
  "$build/kavloview" --snapshot "$out/$scene.png" --size 320x240 --frames 75 --scene "$scene"
done
# The models come from the shared models beside the repository, when they are there; the
# bunny's reader reports the model's unused vertices, which do not matter for the picture.
if [ -f "$shared/stanford-bunny.obj" ]; then
  "$build/kavloview" --snapshot "$out/bunny.png" --size 320x240 --frames 0 "$shared/stanford-bunny.obj" >/dev/null
fi
if [ -f "$shared/cow.obj" ] && command -v assimp >/dev/null; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  assimp export "$shared/cow.obj" "$tmp/cow.ply" >/dev/null
  "$build/kavloview" --snapshot "$out/cow.png" --size 320x240 --frames 0 "$tmp/cow.ply"
fi
ls -l "$out"
