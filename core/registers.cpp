// The names of the PPU, APU port, WRAM port, CPU and DMA registers, by offset.
#include "core/registers.h"

#include <array>
#include <cstddef>

namespace zarvo {

namespace {

// Picture processing unit, $2100-$213F, then the four sound CPU ports at $2140-$2143.
constexpr const char* kPpuAndApuNames[] = {
    "SNES INIDISP", "SNES OBSEL", "SNES OAMADDL", "SNES OAMADDH",
    "SNES OAMDATA", "SNES BGMODE", "SNES MOSAIC", "SNES BG1SC",
    "SNES BG2SC", "SNES BG3SC", "SNES BG4SC", "SNES BG12NBA",
    "SNES BG34NBA", "SNES BG1HOFS", "SNES BG1VOFS", "SNES BG2HOFS",
    "SNES BG2VOFS", "SNES BG3HOFS", "SNES BG3VOFS", "SNES BG4HOFS",
    "SNES BG4VOFS", "SNES VMAIN", "SNES VMADDL", "SNES VMADDH",
    "SNES VMDATAL", "SNES VMDATAH", "SNES M7SEL", "SNES M7A",
    "SNES M7B", "SNES M7C", "SNES M7D", "SNES M7X",
    "SNES M7Y", "SNES CGADD", "SNES CGDATA", "SNES W12SEL",
    "SNES W34SEL", "SNES WOBJSEL", "SNES WH0", "SNES WH1",
    "SNES WH2", "SNES WH3", "SNES WBGLOG", "SNES WOBJLOG",
    "SNES TM", "SNES TD", "SNES TMW", "SNES TSW",
    "SNES CGWSEL", "SNES CGADSUB", "SNES COLDATA", "SNES SETINI",
    "SNES MPYL", "SNES MPYM", "SNES MPYH", "SNES SLHV",
    "SNES OAMDATAREAD", "SNES VMDATALREAD", "SNES VMDATAHREAD", "SNES CGDATAREAD",
    "SNES OPHCT", "SNES OPVCT", "SNES STAT77", "SNES STAT78",
    "SNES APUI00", "SNES APUI01", "SNES APUI02", "SNES APUI03",
};

// The work-RAM port, $2180-$2183.
constexpr const char* kWramPortNames[] = {"SNES WMDATA", "SNES WMADDL", "SNES WMADDM", "SNES WMADDH"};

// CPU control, $4200-$420D.
constexpr const char* kCpuWriteNames[] = {
    "SNES NMITIMEN", "SNES WRIO", "SNES WRMPYA", "SNES WRMPYB", "SNES WRDIVL", "SNES WRDIVH",
    "SNES WRDIVB", "SNES HTIMEL", "SNES HTIMEH", "SNES VTIMEL", "SNES VTIMEH", "SNES MDMAEN",
    "SNES MHDMAEN", "SNES MEMSEL",
};

// CPU status and the joypad ports, $4210-$421F.
constexpr const char* kCpuReadNames[] = {
    "SNES RDNMI", "SNES TIMEUP", "SNES HVBJOY", "SNES RDIO", "SNES RDDIVL", "SNES RDDIVH",
    "SNES RDMPYL", "SNES RDMPYH", "SNES JOY1L", "SNES JOY1H", "SNES JOY2L", "SNES JOY2H",
    "SNES JOY3L", "SNES JOY3H", "SNES JOY4L", "SNES JOY4H",
};

// A run of registers at consecutive offsets: names[i] belongs to offset first + i. The names are
// only pointed to, so the array behind them has to outlive the block.
struct RegisterBlock {
    std::uint16_t first;
    const char* const* names;
    std::size_t count;
};

// Takes the count from the array's own type, so adding a name to the end of a table moves the end
// of its range with it.
template <std::size_t N>
constexpr RegisterBlock block(std::uint16_t first, const char* const (&names)[N]) {
    return {first, names, N};
}

// The ranges do not overlap, so their order decides nothing. Offsets between them, such as
// $2144-$217F and $420E-$420F, match no block and end up as kReservedLabel.
constexpr RegisterBlock kBlocks[] = {
    block(0x2100, kPpuAndApuNames),
    block(0x2180, kWramPortNames),
    block(0x4200, kCpuWriteNames),
    block(0x4210, kCpuReadNames),
};

// Eight DMA channels of sixteen offsets at $4300-$437F; the name patterns use 'n' for
// the channel digit, and an empty pattern leaves the offset unnamed.
constexpr std::uint16_t kDmaBase = 0x4300;
constexpr int kDmaChannels = 8;
// Eleven of the sixteen entries are given. The last five are null pointers, so a pattern has to be
// tested for null before its first character is read.
constexpr const char* kDmaPatterns[16] = {
    "DMAPn", "BBADn", "A1TnL", "A1TnH", "A1Bn", "DASnL", "DASnH", "", "", "", "NTRLn",
};

// The longest labels, such as "SNES A1T0L", take 10 characters. dmaLabel does not check the size,
// so a longer pattern must still leave room for the NUL.
constexpr std::size_t kLabelSize = 16;
using Label = std::array<char, kLabelSize>;

// The array starts out zeroed, so the text ends in a NUL without one being written. A lower-case
// 'n' turns into the channel digit, which limits channel to 0 to 9: "A1TnL" for channel 3 gives
// "SNES A1T3L", while the capital N of "NTRLn" stays.
constexpr Label dmaLabel(const char* pattern, int channel) {
    Label label{};
    const char prefix[] = "SNES ";
    std::size_t at = 0;
    for (const char* p = prefix; *p; ++p) label[at++] = *p;
    for (const char* p = pattern; *p; ++p) label[at++] = *p == 'n' ? static_cast<char>('0' + channel) : *p;
    return label;
}

// Built at compile time into static storage, so registerLabel can hand out pointers into it that
// live for the whole process, as MappingOutcome requires of its labels. Unnamed offsets keep an
// all-zero label.
constexpr auto kDmaLabels = [] {
    std::array<std::array<Label, 16>, kDmaChannels> labels{};
    for (int channel = 0; channel < kDmaChannels; ++channel)
        for (int reg = 0; reg < 16; ++reg)
            if (kDmaPatterns[reg] && kDmaPatterns[reg][0] != '\0')
                labels[channel][reg] = dmaLabel(kDmaPatterns[reg], channel);
    return labels;
}();

}  // namespace

const char* const kReservedLabel = "SNES Reserved";

const char* registerLabel(std::uint32_t offset) {
    const std::uint32_t off = offset & 0xFFFF;
    // The distance from the start of the block is the index: $2107 is entry 7 of the first one,
    // "SNES BG1SC".
    for (const RegisterBlock& b : kBlocks)
        if (off >= b.first && off < b.first + b.count) return b.names[off - b.first];

    if (off >= kDmaBase && off < kDmaBase + kDmaChannels * 16) {
        // The base $4300 adds nothing to bits 4-6, so they are the channel: $4325 gives channel 2
        // and register 5, "SNES DAS2L".
        const Label& label = kDmaLabels[(off >> 4) & 7][off & 0xF];
        // An unnamed offset such as $4327 has to give kReservedLabel itself, not an empty text,
        // because registerOutcome compares the pointers.
        return label[0] != '\0' ? label.data() : kReservedLabel;
    }
    return kReservedLabel;
}

}  // namespace zarvo
