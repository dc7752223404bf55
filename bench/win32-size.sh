#!/usr/bin/env bash
# Size of the stripped Release ZarvoAddress.exe next to the smallest dialog program built with
# the same compiler and flags (bench/minimal-win32). Not a test: prints the figures and the aim.
#   bench/win32-size.sh [ZarvoAddress.exe]     default: build/windows/ui/ZarvoAddress.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/ui/ZarvoAddress.exe}
aim=57344
[ -f "$exe" ] || { echo "win32-size: no program at $exe (build the windows preset first)" >&2; exit 1; }
command -v i686-w64-mingw32-gcc-posix >/dev/null || { echo "win32-size: run scripts/install-deps windows" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-size.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/bench/minimal-win32/build.sh" "$work/minimal.exe"

zarvo_size=$(stat -c %s "$exe")
minimal_size=$(stat -c %s "$work/minimal.exe")
awk -v z="$zarvo_size" -v m="$minimal_size" -v aim="$aim" 'BEGIN {
  printf "%-22s %10s\n", "", "bytes"
  printf "%-22s %10d\n", "ZarvoAddress.exe", z
  printf "%-22s %10d\n", "minimal dialog", m
  printf "%-22s %10.2f\n", "ratio", z / m
  printf "size: %s (at most %d bytes)\n", z <= aim ? "within the aim" : "ABOVE the aim", aim
}'
