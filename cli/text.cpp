// Byte-level text checks: UTF-8 sequences, and text made safe for a terminal.
#include "cli/text.h"

namespace zarvo::cli {

int utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char lead = p[0];
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= n) return -1;
        const unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

std::string terminalSafe(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string safe;
    safe.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            safe += static_cast<char>(c);
            ++i;
            continue;
        }
        // U+0080-U+009F, the C1 controls, are C2 80-C2 9F in UTF-8.
        const int length = c >= 0x80 ? utf8SequenceLength(p + i, n - i) : 0;
        if (length > 0 && !(c == 0xC2 && p[i + 1] < 0xA0)) {
            safe.append(text.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
            continue;
        }
        const std::size_t escaped = length > 0 ? static_cast<std::size_t>(length) : 1;
        for (std::size_t k = 0; k < escaped; ++k) {
            safe += "\\x";
            safe += kHexDigits[p[i + k] >> 4];
            safe += kHexDigits[p[i + k] & 0xF];
        }
        i += escaped;
    }
    return safe;
}

}  // namespace zarvo::cli
