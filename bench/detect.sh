#!/usr/bin/env bash
# zarvo-address-cli --detect next to cksum on the same 48 MiB image (random bytes behind a
# LoROM header, in the page cache), in paired runs: the aim is at most 1.5x. Then --detect of
# a sparse 4 GiB file, which is not summed, next to cat reading that file.
# Usage: bench/detect.sh [path/to/zarvo-address-cli] [runs]   (default 21 runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
runs=${2:-21}
# shellcheck source=bench/paired.sh
. "$here/paired.sh"
need_programs "$cli"
image=$work/image.sfc
sparse=$work/sparse.sfc

# A LoROM header at $7FC0: title, map mode $20, ROM type, sizes, region, developer, version,
# then a complement and checksum that pass the test.
header() {
  printf 'BENCH IMAGE          \x20\x00\x0C\x00\x01\x00\x00\xFF\xFF\x00\x00'
}
head -c $((48 << 20)) /dev/urandom > "$image"
header | dd of="$image" bs=1 seek=$((0x7FC0)) conv=notrunc status=none
: > "$sparse"
header | dd of="$sparse" bs=1 seek=$((0x7FC0)) conv=notrunc status=none
truncate -s 4G "$sparse"
cat "$image" > /dev/null

echo "--detect of a 48 MiB image next to cksum; medians of $runs paired runs"
read -r detect cksum ratio <<< "$(paired "$runs" "'$cli' --detect '$image' > /dev/null" "cksum '$image' > /dev/null")"
printf "%-28s %9.4f s\n%-28s %9.4f s\n%-28s %8.2fx\n" "--detect" "$detect" "cksum" "$cksum" "--detect / cksum" "$ratio"
"$cli" --detect "$image" | grep '^checksum valid'

echo
echo "--detect of a sparse 4 GiB file next to cat reading it; medians of 3 paired runs"
read -r detect cat ratio <<< "$(paired 3 "'$cli' --detect '$sparse' > /dev/null" "cat '$sparse' > /dev/null")"
printf "%-28s %9.4f s\n%-28s %9.4f s\n" "--detect" "$detect" "cat" "$cat"
"$cli" --detect "$sparse" | grep '^checksum valid'
