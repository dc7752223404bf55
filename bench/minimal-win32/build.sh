#!/usr/bin/env bash
# Builds the minimal dialog program with the Windows program's compiler and release flags:
#   bench/minimal-win32/build.sh OUTPUT.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: build.sh OUTPUT.exe}
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-minimal.XXXXXX")
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-windres -O coff "$here/minimal_dialog.rc" "$work/minimal_dialog.res.o"
i686-w64-mingw32-gcc-posix -O3 -mwindows -ffunction-sections -fdata-sections -Wl,--gc-sections -static -s \
  "$here/minimal_dialog.c" "$work/minimal_dialog.res.o" -o "$out"
