#!/usr/bin/env bash
# Runs the widget benchmark; starts a virtual X server when there is no display.
set -euo pipefail
root="$1"; build="$2"
baseline="${3:-$build/bench/plio/plio_glx_baseline}"
benchlib="${4:-$build/bench/plio/libpliobench.so}"
if [ -z "${DISPLAY:-}" ]; then
  source "$root/scripts/xvfb.sh"
  kavlo_start_xvfb
  trap kavlo_stop_xvfb EXIT
fi
tclsh8.6 "$root/bench/plio/bench.tcl" "$build" "$baseline" "$benchlib"
