// Case rules of Win32 texts: ES_UPPERCASE text by the code page's rules, and names (class, registry, file) that match
// whatever their case, which the program's names, all ASCII, need no more than the C locale for.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "codepage.h"

namespace zarvo::standin {

inline std::string upperCase(std::string text) {
    for (char& c : text) c = codepage::upper(c);
    return text;
}

inline bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace zarvo::standin
