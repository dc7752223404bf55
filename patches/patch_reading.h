// What the three patch readers share: a cursor over the patch's bytes, the UPS/BPS numbers,
// the written ranges, and the target being made. Inside patches/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "patches/patch.h"

namespace zarvo::patches::detail {

inline PatchError problemAt(PatchProblem problem, std::uint64_t offset, const char* item, std::uint64_t first = 0,
                            std::uint64_t second = 0) {
    return {problem, offset, item, first, second};
}

// Reads forward through bytes [0, end) of a patch; end stops short of a footer.
class PatchCursor {
public:
    PatchCursor(std::span<const std::uint8_t> patch, std::size_t start, std::size_t end)
        : data_(patch.data()), position_(start), end_(end) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return end_ - position_; }
    bool atEnd() const { return position_ == end_; }

    // The next n bytes, or null when fewer are left (the cursor then stays).
    const std::uint8_t* take(std::uint64_t n) {
        if (remaining() < n) return nullptr;
        const std::uint8_t* p = data_ + position_;
        position_ += static_cast<std::size_t>(n);
        return p;
    }

    // A UPS/BPS number: seven bits a byte, low bits first, the last byte marked by bit 7, and
    // each further byte counting from where the shorter numbers end, so every value has one
    // form. item names it in a message.
    PatchError number(std::uint64_t& value, const char* item);

private:
    const std::uint8_t* data_;
    std::size_t position_;
    std::size_t end_;
};

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a + b < a ? ~std::uint64_t{0} : a + b;
}

inline std::uint32_t bigEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

inline std::uint32_t littleEndian32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Written ranges in the order they come; merged where they touch, sorted at the end.
class RangeCollector {
public:
    void add(std::uint64_t begin, std::uint64_t end);
    std::vector<ByteRange> finish();

private:
    std::vector<ByteRange> ranges_;
    bool sorted_ = true;
};

// Where a patch's result goes while it is applied: nothing when the patch is only read.
struct TargetImage {
    std::vector<std::uint8_t>* bytes = nullptr;
    std::span<const std::uint8_t> source;
    std::uint64_t maxSize = 0;
};

// UPS and BPS end in three CRC32s: source, target, and the patch's own over every byte
// before it.
inline constexpr std::size_t kFooterSize = 12;
inline constexpr std::size_t kSizedMagicSize = 4;  // "UPS1", "BPS1"

// What UPS and BPS start with: the footer's values into info with the patch's own CRC32
// checked, then the source and target sizes after the magic. in is left after them, its end
// where the footer starts.
PatchError readSizesAndFooter(std::span<const std::uint8_t> patch, PatchInfo& info, PatchCursor& in);

// The checks of a source against the sizes and CRC32s of a UPS or BPS patch, and the room
// for the target.
PatchError checkSource(std::span<const std::uint8_t> patch, const PatchInfo& info, const TargetImage& image);

// The result's CRC32 against the footer's.
PatchError checkTarget(std::span<const std::uint8_t> patch, const PatchInfo& info, std::span<const std::uint8_t> target);

PatchError walkIps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image);
PatchError walkUps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image);
PatchError walkBps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image);

}  // namespace zarvo::patches::detail
