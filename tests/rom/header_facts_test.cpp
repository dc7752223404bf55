// What the internal header says: title, chip, region and sizes, and the checksum of images of
// every shape, through the ROM file layer.
#include "rom/header_facts.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "rom/rom_file.h"
#include "tests/rom/cartridge_image.h"
#include "tests/rom/rom_file_fixture.h"

namespace zarvo {
namespace {

using namespace testimage;

// Checks how header bytes turn into text, sizes and a suggested map, how the checksum of an image
// is taken, and how inspectRom joins these into facts. The first tests pass literal values to
// single functions. The romFile tests mostly build images with cartridgeImage or noise, write them
// to disk, open them with the fixture's reader and compare the facts with what went in. That
// reader is shared, so the loops that open a file per case close it before the next one.
// LargeImage and RomBytes give inspectRom the same kind of input without a file.
std::string title(std::vector<std::uint8_t> bytes) { return headerTitle(bytes.data(), bytes.size()); }

TEST(headerTitle, asciiAsItIsKatakanaAsUtf8OtherBytesAsQuestionMarks) {
    // The padding may be blanks or NULs, and both are dropped from the end. A title that is all
    // padding comes out empty.
    EXPECT_EQ(title(padded("SUPER GAME", ' ')), "SUPER GAME");
    EXPECT_EQ(title(padded("SUPER GAME", '\0')), "SUPER GAME");
    EXPECT_EQ(title(padded("", ' ')), "");
    // The trailing run mixes blanks and a NUL and goes as a whole, while the leading blank stays.
    EXPECT_EQ(title({' ', 'A', ' ', 'B', ' ', '\0', ' '}), " A B");
    // JIS X 0201 has a yen sign at $5C and an overline at $7E, but these two bytes are expected to
    // stay the ASCII backslash and tilde.
    EXPECT_EQ(title({'"', '\\', '~', '!'}), "\"\\~!");
    // A NUL or a blank inside the title stays: only trailing ones are dropped.
    EXPECT_EQ(title({'A', '\0', 'B'}), "A?B");
    // These are the edges of the accepted ranges, $20 to $7E and $A1 to $DF. Each byte outside
    // them gives one question mark, so six bytes give six.
    EXPECT_EQ(title({0x1F, 0x7F, 0x80, 0xA0, 0xE0, 0xFF}), "??????");
    // JIS X 0201: $A1 is the halfwidth ideographic full stop, $B1 katakana A, $DF the
    // semi-voiced sound mark.
    EXPECT_EQ(title({0xA1, 0xB1, 0xDF}), "\xEF\xBD\xA1\xEF\xBD\xB1\xEF\xBE\x9F");
    // A katakana byte b becomes U+FF61 + (b - $A1), three bytes in UTF-8. $BD gives U+FF7D, or EF
    // BD BD; $CA gives U+FF8A, or EF BE 8A, because the middle byte changes from $C0 on.
    EXPECT_EQ(title({0xBD, 0xB0, 0xCA, 0xDF, 0xB0, ' ', 'X', ' ', ' '}),
              "\xEF\xBD\xBD\xEF\xBD\xB0\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xB0 X");
}

TEST(chipName, fromTheCartridgeTypeAndForCustomChipsTheByteBeforeTheHeader) {
    struct Case {
        std::uint8_t type;
        std::uint8_t subtype;
        const char* chip;
    };
    // From $03 on, the high digit names the chip and the low digit what comes with it: 3 nothing,
    // 4 RAM, 5 RAM and battery, 6 battery. Only high digit $F looks at the subtype, so $E5 with
    // subtype $10 is still \"other\", not CX4. A low digit outside 3 to 6 makes the type unknown
    // even when the chip is known, as in $10 or $F0.
    const Case cases[] = {
        {0x00, 0x00, "ROM"},
        {0x01, 0x00, "ROM+RAM"},
        {0x02, 0x00, "ROM+RAM+battery"},
        {0x03, 0x00, "ROM+DSP"},
        {0x04, 0x00, "ROM+DSP+RAM"},
        {0x05, 0x00, "ROM+DSP+RAM+battery"},
        {0x06, 0x00, "ROM+DSP+battery"},
        {0x13, 0x00, "ROM+Super FX"},
        {0x15, 0x00, "ROM+Super FX+RAM+battery"},
        {0x25, 0x00, "ROM+OBC1+RAM+battery"},
        {0x34, 0x00, "ROM+SA-1+RAM"},
        {0x35, 0x00, "ROM+SA-1+RAM+battery"},
        {0x43, 0x00, "ROM+S-DD1"},
        {0x45, 0x00, "ROM+S-DD1+RAM+battery"},
        {0x55, 0x00, "ROM+S-RTC+RAM+battery"},
        {0xE3, 0x00, "ROM+other"},
        {0xE5, 0x10, "ROM+other+RAM+battery"},
        {0xF5, 0x00, "ROM+SPC7110+RAM+battery"},
        {0xF6, 0x01, "ROM+ST010/ST011+battery"},
        {0xF6, 0x02, "ROM+ST018+battery"},
        {0xF3, 0x10, "ROM+CX4"},
        {0xF3, 0x03, "ROM+custom"},
        {0xF3, 0xFF, "ROM+custom"},
        {0x07, 0x00, "unknown ($07)"},
        {0x10, 0x00, "unknown ($10)"},
        {0x1A, 0x00, "unknown ($1A)"},
        {0x63, 0x00, "unknown ($63)"},
        {0xD5, 0x00, "unknown ($D5)"},
        {0xF0, 0x00, "unknown ($F0)"},
        {0xFF, 0x00, "unknown ($FF)"},
    };
    // The cast to int makes a failure print the type as a number; a std::uint8_t would be streamed
    // as a character.
    for (const Case& c : cases) EXPECT_EQ(chipName(c.type, c.subtype), c.chip) << std::hex << int{c.type};
}

TEST(regionName, everyCountryCodeAndTheRest) {
    // The position in this list is the country code, so the order matters: Japan is 0 and
    // Australia is 17, or $11. The first code without a name is therefore $12.
    const char* const names[] = {"Japan",  "USA",    "Europe", "Sweden",    "Finland", "Denmark",
                                 "France", "Netherlands", "Spain", "Germany", "Italy", "China",
                                 "Indonesia", "Korea", "International", "Canada", "Brazil", "Australia"};
    for (std::uint8_t code = 0; code < 18; ++code) EXPECT_EQ(regionName(code), names[code]);
    EXPECT_EQ(regionName(0x12), "unknown ($12)");
    EXPECT_EQ(regionName(0xFF), "unknown ($FF)");
}

TEST(sizeCodes, kibibytesShiftedByTheCode) {
    EXPECT_EQ(romSizeBytes(0x00), 1024u);
    EXPECT_EQ(romSizeBytes(0x0A), 0x100000u);
    EXPECT_EQ(romSizeBytes(0x0C), 0x400000u);
    EXPECT_EQ(romSizeBytes(0x0D), 0x800000u);
    // 1024 is 2 to the 10th, so code 53 gives bit 63, the highest that fits. Code 54 would need
    // bit 64.
    EXPECT_EQ(romSizeBytes(53), std::uint64_t{1} << 63);
    EXPECT_EQ(romSizeBytes(54), std::nullopt);  // would not fit 64 bits
    EXPECT_EQ(romSizeBytes(0xFF), std::nullopt);
    // Code 0 means no SRAM, not 1 KiB as the shift alone would give. For the ROM size the same
    // code does mean 1024 bytes.
    EXPECT_EQ(sramSizeBytes(0x00), 0u);
    EXPECT_EQ(sramSizeBytes(0x03), 0x2000u);
    EXPECT_EQ(sramSizeBytes(0x05), 0x8000u);
    EXPECT_EQ(sramSizeBytes(0x80), std::nullopt);
}

TEST(suggestedMap, theCoprocessorBoardsOrTheWindowsMode) {
    EXPECT_EQ(suggestedMap(0x35, HiRom), Sa1);
    EXPECT_EQ(suggestedMap(0x34, LoRom00), Sa1);
    EXPECT_EQ(suggestedMap(0x13, LoRom00), SuperFx);
    EXPECT_EQ(suggestedMap(0x15, LoRom80), SuperFx);
    EXPECT_EQ(suggestedMap(0x02, HiRom), HiRom);
    // $30 has the high digit of the SA-1 types, but its low digit 0 names no such board, so the
    // window's map stays. $45 is a known chip, S-DD1, that has no map of its own here.
    EXPECT_EQ(suggestedMap(0x30, ExHiRom), ExHiRom);  // no coprocessor board
    EXPECT_EQ(suggestedMap(0x45, ExLoRom), ExLoRom);
}

// --- images through the file layer ---------------------------------------------------------


TEST_F(romFile, checksumCountsImagesOfEveryShapeAsTheConsoleSeesThem) {
    struct Case {
        const char* name;
        std::size_t romSize;
        std::size_t copierHeader;
    };
    // The sizes cover each way an image can split. 1.25 MiB repeats its last quarter four times.
    // 5.5 MiB is 4 MiB plus a rest of 1.5 MiB, which grows to 2 MiB and is then taken twice, 8 MiB
    // in all. 100001 bytes split into 65536, 32768, 1024, 512, 128, 32 and 1. An empty ROM must
    // give the sum 0, not a failure.
    const Case cases[] = {
        {"32 KiB", 0x8000, 0},
        {"96 KiB", 0x18000, 0},
        {"1 MiB", kMiB, 0},
        {"1.25 MiB", kMiB + kMiB / 4, 0},
        {"3 MiB", 3 * kMiB, 0},
        {"3 MiB behind a copier header", 3 * kMiB, 0x200},
        {"3.5 MiB", 3 * kMiB + kMiB / 2, 0},
        {"3.5 MiB behind a copier header", 3 * kMiB + kMiB / 2, 0x200},
        {"4 MiB", 4 * kMiB, 0},
        {"5.5 MiB", 5 * kMiB + kMiB / 2, 0},
        {"odd: 100001 bytes", 100001, 0},
        {"one byte", 1, 0},
        {"nothing behind the copier header", 0, 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is also the seed, so cases of different size hold different noise. The copier
        // header is noise as well, not zeros, so that counting it can show in the sum.
        std::vector<std::uint8_t> file = noise(c.copierHeader + c.romSize, static_cast<std::uint32_t>(c.romSize));
        const fs::path path = write(dir / "image.sfc", file);
        ASSERT_TRUE(reader.open(path.string().c_str()));
        RomFileImage image(reader);
        const std::vector<std::uint8_t> rom(file.begin() + static_cast<std::ptrdiff_t>(c.copierHeader), file.end());
        // romImageChecksum returns an optional, and an empty one never equals a number, so a
        // failed read fails this line too.
        EXPECT_EQ(romImageChecksum(image, c.copierHeader, c.romSize), sum(expanded(rom.data(), rom.size())));
        if (c.romSize == 3 * kMiB) {  // 2 MiB, then the last 1 MiB twice
            // This expectation is worked out without expanded, so a mistake shared by expanded and
            // the tested code would still show. Adding sums already cut to 16 bits is sound
            // because the cast at the end drops the same carries.
            EXPECT_EQ(romImageChecksum(image, c.copierHeader, c.romSize),
                      static_cast<std::uint16_t>(sum(rom, 0, 2 * kMiB) + 2 * sum(rom, 2 * kMiB)));
        }
        if (c.romSize == 3 * kMiB + kMiB / 2) {  // 2 MiB, then 1 MiB and the last 0.5 MiB twice
            // The first 3 MiB count once and the last 0.5 MiB twice, which makes 4 MiB in all.
            EXPECT_EQ(romImageChecksum(image, c.copierHeader, c.romSize),
                      static_cast<std::uint16_t>(sum(rom, 0, 3 * kMiB) + 2 * sum(rom, 3 * kMiB)));
        }
        EXPECT_EQ(reader.error(), 0);
        reader.close();
    }
}

TEST_F(romFile, inspectionReadsTheHeaderWhereTheWindowFoundItAndChecksTheWholeImage) {
    struct Case {
        const char* name;
        Cartridge cartridge;
        MapType windowMap;
        MapType suggested;
        const char* title;
        const char* chip;
    };
    // These ten bytes are not padded to the title's 21. cartridgeImage zeroes the header before it
    // copies the title, so the rest is NULs, which headerTitle drops.
    const std::vector<std::uint8_t> kana = {0xBD, 0xB0, 0xCA, 0xDF, 0xB0, ' ', 'G', 'A', 'M', 'E'};
    // The window's map follows the map mode and size, the suggested one also the cartridge type:
    // $23 with type $35 is HiRom for the window but Sa1 as the suggestion. Only the CX4 case sets
    // a chip subtype; the others keep the default 0.
    const Case cases[] = {
        {"3 MiB LoROM", {3 * kMiB, 0, 0x7FC0, 0x20, 0x02, padded("PLAIN LOROM", ' ')}, LoRom00, LoRom00,
         "PLAIN LOROM", "ROM+RAM+battery"},
        {"3.5 MiB SA-1 behind a copier header", {3 * kMiB + kMiB / 2, 0x200, 0xFFC0, 0x23, 0x35, kana}, HiRom,
         Sa1, "\xEF\xBD\xBD\xEF\xBD\xB0\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xB0 GAME",
         "ROM+SA-1+RAM+battery"},
        {"1 MiB Super FX", {kMiB, 0, 0x7FC0, 0x20, 0x15, padded("FX", '\0')}, LoRom00, SuperFx, "FX",
         "ROM+Super FX+RAM+battery"},
        {"2 MiB CX4 behind a copier header", {2 * kMiB, 0x200, 0x7FC0, 0x20, 0xF3, padded("CX", ' '), 0x10}, LoRom00,
         LoRom00, "CX", "ROM+CX4"},
        {"6 MiB ExHiROM", {6 * kMiB, 0, 0xFFC0, 0x25, 0x00, padded("BIG", ' ')}, ExHiRom, ExHiRom, "BIG",
         "ROM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The invalid image has bit 8 of its checksum flipped, and its complement is taken from
        // the flipped value. The pair still passes, so the header is found and just checksumValid
        // differs.
        for (bool valid : {true, false}) {
            Cartridge cartridge = c.cartridge;
            cartridge.validChecksum = valid;
            const fs::path path = write(dir / "cart.smc", cartridgeImage(cartridge));
            ASSERT_TRUE(reader.open(path.string().c_str()));
            CartridgeFacts facts;
            ASSERT_TRUE(inspectRom(reader, facts));
            EXPECT_EQ(facts.fileSize, cartridge.copierHeader + cartridge.romSize);
            EXPECT_EQ(facts.detection.copierHeader, cartridge.copierHeader != 0);
            EXPECT_EQ(facts.detection.mapType, c.windowMap);
            // The lines below dereference header, so the test must stop here if there is none.
            ASSERT_TRUE(facts.header);
            // The offset counts from the start of the file: behind a copier header, $FFC0 becomes
            // $101C0. The 6 MiB case also relies on the noise at $40FFC0 not forming a passing
            // pair, which would move the facts there.
            EXPECT_EQ(facts.header->offset, cartridge.copierHeader + cartridge.base);
            EXPECT_EQ(headerTitle(facts.header->title, header::kTitleSize), c.title);
            EXPECT_EQ(chipName(facts.header->cartridgeType, facts.header->chipSubtype), c.chip);
            EXPECT_EQ(facts.header->mapMode, cartridge.mapMode);
            // cartridgeImage stores the same code $0C, 4 MiB, whatever the real size. The facts
            // must repeat the stored byte and not derive it from the file.
            EXPECT_EQ(facts.header->romSizeCode, 0x0C);
            EXPECT_EQ(facts.header->sramSizeCode, 0x03);
            EXPECT_EQ(facts.header->country, 0x01);
            EXPECT_EQ(facts.header->developer, 0x33);
            EXPECT_EQ(facts.header->version, 0x02);
            EXPECT_EQ(facts.header->complement, static_cast<std::uint16_t>(~facts.header->checksum));
            // Checked means that the sum was taken, valid that it matches the header. An image
            // with a wrong checksum is therefore checked but not valid.
            EXPECT_TRUE(facts.checksumChecked);
            EXPECT_EQ(facts.checksumValid, valid);
            EXPECT_EQ(facts.suggestedMap, c.suggested);
            reader.close();
        }
    }
}

// An image of any size whose bytes past those given are 0; it counts the bytes read.
class LargeImage final : public RomImage {
public:
    LargeImage(const std::vector<std::uint8_t>& start, std::uint64_t size) : start_(start), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readBytes(std::uint64_t offset, void* buffer, std::size_t n) override {
        if (offset >= size_) return 0;
        // Subtracting the offset cannot wrap, because it is below the size here. The minimum is
        // taken in 64 bits, so a huge remainder is not cut before it is compared with n.
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::fill_n(out, n, 0);
        // The zeros go in first and the given bytes over them, so a read may cross the border.
        // With 1 MiB given, 32 bytes read at $FFFF0 are 16 of the cartridge and 16 zeros.
        if (offset < start_.size())
            std::copy_n(start_.data() + offset, std::min<std::uint64_t>(n, start_.size() - offset), out);
        bytesRead += n;
        return n;
    }
    int error() const override { return 0; }
    // Counts the bytes handed out, not those asked for, and adds up over all reads of this object.
    std::uint64_t bytesRead = 0;

private:
    // A reference, not a copy: the vector passed in must outlive this object, so a temporary must
    // not be passed.
    const std::vector<std::uint8_t>& start_;
    std::uint64_t size_;
};

TEST(inspectRom, aFileFarLargerThanAnyImageIsNotSummed) {
    // 64 MiB is summed; a byte more, 4 GiB or 1 TiB tell the header's facts without reading the image.
    const std::vector<std::uint8_t> rom = cartridgeImage({kMiB, 0, 0x7FC0, 0x20, 0x02, padded("LARGE", ' ')});
    for (const std::uint64_t size : {kLargestSummedFile, kLargestSummedFile + 1, std::uint64_t{4} << 30, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(size);
        LargeImage image(rom, size);
        CartridgeFacts facts;
        ASSERT_TRUE(inspectRom(image, facts));
        EXPECT_EQ(facts.fileSize, size);
        // Map mode $20 gives ExLoRom because the size is above 4 MiB, although the cartridge holds
        // just 1 MiB. The low 32 bits of 4 GiB and 1 TiB are all zero, so a size cut to 32 bits
        // would look like an empty file and fail here.
        EXPECT_EQ(facts.detection.mapType, ExLoRom);
        ASSERT_TRUE(facts.header);
        EXPECT_EQ(headerTitle(facts.header->title, header::kTitleSize), "LARGE");
        EXPECT_EQ(facts.suggestedMap, ExLoRom);
        const bool summed = size == kLargestSummedFile;
        EXPECT_EQ(facts.checksumChecked, summed);
        // The zeros past the cartridge add nothing to its sum.
        EXPECT_EQ(facts.imageChecksum, summed ? sum(rom) : 0);
        // 64 MiB is a power of two, so no part is repeated and the checksum stored for 1 MiB still
        // matches. For the larger sizes false means not checked, so this flag has to be read
        // together with checksumChecked.
        EXPECT_EQ(facts.checksumValid, summed);
        // The two bounds show which path ran: summing reads at least the whole image, while the
        // header's facts must take less than 1 KiB.
        if (summed)
            EXPECT_GE(image.bytesRead, size);
        else
            EXPECT_LT(image.bytesRead, 1024u);
    }
}

TEST_F(romFile, inspectionWithoutAValidPairTellsOnlyTheFileSize) {
    const fs::path path = writeImage("erased.smc", 0x100200, 0x00, {});
    ASSERT_TRUE(reader.open(path.string().c_str()));
    CartridgeFacts facts;
    // A file without a passing header is not a failure: the call succeeds and leaves the header
    // and both maps empty.
    ASSERT_TRUE(inspectRom(reader, facts));
    EXPECT_EQ(facts.fileSize, 0x100200u);
    EXPECT_TRUE(facts.detection.copierHeader);
    EXPECT_FALSE(facts.detection.mapType);
    EXPECT_FALSE(facts.header);
    EXPECT_FALSE(facts.suggestedMap);
}

TEST_F(romFile, anImageCutShortWhileItIsReadIsAFailureNotAChecksum) {
    const Cartridge cartridge{3 * kMiB, 0, 0x7FC0, 0x20, 0x00, padded("SHRINKS", ' ')};
    const fs::path path = write(dir / "shrinks.smc", cartridgeImage(cartridge));
    ASSERT_TRUE(reader.open(path.string().c_str()));
    fs::resize_file(path, 2 * kMiB);  // after the size was taken
    RomFileImage image(reader);
    CartridgeFacts facts;
    // The size taken at open is still 3 MiB, so the sum reaches past the new end and gets too few
    // bytes. The call must fail and not report the sum of the part it could read.
    EXPECT_FALSE(inspectRom(reader, facts));
    EXPECT_EQ(romImageChecksum(image, 0, 3 * kMiB), std::nullopt);
    // The 2 MiB still there can be summed even after the failed reads. This checks that the
    // optional holds a value, not that the sum is other than 0.
    EXPECT_TRUE(romImageChecksum(image, 0, 2 * kMiB));
}

// An ExHiROM board shows its second 4 MiB in the system banks, so the header the console reads
// is at $40FFC0: the facts come from there when its pair passes, wherever the window found its own.
TEST_F(romFile, anExHiRomImageIsInspectedAtTheHeaderInItsSecondFourMiB) {
    struct Case {
        const char* name;
        std::size_t copierHeader;
        std::uint8_t windowMapMode;  // of the pair the window's rule finds at $FFC0
        bool secondPairPasses;
        std::uint32_t factsAt;
        MapType windowMap;
    };
    // Two things must hold for the facts to move to the second header: the window chose ExHiRom,
    // and the pair at $40FFC0 passes. The last two cases each lack one of them and keep $FFC0.
    // Behind a copier header, $40FFC0 becomes $4101C0.
    const Case cases[] = {
        {"ExHiROM", 0, 0x25, true, 0x40FFC0, ExHiRom},
        {"ExHiROM behind a copier header", 0x200, 0x35, true, 0x4101C0, ExHiRom},
        {"ExHiROM by its size and mode $21", 0, 0x21, true, 0x40FFC0, ExHiRom},
        {"no valid pair at $40FFC0", 0, 0x25, false, 0xFFC0, ExHiRom},
        {"a HiROM image keeps its own header", 0, 0x23, true, 0xFFC0, HiRom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rom = cartridgeImage({6 * kMiB, 0, 0x40FFC0, 0x35, 0x55, padded("SECOND HALF", ' ')});
        // The LoROM location is looked at first, so a passing pair in the noise there would hide
        // both headers. cartridgeImage clears it only for base $FFC0, hence the same step here.
        std::fill_n(rom.data() + 0x7FDC, 4, 0);
        std::copy_n(padded("FIRST HALF", ' ').data(), kTitleBytes, rom.data() + 0xFFC0);
        rom[0xFFD5] = c.windowMapMode;
        rom[0xFFD6] = 0x00;
        // Complement $0000 with checksum $FFFF passes as a pair, so the window finds this header,
        // but it is not the sum of the image.
        rom[0xFFDC] = 0x00, rom[0xFFDD] = 0x00, rom[0xFFDE] = 0xFF, rom[0xFFDF] = 0xFF;
        // This must follow the edits above, which changed bytes the sum covers and made the one
        // stored by cartridgeImage stale.
        storeChecksum(rom, 0x40FFC0);
        // Clearing the pair after the sum is stored leaves the second title and map mode in place,
        // so the pair alone decides that the facts come from $FFC0.
        if (!c.secondPairPasses) std::fill_n(rom.data() + 0x40FFDC, 4, 0);
        // The copier header goes in front last: it is no part of the sum, and the offsets above
        // count from the start of the ROM.
        std::vector<std::uint8_t> image(c.copierHeader, 0xEE);
        image.insert(image.end(), rom.begin(), rom.end());
        const fs::path path = write(dir / "exhi.smc", image);

        ASSERT_TRUE(reader.open(path.string().c_str()));
        CartridgeFacts facts;
        ASSERT_TRUE(inspectRom(reader, facts));
        EXPECT_EQ(facts.detection.mapType, c.windowMap);
        EXPECT_EQ(facts.detection.headerOffset, c.copierHeader + 0xFFC0) << "the window's rule is unchanged";
        ASSERT_TRUE(facts.header);
        EXPECT_EQ(facts.header->offset, c.factsAt);
        const bool second = c.factsAt != c.copierHeader + 0xFFC0;
        EXPECT_EQ(headerTitle(facts.header->title, header::kTitleSize), second ? "SECOND HALF" : "FIRST HALF");
        EXPECT_EQ(facts.header->cartridgeType, second ? 0x55 : 0x00);
        EXPECT_EQ(facts.checksumValid, second);  // only the second header holds the image's sum
        reader.close();
    }
}

// The facts of an image in memory are those of the same bytes in a file, and two readers open
// at once each keep their own file.
TEST_F(romFile, imagesInMemoryAndReadersSideBySide) {
    const std::vector<std::uint8_t> lo = cartridgeImage({kMiB, 0x200, 0x7FC0, 0x30, 0x02, padded("LO", ' ')});
    const std::vector<std::uint8_t> hi = cartridgeImage({2 * kMiB, 0, 0xFFC0, 0x31, 0x35, padded("HI", ' ')});
    ASSERT_TRUE(reader.open(write(dir / "lo.smc", lo).string().c_str()));
    RomFile other;
    ASSERT_TRUE(other.open(write(dir / "hi.smc", hi).string().c_str()));
    // The first reader must still give its own size, $100200, after the second has opened a file
    // of $200000 bytes.
    EXPECT_EQ(reader.size(), lo.size());
    EXPECT_EQ(other.size(), hi.size());

    // Both headers are dereferenced without a check, so this may be called only with facts from
    // images whose header was found.
    const auto same = [](const CartridgeFacts& a, const CartridgeFacts& b) {
        return a.fileSize == b.fileSize && a.detection.mapType == b.detection.mapType &&
               a.detection.copierHeader == b.detection.copierHeader && a.header->offset == b.header->offset &&
               a.header->checksum == b.header->checksum && a.imageChecksum == b.imageChecksum &&
               a.checksumValid == b.checksumValid && a.suggestedMap == b.suggestedMap;
    };
    // The pairs hold pointers, so the loop copies neither a reader nor the bytes. Both files stay
    // open throughout, and each is inspected while the other is open.
    for (auto [file, bytes] : {std::pair<RomFile*, const std::vector<std::uint8_t>*>{&reader, &lo}, {&other, &hi}}) {
        CartridgeFacts fromFile, fromMemory;
        RomBytes memory(bytes->data(), bytes->size());
        ASSERT_TRUE(inspectRom(*file, fromFile));
        ASSERT_TRUE(inspectRom(memory, fromMemory));
        EXPECT_TRUE(fromFile.checksumValid);
        EXPECT_TRUE(same(fromFile, fromMemory));
    }
    RomBytes shortImage(lo.data(), 3);
    std::uint8_t buffer[8] = {};
    // A read is cut at the end of the image: from offset 1 of 3 bytes, two are left. At the end or
    // far past it, even at an offset wider than 32 bits, the count is 0.
    EXPECT_EQ(shortImage.readBytes(1, buffer, sizeof buffer), 2u);
    EXPECT_EQ(shortImage.readBytes(3, buffer, sizeof buffer), 0u);
    EXPECT_EQ(shortImage.readBytes(0xFFFFFFFFFFull, buffer, sizeof buffer), 0u);
    // The word starts on the last byte, and its missing high byte counts as 0, so the result is
    // that byte alone: $EE, from the copier header, gives $00EE.
    EXPECT_EQ(readWord(shortImage, 2), lo[2]);
}

}  // namespace
}  // namespace zarvo
