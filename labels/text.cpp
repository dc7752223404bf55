// Small text helpers of the label readers and writers.
#include "labels/text.h"

#include <charconv>

namespace zarvo::labels::text {

namespace {

// Converts between label text and values: hexadecimal numbers, addresses and quoted excerpts for
// messages, and the memory types of .mlb files. Building text rests on appendHex, which cpuText
// and placeText call after writing their own prefix. Parsing and lookup report failure by an empty
// optional or a null pointer.
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr std::size_t kQuotedMax = 40;

constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::uint32_t> parseHex(std::string_view digits, std::size_t maxDigits) {
    // A maxDigits of 0 sets no limit on the length, so leading zeros may then make the text longer
    // than eight digits.
    if (digits.empty() || (maxDigits != 0 && digits.size() > maxDigits)) return std::nullopt;
    for (char c : digits)
        if (!isHexDigit(c)) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // A value above 32 bits sets error: "100000000" is refused, "0FFFFFFFF" is not.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string quoted(std::string_view s) {
    std::size_t cut = s.size();
    // s[cut] is the first byte left out. If a two-byte character fills bytes 39 and 40, cut steps
    // back to 39 and the character is dropped whole.
    if (cut > kQuotedMax) {
        cut = kQuotedMax;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string q;
    q.reserve(cut + 5);
    q += '\'';
    q.append(s.substr(0, cut));
    if (cut < s.size()) q += "...";
    q += '\'';
    return q;
}

void appendHex(std::string& out, std::uint32_t value, int minDigits, bool lowerCase) {
    const char* digits = lowerCase ? kLowerHex : kUpperHex;
    char buffer[8];
    int n = 0;
    // Digits come out lowest first and are copied backwards below. With minDigits 4, 0x1F fills
    // the buffer with "F1" and yields "001F"; 0 still gives one digit.
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 8);
    for (int i = n; i < minDigits; ++i) out += '0';
    while (n > 0) out += buffer[--n];
}

std::string cpuText(std::uint32_t address) {
    std::string s = "$";
    appendHex(s, address >> 16, 2);
    s += ':';
    appendHex(s, address & 0xFFFF, 4);
    return s;
}

std::string placeText(Place place) {
    const char* what = "";
    int digits = 4;
    switch (place.area) {
    case Area::Rom: what = "ROM offset $"; digits = 6; break;
    case Area::WorkRam: what = "work RAM offset $"; digits = 5; break;
    case Area::Sram: what = "SRAM offset $"; break;
    case Area::Register: what = "register $"; break;
    case Area::IRam: what = "I-RAM offset $"; break;
    case Area::BwRam: what = "BW-RAM offset $"; digits = 5; break;
    case Area::GamePakRam: what = "Game Pak RAM offset $"; digits = 5; break;
    case Area::Vram: what = "video RAM word $"; break;
    }
    std::string s = what;
    appendHex(s, place.offset, digits);
    return s;
}

// Null for an area without a row in kMlbTypes, such as BwRam or Vram.
const MlbType* mlbTypeOf(Area area) {
    for (const MlbType& type : kMlbTypes)
        if (type.area == area) return &type;
    return nullptr;
}

const MlbType* mlbTypeNamed(std::string_view name) {
    for (const MlbType& type : kMlbTypes)
        if (type.longName == name || type.shortName == name) return &type;
    return nullptr;
}

}  // namespace zarvo::labels::text
