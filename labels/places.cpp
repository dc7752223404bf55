// Label addresses both ways through the maps of core/.
#include "labels/places.h"

#include "core/memory_map.h"

namespace zarvo::labels {

namespace {

using namespace snes;

// Where the conversion shows each area's first byte, and how large the area is. ROM has no
// one place: the map decides.
struct AreaWindow {
    std::uint32_t base;
    std::uint32_t size;
};
constexpr AreaWindow kAreaWindows[kAreaCount] = {
    {0, 0},                          // Rom
    {kWorkRamBase, kWorkRamSize},    // WorkRam, $7E:0000-$7F:FFFF
    {0x700000, 0x10000},             // Sram, bank $70
    {0x000000, 0x10000},             // Register, bank $00
    {0x003000, 0x800},               // IRam, $3000-$37FF
    {0x400000, 0x40000},             // BwRam, $40:0000-$43:FFFF
    {0x700000, 0x20000},             // GamePakRam, $70:0000-$71:FFFF
    {0x000000, kVramWords},          // Vram, one address a word
};
constexpr std::uint32_t kLastCpuAddress = 0xFFFFFF;

// The registers sit at $2000-$5FFF of the system banks; an address there without a name of
// ours (an expansion port, a coprocessor's) is still a register address.
constexpr std::uint32_t kRegistersStart = 0x2000;
constexpr std::uint32_t kRegistersEnd = 0x6000;

// Every map shows one thing across each aligned block of $100 addresses, and one thing across
// each aligned $100 of an area's offsets: its edges all fall on multiples of $100.
constexpr std::uint64_t kBlock = 0x100;

std::uint64_t blockEnd(std::uint64_t at, std::uint64_t rangeEnd) {
    const std::uint64_t next = (at | (kBlock - 1)) + 1;
    return next < rangeEnd ? next : rangeEnd;
}

}  // namespace

std::optional<Place> placeOf(const MappingOutcome& o, bool copierHeader) {
    switch (o.kind) {
    case AreaKind::Rom: return Place{Area::Rom, o.pcValue - (copierHeader ? kCopierHeaderSize : 0)};
    // Work RAM is shown at $7E:0000-$7F:FFFF whichever mirror was typed.
    case AreaKind::WorkRam: return Place{Area::WorkRam, o.snesValue - kWorkRamBase};
    case AreaKind::Vram: return Place{Area::Vram, o.snesValue};
    case AreaKind::Sram: return Place{Area::Sram, o.pcValue};
    case AreaKind::BwRam: return Place{Area::BwRam, o.pcValue};
    case AreaKind::IRam: return Place{Area::IRam, o.pcValue};
    case AreaKind::GamePakRam: return Place{Area::GamePakRam, o.pcValue};
    case AreaKind::CpuRegister:
    case AreaKind::Sa1Register:
    case AreaKind::GsuRegister: return Place{Area::Register, o.snesValue};
    case AreaKind::Reserved:
        // An address among the registers without a name of ours is still a register's.
        if (o.snesValue >= kRegistersStart && o.snesValue < kRegistersEnd) return Place{Area::Register, o.snesValue};
        return std::nullopt;
    case AreaKind::NotApplicable:
    case AreaKind::Invalid: return std::nullopt;
    }
    return std::nullopt;
}

AddressMap::AddressMap(const MapOptions& options) {
    MapOptions withoutHeader = options;
    withoutHeader.copierHeader = false;
    aliases_ = makeAliasMap(withoutHeader);
}

std::optional<Place> AddressMap::placeOf(std::uint32_t cpuAddress) const {
    if (cpuAddress > kLastCpuAddress) return std::nullopt;
    return labels::placeOf(mapSnesToPc(cpuAddress, options()), false);
}

std::optional<std::uint32_t> AddressMap::cpuAddressOf(Place place, bool romMirror) const {
    std::uint32_t address = 0;
    if (place.area == Area::Rom) {
        if (place.offset > kLastCpuAddress) return std::nullopt;
        address = mapPcToSnes(place.offset, options()).snesValue;
    } else {
        const AreaWindow window = kAreaWindows[static_cast<int>(place.area)];
        if (place.offset >= window.size) return std::nullopt;
        address = window.base + place.offset;
    }
    // The map decides whether the address really holds the place: a ROM offset past the end
    // of the map, SRAM where the map has ROM, a register in the savestate's video RAM.
    if (placeOf(address) != place) return std::nullopt;
    if (romMirror && place.area == Area::Rom) {
        if (const auto mirror = romMirrorOf(address, place)) return mirror;
    }
    return address;
}

std::optional<std::uint32_t> AddressMap::romMirrorOf(std::uint32_t address, Place place) const {
    const std::uint32_t sameOffsetOtherHalf = address ^ kUpperBanks;
    if (placeOf(sameOffsetOtherHalf) == place) return sameOffsetOtherHalf;
    AliasList aliases;
    pcAliases(aliases_, place.offset, aliases);
    for (std::size_t i = 0; i < aliases.count; ++i)
        if (((aliases.address[i] ^ address) & kUpperBanks) != 0) return aliases.address[i];
    return std::nullopt;
}

std::vector<CpuPiece> AddressMap::cpuPieces(Place start, std::uint64_t length, bool romMirror) const {
    std::vector<CpuPiece> pieces;
    const std::uint64_t end = start.offset + length;
    for (std::uint64_t at = start.offset; at < end;) {
        const std::uint64_t next = blockEnd(at, end);
        const std::uint64_t into = at - start.offset;
        if (const auto address = cpuAddressOf({start.area, static_cast<std::uint32_t>(at)}, romMirror)) {
            CpuPiece* last = pieces.empty() ? nullptr : &pieces.back();
            if (last && last->into + last->length == into && last->address + last->length == *address)
                last->length += next - at;
            else
                pieces.push_back({*address, next - at, into});
        }
        at = next;
    }
    return pieces;
}

std::vector<PlacePiece> AddressMap::placePieces(std::uint32_t cpuAddress, std::uint64_t length) const {
    std::vector<PlacePiece> pieces;
    const std::uint64_t end = static_cast<std::uint64_t>(cpuAddress) + length;
    for (std::uint64_t at = cpuAddress; at < end && at <= kLastCpuAddress;) {
        const std::uint64_t next = blockEnd(at, end);
        const std::uint64_t into = at - cpuAddress;
        if (const auto place = placeOf(static_cast<std::uint32_t>(at))) {
            PlacePiece* last = pieces.empty() ? nullptr : &pieces.back();
            if (last && last->into + last->length == into && last->start.area == place->area &&
                last->start.offset + last->length == place->offset)
                last->length += next - at;
            else
                pieces.push_back({*place, next - at, into});
        }
        at = next;
    }
    return pieces;
}

}  // namespace zarvo::labels
