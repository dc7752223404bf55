// SA-1 and Super FX cartridges beside the window's seven modes, and one way into all nine maps.
#pragma once

#include <cstdint>

#include "core/conversion.h"
#include "core/snes_to_pc.h"

namespace zarvo {

// The SA-1's bank registers as the SNES CPU sees them: CXB, DXB, EXB and FXB ($2220-$2223)
// pick the 1 MiB ROM block of each quarter of the ROM banks, BMAPS ($2224) the 8 KiB block of
// BW-RAM behind $6000-$7FFF of the system banks.
struct Sa1Registers {
    std::uint8_t romBlock[4] = {0x00, 0x01, 0x02, 0x03};  // CXB, DXB, EXB, FXB as at reset
    std::uint8_t bmaps = 0x00;
};

// A bank register with bit 7 set maps the 1 MiB block in its low three bits into its quarter;
// with bit 7 clear the quarter keeps its own block. Banks $C0-$FF, 16 to a register, always
// take the low bits.
inline constexpr unsigned kSa1BlockShift = 20;  // 1 MiB
// The first bank of each quarter of the system banks, in the order the registers name them.
inline constexpr std::uint32_t kSa1QuarterBank[4] = {0x00, 0x20, 0x80, 0xA0};

constexpr std::uint32_t sa1QuarterBlock(const Sa1Registers& registers, std::uint32_t quarter) {
    const std::uint8_t reg = registers.romBlock[quarter];
    return (reg & 0x80) ? (reg & 0x07u) : quarter;
}
constexpr std::uint32_t sa1HighBankBlock(const Sa1Registers& registers, std::uint32_t group) {
    return registers.romBlock[group] & 0x07u;
}

// A map and what it needs besides the address: the copier header, and the SA-1's registers.
struct MapOptions {
    MapType map = LoRom00;
    bool copierHeader = false;
    Sa1Registers sa1;
};

// SA-1: ROM in the four quarters $00-$1F, $20-$3F, $80-$9F, $A0-$BF at $8000-$FFFF and in
// $C0-$FF whole, BW-RAM at $40-$4F and in a window of the system banks, the 2 KiB I-RAM and
// the SA-1's registers in the system banks.
MappingOutcome mapSa1SnesToPc(std::uint32_t snesAddress, bool copierHeader, const Sa1Registers& registers);
MappingOutcome mapSa1PcToSnes(std::uint32_t pcValue, bool copierHeader, const Sa1Registers& registers);

// Super FX: 2 MiB of ROM, in the upper halves of the system banks and whole in $40-$5F and
// $C0-$DF, the Game Pak RAM at $70-$71 and $F0-$F1, the GSU's registers at $3000-$34FF.
MappingOutcome mapSuperFxSnesToPc(std::uint32_t snesAddress, bool copierHeader);
MappingOutcome mapSuperFxPcToSnes(std::uint32_t pcValue, bool copierHeader);

// Either direction in any of the nine maps; the seven window modes by the window's own rules,
// and a number that names no map by none (noRuleOutcome).
MappingOutcome mapSnesToPc(std::uint32_t snesAddress, const MapOptions& options);
MappingOutcome mapPcToSnes(std::uint32_t pcValue, const MapOptions& options);

}  // namespace zarvo
