// Game Genie and Pro Action Replay codes: the known codes, both directions, and what is not a code.
#include <gtest/gtest.h>

#include "cheats/cheat_codes.h"

namespace zarvo::cheats {
namespace {

TEST(gameGenie, knownCodesDecodeAndEncodeBack) {
    struct Case {
        const char* code;
        std::uint32_t address;
        std::uint8_t value;
    } cases[] = {
        {"DDB4-6F07", 0x009E25, 0x00},
        {"DD64-A7D7", 0x008F2C, 0x00},
        {"D2E5-A7AD", 0x00F37F, 0x0D},
        {"DE22-D4DD", 0x00D0D8, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto code = parseCheatCode(c.code);
        // A failed ASSERT leaves the whole test, so the dereferences below never see an empty
        // result; the rows after it are not run either.
        ASSERT_TRUE(code);
        EXPECT_EQ(code->format, CheatFormat::GameGenie);
        EXPECT_EQ(code->address, c.address);
        EXPECT_EQ(code->value, c.value);
        // Encoding starts from the row's own numbers and must give the exact text, so a decoder
        // and encoder wrong in the same way still fail here.
        EXPECT_EQ(encodeGameGenie(c.address, c.value).view(), c.code);
        EXPECT_EQ(formatCheatCode(*code).view(), c.code);
    }
}

// Sets one address bit at a time, with a value bit that repeats every eight: bit 10 gives address
// 0x000400 and value 0x04. This only shows that the two directions undo each other; the known
// codes above pin the mapping itself.
TEST(gameGenie, everyAddressBitAndValueBitGoesBothWays) {
    for (int bit = 0; bit < 24; ++bit) {
        const std::uint32_t address = 1u << bit;
        const auto back = parseCheatCode(encodeGameGenie(address, static_cast<std::uint8_t>(1u << (bit % 8))).view());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->address, address);
        EXPECT_EQ(back->value, 1u << (bit % 8));
    }
    const auto all = parseCheatCode(encodeGameGenie(0xFFFFFF, 0xFF).view());
    EXPECT_EQ(all->address, 0xFFFFFFu);
}

// The hyphen alone decides the format. Without it the first six digits are the address and the
// last two the value, so DD64A7D7 is 0xDD64A7 here but 0x008F2C when written DD64-A7D7.
TEST(cheatCodes, eightDigitsWithoutAHyphenAreProActionReplay) {
    struct Case {
        const char* text;
        std::uint32_t address;
        std::uint8_t value;
    } cases[] = {
        {"7E0DBE05", 0x7E0DBE, 0x05},
        {"DD64A7D7", 0xDD64A7, 0xD7},  // the Game Genie code above without its hyphen
        {"  7e0dbe0f\r", 0x7E0DBE, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto code = parseCheatCode(c.text);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->format, CheatFormat::ProActionReplay);
        EXPECT_EQ(code->address, c.address);
        EXPECT_EQ(code->value, c.value);
    }
    EXPECT_EQ(formatCheatCode(*parseCheatCode("7e0dbe0f")).view(), "7E0DBE0F");
    EXPECT_EQ(parseCheatCode(" dd64-a7d7\t")->address, 0x008F2Cu);
}

TEST(cheatCodes, otherTextsAreNotCodes) {
    // Near misses: seven or nine digits, a hyphen moved, doubled or replaced, a G among the hex
    // digits, a prefix, an inner space. Blanks are accepted only around a code.
    for (const char* text : {"", "DD64-A7D", "DD64_A7D7", "DD64-A7DG", "DD6-4A7D7", "7E0DBE0", "7E0DBE050", "0x7E0DBE",
                             "$7E0DBE0", "7E0DBE 05", "DD64--A7D7", "808000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseCheatCode(text));
    }
}

// With a colon, bank and offset are read apart and the offset is filled with zeros on the left:
// $C0:0 is 0xC00000.
TEST(addressValue, theFormsPeopleWrite) {
    struct Case {
        const char* text;
        std::uint32_t address;
        std::uint8_t value;
    } cases[] = {
        {"$00:8F2C=00", 0x008F2C, 0x00}, {"008F2C=00", 0x008F2C, 0x00},    {"00:8F2C = $0D", 0x008F2C, 0x0D},
        {"0x8F2C=0x0F", 0x008F2C, 0x0F}, {" 7E0DBE=5 ", 0x7E0DBE, 0x05}, {"$C0:0=ff", 0xC00000, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseAddressValue(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->address, c.address);
        EXPECT_EQ(parsed->value, c.value);
    }
    // Too large for their field are value 100 (over a byte), bank 100 and offset 18F2C (over 16
    // bits); others leave a part empty, missing or doubled.
    for (const char* text : {"=00", "008F2C=", "008F2C=100", "1234567=00", "$00:18F2C=00", "00:8F2C", "xyz=00",
                             "$$00:8F2C=00", "100:8F2C=00", "00:8F2C=0=0", ":8F2C=00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseAddressValue(text));
    }
}

}  // namespace
}  // namespace zarvo::cheats
