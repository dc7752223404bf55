// Case rules of Win32 names and fields in the C locale: ES_UPPERCASE text, and names that match whatever their case.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zarvo::standin {

inline std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
