#!/usr/bin/env bash
# The runner, given a program that reports every test passed and then crashes on its first run
# only: the run passes, and the log and the notes file say that it crashed and ran again.
#   rerun_check.sh WINE-RUN CRASH-ONCE.exe
set -uo pipefail
runner=$1
program=$2
rm -f "$program.ran"
notes=$(mktemp) || exit 1
trap 'rm -f "$notes" "$program.ran"' EXIT
output=$(ZARVO_WINE_NOTES=$notes "$runner" "$program" 2>&1)
status=$?
echo "$output"
fail() {
  echo "FAILED: $*"
  exit 1
}
[ $status -eq 0 ] || fail "the run ended with status $status"
[ -f "$program.ran" ] || fail "the program never ran"
[ "$(grep -c 'PASSED' <<<"$output")" -eq 2 ] || fail "the program did not run twice"
grep -q 'wine-run: Wine crashed (exit status [0-9]*) after .* reported every test passed; running it once more' <<<"$output" ||
  fail "the log does not say that Wine crashed"
grep -q 'crashed' "$notes" && grep -q 'the second run ended with status 0' "$notes" || fail "the notes say: $(cat "$notes")"
