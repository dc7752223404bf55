// The ROM given with --rom, and the image of it that a patch of one copier-header kind applies to.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/cartridge_maps.h"

namespace zarvo::cli {

struct RomImage {
    const char* path = nullptr;
    std::vector<std::uint8_t> bytes;
};

// The ROM's bytes as a file with the copier header that options count (copierHeaderSize of
// patches/snes_ranges.h): a ROM with a header (bit 9 of its size, as the window detects it)
// without it for a patch that counts none. An empty text, or why the ROM cannot be that file.
std::string imageFor(const RomImage& rom, const MapOptions& options, std::span<const std::uint8_t>& image);

}  // namespace zarvo::cli
