// Cheat codes and patches through the C interface, at its boundary: codes read and written, the
// cheat patch, a patch's SNES ranges with and without a source, and clashes between patches; with
// NULLs, numbers outside their enumerations, buffers too small, NULs and malformed patches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/libzarvo/api_test_support.h"
#include "tests/patches/patch_builder.h"
#include "zarvo/zarvo.h"

namespace {

using namespace zarvo::patches::patchtest;
using namespace zarvo::apitest;

// Drives the C calls for cheat codes and patches and compares what comes back with bytes made by
// the patch builders. Small wrappers turn each call's out-parameters into one value: the list
// readers ask for the counts with no room, size their vectors from the answer and call again.
// Ranges are then turned into plain comparable values, with their inner consistency checked on the
// way. Tests share no state; what must hold is lifetime, since patch inputs and the calls take
// bare pointers into vectors the test keeps alive.
std::string labelOf(const zarvo_patch_range& r) { return {r.label, r.label_length}; }
// Pads to at least six digits, so 0x1A becomes "$00001A", and a wider value is not cut. The 24
// bytes hold the "$", sixteen digits and the NUL; the cast matches %llX wherever uint64_t is an
// unsigned long.
std::string hex6(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%06llX", static_cast<unsigned long long>(value));
    return text;
}

// Checks with EXPECT because the ASSERT macros return void and cannot stand in a function that
// returns a value. After a failed decode the test goes on with whatever the call left in c.
zarvo_cheat decoded(const std::string& text) {
    zarvo_cheat c;
    zarvo_error e;
    EXPECT_EQ(zarvo_cheat_decode(text.data(), text.size(), &c, &e), ZARVO_OK) << text << ": " << messageOf(e);
    return c;
}

// The hyphen picks the format. The digits DD64A7D7 without it split into address $DD64A7 and value
// $D7, while DD64-A7D7 is a Game Genie code for $00:8F2C. Lower case and surrounding blanks are
// accepted, and the code comes back in upper case.
TEST(libzarvoCheats, codesReadAndWritten) {
    struct Case {
        const char* text;
        int format;
        std::uint32_t address;
        std::uint8_t value;
        const char* code;
    } cases[] = {
        {"DDB4-6F07", ZARVO_CHEAT_GAME_GENIE, 0x009E25, 0x00, "DDB4-6F07"},
        {"dd64-a7d7", ZARVO_CHEAT_GAME_GENIE, 0x008F2C, 0x00, "DD64-A7D7"},
        {" D2E5-A7AD\r\n", ZARVO_CHEAT_GAME_GENIE, 0x00F37F, 0x0D, "D2E5-A7AD"},
        {"DE22-D4DD", ZARVO_CHEAT_GAME_GENIE, 0x00D0D8, 0x0F, "DE22-D4DD"},
        {"7e0dbe05", ZARVO_CHEAT_PRO_ACTION_REPLAY, 0x7E0DBE, 0x05, "7E0DBE05"},
        {"DD64A7D7", ZARVO_CHEAT_PRO_ACTION_REPLAY, 0xDD64A7, 0xD7, "DD64A7D7"},
    };
    // Each code is decoded, then built again from its format, address and value, so both
    // directions are held to the same table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const zarvo_cheat d = decoded(c.text);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.address, c.address);
        EXPECT_EQ(d.value, c.value);
        EXPECT_EQ(std::string(d.code, d.code_length), c.code);
        // The NUL stands after code_length characters and is not counted in it.
        EXPECT_EQ(d.code[d.code_length], '\0');
        zarvo_cheat e;
        ASSERT_EQ(zarvo_cheat_encode(c.format, c.address, c.value, &e, nullptr), ZARVO_OK);
        // memcmp also sees padding and the unused tail of the code array, so both calls have to
        // fill the whole record in the same way, not just set equal fields.
        EXPECT_EQ(std::memcmp(&d, &e, sizeof d), 0) << "encoding gives the decoded record back";
    }
    EXPECT_STREQ(zarvo_cheat_format_name(ZARVO_CHEAT_PRO_ACTION_REPLAY), "pro-action-replay");
    // A number that is no format gets NULL, so a caller must test the pointer before printing it.
    EXPECT_EQ(zarvo_cheat_format_name(2), nullptr);
    EXPECT_STREQ(zarvo_status_name(ZARVO_ERROR_NOT_A_CODE), "not-a-code");
    EXPECT_STREQ(zarvo_status_name(ZARVO_ERROR_CANNOT_PATCH), "cannot-patch");
}

TEST(libzarvoCheats, whatIsNoCodeIsRefused) {
    zarvo_cheat c;
    zarvo_error e;
    // The lengths 10 and 9 keep the NULs in the strings. Without them the first would end at the
    // NUL and be the valid code DD64-A7D7, and the second would be just DD64.
    for (const std::string& text : {std::string("DD64-A7D"), std::string("DD64 A7D7"), std::string("DD64-A7D7\0", 10),
                                    std::string("DD64\0A7D7", 9), std::string("7E0DBE0G"), std::string("$00:8F2C"),
                                    std::string()}) {
        EXPECT_EQ(zarvo_cheat_decode(text.data(), text.size(), &c, &e), ZARVO_ERROR_NOT_A_CODE) << text;
        EXPECT_EQ(e.status, ZARVO_ERROR_NOT_A_CODE);
    }
    // e still holds the error of the last text in the loop, the empty one. rfind with position 0
    // compares the beginning alone, so the rest of the message may change.
    EXPECT_EQ(messageOf(e).rfind("not a cheat code: a Game Genie code is XXXX-XXXX", 0), 0u) << messageOf(e);
    // NULL with size 0 counts as an empty text and fails as no code; NULL with size 9 is a wrong
    // call and gets the argument status.
    EXPECT_EQ(zarvo_cheat_decode(nullptr, 0, &c, &e), ZARVO_ERROR_NOT_A_CODE);
    EXPECT_EQ(zarvo_cheat_decode(nullptr, 9, &c, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_cheat_decode("DD64-A7D7", 9, nullptr, &e), ZARVO_ERROR_ARGUMENT);

    EXPECT_EQ(zarvo_cheat_encode(2, 0, 0, &c, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "unknown cheat format 2");
    EXPECT_EQ(zarvo_cheat_encode(-1, 0, 0, &c, &e), ZARVO_ERROR_ARGUMENT);
    // One above the largest 24-bit address, and below one above the largest byte. The message
    // quotes the number as passed, which shows that it was checked before being cut down to the
    // field's width.
    EXPECT_EQ(zarvo_cheat_encode(ZARVO_CHEAT_GAME_GENIE, 0x1000000, 0, &c, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "address $1000000 is above $FFFFFF");
    EXPECT_EQ(zarvo_cheat_encode(ZARVO_CHEAT_GAME_GENIE, 0, 0x100, &c, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "value $100 is above $FF");
    EXPECT_EQ(zarvo_cheat_encode(ZARVO_CHEAT_GAME_GENIE, 0, 0, nullptr, &e), ZARVO_ERROR_ARGUMENT);
}

// The cheat patch of cheats in a map, with or without a ROM; its bytes or the failure.
struct CheatPatch {
    // The patch bytes are kept just for ZARVO_OK; after any other status the vector is empty and
    // the message tells why.
    zarvo_status status;
    Bytes patch;
    std::string message;
};
// Leaving rom out passes NULL with size 0, which the call takes as "no ROM given" and not as an
// empty ROM to check offsets against.
CheatPatch cheatPatch(const zarvo_options& o, const std::vector<zarvo_cheat>& cheats, const Bytes* rom = nullptr) {
    CheatPatch r;
    std::size_t length = 0;
    zarvo_error e;
    // Room for nine one-byte records: 5 + 9 * 6 + 3 = 62 bytes. A test with more cheats would get
    // ZARVO_ERROR_BUFFER_TOO_SMALL here.
    r.patch.resize(64);
    r.status = zarvo_cheat_patch(&o, cheats.data(), cheats.size(), rom ? rom->data() : nullptr, rom ? rom->size() : 0,
                                 r.patch.data(), r.patch.size(), &length, &e);
    // Cuts the buffer to the bytes written, or to nothing on failure, so that a comparison cannot
    // pass or fail on leftover zeros.
    r.patch.resize(r.status == ZARVO_OK ? length : 0);
    r.message = messageOf(e);
    return r;
}

TEST(libzarvoCheats, romCheatsBecomeOneIpsPatch) {
    // The first and last cheat are the same on purpose: a repeated cheat keeps its own record.
    const std::vector<zarvo_cheat> cheats = {decoded("DD64-A7D7"), decoded("D2E5-A7AD"), decoded("DD64-A7D7")};
    CheatPatch r = cheatPatch(options(), cheats);
    ASSERT_EQ(r.status, ZARVO_OK) << r.message;
    // Records follow the order of the cheats, neither sorted nor merged. LoROM puts $00:8F2C at
    // offset $0F2C and $00:F37F at $737F.
    EXPECT_EQ(r.patch, IpsBuilder().record(0x0F2C, {0x00}).record(0x737F, {0x0D}).record(0x0F2C, {0x00}).end());
    // A counted copier header moves the offset up by its 512 bytes: $0F2C + $200 = $112C.
    r = cheatPatch(options(ZARVO_MAP_LOROM, true), {cheats[0]});
    EXPECT_EQ(r.patch, IpsBuilder().record(0x112C, {0x00}).end()) << "with the copier header";

    // The size first, then the bytes; a buffer too small is left as it was.
    const zarvo_options o = options();
    std::size_t length = 0;
    zarvo_error e;
    ASSERT_EQ(zarvo_cheat_patch(&o, cheats.data(), cheats.size(), nullptr, 0, nullptr, 0, &length, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    // "PATCH" is 5 bytes, each of the three records has a 3-byte offset, a 2-byte size and 1 data
    // byte, and "EOF" is 3: 26 in all.
    EXPECT_EQ(length, 5u + 3 * 6 + 3);
    EXPECT_EQ(messageOf(e), "room for 0 bytes, 26 needed");
    // One byte short, and filled with $AA so that even a partial write would show in the
    // comparison below.
    Bytes small(length - 1, 0xAA);
    EXPECT_EQ(zarvo_cheat_patch(&o, cheats.data(), cheats.size(), nullptr, 0, small.data(), small.size(), &length, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, Bytes(length - 1, 0xAA));
    // NULL is accepted for the cheats when their count is 0. The result is "PATCH" followed by
    // "EOF", which fits the 25 bytes left from above.
    EXPECT_EQ(zarvo_cheat_patch(&o, nullptr, 0, nullptr, 0, small.data(), small.size(), &length, &e), ZARVO_OK);
    EXPECT_EQ(length, 8u) << "no cheats: an empty patch";
}

TEST(libzarvoCheats, aCheatThatIsNoRomByteIsRefused) {
    // The good cheat comes first to show that one bad cheat refuses the whole list, and that the
    // message counts cheats from 0.
    const std::vector<zarvo_cheat> cheats = {decoded("DD64-A7D7"), decoded("7E0DBE05")};
    CheatPatch r = cheatPatch(options(), cheats);
    EXPECT_EQ(r.status, ZARVO_ERROR_CANNOT_PATCH);
    EXPECT_EQ(r.message, "cheat 1 ($7E:0DBE): it is SNES RAM, not ROM: a code there cannot become a change of the ROM");
    // Splits into address $80:2200 and value $00. The map knows the address, but there is no ROM
    // byte behind it to change.
    r = cheatPatch(options(ZARVO_MAP_SA1), {decoded("80220000")});
    EXPECT_EQ(r.status, ZARVO_ERROR_CANNOT_PATCH) << "an SA-1 register";

    // Past the ROM's end, which is counted without a copier header the options do not count.
    Bytes rom(0x200 + 0x8000, 0x11);
    // $C0:8000 is bank $40 of the LoROM image once the top bit is dropped, so its offset is $40 *
    // $8000 = $200000. The ROM of $8200 bytes counts as 32768, its extra 512 bytes left out.
    r = cheatPatch(options(), {decoded("DD64-A7D7"), decoded("C08000FF")}, &rom);
    EXPECT_EQ(r.status, ZARVO_ERROR_CANNOT_PATCH);
    EXPECT_EQ(r.message, "cheat 1 ($C0:8000): its ROM offset $200000 is past the end of the ROM (32768 bytes)");
    // Now the size is an exact multiple of 32 KiB, so nothing in it can be the header that the
    // next options count.
    rom.resize(0x8000);
    r = cheatPatch(options(ZARVO_MAP_LOROM, true), {decoded("DD64-A7D7")}, &rom);
    EXPECT_EQ(r.status, ZARVO_ERROR_WRONG_SOURCE);
    EXPECT_EQ(r.message.rfind("the offsets count a copier header, but the ROM has none (its size, 32768 bytes", 0), 0u)
        << r.message;

    zarvo_cheat beyond = decoded("DD64-A7D7");
    // The record is a plain struct that a caller can alter after decoding. Its code text is still
    // valid here, yet the call has to refuse the address field.
    beyond.address = 0x1000000;
    r = cheatPatch(options(), {beyond});
    EXPECT_EQ(r.status, ZARVO_ERROR_ARGUMENT);
    const zarvo_options o = options();
    std::size_t length = 0;
    zarvo_options badMap = o;
    badMap.map = 42;
    // Each of these calls breaks one argument. With that argument right, no room for the patch
    // would give ZARVO_ERROR_BUFFER_TOO_SMALL, so the argument status shows which check answered.
    // The error record is optional and left out.
    EXPECT_EQ(zarvo_cheat_patch(&badMap, nullptr, 0, nullptr, 0, nullptr, 0, &length, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_cheat_patch(&o, nullptr, 1, nullptr, 0, nullptr, 0, &length, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_cheat_patch(&o, nullptr, 0, nullptr, 1, nullptr, 0, &length, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_cheat_patch(&o, nullptr, 0, nullptr, 0, nullptr, 1, &length, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_cheat_patch(&o, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), ZARVO_ERROR_ARGUMENT);
}

TEST(libzarvoCheats, theEndMarkersOffsetStartsItsRecordAByteEarlier) {
    // ExHiROM maps $45:4F46 to offset $454F46, whose three bytes read as "EOF".
    zarvo_cheat atMarker;
    // The test starts from the address it needs and lets the encoder find the code, the reverse of
    // decoded().
    ASSERT_EQ(zarvo_cheat_encode(ZARVO_CHEAT_GAME_GENIE, 0x454F46, 0x42, &atMarker, nullptr), ZARVO_OK);
    // An IPS reader would stop at a record with this offset. Starting one byte earlier means
    // writing that byte too, and without a ROM its value is unknown, so the cheat is refused.
    CheatPatch r = cheatPatch(options(ZARVO_MAP_EXHIROM), {atMarker});
    EXPECT_EQ(r.status, ZARVO_ERROR_CANNOT_PATCH);
    EXPECT_NE(r.message.find("reads as the end marker \"EOF\""), std::string::npos) << r.message;
    Bytes rom(0x460000, 0x11);
    // Different from the $11 around it, so the expected record proves that the byte was taken from
    // this very offset.
    rom[0x454F45] = 0x99;
    r = cheatPatch(options(ZARVO_MAP_EXHIROM), {atMarker}, &rom);
    ASSERT_EQ(r.status, ZARVO_OK) << r.message;
    // One record of two bytes: the ROM's own $99 written back unchanged, then the cheat's $42 at
    // $454F46.
    EXPECT_EQ(r.patch, IpsBuilder().record(0x454F45, {0x99, 0x42}).end());
}

// What zarvo_patch_read gives for a patch: the status, the facts and the ranges.
struct Read {
    // info is read after failures as well, because it carries the offset of the problem; ranges
    // are filled just when the patch could be read.
    zarvo_status status;
    zarvo_patch_info info;
    std::vector<zarvo_patch_range> ranges;
    std::string message;
};
// Reads the patch twice, first for the count and then for the ranges, with the same arguments
// otherwise. Status, info and message are those of the last call made.
Read readPatch(const zarvo_options& o, const Bytes& patch, const Bytes* source = nullptr) {
    Read r;
    std::size_t count = 0;
    zarvo_error e;
    r.status = zarvo_patch_read(&o, patch.data(), patch.size(), source ? source->data() : nullptr,
                                source ? source->size() : 0, &r.info, nullptr, 0, &count, &e);
    // With no room, a patch without ranges gives ZARVO_OK and one with ranges gives
    // ZARVO_ERROR_BUFFER_TOO_SMALL. Any other status is final, and count is not used then.
    if (r.status == ZARVO_ERROR_BUFFER_TOO_SMALL || r.status == ZARVO_OK) {
        r.ranges.resize(count);
        r.status = zarvo_patch_read(&o, patch.data(), patch.size(), source ? source->data() : nullptr,
                                    source ? source->size() : 0, &r.info, r.ranges.data(), r.ranges.size(), &count, &e);
    }
    r.message = messageOf(e);
    return r;
}

// A range as a test writes it: file offsets, area, SNES addresses, copier header, label.
struct Range {
    // Both ends are inclusive, so one byte has first equal to last.
    std::uint64_t first, last;
    int area;
    std::uint32_t snesFirst, snesLast;
    bool header;
    std::string label;

    // Compares all members, label and header flag included, which lets whole lists of ranges be
    // checked with one EXPECT_EQ.
    friend bool operator==(const Range&, const Range&) = default;
};
// Lets a failed comparison print addresses in hex instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << std::hex << r.first << "-" << r.last << " area " << r.area << " " << r.snesFirst << "-" << r.snesLast
               << (r.header ? " header " : " ") << r.label;
}
// Besides converting, holds each range to its own rules: $100-$1FF must have size $100, and
// has_address must be exactly 1 or 0, as it is compared with a bool.
Range rangeOf(const zarvo_patch_range& g) {
    EXPECT_EQ(g.size, g.file_last - g.file_first + 1);
    EXPECT_EQ(g.has_address, g.area != ZARVO_AREA_NOT_APPLICABLE);
    EXPECT_EQ(g.label[g.label_length], '\0');
    return {g.file_first, g.file_last, g.area, g.snes_first, g.snes_last, g.copier_header != 0, labelOf(g)};
}
std::vector<Range> rangesOf(const std::vector<zarvo_patch_range>& given) {
    std::vector<Range> out;
    for (const zarvo_patch_range& g : given) out.push_back(rangeOf(g));
    return out;
}

constexpr int kRom = ZARVO_AREA_ROM, kNone = ZARVO_AREA_NOT_APPLICABLE;

TEST(libzarvoPatches, anIpsPatchsRangesAsSnesRangesOfTheMap) {
    // Each piece meets a border: the first record crosses the header's end at $200, the second the
    // bank border at $8200, which is $8000 plus the header, and the run of four bytes starts at 4
    // MiB.
    const Bytes patch = IpsBuilder().record(0x100, Bytes(0x200, 1)).record(0x81F0, Bytes(0x20, 0)).run(0x400000, 4, 9).end();
    const Read r = readPatch(options(ZARVO_MAP_LOROM, true), patch);
    ASSERT_EQ(r.status, ZARVO_OK) << r.message;
    EXPECT_EQ(r.info.format, ZARVO_PATCH_IPS);
    EXPECT_EQ(r.info.item_count, 3u);
    // One past the last byte written: $400000 + 4.
    EXPECT_EQ(r.info.extent, 0x400004u);
    // An IPS patch states no file sizes, and without a source nothing was applied or compared.
    EXPECT_FALSE(r.info.has_sizes || r.info.applied || r.info.differs || r.info.truncates);
    // Three records become five ranges, split at the header's end and at the bank border. For the
    // last, $400000 - $200 = $3FFE00 is bank $7F at $FE00, shown in bank $FF because $7F is work
    // RAM.
    EXPECT_EQ(rangesOf(r.ranges), (std::vector<Range>{
                                      {0x100, 0x1FF, kNone, 0, 0, true, "copier header"},
                                      {0x200, 0x2FF, kRom, 0x008000, 0x0080FF, false, "SNES LoROM"},
                                      {0x81F0, 0x81FF, kRom, 0x00FFF0, 0x00FFFF, false, "SNES LoROM"},
                                      {0x8200, 0x820F, kRom, 0x018000, 0x01800F, false, "SNES LoROM"},
                                      {0x400000, 0x400003, kRom, 0xFFFE00, 0xFFFE03, false, "SNES LoROM"},
                                  }));
    // Without the header the same offsets are other bytes, and past 4 MiB nothing in LoROM.
    const Read plain = readPatch(options(ZARVO_MAP_LOROM), patch);
    // $100-$2FF and $81F0-$820F now lie within one bank each and stay whole. The run has no
    // address but is still listed, so that no written byte goes missing from the list.
    EXPECT_EQ(rangesOf(plain.ranges), (std::vector<Range>{
                                          {0x100, 0x2FF, kRom, 0x008100, 0x0082FF, false, "SNES LoROM"},
                                          {0x81F0, 0x820F, kRom, 0x0181F0, 0x01820F, false, "SNES LoROM"},
                                          {0x400000, 0x400003, kNone, 0, 0, false, "SNES N/A"},
                                      }));

    // The count first, then as many as fit.
    const zarvo_options o = options(ZARVO_MAP_LOROM, true);
    zarvo_patch_info info;
    std::vector<zarvo_patch_range> two(2);
    std::size_t count = 0;
    zarvo_error e;
    // Room for two of five. The count reports what is needed, not what was stored.
    EXPECT_EQ(zarvo_patch_read(&o, patch.data(), patch.size(), nullptr, 0, &info, two.data(), two.size(), &count, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(messageOf(e), "room for 2 ranges, 5 needed");
    EXPECT_EQ(info.item_count, 3u) << "the facts come with a list too small";
    EXPECT_EQ(rangeOf(two[1]), (Range{0x200, 0x2FF, kRom, 0x008000, 0x0080FF, false, "SNES LoROM"}));
}

TEST(libzarvoPatches, withTheSourceUpsAndBpsGiveTheBytesThatDiffer) {
    const Bytes source = countingBytes(0x10000);
    Bytes target = source;
    // The bytes at $8000 and $8002 change while $8001 stays equal, so two ranges of one byte must
    // come out. XOR guarantees a difference whatever the source holds there.
    target[0x8000] ^= 1;
    target[0x8002] ^= 1;
    // The sixteen added bytes have no counterpart in the source and count as differing.
    target.resize(0x10010, 0xEE);
    // The BPS patch reads all of its last part again from the patch, so it writes more than it changes.
    const Bytes bps = BpsBuilder(source.size(), target.size())
                          .sourceRead(0x8000)
                          .targetRead(Bytes(target.begin() + 0x8000, target.end()))
                          .finish(source, target);
    const Bytes ups = makeUps(source, target);
    // Both formats have to give the same facts and, once applied, the same ranges, however
    // differently they store the change.
    for (const Bytes* patch : {&bps, &ups}) {
        const Read written = readPatch(options(ZARVO_MAP_HIROM), *patch);
        ASSERT_EQ(written.status, ZARVO_OK) << written.message;
        EXPECT_TRUE(written.info.has_sizes);
        EXPECT_FALSE(written.info.applied);
        EXPECT_EQ(written.info.source_size, 0x10000u);
        EXPECT_EQ(written.info.target_size, 0x10010u);
        // No source is given in this call, so both checksums come from the patch itself.
        EXPECT_EQ(written.info.source_crc, zarvo::patches::crc32(source));
        EXPECT_EQ(written.info.target_crc, zarvo::patches::crc32(target));

        const Read applied = readPatch(options(ZARVO_MAP_HIROM), *patch, &source);
        ASSERT_EQ(applied.status, ZARVO_OK) << applied.message;
        EXPECT_TRUE(applied.info.applied && applied.info.differs);
        EXPECT_EQ(applied.info.image_crc, zarvo::patches::crc32(source));
        // HiROM places offset x at $C00000 + x; the growth at $10000 is therefore the start of
        // bank $C1.
        EXPECT_EQ(rangesOf(applied.ranges), (std::vector<Range>{
                                                {0x8000, 0x8000, kRom, 0xC08000, 0xC08000, false, "SNES HiROM"},
                                                {0x8002, 0x8002, kRom, 0xC08002, 0xC08002, false, "SNES HiROM"},
                                                {0x10000, 0x1000F, kRom, 0xC10000, 0xC1000F, false, "SNES HiROM"},
                                            }));
    }
    // Without the source a copied SourceRead does not count as written, but the whole TargetRead
    // does, even where its bytes equal the source's.
    EXPECT_EQ(readPatch(options(ZARVO_MAP_HIROM), bps).ranges.size(), 1u) << "written: $8000 to the end";

    // A source with a copier header is taken without it for a patch that counts none.
    Bytes headered(0x200, 0);
    headered.insert(headered.end(), source.begin(), source.end());
    // The checksum in the patch fits the source just when the first 512 bytes are left out, so
    // ZARVO_OK proves they were.
    EXPECT_EQ(readPatch(options(ZARVO_MAP_HIROM), bps, &headered).status, ZARVO_OK);
    const Read noHeader = readPatch(options(ZARVO_MAP_HIROM, true), bps, &source);
    EXPECT_EQ(noHeader.status, ZARVO_ERROR_WRONG_SOURCE);
    EXPECT_EQ(noHeader.message.rfind("the patch counts a copier header, but the source has none", 0), 0u) << noHeader.message;
}

TEST(libzarvoPatches, aPatchThatCannotBeUsedSaysWhereAndWhy) {
    const Bytes source = countingBytes(0x100), target = countingBytes(0x100, 9);
    Bytes damaged = BpsBuilder(0x100, 0x100).targetRead(target).finish(source, target);
    // The last four bytes are the patch's checksum over itself. Flipping one of them leaves the
    // content readable but the checksum wrong.
    damaged[damaged.size() - 1] ^= 0xFF;
    const Bytes other = countingBytes(0x100, 3);
    const Bytes forOther = makeUps(other, target);
    struct Case {
        // Names the case in failure output; it has no part in the check.
        const char* what;
        Bytes patch;
        const Bytes* source;
        zarvo_status status;
        // Where in the patch the trouble starts. "Cut short" has 5 + 3 + 2 + 3 bytes before its
        // damaged end marker, hence $D. The BPS header takes 9 bytes, then a 2-byte action leads
        // to $B, or a 1-byte action to the relative offset at $A. The source checksum starts 12
        // bytes before the end, the patch's own 4.
        std::uint64_t offset;
        std::string message;
    } cases[] = {
        {"not a patch", Bytes{'h', 'e', 'l', 'l', 'o'}, nullptr, ZARVO_ERROR_BAD_PATCH, 0,
         "at offset $000000: not an IPS, UPS or BPS patch: it starts with neither \"PATCH\", \"UPS1\" nor \"BPS1\""},
        {"empty", Bytes{}, nullptr, ZARVO_ERROR_BAD_PATCH, 0, "at offset $000000: not an IPS"},
        {"cut short", withoutLast(IpsBuilder().record(0x10, {1, 2, 3}).end(), 1), nullptr, ZARVO_ERROR_BAD_PATCH, 0xD,
         "at offset $00000D: the patch ends inside a record's offset (3 bytes needed, 2 left)"},
        {"lies about its size", BpsBuilder(0x100, 0x100).sourceRead(0x80).finish(source, target), nullptr,
         ZARVO_ERROR_BAD_PATCH, 0xB, "at offset $00000B: the patch makes 128 bytes, short of its target size of 256 bytes"},
        {"writes past its target", withFooter(upsBody(0x100, 0x100, {{0xFF, {1, 2}}}), source, target), nullptr,
         ZARVO_ERROR_BAD_PATCH, 8, "at offset $000008: a hunk writes byte $000100, past the end of the target (256 bytes)"},
        {"an offset that overflows", BpsBuilder(0x100, 0x100).sourceCopy(4, -1).finish(source, target), nullptr,
         ZARVO_ERROR_BAD_PATCH, 0xA, "at offset $00000A: a SourceCopy's relative offset moves its cursor before the first byte"},
        {"fails its CRC", damaged, nullptr, ZARVO_ERROR_BAD_PATCH, damaged.size() - 4,
         "at offset " + hex6(damaged.size() - 4) + ": the patch's CRC32 is "},
        {"made for another source", forOther, &source, ZARVO_ERROR_WRONG_SOURCE, forOther.size() - 12,
         "at offset " + hex6(forOther.size() - 12) + ": the patch is for a source with CRC32 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readPatch(options(), c.patch, c.source);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.info.problem_offset, c.offset);
        // A prefix is enough, as some expected texts stop before the checksums that the message
        // goes on to name.
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    }
    // NULL where bytes must be, and numbers outside their ranges.
    const zarvo_options o = options();
    zarvo_options badMap = o;
    // The count of maps is the first number past the last map, 9 here.
    badMap.map = ZARVO_MAP_COUNT;
    zarvo_options badBmaps = options(ZARVO_MAP_SA1);
    badBmaps.sa1_bmaps = 0x20;
    zarvo_patch_info info;
    std::size_t count = 0;
    zarvo_patch_range range;
    // A valid patch without records. The call with everything right at the end of this series
    // succeeds with it, so each refusal before is due to the one argument changed.
    const Bytes good = IpsBuilder().end();
    zarvo_error e;
    EXPECT_EQ(zarvo_patch_read(&badMap, good.data(), good.size(), nullptr, 0, &info, nullptr, 0, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "unknown map 9");
    EXPECT_EQ(zarvo_patch_read(&badBmaps, good.data(), good.size(), nullptr, 0, &info, nullptr, 0, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(nullptr, good.data(), good.size(), nullptr, 0, &info, nullptr, 0, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(&o, nullptr, 8, nullptr, 0, &info, nullptr, 0, &count, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(&o, good.data(), good.size(), nullptr, 8, &info, nullptr, 0, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(messageOf(e), "source is NULL with a size of 8");
    // The facts are not optional: a NULL info is refused even when no ranges are asked for.
    EXPECT_EQ(zarvo_patch_read(&o, good.data(), good.size(), nullptr, 0, nullptr, nullptr, 0, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(&o, good.data(), good.size(), nullptr, 0, &info, nullptr, 1, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(&o, good.data(), good.size(), nullptr, 0, &info, &range, 1, nullptr, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_read(&o, good.data(), good.size(), nullptr, 0, &info, &range, 1, &count, &e), ZARVO_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(zarvo_patch_format_name(ZARVO_PATCH_BPS), "bps");
    EXPECT_EQ(zarvo_patch_format_name(3), nullptr);
    EXPECT_STREQ(zarvo_status_name(ZARVO_ERROR_WRONG_SOURCE), "wrong-source");
}

// Every conflict of patches in a map, with its writers.
struct Conflicts {
    zarvo_status status;
    std::vector<zarvo_conflict> conflicts;
    // One flat list for all conflicts. Each conflict owns the stretch of writer_count entries that
    // begins at its first_writer.
    std::vector<zarvo_conflict_writer> writers;
    std::string message;
};
// Two counts are asked for in the first call and both vectors sized before the second, since
// either list being short is an error.
Conflicts conflictsOf(const zarvo_options& o, const std::vector<zarvo_patch_input>& patches) {
    Conflicts r;
    std::size_t c = 0, w = 0;
    zarvo_error e;
    r.status = zarvo_patch_conflicts(&o, patches.data(), patches.size(), nullptr, 0, &c, nullptr, 0, &w, &e);
    if (r.status == ZARVO_OK || r.status == ZARVO_ERROR_BUFFER_TOO_SMALL) {
        r.conflicts.resize(c);
        r.writers.resize(w);
        // c and w serve as capacity and as result at once. That works because the capacities are
        // passed by value before the call writes through the pointers.
        r.status = zarvo_patch_conflicts(&o, patches.data(), patches.size(), r.conflicts.data(), c, &c, r.writers.data(), w,
                                         &w, &e);
    }
    r.message = messageOf(e);
    return r;
}

// Keeps bare pointers into patch and source, so both vectors must outlive the input and must not
// be resized meanwhile.
zarvo_patch_input inputOf(const Bytes& patch, bool header, const Bytes* source = nullptr) {
    return {patch.data(), patch.size(), source ? source->data() : nullptr, source ? source->size() : 0,
            static_cast<std::uint8_t>(header)};
}

TEST(libzarvoPatches, aHeaderedAndAHeaderlessPatchClashOnTheSameRomByte) {
    // $00:8F2C in LoROM: offset $112C with the copier header, $0F2C without; the records at $9000
    // are the same offsets of the two files, and so different ROM bytes.
    const Bytes headered = IpsBuilder().record(0x112C, {1}).record(0x9000, Bytes(16, 2)).end();
    const Bytes source = countingBytes(0x10000);
    Bytes target = source;
    target[0x0F2C] = 7;
    target[0x9000] = 7;
    const Bytes headerless = makeUps(source, target);
    const Conflicts r = conflictsOf(options(), {inputOf(headered, true), inputOf(headerless, false)});
    ASSERT_EQ(r.status, ZARVO_OK) << r.message;
    ASSERT_EQ(r.conflicts.size(), 1u);
    // The range is given as $112C although options() counts no header: conflicts use the offsets
    // of an image with one, whatever the inputs count.
    EXPECT_EQ(rangeOf(r.conflicts[0].range), (Range{0x112C, 0x112C, kRom, 0x008F2C, 0x008F2C, false, "SNES LoROM"}));
    EXPECT_EQ(r.conflicts[0].first_writer, 0u);
    ASSERT_EQ(r.conflicts[0].writer_count, 2u);
    EXPECT_EQ(r.writers[0].patch, 0u);
    EXPECT_EQ(r.writers[0].file_first, 0x112Cu);
    EXPECT_EQ(r.writers[0].file_last, 0x112Cu);
    EXPECT_EQ(r.writers[1].patch, 1u);
    // A writer keeps the offset of its own file, here without the header, so each author finds the
    // byte in their own patch.
    EXPECT_EQ(r.writers[1].file_first, 0x0F2Cu);

    // Three patches over one stretch: a writer list for each piece.
    const Bytes a = IpsBuilder().record(0x8000, Bytes(10, 1)).end(), b = IpsBuilder().record(0x8005, Bytes(10, 2)).end();
    // a covers $8000-$8009 and b $8005-$800E. The overlap makes two conflicts; $800A-$800E has b
    // as its single writer and makes none. Two patches writing equal bytes still conflict.
    const Conflicts three = conflictsOf(options(), {inputOf(a, false), inputOf(b, false), inputOf(a, false)});
    ASSERT_EQ(three.status, ZARVO_OK);
    ASSERT_EQ(three.conflicts.size(), 2u);
    EXPECT_EQ(three.conflicts[0].range.snes_first, 0x018000u);
    EXPECT_EQ(three.conflicts[0].writer_count, 2u) << "$8000-$8004: the two copies of a";
    EXPECT_EQ(three.conflicts[1].range.file_first, 0x8205u) << "offsets of the image with a copier header";
    // The first conflict's two writers take entries 0 and 1, so the second's three start at 2,
    // five in all.
    EXPECT_EQ(three.conflicts[1].first_writer, 2u);
    EXPECT_EQ(three.conflicts[1].writer_count, 3u);
    EXPECT_EQ(three.writers.size(), 5u);

    // Capacities too small: the counts, and as much as fits.
    const zarvo_options o = options();
    const std::vector<zarvo_patch_input> inputs = {inputOf(a, false), inputOf(b, false), inputOf(a, false)};
    zarvo_conflict oneConflict;
    zarvo_conflict_writer writers[5];
    std::size_t c = 0, w = 0;
    zarvo_error e;
    // One list is too small and the other large enough; both counts must still be the full ones.
    EXPECT_EQ(zarvo_patch_conflicts(&o, inputs.data(), inputs.size(), &oneConflict, 1, &c, writers, 5, &w, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(messageOf(e), "room for 1 conflicts, 2 needed");
    EXPECT_EQ(oneConflict.writer_count, 2u);
    EXPECT_EQ(zarvo_patch_conflicts(&o, inputs.data(), inputs.size(), nullptr, 0, &c, writers, 4, &w, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
}

TEST(libzarvoPatches, conflictsNameThePatchThatCannotBeUsed) {
    // "PATCH" and one record of one byte take 11 bytes, so the broken end marker starts at $B, the
    // offset in the message below.
    const Bytes good = IpsBuilder().record(0, {1}).end(), bad = withoutLast(good, 1);
    Conflicts r = conflictsOf(options(), {inputOf(good, false), inputOf(bad, false)});
    EXPECT_EQ(r.status, ZARVO_ERROR_BAD_PATCH);
    EXPECT_EQ(r.message, "patch 1: at offset $00000B: the patch ends inside a record's offset (3 bytes needed, 2 left)");
    const Bytes rom(0x8000, 0);
    // The input counts a header, but 32 KiB leaves no room for one. The message names the input by
    // its index from 0.
    r = conflictsOf(options(), {inputOf(good, true, &rom)});
    EXPECT_EQ(r.status, ZARVO_ERROR_WRONG_SOURCE);
    EXPECT_EQ(r.message.rfind("patch 0: the patch counts a copier header", 0), 0u) << r.message;
    // One patch has no other to clash with, and an empty list of patches is no error either.
    r = conflictsOf(options(), {inputOf(good, false)});
    EXPECT_EQ(r.status, ZARVO_OK);
    EXPECT_TRUE(r.conflicts.empty());
    r = conflictsOf(options(), {});
    EXPECT_EQ(r.status, ZARVO_OK);

    const zarvo_options o = options();
    std::size_t c = 0, w = 0;
    zarvo_options badMap = o;
    // A negative number must be refused as well as one past the last map. The calls after it break
    // one argument each, with counts of 0 elsewhere.
    badMap.map = -1;
    EXPECT_EQ(zarvo_patch_conflicts(&badMap, nullptr, 0, nullptr, 0, &c, nullptr, 0, &w, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_conflicts(&o, nullptr, 1, nullptr, 0, &c, nullptr, 0, &w, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_conflicts(&o, nullptr, 0, nullptr, 1, &c, nullptr, 0, &w, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_conflicts(&o, nullptr, 0, nullptr, 0, &c, nullptr, 1, &w, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_conflicts(&o, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, &w, nullptr), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_patch_conflicts(&o, nullptr, 0, nullptr, 0, &c, nullptr, 0, nullptr, nullptr), ZARVO_ERROR_ARGUMENT);
}

}  // namespace
