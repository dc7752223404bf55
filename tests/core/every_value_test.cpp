// Properties that hold for every value of every mode, with and without the copier header.
#include <gtest/gtest.h>

#include <string>

#include "core/conversion.h"
#include "core/pc_to_snes.h"
#include "core/snes_to_pc.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kLastValue = 0xFFFFFF;

// Every 251st value also goes through the whole frame, nested conversion included.
constexpr std::uint32_t kFrameStride = 251;

bool parsesBack(std::uint32_t value, bool formatResults) {
    char text[16];
    formatFieldValue(text, value, formatResults);
    return parseFieldValue(text) == value;
}

bool isMapped(const MappingOutcome& outcome) { return outcome.snesLabel != "SNES N/A"; }

TEST(fieldFormats, everyValueParsesBackInBothFormats) {
    for (std::uint32_t v = 0; v <= kLastValue; ++v) {
        if (!parsesBack(v, false) || !parsesBack(v, true)) FAIL() << std::hex << v;
    }
}

TEST(snesToPc, loRom00AndLoRom80AgreeOnEveryAddress) {
    for (bool header : {false, true})
        for (std::uint32_t a = 0; a <= kLastValue; ++a) {
            const MappingOutcome x = mapSnesToPc(a, LoRom00, header);
            const MappingOutcome y = mapSnesToPc(a, LoRom80, header);
            if (x.snesValue != y.snesValue || x.pcValue != y.pcValue || x.snesLabel != y.snesLabel ||
                x.pcLabel != y.pcLabel)
                FAIL() << std::hex << a;
        }
}

struct ModeAndHeader {
    MapType mapType;
    bool header;
};

class EveryValue : public testing::TestWithParam<ModeAndHeader> {
protected:
    ConversionState freshState(bool formatResults) const {
        ConversionState state;
        state.mapType = GetParam().mapType;
        state.copierHeader = GetParam().header;
        state.formatResults = formatResults;
        state.snesValue = kNoValue;
        state.pcValue = kNoValue;
        return state;
    }

    // The field the window writes, converted in turn, must find its value unchanged.
    void expectNestedConversionRunsNothing(std::uint32_t value, bool fromPc) const {
        for (bool formatResults : {false, true}) {
            ConversionState state = freshState(formatResults);
            char typed[16];
            formatFieldValue(typed, value, false);
            auto result = fromPc ? convertFromPc(state, typed) : convertFromSnes(state, typed);
            ASSERT_TRUE(result);
            const ConversionState after = state;
            auto nested = fromPc ? convertFromSnes(state, result->oppositeFieldText)
                                 : convertFromPc(state, result->oppositeFieldText);
            ASSERT_FALSE(nested) << std::hex << value << " gave " << result->oppositeFieldText;
            ASSERT_EQ(state.snesValue, after.snesValue);
            ASSERT_EQ(state.pcValue, after.pcValue);
        }
    }
};

// With every value up to $FFFFFF parsing back in both formats (fieldFormats above), the
// opposite field parses back whenever the stored values stay in that range.
TEST_P(EveryValue, snesToPcStoresValuesTheOppositeFieldParsesBackTo) {
    const auto [mapType, header] = GetParam();
    for (std::uint32_t a = 0; a <= kLastValue; ++a) {
        const MappingOutcome outcome = mapSnesToPc(a, mapType, header);
        if (outcome.snesValue > kLastValue || outcome.pcValue > kLastValue)
            FAIL() << std::hex << a << " gave " << outcome.snesValue << ", " << outcome.pcValue;
        if (a % kFrameStride == 0 || a == kLastValue) expectNestedConversionRunsNothing(a, false);
    }
}

TEST_P(EveryValue, pcToSnesStoresValuesTheOppositeFieldParsesBackTo) {
    const auto [mapType, header] = GetParam();
    for (std::uint32_t pc = 0; pc <= kLastValue; ++pc) {
        const MappingOutcome outcome = mapPcToSnes(pc, mapType, header);
        if (outcome.pcValue != pc || outcome.snesValue > kLastValue)
            FAIL() << std::hex << pc << " gave " << outcome.snesValue;
        if (pc % kFrameStride == 0 || pc == kLastValue) expectNestedConversionRunsNothing(pc, true);
    }
}

TEST_P(EveryValue, everySnesAddressOfAnOffsetLeadsBackToThatOffset) {
    const auto [mapType, header] = GetParam();
    std::uint32_t mapped = 0;
    for (std::uint32_t pc = 0; pc <= kLastValue; ++pc) {
        const MappingOutcome there = mapPcToSnes(pc, mapType, header);
        if (!isMapped(there)) {
            if (there.snesValue != 0) FAIL() << std::hex << pc;
            continue;
        }
        ++mapped;
        // A video-RAM word leads back to its first byte.
        const std::uint32_t expected = mapType == ZsnesVram ? pc - ((pc - 0x20C13) & 1) : pc;
        const MappingOutcome back = mapSnesToPc(there.snesValue, mapType, header);
        if (back.pcValue != expected || back.snesValue != there.snesValue ||
            back.snesLabel != there.snesLabel || back.pcLabel != there.pcLabel)
            FAIL() << std::hex << pc << " -> " << there.snesValue << " -> " << back.pcValue << " " << back.snesLabel;
    }
    // How many offsets each mode maps: its ROM size, or the savestate block. ExHiRom loses
    // the lower halves of banks $70-$77 and of the ROM behind banks $7E-$7F.
    const std::uint32_t romSizes[] = {0x400000, 0x400000, 0x400000, 0x7F0000, 0x7B0000, 0x20000, 0x10000};
    EXPECT_EQ(mapped, romSizes[mapType]);
}

const ModeAndHeader kEveryModeAndHeader[] = {
    {LoRom00, false}, {LoRom00, true},  {LoRom80, false},  {LoRom80, true},  {HiRom, false},
    {HiRom, true},    {ExLoRom, false}, {ExLoRom, true},   {ExHiRom, false}, {ExHiRom, true},
    {ZsnesRam, false}, {ZsnesRam, true}, {ZsnesVram, false}, {ZsnesVram, true},
};

std::string paramName(const testing::TestParamInfo<ModeAndHeader>& info) {
    static const char* const names[] = {"LoRom00", "LoRom80", "HiRom", "ExLoRom", "ExHiRom", "ZsnesRam", "ZsnesVram"};
    return std::string(names[info.param.mapType]) + (info.param.header ? "Header" : "");
}

INSTANTIATE_TEST_SUITE_P(AllModes, EveryValue, testing::ValuesIn(kEveryModeAndHeader), paramName);

}  // namespace
}  // namespace zarvo
