// File offset to SNES address: typical offsets and the range boundaries of every mode.
#include <gtest/gtest.h>

#include <string>

#include "core/conversion.h"
#include "core/pc_to_snes.h"

namespace zarvo {
namespace {

// One offset typed into the PC field and the texts expected from it. A row is checked once per
// setting of formatResults, so it carries the SNES address in both forms.
struct PcCase {
    MapType mapType;
    bool header;
    const char* typed;
    // Also the second line of the SNES panel in both runs, because the panels ignore
    // formatResults.
    const char* shownFormatted;
    const char* shownPlain;
    // Tells an unmapped offset from a real address 0, as both show 000000: offset 020C14 in
    // ZsnesVram has "SNES VRAM", one outside the block has "SNES N/A".
    const char* snesLabel;
    const char* pcLabel;
};

// Takes a pointer range so that tables of different lengths can share it. The ASSERT inside needs
// a void function and leaves only this one, skipping the remaining rows of the table.
void expectConversions(const PcCase* begin, const PcCase* end) {
    for (const PcCase* c = begin; c != end; ++c) {
        for (bool formatResults : {true, false}) {
            // Each run needs a new state: in a kept one the second run would find its offset
            // already stored and give no result. The sentinel also lets a typed "000000" run.
            ConversionState state;
            state.mapType = c->mapType;
            state.copierHeader = c->header;
            state.formatResults = formatResults;
            state.snesValue = kNoValue;
            state.pcValue = kNoValue;
            auto result = convertFromPc(state, c->typed);
            ASSERT_TRUE(result) << c->typed;
            SCOPED_TRACE(std::string(c->typed) + " mode " + std::to_string(c->mapType) + (c->header ? " header" : ""));
            EXPECT_STREQ(result->oppositeFieldText, formatResults ? c->shownFormatted : c->shownPlain);
            EXPECT_EQ(result->snesPanelText, std::string(c->snesLabel) + "\r\n" + c->shownFormatted);
            // The PC panel shows the offset as typed, with the header not taken off and even when
            // nothing is mapped: "0001FF" must appear as $00:01FF.
            char typedAsBank[16];
            formatFieldValue(typedAsBank, parseFieldValue(c->typed), true);
            EXPECT_EQ(result->pcPanelText, std::string(c->pcLabel) + "\r\n" + typedAsBank);
        }
    }
}

// LoROM puts 0x8000 bytes in the upper half of each bank: 0x123456 is 0x24 times 0x8000 plus
// 0x3456, hence $24:B456. In LoRom00 the banks from $70 on move up by $80, so 0x380000 gives
// $F0:8000. ExLoROM starts at $80:8000 and continues at $00:8000 from offset 0x400000.
TEST(pcToSnes, typicalOffsetsOfEveryMode) {
    // In the savestate modes the block start is subtracted. RAM begins at 0xC13, so 0x10C13 is
    // 0x10000 bytes in, at $7F:0000. Video RAM begins at 0x20C13 and is addressed in words of two
    // bytes, so 0x20C14 is still word 0 and 0x20C15 is word 1.
    static const PcCase cases[] = {
        {LoRom00, false, "000000", "$00:8000", "008000", "SNES LoROM", "PC File Address"},
        {LoRom00, false, "123456", "$24:B456", "24B456", "SNES LoROM", "PC File Address"},
        {LoRom00, false, "37FFFF", "$6F:FFFF", "6FFFFF", "SNES LoROM", "PC File Address"},
        {LoRom00, false, "380000", "$F0:8000", "F08000", "SNES LoROM", "PC File Address"},
        {LoRom00, false, "400000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {LoRom00, true, "0001FF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {LoRom00, true, "000200", "$00:8000", "008000", "SNES LoROM", "PC File Address"},
        {LoRom00, true, "4001FF", "$FF:FFFF", "FFFFFF", "SNES LoROM", "PC File Address"},
        {LoRom00, true, "400200", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {LoRom80, false, "000000", "$80:8000", "808000", "SNES LoROM", "PC File Address"},
        {LoRom80, false, "37FFFF", "$EF:FFFF", "EFFFFF", "SNES LoROM", "PC File Address"},
        {HiRom, false, "012345", "$C1:2345", "C12345", "SNES HiROM", "PC File Address"},
        {HiRom, true, "400200", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExLoRom, false, "3FFFFF", "$FF:FFFF", "FFFFFF", "SNES ExLoROM", "PC File Address"},
        {ExLoRom, false, "400000", "$00:8000", "008000", "SNES ExLoROM", "PC File Address"},
        {ExLoRom, false, "7EFFFF", "$7D:FFFF", "7DFFFF", "SNES ExLoROM", "PC File Address"},
        {ExLoRom, false, "7F0000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "400000", "$40:0000", "400000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "700000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "708000", "$70:8000", "708000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, true, "708200", "$70:8000", "708000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "780000", "$78:0000", "780000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "7E0000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "7E8000", "$3E:8000", "3E8000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "7FFFFF", "$3F:FFFF", "3FFFFF", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "800000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ZsnesRam, false, "000C12", "$00:0000", "000000", "SNES N/A", "ZSNES Invalid"},
        {ZsnesRam, true, "010C13", "$7F:0000", "7F0000", "SNES RAM", "ZSNES ZST"},
        {ZsnesRam, false, "020C12", "$7F:FFFF", "7FFFFF", "SNES RAM", "ZSNES ZST"},
        {ZsnesVram, false, "020C14", "$00:0000", "000000", "SNES VRAM", "ZSNES ZST"},
        {ZsnesVram, false, "020C15", "$00:0001", "000001", "SNES VRAM", "ZSNES ZST"},
        {ZsnesVram, true, "030C12", "$00:7FFF", "007FFF", "SNES VRAM", "ZSNES ZST"},
        {ZsnesVram, false, "030C13", "$00:0000", "000000", "SNES N/A", "ZSNES Invalid"},
    };
    expectConversions(std::begin(cases), std::end(cases));
}

// Rows sit on the first or last offset of a range or just beyond it. With the header a range
// shifts up by 0x200: ExHiROM ends at 0x7FFFFF without it, but 0x8001FF with it still gives
// $3F:FFFF.
TEST(pcToSnes, boundariesOfTheRanges) {
    // ExHiROM has gaps inside its range: the lower halves of banks $70 to $77, and those of the
    // ROM at 0x7E0000 and 0x7F0000, whose upper halves appear in banks $3E and $3F. So 0x7F7FFF is
    // unmapped while 0x7F8000 gives $3F:8000.
    static const PcCase cases[] = {
        {HiRom, true, "000000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExLoRom, true, "0001FF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, true, "000200", "$C0:0000", "C00000", "SNES ExHiROM", "PC File Address"},
        {LoRom80, false, "3FFFFF", "$FF:FFFF", "FFFFFF", "SNES LoROM", "PC File Address"},
        {LoRom80, false, "400000", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {HiRom, false, "3FFFFF", "$FF:FFFF", "FFFFFF", "SNES HiROM", "PC File Address"},
        {ExLoRom, false, "000000", "$80:8000", "808000", "SNES ExLoROM", "PC File Address"},
        {ExHiRom, false, "6FFFFF", "$6F:FFFF", "6FFFFF", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "777FFF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "77FFFF", "$77:FFFF", "77FFFF", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "7DFFFF", "$7D:FFFF", "7DFFFF", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "7E7FFF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "7F7FFF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        {ExHiRom, false, "7F8000", "$3F:8000", "3F8000", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, true, "8001FF", "$3F:FFFF", "3FFFFF", "SNES ExHiROM", "PC File Address"},
        {ExHiRom, false, "FFFFFF", "$00:0000", "000000", "SNES N/A", "PC Invalid"},
        // The savestate modes ignore the copier header.
        {ZsnesRam, true, "000C13", "$7E:0000", "7E0000", "SNES RAM", "ZSNES ZST"},
        {ZsnesRam, false, "020C13", "$00:0000", "000000", "SNES N/A", "ZSNES Invalid"},
        {ZsnesVram, true, "020C13", "$00:0000", "000000", "SNES VRAM", "ZSNES ZST"},
        {ZsnesVram, false, "020C12", "$00:0000", "000000", "SNES N/A", "ZSNES Invalid"},
        {ZsnesVram, false, "030C11", "$00:7FFF", "007FFF", "SNES VRAM", "ZSNES ZST"},
    };
    expectConversions(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace zarvo
