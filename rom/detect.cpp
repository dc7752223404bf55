// Map-type detection: the copier header from the file size, the map from the SNES internal header.
#include "rom/detect.h"

#include "rom/rom_file.h"

namespace zarvo {
namespace {

// The internal header ends the first bank of the ROM as the console sees it: the
// first 32 KiB on a LoROM board, the first 64 KiB on a HiROM board.
constexpr std::uint32_t kLoRomHeaderBase = 0x7FC0;
constexpr std::uint32_t kHiRomHeaderBase = 0xFFC0;

// Fields of the internal header, counted from its base.
constexpr std::uint32_t kMapModeByte = 0x15;
constexpr std::uint32_t kChecksumComplement = 0x1C;
constexpr std::uint32_t kChecksum = 0x1E;

// Map-mode byte: bit 0 is set on a HiROM board. $2x is the slow-ROM form of the byte and
// $3x the fast-ROM one; fast ROM is only fast in banks $80 and up, so such a game runs there.
constexpr std::uint8_t kHiRomBit = 0x01;
constexpr std::uint8_t kModeLowNibble = 0x0F;
constexpr std::uint8_t kExHiRomMode = 0x05;
constexpr std::uint8_t kHiRomMode = 0x03;
constexpr std::uint8_t kFastRomNibble = 0x3;

// The plain LoROM and HiROM maps reach 4 MiB; a larger ROM needs an extended map.
constexpr std::uint32_t kLargestPlainRom = 0x400000;

// A checksum and its complement together set all sixteen bits. OR, not a sum: any
// pair that covers every bit passes, $FFFF with anything included.
bool headerPasses(RomWordReader readWord, std::uint32_t base) {
    const std::uint16_t checksum = readWord(base + kChecksum);
    const std::uint16_t complement = readWord(base + kChecksumComplement);
    return (checksum | complement) == 0xFFFF;
}

MapType mapTypeFromMapMode(std::uint8_t mapMode, std::uint64_t romSize) {
    const bool beyondPlainMaps = romSize > kLargestPlainRom;
    if ((mapMode & kModeLowNibble) == kExHiRomMode) return ExHiRom;
    if ((mapMode & kModeLowNibble) == kHiRomMode) return HiRom;
    if ((mapMode & kHiRomBit) == 0) {
        if (beyondPlainMaps) return ExLoRom;
        return (mapMode >> 4) >= kFastRomNibble ? LoRom80 : LoRom00;
    }
    return beyondPlainMaps ? ExHiRom : HiRom;
}

}  // namespace

DetectionResult decideMapType(std::uint64_t fileSize, RomWordReader readWord) {
    DetectionResult result;
    // Dumps are whole multiples of 32 KiB, so a 512-byte copier header in front is
    // what sets bit 9 of the size; nothing else about the size is looked at.
    const std::uint32_t header = static_cast<std::uint32_t>(fileSize & kCopierHeaderSize);
    result.copierHeader = header != 0;
    const std::uint64_t romSize = fileSize - header;

    // LoROM first: when both places hold a header, the LoROM one wins.
    for (const std::uint32_t base : {kLoRomHeaderBase, kHiRomHeaderBase}) {
        const std::uint32_t headerBase = header + base;
        if (headerPasses(readWord, headerBase)) {
            const auto mapMode = static_cast<std::uint8_t>(readWord(headerBase + kMapModeByte) & 0xFF);
            result.mapType = mapTypeFromMapMode(mapMode, romSize);
            result.headerOffset = headerBase;
            return result;
        }
    }
    return result;
}

DetectionResult detectOpenRom() {
    return decideMapType(romFileSize(), readRomWord);
}

}  // namespace zarvo
