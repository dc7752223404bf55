// The C interface at its boundary: what each function does with NULLs, bad numbers, small
// buffers, NULs and long texts, files that cannot be read, and many threads. What it converts is
// the command line's (api_cli_test.cpp compares the two).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/rom/cartridge_image.h"
#include "tests/libzarvo/api_test_support.h"
#include "zarvo/zarvo.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo::testimage;
using namespace zarvo::apitest;


// Paths in UTF-8, as the library takes them.
std::string utf8(const fs::path& path) {
    // u8string() gives UTF-8 whatever the platform's own path encoding is, but as char8_t; the
    // bytes are only viewed as char here, and the explicit size keeps the text whole.
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}
// The detour through u8string matters: a path built from a plain std::string would be read in the
// platform's narrow encoding, which need not be UTF-8.
fs::path pathOf(const std::string& utf8Text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8Text.data()), utf8Text.size()));
}

// Takes each map number to its name and back, then tries numbers just outside the ranges, which
// have no name and give a null pointer.
TEST(libzarvo, versionAndNames) {
    EXPECT_EQ(zarvo_version(), ZARVO_VERSION);
    EXPECT_STREQ(zarvo_version_text(), ZARVO_VERSION_TEXT);
    for (int m = 0; m < ZARVO_MAP_COUNT; ++m) {
        const char* name = zarvo_map_name(m);
        ASSERT_NE(name, nullptr);
        // -5 is no number the loop reaches, so a call that returned OK without storing a map would
        // fail the comparison below.
        std::int32_t back = -5;
        EXPECT_EQ(zarvo_map_from_name(name, std::strlen(name), &back, nullptr), ZARVO_OK);
        EXPECT_EQ(back, m);
    }
    EXPECT_STREQ(zarvo_area_name(ZARVO_AREA_GAME_PAK_RAM), "game-pak-ram");
    EXPECT_STREQ(zarvo_status_name(ZARVO_ERROR_UNKNOWN_MAP), "unknown-map");
    for (int bad : {-2, -1, ZARVO_MAP_COUNT, 255}) EXPECT_EQ(zarvo_map_name(bad), nullptr) << bad;
    EXPECT_EQ(zarvo_area_name(ZARVO_AREA_COUNT), nullptr);
    EXPECT_EQ(zarvo_status_name(-1), nullptr);

    zarvo_error e;
    std::int32_t map = 3;
    // Names must match exactly: case, a trailing NUL and a trailing space each make them unknown.
    // The explicit length 6 keeps the NUL in the string; a lookup that stopped there would see
    // "lorom" and accept it.
    for (const std::string& bad : {std::string("LOROM"), std::string("lorom\0", 6), std::string("lorom "), std::string()})
        EXPECT_EQ(zarvo_map_from_name(bad.data(), bad.size(), &map, &e), ZARVO_ERROR_ARGUMENT) << bad;
    EXPECT_EQ(map, 3) << "a failure leaves the map as it was";
    // The error record holds the last failure, and the empty name comes last in the list, hence
    // the empty quotes.
    EXPECT_EQ(messageOf(e), "unknown map name ''");
    EXPECT_EQ(zarvo_map_from_name(nullptr, 2, &map, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_map_from_name("sa1", 3, nullptr, &e), ZARVO_ERROR_ARGUMENT);
}

TEST(libzarvo, conversionFillsEveryTextWithItsLength) {
    // With a copier header, file addresses start 0x200 later: $80:8000 is the first ROM byte in
    // LoROM, offset 0, and so 0x200 in the file.
    zarvo_options o = options(ZARVO_MAP_LOROM, true);
    o.format_results = 1;
    zarvo_result r;
    zarvo_error e;
    ASSERT_EQ(zarvo_convert_text(&o, ZARVO_SIDE_SNES, "$80:8000", 8, &r, &e), ZARVO_OK);
    EXPECT_EQ(e.status, ZARVO_OK);
    EXPECT_EQ(e.message_length, 0u);
    EXPECT_EQ(r.side, ZARVO_SIDE_SNES);
    EXPECT_EQ(r.area, ZARVO_AREA_ROM);
    EXPECT_EQ(r.input, 0x808000u);
    EXPECT_EQ(r.snes_value, 0x808000u);
    EXPECT_EQ(r.pc_value, 0x200u);
    EXPECT_EQ(std::string(r.field, r.field_length), "$00:0200");
    EXPECT_EQ(std::string(r.snes_label, r.snes_label_length), "SNES LoROM");
    EXPECT_EQ(std::string(r.pc_label, r.pc_label_length), "PC File Address");
    EXPECT_EQ(std::string(r.snes_panel, r.snes_panel_length), "SNES LoROM\r\n$80:8000");
    EXPECT_EQ(std::string(r.pc_panel, r.pc_panel_length), "PC File Address\r\n$00:0200");
    EXPECT_STREQ(r.arrow, ">");
    // The lengths leave out the closing NUL, so the character at the index of the length must be
    // that NUL, and the texts also work as C strings.
    EXPECT_EQ(r.field[r.field_length], '\0');
    EXPECT_EQ(r.snes_panel[r.snes_panel_length], '\0');
    EXPECT_EQ(r.pc_label[r.pc_label_length], '\0');

    // The arrow runs from the side converted to the other one. Here the PC side is both on the
    // left and the input, so it still points right. 0x1FF is the last byte of the copier header,
    // one before the ROM, and has no SNES address: the panel shows N/A and zeros.
    o.pc_on_left = 1;
    ASSERT_EQ(zarvo_convert_value(&o, ZARVO_SIDE_PC, 0x0001FF, &r, nullptr), ZARVO_OK);
    EXPECT_EQ(r.area, ZARVO_AREA_NOT_APPLICABLE);
    EXPECT_STREQ(r.arrow, ">");
    EXPECT_EQ(std::string(r.snes_panel, r.snes_panel_length), "SNES N/A\r\n$00:0000");
    // Fresh options drop the header, the formatting and the swapped sides set above.
    o = options(ZARVO_MAP_SA1);
    ASSERT_EQ(zarvo_convert_value(&o, ZARVO_SIDE_SNES, 0x002200, &r, nullptr), ZARVO_OK);
    EXPECT_EQ(r.area, ZARVO_AREA_SA1_REGISTER);
}

TEST(libzarvo, badArgumentsAreRefusedWithAMessage) {
    zarvo_result r;
    zarvo_error e;
    // Each bad set of options below is a copy of this one with just the fields under test changed,
    // so the refusal can only come from them.
    const zarvo_options good = options();
    struct Case {
        zarvo_options options;
        const char* message;
    };
    zarvo_options badMap = good, negativeMap = good, badBmaps = good;
    badMap.map = ZARVO_MAP_COUNT;
    negativeMap.map = ZARVO_MAP_NONE;
    badBmaps.map = ZARVO_MAP_SA1;
    // 0x20 is the first value past the limit of $1F; the map is set to SA-1 so that the BMAPS
    // setting applies.
    badBmaps.sa1_bmaps = 0x20;
    for (const Case& c : {Case{badMap, "unknown map 9"}, Case{negativeMap, "unknown map -1"},
                          Case{badBmaps, "BMAPS $20 is above $1F"}}) {
        EXPECT_EQ(zarvo_convert_value(&c.options, ZARVO_SIDE_SNES, 0, &r, &e), ZARVO_ERROR_ARGUMENT);
        EXPECT_EQ(e.status, ZARVO_ERROR_ARGUMENT);
        EXPECT_EQ(messageOf(e), c.message);
        std::size_t count = 0;
        // With good options, this address and no room give BUFFER_TOO_SMALL (see
        // aliasesSayHowManyTheyNeed). Getting ARGUMENT instead shows that the options are checked
        // before the room is.
        EXPECT_EQ(zarvo_aliases(&c.options, ZARVO_SIDE_SNES, 0, nullptr, 0, &count, nullptr), ZARVO_ERROR_ARGUMENT);
    }
    EXPECT_EQ(zarvo_convert_value(&good, 2, 0, &r, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "unknown side 2");
    // Addresses have 24 bits; 0x1000000 is the first value that does not fit.
    EXPECT_EQ(zarvo_convert_value(&good, ZARVO_SIDE_PC, 0x1000000, &r, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "value $1000000 is above $FFFFFF");
    EXPECT_EQ(zarvo_convert_value(nullptr, ZARVO_SIDE_PC, 0, &r, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_convert_value(&good, ZARVO_SIDE_PC, 0, nullptr, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_convert_text(&good, ZARVO_SIDE_SNES, nullptr, 1, &r, &e), ZARVO_ERROR_ARGUMENT);
    // A null text is an error only when its length claims characters: length 1 is refused above,
    // while length 0 is an empty text and converts as 0.
    EXPECT_EQ(zarvo_convert_text(&good, ZARVO_SIDE_SNES, nullptr, 0, &r, nullptr), ZARVO_OK) << "no text is 0";
    EXPECT_EQ(r.input, 0u);
    // There is nothing to compare: the check is that a null pointer is tolerated and the call
    // returns.
    zarvo_options_init(nullptr);
}

TEST(libzarvo, textsMayHoldNulsAndBeOfAnyLength) {
    const zarvo_options o = options();
    zarvo_result r;
    // The literal is in two pieces because "\00" in one piece would be read as a single octal
    // escape and swallow a zero. The seven characters are 8, NUL, 0, 8, 0, 0, 0; with the NUL
    // skipped the digits read 808000.
    const std::string withNul("8\0" "08000", 7);
    ASSERT_EQ(zarvo_convert_text(&o, ZARVO_SIDE_SNES, withNul.data(), withNul.size(), &r, nullptr), ZARVO_OK);
    EXPECT_EQ(r.input, 0x808000u) << "a NUL is a character that is no digit";
    // 64 MiB of a two-byte UTF-8 character, C3 A9. The four digits replace exactly two such pairs,
    // so the rest of the text stays valid UTF-8.
    std::string huge(64 << 20, '\xC3');
    for (std::size_t i = 1; i < huge.size(); i += 2) huge[i] = '\xA9';
    huge.replace(0, 4, "7E12");
    ASSERT_EQ(zarvo_convert_text(&o, ZARVO_SIDE_SNES, huge.data(), huge.size(), &r, nullptr), ZARVO_OK);
    EXPECT_EQ(r.input, 0x7E12u);
    // Only the first 18 characters of a text are read, counted as characters and not as bytes. The
    // 17 two-byte characters take 34 bytes, then '1' is the 18th and '2' falls outside, so the
    // value is 1. A limit of 18 bytes would end before either digit and give 0.
    const std::string e17 = [] {
        std::string s;
        for (int i = 0; i < 17; ++i) s += "\xC3\xA9";
        return s + "12";
    }();
    ASSERT_EQ(zarvo_convert_text(&o, ZARVO_SIDE_PC, e17.data(), e17.size(), &r, nullptr), ZARVO_OK);
    EXPECT_EQ(r.input, 0x1u) << "17 characters and the 18th";
}

TEST(libzarvo, aliasesSayHowManyTheyNeed) {
    const zarvo_options o = options(ZARVO_MAP_LOROM);
    std::size_t count = 0;
    zarvo_error e;
    // Work RAM's first 8 KiB: 128 system banks and bank $7E.
    ASSERT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0x000000, nullptr, 0, &count, &e), ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 129u);
    EXPECT_EQ(messageOf(e), "room for 0 addresses, 129 needed");
    // The filler does not fit in 24 bits, so it can't be taken for an address, and an entry still
    // holding it was not written.
    std::vector<std::uint32_t> addresses(ZARVO_MAX_ALIASES, 0xDEADBEEF);
    // A buffer too small still gets the first addresses that fit, and the count tells the full
    // need, not the number written.
    ASSERT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0x000000, addresses.data(), 3, &count, nullptr),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 129u);
    EXPECT_EQ(addresses[0], 0x000000u);
    EXPECT_EQ(addresses[2], 0x020000u);
    EXPECT_EQ(addresses[3], 0xDEADBEEFu) << "nothing beyond the capacity";
    // Exactly the needed room is enough. The 129 are banks $00-$3F, $7E and $80-$BF, 64 + 1 + 64,
    // so the last one, at index 128, is in bank $BF.
    ASSERT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0x000000, addresses.data(), 129, &count, &e), ZARVO_OK);
    EXPECT_EQ(addresses[128], 0xBF0000u);
    ASSERT_EQ(zarvo_aliases(&o, ZARVO_SIDE_PC, 0x000000, addresses.data(), addresses.size(), &count, nullptr), ZARVO_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(addresses[1], 0x808000u);
    // No room and a null buffer are fine when nothing is needed: the result is OK with a count of
    // 0, not BUFFER_TOO_SMALL.
    ASSERT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0x007FFF, nullptr, 0, &count, nullptr), ZARVO_OK);
    EXPECT_EQ(count, 0u) << "reserved: none";
    // A null buffer is accepted only with a capacity of 0, as a question for the count; with a
    // capacity of 1 it is a bad argument. The count itself may not be null.
    EXPECT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0, nullptr, 1, &count, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_aliases(&o, ZARVO_SIDE_SNES, 0, addresses.data(), 1, nullptr, &e), ZARVO_ERROR_ARGUMENT);
}

// A scratch folder for images, with names in UTF-8 as the library takes them. (The ROM file
// tests' fixture holds a reader, which a program on the library alone cannot link.)
class libzarvoFiles : public testing::Test {
protected:
    // The two random numbers in the name keep test runs that go on at the same time out of each
    // other's folders.
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("zarvo-api-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = dir / pathOf(name);
        // Binary mode keeps line-end bytes from being translated on Windows. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before its
        // path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return utf8(path);
    }
    fs::path dir;
};

TEST_F(libzarvoFiles, detectionFromMemoryAndFromAFileAgree) {
    const std::vector<std::uint8_t> image = cartridgeImage({2 * kMiB, 0x200, 0xFFC0, 0x31, 0x35, padded("ONE", ' ')});
    // The name has characters outside ASCII and a space, so the file opens only if the library
    // takes the path as UTF-8.
    const std::string path = write("\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80 one.sfc", image);
    zarvo_detection fromFile, fromMemory;
    zarvo_error e;
    ASSERT_EQ(zarvo_detect_file(path.data(), path.size(), &fromFile, &e), ZARVO_OK) << messageOf(e);
    ASSERT_EQ(zarvo_detect_bytes(image.data(), image.size(), &fromMemory, &e), ZARVO_OK);
    EXPECT_EQ(fromFile.map, ZARVO_MAP_HIROM);
    EXPECT_EQ(fromFile.suggested_map, ZARVO_MAP_SA1);
    EXPECT_TRUE(fromFile.copier_header && fromFile.has_header && fromFile.checksum_checked && fromFile.checksum_valid);
    EXPECT_EQ(std::string(fromFile.title, fromFile.title_length), "ONE");
    EXPECT_EQ(std::string(fromFile.chip, fromFile.chip_length), "ROM+SA-1+RAM+battery");
    EXPECT_EQ(std::string(fromFile.region, fromFile.region_length), "USA");
    EXPECT_EQ(fromFile.rom_size, 4u * kMiB);
    // The comparison covers every byte of the records, with the unused ends of the texts and any
    // padding. Both started uninitialised, so it relies on the library setting all of a record,
    // not only the fields in use.
    EXPECT_EQ(std::memcmp(&fromFile, &fromMemory, sizeof fromFile), 0) << "the same bytes give the same record";

    // Without a valid header: what the size says, and the failure.
    const std::vector<std::uint8_t> blank(0x8200, 0);
    ASSERT_EQ(zarvo_detect_bytes(blank.data(), blank.size(), &fromMemory, &e), ZARVO_ERROR_UNKNOWN_MAP);
    EXPECT_EQ(messageOf(e), "Cannot determine ROM memory map type.");
    EXPECT_EQ(fromMemory.map, ZARVO_MAP_NONE);
    EXPECT_EQ(fromMemory.file_size, 0x8200u);
    EXPECT_TRUE(fromMemory.copier_header);
    EXPECT_FALSE(fromMemory.has_header);
    EXPECT_FALSE(fromMemory.checksum_checked);
    // Null with length 0 is an empty image, which has no map; null with length 1 is a bad
    // argument.
    ASSERT_EQ(zarvo_detect_bytes(nullptr, 0, &fromMemory, nullptr), ZARVO_ERROR_UNKNOWN_MAP);
    EXPECT_EQ(zarvo_detect_bytes(nullptr, 1, &fromMemory, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_detect_bytes(blank.data(), 1, nullptr, nullptr), ZARVO_ERROR_ARGUMENT);
}

// The report of a detection, plain or in JSON.
std::string reportOf(const zarvo_detection& d, int format) {
    char report[2048];
    std::size_t length = 0;
    if (zarvo_detection_report(&d, format, nullptr, 0, report, sizeof report, &length, nullptr) != ZARVO_OK) return {};
    return {report, length};
}

TEST_F(libzarvoFiles, aFileFarLargerThanAnyImageIsNotSummed) {
    // The cartridge's sum holds for 64 MiB, as the zeros after it add nothing; a byte more is not summed.
    const std::string path = write("large.sfc", cartridgeImage({kMiB, 0, 0x7FC0, 0x20, 0x02, padded("LARGE", ' ')}));
    const std::string note = "the file is larger than 64 MiB, far larger than any SNES image";
    for (const std::uintmax_t size : {std::uintmax_t{ZARVO_LARGEST_SUMMED_FILE}, std::uintmax_t{ZARVO_LARGEST_SUMMED_FILE} + 1}) {
        // Growing the file fills it with zeros. The first round sets exactly the limit, the second
        // adds a single byte to the same file.
        fs::resize_file(dir / "large.sfc", size);
        const bool summed = size == ZARVO_LARGEST_SUMMED_FILE;
        zarvo_detection d;
        zarvo_error e;
        ASSERT_EQ(zarvo_detect_file(path.data(), path.size(), &d, &e), ZARVO_OK) << messageOf(e);
        EXPECT_EQ(d.file_size, size);
        EXPECT_EQ(d.map, ZARVO_MAP_EXLOROM);
        EXPECT_TRUE(d.has_header);
        EXPECT_EQ(std::string(d.title, d.title_length), "LARGE");
        EXPECT_EQ(d.checksum_checked, summed);
        EXPECT_EQ(d.checksum_valid, summed);
        // When the sum is skipped the checksum must be 0, not a partial sum; when it is made, any
        // value passes here.
        EXPECT_TRUE(summed || d.image_checksum == 0);
        EXPECT_EQ(std::string(d.checksum_note, d.checksum_note_length), summed ? "" : note);
        // The line ends on both sides make the search match a whole line of the report. JSON tells
        // an unchecked sum apart by null, which is neither true nor false.
        EXPECT_NE(reportOf(d, ZARVO_REPORT_PLAIN)
                      .find(summed ? "\nchecksum valid: yes\n" : "\nchecksum valid: not checked (" + note + ")\n"),
                  std::string::npos)
            << size;
        EXPECT_NE(reportOf(d, ZARVO_REPORT_JSON)
                      .find(summed ? "\"checksumValid\":true,\"checksumNote\":null,"
                                   : "\"checksumValid\":null,\"checksumNote\":\"" + note + "\","),
                  std::string::npos)
            << size;
    }
}

TEST_F(libzarvoFiles, aFileThatCannotBeReadSaysWhy) {
    zarvo_detection d;
    zarvo_error e;
    const std::string missing = utf8(dir / "missing.smc");
    ASSERT_EQ(zarvo_detect_file(missing.data(), missing.size(), &d, &e), ZARVO_ERROR_CANNOT_OPEN);
    EXPECT_EQ(e.status, ZARVO_ERROR_CANNOT_OPEN);
    EXPECT_NE(e.system_error, 0);
    // rfind from position 0 asks whether the text starts so. What stands in the brackets depends
    // on the system, so only the start and the closing bracket are compared.
    EXPECT_EQ(messageOf(e).rfind("Could not access ROM! (", 0), 0u) << messageOf(e);
    EXPECT_EQ(messageOf(e).back(), ')');
    EXPECT_EQ(d.map, ZARVO_MAP_NONE);
    // The path is refused, not cut at the NUL: cut there it would be the missing file again and
    // give CANNOT_OPEN instead of ARGUMENT.
    const std::string withNul = missing + std::string("\0.smc", 5);
    EXPECT_EQ(zarvo_detect_file(withNul.data(), withNul.size(), &d, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "the path holds a NUL");
    EXPECT_EQ(zarvo_detect_file(nullptr, 3, &d, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_detect_file(nullptr, 0, &d, &e), ZARVO_ERROR_CANNOT_OPEN) << "the empty path names nothing";
    const std::string here = utf8(dir);
    EXPECT_EQ(zarvo_detect_file(here.data(), here.size(), &d, &e), ZARVO_ERROR_CANNOT_OPEN) << "a directory";
}

TEST_F(libzarvoFiles, theReportIsWrittenIntoTheCallersBuffer) {
    const std::vector<std::uint8_t> image = cartridgeImage({kMiB, 0, 0x7FC0, 0x20, 0x15, padded("FX", ' ')});
    zarvo_detection d;
    ASSERT_EQ(zarvo_detect_bytes(image.data(), image.size(), &d, nullptr), ZARVO_OK);
    std::size_t length = 0;
    zarvo_error e;
    // The first call has no buffer and only asks for the length, which is set although the call
    // fails.
    ASSERT_EQ(zarvo_detection_report(&d, ZARVO_REPORT_PLAIN, nullptr, 0, nullptr, 0, &length, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    // The length leaves out the NUL, so a buffer of just that size is one byte short. The filler
    // shows that nothing is written then, unlike zarvo_aliases, which stores what fits.
    std::string plain(length, '#');
    EXPECT_EQ(zarvo_detection_report(&d, ZARVO_REPORT_PLAIN, nullptr, 0, plain.data(), length, &length, nullptr),
              ZARVO_ERROR_BUFFER_TOO_SMALL)
        << "no room for the NUL";
    EXPECT_EQ(plain, std::string(length, '#')) << "a buffer too small is left as it was";
    plain.resize(length + 1);
    ASSERT_EQ(zarvo_detection_report(&d, ZARVO_REPORT_PLAIN, nullptr, 0, plain.data(), plain.size(), &length, &e),
              ZARVO_OK);
    EXPECT_EQ(plain.back(), '\0');
    EXPECT_EQ(plain.rfind("map: lorom\ncopier header: no\ntitle: FX\n", 0), 0u) << plain;
    EXPECT_NE(plain.find("\nnote: no window mode maps a Super FX cartridge; convert with --map superfx\n"),
              std::string::npos);

    // The file's name goes into JSON as given, any bytes escaped.
    const std::string file = "a \"b\"\n\xFF.sfc";
    char json[1024];
    ASSERT_EQ(zarvo_detection_report(&d, ZARVO_REPORT_JSON, file.data(), file.size(), json, sizeof json, &length, &e),
              ZARVO_OK);
    EXPECT_EQ(std::string(json, length).rfind("{\"file\":\"a \\\"b\\\"\\n\\u00FF.sfc\",\"copierHeader\":false,\"map\":"
                                              "\"lorom\",\"title\":\"FX\",",
                                              0),
              0u)
        << json;
    EXPECT_EQ(json[length - 1], '\n');

    // The record comes back from the caller, who may have changed it, so the report checks it
    // again: 42 is no map, and a title as long as its whole array leaves no place for the NUL.
    zarvo_detection odd = d;
    odd.map = 42;
    EXPECT_EQ(zarvo_detection_report(&odd, ZARVO_REPORT_JSON, nullptr, 0, json, sizeof json, &length, &e),
              ZARVO_ERROR_ARGUMENT);
    odd = d;
    odd.title_length = sizeof odd.title;
    EXPECT_EQ(zarvo_detection_report(&odd, ZARVO_REPORT_PLAIN, nullptr, 0, json, sizeof json, &length, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_detection_report(&d, 2, nullptr, 0, json, sizeof json, &length, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_detection_report(&d, ZARVO_REPORT_JSON, nullptr, 5, json, sizeof json, &length, &e),
              ZARVO_ERROR_ARGUMENT);
}

// Readers share nothing: threads that convert and detect at once get what one thread gets.
TEST_F(libzarvoFiles, manyThreadsAtOnceGetWhatOneThreadGets) {
    std::vector<std::string> paths;
    std::vector<zarvo_detection> expected(8);
    for (int i = 0; i < 8; ++i) {
        // Odd images are HiROM with the header at 0xFFC0, even ones LoROM at 0x7FC0. Each is 32
        // KiB longer than the one before, and numbers 0, 3 and 6 have a copier header, so a record
        // that belongs to another file cannot pass for the right one.
        const std::uint8_t mode = i % 2 ? 0x31 : 0x20;
        const std::string name(1, static_cast<char>('a' + i));
        const auto image = cartridgeImage({kMiB + 0x8000u * i, 0x200u * (i % 3 == 0), i % 2 ? 0xFFC0u : 0x7FC0u, mode,
                                           0x02, padded(name, ' ')});
        paths.push_back(write(name + ".sfc", image));
        ASSERT_EQ(zarvo_detect_file(paths[i].data(), paths[i].size(), &expected[i], nullptr), ZARVO_OK);
    }
    std::vector<std::thread> threads;
    // One counter for each thread: no two threads write to the same element, so no lock is needed.
    std::vector<int> failures(16, 0);
    for (int t = 0; t < 16; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            zarvo_options o = options(t % ZARVO_MAP_COUNT, t % 2);
            for (int round = 0; round < 40; ++round) {
                // Thread t starts at file t % 8 and goes round all eight files five times. Threads
                // 8 apart, such as 1 and 9, want the same file in the same round.
                const std::string& path = paths[(t + round) % 8];
                zarvo_detection d;
                if (zarvo_detect_file(path.data(), path.size(), &d, nullptr) != ZARVO_OK ||
                    std::memcmp(&d, &expected[(t + round) % 8], sizeof d) != 0)
                    ++failures[t];
                zarvo_result r;
                // The values differ between threads in a round: round 1 gives 0x51F3D to thread 0
                // and 0x51F3F to thread 2. A result shared between threads would show in r.input.
                const std::uint32_t v = static_cast<std::uint32_t>(round * 0x51F3D + t);
                if (zarvo_convert_value(&o, ZARVO_SIDE_SNES, v & 0xFFFFFF, &r, nullptr) != ZARVO_OK || r.input != (v & 0xFFFFFF))
                    ++failures[t];
            }
        });
    }
    // The counters may be read only after every thread has ended.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
