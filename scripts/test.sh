#!/usr/bin/env bash
# The test command: set up the machine, build twice (build/ as shipped, build-asan/ with
# AddressSanitizer and UBSan), check that the sources keep the house style, start a virtual X
# server with GLX and run every suite through ctest in both builds. Extra arguments go to both
# ctest runs (for example -R vectors).
# KAVLO_SANITIZE=0 skips the memory-checked build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build}"
asan="${KAVLO_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$build"
# The sources stay in the house style.
bash "$root/scripts/format.sh" --check
if [ "${KAVLO_SANITIZE:-1}" != 0 ]; then
  bash "$root/scripts/build.sh" "$asan" -DKAVLO_SANITIZE=ON
fi

source "$root/scripts/xvfb.sh"
kavlo_start_xvfb
trap kavlo_stop_xvfb EXIT

status=0
echo "== plain build"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=1
if [ "${KAVLO_SANITIZE:-1}" != 0 ]; then
  echo "== memory-checked build (AddressSanitizer, UBSan, leaks)"
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" "$@" || status=1
fi
exit $status
