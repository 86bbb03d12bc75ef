#!/usr/bin/env bash
# The test command: set up the machine, build, start a virtual X server with GLX, run every
# suite through ctest. Extra arguments go to ctest (for example -R vectors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KAVLO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"

source "$root/scripts/xvfb.sh"
kavlo_start_xvfb
trap kavlo_stop_xvfb EXIT

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
