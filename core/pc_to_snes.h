// The PC-to-SNES direction: a ROM file offset or savestate offset to its SNES address.
#pragma once

#include <cstdint>

#include "core/snes_to_pc.h"

namespace zarvo {

// An offset that no SNES address reaches, as every map shows it.
constexpr MappingOutcome notInRomOutcome(std::uint32_t pc) {
    return {AreaKind::NotApplicable, 0, pc, "SNES N/A", "PC Invalid"};
}

// The whole PC-to-SNES rule of one of the window's seven modes; every other number has no rule
// here (noRuleOutcome). pcValue in the outcome is the offset as given.
MappingOutcome mapPcToSnes(std::uint32_t pcValue, MapType mapType, bool copierHeader);

}  // namespace zarvo
