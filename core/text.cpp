// UTF-8 sequences, the characters of a text, and JSON string escapes.
#include "core/text.h"

#include "core/field_text.h"

namespace zarvo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* putJsonEscape(char* o, unsigned char c) {
    *o++ = '\\';
    switch (c) {
    case '"': *o++ = '"'; break;
    case '\\': *o++ = '\\'; break;
    case '\b': *o++ = 'b'; break;
    case '\f': *o++ = 'f'; break;
    case '\n': *o++ = 'n'; break;
    case '\r': *o++ = 'r'; break;
    case '\t': *o++ = 't'; break;
    default:
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = kHexDigits[c >> 4];
        *o++ = kHexDigits[c & 0xF];
    }
    return o;
}

}  // namespace

// Reads p[0] unchecked, so n must be at least 1. Bytes are judged in order, and a wrong one gives
// 0 before a missing one can give -1: E2 82 alone gives -1, while E0 80 gives 0 at once, since no
// further byte could complete it.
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
        // ASCII, continuation bytes, C0 and C1 (which could only start overlong forms) and F5 and
        // above do not lead a sequence.
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= n) return -1;
        const unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

std::string_view firstCharacters(std::string_view text, std::size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (std::size_t characters = 0; i < n && characters < count; ++characters) {
        const int length = p[i] < 0x80 ? 1 : utf8SequenceLength(p + i, n - i);
        // Both 0 and -1 step over a single byte, so the loop always moves on.
        i += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    return std::string_view(text.data(), i);  // i <= n: a sequence never reaches past the end
}

// Out of the way of the digits' loop: most texts are ASCII.
[[gnu::noinline, gnu::cold]] std::size_t fieldtext::pastCharacter(const unsigned char* p, std::size_t n,
                                                                  std::size_t i, std::size_t& end) {
    const int length = utf8SequenceLength(p + i, n - i);
    if (length <= 1) return i + 1;
    // Held at n so that the caller's loop stays inside the text: with 19 bytes that begin with a
    // three-byte sequence, end would go from 18 to 20 and becomes 19.
    end = end + static_cast<std::size_t>(length) - 1 < n ? end + static_cast<std::size_t>(length) - 1 : n;
    return i + static_cast<std::size_t>(length);
}

std::uint32_t parseTypedText(std::string_view text) { return fieldtext::parseCharacters<true>(text); }

char* putJsonEscaped(char* o, std::string_view bytes, bool final, std::size_t& used) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (kPlainJsonByte.plain[c]) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const int length = utf8SequenceLength(p + i, n - i);
            // Leaves at most three bytes untaken; the caller has to put them in front of the next
            // chunk, or the character is lost.
            if (length < 0 && !final) break;
            if (length > 0) {
                for (int k = 0; k < length; ++k) *o++ = static_cast<char>(p[i + k]);
                i += static_cast<std::size_t>(length);
                continue;
            }
        }
        o = putJsonEscape(o, c);
        ++i;
    }
    used = i;
    return o;
}

}  // namespace zarvo
