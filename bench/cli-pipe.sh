#!/usr/bin/env bash
# zarvo-address-cli reading a pipe (cat FILE | cli) next to reading the same file (cli < FILE),
# in paired runs (median of each and of the ratios), plain, --json and --aliases, at the
# default number of jobs; and each pipe's output compared with the file's. The aim: a pipe
# whose writer is ahead at most 1.3x the file.
# Usage: bench/cli-pipe.sh [path/to/zarvo-address-cli] [lines] [runs]   (defaults 5000000, 11)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
lines=${2:-5000000}
runs=${3:-11}
# shellcheck source=bench/paired.sh
. "$here/paired.sh"
need_programs "$cli"
input=$work/input.txt
awk -v n="$lines" -f "$here/field-texts.awk" > "$input"

echo "$lines lines ($(wc -c < "$input") bytes), $(nproc) processors; medians of $runs paired runs, output to /dev/null"
printf "%-12s %12s %12s %10s %s\n" options "pipe s" "file s" "pipe/file" "same output"
for options in "" "--json" "--aliases"; do
  # shellcheck disable=SC2002,SC2086
  cat "$input" | "$cli" $options > "$work/pipe.out"
  # shellcheck disable=SC2086
  "$cli" $options < "$input" > "$work/file.out"
  same=$(cmp -s "$work/pipe.out" "$work/file.out" && echo yes || echo NO)
  rm -f "$work/pipe.out" "$work/file.out"
  read -r pipe file ratio <<< "$(paired "$runs" "cat '$input' | '$cli' $options > /dev/null" "'$cli' $options < '$input' > /dev/null")"
  printf "%-12s %12.4f %12.4f %9.2fx %s\n" "${options:-(plain)}" "$pipe" "$file" "$ratio" "$same"
done
