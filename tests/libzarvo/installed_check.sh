#!/usr/bin/env bash
# The library as installed into a scratch prefix: only the interface exported under its SONAME,
# and C programs built against it through the CMake package and through pkg-config (consumers.sh).
#
#   tests/libzarvo/installed_check.sh BINARY_DIR SOURCE_DIR SCRATCH
set -euo pipefail
binary_dir=$1
source_dir=$2
scratch=$3

failures=0
fail() {
  echo "installed-check: FAIL: $*" >&2
  failures=$((failures + 1))
}
note() { echo "installed-check: $*"; }

rm -rf "$scratch"
prefix=$scratch/prefix
for component in libzarvo1 libzarvo-dev; do
  cmake --install "$binary_dir" --prefix "$prefix" --component "$component" >/dev/null
done

so=$(find "$prefix" -name 'libzarvo.so.1' | head -n 1)
[ -n "$so" ] || { echo "installed-check: FAIL: no libzarvo.so.1 installed" >&2; exit 1; }
libdir=$(dirname "$so")
soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzarvo.so.1 ] || fail "SONAME is '$soname'"
exported=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TDBRW]$/ { print $3 }' | sed 's/@.*//' | sort)
others=$(grep -v '^zarvo_' <<<"$exported" || true)
[ -z "$others" ] || fail "exports beside the interface: $(tr '\n' ' ' <<<"$others")"
declared=$(grep '^ZARVO_API ' "$source_dir/libzarvo/include/zarvo/zarvo.h" | grep -o 'zarvo_[a-z_0-9]*(' | tr -d '(' | sort)
[ "$exported" = "$declared" ] || fail "exported and declared differ: $(diff <(echo "$declared") <(echo "$exported") | tr '\n' ' ')"
note "$(wc -l <<<"$exported") symbols exported, all of them the interface's"

"$source_dir/tests/libzarvo/consumers.sh" "$prefix" "$source_dir" "$scratch" || fail "programs built against it fail"

note "libzarvo.so.1: $(stat -L -c %s "$so") bytes as installed, $(strip -o "$scratch/stripped.so" "$so" && stat -c %s "$scratch/stripped.so") bytes stripped"
[ "$failures" -eq 0 ]
