// Messages on standard error: names made safe for a terminal, numbers in hex and byte counts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo::cli {

inline constexpr const char* kProgram = "zarvo-address-cli";

// text as it may reach a terminal: every control character (C0, DEL, C1) and every byte that
// is not part of well-formed UTF-8 is written as \xHH, so that a name holding an escape
// sequence cannot act on the terminal.
std::string terminalSafe(std::string_view text);

// Upper-case hex digits of value, at least minDigits (at most 16) of them, written at p; the
// end of what was written.
char* putHexDigits(char* p, std::uint64_t value, int minDigits);
std::string hexText(std::uint64_t value, int minDigits);

// "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count);

// printf's text of format and args, and a message in that form on standard error, which goes
// out as standard output does (writeStandardError).
std::string formatText(const char* format, va_list args);
__attribute__((format(printf, 1, 2))) void printError(const char* format, ...);

// "zarvo-address-cli: SUBJECT: TEXT" on standard error, the subject (a path, an input) made
// safe for a terminal first.
void reportProblem(std::string_view subject, std::string_view text);

}  // namespace zarvo::cli
