// Register names by offset, and where the SNES-to-PC rule uses them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/registers.h"
#include "core/snes_to_pc.h"

namespace zarvo {
namespace {

// Pins down register names at two levels: the plain lookup by offset, then the address rule that
// decides when the lookup applies. The lookup heeds the low 16 bits alone, so 0x7E2100 gives
// INIDISP just as 0x2100 does, and an offset without a name gives "SNES Reserved". Keeping
// registers out of RAM and ROM banks is therefore up to mapSnesToPc, which the last test checks.
TEST(registerLabel, namesEveryListedOffsetAndNothingElse) {
    struct Case {
        std::uint32_t offset;
        const char* label;
    } cases[] = {
        {0x2100, "SNES INIDISP"},     {0x2107, "SNES BG1SC"},       {0x2118, "SNES VMDATAL"},
        {0x2138, "SNES OAMDATAREAD"}, {0x213F, "SNES STAT78"},      {0x2140, "SNES APUI00"},
        {0x2143, "SNES APUI03"},      {0x2144, "SNES Reserved"},    {0x217F, "SNES Reserved"},
        {0x2180, "SNES WMDATA"},      {0x2183, "SNES WMADDH"},      {0x2184, "SNES Reserved"},
        {0x41FF, "SNES Reserved"},    {0x4200, "SNES NMITIMEN"},    {0x420D, "SNES MEMSEL"},
        {0x420E, "SNES Reserved"},    {0x420F, "SNES Reserved"},    {0x4210, "SNES RDNMI"},
        {0x4218, "SNES JOY1L"},       {0x421F, "SNES JOY4H"},       {0x4220, "SNES Reserved"},
        {0x42FF, "SNES Reserved"},    {0x4300, "SNES DMAP0"},       {0x4301, "SNES BBAD0"},
        {0x4302, "SNES A1T0L"},       {0x4303, "SNES A1T0H"},       {0x4304, "SNES A1B0"},
        {0x4305, "SNES DAS0L"},       {0x4306, "SNES DAS0H"},       {0x4307, "SNES Reserved"},
        {0x4309, "SNES Reserved"},    {0x430A, "SNES NTRL0"},       {0x430B, "SNES Reserved"},
        {0x430F, "SNES Reserved"},    {0x4354, "SNES A1B5"},        {0x4370, "SNES DMAP7"},
        {0x437A, "SNES NTRL7"},       {0x437B, "SNES Reserved"},    {0x4380, "SNES Reserved"},
        {0x2000, "SNES Reserved"},    {0x5FFF, "SNES Reserved"},    {0x0000, "SNES Reserved"},
        {0xFFFF, "SNES Reserved"},    {0x7E2100, "SNES INIDISP"},   {0xFFFFFFFF, "SNES Reserved"},
    };
    for (const Case& c : cases) EXPECT_STREQ(registerLabel(c.offset), c.label) << std::hex << c.offset;
}

TEST(registerLabel, tableHolds166Names) {
    int named = 0;
    // The counter needs more than 16 bits: a 16-bit one would wrap from 0xFFFF to 0 and never end
    // the loop.
    for (std::uint32_t off = 0; off <= 0xFFFF; ++off)
        if (std::strcmp(registerLabel(off), "SNES Reserved") != 0) {
            ++named;
            EXPECT_EQ(std::strncmp(registerLabel(off), "SNES ", 5), 0);
            EXPECT_TRUE((off >= 0x2100 && off < 0x2200) || (off >= 0x4200 && off < 0x4380)) << std::hex << off;
        }
    // A name added to the table must go with a change of kRegisterCount, or this fails.
    EXPECT_EQ(named, kRegisterCount);
}

// The listed hits lie in banks $00-$3F and $80-$BF and are shown without their bank: $80:4218 in
// HiROM is JOY1L at 0x4218. Elsewhere the same low word follows its own area, so $40:2100 is LoROM
// and keeps its full address. The VRAM mode claims even $00:2100.
TEST(registerLabel, isLookedUpOnlyInTheSystemBanks) {
    struct Case {
        std::uint32_t snes;
        MapType mapType;
        const char* snesLabel;
        std::uint32_t shown;
    } cases[] = {
        {0x002100, LoRom00, "SNES INIDISP", 0x2100}, {0x804218, HiRom, "SNES JOY1L", 0x4218},
        {0xBF420D, ExHiRom, "SNES MEMSEL", 0x420D},  {0x3F4300, ZsnesRam, "SNES DMAP0", 0x4300},
        {0x7E2100, LoRom00, "SNES RAM", 0x7E2100},   {0x402100, LoRom00, "SNES LoROM", 0x402100},
        {0xC02100, HiRom, "SNES HiROM", 0xC02100},   {0x702100, LoRom00, "SNES SRAM", 0x702100},
        {0x002100, ZsnesVram, "SNES VRAM", 0x2100},
    };
    for (const Case& c : cases) {
        const MappingOutcome outcome = mapSnesToPc(c.snes, c.mapType, false);
        EXPECT_EQ(outcome.snesLabel, c.snesLabel) << std::hex << c.snes;
        EXPECT_EQ(outcome.snesValue, c.shown) << std::hex << c.snes;
    }
}

}  // namespace
}  // namespace zarvo
