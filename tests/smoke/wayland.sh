#!/usr/bin/env bash
# Smoke test of the Linux program on Wayland: a headless Weston of its own, the program on Qt's Wayland platform.
#
#   tests/smoke/wayland.sh DRIVEN_PROGRAM
#
# DRIVEN_PROGRAM is the program with the tests' input channel (driven_main.cpp), since a headless compositor injects
# no keys. With a saved position and text, the program starts in the Expanded layout; F4, F3, F2 and F1 go through
# the four layouts, each of which must refill the one window in place (the same native window, the only one shown,
# at the new layout's size); its title bar offers Minimize and Close but no Maximize, and Qt draws no frame of its
# own that would. Closed, the program must exit with 0 and leave the position as it was saved (the compositor
# places the window and tells no one where), the text, and the layout chosen last. A second start ended by SIGTERM
# must save the position unchanged too.
#
# Every wait is bounded; the compositor and the program go away on every path out.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DRIVEN_PROGRAM" >&2
  exit 2
fi
program=$1

fail() {
  echo "wayland: FAIL: $*" >&2
  exit 1
}
note() { echo "wayland: $*"; }

command -v weston >/dev/null || fail "weston is missing; run scripts/install-deps native"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
  fail "Qt's Wayland platform is missing (qt6-wayland); run scripts/install-deps native"
[ -x "$program" ] || fail "no program at $program"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-wayland.XXXXXX")
weston_pid=""
app_pid=""

stop() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  exec 5>&-
  stop "$app_pid"
  stop "$weston_pid"
  if [ $status -ne 0 ]; then
    for log in program.err weston.log; do
      [ -s "$work/$log" ] && { echo "wayland: $log:" >&2; sed 's/^/  /' "$work/$log" >&2; }
    done
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

wait_for() {
  local seconds=$1 what=$2
  shift 2
  local i
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then fail "the program ended while waiting for $what"; fi
    sleep 0.1
  done
  fail "no $what within $seconds s"
}

# ---- The compositor ----
mkdir -p "$work/runtime" "$work/config/Kestrane"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
unset DISPLAY
socket=wayland-zarvo
weston --backend=headless-backend.so --use-pixman --socket=$socket --width=1280 --height=800 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for 15 "Weston's socket" test -S "$XDG_RUNTIME_DIR/$socket"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
note "weston on $WAYLAND_DISPLAY"

# ---- Settings: the Expanded layout, a position and a text ----
conf=$XDG_CONFIG_HOME/Kestrane/ZarvoAddress.conf
cat >"$conf" <<'EOF'
[HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress]

[HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress\Settings]
"Options"=dword:00300fe7
"X"=dword:000000c8
"Y"=dword:00000096
"LastConversion"="808000"
EOF
dword() { sed -n "s/^\"$1\"=dword:\([0-9a-fA-F]\{8\}\)\$/\1/p" "$conf"; }
# check_settings LAYOUT: the position as saved (200,150), the text, and the layout chosen last.
check_settings() {
  local x_pos y_pos options
  x_pos=$(dword X) y_pos=$(dword Y) options=$(dword Options)
  [ "$x_pos,$y_pos" = "000000c8,00000096" ] || fail "the position saved is $((16#${x_pos:-0})),$((16#${y_pos:-0})), not the 200,150 it was"
  grep -qxF '"LastConversion"="808000"' "$conf" || fail "LastConversion is not \"808000\": $(grep LastConversion "$conf" || echo missing)"
  [ $(((16#$options >> 20) & 0xF)) -eq "$1" ] || fail "Options $options does not hold the layout $1 chosen last"
}

# ---- The program, with its input channel on a FIFO ----
start_program() {
  : >"$work/out"
  rm -f "$work/in"
  mkfifo "$work/in"
  "$program" <"$work/in" >>"$work/out" 2>>"$work/program.err" &  # appending: the test empties it between questions
  app_pid=$!
  exec 5>"$work/in"
}
ask() { echo "$1" >&5; }
# answered WORD: the last answer starting with WORD, once it has come.
answered() { answer=$(grep -a "^$1 " "$work/out" | tail -n 1) && [ -n "$answer" ]; }
window_now() {
  : >"$work/out"
  ask window
  local i
  for ((i = 0; i < 20; i++)); do answered window && return 0; sleep 0.05; done
  return 1
}
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
await_exit() {
  local status=0
  wait_for 10 "exit after $1" exited
  wait "$app_pid" || status=$?
  app_pid=""
  exec 5>&-
  [ "$status" -eq 0 ] || fail "the program exited with $status after $1"
  note "$1 ended the program with 0"
}

start_program
wait_for 15 "first window" window_now
read -r _ first_id size shown <<<"$answer"
note "first window $first_id, $size"
[ "$shown" -eq 1 ] || fail "$shown windows are shown, not one"
: >"$work/out"
ask title
wait_for 5 "answer about the title bar" answered title
read -r _ frame buttons <<<"$answer"
[ "$frame" -eq 0 ] || fail "Qt draws a frame of its own (${frame} pixels high), whose title bar offers Maximize"
[ "$buttons" = "Minimize Close" ] || fail "the title bar offers \"$buttons\", not Minimize and Close"
note "title bar: $buttons"

# ---- The four layouts, one window ----
for key in F4 F3 F2 F1; do
  before=$size
  ask "key $key"
  switched() { window_now && read -r _ id size shown <<<"$answer" && [ "$size" != "$before" ]; }
  wait_for 10 "layout of $key" switched
  [ "$id" = "$first_id" ] || fail "$key put the layout in a new window ($id, not $first_id): the window jumps"
  [ "$shown" -eq 1 ] || fail "after $key, $shown windows are shown"
  note "$key: $size in the same window"
done

ask close
await_exit "the close button"
check_settings 3
note "settings kept: X 200, Y 150, LastConversion \"808000\", the Expanded layout"

# ---- Ended from outside, without a switch ----
start_program
wait_for 15 "first window of the second run" window_now
kill -TERM "$app_pid"
await_exit SIGTERM
check_settings 3
note "PASS"
