// Fuzzes the field parser and both conversions as the window drives them, checking what always holds.
//
// The input is a script: a starting mode and options (any stored mode byte, 0 to 255), then
// edits of either field, option changes followed by a reconversion, and side swaps. After every
// conversion the harness does what the window does: it writes the opposite field and runs the
// nested conversion that write causes, which must find nothing to do.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/conversion.h"
#include "core/registers.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace zarvo;

constexpr std::uint32_t kLargestValue = 0xFFFFFF;

// The parser as the field rules read: the first 18 characters, hexadecimal digits only,
// the first six of them, "%6X".
std::uint32_t referenceParse(std::string_view text) {
    char digits[7] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && i < kFieldTextMax && n < 6; ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) digits[n++] = c;
    }
    unsigned value = 0;
    if (n > 0) std::sscanf(digits, "%6X", &value);
    return value;
}

bool terminated(const char* buffer, std::size_t size) { return std::memchr(buffer, '\0', size) != nullptr; }

std::string bankOffset(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%02X:%04X", value >> 16, value & 0xFFFF);
    return text;
}

std::string fieldText(std::uint32_t value, bool formatResults) {
    if (formatResults) return bankOffset(value);
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

struct Pair {
    std::string_view snes;
    std::string_view pc;
    bool operator<(const Pair& o) const { return snes != o.snes ? snes < o.snes : pc < o.pc; }
    bool operator==(const Pair& o) const { return snes == o.snes && pc == o.pc; }
};

constexpr std::string_view kRegisterPc = "PC N/A";

// The label pairs each mode may give in each direction. A register label pairs with "PC N/A"
// and is checked on its own.
bool pairAllowed(MapType mapType, Direction direction, const Pair& pair, bool& isRegister) {
    isRegister = false;
    const Pair ram{"SNES RAM", "ZSNES ZST"};
    const Pair sram{"SNES SRAM", "PC SRAM Offset"};
    const Pair reserved{"SNES Reserved", "PC N/A"};
    const Pair noRule{"SNES N/A", "PC N/A"};
    const Pair vram{"SNES VRAM", "ZSNES ZST"};
    if (mapType < LoRom00 || mapType > ZsnesVram) return pair == noRule;

    static constexpr std::string_view kRomLabels[] = {"SNES LoROM", "SNES LoROM", "SNES HiROM", "SNES ExLoROM",
                                                      "SNES ExHiROM"};
    if (direction == Direction::PcToSnes) {
        if (mapType == ZsnesRam) return pair == ram || pair == Pair{"SNES N/A", "ZSNES Invalid"};
        if (mapType == ZsnesVram) return pair == vram || pair == Pair{"SNES N/A", "ZSNES Invalid"};
        return pair == Pair{kRomLabels[mapType], "PC File Address"} || pair == Pair{"SNES N/A", "PC Invalid"};
    }
    if (mapType == ZsnesVram) return pair == vram || pair == Pair{"SNES Invalid", "ZSNES N/A"};
    if (pair == ram || pair == sram || pair == reserved) return true;
    if (mapType == ZsnesRam && pair == Pair{"SNES Invalid", "ZSNES N/A"}) return true;
    if (mapType != ZsnesRam && pair == Pair{kRomLabels[mapType], "PC File Address"}) return true;
    if (pair.pc == kRegisterPc && pair.snes != "SNES Reserved") {
        isRegister = true;
        return true;
    }
    return false;
}

// "label\r\n$BB:AAAA" with the value given; hands back the label.
std::string_view panelLabel(const char* panel, std::size_t size, std::uint32_t value, const char* which) {
    FUZZ_CHECK(terminated(panel, size), "%s panel not terminated", which);
    const std::string_view text(panel);
    const std::size_t br = text.find("\r\n");
    FUZZ_CHECK(br != std::string_view::npos, "%s panel without a line break: '%s'", which, panel);
    FUZZ_CHECK(text.substr(br + 2) == bankOffset(value), "%s panel '%s' does not show %06X", which, panel, value);
    return text.substr(0, br);
}

// The fields a conversion must leave alone.
struct Options {
    MapType mapType;
    bool copierHeader, formatResults, topMost, pcOnLeft;
    LayoutMode layoutMode;
    std::int32_t windowX, windowY;
    bool operator==(const Options&) const = default;
};
Options optionsOf(const ConversionState& s) {
    return {s.mapType, s.copierHeader, s.formatResults, s.topMost, s.pcOnLeft, s.layoutMode, s.windowX, s.windowY};
}

struct Values {
    std::uint32_t snes, pc;
    std::int32_t lastEditedPc;
    bool operator==(const Values&) const = default;
};
Values valuesOf(const ConversionState& s) { return {s.snesValue, s.pcValue, s.lastEditedPc}; }

// Everything a result must satisfy, right after the conversion that gave it.
void checkResult(const ConversionState& state, const ConversionResult& r, Direction direction,
                 std::string_view typedText) {
    FUZZ_CHECK(r.direction == direction, "wrong direction");
    FUZZ_CHECK(state.snesValue <= kLargestValue && state.pcValue <= kLargestValue, "value out of range: %X %X",
               state.snesValue, state.pcValue);
    FUZZ_CHECK(state.lastEditedPc == (direction == Direction::PcToSnes ? 1 : 0), "lastEditedPc %d",
               state.lastEditedPc);
    if (direction == Direction::PcToSnes)
        FUZZ_CHECK(state.pcValue == parseFieldValue(typedText), "PC value not kept as typed");

    FUZZ_CHECK(terminated(r.oppositeFieldText, sizeof r.oppositeFieldText), "field text not terminated");
    const std::uint32_t opposite = direction == Direction::SnesToPc ? state.pcValue : state.snesValue;
    FUZZ_CHECK(r.oppositeFieldText == fieldText(opposite, state.formatResults), "field text '%s' for %06X",
               r.oppositeFieldText, opposite);
    FUZZ_CHECK(parseFieldValue(r.oppositeFieldText) == opposite, "field text '%s' does not parse back to %06X",
               r.oppositeFieldText, opposite);

    const Pair pair{panelLabel(r.snesPanelText, sizeof r.snesPanelText, state.snesValue, "SNES"),
                    panelLabel(r.pcPanelText, sizeof r.pcPanelText, state.pcValue, "PC")};
    bool isRegister = false;
    FUZZ_CHECK(pairAllowed(state.mapType, direction, pair, isRegister), "labels '%.*s' / '%.*s' in mode %d",
               static_cast<int>(pair.snes.size()), pair.snes.data(), static_cast<int>(pair.pc.size()),
               pair.pc.data(), static_cast<int>(state.mapType));
    if (isRegister) {
        // A register is shown by its offset alone, bank $00.
        FUZZ_CHECK(state.snesValue <= 0xFFFF && pair.snes == registerLabel(state.snesValue),
                   "register label '%.*s' for %06X", static_cast<int>(pair.snes.size()), pair.snes.data(),
                   state.snesValue);
    }
    // No counterpart: the other side is 0.
    if (direction == Direction::SnesToPc && (pair.pc == "PC N/A" || pair.pc == "ZSNES N/A"))
        FUZZ_CHECK(state.pcValue == 0, "PC value %06X without a counterpart", state.pcValue);
    if (direction == Direction::PcToSnes && pair.snes == "SNES N/A")
        FUZZ_CHECK(state.snesValue == 0, "SNES value %06X without a counterpart", state.snesValue);

    FUZZ_CHECK(terminated(r.arrowText, sizeof r.arrowText), "arrow not terminated");
    const bool right = (direction == Direction::SnesToPc) != state.pcOnLeft;
    FUZZ_CHECK(std::string_view(r.arrowText) == (right ? ">" : "<"), "arrow '%s'", r.arrowText);
}

// The two edit controls and the state, driven as the main window drives them.
struct Window {
    ConversionState state;
    std::string snesField, pcField;

    // The window reads at most 18 characters of a field; the parser is given more here
    // so that it must do the cutting itself.
    void typed(Direction side, const std::string& text) {
        const std::uint32_t parsed = parseFieldValue(text);
        FUZZ_CHECK(parsed <= kLargestValue, "parsed %X", parsed);
        FUZZ_CHECK(parsed == referenceParse(text), "parsed %06X, the field rules give %06X", parsed,
                   referenceParse(text));
        (side == Direction::SnesToPc ? snesField : pcField) = text;
        const Options before = optionsOf(state);
        const Values valuesBefore = valuesOf(state);
        const std::optional<ConversionResult> r =
            side == Direction::SnesToPc ? convertFromSnes(state, text) : convertFromPc(state, text);
        const std::uint32_t stored = side == Direction::SnesToPc ? valuesBefore.snes : valuesBefore.pc;
        FUZZ_CHECK(r.has_value() == (parsed != stored), "conversion ran: %d, parsed %06X, stored %08X",
                   r.has_value(), parsed, stored);
        if (!r) {
            FUZZ_CHECK(valuesOf(state) == valuesBefore, "a conversion that did not run changed the values");
        }
        FUZZ_CHECK(optionsOf(state) == before, "a conversion changed the options");
        if (r) shown(*r, text);
    }

    void shown(const ConversionResult& r, std::string_view typedText) {
        checkResult(state, r, r.direction, typedText);
        // Writing the other field makes it report a change; that conversion must find its value
        // unchanged and leave everything as it is.
        const Values before = valuesOf(state);
        std::optional<ConversionResult> nested;
        if (r.direction == Direction::SnesToPc) {
            pcField = r.oppositeFieldText;
            nested = convertFromPc(state, pcField);
        } else {
            snesField = r.oppositeFieldText;
            nested = convertFromSnes(state, snesField);
        }
        FUZZ_CHECK(!nested.has_value(), "the nested conversion of '%s' ran", r.oppositeFieldText);
        FUZZ_CHECK(valuesOf(state) == before, "the nested conversion changed the values");
    }

    void reconverted() {
        const Options before = optionsOf(state);
        const bool fromPc = state.lastEditedPc != 0;
        const ConversionResult r = reconvert(state, snesField, pcField);
        FUZZ_CHECK(r.direction == (fromPc ? Direction::PcToSnes : Direction::SnesToPc), "reconverted from the wrong side");
        FUZZ_CHECK(optionsOf(state) == before, "reconvert changed the options");
        shown(r, fromPc ? pcField : snesField);
    }

    // Swapping sides: both values become the sentinel and the text edited last is written
    // again into the field that now holds its side.
    void swapped() {
        state.pcOnLeft = !state.pcOnLeft;
        state.snesValue = kNoValue;
        state.pcValue = kNoValue;
        const bool fromPc = state.lastEditedPc != 0;
        const std::string text = fromPc ? pcField : snesField;
        const std::optional<ConversionResult> r = fromPc ? convertFromPc(state, text) : convertFromSnes(state, text);
        FUZZ_CHECK(r.has_value(), "the conversion after a side swap did not run");
        shown(*r, text);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The register vocabulary: 166 names, each "SNES " and a name, nothing else but "SNES Reserved".
    std::set<std::string_view> names;
    for (std::uint32_t offset = 0; offset <= 0xFFFF; ++offset) {
        const std::string_view label = registerLabel(offset);
        FUZZ_CHECK(label.substr(0, 5) == "SNES " && label.size() > 5, "register label '%s'", registerLabel(offset));
        if (label != "SNES Reserved") names.insert(label);
    }
    FUZZ_CHECK(names.size() == static_cast<std::size_t>(kRegisterCount), "%zu register names", names.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Window w;
    // The mode comes from a stored byte, so anything from 0 to 255.
    w.state.mapType = static_cast<MapType>(in.ConsumeIntegral<std::uint8_t>());
    const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
    w.state.copierHeader = flags & 1;
    w.state.formatResults = flags & 2;
    w.state.pcOnLeft = flags & 4;
    w.state.lastEditedPc = (flags & 8) ? 1 : 0;
    w.state.topMost = flags & 16;
    // A new window starts with both sides empty of a value.
    w.state.snesValue = kNoValue;
    w.state.pcValue = kNoValue;

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: w.typed(Direction::SnesToPc, in.ConsumeRandomLengthString(40)); break;
        case 1: w.typed(Direction::PcToSnes, in.ConsumeRandomLengthString(40)); break;
        case 2:
            w.state.mapType = static_cast<MapType>(in.ConsumeIntegral<std::uint8_t>());
            w.reconverted();
            break;
        case 3:
            w.state.copierHeader = !w.state.copierHeader;
            w.reconverted();
            break;
        case 4:
            w.state.formatResults = !w.state.formatResults;
            w.reconverted();
            break;
        case 5: w.swapped(); break;
        }
    }
    return 0;
}
