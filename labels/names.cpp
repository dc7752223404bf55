// Label names fitted to what each format holds.
#include "labels/names.h"

#include "core/text.h"

namespace zarvo::labels {

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool holdsAscii(unsigned char c, NameRule rule) {
    if (c >= 0x80) return false;
    switch (rule) {
    case NameRule::Mlb: return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '@';
    case NameRule::Asar: return isAsciiLetter(c) || isAsciiDigit(c) || c == '_';
    // The symbol files end a name at white space and start a comment with ';'.
    case NameRule::Wla:
    case NameRule::Nocash: return c > 0x20 && c < 0x7F && c != ';';
    case NameRule::Shown: return c > 0x20 && c < 0x7F;
    }
    return false;
}

}  // namespace

NameRule nameRuleOf(Format format) {
    switch (format) {
    case Format::Wla: return NameRule::Wla;
    case Format::Nocash: return NameRule::Nocash;
    case Format::Mlb: return NameRule::Mlb;
    case Format::Asar: return NameRule::Asar;
    }
    return NameRule::Mlb;
}

bool holdsName(std::string_view name, NameRule rule) {
    for (char c : name)
        if (!holdsAscii(static_cast<unsigned char>(c), rule)) return false;
    return true;
}

std::string fittedName(std::string_view name, NameRule rule) {
    std::string fitted;
    fitted.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            fitted += holdsAscii(c, rule) ? static_cast<char>(c) : '_';
            ++i;
            continue;
        }
        // A sequence cut off at the name's end is no character: its bytes are each one.
        const int sequence = utf8SequenceLength(p + i, n - i);
        const std::size_t length = sequence > 0 ? static_cast<std::size_t>(sequence) : 0;
        // Beyond ASCII only shown names keep their characters, the C1 controls aside.
        const bool c1Control = length == 2 && c == 0xC2 && p[i + 1] < 0xA0;
        if (rule == NameRule::Shown && length > 0 && !c1Control)
            fitted.append(name.substr(i, length));
        else
            fitted += '_';
        i += length > 0 ? length : 1;
    }
    return fitted;
}

bool isValidName(std::string_view fitted, NameRule rule) {
    if (fitted.empty()) return false;
    if (rule == NameRule::Mlb || rule == NameRule::Asar) return !isAsciiDigit(static_cast<unsigned char>(fitted[0]));
    return true;
}

}  // namespace zarvo::labels
