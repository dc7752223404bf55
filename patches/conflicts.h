// Bytes of one image that two patches or more write, each patch with its own copier header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cartridge_maps.h"
#include "patches/patch.h"
#include "patches/snes_ranges.h"

namespace zarvo::patches {

// A patch's written ranges in its own file's offsets, and the copier header that file has.
struct PatchWrites {
    std::span<const ByteRange> ranges;
    std::uint32_t headerSize = 0;
};

// Offsets [begin, end) of the common image, written by every patch listed (ascending indices).
struct Conflict {
    ByteRange range;
    std::vector<std::size_t> patches;

    friend bool operator==(const Conflict&, const Conflict&) = default;
};

// The ranges that two or more patches write, ascending, in offsets of the image with a copier
// header of commonHeaderSize bytes (at least every patch's own): the same SNES byte is at the
// same offset whichever header a patch's file has. A patch with headerSize h wrote offset o of
// the common image at offset o - commonHeaderSize + h of its own file.
std::vector<Conflict> findConflicts(std::span<const PatchWrites> patches, std::uint32_t commonHeaderSize);

// The copier header of the image that patches of a map are compared in: the map's own with a
// copier header (none in the savestate modes).
std::uint32_t commonHeaderSizeOf(const MapOptions& map);

// A conflict as one SNES range of that image, and the patches that write it.
struct SnesConflict {
    SnesRange where;
    std::vector<std::size_t> patches;
};

// findConflicts in the common image of map, each conflict split into SNES ranges of it.
std::vector<SnesConflict> findSnesConflicts(std::span<const PatchWrites> patches, const MapOptions& map);

// Offset o of the common image in the file of a patch with a copier header of headerSize bytes.
constexpr std::uint64_t offsetInPatchFile(std::uint64_t o, std::uint32_t commonHeaderSize, std::uint32_t headerSize) {
    return o - commonHeaderSize + headerSize;
}

}  // namespace zarvo::patches
