// The formats told apart, the problems put into words, and what the three readers share.
#include "patches/patch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "patches/crc32.h"
#include "patches/patch_reading.h"

namespace zarvo::patches {

namespace {

// Picks the reader for a patch by its first bytes and runs it, either to check the patch alone or
// to build a target as well. applyPatch does both in turn, so a bad patch is reported before a bad
// source. The readers share the helpers in detail: a cursor for variable-length numbers, a
// collector that merges written ranges, and checks of sizes and checksums. Failures travel back as
// a PatchError, which describeProblem words.
constexpr char kIpsMagic[] = "PATCH";
constexpr char kUpsMagic[] = "UPS1";
constexpr char kBpsMagic[] = "BPS1";

// The size is compared first, so memcmp never reads past a patch shorter than the magic.
bool startsWith(std::span<const std::uint8_t> patch, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return patch.size() >= n && std::memcmp(patch.data(), magic, n) == 0;
}

// Upper-case hexadecimal with at least digits digits.
std::string hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char text[16];
    int n = 0;
    // Digits fill the buffer from its right end, up to the 16 that 64 bits need. With digits at 6,
    // 0x1A2B becomes 001A2B and 0 becomes 000000, while longer values keep all their digits.
    while (n < 16 && (n < digits || value != 0)) {
        text[15 - n++] = kDigits[value & 0xF];
        value >>= 4;
    }
    return std::string(text + 16 - n, text + 16);
}

std::string offset(std::uint64_t value) {
    std::string text = "$";
    return text += hex(value, 6);
}
std::string crcText(std::uint64_t value) { return hex(value, 8); }
std::string bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

PatchError walk(std::span<const std::uint8_t> patch, PatchInfo& info, const detail::TargetImage& image) {
    // Resetting info here lets applyPatch walk the same patch twice without counts or ranges
    // adding up.
    info = PatchInfo{};
    if (startsWith(patch, kIpsMagic)) return detail::walkIps(patch, info, image);
    if (startsWith(patch, kUpsMagic)) return detail::walkUps(patch, info, image);
    if (startsWith(patch, kBpsMagic)) return detail::walkBps(patch, info, image);
    return detail::problemAt(PatchProblem::UnknownFormat, 0, "the start");
}

}  // namespace

const char* formatName(PatchFormat format) {
    switch (format) {
    case PatchFormat::Ips: return "IPS";
    case PatchFormat::Ups: return "UPS";
    case PatchFormat::Bps: return "BPS";
    }
    return "?";
}

// The meaning of first and second depends on the problem: for a size or CRC32 of the source, first
// is what the patch expects and second what was found. A new problem needs its numbers passed in
// the order its case reads them.
std::string describeProblem(const PatchError& e) {
    const std::string item = e.item;
    switch (e.problem) {
    case PatchProblem::None: return "no problem";
    case PatchProblem::UnknownFormat:
        return "not an IPS, UPS or BPS patch: it starts with neither \"PATCH\", \"UPS1\" nor \"BPS1\"";
    case PatchProblem::CutShort:
        // A first of 0 means the needed length isn't known, as when a variable-length number runs
        // out, and the counts are left out.
        return "the patch ends inside " + item +
               (e.first > 0 ? " (" + bytes(e.first) + " needed, " + std::to_string(e.second) + " left)" : "");
    case PatchProblem::NoEndMarker: return "the patch ends after its last record, without \"EOF\"";
    case PatchProblem::BytesAfterEnd:
        return bytes(e.first) + " follow \"EOF\", where only nothing or a 3-byte size to cut the file to may";
    case PatchProblem::NumberTooLarge: return item + " is too large (beyond 64 bits)";
    case PatchProblem::OffsetOutOfRange:
        return item + (e.first == 0 ? " moves its cursor before the first byte" : " moves its cursor beyond 64 bits");
    case PatchProblem::WritesPastTarget:
        return item + " writes byte " + offset(e.first) + ", past the end of the target (" + bytes(e.second) + ")";
    case PatchProblem::ReadsPastSource:
        return item + " reads byte " + offset(e.first) + " of the source, past its end (" + bytes(e.second) + ")";
    case PatchProblem::ReadsUnwrittenTarget:
        return item + " copies from target byte " + offset(e.first) + ", which is not written yet (" +
               bytes(e.second) + " are)";
    case PatchProblem::ShortOfTarget:
        return "the patch makes " + bytes(e.first) + ", short of its target size of " + bytes(e.second);
    case PatchProblem::PatchCrc:
        return "the patch's CRC32 is " + crcText(e.first) + ", but its bytes give " + crcText(e.second) +
               ": the patch is damaged or cut short";
    case PatchProblem::SourceSize:
        return "the patch is for a source of " + bytes(e.first) + ", this one has " + bytes(e.second);
    case PatchProblem::SourceCrc:
        return "the patch is for a source with CRC32 " + crcText(e.first) + ", this one's is " + crcText(e.second);
    case PatchProblem::AlreadyApplied:
        return "the source is already what the patch makes (CRC32 " + crcText(e.first) + ")";
    case PatchProblem::TargetCrc:
        return "the result's CRC32 is " + crcText(e.second) + ", but the patch makes one with " + crcText(e.first);
    case PatchProblem::TargetTooLarge:
        return "a target of " + bytes(e.first) + " is larger than the " + bytes(e.second) + " allowed";
    }
    return "unknown problem";
}

// The empty image has no target vector, so the reader only checks and collects.
PatchError readPatch(std::span<const std::uint8_t> patch, PatchInfo& info) { return walk(patch, info, {}); }

PatchError applyPatch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                      std::uint64_t maxTargetSize, std::vector<std::uint8_t>& target, PatchInfo& info) {
    // source must not view target's own storage, since this clears it before source is read.
    target.clear();
    // Whatever is wrong with the patch itself comes first; only then the source.
    if (const PatchError e = readPatch(patch, info); !e.ok()) return e;
    const PatchError e = walk(patch, info, {&target, source, maxTargetSize});
    // A reader can fail after writing part of the target; the caller gets an empty one instead.
    if (!e.ok()) target.clear();
    return e;
}

// Source 01 02 03 and target 01 05 03 09 give [1,2) and [3,4). When the target is shorter, the
// source bytes it lacks are not reported.
std::vector<ByteRange> differingRanges(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
    std::vector<ByteRange> ranges;
    const std::size_t common = std::min(source.size(), target.size());
    std::size_t i = 0;
    while (i < common) {
        if (source[i] == target[i]) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < common && source[i] != target[i]) ++i;
        ranges.push_back({begin, i});
    }
    if (target.size() > source.size()) {
        // A difference that runs up to the source's end is extended over the added bytes, so the
        // two don't come out as touching ranges.
        if (!ranges.empty() && ranges.back().end == source.size())
            ranges.back().end = target.size();
        else
            ranges.push_back({source.size(), target.size()});
    }
    return ranges;
}

namespace detail {

// Reads 7 bits per byte, lowest first, until a byte with bit 7 set. Each byte that continues also
// adds the next place value, so no number has two encodings: FF is 127, 00 80 is 128 and 00 81 is
// 256. value is set only on success, and errors point to the number's first byte.
PatchError PatchCursor::number(std::uint64_t& value, const char* item) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::size_t start = position_;
    std::uint64_t result = 0;
    std::uint64_t shift = 1;
    for (;;) {
        if (position_ == end_) return problemAt(PatchProblem::CutShort, start, item);
        const std::uint8_t b = data_[position_++];
        const std::uint64_t part = b & 0x7F;
        // The limit is divided rather than the product formed, so the test itself can't overflow;
        // a part of 0 is skipped to avoid dividing by it.
        if (part != 0 && shift > (kMax - result) / part) return problemAt(PatchProblem::NumberTooLarge, start, item);
        result += part * shift;
        if (b & 0x80) break;
        // Checked before the shift, which would otherwise drop the high bits unnoticed.
        if (shift > (kMax >> 7)) return problemAt(PatchProblem::NumberTooLarge, start, item);
        shift <<= 7;
        if (result > kMax - shift) return problemAt(PatchProblem::NumberTooLarge, start, item);
        result += shift;
    }
    value = result;
    return {};
}

// Empty ranges are dropped. One that starts inside or right at the end of the last range extends
// it, so [0,4) and [4,6) become [0,6); one that starts before it leaves the sorting to finish.
void RangeCollector::add(std::uint64_t begin, std::uint64_t end) {
    if (begin >= end) return;
    if (!ranges_.empty()) {
        ByteRange& last = ranges_.back();
        if (begin >= last.begin && begin <= last.end) {
            last.end = std::max(last.end, end);
            return;
        }
        if (begin < last.begin) sorted_ = false;
    }
    ranges_.push_back({begin, end});
}

std::vector<ByteRange> RangeCollector::finish() {
    if (!sorted_) {
        std::sort(ranges_.begin(), ranges_.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
        // Merges in place: kept never passes the range being read, so nothing unread is
        // overwritten. [0,9) and [8,10) become [0,10).
        std::size_t kept = 0;
        for (const ByteRange& r : ranges_) {
            if (kept > 0 && r.begin <= ranges_[kept - 1].end)
                ranges_[kept - 1].end = std::max(ranges_[kept - 1].end, r.end);
            else
                ranges_[kept++] = r;
        }
        ranges_.resize(kept);
        sorted_ = true;
    }
    // This empties the collector, so call finish once, after the last add.
    return std::move(ranges_);
}

PatchError readSizesAndFooter(std::span<const std::uint8_t> patch, PatchInfo& info, PatchCursor& in) {
    // Without this test the subtraction below could wrap for a tiny patch.
    if (patch.size() < kSizedMagicSize + kFooterSize)
        return problemAt(PatchProblem::CutShort, patch.size(), "the checksums", kSizedMagicSize + kFooterSize, patch.size());
    const std::size_t footer = patch.size() - kFooterSize;
    info.sourceCrc = littleEndian32(patch.data() + footer);
    info.targetCrc = littleEndian32(patch.data() + footer + 4);
    info.patchCrc = littleEndian32(patch.data() + footer + 8);
    // The patch's CRC32 covers everything before its own four bytes, the other two checksums
    // included. It is checked before the sizes are parsed, so damage is reported as damage and not
    // as an odd number.
    const std::uint32_t actual = crc32(patch.first(patch.size() - 4));
    if (actual != info.patchCrc) return problemAt(PatchProblem::PatchCrc, footer + 8, "", info.patchCrc, actual);

    in = PatchCursor(patch, kSizedMagicSize, footer);
    // The cursor ends at the footer, so no number can run into the checksums; after both sizes it
    // stands at what follows them.
    if (const PatchError e = in.number(info.sourceSize, "the source size"); !e.ok()) return e;
    if (const PatchError e = in.number(info.targetSize, "the target size"); !e.ok()) return e;
    info.hasSizes = true;
    return {};
}

// Expects info and patch to have passed readSizesAndFooter, which makes sure the footer is there
// to subtract.
PatchError checkSource(std::span<const std::uint8_t> patch, const PatchInfo& info, const TargetImage& image) {
    // The sizes follow the magic.
    const std::size_t sizeOffset = kSizedMagicSize;
    const std::size_t footer = patch.size() - kFooterSize;
    const std::uint32_t sourceCrc = crc32(image.source);
    // Comes before the size and CRC32 tests, which would otherwise report an already patched file
    // as a wrong source. A patch whose source and target have the same CRC32 is left out, as its
    // source would match too.
    if (info.format == PatchFormat::Ups && image.source.size() == info.targetSize && sourceCrc == info.targetCrc &&
        sourceCrc != info.sourceCrc)
        return problemAt(PatchProblem::AlreadyApplied, footer + 4, "", sourceCrc);
    if (image.source.size() != info.sourceSize)
        return problemAt(PatchProblem::SourceSize, sizeOffset, "", info.sourceSize, image.source.size());
    if (sourceCrc != info.sourceCrc) return problemAt(PatchProblem::SourceCrc, footer, "", info.sourceCrc, sourceCrc);
    // The size here is only what the patch claims, so it is held against the limit before a target
    // is built.
    if (info.targetSize > image.maxSize)
        return problemAt(PatchProblem::TargetTooLarge, sizeOffset, "", info.targetSize, image.maxSize);
    return {};
}

// The error points at the target's CRC32, the second of the footer's three.
PatchError checkTarget(std::span<const std::uint8_t> patch, const PatchInfo& info, std::span<const std::uint8_t> target) {
    const std::uint32_t actual = crc32(target);
    if (actual != info.targetCrc)
        return problemAt(PatchProblem::TargetCrc, patch.size() - kFooterSize + 4, "", info.targetCrc, actual);
    return {};
}

}  // namespace detail

}  // namespace zarvo::patches
