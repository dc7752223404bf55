#!/usr/bin/env bash
# Lines per second of zarvo-address-cli on one generated file, on one thread and on the default
# number, plain, --json and --pc, next to awk '{print $1}' and cat on the same file, with ratios.
# Usage: bench/cli-throughput.sh [path/to/zarvo-address-cli] [lines]   (default 20000000 lines)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
lines=${2:-20000000}
[ -x "$cli" ] || { echo "no zarvo-address-cli at $cli (build it first, or pass its path)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$work/input.txt

# Field texts in the shapes people type.
awk -v n="$lines" -f "$here/field-texts.awk" > "$input"

# shellcheck source=bench/best-time.sh
. "$here/best-time.sh"
best() { best_time "$input" "$@"; }

awk_time=$(best awk '{print $1}')
cat_time=$(best cat)

# NAME SECONDS: the rate, and how it compares with awk's and cat's.
report() {
    awk -v name="$1" -v s="$2" -v n="$lines" -v a="$awk_time" -v c="$cat_time" \
        'BEGIN { printf "%-50s %7.3f s %8.1f M lines/s %7.2fx awk %7.4fx cat\n", name, s, n / s / 1e6, a / s, c / s }'
}

cores=$(nproc)
echo "$lines lines, $(wc -c < "$input") bytes, $cores processors for this process; best of 3 runs each"
report "awk '{print \$1}'" "$awk_time"
report "cat" "$cat_time"
for options in "" "--json" "--pc --map exhirom" "--map sa1" "--aliases"; do
    # shellcheck disable=SC2086
    report "zarvo-address-cli --jobs 1 $options" "$(best "$cli" --jobs 1 $options)"
    # shellcheck disable=SC2086
    report "zarvo-address-cli $options (default jobs)" "$(best "$cli" $options)"
done
