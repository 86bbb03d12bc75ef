# Sourced: starts Xvfb on a display it finds free itself, with GLX, a 24-bit screen 0 and an
# 8-bit PseudoColor screen 1, and exports DISPLAY. kavlo_stop_xvfb ends it.
kavlo_start_xvfb() {
  local fdfile log i n
  fdfile=$(mktemp)
  log=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -screen 1 640x480x8 +extension GLX -nolisten tcp -noreset \
    3>"$fdfile" >"$log" 2>&1 &
  KAVLO_XVFB_PID=$!
  for i in $(seq 1 200); do
    n=$(head -n 1 "$fdfile" 2>/dev/null)
    if [ -n "$n" ]; then
      export DISPLAY=":$n"
      rm -f "$fdfile" "$log"
      return 0
    fi
    if ! kill -0 "$KAVLO_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "Xvfb did not start" >&2
  cat "$log" >&2
  rm -f "$fdfile" "$log"
  return 1
}

kavlo_stop_xvfb() {
  if [ -n "${KAVLO_XVFB_PID:-}" ]; then
    kill "$KAVLO_XVFB_PID" 2>/dev/null || true
    wait "$KAVLO_XVFB_PID" 2>/dev/null || true
  fi
}
