// Game Genie codes are the value and a shuffled address, each hex digit written as another; Pro
// Action Replay codes are the address and the value as they are.
#include "cheats/cheat_codes.h"

namespace zarvo::cheats {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The Game Genie writes the digits 0 to F as these characters.
constexpr char kGameGenieDigits[] = "DF4709156BC8A23E";
// After that substitution the last six digits hold the address bits in this order, from the
// highest bit down, where the address is abcdefgh ijklmnop qrstuvwx.
constexpr char kGameGenieBitOrder[] = "ijklqrstopabcduvwxefghmn";

constexpr int kAddressBits = 24;

// The address bit each bit of the code's address digits carries, highest first.
constexpr int addressBitOf(int codeBit) { return kAddressBits - 1 - (kGameGenieBitOrder[codeBit] - 'a'); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int gameGenieValue(char c) {
    const int h = hexValue(c);
    if (h < 0) return -1;
    for (int i = 0; i < 16; ++i)
        if (kGameGenieDigits[i] == kHexDigits[h]) return i;
    return -1;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// One to maxDigits hex digits, and nothing else.
std::optional<std::uint32_t> hexDigits(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int h = hexValue(c);
        if (h < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(h);
    }
    return value;
}

// The same after an optional "$" or "0x".
std::optional<std::uint32_t> hexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.starts_with('$'))
        text.remove_prefix(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    return hexDigits(text, maxDigits);
}

CheatCode decodeGameGenie(const int (&digits)[8]) {
    CheatCode code;
    code.format = CheatFormat::GameGenie;
    code.value = static_cast<std::uint8_t>(digits[0] << 4 | digits[1]);
    for (int codeBit = 0; codeBit < kAddressBits; ++codeBit) {
        const int digit = digits[2 + codeBit / 4];
        const int bit = (digit >> (3 - codeBit % 4)) & 1;
        code.address |= static_cast<std::uint32_t>(bit) << addressBitOf(codeBit);
    }
    return code;
}

}  // namespace

const char* formatName(CheatFormat format) {
    return format == CheatFormat::GameGenie ? "Game Genie" : "Pro Action Replay";
}

std::optional<CheatCode> parseCheatCode(std::string_view text) {
    text = trimmed(text);
    if (text.size() == 9 && text[4] == '-') {
        int digits[8];
        for (int i = 0; i < 8; ++i)
            if ((digits[i] = gameGenieValue(text[i < 4 ? i : i + 1])) < 0) return std::nullopt;
        return decodeGameGenie(digits);
    }
    if (text.size() == 8) {
        const auto number = hexDigits(text, 8);
        if (!number) return std::nullopt;
        return CheatCode{CheatFormat::ProActionReplay, *number >> 8, static_cast<std::uint8_t>(*number & 0xFF)};
    }
    return std::nullopt;
}

CodeText encodeGameGenie(std::uint32_t address, std::uint8_t value) {
    int digits[8] = {value >> 4, value & 0xF, 0, 0, 0, 0, 0, 0};
    for (int codeBit = 0; codeBit < kAddressBits; ++codeBit) {
        const int bit = (address >> addressBitOf(codeBit)) & 1;
        digits[2 + codeBit / 4] |= bit << (3 - codeBit % 4);
    }
    CodeText out;
    for (int i = 0; i < 8; ++i) out.text[i < 4 ? i : i + 1] = kGameGenieDigits[digits[i]];
    out.text[4] = '-';
    return out;
}

CodeText formatCheatCode(const CheatCode& code) {
    if (code.format == CheatFormat::GameGenie) return encodeGameGenie(code.address, code.value);
    CodeText out;
    const std::uint32_t number = (code.address & 0xFFFFFF) << 8 | code.value;
    for (int i = 0; i < 8; ++i) out.text[i] = kHexDigits[(number >> (28 - 4 * i)) & 0xF];
    return out;
}

std::optional<AddressValue> parseAddressValue(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view address = trimmed(text.substr(0, equals));
    const auto value = hexNumber(trimmed(text.substr(equals + 1)), 2);
    if (!value) return std::nullopt;
    std::optional<std::uint32_t> a;
    if (const auto colon = address.find(':'); colon != std::string_view::npos) {
        const auto bank = hexNumber(address.substr(0, colon), 2);
        const auto offset = hexDigits(address.substr(colon + 1), 4);
        if (bank && offset) a = *bank << 16 | *offset;
    } else {
        a = hexNumber(address, 6);
    }
    if (!a) return std::nullopt;
    return AddressValue{*a, static_cast<std::uint8_t>(*value)};
}

}  // namespace zarvo::cheats
