#!/usr/bin/env bash
# Times zarvo-address-cli on a few million generated lines, next to awk '{print $1}' on the same input.
# Usage: bench/cli-throughput.sh [path/to/zarvo-address-cli] [lines]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
lines=${2:-4000000}
[ -x "$cli" ] || { echo "no zarvo-address-cli at $cli (build it first, or pass its path)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$work/input.txt

# Field texts in the shapes people type: six digits, bank form, a 0x prefix, spaced.
awk -v n="$lines" 'BEGIN {
    srand(1)
    for (i = 0; i < n; i++) {
        v = int(rand() * 16777216)
        b = int(v / 65536); o = v % 65536
        k = i % 4
        if (k == 0) printf "%06X\n", v
        else if (k == 1) printf "$%02X:%04X\n", b, o
        else if (k == 2) printf "0x%x\n", v
        else printf "%02x %04x\n", b, o
    }
}' > "$input"

now() { date +%s.%N; }

# Best of three runs, in seconds.
best() {
    local best_time=
    for _ in 1 2 3; do
        local start end t
        start=$(now)
        "$@" < "$input" > /dev/null
        end=$(now)
        t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
        if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then best_time=$t; fi
    done
    echo "$best_time"
}

report() {
    local name=$1 seconds=$2
    awk -v name="$name" -v s="$seconds" -v n="$lines" \
        'BEGIN { printf "%-40s %8.3f s  %6.2f M lines/s\n", name, s, n / s / 1e6 }'
}

echo "$lines lines, $(wc -c < "$input") bytes; best of 3 runs each"
report "awk '{print \$1}'" "$(best awk '{print $1}')"
report "zarvo-address-cli" "$(best "$cli")"
report "zarvo-address-cli --json" "$(best "$cli" --json)"
report "zarvo-address-cli --pc --map exhirom" "$(best "$cli" --pc --map exhirom)"
