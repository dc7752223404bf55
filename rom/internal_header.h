// Where the SNES internal header lies in a ROM image, and its fields.
#pragma once

#include <cstdint>

namespace zarvo::header {

// The internal header ends the first bank of the ROM as the console sees it: the
// first 32 KiB on a LoROM board, the first 64 KiB on a HiROM board.
inline constexpr std::uint32_t kLoRomBase = 0x7FC0;
inline constexpr std::uint32_t kHiRomBase = 0xFFC0;
// An ExHiROM board shows the second 4 MiB of its ROM in banks $00-$3F, so the header the
// console reads lies in the file's second 4 MiB, at $40FFC0.
inline constexpr std::uint32_t kExHiRomBase = 0x40FFC0;

// The header's 32 bytes, and its fields counted from its base.
inline constexpr std::uint32_t kSize = 0x20;
inline constexpr std::uint32_t kTitle = 0x00;
inline constexpr std::uint32_t kTitleSize = 21;
inline constexpr std::uint32_t kMapMode = 0x15;
inline constexpr std::uint32_t kCartridgeType = 0x16;  // the chips on the board
inline constexpr std::uint32_t kRomSize = 0x17;        // 1 KiB << code
inline constexpr std::uint32_t kSramSize = 0x18;       // 1 KiB << code, 0: none
inline constexpr std::uint32_t kCountry = 0x19;
inline constexpr std::uint32_t kDeveloper = 0x1A;
inline constexpr std::uint32_t kVersion = 0x1B;
inline constexpr std::uint32_t kComplement = 0x1C;     // of the checksum, little-endian
inline constexpr std::uint32_t kChecksum = 0x1E;       // little-endian

}  // namespace zarvo::header
