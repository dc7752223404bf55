// Packing of the "Options" word, the checks of the stored position, and the start-up values.
#include "settings/options.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kCopierHeaderBit = 1u << 0;
constexpr std::uint32_t kTopMostBit = 1u << 1;
constexpr std::uint32_t kFormatResultsBit = 1u << 2;
constexpr std::uint32_t kLastEditedPcBit = 1u << 3;
constexpr std::uint32_t kPcOnLeftBit = 1u << 4;
constexpr unsigned kLayoutModeShift = 20;
constexpr std::uint32_t kLayoutModeMask = 0xF;
constexpr unsigned kMapTypeShift = 24;

}  // namespace

std::uint32_t packOptions(const ConversionState& state) {
    std::uint32_t options = kOptionsConstantBits;
    options |= static_cast<std::uint32_t>(state.mapType) << kMapTypeShift;
    options |= (static_cast<std::uint32_t>(state.layoutMode) & kLayoutModeMask) << kLayoutModeShift;
    if (state.copierHeader) options |= kCopierHeaderBit;
    if (state.topMost) options |= kTopMostBit;
    if (state.formatResults) options |= kFormatResultsBit;
    if (state.lastEditedPc != 0) options |= kLastEditedPcBit;
    if (state.pcOnLeft) options |= kPcOnLeftBit;
    return options;
}

void unpackOptions(ConversionState& state, std::uint32_t options) {
    // No range check: a number edited in from outside is kept as stored.
    state.mapType = static_cast<MapType>(options >> kMapTypeShift);
    state.layoutMode = static_cast<LayoutMode>((options >> kLayoutModeShift) & kLayoutModeMask);
    state.copierHeader = (options & kCopierHeaderBit) != 0;
    state.topMost = (options & kTopMostBit) != 0;
    state.formatResults = (options & kFormatResultsBit) != 0;
    state.lastEditedPc = (options & kLastEditedPcBit) != 0 ? 1 : 0;
    state.pcOnLeft = (options & kPcOnLeftBit) != 0;
}

std::int32_t checkedCoordinate(std::uint32_t stored, std::int32_t limit) {
    // Unsigned, so that a position left of or above the screen fails as well. A limit of
    // 0 or less (a screen metric that could not be read gives 0) would turn the unsigned
    // limit huge and let negative positions through, so it accepts nothing.
    if (limit <= 0) return -1;
    return stored < static_cast<std::uint32_t>(limit) ? static_cast<std::int32_t>(stored) : -1;
}

ConversionState startupState() {
    return ConversionState{};
}

}  // namespace zarvo
