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

// ROM at snes, file offset pc, with the map's own SNES label.
constexpr MappingOutcome romOutcome(std::uint32_t snes, std::uint32_t pc, std::string_view snesLabel) {
    return {AreaKind::Rom, snes, pc, snesLabel, "PC File Address"};
}

// "SNES LoROM", "SNES HiROM", "SNES ExLoROM" or "SNES ExHiROM": the ROM label of a window mode.
std::string_view romLabel(MapType mapType);

// The outcome of a mode number that no rule exists for: nothing on the other side.
constexpr MappingOutcome noRuleOutcome(std::uint32_t snes, std::uint32_t pc) {
    return {AreaKind::NotApplicable, snes, pc, "SNES N/A", "PC N/A"};
}

// Bits 16-22 moved down to 15-21, joined with bits 0-14: (bank & $7F) * $8000 + (off & $7FFF).
std::uint32_t loRomOffset(std::uint32_t snesAddress);

// The non-ROM areas (work RAM, SRAM, registers, reserved). Nothing means "ROM":
// the mode's own formula applies. Not used in ZsnesVram.
std::optional<MappingOutcome> classifySnesAddress(std::uint32_t snesAddress, MapType mapType);

// The whole SNES-to-PC rule of one of the window's seven modes, copier header included; every
// other number has no rule here (noRuleOutcome).
MappingOutcome mapSnesToPc(std::uint32_t snesAddress, MapType mapType, bool copierHeader);

}  // namespace zarvo
