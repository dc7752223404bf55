#!/usr/bin/env bash
# zarvo-address-cli's parallel path by number of jobs: the wall time (best of 3 runs), the peak
# memory (the largest of the 3) and the speed-up over one job, on random lines (plain, --json,
# --aliases --json) and on lines of a register ($00:2100, 128 aliases each: --aliases and
# --aliases --json) at --jobs 1, 2, 4, 8, every processor and the default; then the peak memory
# of --aliases --json at 1, 15, 64 and 256 jobs next to the bound of 64 MiB and 1 MiB a job.
# The input is a regular file, the output /dev/null.
# Usage: bench/cli-jobs.sh [path/to/zarvo-address-cli] [random lines] [register lines]
#        (defaults 5000000 and 3000000 lines: 41 MB and 21 MB)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
random_lines=${2:-5000000}
register_lines=${3:-3000000}
[ -x "$cli" ] || { echo "no zarvo-address-cli at $cli (build it first, or pass its path)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time as /usr/bin/time (scripts/install-deps installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Field texts in the shapes people type, and a register that has 128 aliases.
awk -v n="$random_lines" -f "$here/field-texts.awk" > "$work/random.txt"
awk -v n="$register_lines" 'BEGIN { for (i = 0; i < n; i++) print "002100" }' > "$work/registers.txt"

# INPUT OPTIONS...: "<best seconds> <largest peak KiB>" of three runs; GNU time gives the peak,
# the shell's clock the time (GNU time's own has hundredths of seconds only).
measure() {
  local input=$1 best="" peak=0 start end seconds kib
  shift
  for _ in 1 2 3; do
    start=$EPOCHREALTIME
    kib=$(/usr/bin/time -f "%M" "$cli" "$@" < "$work/$input.txt" 2>&1 > /dev/null | tail -n 1)
    end=$EPOCHREALTIME
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

cores=$(nproc)
echo "$random_lines random lines ($(wc -c < "$work/random.txt") bytes), $register_lines lines 002100" \
     "($(wc -c < "$work/registers.txt") bytes), $cores processors; best time and largest peak of 3 runs"
printf "%-10s %-18s %8s %9s %10s %9s\n" input options jobs seconds "peak MiB" speed-up
for run in "random:" "random:--json" "random:--aliases --json" "registers:--aliases" "registers:--aliases --json"; do
  input=${run%%:*}
  options=${run#*:}
  one=""
  for jobs in 1 2 4 8 "$cores" default; do
    # shellcheck disable=SC2086
    if [ "$jobs" = default ]; then
      result=$(measure "$input" $options)
    else
      result=$(measure "$input" --jobs "$jobs" $options)
    fi
    read -r seconds kib <<< "$result"
    [ -z "$one" ] && one=$seconds
    awk -v i="$input" -v o="${options:-(plain)}" -v j="$jobs" -v s="$seconds" -v k="$kib" -v one="$one" \
        'BEGIN { printf "%-10s %-18s %8s %9.3f %10.1f %8.2fx\n", i, o, j, s, k / 1024, one / s }'
  done
done

echo
echo "Peak memory of --aliases --json by jobs, next to 64 MiB + 1 MiB a job"
printf "%-10s %8s %10s %10s %9s\n" input jobs "peak MiB" "bound MiB" seconds
for input in registers random; do
  for jobs in 1 15 64 256; do
    read -r seconds kib <<< "$(measure "$input" --jobs "$jobs" --aliases --json)"
    awk -v i="$input" -v j="$jobs" -v s="$seconds" -v k="$kib" \
        'BEGIN { printf "%-10s %8d %10.1f %10d %9.3f\n", i, j, k / 1024, 64 + j, s }'
  done
done
