// Map-type detection from a ROM image's internal header, as a pure function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/conversion.h"
#include "core/memory_map.h"

namespace zarvo {

using snes::kCopierHeaderSize;

// The two texts of the "cannot be opened" message box, and of "no header found".
inline constexpr const char* kOpenFailedText = "Could not access ROM!";
inline constexpr const char* kOpenFailedTitle = "Cannot open ROM!";
inline constexpr const char* kUnknownMapText = "Cannot determine ROM memory map type.";
inline constexpr const char* kUnknownMapTitle = "Unknown ROM format...";

struct DetectionResult {
    bool copierHeader = false;
    std::optional<MapType> mapType;  // empty: neither header location passed
};

// readWord(offset) gives the little-endian word at a file offset (0 past the end).
// Only the checksum pairs and the map-mode word of the two header locations are read;
// the map-mode byte is the low byte of the word at its offset.
using RomWordReader = std::function<std::uint16_t(std::uint32_t)>;
DetectionResult decideMapType(std::uint32_t fileSize, const RomWordReader& readWord);

// decideMapType over the open ROM file (rom_file.h).
DetectionResult detectOpenRom();

}  // namespace zarvo
