// Text made safe for a terminal, hex digits and byte counts for messages.
#include "cli/text.h"

#include <cstdio>

#include "cli/process.h"
#include "core/text.h"

namespace zarvo::cli {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Printable ASCII and whole UTF-8 sequences are copied; controls, DEL and broken bytes become \x
// and two hex digits, so ESC shows as \x1B. A backslash is copied as it is, so the result cannot
// be turned back unambiguously.
std::string terminalSafe(std::string_view text) {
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
        // C2 9B is well formed but a control, so it comes out as \xC2\x9B, while C2 A9 passes.
        if (length > 0 && !(c == 0xC2 && p[i + 1] < 0xA0)) {
            safe.append(text.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
            continue;
        }
        // A byte that starts no valid sequence is escaped alone, and the scan resumes at the very
        // next byte.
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

// Writes 1 to 16 digits without a NUL and returns the position after the last. For 0x1A2 with
// minDigits 2, n grows to 3 and gives 1A2; for 5 it stops at 2 and gives 05.
char* putHexDigits(char* p, std::uint64_t value, int minDigits) {
    int n = 1;
    while (n < 16 && (n < minDigits || (value >> (4 * n)) != 0)) ++n;
    for (int i = n - 1; i >= 0; --i) *p++ = kHexDigits[(value >> (4 * i)) & 0xF];
    return p;
}

std::string hexText(std::uint64_t value, int minDigits) {
    char text[16];
    return std::string(text, putHexDigits(text, value, minDigits));
}

std::string byteCount(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string formatText(const char* format, va_list args) {
    va_list again;
    // The measuring call uses up args, so the second formatting needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The terminating NUL goes where the string keeps its own.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void printError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    writeStandardError(text);
}

void reportProblem(std::string_view subject, std::string_view text) {
    const std::string safe = terminalSafe(subject);
    // The subject can go through c_str because terminalSafe has already turned a NUL inside it
    // into \x00; the text is a view that may lack a terminator, hence the explicit length.
    printError("%s: %s: %.*s\n", kProgram, safe.c_str(), static_cast<int>(text.size()), text.data());
}

}  // namespace zarvo::cli
