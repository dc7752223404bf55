// Packing of the "Options" word, the position checks and the start-up values.
#pragma once

#include <cstdint>

#include "core/conversion.h"

namespace zarvo {

inline constexpr std::uint32_t kOptionsConstantBits = 0xFE0;

std::uint32_t packOptions(const ConversionState& state);
// Sets mapType, layoutMode and the five flags; no range check.
void unpackOptions(ConversionState& state, std::uint32_t options);

// Stored coordinate accepted when, taken as unsigned, it is below the limit.
// limitX = SM_CXMAXIMIZED - 40, limitY = SM_CYMAXIMIZED - 32.
std::int32_t checkedCoordinate(std::uint32_t stored, std::int32_t limit);
inline std::int32_t limitX(std::int32_t cxMaximized) { return cxMaximized - 40; }
inline std::int32_t limitY(std::int32_t cyMaximized) { return cyMaximized - 32; }

// The persistent fields before anything is loaded.
ConversionState startupState();

}  // namespace zarvo
