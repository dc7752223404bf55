# Sourced by the scripts that need a private virtual display: starting Xvfb and stopping processes.

# stop_process PID: asks the process to end, waits up to 3 s, then kills it.
stop_process() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 60; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# start_xvfb DIR: starts Xvfb on a free display (Xvfb picks the number itself, so parallel runs never
# race for one), sets xvfb_pid and exports DISPLAY. On failure returns 1 with the reason in xvfb_error.
start_xvfb() {
  local dir=$1 i
  : >"$dir/display"
  # -noreset: no reset when the last client leaves, during which new clients are turned away.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 300; i++)); do
    if grep -q '^[0-9][0-9]*$' "$dir/display"; then
      export DISPLAY=":$(cat "$dir/display")"
      unset WAYLAND_DISPLAY QT_QPA_PLATFORM
      return 0
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      xvfb_error="Xvfb did not start: $(cat "$dir/xvfb.log")"
      return 1
    fi
    sleep 0.05
  done
  xvfb_error="no display number from Xvfb within 15 s"
  return 1
}
