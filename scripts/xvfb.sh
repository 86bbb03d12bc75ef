# Sourced: starts Xvfb on a free display with GLX, a 24-bit screen 0 and an 8-bit PseudoColor
# screen 1, and exports DISPLAY. kavlo_stop_xvfb ends it.
kavlo_start_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -screen 1 640x480x8 +extension GLX -nolisten tcp -noreset \
    >/tmp/kavlo-xvfb-$n.log 2>&1 &
  KAVLO_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    if [ -e "/tmp/.X11-unix/X${n}" ]; then return 0; fi
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  cat "/tmp/kavlo-xvfb-$n.log" >&2
  return 1
}

kavlo_stop_xvfb() {
  if [ -n "${KAVLO_XVFB_PID:-}" ]; then
    kill "$KAVLO_XVFB_PID" 2>/dev/null || true
    wait "$KAVLO_XVFB_PID" 2>/dev/null || true
  fi
}
