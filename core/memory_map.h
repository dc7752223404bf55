// Where the console's memory areas lie, and where a savestate and a ROM image keep them.
#pragma once

#include <cstdint>

namespace zarvo::snes {

// Some copiers put 512 bytes of their own in front of the ROM data.
inline constexpr std::uint32_t kCopierHeaderSize = 0x200;

// The 128 KiB of work RAM, $7E:0000-$7F:FFFF; a ZSNES savestate keeps it from byte $C13 on.
inline constexpr std::uint32_t kWorkRamBase = 0x7E0000;
inline constexpr std::uint32_t kWorkRamSize = 0x20000;
inline constexpr std::uint32_t kZstWorkRamOffset = 0xC13;

// Video RAM is 32 K words; the savestate keeps it two bytes a word from byte $20C13 on.
inline constexpr std::uint32_t kVramWords = 0x8000;
inline constexpr std::uint32_t kZstVramOffset = 0x20C13;

// A LoROM bank shows 32 KiB of ROM in its upper half.
inline constexpr std::uint32_t kLoRomBankSize = 0x8000;
inline constexpr std::uint32_t kUpperHalf = 0x8000;

// HiROM-style maps decode 22 address bits (4 MiB); the extended maps add a second 4 MiB.
inline constexpr std::uint32_t kHiRomMask = 0x3FFFFF;
inline constexpr std::uint32_t kExtendedRomBase = 0x400000;

// Banks $80-$FF: the fast mirror of the whole map.
inline constexpr std::uint32_t kUpperBanks = 0x800000;

// A 24-bit address as the CPU puts it out: the bank in bits 16-23, the offset in the bank below.
constexpr std::uint32_t bankOf(std::uint32_t address) { return address >> 16; }
constexpr std::uint32_t offsetOf(std::uint32_t address) { return address & 0xFFFF; }

}  // namespace zarvo::snes
