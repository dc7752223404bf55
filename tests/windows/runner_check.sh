#!/usr/bin/env bash
# The Windows tests' runner (scripts/wine-run) in the cases that go wrong on some machines:
#   runner_check.sh tmpdir-on-tmpfs WINE-RUN PROGRAM.exe
#       TMPDIR on a tmpfs (the default on many systems) while the build, and the prefix every run
#       copies, are on a disk: the run still gets its prefix, and passes. Skipped (77) where the
#       two share a file system.
#   runner_check.sh crash-at-exit WINE-RUN CRASH-ONCE.exe
#       a program that reports every test passed and then crashes on its first run only: the run
#       passes, and the log and the notes file say that it crashed and ran again.
#   runner_check.sh failed-copy WINE-RUN PROGRAM.exe
#       the starting prefix cannot be copied, here because no file may grow past 0 bytes (as when
#       the disk is full): one line that says so, whatever the number of files, and a failed run
#       in which the program never started.
# ZARVO_WINE_PRISTINE names the starting prefix, as for every Windows test.
set -uo pipefail
check=$1
runner=$2
program=$3
output=""
status=0

fail() {
  echo "FAILED: $*"
  exit 1
}

# run [ENV=VALUE...]: the runner on the program, its output and status in output and status;
# files it writes may grow to file_size_limit blocks when that is set.
file_size_limit=""
run() {
  output=$(
    if [ -n "$file_size_limit" ]; then
      # A write past the limit fails with "File too large" rather than ending the writer with SIGXFSZ.
      trap '' XFSZ
      ulimit -f "$file_size_limit" || exit 1
    fi
    exec env "$@" "$runner" "$program" 2>&1
  )
  status=$?
  echo "$output"
}

case $check in
  tmpdir-on-tmpfs)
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
    run TMPDIR="$dir"
    [ $status -eq 0 ] || fail "the run ended with status $status"
    ! grep -q '^cp: ' <<<"$output" || fail "the prefix was copied with errors"
    ;;
  crash-at-exit)
    rm -f "$program.ran"
    notes=$(mktemp) || exit 1
    trap 'rm -f "$notes" "$program.ran"' EXIT
    run ZARVO_WINE_NOTES="$notes"
    [ $status -eq 0 ] || fail "the run ended with status $status"
    [ -f "$program.ran" ] || fail "the program never ran"
    [ "$(grep -c 'PASSED' <<<"$output")" -eq 2 ] || fail "the program did not run twice"
    grep -q 'wine-run: Wine crashed (exit status [0-9]*) after .* reported every test passed; running it once more' <<<"$output" ||
      fail "the log does not say that Wine crashed"
    grep -q 'crashed' "$notes" && grep -q 'the second run ended with status 0' "$notes" || fail "the notes say: $(cat "$notes")"
    ;;
  failed-copy)
    file_size_limit=0
    run
    [ $status -eq 125 ] || fail "the run ended with status $status, not the runner's own 125"
    [ "$(wc -l <<<"$output")" -eq 1 ] || fail "the failed copy took $(wc -l <<<"$output") lines"
    grep -Eq '^wine-run: cannot copy .+: .*File too large' <<<"$output" || fail "the line does not say what failed"
    ;;
  *)
    echo "runner_check.sh: no such check: $check" >&2
    exit 2
    ;;
esac
