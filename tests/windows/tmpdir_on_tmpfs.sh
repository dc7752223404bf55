#!/usr/bin/env bash
# A Windows test program run with TMPDIR on a tmpfs (the default on many systems) while the build,
# and the prefix every run copies, are on a disk: the run still gets its prefix, and passes.
#   tmpdir_on_tmpfs.sh WINE-RUN PROGRAM.exe [ARGS...]     (ZARVO_WINE_PRISTINE set, as for every test)
set -uo pipefail
runner=$1
shift
tmpfs=/dev/shm
if [ "$(stat -f -c %T "$tmpfs" 2>/dev/null)" != tmpfs ] || [ ! -w "$tmpfs" ]; then
  echo "no tmpfs to write to at $tmpfs: skipped"
  exit 77
fi
if [ "$(stat -c %d "$tmpfs")" = "$(stat -c %d "$ZARVO_WINE_PRISTINE")" ]; then
  echo "the build is on the same file system as $tmpfs: skipped"
  exit 77
fi
dir=$(mktemp -d "$tmpfs/zarvo-tmpdir.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
TMPDIR=$dir "$runner" "$@" >"$dir/output" 2>&1
status=$?
cat "$dir/output"
if [ $status -ne 0 ]; then
  echo "FAILED: the run ended with status $status"
  exit 1
fi
if grep -q '^cp: ' "$dir/output"; then
  echo "FAILED: the prefix was copied with errors"
  exit 1
fi
