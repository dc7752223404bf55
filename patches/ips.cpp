// IPS: "PATCH", records of a 3-byte offset and a 2-byte size with that many bytes (a size of 0:
// a 2-byte count and the one byte to repeat), "EOF", and perhaps a 3-byte size to cut the file to.
#include <algorithm>
#include <cstring>

#include "patches/patch_reading.h"

namespace zarvo::patches::detail {

namespace {

constexpr std::size_t kMagicSize = 5;  // "PATCH"
constexpr char kEndMarker[] = "EOF";
constexpr std::size_t kOffsetSize = 3;
constexpr std::size_t kSizeSize = 2;

// One record's bytes into the image, which grows with zeros to reach them.
PatchError writeRecord(const TargetImage& image, std::size_t recordAt, std::uint64_t begin, std::uint64_t end,
                       const std::uint8_t* data, bool repeat) {
    std::vector<std::uint8_t>& target = *image.bytes;
    if (end > image.maxSize) return problemAt(PatchProblem::TargetTooLarge, recordAt, "", end, image.maxSize);
    if (target.size() < end) target.resize(end, 0);
    if (repeat)
        std::fill(target.begin() + static_cast<std::ptrdiff_t>(begin), target.begin() + static_cast<std::ptrdiff_t>(end), *data);
    else
        std::memcpy(target.data() + begin, data, end - begin);
    return {};
}

}  // namespace

PatchError walkIps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image) {
    info.format = PatchFormat::Ips;
    if (image.bytes) {
        if (image.source.size() > image.maxSize)
            return problemAt(PatchProblem::TargetTooLarge, 0, "", image.source.size(), image.maxSize);
        image.bytes->assign(image.source.begin(), image.source.end());
    }
    PatchCursor in(patch, kMagicSize, patch.size());
    RangeCollector written;
    std::size_t furthestRecord = 0;  // where the record that reaches furthest starts
    for (;;) {
        const std::size_t recordAt = in.position();
        if (in.atEnd()) return problemAt(PatchProblem::NoEndMarker, recordAt, "");
        const std::uint8_t* p = in.take(kOffsetSize);
        if (!p) return problemAt(PatchProblem::CutShort, recordAt, "a record's offset", kOffsetSize, in.remaining());
        // The offset $454F46 would read as the end marker: no record can start there.
        if (std::memcmp(p, kEndMarker, kOffsetSize) == 0) break;
        const std::uint64_t begin = bigEndian(p, 3);
        const std::uint8_t* s = in.take(kSizeSize);
        if (!s) return problemAt(PatchProblem::CutShort, recordAt, "a record's size", kSizeSize, in.remaining());
        std::uint64_t size = bigEndian(s, 2);
        const bool repeat = size == 0;
        const std::uint8_t* data;
        if (repeat) {
            const std::uint8_t* run = in.take(3);
            if (!run) return problemAt(PatchProblem::CutShort, recordAt, "a run-length record", 3, in.remaining());
            size = bigEndian(run, 2);
            data = run + 2;
        } else {
            data = in.take(size);
            if (!data) return problemAt(PatchProblem::CutShort, recordAt, "a record's data", size, in.remaining());
        }
        ++info.itemCount;
        // A record of no bytes writes nothing, and neither reaches nor grows anything.
        if (size > 0 && begin + size > info.extent) {
            info.extent = begin + size;
            furthestRecord = recordAt;
        }
        written.add(begin, begin + size);
        if (image.bytes && size > 0)
            if (const PatchError e = writeRecord(image, recordAt, begin, begin + size, data, repeat); !e.ok()) return e;
    }
    const std::size_t endAt = in.position();
    if (in.remaining() == kOffsetSize) {
        info.truncates = true;
        info.truncatedSize = bigEndian(in.take(kOffsetSize), 3);
        if (info.extent > info.truncatedSize)
            return problemAt(PatchProblem::WritesPastTarget, furthestRecord, "a record", info.truncatedSize,
                             info.truncatedSize);
        if (image.bytes) {
            if (info.truncatedSize > image.maxSize)
                return problemAt(PatchProblem::TargetTooLarge, endAt, "", info.truncatedSize, image.maxSize);
            image.bytes->resize(info.truncatedSize, 0);
        }
    } else if (!in.atEnd()) {
        return problemAt(PatchProblem::BytesAfterEnd, endAt, "", in.remaining());
    }
    info.written = written.finish();
    return {};
}

}  // namespace zarvo::patches::detail
