// Byte-level text checks shared by the JSON output and the messages on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::cli {

// Length of the well-formed UTF-8 sequence at p (n bytes available, lead byte 0x80 or above):
// 0 when the bytes are not one, -1 when they could still become one with bytes that have not
// arrived yet.
int utf8SequenceLength(const unsigned char* p, std::size_t n);

// text as it may reach a terminal: every control character (C0, DEL, C1) and every byte that
// is not part of well-formed UTF-8 is written as \xHH, so that a name holding an escape
// sequence cannot act on the terminal.
std::string terminalSafe(std::string_view text);

}  // namespace zarvo::cli
