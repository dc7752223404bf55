// SNES address to file offset: typical addresses and the area boundaries of every mode.
#include <gtest/gtest.h>

#include <string>

#include "core/conversion.h"
#include "core/snes_to_pc.h"

namespace zarvo {
namespace {

// Runs typed SNES addresses through the whole conversion and compares the texts that come out: the
// opposite field and both panels. Each table row is one conversion with its own map mode and
// header setting, and expectConversions plays the rows in order, each from a fresh state, so no
// row depends on another. The last two tests go below the texts to two parts of the rule: the
// LoROM bit folding, and the step that settles RAM, registers and reserved areas but leaves ROM
// addresses open.
struct SnesCase {
    const char* typed;
    MapType mapType;
    bool header;
    const char* pcField;
    const char* snesLabel;
    const char* snesValue;
    const char* pcLabel;
    const char* pcValue;
};

// Label and value stand on two lines split by CR LF, so a bare LF in a panel fails the comparison.
std::string panel(const char* label, const char* value) { return std::string(label) + "\r\n" + value; }

// Takes the rows as a half-open range: end is one past the last row and is not read.
void expectConversions(const SnesCase* begin, const SnesCase* end) {
    for (const SnesCase* c = begin; c != end; ++c) {
        ConversionState state;
        state.mapType = c->mapType;
        state.copierHeader = c->header;
        // With formatting off the field holds six bare digits, such as 000C13. The panels use the
        // bank form, $00:0C13, all the same.
        state.formatResults = false;
        // Both sides start without a value, so what is checked below cannot be left over from an
        // earlier conversion.
        state.snesValue = kNoValue;
        state.pcValue = kNoValue;
        auto result = convertFromSnes(state, c->typed);
        // The result is dereferenced below, so a failed conversion must stop here. ASSERT returns
        // from this helper, which skips the remaining rows of the table. It prints the typed text
        // itself because the trace is set up only on the next line.
        ASSERT_TRUE(result) << c->typed;
        SCOPED_TRACE(std::string(c->typed) + " mode " + std::to_string(c->mapType) + (c->header ? " header" : ""));
        EXPECT_STREQ(result->oppositeFieldText, c->pcField);
        EXPECT_EQ(result->snesPanelText, panel(c->snesLabel, c->snesValue));
        EXPECT_EQ(result->pcPanelText, panel(c->pcLabel, c->pcValue));
    }
}

// LoROM drops bits 23 and 15 and closes the gap: $80:8000 becomes offset 0, or 0x200 with the
// copier header. Work RAM starts at 0xC13 in the ZST file, so $7F:FFFF gives 0x1FFFF + 0xC13 =
// 0x20C12. Video RAM addresses count words of two bytes from 0x20C13, so $00:7FFF gives 2 * 0x7FFF
// + 0x20C13 = 0x30C11.
TEST(snesToPc, typicalAddressesOfEveryMode) {
    // The extended modes put the addresses with bit 23 clear in the upper 4 MiB. ExLoROM folds
    // $70:8000 to 0x380000 and adds 0x400000, giving 0x780000. ExHiROM keeps the low 22 bits and
    // adds 0x400000 below $C0:0000, so $80:8000 gives 0x408000 while $C0:0000 gives 0.
    static const SnesCase cases[] = {
        {"808000", LoRom00, false, "000000", "SNES LoROM", "$80:8000", "PC File Address", "$00:0000"},
        {"808000", LoRom00, true, "000200", "SNES LoROM", "$80:8000", "PC File Address", "$00:0200"},
        {"00FFFF", LoRom00, false, "007FFF", "SNES LoROM", "$00:FFFF", "PC File Address", "$00:7FFF"},
        {"7E0000", LoRom00, false, "000C13", "SNES RAM", "$7E:0000", "ZSNES ZST", "$00:0C13"},
        {"800000", HiRom, false, "000C13", "SNES RAM", "$7E:0000", "ZSNES ZST", "$00:0C13"},
        {"7FFFFF", ZsnesRam, false, "020C12", "SNES RAM", "$7F:FFFF", "ZSNES ZST", "$02:0C12"},
        {"001FFF", LoRom00, false, "002C12", "SNES RAM", "$7E:1FFF", "ZSNES ZST", "$00:2C12"},
        {"002100", LoRom00, false, "000000", "SNES INIDISP", "$00:2100", "PC N/A", "$00:0000"},
        {"802000", HiRom, false, "000000", "SNES Reserved", "$00:2000", "PC N/A", "$00:0000"},
        {"007FFF", LoRom00, false, "000000", "SNES Reserved", "$00:7FFF", "PC N/A", "$00:0000"},
        {"306000", LoRom00, false, "000000", "SNES SRAM", "$70:0000", "PC SRAM Offset", "$00:0000"},
        {"BF7FFF", HiRom, false, "001FFF", "SNES SRAM", "$70:1FFF", "PC SRAM Offset", "$00:1FFF"},
        {"700000", LoRom00, false, "000000", "SNES SRAM", "$70:0000", "PC SRAM Offset", "$00:0000"},
        {"77FFFF", HiRom, false, "00FFFF", "SNES SRAM", "$70:FFFF", "PC SRAM Offset", "$00:FFFF"},
        {"780000", LoRom00, false, "000000", "SNES Reserved", "$78:0000", "PC N/A", "$00:0000"},
        {"708000", ExLoRom, false, "780000", "SNES ExLoROM", "$70:8000", "PC File Address", "$78:0000"},
        {"780000", ExHiRom, false, "780000", "SNES ExHiROM", "$78:0000", "PC File Address", "$78:0000"},
        {"7DFFFF", ExLoRom, false, "7EFFFF", "SNES ExLoROM", "$7D:FFFF", "PC File Address", "$7E:FFFF"},
        {"3F8000", ExHiRom, false, "7F8000", "SNES ExHiROM", "$3F:8000", "PC File Address", "$7F:8000"},
        {"808000", ExHiRom, false, "408000", "SNES ExHiROM", "$80:8000", "PC File Address", "$40:8000"},
        {"808000", ExLoRom, false, "000000", "SNES ExLoROM", "$80:8000", "PC File Address", "$00:0000"},
        {"400000", LoRom00, false, "200000", "SNES LoROM", "$40:0000", "PC File Address", "$20:0000"},
        {"400000", HiRom, false, "000000", "SNES HiROM", "$40:0000", "PC File Address", "$00:0000"},
        {"400000", ExLoRom, false, "600000", "SNES ExLoROM", "$40:0000", "PC File Address", "$60:0000"},
        {"400000", ExHiRom, false, "400000", "SNES ExHiROM", "$40:0000", "PC File Address", "$40:0000"},
        {"400000", ZsnesRam, false, "000000", "SNES Invalid", "$40:0000", "ZSNES N/A", "$00:0000"},
        {"C00000", LoRom00, false, "200000", "SNES LoROM", "$C0:0000", "PC File Address", "$20:0000"},
        {"C00000", HiRom, false, "000000", "SNES HiROM", "$C0:0000", "PC File Address", "$00:0000"},
        {"C00000", ExLoRom, false, "200000", "SNES ExLoROM", "$C0:0000", "PC File Address", "$20:0000"},
        {"C00000", ExHiRom, false, "000000", "SNES ExHiROM", "$C0:0000", "PC File Address", "$00:0000"},
        {"FFFFFF", ExHiRom, true, "4001FF", "SNES ExHiROM", "$FF:FFFF", "PC File Address", "$40:01FF"},
        {"008000", HiRom, false, "008000", "SNES HiROM", "$00:8000", "PC File Address", "$00:8000"},
        {"008000", ExLoRom, false, "400000", "SNES ExLoROM", "$00:8000", "PC File Address", "$40:0000"},
        {"000000", ZsnesVram, false, "020C13", "SNES VRAM", "$00:0000", "ZSNES ZST", "$02:0C13"},
        {"007FFF", ZsnesVram, false, "030C11", "SNES VRAM", "$00:7FFF", "ZSNES ZST", "$03:0C11"},
        {"008000", ZsnesVram, false, "000000", "SNES Invalid", "$00:8000", "ZSNES N/A", "$00:0000"},
        {"7E0000", ZsnesVram, false, "000000", "SNES Invalid", "$7E:0000", "ZSNES N/A", "$00:0000"},
    };
    expectConversions(std::begin(cases), std::end(cases));
}

// Each pair of neighbouring addresses here should fall on different sides of an edge. The SRAM
// window at $6000-$7FFF opens at bank $30 or $B0: $2F:6000 is still reserved, while $B0:6000 is
// SRAM offset 0. In the extended modes the upper half of bank $70 is ROM, and elsewhere it is
// SRAM, so $70:8000 changes its area with the mode.
TEST(snesToPc, boundariesOfTheAreas) {
    // Rows with the header set and a RAM result show that the 0x200 bytes count for ROM files
    // alone: $71:1234 stays at SRAM offset 0x1234 and $7E:0000 at 0xC13, but $FF:FFFF in HiROM
    // moves from 0x3FFFFF to 0x4001FF.
    static const SnesCase cases[] = {
        // $00:0000, the value of an empty field, is work RAM outside the VRAM mode.
        {"", ExHiRom, true, "000C13", "SNES RAM", "$7E:0000", "ZSNES ZST", "$00:0C13"},
        {"", ZsnesVram, false, "020C13", "SNES VRAM", "$00:0000", "ZSNES ZST", "$02:0C13"},
        {"008000", LoRom00, false, "000000", "SNES LoROM", "$00:8000", "PC File Address", "$00:0000"},
        {"008000", ExHiRom, false, "408000", "SNES ExHiROM", "$00:8000", "PC File Address", "$40:8000"},
        {"008000", ZsnesRam, false, "000000", "SNES Invalid", "$00:8000", "ZSNES N/A", "$00:0000"},
        {"800000", LoRom80, false, "000C13", "SNES RAM", "$7E:0000", "ZSNES ZST", "$00:0C13"},
        {"807FFF", LoRom00, false, "000000", "SNES Reserved", "$00:7FFF", "PC N/A", "$00:0000"},
        {"2F6000", LoRom00, false, "000000", "SNES Reserved", "$00:6000", "PC N/A", "$00:0000"},
        {"AF1FFF", ZsnesRam, false, "002C12", "SNES RAM", "$7E:1FFF", "ZSNES ZST", "$00:2C12"},
        {"3F5FFF", LoRom00, false, "000000", "SNES Reserved", "$00:5FFF", "PC N/A", "$00:0000"},
        {"B06000", ZsnesRam, false, "000000", "SNES SRAM", "$70:0000", "PC SRAM Offset", "$00:0000"},
        {"BF4218", HiRom, false, "000000", "SNES JOY1L", "$00:4218", "PC N/A", "$00:0000"},
        {"3F8000", LoRom00, false, "1F8000", "SNES LoROM", "$3F:8000", "PC File Address", "$1F:8000"},
        {"408000", LoRom00, false, "200000", "SNES LoROM", "$40:8000", "PC File Address", "$20:0000"},
        {"402100", LoRom00, false, "202100", "SNES LoROM", "$40:2100", "PC File Address", "$20:2100"},
        {"6FFFFF", HiRom, false, "2FFFFF", "SNES HiROM", "$6F:FFFF", "PC File Address", "$2F:FFFF"},
        {"708000", LoRom80, false, "008000", "SNES SRAM", "$70:8000", "PC SRAM Offset", "$00:8000"},
        {"708000", ZsnesRam, false, "008000", "SNES SRAM", "$70:8000", "PC SRAM Offset", "$00:8000"},
        {"708000", ExHiRom, false, "708000", "SNES ExHiROM", "$70:8000", "PC File Address", "$70:8000"},
        {"700000", ExHiRom, false, "000000", "SNES SRAM", "$70:0000", "PC SRAM Offset", "$00:0000"},
        {"711234", ExLoRom, true, "001234", "SNES SRAM", "$70:1234", "PC SRAM Offset", "$00:1234"},
        {"780000", ExLoRom, false, "000000", "SNES Reserved", "$78:0000", "PC N/A", "$00:0000"},
        {"788000", ExLoRom, false, "7C0000", "SNES ExLoROM", "$78:8000", "PC File Address", "$7C:0000"},
        {"788000", ExHiRom, false, "788000", "SNES ExHiROM", "$78:8000", "PC File Address", "$78:8000"},
        {"788000", HiRom, false, "000000", "SNES Reserved", "$78:8000", "PC N/A", "$00:0000"},
        {"7DFFFF", ZsnesRam, false, "000000", "SNES Reserved", "$7D:FFFF", "PC N/A", "$00:0000"},
        {"7DFFFF", ExHiRom, false, "7DFFFF", "SNES ExHiROM", "$7D:FFFF", "PC File Address", "$7D:FFFF"},
        {"7E0000", ExLoRom, true, "000C13", "SNES RAM", "$7E:0000", "ZSNES ZST", "$00:0C13"},
        {"7FFFFF", ExHiRom, true, "020C12", "SNES RAM", "$7F:FFFF", "ZSNES ZST", "$02:0C12"},
        {"7E2100", LoRom00, false, "002D13", "SNES RAM", "$7E:2100", "ZSNES ZST", "$00:2D13"},
        {"BF8000", ExLoRom, false, "1F8000", "SNES ExLoROM", "$BF:8000", "PC File Address", "$1F:8000"},
        {"BF8000", ExHiRom, false, "7F8000", "SNES ExHiROM", "$BF:8000", "PC File Address", "$7F:8000"},
        {"C06000", LoRom00, false, "206000", "SNES LoROM", "$C0:6000", "PC File Address", "$20:6000"},
        {"C00000", ZsnesRam, false, "000000", "SNES Invalid", "$C0:0000", "ZSNES N/A", "$00:0000"},
        {"FFFFFF", LoRom00, false, "3FFFFF", "SNES LoROM", "$FF:FFFF", "PC File Address", "$3F:FFFF"},
        {"FFFFFF", HiRom, true, "4001FF", "SNES HiROM", "$FF:FFFF", "PC File Address", "$40:01FF"},
        {"FFFFFF", ExLoRom, false, "3FFFFF", "SNES ExLoROM", "$FF:FFFF", "PC File Address", "$3F:FFFF"},
        {"002100", ZsnesVram, false, "024E13", "SNES VRAM", "$00:2100", "ZSNES ZST", "$02:4E13"},
    };
    expectConversions(std::begin(cases), std::end(cases));
}

// The bank without its top bit counts 32 KiB steps, and the low 15 bits are added: $01:2345 gives
// 0x8000 + 0x2345 = 0xA345. Both halves of a bank fold onto the same bytes, so $40:0000 and
// $40:8000 both give 0x200000. The function takes addresses from the lower half too; whether such
// an address is ROM at all has to be settled beforehand.
TEST(loRomOffset, dropsBit23AndBit15) {
    struct Case {
        std::uint32_t snes, offset;
    } cases[] = {{0x008000, 0}, {0x808000, 0}, {0x400000, 0x200000}, {0x408000, 0x200000},
                 {0xFFFFFF, 0x3FFFFF}, {0x7D7FFF, 0x3EFFFF}, {0x012345, 0x00A345}};
    for (const Case& c : cases) EXPECT_EQ(loRomOffset(c.snes), c.offset) << std::hex << c.snes;
}

// An address whose area is already known gives a result that tests as true; a ROM address gives
// one that tests as false, and its offset is left to the formula of the mode.
TEST(classifySnesAddress, leavesRomAreasUndecided) {
    // $C0:6000 belongs here although its low word matches the SRAM window, because that window
    // exists only in banks $30-$3F and $B0-$BF.
    for (std::uint32_t a : {0x008000u, 0x400000u, 0x6F1234u, 0xBFFFFFu, 0xC00000u, 0xC06000u, 0xFFFFFFu})
        EXPECT_FALSE(classifySnesAddress(a, LoRom00)) << std::hex << a;
    // The mode matters even for this early step: $78:0000 is open ROM in ExHiROM but settled as
    // reserved in ExLoROM, which has ROM only in the upper half of that bank.
    EXPECT_FALSE(classifySnesAddress(0x708000, ExLoRom));
    EXPECT_FALSE(classifySnesAddress(0x780000, ExHiRom));
    EXPECT_TRUE(classifySnesAddress(0x780000, ExLoRom));
    // Work RAM wins over ROM in every mode tried here, so $7E:8000 is settled even in ExHiROM,
    // whose ROM runs up to $7D:FFFF.
    EXPECT_TRUE(classifySnesAddress(0x7E8000, ExHiRom));
}

}  // namespace
}  // namespace zarvo
