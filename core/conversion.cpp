// The conversion frame: field text to value, the mapping rule, and the texts the window shows.
#include "core/conversion.h"

#include <cstring>

#include "core/pc_to_snes.h"
#include "core/snes_to_pc.h"
#include "core/field_text.h"

namespace zarvo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The two upper-case hex digits of every byte value.
constexpr auto kHexPairs = [] {
    struct Table { char pair[256][2]; } table{};
    for (int b = 0; b < 256; ++b) {
        table.pair[b][0] = kHexDigits[b >> 4];
        table.pair[b][1] = kHexDigits[b & 0xF];
    }
    return table;
}();

// Exactly 2 * bytes digits of the low bits of value.
inline char* putHexBytes(char* out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        std::memcpy(out + 2 * i, kHexPairs.pair[value & 0xFF], 2);
        value >>= 8;
    }
    return out + 2 * bytes;
}

// "%0*X" with an even minimum: more digits only when the value needs them.
char* putHex(char* out, std::uint32_t value, int minDigits) {
    if (minDigits == 6 && value <= 0xFFFFFF) return putHexBytes(out, value, 3);  // every parsed value
    int digits = minDigits;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    if (digits & 1) *out++ = kHexDigits[(value >> (4 * --digits)) & 0xF];
    return putHexBytes(out, value, digits / 2);
}

// "$BB:AAAA": the bits above the low 16, then the low 16 as four digits.
char* putBankOffset(char* out, std::uint32_t value) {
    if (value <= 0xFFFFFF) {  // every parsed or mapped value: one byte of bank
        const char text[8] = {'$', kHexPairs.pair[value >> 16][0], kHexPairs.pair[value >> 16][1], ':',
                              kHexPairs.pair[(value >> 8) & 0xFF][0], kHexPairs.pair[(value >> 8) & 0xFF][1],
                              kHexPairs.pair[value & 0xFF][0], kHexPairs.pair[value & 0xFF][1]};
        std::memcpy(out, text, sizeof text);
        return out + sizeof text;
    }
    *out++ = '$';
    out = putHex(out, value >> 16, 2);
    *out++ = ':';
    return putHexBytes(out, value & 0xFFFF, 2);
}

// Labels and line breaks are a few bytes long: two overlapping moves of 8 or 4 bytes, or a
// byte or two, copy them faster than a call to memcpy.
inline char* putShortText(char* out, std::string_view text) {
    const char* in = text.data();
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
    } else {
        std::memcpy(out, in, n);
    }
    return out + n;
}

ConversionResult buildResult(const ConversionState& state, Direction direction, const MappingOutcome& outcome) {
    ConversionResult result;
    result.direction = direction;
    const std::uint32_t opposite = direction == Direction::SnesToPc ? state.pcValue : state.snesValue;
    formatFieldValue(result.oppositeFieldText, opposite, state.formatResults);
    formatPanelText(result.snesPanelText, outcome.snesLabel, state.snesValue);
    formatPanelText(result.pcPanelText, outcome.pcLabel, state.pcValue);
    std::memcpy(result.arrowText, arrowFor(direction, state.pcOnLeft), 2);
    return result;
}

}  // namespace

std::uint32_t parseFieldValue(std::string_view text) { return fieldtext::parseCharacters<false>(text); }

char* putFieldValue(char* out, std::uint32_t value, bool formatResults) {
    return formatResults ? putBankOffset(out, value) : putHex(out, value, 6);
}

char* putPanelText(char* out, std::string_view label, std::string_view lineBreak, std::uint32_t value) {
    if (label.size() > kPanelLabelMax) label = std::string_view(label.data(), kPanelLabelMax);
    out = putShortText(out, label);
    out = putShortText(out, lineBreak);
    return putBankOffset(out, value);
}

void formatFieldValue(char* out, std::uint32_t value, bool formatResults) {
    *putFieldValue(out, value, formatResults) = '\0';
}

void formatPanelText(char* out, std::string_view label, std::uint32_t value) {
    // Room for "\r\n$FFFF:FFFF" and the NUL whatever the value.
    static_assert(kPanelLabelMax + 13 == sizeof(ConversionResult::snesPanelText));
    *putPanelText(out, label, "\r\n", value) = '\0';
}

const char* arrowFor(Direction direction, bool pcOnLeft) {
    const bool pointsRight = (direction == Direction::SnesToPc) != pcOnLeft;
    return pointsRight ? ">" : "<";
}

MappingOutcome applyMapping(const ConversionState& state, Direction direction, std::uint32_t value) {
    return direction == Direction::SnesToPc ? mapSnesToPc(value, state.mapType, state.copierHeader)
                                            : mapPcToSnes(value, state.mapType, state.copierHeader);
}

std::optional<ConversionResult> convertFromSnes(ConversionState& state, std::string_view snesText) {
    const std::uint32_t value = parseFieldValue(snesText);
    if (value == state.snesValue) return std::nullopt;
    state.snesValue = value;

    const MappingOutcome outcome = applyMapping(state, Direction::SnesToPc, value);
    state.snesValue = outcome.snesValue;
    state.pcValue = outcome.pcValue;
    state.lastEditedPc = 0;
    return buildResult(state, Direction::SnesToPc, outcome);
}

std::optional<ConversionResult> convertFromPc(ConversionState& state, std::string_view pcText) {
    const std::uint32_t value = parseFieldValue(pcText);
    if (value == state.pcValue) return std::nullopt;
    state.pcValue = value;

    const MappingOutcome outcome = applyMapping(state, Direction::PcToSnes, value);
    state.snesValue = outcome.snesValue;
    state.lastEditedPc = 1;
    return buildResult(state, Direction::PcToSnes, outcome);
}

ConversionResult reconvert(ConversionState& state, std::string_view snesText, std::string_view pcText) {
    // The sentinel matches no parsed value, so the conversion below always runs.
    if (state.lastEditedPc) {
        state.pcValue = kNoValue;
        return *convertFromPc(state, pcText);
    }
    state.snesValue = kNoValue;
    return *convertFromSnes(state, snesText);
}

}  // namespace zarvo
