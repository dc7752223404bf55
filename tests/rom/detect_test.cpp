// The detection decision over synthetic images: copier header, header locations, map-mode table.
#include "rom/detect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zarvo {
namespace {

// Runs decideMapType on small in-memory images and checks the chosen map, the copier header flag
// and, in one test, the exact words read. A case sets the size of a FakeRom, stores header bytes
// with putHeader, putPair or put, calls detect once and compares the result. detect hands
// decideMapType the size and a callback that builds words from the stored bytes and logs their
// offsets. The two base offsets count from the start of the ROM, so a case with a copier header
// adds that header's size to them.
constexpr std::uint32_t kLoRomBase = 0x7FC0;
constexpr std::uint32_t kHiRomBase = 0xFFC0;

// A ROM image of a given size: zeros except for the bytes put into it. Records every
// offset that detection reads.
struct FakeRom {
    // This is the file size, copier header included. It also bounds byteAt: a byte put at or past
    // it reads as 0.
    std::uint32_t size = 0;
    std::map<std::uint32_t, std::uint8_t> bytes;
    // Offsets are kept in call order and detect does not clear them, so a second detect on the
    // same object would add to the list. The tests build a new FakeRom for each run.
    std::vector<std::uint32_t> reads;

    void put(std::uint32_t offset, std::uint8_t value) { bytes[offset] = value; }
    // Words are stored low byte first: $A5C3 at $7FDC puts $C3 at $7FDC and $A5 at $7FDD.
    void putWord(std::uint32_t offset, std::uint16_t value) {
        put(offset, static_cast<std::uint8_t>(value & 0xFF));
        put(offset + 1, static_cast<std::uint8_t>(value >> 8));
    }
    // An internal header at base: map-mode byte, checksum complement and checksum.
    void putHeader(std::uint32_t base, std::uint8_t mapMode, std::uint16_t checksum = 0x5A3C) {
        // The default checksum $5A3C gets the complement $A5C3. Together they set all sixteen
        // bits, so a header stored this way passes.
        putPair(base, checksum, static_cast<std::uint16_t>(~checksum));
        put(base + 0x15, mapMode);
    }
    // Takes both words separately so that a test can store a pair that does not match. The
    // checksum comes first in the arguments, but the complement has the lower address.
    void putPair(std::uint32_t base, std::uint16_t checksum, std::uint16_t complement) {
        putWord(base + 0x1C, complement);
        putWord(base + 0x1E, checksum);
    }
    std::uint8_t byteAt(std::uint32_t offset) const {
        if (offset >= size) return 0;
        const auto found = bytes.find(offset);
        return found == bytes.end() ? 0 : found->second;
    }
    DetectionResult detect() {
        return decideMapType(size, [this](std::uint32_t offset) {
            reads.push_back(offset);
            // If the word starts on the last byte of the file, byteAt gives 0 for its high half,
            // so no read here goes out of bounds.
            return static_cast<std::uint16_t>(byteAt(offset) | (byteAt(offset + 1) << 8));
        });
    }
};

TEST(decideMapType, mapModeByteAndRomSizeChooseTheMap) {
    struct Row {
        std::vector<std::uint8_t> mapModes;
        MapType upTo4MiB;
        MapType above4MiB;
    };
    // $23 stays HiRom above 4 MiB, and $25 is ExHiRom even at 1 MiB. Bit 4 alone does not choose
    // LoRom80: $30 does, but $10 is LoRom00.
    const Row rows[] = {
        {{0x20, 0x22, 0x2A, 0x00, 0x10}, LoRom00, ExLoRom},
        {{0x30, 0x32, 0x3A}, LoRom80, ExLoRom},
        {{0x21, 0x31, 0x01, 0x11}, HiRom, ExHiRom},
        {{0x23, 0x33, 0x03}, HiRom, HiRom},
        {{0x25, 0x35, 0x05}, ExHiRom, ExHiRom},
    };
    const std::uint32_t plainSizes[] = {0x100000, 0x200000, 0x400000};
    // $400001 is one byte past the limit that $400000 just meets. Bit 9 is clear in all six ROM
    // sizes, so adding the copier header is what sets it.
    const std::uint32_t largeSizes[] = {0x400001, 0x400400, 0x600000};
    for (const Row& row : rows) {
        for (const std::uint8_t mapMode : row.mapModes) {
            for (const std::uint32_t copier : {0u, kCopierHeaderSize}) {
                for (const std::uint32_t location : {kLoRomBase, kHiRomBase}) {
                    // romSize leaves the copier header out. Each call starts with an empty image
                    // and stores one header, so the other location holds zeros, whose pair fails.
                    auto check = [&](std::uint32_t romSize, MapType expected) {
                        FakeRom rom;
                        rom.size = romSize + copier;
                        rom.putHeader(copier + location, mapMode);
                        const DetectionResult result = rom.detect();
                        EXPECT_EQ(result.mapType, std::optional<MapType>(expected))
                            << std::hex << "map mode $" << int(mapMode) << ", ROM size $" << romSize
                            << ", copier header $" << copier << ", header at $" << location;
                        EXPECT_EQ(result.copierHeader, copier != 0);
                    };
                    for (const std::uint32_t size : plainSizes) check(size, row.upTo4MiB);
                    for (const std::uint32_t size : largeSizes) check(size, row.above4MiB);
                }
            }
        }
    }
}

TEST(decideMapType, copierHeaderComesFromBit9OfTheFileSizeAlone) {
    struct Case {
        std::uint32_t fileSize;
        bool copierHeader;
        MapType mapType;  // for map-mode byte $30, which tells the ROM size apart
    };
    const Case cases[] = {
        {0x100200, true, LoRom80},   // ROM size $100000
        {0x100000, false, LoRom80},
        {0x400200, true, LoRom80},   // ROM size $400000, not above 4 MiB
        {0x600000, false, ExLoRom},
        {0x600200, true, ExLoRom},
        {0x100400, false, LoRom80},  // bit 10 alone is no header
        {0x100600, true, LoRom80},
        {0x400400, false, ExLoRom},  // ROM size $400400
    };
    for (const Case& c : cases) {
        FakeRom rom;
        rom.size = c.fileSize;
        const std::uint32_t copier = c.copierHeader ? kCopierHeaderSize : 0;
        // A wrong copier decision would also move the place searched. The words there would be
        // zeros, so the map would be missing as well as the flag wrong.
        rom.putHeader(copier + kLoRomBase, 0x30);
        const DetectionResult result = rom.detect();
        EXPECT_EQ(result.copierHeader, c.copierHeader) << std::hex << c.fileSize;
        EXPECT_EQ(result.mapType, std::optional<MapType>(c.mapType)) << std::hex << c.fileSize;
    }
}

TEST(decideMapType, copierHeaderIsDecidedEvenWhenNoHeaderPasses) {
    // $200 is a file with nothing behind its copier header, and 0 is an empty one. Reads past the
    // end give zeros, and a pair of zeros fails.
    for (const std::uint32_t size : {0x100200u, 0x100000u, 0x200u, 0u}) {
        FakeRom rom;
        rom.size = size;
        const DetectionResult result = rom.detect();
        EXPECT_EQ(result.copierHeader, (size & 0x200) != 0) << std::hex << size;
        EXPECT_FALSE(result.mapType.has_value()) << std::hex << size;
    }
}

TEST(decideMapType, checksumPairPassesWhenTogetherItSetsAllSixteenBits) {
    struct Case {
        std::uint16_t checksum;
        std::uint16_t complement;
        bool passes;
    };
    // The two words are combined with OR, not compared as complements: $FFFF with $1234 passes.
    // $F0F0 with $0F0E gives $FFFE and fails for one bit, and $7FFF twice lacks bit 15.
    const Case cases[] = {
        {0x0000, 0x0000, false},  // an erased area
        {0xFFFF, 0xFFFF, true},
        {0xFFFF, 0x1234, true},
        {0x0000, 0xFFFF, true},
        {0x5A3C, 0xA5C3, true},
        {0xF0F0, 0x0F0F, true},
        {0xF0F0, 0x0F0E, false},
        {0x7FFF, 0x7FFF, false},
    };
    for (const Case& c : cases) {
        FakeRom rom;
        rom.size = 0x100000;
        rom.putPair(kLoRomBase, c.checksum, c.complement);
        // The map mode is valid in every case, so a missing map can come only from the pair.
        rom.put(kLoRomBase + 0x15, 0x20);
        const DetectionResult result = rom.detect();
        EXPECT_EQ(result.mapType.has_value(), c.passes)
            << std::hex << "checksum $" << c.checksum << ", complement $" << c.complement;
        if (c.passes) {
            EXPECT_EQ(result.mapType, std::optional<MapType>(LoRom00));
        }
    }
}

TEST(decideMapType, readsOnlyTheNamedWordsLoRomLocationFirst) {
    struct Case {
        const char* what;
        std::uint32_t size;
        bool loRomHeader;
        bool hiRomHeader;
        std::optional<MapType> mapType;
        std::vector<std::uint32_t> reads;  // before the copier header is added
    };
    // The checksum at +$1E is read before the complement at +$1C, and the map mode at +$15 only
    // once the pair passes. A pass at the LoROM location ends the search, so the $8000-byte file
    // is not read past its end.
    const Case cases[] = {
        {"both locations pass", 0x100000, true, true, LoRom00, {0x7FDE, 0x7FDC, 0x7FD5}},
        {"only HiROM passes", 0x100000, false, true, HiRom, {0x7FDE, 0x7FDC, 0xFFDE, 0xFFDC, 0xFFD5}},
        {"neither passes", 0x100000, false, false, std::nullopt, {0x7FDE, 0x7FDC, 0xFFDE, 0xFFDC}},
        {"file of exactly $8000 bytes", 0x8000, true, false, LoRom00, {0x7FDE, 0x7FDC, 0x7FD5}},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t copier : {0u, kCopierHeaderSize}) {
            FakeRom rom;
            rom.size = c.size + copier;
            if (c.loRomHeader) rom.putHeader(copier + kLoRomBase, 0x20);
            if (c.hiRomHeader) rom.putHeader(copier + kHiRomBase, 0x21);
            const DetectionResult result = rom.detect();
            std::vector<std::uint32_t> expectedReads = c.reads;
            for (std::uint32_t& offset : expectedReads) offset += copier;
            EXPECT_EQ(result.mapType, c.mapType) << c.what << ", copier header $" << std::hex << copier;
            // Comparing whole lists catches an extra, repeated or reordered read as well as a
            // wrong offset.
            EXPECT_EQ(rom.reads, expectedReads) << c.what << ", copier header $" << std::hex << copier;
        }
    }
}

TEST(decideMapType, mapModeIsTheLowByteOfTheWordAtItsOffset) {
    FakeRom rom;
    rom.size = 0x100000;
    rom.putHeader(kLoRomBase, 0x20);
    // $35 is itself a map mode that means ExHiRom, so taking the high byte of the word $3520 would
    // give a different map.
    rom.put(kLoRomBase + 0x16, 0x35);  // the byte after it, the cartridge type
    EXPECT_EQ(rom.detect().mapType, std::optional<MapType>(LoRom00));
}

}  // namespace
}  // namespace zarvo
