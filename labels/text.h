// Small text helpers the label readers and writers share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "labels/places.h"

namespace zarvo::labels::text {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
std::string_view trimmed(std::string_view s);

// Every line of a file without its end ("\n" or "\r\n"), numbered from 1; a UTF-8 byte order
// mark at the start is not part of the first line. onLine returns whether to go on.
template <class OnLine>
void forEachLine(std::string_view bytes, OnLine&& onLine) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::uint32_t number = 0;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!onLine(++number, line)) return;
    }
}

// A hexadecimal number of one or more digits, any case, no prefix, at most 32 bits; with
// maxDigits, of at most that many digits.
std::optional<std::uint32_t> parseHex(std::string_view digits, std::size_t maxDigits = 0);

// The first characters of a text for a message, quoted, "..." where it was cut.
std::string quoted(std::string_view s);

// "$7E:0000", and an area's offset as "SnesPrgRom $1234"-like text for messages.
std::string cpuText(std::uint32_t address);
std::string placeText(Place place);

// Upper-case hexadecimal of at least the given number of digits.
void appendHex(std::string& out, std::uint32_t value, int minDigits, bool lowerCase = false);

// The .mlb memory types: the long name, the short one, and the area.
struct MlbType {
    std::string_view longName;
    std::string_view shortName;
    Area area;
};
inline constexpr MlbType kMlbTypes[] = {
    {"SnesPrgRom", "PRG", Area::Rom},        {"SnesWorkRam", "WORK", Area::WorkRam},
    {"SnesSaveRam", "SAVE", Area::Sram},     {"SnesRegister", "REG", Area::Register},
    {"Sa1InternalRam", "IRAM", Area::IRam},
};
const MlbType* mlbTypeOf(Area area);
const MlbType* mlbTypeNamed(std::string_view name);

}  // namespace zarvo::labels::text
