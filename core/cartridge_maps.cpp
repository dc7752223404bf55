// The SA-1 and Super FX memory maps in both directions, and the one entry into all nine maps.
#include "core/cartridge_maps.h"

#include "core/memory_map.h"
#include "core/pc_to_snes.h"

namespace zarvo {

namespace {

using namespace snes;

// Works out SA-1 and Super FX addresses by arithmetic and passes the other maps to the
// three-argument overloads. The SNES-to-PC side splits an address into bank and offset and picks
// ROM, RAM, registers or reserved space; the PC-to-SNES side accepts ROM offsets only and returns
// one address even where several reach the byte. No state is kept between calls. addSa1 and
// addSuperFx describe the same layouts as regions, so a change here needs a matching one there.
constexpr const char* kSa1RomLabel = "SNES SA-1 ROM";
constexpr const char* kSuperFxRomLabel = "SNES Super FX ROM";


// Banks $00-$3F and $80-$BF: work RAM, registers and a RAM window below $8000, ROM above.
constexpr bool isSystemBank(std::uint32_t bank) { return (bank & 0x40) == 0; }

constexpr std::uint32_t kRamWindowStart = 0x6000;  // $6000-$7FFF of the system banks
constexpr std::uint32_t kRamWindowSize = 0x2000;

// --- SA-1 -----------------------------------------------------------------------------------

// BW-RAM is 256 KiB, shown at $40:0000-$43:FFFF whichever mirror was typed.
constexpr std::uint32_t kBwRamBase = 0x400000;
constexpr std::uint32_t kBwRamSize = 0x40000;
constexpr std::uint32_t kBmapsMask = 0x1F;

// I-RAM, 2 KiB at $3000-$37FF, and the SA-1's own registers at $2200-$23FF, of the system banks.
constexpr std::uint32_t kIRamStart = 0x3000;
constexpr std::uint32_t kIRamSize = 0x800;
constexpr std::uint32_t kSa1RegistersStart = 0x2200;
constexpr std::uint32_t kSa1RegistersEnd = 0x2400;

// Three-bit block numbers select at most eight 1 MiB blocks.
constexpr std::uint32_t kSa1RomEnd = 8u << kSa1BlockShift;

// Bank bit 5 becomes bit 0 and bank bit 7 becomes bit 1, in the order of kSa1QuarterBank: bank $A5
// gives 3. Bit 6 is ignored, so this holds only for system banks.
constexpr std::uint32_t quarterOf(std::uint32_t bank) { return ((bank >> 5) & 1) | ((bank >> 6) & 2); }

MappingOutcome bwRam(std::uint32_t b) {
    return {AreaKind::BwRam, kBwRamBase + b, b, "SNES BW-RAM", "PC BW-RAM Offset"};
}

// Expects an offset below $8000. registerOutcome gets what the tested ranges leave over, such as
// $2000-$21FF and $3800-$5FFF.
MappingOutcome sa1SystemArea(std::uint32_t off, const Sa1Registers& registers) {
    if (off < 0x2000) return workRamOutcome(kWorkRamBase + off);
    // With BMAPS at $05, offset $6123 becomes BW-RAM byte $A123, shown as $40:A123.
    if (off >= kRamWindowStart) return bwRam((registers.bmaps & kBmapsMask) * kRamWindowSize + off - kRamWindowStart);
    if (off >= kSa1RegistersStart && off < kSa1RegistersEnd)
        return {AreaKind::Sa1Register, off, 0, "SNES SA-1 Register", "PC N/A"};
    if (off >= kIRamStart && off < kIRamStart + kIRamSize)
        return {AreaKind::IRam, off, off - kIRamStart, "SNES I-RAM", "PC I-RAM Offset"};
    return registerOutcome(off);
}

// --- Super FX -------------------------------------------------------------------------------

// 2 MiB of ROM; the Game Pak RAM is 128 KiB at $70-$71, its first 8 KiB also in the window.
constexpr std::uint32_t kSuperFxRomEnd = 0x200000;
constexpr std::uint32_t kGamePakRamBase = 0x700000;
constexpr std::uint32_t kGsuRegistersStart = 0x3000;  // registers and the code cache
constexpr std::uint32_t kGsuRegistersEnd = 0x3500;

MappingOutcome gamePakRam(std::uint32_t g) {
    return {AreaKind::GamePakRam, kGamePakRamBase + g, g, "SNES Game Pak RAM", "PC Game Pak RAM Offset"};
}

MappingOutcome superFxSystemArea(std::uint32_t off) {
    if (off < 0x2000) return workRamOutcome(kWorkRamBase + off);
    if (off >= kRamWindowStart) return gamePakRam(off - kRamWindowStart);
    if (off >= kGsuRegistersStart && off < kGsuRegistersEnd)
        return {AreaKind::GsuRegister, off, 0, "SNES GSU Register", "PC N/A"};
    return registerOutcome(off);
}

}  // namespace

MappingOutcome mapSa1SnesToPc(std::uint32_t a, bool copierHeader, const Sa1Registers& registers) {
    const std::uint32_t h = copierHeader ? kCopierHeaderSize : 0;
    const std::uint32_t bank = bankOf(a);
    const std::uint32_t off = offsetOf(a);

    if (isSystemBank(bank)) {
        if (off < kUpperHalf) return sa1SystemArea(off, registers);
        const std::uint32_t block = sa1QuarterBlock(registers, quarterOf(bank));
        // With the reset registers, $25:8010 is in quarter 1, block 1: $100000 + 5 * $8000 + $10
        // gives ROM offset $128010, before any header.
        return romOutcome(a, h + ((block << kSa1BlockShift) | ((bank & 0x1F) << 15) | (off & 0x7FFF)), kSa1RomLabel);
    }
    // Must come before the test for $7E, which would otherwise take $C0-$FF as work RAM.
    if (bank >= 0xC0) {
        const std::uint32_t block = sa1HighBankBlock(registers, (bank - 0xC0) >> 4);
        return romOutcome(a, h + ((block << kSa1BlockShift) | ((bank & 0x0F) << 16) | off), kSa1RomLabel);
    }
    if (bank < 0x50) return bwRam(a & (kBwRamSize - 1));  // $44-$4F repeat $40-$43
    if (bank >= 0x7E) return workRamOutcome(a);
    return reservedOutcome(a);
}

MappingOutcome mapSa1PcToSnes(std::uint32_t pc, bool copierHeader, const Sa1Registers& registers) {
    const std::uint32_t h = copierHeader ? kCopierHeaderSize : 0;
    if (pc < h || pc - h >= kSa1RomEnd) return notInRomOutcome(pc);
    const std::uint32_t r = pc - h;
    const std::uint32_t block = r >> kSa1BlockShift;

    // The system banks first, quarter by quarter; then the groups of 16 banks from $C0 on.
    for (std::uint32_t quarter = 0; quarter < 4; ++quarter) {
        // If several quarters select one block, the lowest wins, so an address converted to an
        // offset and back can come out different.
        if (sa1QuarterBlock(registers, quarter) != block) continue;
        const std::uint32_t bank = kSa1QuarterBank[quarter] + ((r >> 15) & 0x1F);
        return romOutcome((bank << 16) | kUpperHalf | (r & 0x7FFF), pc, kSa1RomLabel);
    }
    // Reached only for blocks that no quarter shows. With CXB at $04, bit 7 is clear and quarter 0
    // keeps block 0, but $C0-$CF show block 4: ROM offset $412345 gives $C1:2345.
    for (std::uint32_t group = 0; group < 4; ++group) {
        if (sa1HighBankBlock(registers, group) != block) continue;
        const std::uint32_t bank = 0xC0 + (group << 4) + ((r >> 16) & 0x0F);
        return romOutcome((bank << 16) | (r & 0xFFFF), pc, kSa1RomLabel);
    }
    // No register selects this block, as with block 5 at reset.
    return notInRomOutcome(pc);
}

MappingOutcome mapSuperFxSnesToPc(std::uint32_t a, bool copierHeader) {
    const std::uint32_t h = copierHeader ? kCopierHeaderSize : 0;
    const std::uint32_t bank = bankOf(a);
    const std::uint32_t off = offsetOf(a);

    if (isSystemBank(bank)) {
        if (off < kUpperHalf) return superFxSystemArea(off);
        return romOutcome(a, h + (((bank & 0x3F) << 15) | (off & 0x7FFF)), kSuperFxRomLabel);
    }
    const std::uint32_t lowBank = bank & 0x7F;  // $C0-$FF repeat $40-$7F, work RAM aside
    if (lowBank < 0x60) return romOutcome(a, h + (((bank & 0x1F) << 16) | off), kSuperFxRomLabel);
    if (lowBank == 0x70 || lowBank == 0x71) return gamePakRam(((bank & 1) << 16) | off);
    // Tests bank, not lowBank, so that $FE-$FF end up reserved instead of mirroring work RAM.
    if (bank >= 0x7E && bank < 0x80) return workRamOutcome(a);
    return reservedOutcome(a);
}

MappingOutcome mapSuperFxPcToSnes(std::uint32_t pc, bool copierHeader) {
    const std::uint32_t h = copierHeader ? kCopierHeaderSize : 0;
    if (pc < h || pc - h >= kSuperFxRomEnd) return notInRomOutcome(pc);
    const std::uint32_t r = pc - h;
    // The shift moves the 32 KiB bank number from bits 15-20 up to the bank byte: ROM offset
    // $12345 gives $02:A345.
    return romOutcome(((r << 1) & 0x3F0000) | kUpperHalf | (r & 0x7FFF), pc, kSuperFxRomLabel);
}

MappingOutcome mapSnesToPc(std::uint32_t a, const MapOptions& options) {
    switch (options.map) {
    case Sa1: return mapSa1SnesToPc(a, options.copierHeader, options.sa1);
    case SuperFx: return mapSuperFxSnesToPc(a, options.copierHeader);
    // Numbers that name no map also land here and are left to the overload.
    default: return mapSnesToPc(a, options.map, options.copierHeader);
    }
}

MappingOutcome mapPcToSnes(std::uint32_t pc, const MapOptions& options) {
    switch (options.map) {
    case Sa1: return mapSa1PcToSnes(pc, options.copierHeader, options.sa1);
    case SuperFx: return mapSuperFxPcToSnes(pc, options.copierHeader);
    default: return mapPcToSnes(pc, options.map, options.copierHeader);
    }
}

}  // namespace zarvo
