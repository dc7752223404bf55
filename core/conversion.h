// Conversion state, the seven modes, and the frame every conversion runs through.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

// Every map the converter knows. The window's seven modes are stored and persisted as 0 to 6;
// the two coprocessor boards follow them and exist only outside the window, which has no SA-1
// registers to go with them. A setting edited from outside can leave any number from 7 to 255 in
// the window's mapType: its rule knows only its seven modes, so no mapping rule exists for such a
// number there (see mapSnesToPc), SA-1 and Super FX included.
enum MapType : std::int32_t {
    LoRom00 = 0,
    LoRom80 = 1,
    HiRom = 2,
    ExLoRom = 3,
    ExHiRom = 4,
    ZsnesRam = 5,
    ZsnesVram = 6,
    Sa1 = 7,
    SuperFx = 8,
};
inline constexpr int kWindowModeCount = 7;
inline constexpr int kMapTypeCount = 9;

constexpr bool isWindowMode(MapType mapType) { return mapType >= LoRom00 && mapType <= ZsnesVram; }

enum LayoutMode : std::int32_t {
    SmallMode = 0,
    MediumMode = 1,
    LargeMode = 2,
    ExpandedMode = 3,
};

// Stored into snesValue or pcValue it stands for "no value": no parsed number
// can equal it, so the next conversion from that side always runs.
inline constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

// The field reads at most this many characters (a 19-byte buffer with its NUL).
inline constexpr std::size_t kFieldTextMax = 18;

struct ConversionState {
    MapType mapType = LoRom00;
    bool copierHeader = true;
    bool formatResults = true;
    bool topMost = true;
    bool pcOnLeft = false;
    std::int32_t lastEditedPc = 0;  // 0 or 1
    LayoutMode layoutMode = ExpandedMode;
    std::int32_t windowX = -1;
    std::int32_t windowY = -1;
    std::uint32_t snesValue = 0;
    std::uint32_t pcValue = 0;
    char lastConversionText[256] = {};  // NUL-terminated; the window stores at most 18 characters
};

enum class Direction { SnesToPc, PcToSnes };

// Fixed-size texts so a conversion never allocates. Every text is NUL-terminated.
struct ConversionResult {
    Direction direction = Direction::SnesToPc;
    char oppositeFieldText[16] = {};
    char snesPanelText[40] = {};
    char pcPanelText[40] = {};
    char arrowText[2] = {};
};

// What the address of an outcome holds. The first ten are the things an address can reach;
// the last three name nothing: an address with nothing behind it ("SNES Reserved"), an offset
// without SNES address ("SNES N/A"; also every outcome of a mode number without rule) and a SNES
// value that the map does not convert ("SNES Invalid", in the savestate modes).
enum class AreaKind : std::uint8_t {
    Rom,
    WorkRam,
    Vram,
    Sram,
    BwRam,
    IRam,
    GamePakRam,
    CpuRegister,
    Sa1Register,
    GsuRegister,
    Reserved,
    NotApplicable,
    Invalid,
};
inline constexpr int kAreaKindCount = 13;

// What one mapping rule decides: what the address holds, the two values and the label pair. The
// labels are NUL-terminated texts that live for the whole process; their views carry their
// lengths.
struct MappingOutcome {
    AreaKind kind = AreaKind::NotApplicable;
    std::uint32_t snesValue = 0;
    std::uint32_t pcValue = 0;
    std::string_view snesLabel = "";
    std::string_view pcLabel = "";
};

// The one parser of field texts: the first 18 characters count, non-hex characters
// are dropped and at most six digits are taken. Never above $FFFFFF. parseFieldValue takes
// the text as the window holds it, a byte a character; parseTypedText takes UTF-8, as the
// command line and the library do: a well-formed sequence is one character, and so is every
// other byte.
std::uint32_t parseFieldValue(std::string_view text);
std::uint32_t parseTypedText(std::string_view text);

// The most bytes that 18 characters of UTF-8 take.
inline constexpr std::size_t kTypedTextBytesMax = 4 * kFieldTextMax;

// "%06X", or "$%02X:%04X" when formatResults is set. out must hold 16 bytes.
void formatFieldValue(char* out, std::uint32_t value, bool formatResults);

// "label\r\n$%02X:%04X". out must hold 40 bytes.
void formatPanelText(char* out, std::string_view label, std::uint32_t value);

// The same two texts written in place without their NUL, for callers that build a line of
// their own; each gives the end of what it wrote. A field value takes at most 11 bytes, a
// panel at most kPanelLabelMax + lineBreak + 11.
inline constexpr std::size_t kPanelLabelMax = 27;
char* putFieldValue(char* out, std::uint32_t value, bool formatResults);
char* putPanelText(char* out, std::string_view label, std::string_view lineBreak, std::uint32_t value);

// ">" or "<": the arrow points from the field typed in to the field written.
const char* arrowFor(Direction direction, bool pcOnLeft);

// The mapping rule of the mode and header in state, for a value typed on one side: what a
// conversion that runs stores into both sides, and the labels it shows. The state is not changed.
MappingOutcome applyMapping(const ConversionState& state, Direction direction, std::uint32_t value);

// Nothing when the parsed value equals the stored one.
std::optional<ConversionResult> convertFromSnes(ConversionState& state, std::string_view snesText);
std::optional<ConversionResult> convertFromPc(ConversionState& state, std::string_view pcText);

// Runs the last conversion again from the side edited last; always gives a result.
ConversionResult reconvert(ConversionState& state, std::string_view snesText, std::string_view pcText);

}  // namespace zarvo
