#!/usr/bin/env bash
# The library as installed into a scratch prefix: only the interface exported under its SONAME,
# and C programs built against it through the CMake package and through pkg-config.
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

# Through the CMake package.
build=$scratch/consumer
cmake -S "$source_dir/tests/libzarvo/consumer" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/consumer.log" 2>&1 ||
  { cat "$scratch/consumer.log" >&2; fail "the consumer project does not configure"; }
cmake --build "$build" >>"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log" >&2; fail "the consumer project does not build"; }
for program in with_shared with_static; do
  [ -x "$build/$program" ] && "$build/$program" >/dev/null || fail "$program built with the CMake package fails"
done
ldd "$build/with_shared" | grep -q "libzarvo.so.1 => $libdir" || fail "with_shared does not use the installed library"
if ldd "$build/with_static" | grep -q libzarvo; then fail "with_static needs the shared library"; fi

# Through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion zarvo)" = "$(sed -n 's/^#define ZARVO_VERSION_TEXT "\(.*\)"/\1/p' "$prefix/include/zarvo/zarvo.h")" ] ||
  fail "pkg-config gives version $(pkg-config --modversion zarvo)"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/tests/libzarvo/c_program.c" -o "$scratch/pc_shared" \
  $(pkg-config --cflags --libs zarvo) && LD_LIBRARY_PATH=$libdir "$scratch/pc_shared" >/dev/null ||
  fail "a C program built with pkg-config fails"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/tests/libzarvo/c_program.c" -o "$scratch/pc_static" \
  $(pkg-config --cflags zarvo) "$libdir/libzarvo.a" $(pkg-config --static --libs-only-l zarvo | sed 's/-lzarvo//') &&
  "$scratch/pc_static" >/dev/null || fail "a C program linked statically with pkg-config's libraries fails"

note "libzarvo.so.1: $(stat -L -c %s "$so") bytes as installed, $(strip -o "$scratch/stripped.so" "$so" && stat -c %s "$scratch/stripped.so") bytes stripped"
[ "$failures" -eq 0 ]
