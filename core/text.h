// Byte-level text rules that the command line and the library share: UTF-8 sequences, the
// characters of a typed text, and JSON string escapes.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarvo {

// Length of the well-formed UTF-8 sequence at p (n bytes available, lead byte 0x80 or above):
// 0 when the bytes are not one, -1 when they could still become one with bytes that have not
// arrived yet.
int utf8SequenceLength(const unsigned char* p, std::size_t n);

// The first bytes of text that hold at most count characters: a well-formed UTF-8 sequence is
// one character, and so is every other byte (a sequence cut off at the end included).
std::string_view firstCharacters(std::string_view text, std::size_t count);

// The bytes that stand for themselves inside a JSON string: printable ASCII but '"' and '\\'.
inline constexpr auto kPlainJsonByte = [] {
    struct Table { bool plain[256]; } table{};
    for (int c = 0x20; c < 0x80; ++c) table.plain[c] = c != '"' && c != '\\';
    return table;
}();

// Writes bytes as the inside of a JSON string: printable ASCII but '"' and '\\' and well-formed
// UTF-8 pass through, every other byte and every control character becomes an escape. out must
// have room for six bytes an input byte. Returns the end of what was written; used is the count
// of input bytes taken, all of them unless final is false and a sequence is cut off at the end
// (left for the next call).
char* putJsonEscaped(char* out, std::string_view bytes, bool final, std::size_t& used);

}  // namespace zarvo
