// Aliases in closed form: each map as a list of regions whose keys are linear in bank and
// offset, so that the addresses of one key are found by inverting each region.
#include "core/aliases.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "core/memory_map.h"

namespace zarvo {

namespace {

using namespace snes;

class RegionList {
public:
    explicit RegionList(AliasMap& map) : map_(map) {}

    void add(std::uint32_t firstBank, std::uint32_t lastBank, std::uint32_t firstOffset, std::uint32_t lastOffset,
             AreaKind kind, std::uint32_t base, std::uint32_t bankStride, std::uint8_t keyShift = 0) {
        if (map_.regionCount == AliasMap::kMaxRegions) return;  // every map fits; the tests show it
        map_.regions[map_.regionCount++] = {static_cast<std::uint8_t>(firstBank),  static_cast<std::uint8_t>(lastBank),
                                            static_cast<std::uint16_t>(firstOffset), static_cast<std::uint16_t>(lastOffset),
                                            kind, keyShift, base, bankStride};
    }

    // The same offsets of banks $00-$3F (or part of them) and of their mirror in $80-$BF.
    void addSystem(std::uint32_t firstBank, std::uint32_t lastBank, std::uint32_t firstOffset,
                   std::uint32_t lastOffset, AreaKind kind, std::uint32_t base, std::uint32_t bankStride = 0) {
        add(firstBank, lastBank, firstOffset, lastOffset, kind, base, bankStride);
        add(firstBank | 0x80, lastBank | 0x80, firstOffset, lastOffset, kind, base, bankStride);
    }

    // Both halves of each bank show the same 32 KiB, as LoROM banks outside the system banks do.
    void addBothHalves(std::uint32_t firstBank, std::uint32_t lastBank, AreaKind kind, std::uint32_t base) {
        add(firstBank, lastBank, 0x0000, 0x7FFF, kind, base, kLoRomBankSize);
        add(firstBank, lastBank, 0x8000, 0xFFFF, kind, base, kLoRomBankSize);
    }

    // Work RAM's first 8 KiB in every system bank, and the whole 128 KiB in banks $7E-$7F.
    void addWorkRam() {
        addSystem(0x00, 0x3F, 0x0000, 0x1FFF, AreaKind::WorkRam, kZstWorkRamOffset);
        add(0x7E, 0x7F, 0x0000, 0xFFFF, AreaKind::WorkRam, kZstWorkRamOffset, 0x10000);
    }

    void addCpuRegisters(std::uint32_t firstOffset, std::uint32_t lastOffset) {
        addSystem(0x00, 0x3F, firstOffset, lastOffset, AreaKind::CpuRegister, firstOffset);
    }

private:
    AliasMap& map_;
};

// The system banks as the window's modes have them; ROM modes add their ROM.
void addWindowSystemArea(RegionList& regions) {
    regions.addWorkRam();
    regions.addCpuRegisters(0x2000, 0x5FFF);
    regions.addSystem(0x30, 0x3F, 0x6000, 0x7FFF, AreaKind::Sram, 0);  // the SRAM window
}

void addLoRom(RegionList& r, std::uint32_t h) {
    r.addSystem(0x00, 0x3F, 0x8000, 0xFFFF, AreaKind::Rom, h, kLoRomBankSize);
    r.addBothHalves(0x40, 0x6F, AreaKind::Rom, h + 0x200000);
    r.addBothHalves(0xC0, 0xFF, AreaKind::Rom, h + 0x200000);
    r.add(0x70, 0x77, 0x0000, 0xFFFF, AreaKind::Sram, 0, 0);
}

void addHiRom(RegionList& r, std::uint32_t h) {
    r.addSystem(0x00, 0x3F, 0x8000, 0xFFFF, AreaKind::Rom, h + 0x8000, 0x10000);
    r.add(0x40, 0x6F, 0x0000, 0xFFFF, AreaKind::Rom, h, 0x10000);
    r.add(0xC0, 0xFF, 0x0000, 0xFFFF, AreaKind::Rom, h, 0x10000);
    r.add(0x70, 0x77, 0x0000, 0xFFFF, AreaKind::Sram, 0, 0);
}

void addExLoRom(RegionList& r, std::uint32_t h) {
    r.add(0x00, 0x3F, 0x8000, 0xFFFF, AreaKind::Rom, h + kExtendedRomBase, kLoRomBankSize);
    r.add(0x80, 0xBF, 0x8000, 0xFFFF, AreaKind::Rom, h, kLoRomBankSize);
    r.addBothHalves(0x40, 0x6F, AreaKind::Rom, h + 0x600000);
    r.add(0x70, 0x7D, 0x8000, 0xFFFF, AreaKind::Rom, h + 0x780000, kLoRomBankSize);
    r.addBothHalves(0xC0, 0xFF, AreaKind::Rom, h + 0x200000);
    r.add(0x70, 0x77, 0x0000, 0x7FFF, AreaKind::Sram, 0, 0);
}

void addExHiRom(RegionList& r, std::uint32_t h) {
    // Banks $80-$BF read the second 4 MiB as banks $00-$3F do.
    r.addSystem(0x00, 0x3F, 0x8000, 0xFFFF, AreaKind::Rom, h + kExtendedRomBase + 0x8000, 0x10000);
    r.add(0x40, 0x6F, 0x0000, 0xFFFF, AreaKind::Rom, h + kExtendedRomBase, 0x10000);
    r.add(0x70, 0x77, 0x8000, 0xFFFF, AreaKind::Rom, h + 0x708000, 0x10000);
    r.add(0x78, 0x7D, 0x0000, 0xFFFF, AreaKind::Rom, h + 0x780000, 0x10000);
    r.add(0xC0, 0xFF, 0x0000, 0xFFFF, AreaKind::Rom, h, 0x10000);
    r.add(0x70, 0x77, 0x0000, 0x7FFF, AreaKind::Sram, 0, 0);
}

void addSa1(RegionList& r, std::uint32_t h, const Sa1Registers& registers) {
    r.addWorkRam();
    r.addCpuRegisters(0x2000, 0x21FF);
    r.addSystem(0x00, 0x3F, 0x2200, 0x23FF, AreaKind::Sa1Register, 0x2200);
    r.addCpuRegisters(0x2400, 0x2FFF);
    r.addSystem(0x00, 0x3F, 0x3000, 0x37FF, AreaKind::IRam, 0);
    r.addCpuRegisters(0x3800, 0x5FFF);
    r.addSystem(0x00, 0x3F, 0x6000, 0x7FFF, AreaKind::BwRam, (registers.bmaps & 0x1F) * 0x2000u);
    for (std::uint32_t bank = 0x40; bank < 0x50; bank += 4)  // 256 KiB, four times over
        r.add(bank, bank + 3, 0x0000, 0xFFFF, AreaKind::BwRam, 0, 0x10000);

    for (std::uint32_t q = 0; q < 4; ++q) {
        const std::uint32_t block = sa1QuarterBlock(registers, q);
        r.add(kSa1QuarterBank[q], kSa1QuarterBank[q] + 0x1F, 0x8000, 0xFFFF, AreaKind::Rom, h + (block << kSa1BlockShift),
              kLoRomBankSize);
    }
    for (std::uint32_t g = 0; g < 4; ++g) {
        const std::uint32_t block = sa1HighBankBlock(registers, g);
        r.add(0xC0 + 16 * g, 0xCF + 16 * g, 0x0000, 0xFFFF, AreaKind::Rom, h + (block << kSa1BlockShift), 0x10000);
    }
}

void addSuperFx(RegionList& r, std::uint32_t h) {
    r.addWorkRam();
    r.addCpuRegisters(0x2000, 0x2FFF);
    r.addSystem(0x00, 0x3F, 0x3000, 0x34FF, AreaKind::GsuRegister, 0x3000);
    r.addCpuRegisters(0x3500, 0x5FFF);
    r.addSystem(0x00, 0x3F, 0x6000, 0x7FFF, AreaKind::GamePakRam, 0);
    r.addSystem(0x00, 0x3F, 0x8000, 0xFFFF, AreaKind::Rom, h, kLoRomBankSize);
    r.add(0x40, 0x5F, 0x0000, 0xFFFF, AreaKind::Rom, h, 0x10000);
    r.add(0xC0, 0xDF, 0x0000, 0xFFFF, AreaKind::Rom, h, 0x10000);
    r.add(0x70, 0x71, 0x0000, 0xFFFF, AreaKind::GamePakRam, 0, 0x10000);
    r.add(0xF0, 0xF1, 0x0000, 0xFFFF, AreaKind::GamePakRam, 0, 0x10000);
}

struct AliasKey {
    AreaKind kind;
    std::uint32_t key;
};

// What the conversion of an address names; nothing for an address that names nothing
// (reserved, invalid, outside the map).
std::optional<AliasKey> keyOf(const MappingOutcome& outcome) {
    switch (outcome.kind) {
    case AreaKind::Rom:
    case AreaKind::WorkRam:
    case AreaKind::Vram:
    case AreaKind::Sram:
    case AreaKind::BwRam:
    case AreaKind::IRam:
    case AreaKind::GamePakRam: return AliasKey{outcome.kind, outcome.pcValue};
    // A register has no offset on the PC side: its own offset tells it from the others.
    case AreaKind::CpuRegister:
    case AreaKind::Sa1Register:
    case AreaKind::GsuRegister: return AliasKey{outcome.kind, outcome.snesValue};
    case AreaKind::Reserved:
    case AreaKind::NotApplicable:
    case AreaKind::Invalid: break;
    }
    return std::nullopt;
}

void push(AliasList& out, std::uint32_t bank, std::uint32_t offset) {
    if (out.count < kMaxAliases) out.address[out.count++] = (bank << 16) | offset;
}

// The addresses of one region whose key is the given one.
void invert(const AliasRegion& region, std::uint32_t key, AliasList& out) {
    if (key < region.base) return;
    const std::uint32_t d = key - region.base;
    const std::uint32_t step = 1u << region.keyShift;
    const std::uint32_t span = (static_cast<std::uint32_t>(region.lastOffset) - region.firstOffset + 1) << region.keyShift;
    if (region.bankStride == 0) {
        if (d >= span || (d & (step - 1)) != 0) return;
        const std::uint32_t offset = region.firstOffset + (d >> region.keyShift);
        const std::size_t banks = std::min<std::size_t>(region.lastBank - region.firstBank + 1u, kMaxAliases - out.count);
        for (std::size_t i = 0; i < banks; ++i)
            out.address[out.count++] = static_cast<std::uint32_t>(region.firstBank + i) << 16 | offset;
        return;
    }
    // Every map's strides are powers of two: a shift and a mask instead of a division.
    const bool power = (region.bankStride & (region.bankStride - 1)) == 0;
    const std::uint32_t bankIndex = power ? d >> std::countr_zero(region.bankStride) : d / region.bankStride;
    const std::uint32_t within = power ? d & (region.bankStride - 1) : d % region.bankStride;
    if (bankIndex > static_cast<std::uint32_t>(region.lastBank - region.firstBank) || within >= span ||
        (within & (step - 1)) != 0)
        return;
    push(out, region.firstBank + bankIndex, region.firstOffset + within / step);
}

// The addresses from `from` on, ascending, go into the ascending ones before them, each in
// its place.
void insertInOrder(AliasList& list, std::size_t from) {
    for (std::size_t i = from; i < list.count; ++i) {
        const std::uint32_t address = list.address[i];
        std::size_t j = i;
        for (; j > 0 && list.address[j - 1] > address; --j) list.address[j] = list.address[j - 1];
        list.address[j] = address;
    }
}

// Each region gives its addresses in ascending order, and the regions come by their first
// address: most regions' addresses follow those before them, and only those of a region that
// starts lower are moved.
void aliasesOfKey(const AliasMap& map, const AliasKey& key, AliasList& out) {
    const auto kind = static_cast<std::size_t>(key.kind);
    for (std::size_t i = map.kindStart[kind]; i < map.kindStart[kind + 1]; ++i) {
        const std::size_t start = out.count;
        invert(map.regions[i], key.key, out);
        if (start > 0 && out.count > start && out.address[start] < out.address[start - 1]) insertInOrder(out, start);
    }
}

// By kind, then first bank, then first offset: an insertion sort of a few dozen regions, once a
// map, and a tenth of std::sort's code in the web page's module.
void groupByKind(AliasMap& map) {
    const auto before = [](const AliasRegion& a, const AliasRegion& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.firstBank != b.firstBank ? a.firstBank < b.firstBank : a.firstOffset < b.firstOffset;
    };
    for (std::size_t k = 1; k < map.regionCount; ++k) {
        const AliasRegion region = map.regions[k];
        std::size_t j = k;
        for (; j > 0 && before(region, map.regions[j - 1]); --j) map.regions[j] = map.regions[j - 1];
        map.regions[j] = region;
    }
    std::size_t i = 0;
    for (int kind = 0; kind <= kAreaKindCount; ++kind) {
        while (i < map.regionCount && static_cast<int>(map.regions[i].kind) < kind) ++i;
        map.kindStart[kind] = static_cast<std::uint8_t>(i);
    }
}

}  // namespace

AliasMap makeAliasMap(const MapOptions& options) {
    AliasMap map;
    map.options = options;
    RegionList regions(map);
    const std::uint32_t h = options.copierHeader ? kCopierHeaderSize : 0;
    switch (options.map) {
    case LoRom00:
    case LoRom80: addWindowSystemArea(regions); addLoRom(regions, h); break;
    case HiRom: addWindowSystemArea(regions); addHiRom(regions, h); break;
    case ExLoRom: addWindowSystemArea(regions); addExLoRom(regions, h); break;
    case ExHiRom: addWindowSystemArea(regions); addExHiRom(regions, h); break;
    case ZsnesRam:
        addWindowSystemArea(regions);
        regions.add(0x70, 0x77, 0x0000, 0xFFFF, AreaKind::Sram, 0, 0);
        break;
    case ZsnesVram:
        // Video-RAM word n is the two savestate bytes from $20C13 + 2n on.
        regions.add(0x00, 0x00, 0x0000, kVramWords - 1, AreaKind::Vram, kZstVramOffset, 0, 1);
        break;
    case Sa1: addSa1(regions, h, options.sa1); break;
    case SuperFx: addSuperFx(regions, h); break;
    default: break;  // a number that names no map: nothing reaches anything
    }
    groupByKind(map);
    return map;
}

void snesAliases(const AliasMap& map, std::uint32_t snesAddress, AliasList& out) {
    out.count = 0;
    if (const auto key = keyOf(mapSnesToPc(snesAddress, map.options))) aliasesOfKey(map, *key, out);
}

void pcAliases(const AliasMap& map, std::uint32_t pcValue, AliasList& out) {
    out.count = 0;
    const MappingOutcome there = mapPcToSnes(pcValue, map.options);
    if (there.kind == AreaKind::NotApplicable) return;
    // The address the offset converts to names the same thing: for a ROM or work-RAM byte its
    // own offset, for either byte of a video-RAM word the word's first byte.
    snesAliases(map, there.snesValue, out);
}

}  // namespace zarvo
