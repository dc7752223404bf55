#!/usr/bin/env bash
# Label files per second: zarvo-address-cli converting one generated file of labels between the
# formats, and naming converted addresses from it, next to awk reading the same file; then the
# Python module's convert_labels on the same file.
# Usage: bench/labels-throughput.sh [path/to/zarvo-address-cli [labels [path/to/libzarvo.so.1]]]
#        (default 1000000 labels)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
labels=${2:-1000000}
library=${3:-$here/../build/linux/libzarvo/libzarvo.so.1}
[ -x "$cli" ] || { echo "no zarvo-address-cli at $cli (build it first, or pass its path)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A WLA-DX symbol file of distinct LoROM labels, four bytes apart, at the addresses the window
# gives (the last 512 KiB in banks $F0-$FF); the same labels as an .mlb file.
awk -v n="$labels" 'BEGIN {
    print "; wla symbolic information file"
    print "[labels]"
    for (i = 0; i < n; i++) {
        offset = (i * 4) % 4194304
        bank = int(offset / 32768)
        if (offset >= 3670016) bank += 128
        printf "%02x:%04x Label_%d\n", bank, 32768 + offset % 32768, i
    }
}' > "$work/labels.sym"
"$cli" --labels-in "$work/labels.sym" --labels-out mlb --map lorom --output "$work/labels.mlb"
# Addresses to name: one a label, typed as people type them.
awk -v n="$labels" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%06X\n", 32768 + int(rand() * 32768) + 65536 * int(rand() * 64) }' \
    > "$work/addresses.txt"

# shellcheck source=bench/best-time.sh
. "$here/best-time.sh"
best() { best_time /dev/null "$@"; }

awk_time=$(best awk '{ print $2 }' "$work/labels.sym")

# NAME SECONDS: labels per second, and how that compares with awk's.
report() {
    awk -v name="$1" -v s="$2" -v n="$labels" -v a="$awk_time" \
        'BEGIN { printf "%-58s %7.3f s %7.2f M labels/s %6.3fx awk\n", name, s, n / s / 1e6, a / s }'
}

echo "$labels labels, $(wc -c < "$work/labels.sym") bytes as WLA-DX, $(wc -c < "$work/labels.mlb") as .mlb; best of 3 runs each"
report "awk '{ print \$2 }' labels.sym" "$awk_time"
for conversion in "labels.sym mlb" "labels.sym asar" "labels.mlb wla" "labels.mlb nocash"; do
    set -- $conversion
    report "--labels-in $1 --labels-out $2 --map lorom" \
        "$(best "$cli" --labels-in "$work/$1" --labels-out "$2" --map lorom --output "$work/out")"
done
report "--mirror --labels-in labels.mlb --labels-out wla" \
    "$(best "$cli" --labels-in "$work/labels.mlb" --labels-out wla --map lorom --mirror --output "$work/out")"
report "--jobs 1 < addresses.txt (as many lines, no labels)" "$(best_time "$work/addresses.txt" "$cli" --jobs 1)"
report "--jobs 1 --label labels.sym < addresses.txt" \
    "$(best_time "$work/addresses.txt" "$cli" --jobs 1 --label "$work/labels.sym")"
if [ -e "$library" ]; then
    # The Python module's convert_labels on the same file, as a whole process.
    report "python3: zarvo.convert_labels(labels.sym, to=\"mlb\")" \
        "$(PYTHONPATH=$here/../python ZARVO_LIBRARY=$library best python3 -c \
            'import pathlib, sys, zarvo; zarvo.convert_labels(pathlib.Path(sys.argv[1]), to="mlb")' "$work/labels.sym")"
fi
