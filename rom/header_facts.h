// What a ROM image's internal header says: title, chip, sizes, region, version and checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/cartridge_maps.h"
#include "rom/detect.h"
#include "rom/internal_header.h"
#include "rom/rom_file.h"
#include "rom/rom_image.h"

namespace zarvo {


// The 32 bytes of the internal header, field by field, as stored.
struct HeaderFields {
    std::uint32_t offset = 0;  // the file offset of the header, copier header included
    std::uint8_t title[header::kTitleSize] = {};
    std::uint8_t mapMode = 0;
    std::uint8_t cartridgeType = 0;
    std::uint8_t romSizeCode = 0;
    std::uint8_t sramSizeCode = 0;
    std::uint8_t country = 0;
    std::uint8_t developer = 0;
    std::uint8_t version = 0;
    std::uint16_t complement = 0;
    std::uint16_t checksum = 0;
    std::uint8_t chipSubtype = 0;  // the byte just before the header: which chip a type $Fx has
};

// bytes holds the header's 32 bytes.
HeaderFields headerFields(const std::uint8_t* bytes, std::uint8_t byteBefore, std::uint32_t offset);

// Printable ASCII as it is, JIS X 0201 katakana ($A1-$DF) as UTF-8, any other byte as "?";
// trailing blanks and NULs dropped.
std::string headerTitle(const std::uint8_t* bytes, std::size_t n);

// "ROM", "ROM+RAM", "ROM+SA-1+RAM+battery" and so on, or "unknown ($XX)".
std::string chipName(std::uint8_t cartridgeType, std::uint8_t chipSubtype);

// "Japan", "USA", ... or "unknown ($XX)".
std::string regionName(std::uint8_t country);

// 1024 << code bytes (an SRAM code of 0: none); nothing for a code too large for 64 bits.
std::optional<std::uint64_t> romSizeBytes(std::uint8_t code);
std::optional<std::uint64_t> sramSizeBytes(std::uint8_t code);

// Sa1 or SuperFx for a cartridge with that coprocessor, else the window's own mode: the
// window's seven modes cannot express those two boards.
MapType suggestedMap(std::uint8_t cartridgeType, MapType windowMode);

// The 16-bit sum of the romSize bytes from byte offset start of the image, read in blocks. A
// size that is not a power of two counts as the console sees it: with P the largest power of
// two below it, the part above P is repeated until the image is 2P long, that part first
// expanded in the same way when its own size is not a power of two. Nothing when the image
// could not be read to the end (its error() tells why when the system failed).
std::optional<std::uint16_t> romImageChecksum(RomImage& image, std::uint64_t start, std::uint64_t romSize);

// A file larger than this is far larger than any SNES image (headers declare at most 8 MiB):
// its bytes are not summed, so that a file chosen by mistake is told at once.
inline constexpr std::uint64_t kLargestSummedFile = std::uint64_t{64} << 20;
// What a report says of such a file's checksum.
inline constexpr const char* kNotSummedNote = "the file is larger than 64 MiB, far larger than any SNES image";

struct CartridgeFacts {
    DetectionResult detection;           // the window's rule: map and copier header
    std::uint64_t fileSize = 0;
    std::optional<HeaderFields> header;  // empty when neither header location passed
    bool checksumChecked = false;        // with a header: the image was summed (a file of at most kLargestSummedFile)
    std::uint16_t imageChecksum = 0;     // when checked: the sum of the whole image
    bool checksumValid = false;          // when checked: the sum is the header's checksum
    std::optional<MapType> suggestedMap;
};

// Where the header's facts are read: where the window's rule found its valid pair, except that
// an image it maps as ExHiROM is read at $40FFC0 (after the copier header) when the pair there
// passes the same test, as the console reads that board's header from there.
std::uint32_t factsHeaderOffset(const DetectionResult& detection, RomWordReader readWord);

// The window's detection over an image, then the header's facts and the checksum of the whole
// image, unless the file is larger than kLargestSummedFile. False when a read failed or the
// file ended early; the image's error() then tells why when the system failed.
bool inspectRom(RomImage& image, CartridgeFacts& facts);
inline bool inspectRom(RomFile& file, CartridgeFacts& facts) {
    RomFileImage image(file);
    return inspectRom(image, facts);
}

}  // namespace zarvo
