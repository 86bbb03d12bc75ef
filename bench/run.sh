#!/usr/bin/env bash
# Builds the project and runs every benchmark under a virtual X server; each prints its ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
KAVLO_BUILD_QUIET=1 bash "$root/scripts/build.sh" "$build"
source "$root/scripts/xvfb.sh"
kavlo_start_xvfb
trap kavlo_stop_xvfb EXIT
echo "== view" && tclsh "$root/bench/view/frames.tcl" "$build"
# A benchmark with a run.sh of its own takes the source and build trees; the others take the
# build tree.
for b in "$root"/bench/*/bench.tcl; do
  dir="$(dirname "$b")"
  echo "== $(basename "$dir")"
  if [ -f "$dir/run.sh" ]; then
    bash "$dir/run.sh" "$root" "$build"
  else
    tclsh "$b" "$build"
  fi
done
