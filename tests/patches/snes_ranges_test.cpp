// File ranges as SNES ranges of each map, and the ranges two patches both write.
#include <gtest/gtest.h>

#include "core/cartridge_maps.h"
#include "patches/conflicts.h"
#include "patches/snes_ranges.h"

namespace zarvo::patches {
namespace {

MapOptions mapOf(MapType map, bool header = false) {
    MapOptions options;
    options.map = map;
    options.copierHeader = header;
    return options;
}

std::vector<SnesRange> split(ByteRange range, const MapOptions& options) {
    std::vector<SnesRange> out;
    appendSnesRanges(range, options, out);
    return out;
}

TEST(snesRanges, splitWhereTheMapIsNotContiguous) {
    const std::string_view lo = "SNES LoROM", hi = "SNES HiROM", exhi = "SNES ExHiROM", na = "SNES N/A";
    constexpr AreaKind rom = AreaKind::Rom, none = AreaKind::NotApplicable;
    struct Case {
        const char* what;
        ByteRange range;
        MapOptions options;
        std::vector<SnesRange> pieces;
    } cases[] = {
        {"LoROM banks", {0x7FF0, 0x8010}, mapOf(LoRom00),
         {{0x7FF0, 0x8000, rom, 0x00FFF0, 0x00FFFF, lo}, {0x8000, 0x8010, rom, 0x018000, 0x01800F, lo}}},
        {"HiROM runs on through its banks", {0xFFF0, 0x10010}, mapOf(HiRom),
         {{0xFFF0, 0x10010, rom, 0xC0FFF0, 0xC1000F, hi}}},
        {"the copier header", {0x100, 0x300}, mapOf(LoRom00, true),
         {{0x100, 0x200, none, 0, 0, kCopierHeaderArea}, {0x200, 0x300, rom, 0x008000, 0x0080FF, lo}}},
        {"past LoROM's 4 MiB", {0x3FFFF0, 0x400010}, mapOf(LoRom00),
         {{0x3FFFF0, 0x400000, rom, 0xFFFFF0, 0xFFFFFF, lo}, {0x400000, 0x400010, none, 0, 0, na}}},
        {"past 24-bit offsets", {0xFFFF00, 0x1000100}, mapOf(HiRom),
         {{0xFFFF00, 0x1000100, none, 0, 0, na}}},
        {"ExHiROM's two halves", {0x3FFFFF, 0x400001}, mapOf(ExHiRom),
         {{0x3FFFFF, 0x400000, rom, 0xFFFFFF, 0xFFFFFF, exhi}, {0x400000, 0x400001, rom, 0x400000, 0x400000, exhi}}},
        {"savestate video RAM, two bytes a word", {0x20C13, 0x20C23}, mapOf(ZsnesVram, true),
         {{0x20C13, 0x20C23, AreaKind::Vram, 0x0000, 0x0007, "SNES VRAM"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(split(c.range, c.options), c.pieces);
    }
}

// The rule itself, one offset at a time: a range goes on while the next offset is in the same
// area at the next address (or, for video RAM, the same one).
std::vector<SnesRange> splitByteByByte(std::uint64_t begin, std::uint64_t end, const MapOptions& options) {
    std::vector<SnesRange> out;
    const std::uint32_t header = copierHeaderSize(options);
    for (std::uint64_t p = begin; p < end; ++p) {
        std::string_view area = kCopierHeaderArea;
        AreaKind kind = AreaKind::NotApplicable;
        std::uint32_t snes = 0;
        if (p >= header) {
            const MappingOutcome o = mapPcToSnes(static_cast<std::uint32_t>(p), options);
            area = o.snesLabel;
            kind = o.kind;
            snes = kind != AreaKind::NotApplicable ? o.snesValue : 0;
        }
        const bool has = kind != AreaKind::NotApplicable;
        SnesRange* last = out.empty() ? nullptr : &out.back();
        if (last && last->kind == kind && last->area == area &&
            (!has || snes == last->snesLast || snes == last->snesLast + 1)) {
            last->fileEnd = p + 1;
            last->snesLast = snes;
        } else {
            out.push_back({p, p + 1, kind, snes, snes, area});
        }
    }
    return out;
}

TEST(snesRanges, everyMapSplitsAsOffsetByOffset) {
    Sa1Registers banked;
    banked.romBlock[0] = 0x85;
    banked.romBlock[2] = 0x83;
#ifdef ZARVO_EVERY_ADDRESS_SAMPLED
    const std::vector<ByteRange> spans = {{0, 0x40000}, {0x3E0000, 0x420000}, {0x6F0000, 0x810000}};
#else
    const std::vector<ByteRange> spans = {{0, 0x1000000}};
#endif
    for (int map = 0; map < kMapTypeCount; ++map)
        for (const bool header : {false, true})
            for (const bool bankedRegisters : {false, true}) {
                if (bankedRegisters && map != Sa1) continue;
                MapOptions options = mapOf(static_cast<MapType>(map), header);
                if (bankedRegisters) options.sa1 = banked;
                SCOPED_TRACE(testing::Message() << "map " << map << (header ? " with header" : ""));
                for (const ByteRange& span : spans)
                    EXPECT_EQ(split(span, options), splitByteByByte(span.begin, span.end, options));
            }
}

TEST(conflicts, aHeaderedAndAHeaderlessPatchWritingTheSameRomByte) {
    // $00:8F2C in LoROM: file offset $112C with the copier header, $0F2C without.
    const std::vector<ByteRange> headered = {{0x112C, 0x112D}, {0x9000, 0x9010}};
    const std::vector<ByteRange> headerless = {{0x0F2C, 0x0F2D}, {0x9000, 0x9010}};
    const PatchWrites patches[] = {{headered, 0x200}, {headerless, 0}};
    const std::vector<Conflict> found = findConflicts(patches, 0x200);
    // The same file offsets of the second ranges are different ROM bytes.
    ASSERT_EQ(found, (std::vector<Conflict>{{{0x112C, 0x112D}, {0, 1}}}));
    const std::vector<SnesRange> where = split(found[0].range, mapOf(LoRom00, true));
    EXPECT_EQ(where, (std::vector<SnesRange>{{0x112C, 0x112D, AreaKind::Rom, 0x008F2C, 0x008F2C, "SNES LoROM"}}));
}

TEST(conflicts, eachStretchNamesEveryPatchThatWritesIt) {
    const std::vector<ByteRange> a = {{0, 10}, {30, 40}}, b = {{5, 15}}, c = {{8, 20}, {40, 50}};
    const PatchWrites patches[] = {{a, 0}, {b, 0}, {c, 0}};
    EXPECT_EQ(findConflicts(patches, 0), (std::vector<Conflict>{{{5, 8}, {0, 1}}, {{8, 10}, {0, 1, 2}}, {{10, 15}, {1, 2}}}));
    // Ranges that only touch share no byte.
    const PatchWrites touching[] = {{a, 0}, {c, 0}};
    EXPECT_EQ(findConflicts(touching, 0), (std::vector<Conflict>{{{8, 10}, {0, 1}}}));
    const PatchWrites one[] = {{a, 0}};
    EXPECT_TRUE(findConflicts(one, 0).empty());
}

}  // namespace
}  // namespace zarvo::patches
