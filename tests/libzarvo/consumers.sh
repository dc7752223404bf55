#!/usr/bin/env bash
# Programs built against an installed libzarvo as anyone builds them: c_program.c through the CMake
# package (the consumer/ project) and through pkg-config, each with the shared and the static library,
# and run against the libraries under PREFIX. Says what fails and exits with 1 then.
#
#   tests/libzarvo/consumers.sh PREFIX SOURCE_DIR SCRATCH
set -euo pipefail
prefix=$1
source_dir=$2
scratch=$3

failures=0
fail() {
  echo "consumers: FAIL: $*" >&2
  failures=$((failures + 1))
}

so=$(find "$prefix" -name 'libzarvo.so.1' | head -n 1)
[ -n "$so" ] || { echo "consumers: FAIL: no libzarvo.so.1 under $prefix" >&2; exit 1; }
libdir=$(dirname "$so")
mkdir -p "$scratch"

# Through the CMake package.
build=$scratch/consumer
cmake -S "$source_dir/tests/libzarvo/consumer" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/consumer.log" 2>&1 ||
  { cat "$scratch/consumer.log" >&2; fail "the consumer project does not configure"; }
cmake --build "$build" >>"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log" >&2; fail "the consumer project does not build"; }
for program in with_shared with_static; do
  [ -x "$build/$program" ] && "$build/$program" >/dev/null || fail "$program built with the CMake package fails"
done
# The library the loader picks, compared as real paths (the prefix may lie under a symbolic link).
used=$(ldd "$build/with_shared" | sed -n 's/^[[:space:]]*libzarvo\.so\.1 => \(.*\) (0x.*$/\1/p')
[ -n "$used" ] && [ "$(realpath "$(dirname "$used")")" = "$(realpath "$libdir")" ] ||
  fail "with_shared does not use the library in $libdir: $(ldd "$build/with_shared" | grep libzarvo || echo 'no libzarvo')"
if ldd "$build/with_static" | grep libzarvo >/dev/null; then fail "with_static needs the shared library"; fi

# Through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
header=$(pkg-config --variable=includedir zarvo)/zarvo/zarvo.h
[ "$(pkg-config --modversion zarvo)" = "$(sed -n 's/^#define ZARVO_VERSION_TEXT "\(.*\)"/\1/p' "$header")" ] ||
  fail "pkg-config gives version $(pkg-config --modversion zarvo), $header another"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/tests/libzarvo/c_program.c" -o "$scratch/pc_shared" \
  $(pkg-config --cflags --libs zarvo) && LD_LIBRARY_PATH=$libdir "$scratch/pc_shared" >/dev/null ||
  fail "a C program built with pkg-config fails"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/tests/libzarvo/c_program.c" -o "$scratch/pc_static" \
  $(pkg-config --cflags zarvo) "$libdir/libzarvo.a" $(pkg-config --static --libs-only-l zarvo | sed 's/-lzarvo//') &&
  "$scratch/pc_static" >/dev/null || fail "a C program linked statically with pkg-config's libraries fails"

[ "$failures" -eq 0 ]
