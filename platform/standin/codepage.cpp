// Windows-1252 and Unicode, both ways (see codepage.h).
#include "codepage.h"

#include <algorithm>
#include <iterator>

namespace zarvo::standin::codepage {

namespace {

// 0x80-0x9F: punctuation and a few letters where ISO 8859-1 has control codes. The five bytes 1252 leaves
// unassigned (81, 8D, 8F, 90, 9D) stand for the control codes of the same value, as Windows converts them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t toUnicode(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c; }

char fromUnicode(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    const auto* found = std::find(std::begin(kHighControls), std::end(kHighControls), c);
    return found == std::end(kHighControls) ? '?' : static_cast<char>(0x80 + (found - std::begin(kHighControls)));
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A surrogate pair is one character beyond the code page.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        out += fromUnicode(c);
    }
    return out;
}

char upper(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return static_cast<char>(b - 0x20);  // not the division sign
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // s with caron
    case 0x9C: return static_cast<char>(0x8C);  // oe
    case 0x9E: return static_cast<char>(0x8E);  // z with caron
    case 0xFF: return static_cast<char>(0x9F);  // y with diaeresis, whose capital lies in 0x80-0x9F
    default: return c;  // sharp s and micro have no capital here
    }
}

}  // namespace zarvo::standin::codepage
