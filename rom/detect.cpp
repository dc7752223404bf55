// Map-type detection: the copier header from the file size, the map from the SNES internal header.
#include "rom/detect.h"

#include "rom/internal_header.h"

namespace zarvo {
namespace {

// Map-mode byte: bit 0 is set on a HiROM board. $2x is the slow-ROM form of the byte and
// $3x the fast-ROM one; fast ROM is only fast in banks $80 and up, so such a game runs there.
constexpr std::uint8_t kHiRomBit = 0x01;
constexpr std::uint8_t kModeLowNibble = 0x0F;
constexpr std::uint8_t kExHiRomMode = 0x05;
constexpr std::uint8_t kHiRomMode = 0x03;
constexpr std::uint8_t kFastRomNibble = 0x3;

// The plain LoROM and HiROM maps reach 4 MiB; a larger ROM needs an extended map.
constexpr std::uint32_t kLargestPlainRom = 0x400000;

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

// OR, not a sum: any pair that covers every bit passes, $FFFF with anything included.
bool checksumPairPasses(RomWordReader readWord, std::uint32_t base) {
    const std::uint16_t checksum = readWord(base + header::kChecksum);
    const std::uint16_t complement = readWord(base + header::kComplement);
    return (checksum | complement) == 0xFFFF;
}

DetectionResult decideMapType(std::uint64_t fileSize, RomWordReader readWord) {
    DetectionResult result;
    // Dumps are whole multiples of 32 KiB, so a 512-byte copier header in front is
    // what sets bit 9 of the size; nothing else about the size is looked at.
    const std::uint32_t header = static_cast<std::uint32_t>(fileSize & kCopierHeaderSize);
    result.copierHeader = header != 0;
    const std::uint64_t romSize = fileSize - header;

    // LoROM first: when both places hold a header, the LoROM one wins.
    for (const std::uint32_t base : {header::kLoRomBase, header::kHiRomBase}) {
        const std::uint32_t headerBase = header + base;
        if (checksumPairPasses(readWord, headerBase)) {
            const auto mapMode = static_cast<std::uint8_t>(readWord(headerBase + header::kMapMode) & 0xFF);
            result.mapType = mapTypeFromMapMode(mapMode, romSize);
            result.headerOffset = headerBase;
            return result;
        }
    }
    return result;
}

}  // namespace zarvo
