// The SNES-to-PC direction: which addresses are ROM, RAM, SRAM, registers or reserved.
#pragma once

#include <cstdint>
#include <optional>

#include "core/conversion.h"

namespace zarvo {

// The outcomes every map shares: work RAM at x and its savestate offset, an address with nothing
// behind it shown as x, and the CPU's register at the 16-bit offset o, shown in bank $00.
MappingOutcome workRamOutcome(std::uint32_t x);
MappingOutcome reservedOutcome(std::uint32_t x);
MappingOutcome registerOutcome(std::uint32_t o);

// Bits 16-22 moved down to 15-21, joined with bits 0-14: (bank & $7F) * $8000 + (off & $7FFF).
std::uint32_t loRomOffset(std::uint32_t snesAddress);

// The non-ROM areas (work RAM, SRAM, registers, reserved). Nothing means "ROM":
// the mode's own formula applies. Not used in ZsnesVram.
std::optional<MappingOutcome> classifySnesAddress(std::uint32_t snesAddress, MapType mapType);

// The whole SNES-to-PC rule of a mode, copier header included.
MappingOutcome mapSnesToPc(std::uint32_t snesAddress, MapType mapType, bool copierHeader);

}  // namespace zarvo
