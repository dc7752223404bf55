// Every SNES address that reaches the same thing, worked out from each map's layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cartridge_maps.h"

namespace zarvo {

// The most addresses one thing has in any map: the 8 KiB window of the 128 system banks plus
// the banks of the memory itself. Work RAM's first 8 KiB has 129, BW-RAM's first block 132.
inline constexpr std::size_t kMaxAliases = 160;

struct AliasList {
    std::size_t count = 0;
    std::uint32_t address[kMaxAliases];  // ascending
};

// Banks firstBank-lastBank at offsets firstOffset-lastOffset hold things of one kind (one of the
// first ten: the kinds of what an address can reach). The key names the thing: the PC panel's
// offset for memory, the register's offset for registers. The things' keys are
// base + (bank - firstBank) * bankStride + ((offset - firstOffset) << keyShift). A stride of 0
// means every bank shows the same things.
struct AliasRegion {
    std::uint8_t firstBank = 0;
    std::uint8_t lastBank = 0;
    std::uint16_t firstOffset = 0;
    std::uint16_t lastOffset = 0;
    AreaKind kind = AreaKind::Rom;
    std::uint8_t keyShift = 0;
    std::uint32_t base = 0;
    std::uint32_t bankStride = 0;
};

// The layout of one map with its options, worked out once and used for every address. The
// regions come kind by kind, those of one kind by first bank, then first offset; the regions
// of kind k are regions[kindStart[k]] up to regions[kindStart[k + 1]].
struct AliasMap {
    static constexpr std::size_t kMaxRegions = 48;
    MapOptions options;
    std::size_t regionCount = 0;
    AliasRegion regions[kMaxRegions];
    std::uint8_t kindStart[kAreaKindCount + 1] = {};
};

AliasMap makeAliasMap(const MapOptions& options);

// Every SNES address whose conversion gives the same SNES label and the same PC panel as the
// conversion of snesAddress (for registers, the same register), snesAddress among them;
// none for reserved and invalid addresses.
void snesAliases(const AliasMap& map, std::uint32_t snesAddress, AliasList& out);

// Exactly the SNES addresses that lead to the thing the offset converts to: ROM addresses for
// a ROM file offset, work-RAM or video-RAM addresses for a savestate offset; none for an
// offset without SNES address.
void pcAliases(const AliasMap& map, std::uint32_t pcValue, AliasList& out);

}  // namespace zarvo
