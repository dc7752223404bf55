// The "Options" word, the checks of the stored window position and the start-up values.
#include "settings/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zarvo {
namespace {

// Pins the layout of the 32-bit options word from both sides, the range check on stored window
// coordinates, and the state of a first run. One table pairs words with field values: stateOf
// turns a row into a state for packOptions, and expectPacked checks what unpackOptions makes of
// the same word. Further tests use numbers outside the enums and show that packing and unpacking
// undo each other. The tests share only constant data, so their order does not matter.
struct Packed {
    MapType mapType;
    LayoutMode layoutMode;
    bool copierHeader;
    bool topMost;
    bool formatResults;
    std::int32_t lastEditedPc;
    bool pcOnLeft;
};

ConversionState stateOf(const Packed& p) {
    ConversionState state;
    state.mapType = p.mapType;
    state.layoutMode = p.layoutMode;
    state.copierHeader = p.copierHeader;
    state.topMost = p.topMost;
    state.formatResults = p.formatResults;
    state.lastEditedPc = p.lastEditedPc;
    state.pcOnLeft = p.pcOnLeft;
    return state;
}

// Checks just the fields the word carries. The trace adds the word to each failure, since callers
// run this inside loops.
void expectPacked(const ConversionState& state, const Packed& p, std::uint32_t word) {
    SCOPED_TRACE(::testing::Message() << std::hex << "options 0x" << word);
    EXPECT_EQ(state.mapType, p.mapType);
    EXPECT_EQ(state.layoutMode, p.layoutMode);
    EXPECT_EQ(state.copierHeader, p.copierHeader);
    EXPECT_EQ(state.topMost, p.topMost);
    EXPECT_EQ(state.formatResults, p.formatResults);
    EXPECT_EQ(state.lastEditedPc, p.lastEditedPc);
    EXPECT_EQ(state.pcOnLeft, p.pcOnLeft);
}

struct WordCase {
    std::uint32_t word;
    Packed state;
};
// Reading 0x02300FE3: the top byte 0x02 is HiRom, the next four bits hold 3 for ExpandedMode,
// 0xFE0 is constant, and bits 0 and 1 set copierHeader and topMost. Bit 2 is formatResults, bit 3
// lastEditedPc and bit 4 pcOnLeft.
const WordCase kWords[] = {
    {0x02300FE3, {HiRom, ExpandedMode, true, true, false, 0, false}},
    {0x00300FE7, {LoRom00, ExpandedMode, true, true, true, 0, false}},  // the start-up values
    {0x06000FF8, {ZsnesVram, SmallMode, false, false, false, 1, true}},
    {0x01100FE4, {LoRom80, MediumMode, false, false, true, 0, false}},
    {0x04200FFF, {ExHiRom, LargeMode, true, true, true, 1, true}},
};

TEST(packOptions, setsTheConstantBitsLayoutMapAndFlags) {
    for (const WordCase& c : kWords) {
        EXPECT_EQ(packOptions(stateOf(c.state)), c.word) << std::hex << c.word;
    }
}

TEST(packOptions, anyNonZeroLastEditedPcAndOnlyTheLowFourLayoutBits) {
    ConversionState state;
    state.lastEditedPc = 5;
    // Only the low four bits go in, so 0x13 is stored as 3. The low byte 0xEF is 0xE0 plus 8 for
    // the non-zero lastEditedPc plus 7 for the three flags that are on by default.
    state.layoutMode = static_cast<LayoutMode>(0x13);
    state.mapType = static_cast<MapType>(255);
    EXPECT_EQ(packOptions(state), 0xFF300FEFu);
}

TEST(unpackOptions, givesBackThePackedStateWhateverBits5To19Hold) {
    const std::uint32_t ignoredBits[] = {0xFE0, 0x0, 0xFFFE0, 0x55540, 0xAAAA0, 0xFF000};
    for (const WordCase& c : kWords) {
        for (const std::uint32_t bits : ignoredBits) {
            // Clears bits 5 to 19 and puts the pattern there. 0x55540 and 0xAAAA0 between them set
            // each of these bits once.
            const std::uint32_t word = (c.word & ~0xFFFE0u) | bits;
            ConversionState state;
            unpackOptions(state, word);
            expectPacked(state, c.state, word);
        }
    }
}

TEST(unpackOptions, takesOutOfRangeNumbersUnchanged) {
    // Nothing is clamped: a top byte of 0xFF gives map type 255 and layout bits of 0xF give 15, so
    // code using an unpacked state can meet such numbers.
    const WordCase cases[] = {
        {0xFF000000, {static_cast<MapType>(255), SmallMode, false, false, false, 0, false}},
        {0x07F0001F, {static_cast<MapType>(7), static_cast<LayoutMode>(15), true, true, true, 1, true}},
    };
    for (const WordCase& c : cases) {
        ConversionState state;
        unpackOptions(state, c.word);
        expectPacked(state, c.state, c.word);
    }
}

TEST(unpackOptions, leavesTheFieldsOutsideTheWordAlone) {
    ConversionState state;
    state.windowX = 120;
    state.windowY = 48;
    state.snesValue = 0x808000;
    state.pcValue = 0x200;
    std::memcpy(state.lastConversionText, "808000", 7);
    unpackOptions(state, 0x02300FE3);
    EXPECT_EQ(state.windowX, 120);
    EXPECT_EQ(state.windowY, 48);
    EXPECT_EQ(state.snesValue, 0x808000u);
    EXPECT_EQ(state.pcValue, 0x200u);
    EXPECT_STREQ(state.lastConversionText, "808000");
}

TEST(packOptions, everyModeLayoutAndFlagSurvivesTheRoundTrip) {
    for (int map = 0; map < kWindowModeCount; ++map) {
        for (int layout = SmallMode; layout <= ExpandedMode; ++layout) {
            for (unsigned flags = 0; flags < 32; ++flags) {
                // Each of the five bits of flags drives one field: 9 gives copierHeader and
                // lastEditedPc 1. lastEditedPc stays 0 or 1 because the word has a single bit for
                // it.
                const Packed p{static_cast<MapType>(map), static_cast<LayoutMode>(layout),
                               (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                               (flags & 8) != 0 ? 1 : 0, (flags & 16) != 0};
                const std::uint32_t word = packOptions(stateOf(p));
                ConversionState loaded;
                unpackOptions(loaded, word);
                expectPacked(loaded, p, word);
                EXPECT_EQ(packOptions(loaded), word);
            }
        }
    }
}

TEST(checkedCoordinate, acceptsOnlyZeroUpToBelowTheLimit) {
    const std::int32_t limit = 1880;
    struct Case {
        std::uint32_t stored;
        std::int32_t limit;
        std::int32_t accepted;
    };
    // The stored word counts as signed. Both bounds matter: -100 is below the limit -40, so only
    // the check against zero refuses it, while 100 would pass an unsigned comparison with -40.
    const Case cases[] = {
        {0, limit, 0},
        {limit - 1, limit, limit - 1},
        {limit, limit, -1},
        {limit + 1, limit, -1},
        {0xFFFFFFFF, limit, -1},  // -1, no position saved
        {static_cast<std::uint32_t>(-8), limit, -1},  // partly beyond the left edge
        {0x80000000, limit, -1},
        {0x7FFFFFFF, limit, -1},
        // A screen metric that could not be read gives 0, and the limit goes negative.
        {0, -40, -1},
        {100, -40, -1},
        {static_cast<std::uint32_t>(-100), -40, -1},
        {0, 0, -1},
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkedCoordinate(c.stored, c.limit), c.accepted)
            << "stored " << static_cast<std::int32_t>(c.stored) << ", limit " << c.limit;
    }
}

TEST(startupState, holdsTheFirstRunValues) {
    const ConversionState state = startupState();
    EXPECT_EQ(packOptions(state), 0x00300FE7u);
    EXPECT_EQ(state.mapType, LoRom00);
    EXPECT_EQ(state.layoutMode, ExpandedMode);
    EXPECT_EQ(state.lastEditedPc, 0);
    EXPECT_FALSE(state.pcOnLeft);
    EXPECT_EQ(state.windowX, -1);
    EXPECT_EQ(state.windowY, -1);
    EXPECT_STREQ(state.lastConversionText, "");
    EXPECT_EQ(state.snesValue, 0u);
    EXPECT_EQ(state.pcValue, 0u);
}

}  // namespace
}  // namespace zarvo
