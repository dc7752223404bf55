#!/usr/bin/env bash
# Start-up of the Windows program under Wine next to the smallest dialog program
# (bench/minimal-win32), on one private virtual display and one Wine prefix: the time from
# `wine PROGRAM.exe` until its window is mapped, as the X server reports it (bench/wait_mapped.c).
# The two run in turns after a warm-up; the medians and their ratio are printed.
#   bench/wine-startup.sh [ZarvoAddress.exe [RUNS]]
# Defaults: build/windows/ui/ZarvoAddress.exe, 15 runs. Not a test; the aim is 1.2 or less.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$root/build/windows/ui/ZarvoAddress.exe}")
runs=${2:-15}
wait_mapped=$root/build/linux/bench/wait-mapped
aim=1.2

die() {
  echo "wine-startup: $*" >&2
  exit 1
}
[ -f "$exe" ] || die "no program at $exe (build the windows preset first)"
[ -x "$wait_mapped" ] || die "no $wait_mapped (build the linux preset first)"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
for tool in wine wineserver wineboot Xvfb; do command -v $tool >/dev/null || die "$tool is missing; run scripts/install-deps"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-wine-startup.XXXXXX")
xvfb_pid=""
# shellcheck source=../scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  wineserver -k >/dev/null 2>&1 || true
  stop_process "$xvfb_pid"
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start_xvfb "$work" || die "$xvfb_error"
"$root/bench/minimal-win32/build.sh" "$work/minimal.exe"
cp "$exe" "$work/ZarvoAddress.exe"
wineboot -i >/dev/null 2>&1 || die "wineboot failed"
wineserver -w
# One server for every run, as on a desktop where Wine is already running.
wineserver -p || die "the Wine server did not start"

run_once() { "$wait_mapped" "$1" wine "$2" >>"$3" || die "$2 showed no window \"$1\""; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Warm-up, not counted: the file cache, and the program's first settings.
run_once "Zarvo Address" "$work/ZarvoAddress.exe" /dev/null
run_once "Minimal Dialog" "$work/minimal.exe" /dev/null
: >"$work/zarvo.txt"
: >"$work/minimal.txt"
for ((r = 0; r < runs; r++)); do
  run_once "Zarvo Address" "$work/ZarvoAddress.exe" "$work/zarvo.txt"
  run_once "Minimal Dialog" "$work/minimal.exe" "$work/minimal.txt"
done
zt=$(median <"$work/zarvo.txt")
mt=$(median <"$work/minimal.txt")
awk -v zt="$zt" -v mt="$mt" -v runs="$runs" -v aim="$aim" 'BEGIN {
  printf "wine PROGRAM.exe until its window is mapped; median of %d runs each, in turns, Xvfb\n", runs
  printf "%-22s %10s\n", "", "ms"
  printf "%-22s %10.1f\n", "ZarvoAddress.exe", zt * 1000
  printf "%-22s %10.1f\n", "minimal dialog", mt * 1000
  printf "%-22s %10.2f\n", "ratio", zt / mt
  printf "start-up: %s (at most %.1f times the minimal dialog)\n", zt / mt <= aim ? "within the aim" : "ABOVE the aim", aim
}'
