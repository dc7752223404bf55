#!/usr/bin/env bash
# --aliases on one thread: one build of zarvo-address-cli against another (say, one built from
# the commit before a change), in paired runs, for each of the nine maps from SNES addresses
# and from PC offsets, with each pair of outputs compared; then the whole, all of them in one
# run each. Ratios below 1 mean the second build is faster.
# Usage: bench/cli-aliases.sh BEFORE [AFTER] [lines] [runs]
#        (AFTER defaults to build/linux/cli/zarvo-address-cli; 1000000 lines, 5 runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
before=${1:?usage: bench/cli-aliases.sh BEFORE [AFTER] [lines] [runs]}
after=${2:-$here/../build/linux/cli/zarvo-address-cli}
lines=${3:-1000000}
runs=${4:-5}
# shellcheck source=bench/paired.sh
. "$here/paired.sh"
need_programs "$before" "$after"
input=$work/input.txt
awk -v n="$lines" -f "$here/field-texts.awk" > "$input"

maps="lorom lorom80 hirom exlorom exhirom ram vram sa1 superfx"
# Every map and side through one build: what "the whole" times.
cat > "$work/all.sh" <<SCRIPT
for map in $maps; do
  for side in "" --pc; do "\$1" --jobs 1 --aliases --map "\$map" \$side < "$input"; done
done
SCRIPT

echo "$lines random lines ($(wc -c < "$input") bytes) a run, --jobs 1 --aliases; medians of $runs paired runs, output to /dev/null"
printf "%-10s %-5s %10s %10s %8s %s\n" map side "before s" "after s" after/before "same output"
for map in $maps; do
  for side in "" --pc; do
    # shellcheck disable=SC2086
    same=$(cmp -s <("$before" --jobs 1 --aliases --map "$map" $side < "$input") \
                  <("$after" --jobs 1 --aliases --map "$map" $side < "$input") && echo yes || echo NO)
    read -r after_s before_s ratio <<< "$(paired "$runs" "'$after' --jobs 1 --aliases --map $map $side < '$input' > /dev/null" \
                                              "'$before' --jobs 1 --aliases --map $map $side < '$input' > /dev/null")"
    printf "%-10s %-5s %10.4f %10.4f %7.2fx %s\n" "$map" "${side:-snes}" "$before_s" "$after_s" "$ratio" "$same"
  done
done
read -r after_s before_s ratio <<< "$(paired "$runs" "bash '$work/all.sh' '$after' > /dev/null" "bash '$work/all.sh' '$before' > /dev/null")"
printf "%-16s %10.4f %10.4f %7.2fx\n" "the whole" "$before_s" "$after_s" "$ratio"
