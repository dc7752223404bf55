// The settings file's text form (value_file.h): sections, value lines, and the text checks.
#include "settings/value_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace zarvo::valuefile {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Folds ASCII letters only, whatever the locale, so the bytes of a longer UTF-8 character must
// match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// UTF-8 as the standard has it: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        unsigned char lead = byte(at);
        // Length 0 marks a byte that cannot start a character: a continuation byte, C0 and C1
        // (overlong forms only), and F5 upwards.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) return false;
        }
        unsigned char second = length > 1 ? byte(at + 1) : 0x80;
        // The second byte settles what the lead leaves open: E0 9F BF would be U+07FF, which fits
        // in two bytes, ED A0 80 the surrogate U+D800, and F4 90 80 80 would be U+110000.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return false;
        at += length;
    }
    return true;
}

// A line without the blanks around it and its carriage return; empty for a blank line or a comment.
std::string_view meaningful(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    // Only a line that begins with ; or # is a comment. After a value these characters stay in the
    // line, and parseValue refuses it.
    if (first == line.npos || line[first] == ';' || line[first] == '#') return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// "[name]": name, or nothing when the line is no section header.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = meaningful(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return line.substr(1, line.size() - 2);
}

bool withinProgram(std::string_view section, std::string_view programKey) {
    // The prefix must end at a key boundary: for the program key A\B, a\b and A\B\C belong to it,
    // A\BC does not. A shorter section already fails the comparison, so the index stays in range.
    return equalNoCase(section.substr(0, programKey.size()), programKey) && (section.size() == programKey.size() || section[programKey.size()] == '\\');
}

std::string quote(std::string_view text) {
    std::string result = "\"";
    for (char c : text) result += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
    return result + "\"";
}

// Takes "..." from the front of text, with \\ and \" its only escapes; false when it is not there whole.
bool unquote(std::string_view& text, std::string& out) {
    // text is shortened only on success, but out may hold part of the string after a failure, so
    // callers must not use it then.
    if (!text.starts_with('"')) return false;
    for (std::size_t at = 1; at < text.size() && printable(text.substr(at, 1)); ++at) {
        if (text[at] == '"') {
            text.remove_prefix(at + 1);
            return true;
        }
        // ++at steps onto the escaped character, so the append below takes it and an escaped quote
        // does not end the string.
        if (text[at] == '\\' && (++at == text.size() || (text[at] != '\\' && text[at] != '"'))) return false;
        out += text[at];
    }
    return false;
}

// The name a value line is for ("" for @), whether or not the rest of it reads; nothing for another line.
std::optional<std::string> nameOf(std::string_view& line) {
    line = meaningful(line);
    std::string name;
    // On success line is left at what follows the name, where parseValue expects the = sign. An
    // empty quoted name is refused, so @ stays the only spelling of the unnamed value.
    if (line.starts_with('@')) line.remove_prefix(1);
    else if (!unquote(line, name) || name.empty()) return std::nullopt;
    return name;
}

// One to eight hexadecimal digits and nothing else.
bool hexNumber(std::string_view digits, std::uint32_t& number) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    return !digits.empty() && digits.size() <= 8 && error == std::errc() && end == digits.data() + digits.size();
}

std::string hex(std::uint32_t number, int digits) {
    char buffer[9];
    // digits is the least width: 11 with 1 digit gives b, 42 with 8 gives 0000002a. Eight digits
    // and the NUL just fill the buffer.
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, static_cast<unsigned>(number));
    return buffer;
}

// What follows a value's name: ="text", =dword:0000002a, =hex:01,02 or =hex(b):01,...
bool parseValue(std::string_view line, Value& value) {
    if (!line.starts_with('=')) return false;
    line.remove_prefix(1);
    std::string text;
    if (unquote(line, text)) {
        value.type = 1;  // REG_SZ, whose terminator is part of the bytes stored
        // unquote lets no NUL through, so one byte past the text is its terminator: "42" is stored
        // as 34 32 00.
        value.data.assign(text.c_str(), text.c_str() + text.size() + 1);
        return line.empty();
    }
    std::size_t colon = line.find(':');
    if (colon == line.npos) return false;
    std::string_view kind = line.substr(0, colon), bytes = line.substr(colon + 1);
    std::uint32_t number = 0;
    if (kind == "dword") {
        // The size test is needed because hexNumber takes shorter numbers too. 0000002a becomes
        // the bytes 2a 00 00 00.
        if (bytes.size() != 8 || !hexNumber(bytes, number)) return false;
        value.type = 4;  // REG_DWORD
        value.data = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8), static_cast<unsigned char>(number >> 16),
                      static_cast<unsigned char>(number >> 24)};
        return true;
    }
    if (kind == "hex") value.type = 3;  // REG_BINARY
    else if (!kind.starts_with("hex(") || !kind.ends_with(')') || !hexNumber(kind.substr(4, kind.size() - 5), value.type)) return false;
    // Two digits a byte, commas between.
    if (!bytes.empty() && bytes.size() % 3 != 2) return false;
    // The test above leaves lengths 2, 5, 8 and so on: 01,02 has length 5 and is read at 0 and 3.
    // An empty list gives a value of no bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        if (!hexNumber(bytes.substr(at, 2), number) || (at + 2 < bytes.size() && bytes[at + 2] != ',')) return false;
        value.data.push_back(static_cast<unsigned char>(number));
    }
    return true;
}

std::string formatValue(const std::string& name, const Value& value) {
    const std::vector<unsigned char>& d = value.data;
    std::string out = (name.empty() ? std::string("@") : quote(name)) + "=";
    // The short forms are used only where parseValue gives back the same type and bytes; a type 4
    // value of two bytes becomes hex(4):01,02. d[3] is widened first, as its shift could reach the
    // sign bit of an int.
    if (value.type == 4 && d.size() == 4) return out + "dword:" + hex(d[0] | d[1] << 8 | d[2] << 16 | std::uint32_t{d[3]} << 24, 8);
    std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
    // Text without its terminator must go out as hex, since reading the quoted form would add one.
    if (value.type == 1 && text.ends_with('\0') && printable(text.substr(0, text.size() - 1))) return out + quote(text.substr(0, text.size() - 1));
    out += value.type == 3 ? "hex:" : "hex(" + hex(value.type, 1) + "):";
    for (std::size_t i = 0; i < d.size(); ++i) out += (i == 0 ? "" : ",") + hex(d[i], 2);
    return out;
}

// Where the section [key] starts (its header) and ends (the next header, or the end); start is lines.size() when
// there is none.
template <typename Lines>
std::pair<std::size_t, std::size_t> sectionSpan(const Lines& lines, std::string_view key) {
    // lines.size() also serves as "not found yet", since no i exceeds it. The first matching
    // section counts, and the next header, whatever its name, ends it.
    std::size_t start = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string_view> section = sectionOf(lines[i]);
        if (section && start < i) return {start, i};
        if (section && equalNoCase(*section, key)) start = i;
    }
    return {start, lines.size()};
}

}  // namespace

std::vector<std::string_view> linesOf(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < content.size();) {
        // The views point into content, which must outlive them. A final newline starts no extra
        // line.
        std::size_t end = std::min(content.find('\n', start), content.size());
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool NoCase::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) < lower(y); });
}

std::string programKey(std::string_view vendor, std::string_view program) {
    return "HKEY_CURRENT_USER\\Software\\" + std::string(vendor) + "\\" + std::string(program);
}

bool readable(std::string_view content, std::string_view programKey) {
    // NUL is valid UTF-8, so it needs its own test.
    if (content.find('\0') != content.npos || !validUtf8(content)) return false;  // a byte-order mark is UTF-8 too
    for (std::string_view line : linesOf(content)) {
        if (meaningful(line).empty()) continue;
        std::optional<std::string_view> section = sectionOf(line);
        // The first line that is neither blank nor a comment decides; those after it are not
        // looked at.
        return section && withinProgram(*section, programKey);
    }
    return true;  // nothing in it yet
}

Values valuesOf(std::string_view content, std::string_view key, int& badLines) {
    std::vector<std::string_view> lines = linesOf(content);
    auto [start, end] = sectionSpan(lines, key);
    Values values;
    badLines = 0;
    // Without such a section start is lines.size(), so the loop does not run and the result is
    // empty.
    for (std::size_t i = start + 1; i < end; ++i) {
        if (meaningful(lines[i]).empty()) continue;
        std::string_view rest = lines[i];
        std::optional<std::string> name = nameOf(rest);
        Value value;
        if (name && parseValue(rest, value)) values[*name] = std::move(value);
        else ++badLines;
    }
    return values;
}

std::string withValues(std::string_view content, std::string_view programKey, std::string_view key, const Writes& values) {
    bool mark = content.starts_with(kByteOrderMark);
    std::vector<std::string> lines;
    for (std::string_view line : linesOf(content)) lines.emplace_back(line);
    if (lines.empty()) {
        lines = {"; " + std::string(programKey) + " and its subkeys. Every value keeps its registry type and size.", "", "[" + std::string(programKey) + "]"};
    }
    auto [start, end] = sectionSpan(lines, key);
    if (start == lines.size()) {
        if (!meaningful(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(key) + "]");
        // start keeps the old line count, so it is the new header or the blank line before it.
        // Either way the header is the last line before end.
        end = lines.size();
    }
    for (const auto& [name, value] : values) {
        bool placed = false;
        for (std::size_t i = start + 1; i < end;) {
            std::string_view rest = lines[i];
            // The name alone decides, so a line whose value does not parse is replaced too,
            // instead of staying beside a second line for that name.
            std::optional<std::string> found = nameOf(rest);
            if (!found || !equalNoCase(*found, name)) {
                ++i;
            } else if (!placed) {
                lines[i] = formatValue(name, value) + (lines[i].ends_with('\r') ? "\r" : "");  // the line end it had
                ++i;
                placed = true;
            } else {
                // Repeats must go, because valuesOf lets the last line for a name win. i stays
                // put, as the next line moves into its place.
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                --end;
            }
        }
        if (placed) continue;
        // After the section's last value, before the blank lines and comments that lead to the next section.
        std::size_t at = end;
        while (at > start + 1 && meaningful(lines[at - 1]).empty()) --at;
        // at stays above start, so there is a line before it, at the least the section's header.
        std::string lineEnd = lines[at - 1].ends_with('\r') ? "\r" : "";  // as the lines before it end
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), formatValue(name, value) + lineEnd);
        ++end;
    }
    std::string out = mark ? std::string(kByteOrderMark) : std::string();
    // Carriage returns are still part of the lines, so only the newline is added; a last line that
    // had none gains one.
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace zarvo::valuefile
