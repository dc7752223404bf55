// Texts between the model and the widgets: the code page and Unicode, and Win32's line ends and mnemonics.
#include "codepage.h"
#include "peer.h"

namespace zarvo::standin::qt {

QString fromModel(const std::string& text) {
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) result += QChar(static_cast<char16_t>(codepage::toUnicode(static_cast<unsigned char>(c))));
    return result;
}

std::string toModel(const QString& text) {
    std::string result;
    // By character, not by UTF-16 unit: one beyond the Basic Multilingual Plane is one '?'.
    for (char32_t c : text.toUcs4()) result += codepage::fromUnicode(c);
    return result;
}

QString plainText(const std::string& text, bool mnemonics) {
    QString result, source = fromModel(text);
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') continue;
        if (mnemonics && source[i] == '&') {
            if (i + 1 < source.size() && source[i + 1] == '&') result += source[++i];
            continue;
        }
        result += source[i];
    }
    return result;
}

}  // namespace zarvo::standin::qt
