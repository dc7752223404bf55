// Label addresses both ways: CPU -> .mlb -> CPU in every map with ROM, the other areas, the
// mirror option and ranges split where the map is not contiguous.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cartridge_maps.h"
#include "labels/places.h"
#include "tests/labels/label_files.h"

namespace zarvo::labels {
namespace {

using namespace fixtures;

// Every 499th offset of 8 MiB; sanitizer builds a sparser sample.
#ifdef ZARVO_EVERY_ADDRESS_SAMPLED
constexpr std::uint32_t kOffsetStride = 4999;
#else
constexpr std::uint32_t kOffsetStride = 499;
#endif

struct NamedMap {
    const char* name;
    MapOptions options;
};
const NamedMap kRomMaps[] = {
    {"LoROM $00-$6F", mapOf(LoRom00)},
    {"LoROM $80-$FF", mapOf(LoRom80)},
    {"HiROM", mapOf(HiRom)},
    {"ExLoROM", mapOf(ExLoRom)},
    {"ExHiROM", mapOf(ExHiRom)},
    {"SA-1 at reset", mapOf(Sa1)},
    {"SA-1 with blocks 4-7 mapped", mapOf(Sa1, Sa1Registers{{0x84, 0x05, 0x86, 0x87}, 0x03})},
    {"Super FX", mapOf(SuperFx)},
};

std::string line(const char* format, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// A WLA-DX file of the address the window gives for every sampled ROM offset, and the .mlb
// file of the same labels written by hand: converting either gives the other.
TEST(labelAddresses, cpuToMlbToCpuInEveryMapWithRom) {
    for (const NamedMap& m : kRomMaps) {
        SCOPED_TRACE(m.name);
        std::string wla(kWlaHead);
        std::string mlb;
        std::size_t count = 0;
        for (std::uint32_t offset = 0; offset < 0x800000; offset += kOffsetStride) {
            const MappingOutcome o = mapPcToSnes(offset, m.options);
            if (std::string_view(o.pcLabel) != "PC File Address") continue;
            wla += line("%02x:%04x L%X\n", o.snesValue >> 16, o.snesValue & 0xFFFF, offset);
            mlb += line("SnesPrgRom:%04X:L%X\n", offset, offset);
            ++count;
        }
        EXPECT_GE(count, 0x200000 / kOffsetStride);  // every map has at least 2 MiB of ROM
        std::vector<Problem> problems;
        EXPECT_EQ(convertText(wla, Format::Wla, {Format::Mlb}, m.options, problems), mlb);
        EXPECT_EQ(convertText(mlb, Format::Mlb, {Format::Wla}, m.options, problems), wla);
        EXPECT_EQ(problemLines(problems), "");
    }
}

TEST(labelAddresses, mirrorsConvertToTheirOffsetAndBackToTheWindowsAddressOrTheMirror) {
    struct Case {
        MapOptions map;
        std::uint32_t offset;
        std::uint32_t address;  // the window's
        std::uint32_t mirror;   // with the mirror option
    } cases[] = {
        {mapOf(LoRom00), 0x000000, 0x008000, 0x808000},
        {mapOf(LoRom00), 0x1FFFFF, 0x3FFFFF, 0xBFFFFF},
        {mapOf(LoRom00), 0x200000, 0x408000, 0xC08000},
        {mapOf(LoRom00), 0x380000, 0xF08000, 0xF08000},  // $70:8000 is SRAM
        {mapOf(LoRom80), 0x000000, 0x808000, 0x008000},
        {mapOf(LoRom80), 0x200000, 0xC08000, 0x408000},
        {mapOf(HiRom), 0x000000, 0xC00000, 0x400000},
        {mapOf(HiRom), 0x3F8000, 0xFF8000, 0x3F8000},   // $7F:8000 is work RAM
        {mapOf(ExLoRom), 0x000000, 0x808000, 0x808000},  // no second address
        {mapOf(ExLoRom), 0x400000, 0x008000, 0x008000},
        {mapOf(ExHiRom), 0x408000, 0x408000, 0x808000},
        {mapOf(ExHiRom), 0x7E8000, 0x3E8000, 0xBE8000},
        {mapOf(ExHiRom), 0x400000, 0x400000, 0x400000},
        {mapOf(Sa1), 0x000000, 0x008000, 0xC00000},
        {mapOf(SuperFx), 0x000000, 0x008000, 0x808000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "map " << static_cast<int>(c.map.map) << " offset $" << c.offset);
        const AddressMap map(c.map);
        EXPECT_EQ(map.placeOf(c.address), (Place{Area::Rom, c.offset}));
        EXPECT_EQ(map.placeOf(c.mirror), (Place{Area::Rom, c.offset}));
        EXPECT_EQ(map.cpuAddressOf({Area::Rom, c.offset}), c.address);
        EXPECT_EQ(map.cpuAddressOf({Area::Rom, c.offset}, true), c.mirror);
    }
    EXPECT_EQ(AddressMap(mapOf(HiRom)).placeOf(0x7F8000), (Place{Area::WorkRam, 0x18000}));
}

TEST(labelAddresses, theMirrorOptionKeepsEveryOffsetAndMovesOnlyToTheOtherHalf) {
    for (const NamedMap& m : kRomMaps) {
        SCOPED_TRACE(m.name);
        const AddressMap map(m.options);
        for (std::uint32_t offset = 0; offset < 0x800000; offset += kOffsetStride) {
            const auto address = map.cpuAddressOf({Area::Rom, offset});
            const auto mirror = map.cpuAddressOf({Area::Rom, offset}, true);
            ASSERT_EQ(address.has_value(), mirror.has_value()) << offset;
            if (!address) continue;
            ASSERT_EQ(map.placeOf(*mirror), (Place{Area::Rom, offset})) << offset;
            if (*mirror != *address) {
                ASSERT_NE(*mirror & 0x800000, *address & 0x800000) << offset;
            }
        }
    }
}

// Work RAM, SRAM, registers and I-RAM have .mlb types; BW-RAM, Game Pak RAM and video RAM
// have none, and reserved and invalid addresses have nothing behind them.
TEST(labelAddresses, everyAreaToMlbAndBack) {
    struct Case {
        MapOptions map;
        const char* wla;
        const char* mlb;       // or the problem
        const char* wlaBack;   // the address back, when it differs
    } cases[] = {
        {mapOf(LoRom00), "7e:0010 counter", "SnesWorkRam:0010:counter", nullptr},
        {mapOf(LoRom00), "7f:ffff last", "SnesWorkRam:1FFFF:last", nullptr},
        {mapOf(LoRom00), "80:1fff low", "SnesWorkRam:1FFF:low", "7e:1fff low"},
        {mapOf(HiRom), "70:0123 save", "SnesSaveRam:0123:save", nullptr},
        {mapOf(HiRom), "b1:6004 window", "SnesSaveRam:0004:window", "70:0004 window"},
        {mapOf(LoRom00), "00:2100 INIDISP", "SnesRegister:2100:INIDISP", nullptr},
        {mapOf(LoRom00), "80:4300 DMAP0", "SnesRegister:4300:DMAP0", "00:4300 DMAP0"},
        {mapOf(LoRom00), "00:2000 port", "SnesRegister:2000:port", nullptr},  // no name of ours
        {mapOf(Sa1), "00:2200 CCNT", "SnesRegister:2200:CCNT", nullptr},
        {mapOf(Sa1), "00:3000 iram", "Sa1InternalRam:0000:iram", nullptr},
        {mapOf(Sa1), "80:37ff iramEnd", "Sa1InternalRam:07FF:iramEnd", "00:37ff iramEnd"},
        {mapOf(SuperFx), "00:3000 R0", "SnesRegister:3000:R0", nullptr},
        {mapOf(Sa1), "40:0000 bw",
         "1: $40:0000 is BW-RAM offset $00000, which .mlb files have no memory type for", nullptr},
        {mapOf(SuperFx), "70:0000 gp",
         "1: $70:0000 is Game Pak RAM offset $00000, which .mlb files have no memory type for", nullptr},
        {mapOf(ZsnesVram), "00:1000 tiles",
         "1: $00:1000 is video RAM word $1000, which .mlb files have no memory type for", nullptr},
        {mapOf(LoRom00), "78:0000 r", "1: $78:0000 has no ROM, RAM or register behind it in this map", nullptr},
        {mapOf(LoRom00), "00:6000 r", "1: $00:6000 has no ROM, RAM or register behind it in this map", nullptr},
        {mapOf(ZsnesRam), "c0:0000 r", "1: $C0:0000 has no ROM, RAM or register behind it in this map", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wla);
        std::vector<Problem> problems;
        const std::string mlb = convertText(std::string(c.wla) + "\n", Format::Wla, {Format::Mlb}, c.map, problems);
        if (std::string_view(c.mlb).substr(0, 3) == "1: ") {
            EXPECT_EQ(mlb, "");
            EXPECT_EQ(problemLines(problems), std::string(c.mlb) + "\n");
            continue;
        }
        EXPECT_EQ(mlb, std::string(c.mlb) + "\n");
        const std::string back = convertText(mlb, Format::Mlb, {Format::Wla}, c.map, problems);
        EXPECT_EQ(back, std::string(kWlaHead) + (c.wlaBack ? c.wlaBack : c.wla) + "\n");
        EXPECT_EQ(problemLines(problems), "");
    }
}

TEST(labelAddresses, offsetsWithoutCpuAddressInTheMapAreProblems) {
    const char* mlb =
        "SnesPrgRom:400000:beyondLoRom\n"
        "SnesWorkRam:20000:beyondWorkRam\n"
        "SnesRegister:0010:notARegister\n"
        "Sa1InternalRam:0000:noSa1\n"
        "SnesSaveRam:10000:beyondSram\n";
    std::vector<Problem> problems;
    EXPECT_EQ(convertText(mlb, Format::Mlb, {Format::Asar}, mapOf(LoRom00), problems), kAsarHead);
    EXPECT_EQ(problemLines(problems),
              "1: ROM offset $400000 has no CPU address in this map\n"
              "2: work RAM offset $20000 has no CPU address in this map\n"
              "3: register $0010 has no CPU address in this map\n"
              "4: I-RAM offset $0000 has no CPU address in this map\n"
              "5: SRAM offset $10000 has no CPU address in this map\n");
    // ExLoROM has ROM where the other maps show the upper half of SRAM.
    problems.clear();
    EXPECT_EQ(convertText("SnesSaveRam:7FFF:a\nSnesSaveRam:8000:b\n", Format::Mlb, {Format::Asar},
                          mapOf(ExLoRom), problems),
              std::string(kAsarHead) + "a = $707FFF\n");
    EXPECT_EQ(problemLines(problems), "2: SRAM offset $8000 has no CPU address in this map\n");
}

TEST(labelRanges, splitWhereTheMappingIsNotContiguous) {
    const AddressMap loRom(mapOf(LoRom00));
    const auto pieces = loRom.cpuPieces({Area::Rom, 0x7FF0}, 0x20);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].address, 0x00FFF0u);
    EXPECT_EQ(pieces[0].length, 0x10u);
    EXPECT_EQ(pieces[0].into, 0u);
    EXPECT_EQ(pieces[1].address, 0x018000u);
    EXPECT_EQ(pieces[1].length, 0x10u);
    EXPECT_EQ(pieces[1].into, 0x10u);

    // In the mirror too; HiROM runs through its banks in one piece.
    const auto mirrored = loRom.cpuPieces({Area::Rom, 0x7FF0}, 0x20, true);
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(mirrored[0].address, 0x80FFF0u);
    EXPECT_EQ(mirrored[1].address, 0x818000u);
    const auto hiRom = AddressMap(mapOf(HiRom)).cpuPieces({Area::Rom, 0xFFF0}, 0x20);
    ASSERT_EQ(hiRom.size(), 1u);
    EXPECT_EQ(hiRom[0].address, 0xC0FFF0u);
    EXPECT_EQ(hiRom[0].length, 0x20u);

    // ExHiROM: $7E0000-$7E7FFF has no address; the rest of the range starts at $3E:8000.
    const auto exHiRom = AddressMap(mapOf(ExHiRom)).cpuPieces({Area::Rom, 0x7E7FF0}, 0x20);
    ASSERT_EQ(exHiRom.size(), 1u);
    EXPECT_EQ(exHiRom[0].address, 0x3E8000u);
    EXPECT_EQ(exHiRom[0].length, 0x10u);
    EXPECT_EQ(exHiRom[0].into, 0x10u);

    // A CPU range from work RAM's mirror into the registers, then through a LoROM bank edge.
    const auto places = loRom.placePieces(0x001FF0, 0x20);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].start, (Place{Area::WorkRam, 0x1FF0}));
    EXPECT_EQ(places[1].start, (Place{Area::Register, 0x2000}));
    EXPECT_EQ(places[1].into, 0x10u);
    // Past a LoROM bank's end the CPU reaches the next bank's work-RAM mirror, not more ROM.
    const auto edge = loRom.placePieces(0x00FFF0, 0x20);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].start, (Place{Area::Rom, 0x7FF0}));
    EXPECT_EQ(edge[0].length, 0x10u);
    EXPECT_EQ(edge[1].start, (Place{Area::WorkRam, 0}));
    EXPECT_EQ(edge[1].into, 0x10u);
}

}  // namespace
}  // namespace zarvo::labels
