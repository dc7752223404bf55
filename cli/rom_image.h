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

// Reads the ROM at path into rom. An empty text, or the message: "cannot read the ROM: " and why.
std::string readRom(const char* path, RomImage& rom);

// The ROM's bytes as a file with the copier header that options count (patches::sourceImageFor).
// An empty text, or why the ROM cannot be that file.
std::string imageFor(const RomImage& rom, const MapOptions& options, std::span<const std::uint8_t>& image);

}  // namespace zarvo::cli
