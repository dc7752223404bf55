#!/usr/bin/env bash
# The runner when the starting prefix cannot be copied, here because no file may grow past 0 bytes (as
# when the disk is full): one line that says so, whatever the number of files, and a failed run in
# which the program never started.
#   failed_copy_check.sh WINE-RUN PROGRAM.exe     (ZARVO_WINE_PRISTINE set, as for every test)
set -uo pipefail
runner=$1
program=$2
# A write past the limit fails with "File too large" rather than ending the writer with SIGXFSZ.
output=$(trap '' XFSZ && ulimit -f 0 && exec "$runner" "$program" 2>&1)
status=$?
echo "$output"
fail() {
  echo "FAILED: $*"
  exit 1
}
[ $status -eq 125 ] || fail "the run ended with status $status, not the runner's own 125"
[ "$(wc -l <<<"$output")" -eq 1 ] || fail "the failed copy took $(wc -l <<<"$output") lines"
grep -Eq '^wine-run: cannot copy .+: .*File too large' <<<"$output" || fail "the line does not say what failed"
