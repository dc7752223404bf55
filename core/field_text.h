// The digits of a field text, for the two parsers of conversion.h: parseFieldValue, a byte a
// character, and parseTypedText of UTF-8 (in text.cpp, so that the window links none of UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/conversion.h"

namespace zarvo::fieldtext {

inline constexpr std::size_t kMaxDigits = 6;

// -1 for every byte that is not a hexadecimal digit.
inline constexpr auto kDigitValue = [] {
    struct Table { signed char value[256]; } table{};
    for (int c = 0; c < 256; ++c) table.value[c] = -1;
    for (int d = 0; d < 10; ++d) table.value['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
        table.value['A' + d] = static_cast<signed char>(10 + d);
        table.value['a' + d] = static_cast<signed char>(10 + d);
    }
    return table;
}();

// Past the character at i, a byte of 0x80 or above; a sequence of several bytes moves end, where
// the 18th character ends, on by its bytes beyond the first.
std::size_t pastCharacter(const unsigned char* p, std::size_t n, std::size_t i, std::size_t& end);

// The hexadecimal digits among the first kFieldTextMax characters, the first six of them. A
// character is a byte, or with Utf8 a well-formed UTF-8 sequence (every other byte is one).
template <bool Utf8>
std::uint32_t parseCharacters(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t end = n < kFieldTextMax ? n : kFieldTextMax;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < end;) {
        const unsigned char c = p[i];
        const int d = kDigitValue.value[c];
        if (d >= 0) {
            value = (value << 4) | static_cast<std::uint32_t>(d);
            if (++digits == kMaxDigits) break;
        } else if constexpr (Utf8) {
            if (c >= 0x80) [[unlikely]] {
                i = pastCharacter(p, n, i, end);
                continue;
            }
        }
        ++i;
    }
    return value;
}

}  // namespace zarvo::fieldtext
