// The conversion frame: parsing, the two value formats, panels, arrow, reconversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/conversion.h"
#include "core/text.h"

namespace zarvo {
namespace {

// A window that has just been created: both values at the sentinel.
ConversionState freshState(MapType mapType = LoRom00, bool copierHeader = false, bool formatResults = false) {
    // pcOnLeft and lastEditedPc are not set here and keep the defaults of ConversionState. Tests
    // that expect ">" for a conversion from the SNES side count on pcOnLeft being false by
    // default.
    ConversionState state;
    state.mapType = mapType;
    state.copierHeader = copierHeader;
    state.formatResults = formatResults;
    // The sentinel must differ from every value a field can parse to, 0 included, because a
    // conversion whose parsed value equals the stored one gives no result. With 0 here instead,
    // the first conversion of an empty field would return nothing.
    state.snesValue = kNoValue;
    state.pcValue = kNoValue;
    return state;
}

// Other characters are dropped before the six digits are taken, so a prefix can push digits out:
// "0x808000" loses its x, leaves 0808000 and reads as 080800. The limit of 18 characters applies
// before the dropping: sixteen z followed by "808000" leave room for "80" only.
TEST(parseFieldValue, keepsOnlyHexDigitsAndTakesTheFirstSix) {
    struct Case {
        // A std::string can hold a NUL if it is given a length, as in the case of length 3, where
        // the 2 after the NUL must still count. The literal is split there because "\02" would be
        // one octal escape; a hex escape would swallow following digits in the same way.
        std::string text;
        std::uint32_t value;
    } cases[] = {
        {"$80:8000", 0x808000},
        {"80:8000", 0x808000},
        {"80 8000", 0x808000},
        {"808000", 0x808000},
        {"0x8000", 0x008000},
        {"0x808000", 0x080800},
        {"12345678", 0x123456},
        {"abcdef", 0xABCDEF},
        {"AbCdEf", 0xABCDEF},
        {"fg12", 0x0F12},
        {"", 0},
        {"$:- xyz", 0},
        {"7E", 0x7E},
        {std::string("1\0" "2", 3), 0x12},
        {"\xFF\x80" "1\xC3\xA9" "2", 0x12},
        // Only the first 18 characters count.
        {"zzzzzzzzzzzzzzzzzz808000", 0},
        {"zzzzzzzzzzzzzzzz808000", 0x80},
        {"zzzzzzzzzzzzzzzzz1", 0x1},
        {std::string(100000, 'F'), 0xFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFieldValue(c.text), c.value) << c.text;
}

// A typed text in UTF-8 counts characters where the window's field counts bytes: a well-formed
// sequence is one, and so is every byte that is not part of one.
TEST(parseTypedText, countsEighteenCharactersOfUtf8) {
    const std::string e = "\xC3\xA9";           // e acute, two bytes
    const std::string kana = "\xE3\x82\xBC";     // three bytes
    const std::string game = "\xF0\x9F\x8E\xAE";  // four bytes
    // Repeats a character to move the digits around the limit. Nine e acute fill 18 bytes, so the
    // field does not reach the "12", while the typed text has used nine characters and reads both
    // digits. After 17 of them only the "1" still fits.
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    struct Case {
        std::string text;
        std::uint32_t typed;
        std::uint32_t field;  // the same bytes as the window's field reads them
    } cases[] = {
        {times(e, 9) + "12", 0x12, 0},
        {times(e, 16) + "12", 0x12, 0},
        {times(e, 17) + "12", 0x1, 0},
        {times(kana, 17) + "1" + "2", 0x1, 0},
        {times(game, 15) + "ABC", 0xABC, 0},
        {times("\xFF", 16) + "12", 0x12, 0x12},
        {times("\xFF", 17) + "12", 0x1, 0x1},
        // A sequence cut off, by a digit or by the end, is one character a byte.
        {times("\xE3\x82", 8) + "12", 0x12, 0x12},
        {times("\xE3\x82", 8) + "\xE3" + "12", 0x1, 0x1},
        {"80" + game + "80" + e + "00", 0x808000, 0x808000},
        {"", 0, 0},
        {std::string("1\0" "2", 3), 0x12, 0x12},
    };
    // The two results differ only where well-formed sequences use up the 18 bytes early. The row
    // that mixes digits with both kinds of sequence is 12 bytes long, so both functions read
    // 808000 from it.
    for (const Case& c : cases) {
        EXPECT_EQ(parseTypedText(c.text), c.typed) << c.text;
        EXPECT_EQ(parseFieldValue(c.text), c.field) << c.text;
    }
    // The cut counts characters but size() counts bytes: 18 of the 20 four-byte sequences make 72.
    EXPECT_EQ(firstCharacters(times(game, 20), 18).size(), 72u);
    // A lead byte with nothing after it is kept as a character of its own: three times two bytes
    // plus one make 7.
    EXPECT_EQ(firstCharacters(times(e, 3) + "\xC3", 18).size(), 7u);
    EXPECT_EQ(firstCharacters("abc", 18), "abc");
}

TEST(formatFieldValue, givesSixDigitsOrBankColonOffset) {
    struct Case {
        std::uint32_t value;
        bool formatResults;
        const char* text;
    } cases[] = {
        {0x000C13, false, "000C13"}, {0x808000, false, "808000"}, {0, false, "000000"},
        {0xFFFFFF, false, "FFFFFF"}, {0x000C13, true, "$00:0C13"}, {0x808000, true, "$80:8000"},
        {0x000200, true, "$00:0200"}, {0xFFFFFF, true, "$FF:FFFF"},
    };
    for (const Case& c : cases) {
        char out[16];
        formatFieldValue(out, c.value, c.formatResults);
        EXPECT_STREQ(out, c.text);
    }
}

// Six digits, or two for the bank, are a minimum width and not a cut: 0x1000000 has 0x100 above
// its low 16 bits and becomes $100:0000. parseFieldValue could not read such a text back, since it
// stops after six digits.
TEST(formatFieldValue, widensForValuesAboveTwentyFourBits) {
    struct Case {
        std::uint32_t value;
        bool formatResults;
        const char* text;
    } cases[] = {
        {0x1000000, false, "1000000"}, {0xFFFFFFFF, false, "FFFFFFFF"}, {0x1000000, true, "$100:0000"},
        {0xFFFFFFFF, true, "$FFFF:FFFF"},
    };
    for (const Case& c : cases) {
        char out[16];
        formatFieldValue(out, c.value, c.formatResults);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(putPanelText, writesLabelLineBreakAndValueForEveryLabelLength) {
    // The lengths run two past the limit so that the cut is tested too. The sample label must be
    // at least that long; its 30 characters cover the 29 needed for the limit of 27 seen in the
    // formatPanelText test below.
    for (std::size_t length = 0; length <= kPanelLabelMax + 2; ++length)
        for (std::string_view lineBreak : {"", " ", "\r\n", "\\r\\n"}) {
            const std::string label = std::string("SNES OAMDATAREAD and more text").substr(0, length);
            char out[64];
            std::memset(out, '#', sizeof out);
            const char* end = putPanelText(out, label, lineBreak, 0x7E1234);
            const std::string kept = label.substr(0, std::min(length, kPanelLabelMax));
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)), kept + std::string(lineBreak) + "$7E:1234") << length;
            // The byte at the returned end is still filler, so putPanelText adds no terminator and
            // a caller must take the length from the pointer. formatPanelText does give a
            // terminated string.
            EXPECT_EQ(*end, '#');
        }
}

TEST(formatPanelText, putsTheLabelAboveTheValueInBankForm) {
    char out[40];
    formatPanelText(out, "SNES RAM", 0x7E0000);
    EXPECT_STREQ(out, "SNES RAM\r\n$7E:0000");
    formatPanelText(out, "PC File Address", 0x200);
    EXPECT_STREQ(out, "PC File Address\r\n$00:0200");
}

TEST(formatPanelText, cutsALabelTooLongForThePanel) {
    // Exactly the longest panel text: 27 label characters, 2 for the line break, 10 for
    // "$FFFF:FFFF" and the terminator make 40. A higher label limit would need a larger buffer.
    char out[40];
    std::memset(out, '#', sizeof out);
    formatPanelText(out, std::string(60, 'L'), 0xFFFFFFFF);
    EXPECT_EQ(std::string(out), std::string(27, 'L') + "\r\n$FFFF:FFFF");
}

TEST(convertFromSnes, fillsFieldPanelsArrowAndStoresBothValues) {
    ConversionState state = freshState();
    // Starts on the PC side, so that the 0 expected at the end proves that the conversion wrote
    // it.
    state.lastEditedPc = 1;
    auto result = convertFromSnes(state, "$80:8000");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->direction, Direction::SnesToPc);
    EXPECT_STREQ(result->oppositeFieldText, "000000");
    EXPECT_STREQ(result->snesPanelText, "SNES LoROM\r\n$80:8000");
    EXPECT_STREQ(result->pcPanelText, "PC File Address\r\n$00:0000");
    EXPECT_STREQ(result->arrowText, ">");
    EXPECT_EQ(state.snesValue, 0x808000u);
    EXPECT_EQ(state.pcValue, 0u);
    EXPECT_EQ(state.lastEditedPc, 0);
}

TEST(convertFromPc, keepsTheOffsetAsTypedAndMarksThePcSide) {
    // With the copier header, 0x200 is taken off before mapping: offset 0x200 becomes 0, the start
    // of the ROM at $00:8000. The stored PC value and the panel keep 0x200.
    ConversionState state = freshState(LoRom00, true);
    auto result = convertFromPc(state, "000200");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->direction, Direction::PcToSnes);
    EXPECT_STREQ(result->oppositeFieldText, "008000");
    EXPECT_STREQ(result->snesPanelText, "SNES LoROM\r\n$00:8000");
    EXPECT_STREQ(result->pcPanelText, "PC File Address\r\n$00:0200");
    EXPECT_STREQ(result->arrowText, "<");
    EXPECT_EQ(state.pcValue, 0x200u);
    EXPECT_EQ(state.snesValue, 0x008000u);
    EXPECT_EQ(state.lastEditedPc, 1);
}

TEST(conversion, arrowPointsFromTheFieldTypedInToTheFieldWritten) {
    struct Case {
        bool fromPc;
        bool pcOnLeft;
        const char* arrow;
    } cases[] = {{false, false, ">"}, {false, true, "<"}, {true, false, "<"}, {true, true, ">"}};
    // The arrow points right when the source field is on the left, that is, when fromPc equals
    // pcOnLeft.
    for (const Case& c : cases) {
        ConversionState state = freshState();
        state.pcOnLeft = c.pcOnLeft;
        auto result = c.fromPc ? convertFromPc(state, "0") : convertFromSnes(state, "808000");
        ASSERT_TRUE(result);
        EXPECT_STREQ(result->arrowText, c.arrow) << c.fromPc << c.pcOnLeft;
    }
}

TEST(conversion, formatResultsChangesOnlyTheOppositeField) {
    ConversionState state = freshState(LoRom00, false, true);
    auto result = convertFromSnes(state, "808000");
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->oppositeFieldText, "$00:0000");
    EXPECT_STREQ(result->snesPanelText, "SNES LoROM\r\n$80:8000");
    EXPECT_STREQ(result->pcPanelText, "PC File Address\r\n$00:0000");
}

TEST(conversion, anUnchangedValueRunsNothingAndChangesNoState) {
    ConversionState state = freshState();
    // Leaves 0x808000 and 0 stored, so 0x100 in the next conversion is a new value and runs. That
    // one stores 0x008100 as the SNES value, which the end of this test passes in bank form.
    ASSERT_TRUE(convertFromSnes(state, "808000"));
    ASSERT_TRUE(convertFromPc(state, "000100"));  // lastEditedPc now 1
    const ConversionState before = state;
    // A character that is not a digit, a seventh digit, and the other format of the same value.
    for (const char* text : {"000100x", "0001009", "$00:0100"}) {
        // All three texts parse to 0x000100, the stored offset: values are compared, not texts.
        EXPECT_FALSE(convertFromPc(state, text)) << text;
        EXPECT_EQ(state.pcValue, before.pcValue);
        EXPECT_EQ(state.snesValue, before.snesValue);
        EXPECT_EQ(state.lastEditedPc, 1);
    }
    EXPECT_FALSE(convertFromSnes(state, "$00:8100"));
    // A conversion that does not run must not mark its side as edited last, or a later reconvert
    // would start from the wrong field.
    EXPECT_EQ(state.lastEditedPc, 1);
}

TEST(conversion, emptyFieldConvertsZeroOnlyWhenTheStoredValueIsNotZero) {
    ConversionState state = freshState();
    // Without digits the field parses to 0, which differs from the sentinel, so it converts like a
    // typed 000000. Address 0 is shown as RAM at $7E:0000, and its savestate offset is 0xC13.
    auto result = convertFromSnes(state, "");
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->snesPanelText, "SNES RAM\r\n$7E:0000");
    EXPECT_STREQ(result->oppositeFieldText, "000C13");

    state = freshState();
    // Text without digits stores 0 as the offset, so the empty field after it holds the same value
    // and runs nothing.
    ASSERT_TRUE(convertFromPc(state, "xyz"));
    EXPECT_FALSE(convertFromPc(state, ""));
}

TEST(conversion, canonicalSnesValueMakesTheCanonicalTextRunNothing) {
    ConversionState state = freshState();
    auto result = convertFromSnes(state, "001234");
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->snesPanelText, "SNES RAM\r\n$7E:1234");
    // The address is stored as the mapping returns it, not as typed: 0x001234 is kept as 0x7E1234.
    EXPECT_EQ(state.snesValue, 0x7E1234u);
    EXPECT_FALSE(convertFromSnes(state, "7E1234"));
}

TEST(conversion, theNestedConversionOfTheWrittenFieldRunsNothing) {
    for (bool formatResults : {false, true}) {
        ConversionState state = freshState(ExHiRom, true, formatResults);
        // $3F:8000 lies at 0x7F8000, and the header makes that 0x7F8200, which is both stored and
        // written to the PC field. Converting the written text must stop there; if it ran, it
        // would set lastEditedPc to the side nobody typed in.
        auto toPc = convertFromSnes(state, "3F8000");
        ASSERT_TRUE(toPc);
        EXPECT_FALSE(convertFromPc(state, toPc->oppositeFieldText));
        auto toSnes = convertFromPc(state, "7E8200");
        ASSERT_TRUE(toSnes);
        EXPECT_FALSE(convertFromSnes(state, toSnes->oppositeFieldText));
        EXPECT_EQ(state.lastEditedPc, 1);
    }
}

TEST(reconvert, runsAgainFromTheSideEditedLast) {
    ConversionState state = freshState();
    ASSERT_TRUE(convertFromSnes(state, "$80:8000"));
    state.copierHeader = true;
    // Both texts still parse to the stored values, so convertFromSnes would return nothing.
    // reconvert runs regardless, as a changed option requires: the header moves offset 0 to 0x200.
    ConversionResult result = reconvert(state, "$80:8000", "000000");
    EXPECT_EQ(result.direction, Direction::SnesToPc);
    EXPECT_STREQ(result.oppositeFieldText, "000200");
    EXPECT_EQ(state.lastEditedPc, 0);

    ASSERT_TRUE(convertFromPc(state, "000300"));
    // Offset 0x300 less the header is 0x100, which was $00:8100 under LoROM and is $C0:0100 under
    // HiROM.
    state.mapType = HiRom;
    result = reconvert(state, "$00:8100", "000300");
    EXPECT_EQ(result.direction, Direction::PcToSnes);
    EXPECT_STREQ(result.oppositeFieldText, "C00100");
    EXPECT_STREQ(result.pcPanelText, "PC File Address\r\n$00:0300");
    EXPECT_EQ(state.lastEditedPc, 1);

    // Even an unchanged field and unchanged options give a result.
    result = reconvert(state, "$C0:0100", "000300");
    EXPECT_STREQ(result.oppositeFieldText, "C00100");
}

// A stored 7 or 8 is the number of SA-1 or Super FX, which the window has no rule for either.
TEST(conversion, aModeNumberWithoutRuleStoresTheValueAndShowsNotApplicable) {
    for (int mode : {7, 8, 9, 255})
    for (bool fromPc : {false, true}) {
        SCOPED_TRACE(mode);
        // The header is on to show that it is not added to the 0 of an unmapped result.
        ConversionState state = freshState(static_cast<MapType>(mode), true, true);
        auto result = fromPc ? convertFromPc(state, "123456") : convertFromSnes(state, "808000");
        ASSERT_TRUE(result);
        EXPECT_STREQ(result->oppositeFieldText, "$00:0000");
        if (fromPc) {
            EXPECT_EQ(state.pcValue, 0x123456u);
            EXPECT_EQ(state.snesValue, 0u);
            EXPECT_STREQ(result->snesPanelText, "SNES N/A\r\n$00:0000");
            EXPECT_STREQ(result->pcPanelText, "PC N/A\r\n$12:3456");
            EXPECT_STREQ(result->arrowText, "<");
            EXPECT_EQ(state.lastEditedPc, 1);
            // The opposite value is stored as 0 and does not stay at the sentinel, so the written
            // "$00:0000" runs nothing.
            EXPECT_FALSE(convertFromSnes(state, result->oppositeFieldText));
        } else {
            EXPECT_EQ(state.snesValue, 0x808000u);
            EXPECT_EQ(state.pcValue, 0u);
            EXPECT_STREQ(result->snesPanelText, "SNES N/A\r\n$80:8000");
            EXPECT_STREQ(result->pcPanelText, "PC N/A\r\n$00:0000");
            EXPECT_STREQ(result->arrowText, ">");
            EXPECT_EQ(state.lastEditedPc, 0);
            EXPECT_FALSE(convertFromPc(state, result->oppositeFieldText));
        }
    }
}

}  // namespace
}  // namespace zarvo
