#!/usr/bin/env bash
# Time to read and describe a 16 MiB IPS patch with zarvo-address-cli --patch, next to cat on the
# same file: one patch of large records and runs spread over the whole 16 MiB of offsets, one of
# one-byte records (every one a range of its own, the most lines of output), each plain and
# --json, and against a ROM with --rom; then the Python module's read_patch on the same patch,
# and every range of it read.
# Usage: bench/patch-read.sh [path/to/zarvo-address-cli [path/to/libzarvo.so.1]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/linux/cli/zarvo-address-cli}
library=${2:-$here/../build/linux/libzarvo/libzarvo.so.1}
[ -x "$cli" ] || { echo "no zarvo-address-cli at $cli (build it first, or pass its path)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import random, struct, sys
work = sys.argv[1]
size = 16 << 20
rng = random.Random(1)

def record(offset, data):
    return offset.to_bytes(3, "big") + struct.pack(">H", len(data)) + data

def run(offset, count, value):
    return offset.to_bytes(3, "big") + b"\0\0" + struct.pack(">HB", count, value)

# Records of 1 byte to 8 KiB and runs of up to 64 KiB, with gaps, pass after pass over the offsets.
parts, total, offset = [b"PATCH"], 5, 0
while True:
    if rng.random() < 0.1:
        part = run(offset, rng.randint(1, 0xFFFF), rng.randint(0, 255))
        length = int.from_bytes(part[5:7], "big")
    else:
        length = rng.randint(1, 8192)
        part = record(offset, rng.randbytes(length))
    if total + len(part) > size - 3 - 6:
        break
    parts.append(part)
    total += len(part)
    offset = (offset + length + rng.randint(0, 4096)) % 0xFF0000
    if offset == 0x454F46:
        offset += 1
# The last record fills the file to its size exactly.
parts.append(record(offset, rng.randbytes(size - 3 - total - 5)))
with open(f"{work}/large-records.ips", "wb") as f:
    f.write(b"".join(parts) + b"EOF")

# One-byte records two bytes apart: about 2.8 million records, as many ranges.
count = (size - 8) // 6
with open(f"{work}/one-byte-records.ips", "wb") as f:
    f.write(b"PATCH")
    f.write(b"".join(record((2 * i) % 0xFFFFFE if 2 * i % 0xFFFFFE != 0x454F46 else 1, bytes([i & 0xFF]))
                     for i in range(count)))
    f.write(b"EOF")
with open(f"{work}/rom.sfc", "wb") as f:
    f.write(rng.randbytes(8 << 20))
EOF

# shellcheck source=bench/best-time.sh
. "$here/best-time.sh"
best() { best_time /dev/null "$@"; }

# The largest resident size of one run, in KiB.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

for patch in large-records one-byte-records; do
    file=$work/$patch.ips
    cat_time=$(best cat "$file")
    lines=$("$cli" --map exhirom --patch "$file" | wc -l)
    echo "$patch.ips: $(wc -c < "$file") bytes, $lines lines of output; best of 3 runs each"
    printf '  %-58s %8.4f s\n' "cat" "$cat_time"
    for options in "--map exhirom" "--map exhirom --json" "--map exhirom --rom $work/rom.sfc"; do
        # shellcheck disable=SC2086
        t=$(best "$cli" $options --patch "$file")
        # shellcheck disable=SC2086
        kib=$(peak "$cli" $options --patch "$file")
        printf '  %-58s %8.4f s %7.1fx cat %8s KiB peak\n' "zarvo-address-cli ${options//$work\//} --patch" "$t" \
            "$(awk -v a="$t" -v c="$cat_time" 'BEGIN { print a / c }')" "$kib"
    done
    if [ -e "$library" ]; then
        # The call alone, best of three in one process, then every range made a PatchRange.
        PYTHONPATH=$here/../python ZARVO_LIBRARY=$library python3 - "$file" <<'EOF'
import resource, sys, time, zarvo
data = open(sys.argv[1], "rb").read()
def best(work):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)
read = best(lambda: zarvo.read_patch(data, map="exhirom"))
patch = zarvo.read_patch(data, map="exhirom")
every = best(lambda: sum(1 for _ in patch.ranges))
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
label = 'python3: zarvo.read_patch(patch, map="exhirom")'
print(f"  {label:58} {read:8.4f} s (in the process){peak:11} KiB peak")
print(f"  {'python3: ... and every range of it read':58} {every:8.4f} s")
EOF
    fi
done
