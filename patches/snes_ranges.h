// File ranges as the SNES CPU sees them in one map: split wherever the map is not contiguous.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cartridge_maps.h"
#include "patches/patch.h"

namespace zarvo::patches {

// The area of the bytes of a copier header, which no SNES address reaches.
inline constexpr std::string_view kCopierHeaderArea = "copier header";

// A stretch of a file that the SNES sees as consecutive addresses of one area (for video RAM
// two bytes a word), or that no SNES address reaches: kind NotApplicable, the bytes of a copier
// header among them (those before copierHeaderSize).
struct SnesRange {
    std::uint64_t fileBegin = 0;
    std::uint64_t fileEnd = 0;  // exclusive
    AreaKind kind = AreaKind::NotApplicable;
    std::uint32_t snesFirst = 0;  // 0 without an address
    std::uint32_t snesLast = 0;
    // The SNES panel's label ("SNES LoROM", "SNES N/A"), or kCopierHeaderArea.
    std::string_view area;

    bool hasAddress() const { return kind != AreaKind::NotApplicable; }

    friend bool operator==(const SnesRange&, const SnesRange&) = default;
};

// The bytes of copier header in front of the ROM in this map: none in the savestate modes,
// which do not count one.
std::uint32_t copierHeaderSize(const MapOptions& options);

// range, split into SNES ranges of the map, appended to out in file order.
void appendSnesRanges(const ByteRange& range, const MapOptions& options, std::vector<SnesRange>& out);

}  // namespace zarvo::patches
