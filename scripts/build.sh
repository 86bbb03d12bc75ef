#!/usr/bin/env bash
# The one build prelude of the scripts: installs what the machine lacks (setup.sh), configures
# and builds one tree. KAVLO_CMAKE_ARGS adds to every configure.
#   scripts/build.sh <build dir> [extra cmake arguments ...]
# Set KAVLO_BUILD_QUIET=1 to keep the build's own output off the terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ${KAVLO_CMAKE_ARGS:-} >/dev/null
if [ "${KAVLO_BUILD_QUIET:-0}" = 1 ]; then
  cmake --build "$dir" -j "$(nproc)" >/dev/null
else
  cmake --build "$dir" -j "$(nproc)"
fi
