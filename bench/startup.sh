#!/usr/bin/env bash
# Start-up benchmark of the Linux program next to a minimal Qt dialog, on one virtual display:
# the time from starting the process until its first window is on screen and drawn, and the peak
# memory (resident set) by then; the median of N runs of each, taken in turns.
#
#   bench/startup.sh [ZARVO_ADDRESS MINIMAL_QT_DIALOG [RUNS]]
#
# Defaults: the programs of build/linux, 21 runs. Both report the moment they are shown through
# ZARVO_REPORT_SHOWN=1 (a line "shown <microseconds since the epoch>" on stderr). Not a test: it prints
# the figures and the ratios, and the aim of at most 1.3 times the minimal dialog on both.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
zarvo=${1:-$root/build/linux/ui/zarvo-address}
minimal=${2:-$root/build/linux/bench/minimal-qt-dialog}
runs=${3:-21}
aim=1.3

die() {
  echo "startup: $*" >&2
  exit 1
}
for program in "$zarvo" "$minimal"; do
  [ -x "$program" ] || die "no program at $program (build the linux preset first)"
done
command -v Xvfb >/dev/null || die "Xvfb is missing; run scripts/install-deps native"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-startup.XXXXXX")
xvfb_pid=""
app_pid=""
# shellcheck source=../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_process "$app_pid"
  stop_process "$xvfb_pid"
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start_xvfb "$work" || die "$xvfb_error"
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime ZARVO_REPORT_SHOWN=1

# run_once PROGRAM: prints "<microseconds to shown> <peak resident KiB by then>".
run_once() {
  local program=$1 start line shown_us peak i
  : >"$work/err"
  start=${EPOCHREALTIME/[.,]/}
  "$program" 2>"$work/err" >/dev/null &
  app_pid=$!
  line=""
  for ((i = 0; i < 2000; i++)); do
    line=$(grep -m1 '^shown [0-9]*$' "$work/err" || true)
    [ -n "$line" ] && break
    kill -0 "$app_pid" 2>/dev/null || die "$program ended before showing a window: $(cat "$work/err")"
    sleep 0.01
  done
  [ -n "$line" ] || die "$program showed no window within 20 s"
  peak=$(awk '/^VmHWM:/{print $2}' "/proc/$app_pid/status")
  stop_process "$app_pid"
  app_pid=""
  shown_us=${line#shown }
  echo "$((shown_us - start)) $peak"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run of each first, not counted: it fills the file cache and lets the program create its settings.
run_once "$zarvo" >/dev/null
run_once "$minimal" >/dev/null
: >"$work/zarvo.txt"
: >"$work/minimal.txt"
for ((r = 0; r < runs; r++)); do
  run_once "$zarvo" >>"$work/zarvo.txt"
  run_once "$minimal" >>"$work/minimal.txt"
done

zarvo_time=$(cut -d' ' -f1 "$work/zarvo.txt" | median)
zarvo_peak=$(cut -d' ' -f2 "$work/zarvo.txt" | median)
minimal_time=$(cut -d' ' -f1 "$work/minimal.txt" | median)
minimal_peak=$(cut -d' ' -f2 "$work/minimal.txt" | median)

awk -v zt="$zarvo_time" -v zp="$zarvo_peak" -v mt="$minimal_time" -v mp="$minimal_peak" -v runs="$runs" -v aim="$aim" '
function verdict(r) { return r <= aim ? "within the aim" : "ABOVE the aim" }
BEGIN {
  printf "Start until the first window is shown and drawn; median of %d runs each, Xvfb, no window manager\n", runs
  printf "%-20s %14s %18s\n", "", "time (ms)", "peak RSS (MiB)"
  printf "%-20s %14.1f %18.1f\n", "zarvo-address", zt / 1000, zp / 1024
  printf "%-20s %14.1f %18.1f\n", "minimal Qt dialog", mt / 1000, mp / 1024
  printf "%-20s %14.2f %18.2f\n", "ratio", zt / mt, zp / mp
  printf "time: %s, memory: %s (at most %.1f times the minimal dialog)\n", verdict(zt / mt), verdict(zp / mp), aim
}'
