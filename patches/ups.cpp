// UPS: "UPS1", the source and target sizes, then hunks (a skip, and bytes XORed into the file up
// to and including a 00 byte) until the three CRC32s of the last 12 bytes.
#include <algorithm>

#include "patches/patch_reading.h"

namespace zarvo::patches::detail {

PatchError walkUps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image) {
    info.format = PatchFormat::Ups;
    PatchCursor in(patch, 0, 0);
    if (const PatchError e = readSizesAndFooter(patch, info, in); !e.ok()) return e;

    std::uint8_t* out = nullptr;
    if (image.bytes) {
        if (const PatchError e = checkSource(patch, info, image); !e.ok()) return e;
        // Past the source's end the source reads as zeros.
        image.bytes->assign(info.targetSize, 0);
        std::copy_n(image.source.begin(), std::min<std::uint64_t>(image.source.size(), info.targetSize), image.bytes->begin());
        out = image.bytes->data();
    }

    RangeCollector written;
    std::uint64_t position = 0;
    while (!in.atEnd()) {
        const std::size_t hunkAt = in.position();
        std::uint64_t skip = 0;
        if (const PatchError e = in.number(skip, "a hunk's skip"); !e.ok()) return e;
        // The cursor is at most one past the end (after a closing 00 there).
        if (skip > info.targetSize - std::min(position, info.targetSize))
            return problemAt(PatchProblem::WritesPastTarget, hunkAt, "a hunk", saturatingAdd(position, skip),
                             info.targetSize);
        position += skip;
        const std::uint64_t begin = position;
        for (;;) {
            const std::uint8_t* b = in.take(1);
            if (!b) return problemAt(PatchProblem::CutShort, hunkAt, "a hunk, before its closing 00 byte");
            // The closing 00 changes nothing, and may fall just past the end.
            if (*b == 0) break;
            if (position >= info.targetSize)
                return problemAt(PatchProblem::WritesPastTarget, hunkAt, "a hunk", position, info.targetSize);
            if (out) out[position] ^= *b;
            ++position;
        }
        written.add(begin, position);
        ++position;
        ++info.itemCount;
    }
    info.written = written.finish();
    if (image.bytes) return checkTarget(patch, info, *image.bytes);
    return {};
}

}  // namespace zarvo::patches::detail
