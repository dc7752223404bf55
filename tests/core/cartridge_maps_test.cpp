// SA-1 and Super FX boards in both directions, their bank registers and the copier header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "core/cartridge_maps.h"
#include "core/pc_to_snes.h"

namespace zarvo {
namespace {

// Checks the conversion rules of the SA-1 and Super FX boards against hand-worked tables, then
// sweeps the address range for properties a table can't cover. A row pairs a MapOptions, built by
// sa1() or superFx(), with an input and the expected outcome; expectSnesCases and expectPcCases
// put the rows through mapSnesToPc and mapPcToSnes. The sweeps compare the two directions, the two
// overloads, and an outcome's kind with its labels. This marker lies above the 24-bit address
// range, so it can't collide with a real answer, while 0 could be mistaken for an address.
constexpr std::uint32_t kNone = 0xFFFFFFFF;  // "no SNES address" in a table of offsets

// Sanitizer builds go through every 61st value where the others go through all.
#ifdef ZARVO_EVERY_ADDRESS_SAMPLED
constexpr std::uint32_t kStride = 61;
#else
// The sweeps add this to 24-bit counters. The sampled step of 61 is odd, so the low bits of the
// visited values keep changing instead of landing on the same offset in every bank.
constexpr std::uint32_t kStride = 1;
#endif

// Called without registers, this takes the defaults of Sa1Registers, which the tables below expect
// to act as blocks 0, 1, 2, 3 with the BW-RAM window on block 0. Tests that write {0, 1, 2, 3}
// spell out that same layout.
MapOptions sa1(bool header = false, Sa1Registers registers = {}) {
    return {Sa1, header, registers};
}
MapOptions superFx(bool header = false) { return {SuperFx, header, {}}; }

// One expected SNES to PC conversion. The options travel with the row, so a single table can mix
// header settings and register values.
struct SnesCase {
    MapOptions options;
    std::uint32_t snes;
    const char* snesLabel;
    // Differs from snes where the address is a mirror: $441234 is shown as $401234, and $9F23FF as
    // $0023FF. ROM addresses are shown as they were entered.
    std::uint32_t shown;  // the SNES value the panel shows
    const char* pcLabel;
    std::uint32_t pc;
};

// Checks the rows from begin up to, not including, end. The EXPECT macros don't return, so a wrong
// row is reported and the rest still run.
void expectSnesCases(const SnesCase* begin, const SnesCase* end) {
    for (const SnesCase* c = begin; c != end; ++c) {
        // Names the row in any failure message of this pass, since the line number alone would be
        // the same for all rows.
        SCOPED_TRACE(testing::Message() << std::hex << "map " << static_cast<int>(c->options.map) << " $"
                                        << c->snes << (c->options.copierHeader ? " header" : ""));
        const MappingOutcome outcome = mapSnesToPc(c->snes, c->options);
        // Wrapping one side in a string_view compares the text of the labels, not the addresses of
        // two char pointers.
        EXPECT_EQ(std::string_view(outcome.snesLabel), c->snesLabel);
        EXPECT_EQ(outcome.snesValue, c->shown);
        EXPECT_EQ(std::string_view(outcome.pcLabel), c->pcLabel);
        EXPECT_EQ(outcome.pcValue, c->pc);
    }
}

// Low quarters see ROM through 32 KiB upper halves, high banks through whole 64 KiB banks. For
// $1FFFFF that is $1F * $8000 + $7FFF = $0FFFFF; $208000 opens the next 1 MiB block at $100000.
// With a header $200 is added last, so $FFFFFF gives $3FFFFF + $200 = $4001FF.
TEST(sa1SnesToPc, romQuartersAndHighBanksAtReset) {
    static const SnesCase cases[] = {
        {sa1(), 0x008000, "SNES SA-1 ROM", 0x008000, "PC File Address", 0x000000},
        {sa1(), 0x00FFC0, "SNES SA-1 ROM", 0x00FFC0, "PC File Address", 0x007FC0},
        {sa1(), 0x1FFFFF, "SNES SA-1 ROM", 0x1FFFFF, "PC File Address", 0x0FFFFF},
        {sa1(), 0x208000, "SNES SA-1 ROM", 0x208000, "PC File Address", 0x100000},
        {sa1(), 0x808000, "SNES SA-1 ROM", 0x808000, "PC File Address", 0x200000},
        {sa1(), 0xBFFFFF, "SNES SA-1 ROM", 0xBFFFFF, "PC File Address", 0x3FFFFF},
        {sa1(), 0xC00000, "SNES SA-1 ROM", 0xC00000, "PC File Address", 0x000000},
        {sa1(), 0xD00000, "SNES SA-1 ROM", 0xD00000, "PC File Address", 0x100000},
        {sa1(), 0xE00000, "SNES SA-1 ROM", 0xE00000, "PC File Address", 0x200000},
        {sa1(), 0xFFFFFF, "SNES SA-1 ROM", 0xFFFFFF, "PC File Address", 0x3FFFFF},
        {sa1(true), 0x008000, "SNES SA-1 ROM", 0x008000, "PC File Address", 0x000200},
        {sa1(true), 0xFFFFFF, "SNES SA-1 ROM", 0xFFFFFF, "PC File Address", 0x4001FF},
    };
    expectSnesCases(std::begin(cases), std::end(cases));
}

// Uses registers whose low bits differ from the quarter's own number, so that a mix-up of the two
// rules shows. With $07 in the second register, $208000 stays on block 1, but $DF1234 lies in the
// group of the same register and goes to 7 * $100000 + $F1234 = $7F1234.
TEST(sa1SnesToPc, bankRegistersPickTheBlockOfEachQuarter) {
    static const SnesCase cases[] = {
        // Bit 7 set: the low three bits are the 1 MiB block.
        {sa1(false, Sa1Registers{{0x84, 1, 2, 3}}), 0x008000, "SNES SA-1 ROM", 0x008000, "PC File Address", 0x400000},
        {sa1(false, Sa1Registers{{0x84, 1, 2, 3}}), 0x1FFFFF, "SNES SA-1 ROM", 0x1FFFFF, "PC File Address", 0x4FFFFF},
        {sa1(false, Sa1Registers{{0x84, 1, 2, 3}}), 0x208000, "SNES SA-1 ROM", 0x208000, "PC File Address", 0x100000},
        {sa1(false, Sa1Registers{{0xFF, 1, 2, 3}}), 0x008000, "SNES SA-1 ROM", 0x008000, "PC File Address", 0x700000},
        // Bit 7 clear: the quarter keeps its own block, whatever the low bits say...
        {sa1(false, Sa1Registers{{0x05, 0x07, 0x06, 0x04}}), 0x208000, "SNES SA-1 ROM", 0x208000, "PC File Address",
         0x100000},
        {sa1(false, Sa1Registers{{0x05, 0x07, 0x06, 0x04}}), 0xA08000, "SNES SA-1 ROM", 0xA08000, "PC File Address",
         0x300000},
        // ...while banks $C0-$FF always take the low bits of their group's register.
        {sa1(false, Sa1Registers{{0x05, 0x07, 0x06, 0x04}}), 0xC00000, "SNES SA-1 ROM", 0xC00000, "PC File Address",
         0x500000},
        {sa1(false, Sa1Registers{{0x05, 0x07, 0x06, 0x04}}), 0xDF1234, "SNES SA-1 ROM", 0xDF1234, "PC File Address",
         0x7F1234},
        {sa1(false, Sa1Registers{{0x05, 0x07, 0x06, 0x84}}), 0xF00000, "SNES SA-1 ROM", 0xF00000, "PC File Address",
         0x400000},
        {sa1(true, Sa1Registers{{0x87, 1, 2, 3}}), 0x00FFFF, "SNES SA-1 ROM", 0x00FFFF, "PC File Address", 0x707FFF + 0x200},
    };
    expectSnesCases(std::begin(cases), std::end(cases));
}

// Covers both ends of the ranges and the first address past some of them. BW-RAM repeats every
// four banks, so $4FFFFF is $43FFFF. The window adds its block times $2000: $1F gives $3E000,
// while $21 keeps only 1 and takes $806001 to $02001. Work RAM sits $C13 into the savestate, hence
// $1FFF + $C13 = $2C12.
TEST(sa1SnesToPc, memoryAndRegistersOutsideRom) {
    static const SnesCase cases[] = {
        {sa1(), 0x400000, "SNES BW-RAM", 0x400000, "PC BW-RAM Offset", 0x00000},
        {sa1(), 0x43FFFF, "SNES BW-RAM", 0x43FFFF, "PC BW-RAM Offset", 0x3FFFF},
        {sa1(), 0x441234, "SNES BW-RAM", 0x401234, "PC BW-RAM Offset", 0x01234},
        {sa1(), 0x4FFFFF, "SNES BW-RAM", 0x43FFFF, "PC BW-RAM Offset", 0x3FFFF},
        // The BW-RAM window: BMAPS picks the 8 KiB block, only its low five bits count.
        {sa1(), 0x006000, "SNES BW-RAM", 0x400000, "PC BW-RAM Offset", 0x00000},
        {sa1(), 0xBF7FFF, "SNES BW-RAM", 0x401FFF, "PC BW-RAM Offset", 0x01FFF},
        {sa1(false, Sa1Registers{{0, 1, 2, 3}, 0x1F}), 0x006000, "SNES BW-RAM", 0x43E000, "PC BW-RAM Offset", 0x3E000},
        {sa1(false, Sa1Registers{{0, 1, 2, 3}, 0x21}), 0x806001, "SNES BW-RAM", 0x402001, "PC BW-RAM Offset", 0x02001},
        {sa1(), 0x003000, "SNES I-RAM", 0x003000, "PC I-RAM Offset", 0x000},
        {sa1(), 0xBF37FF, "SNES I-RAM", 0x0037FF, "PC I-RAM Offset", 0x7FF},
        {sa1(), 0x003800, "SNES Reserved", 0x003800, "PC N/A", 0},
        {sa1(), 0x002FFF, "SNES Reserved", 0x002FFF, "PC N/A", 0},
        {sa1(), 0x002200, "SNES SA-1 Register", 0x002200, "PC N/A", 0},
        {sa1(), 0x9F23FF, "SNES SA-1 Register", 0x0023FF, "PC N/A", 0},
        {sa1(), 0x002400, "SNES Reserved", 0x002400, "PC N/A", 0},
        {sa1(), 0x002143, "SNES APUI03", 0x002143, "PC N/A", 0},
        {sa1(), 0x804218, "SNES JOY1L", 0x004218, "PC N/A", 0},
        {sa1(), 0x000000, "SNES RAM", 0x7E0000, "ZSNES ZST", 0xC13},
        {sa1(), 0xBF1FFF, "SNES RAM", 0x7E1FFF, "ZSNES ZST", 0x2C12},
        {sa1(), 0x7FFFFF, "SNES RAM", 0x7FFFFF, "ZSNES ZST", 0x20C12},
        {sa1(), 0x500000, "SNES Reserved", 0x500000, "PC N/A", 0},
        {sa1(), 0x7DFFFF, "SNES Reserved", 0x7DFFFF, "PC N/A", 0},
        // The copier header moves ROM offsets only.
        {sa1(true), 0x400000, "SNES BW-RAM", 0x400000, "PC BW-RAM Offset", 0x00000},
        {sa1(true), 0x003000, "SNES I-RAM", 0x003000, "PC I-RAM Offset", 0x000},
        {sa1(true), 0x7E0000, "SNES RAM", 0x7E0000, "ZSNES ZST", 0xC13},
    };
    expectSnesCases(std::begin(cases), std::end(cases));
}

// The same 2 MiB appear as 32 KiB halves in banks $00-$3F and $80-$BF, and as whole banks in
// $40-$5F and $C0-$DF. So $018000 and $C08000 both give $008000, though $808000 gives 0. The
// window at $6000-$7FFF reaches the first 8 KiB of Game Pak RAM from any system bank: $BF7FFF is
// offset $1FFF.
TEST(superFxSnesToPc, romTwiceOverAndTheGamePak) {
    static const SnesCase cases[] = {
        {superFx(), 0x008000, "SNES Super FX ROM", 0x008000, "PC File Address", 0x000000},
        {superFx(), 0x018000, "SNES Super FX ROM", 0x018000, "PC File Address", 0x008000},
        {superFx(), 0x3FFFFF, "SNES Super FX ROM", 0x3FFFFF, "PC File Address", 0x1FFFFF},
        {superFx(), 0x808000, "SNES Super FX ROM", 0x808000, "PC File Address", 0x000000},
        {superFx(), 0x400000, "SNES Super FX ROM", 0x400000, "PC File Address", 0x000000},
        {superFx(), 0x410000, "SNES Super FX ROM", 0x410000, "PC File Address", 0x010000},
        {superFx(), 0x5FFFFF, "SNES Super FX ROM", 0x5FFFFF, "PC File Address", 0x1FFFFF},
        {superFx(), 0xC08000, "SNES Super FX ROM", 0xC08000, "PC File Address", 0x008000},
        {superFx(), 0xDFFFFF, "SNES Super FX ROM", 0xDFFFFF, "PC File Address", 0x1FFFFF},
        {superFx(true), 0x5FFFFF, "SNES Super FX ROM", 0x5FFFFF, "PC File Address", 0x2001FF},
        {superFx(), 0x700000, "SNES Game Pak RAM", 0x700000, "PC Game Pak RAM Offset", 0x00000},
        {superFx(), 0x71FFFF, "SNES Game Pak RAM", 0x71FFFF, "PC Game Pak RAM Offset", 0x1FFFF},
        {superFx(), 0xF01234, "SNES Game Pak RAM", 0x701234, "PC Game Pak RAM Offset", 0x01234},
        {superFx(), 0xF1FFFF, "SNES Game Pak RAM", 0x71FFFF, "PC Game Pak RAM Offset", 0x1FFFF},
        {superFx(), 0x006000, "SNES Game Pak RAM", 0x700000, "PC Game Pak RAM Offset", 0x00000},
        {superFx(true), 0xBF7FFF, "SNES Game Pak RAM", 0x701FFF, "PC Game Pak RAM Offset", 0x01FFF},
        {superFx(), 0x003000, "SNES GSU Register", 0x003000, "PC N/A", 0},
        {superFx(), 0xBF34FF, "SNES GSU Register", 0x0034FF, "PC N/A", 0},
        {superFx(), 0x003500, "SNES Reserved", 0x003500, "PC N/A", 0},
        {superFx(), 0x002100, "SNES INIDISP", 0x002100, "PC N/A", 0},
        {superFx(), 0x001234, "SNES RAM", 0x7E1234, "ZSNES ZST", 0x1E47},
        {superFx(), 0x7E0000, "SNES RAM", 0x7E0000, "ZSNES ZST", 0xC13},
        {superFx(), 0x600000, "SNES Reserved", 0x600000, "PC N/A", 0},
        {superFx(), 0x720000, "SNES Reserved", 0x720000, "PC N/A", 0},
        {superFx(), 0xE00000, "SNES Reserved", 0xE00000, "PC N/A", 0},
        {superFx(), 0xFE0000, "SNES Reserved", 0xFE0000, "PC N/A", 0},
    };
    expectSnesCases(std::begin(cases), std::end(cases));
}

// One expected PC to SNES conversion. The labels aren't stored, because they follow from whether
// an address is expected.
struct PcCase {
    MapOptions options;
    std::uint32_t pc;
    std::uint32_t snes;  // kNone: "SNES N/A" and "PC Invalid"
};

// Takes one ROM label for the whole table, so a table must stay with one board.
void expectPcCases(const PcCase* begin, const PcCase* end, const char* romLabel) {
    for (const PcCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message() << std::hex << "PC " << c->pc << (c->options.copierHeader ? " header" : ""));
        const MappingOutcome outcome = mapPcToSnes(c->pc, c->options);
        // The offset must come back unchanged even where it has no address; the SNES value is then
        // 0.
        EXPECT_EQ(outcome.pcValue, c->pc);
        if (c->snes == kNone) {
            EXPECT_EQ(outcome.snesValue, 0u);
            EXPECT_EQ(std::string_view(outcome.snesLabel), "SNES N/A");
            EXPECT_EQ(std::string_view(outcome.pcLabel), "PC Invalid");
        } else {
            EXPECT_EQ(outcome.snesValue, c->snes);
            EXPECT_EQ(std::string_view(outcome.snesLabel), romLabel);
            EXPECT_EQ(std::string_view(outcome.pcLabel), "PC File Address");
        }
    }
}

// Several addresses may reach one offset, so these rows fix which one is given. Quarters are
// searched before the high banks: at reset block 0 is also at $C00000, yet the answer is $008000.
// With registers $05, $06, 2, 3 no quarter holds block 6, so $6ABCDE falls to the second group and
// becomes $DABCDE. A header is taken off first, which leaves offsets below $200 without an
// address.
TEST(sa1PcToSnes, firstQuarterThatMapsTheBlockThenTheHighBanks) {
    static const PcCase cases[] = {
        {sa1(), 0x000000, 0x008000},
        {sa1(), 0x007FC0, 0x00FFC0},
        {sa1(), 0x100000, 0x208000},
        {sa1(), 0x3FFFFF, 0xBFFFFF},
        {sa1(), 0x400000, kNone},
        {sa1(), 0x7FFFFF, kNone},
        {sa1(), 0x800000, kNone},
        {sa1(true), 0x0001FF, kNone},
        {sa1(true), 0x000200, 0x008000},
        {sa1(true), 0x400200, kNone},
        {sa1(false, Sa1Registers{{0x84, 1, 2, 3}}), 0x400000, 0x008000},
        {sa1(false, Sa1Registers{{0x84, 1, 2, 3}}), 0x000000, kNone},  // no quarter and no group holds block 0
        // Two quarters on one block: the first in the order $00, $20, $80, $A0.
        {sa1(false, Sa1Registers{{0x81, 1, 2, 3}}), 0x100000, 0x008000},
        {sa1(false, Sa1Registers{{0, 1, 2, 0x80}}), 0x0FFFFF, 0x1FFFFF},
        {sa1(false, Sa1Registers{{0, 0x80, 0x82, 0x82}}), 0x200000, 0x808000},
        // A block that only a group of high banks holds.
        {sa1(false, Sa1Registers{{0x05, 1, 2, 3}}), 0x500000, 0xC00000},
        {sa1(false, Sa1Registers{{0x05, 1, 2, 0x07}}), 0x7FFFFF, 0xFFFFFF},
        {sa1(false, Sa1Registers{{0x05, 0x06, 2, 3}}), 0x6ABCDE, 0xDABCDE},
    };
    expectPcCases(std::begin(cases), std::end(cases), "SNES SA-1 ROM");
}

// Of the places that show an offset, the answer is the one in banks $00-$3F: $008000 is the second
// 32 KiB, hence $018000. ROM ends at 2 MiB, or at $2001FF with a header, and the next offset has
// no address.
TEST(superFxPcToSnes, upperHalvesOfTheFirstBanks) {
    static const PcCase cases[] = {
        {superFx(), 0x000000, 0x008000}, {superFx(), 0x008000, 0x018000}, {superFx(), 0x1FFFFF, 0x3FFFFF},
        {superFx(), 0x200000, kNone},    {superFx(true), 0x0001FF, kNone}, {superFx(true), 0x000200, 0x008000},
        {superFx(true), 0x2001FF, 0x3FFFFF}, {superFx(true), 0x200200, kNone},
    };
    expectPcCases(std::begin(cases), std::end(cases), "SNES Super FX ROM");
}

// Every offset that has an address leads back from it; every ROM address leads to an offset
// whose address converts to the same offset again.
void expectDirectionsAgree(const MapOptions& options) {
    // Runs past $800000, the end of the eight 1 MiB blocks, and past the $200 a header adds to it,
    // so offsets beyond the ROM are tried as well.
    for (std::uint32_t pc = 0; pc < 0x900000; pc += kStride) {
        const MappingOutcome there = mapPcToSnes(pc, options);
        // An offset without an address has nothing to convert back; the tables above say which
        // offsets those are.
        if (std::string_view(there.snesLabel) == "SNES N/A") continue;
        const MappingOutcome back = mapSnesToPc(there.snesValue, options);
        // The label is compared too, since a RAM offset could have the same number as the ROM
        // offset.
        if (back.pcValue != pc || std::string_view(back.snesLabel) != there.snesLabel)
            FAIL() << std::hex << pc << " -> " << there.snesValue << " -> " << back.pcValue;
    }
    // The way back starts from addresses, to reach the mirrors that mapPcToSnes never returns.
    for (std::uint32_t a = 0; a <= 0xFFFFFF; a += kStride) {
        const MappingOutcome rom = mapSnesToPc(a, options);
        if (std::string_view(rom.pcLabel) != "PC File Address") continue;
        const MappingOutcome there = mapPcToSnes(rom.pcValue, options);
        // Compares offsets, not addresses: on the Super FX $808000 gives offset 0, which leads to
        // $008000, a different address for the same byte.
        if (mapSnesToPc(there.snesValue, options).pcValue != rom.pcValue)
            FAIL() << std::hex << a << " -> " << rom.pcValue << " -> " << there.snesValue;
    }
}

// The register sets leave gaps and overlaps. $84-$87 put everything on blocks 4 to 7, so blocks 0
// to 3 have no address. In the set $05, $81, $80, $03 two quarters share block 0, and only the
// high banks hold block 5.
TEST(cartridgeMaps, bothDirectionsAgreeForEveryOffset) {
    const MapOptions maps[] = {
        sa1(),
        sa1(true),
        sa1(false, Sa1Registers{{0x84, 0x85, 0x86, 0x87}}),
        sa1(true, Sa1Registers{{0x05, 0x81, 0x80, 0x03}, 0x1F}),
        superFx(),
        superFx(true),
    };
    // FAIL returns from the helper alone, so a mismatch in one map still lets the following maps
    // run.
    for (const MapOptions& options : maps) expectDirectionsAgree(options);
}

// The overload taking MapOptions must give what the one taking a map type and header flag gives
// for modes 0 to 6. Odd modes run with a header, even ones without.
TEST(cartridgeMaps, windowModesConvertByTheWindowsRules) {
    for (int m = 0; m < 7; ++m) {
        const auto mapType = static_cast<MapType>(m);
        const MapOptions options{mapType, m % 2 == 1, {}};
        // The step is odd and not a divisor of the bank size, so successive values fall at
        // shifting offsets within the banks; about 33,600 values are tried per mode.
        for (std::uint32_t v = 0; v <= 0xFFFFFF; v += 0x1F3) {
            const MappingOutcome a = mapSnesToPc(v, options);
            const MappingOutcome b = mapSnesToPc(v, mapType, options.copierHeader);
            const MappingOutcome c = mapPcToSnes(v, options);
            const MappingOutcome d = mapPcToSnes(v, mapType, options.copierHeader);
            if (a.pcValue != b.pcValue || a.snesValue != b.snesValue || a.snesLabel != b.snesLabel ||
                c.snesValue != d.snesValue || c.snesLabel != d.snesLabel || c.pcLabel != d.pcLabel)
                FAIL() << "mode " << m << std::hex << " value " << v;
        }
    }
    // The window's rule alone knows none of the boards: a stored 7 or 8 converts by no rule.
    for (const MapType board : {Sa1, SuperFx, static_cast<MapType>(255)}) {
        EXPECT_FALSE(isWindowMode(board));
        // The first outcome comes from an address and the second from an offset, so both
        // directions have to decline the board.
        for (const MappingOutcome& o : {mapSnesToPc(0x008000, board, false), mapPcToSnes(0x000000, board, false)}) {
            EXPECT_EQ(o.kind, AreaKind::NotApplicable);
            EXPECT_EQ(o.snesLabel, "SNES N/A");
            EXPECT_EQ(o.pcLabel, "PC N/A");
        }
    }
}

// The kind on each outcome is what its labels say, in every map and both directions: the
// aliases and the library's callers go by the kind alone.
TEST(cartridgeMaps, everyOutcomeCarriesTheKindItsLabelsName) {
    // A row applies only if both labels match, as one label alone can belong to several kinds.
    struct Labels {
        std::string_view snes, pc;
        AreaKind kind;
    };
    constexpr Labels kKinds[] = {
        {"SNES RAM", "ZSNES ZST", AreaKind::WorkRam},
        {"SNES VRAM", "ZSNES ZST", AreaKind::Vram},
        {"SNES SRAM", "PC SRAM Offset", AreaKind::Sram},
        {"SNES BW-RAM", "PC BW-RAM Offset", AreaKind::BwRam},
        {"SNES I-RAM", "PC I-RAM Offset", AreaKind::IRam},
        {"SNES Game Pak RAM", "PC Game Pak RAM Offset", AreaKind::GamePakRam},
        {"SNES SA-1 Register", "PC N/A", AreaKind::Sa1Register},
        {"SNES GSU Register", "PC N/A", AreaKind::GsuRegister},
        {"SNES Reserved", "PC N/A", AreaKind::Reserved},
        {"SNES Invalid", "ZSNES N/A", AreaKind::Invalid},
        {"SNES N/A", "PC Invalid", AreaKind::NotApplicable},
        {"SNES N/A", "ZSNES Invalid", AreaKind::NotApplicable},
        {"SNES N/A", "PC N/A", AreaKind::NotApplicable},
    };
    // The order matters. The table goes first because its reserved and coprocessor register rows
    // also carry "PC N/A", which would otherwise count as a CPU register. ROM is known by the PC
    // label alone, since its SNES label changes with the map.
    const auto expectedKind = [&](const MappingOutcome& o) {
        for (const Labels& l : kKinds)
            if (o.snesLabel == l.snes && o.pcLabel == l.pc) return l.kind;
        if (o.pcLabel == "PC File Address") return AreaKind::Rom;
        return o.pcLabel == "PC N/A" ? AreaKind::CpuRegister : AreaKind::Invalid;  // a register's name
    };
    for (int m = 0; m <= kMapTypeCount; ++m) {  // and one number past the last map
        // Even map numbers run with a header. The registers put the first two quarters both on
        // block 1 and the third on block 6, so the sweep also meets offsets without an address,
        // such as those of block 0.
        const MapOptions options{static_cast<MapType>(m), m % 2 == 0, {{0x81, 0x01, 0x86, 0x03}, 0x02}};
        // The same number is used as an address and as an offset. Steps of 7, or 427 in sampled
        // builds, keep the run short, and being odd they still vary the low bits.
        for (std::uint32_t v = 0; v <= 0xFFFFFF; v += 7 * kStride) {
            for (const MappingOutcome& o : {mapSnesToPc(v, options), mapPcToSnes(v, options)})
                if (o.kind != expectedKind(o))
                    FAIL() << "map " << m << std::hex << " value " << v << ": " << o.snesLabel << " / " << o.pcLabel
                           << " has kind " << static_cast<int>(o.kind);
        }
    }
}

}  // namespace
}  // namespace zarvo
