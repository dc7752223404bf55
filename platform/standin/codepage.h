// The code page the stand-in's A calls speak: Windows-1252, as a Western European Windows has it. Every text the
// model holds (window texts, menus, what the program reads and writes) is in it, one byte a character; the view turns
// it into Unicode and back, with '?' for a character the code page lacks. File names are not texts: they stay the
// bytes the file system has.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::standin::codepage {

char32_t toUnicode(unsigned char c);
// The code page's byte for a character; '?' for one it lacks.
char fromUnicode(char32_t c);
// UTF-16, as resources keep their texts, in the code page.
std::string fromUtf16(std::u16string_view text);
// A letter in upper case, by the code page's own rules (as ES_UPPERCASE and CharUpperA have them).
char upper(char c);
inline std::string upperCase(std::string text) {
    for (char& c : text) c = upper(c);
    return text;
}

}  // namespace zarvo::standin::codepage
