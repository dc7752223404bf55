// Reading the four label formats, and telling them apart.
#include "labels/label_file.h"

#include <algorithm>

#include "labels/text.h"

namespace zarvo::labels {

namespace {

using namespace text;

// Turns the text of a label file into Label records, with a Problem for each line that does not
// fit. readLabelFile settles the format, from the caller or through detectFormat, and readLabels
// hands the bytes to that format's reader. The three assembler formats share readCpuLines and
// supply just a parser for one line; .mlb lines are split on their own because ';' starts no
// comment there. Both ways end in a Reader, which appends to the caller's lists and remembers the
// last global label, so lines must be read in file order.
constexpr std::uint32_t kLastCpuAddress = 0xFFFFFF;

// Takes '_' as well. An empty type would pass a test of all its characters, so callers rule that
// out first.
constexpr bool isAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The text before a ';' comment.
std::string_view withoutComment(std::string_view line) { return line.substr(0, line.find(';')); }

// The first field of blank-separated text and the rest after the blanks that follow it.
std::string_view firstField(std::string_view s, std::string_view& rest) {
    // The text must not start with a blank, or the first field comes out empty.
    std::size_t end = 0;
    while (end < s.size() && !isBlank(s[end])) ++end;
    rest = trimmed(s.substr(end));
    // s is the function's own copy of the view, so a caller may pass the same variable as s and
    // rest, as addressAndName does.
    return s.substr(0, end);
}

// One file's reading: the labels, the problems, and the last global label for local ones.
class Reader {
public:
    Reader(std::uint32_t source, std::vector<Label>& labels, std::vector<Problem>& problems)
        : source_(source), labels_(labels), problems_(problems) {}

    void problem(std::uint32_t line, std::string reason) { problems_.push_back({source_, line, std::move(reason)}); }

    // Gives the new label, or null after reporting a local label with no global before it. The
    // pointer goes into the caller's vector and holds only until the next label is appended. After
    // "Main", ".loop" becomes "Main_loop" and a following ".end" becomes "Main_end", since a local
    // label never replaces the last global one.
    Label* add(std::uint32_t line, std::string_view name) {
        Label label;
        label.source = source_;
        label.line = line;
        if (!name.empty() && name[0] == '.') {
            if (lastGlobal_.empty()) {
                problem(line, "the local label " + quoted(name) + " has no global label before it");
                return nullptr;
            }
            label.name.reserve(lastGlobal_.size() + name.size());
            label.name.append(lastGlobal_).append("_").append(name.substr(1));
        } else {
            label.name = name;
            // An .mlb comment without a name leaves the last global label in force for the local
            // labels after it.
            if (!name.empty()) lastGlobal_ = name;
        }
        labels_.push_back(std::move(label));
        return &labels_.back();
    }

    // A line kept whole, outside the rule of local labels.
    Label* addForeign(std::uint32_t line, std::string_view whole) {
        Label label;
        label.source = source_;
        label.line = line;
        // The name stays empty, even if the line has one, and the last global label is untouched.
        label.foreignLine = whole;
        labels_.push_back(std::move(label));
        return &labels_.back();
    }

    void addCpu(std::uint32_t line, std::uint32_t address, std::string_view name) {
        if (Label* label = add(line, name)) label->address = label->end = address;
    }

private:
    std::uint32_t source_;
    std::vector<Label>& labels_;
    std::vector<Problem>& problems_;
    std::string lastGlobal_;
};

// What one line of an assembler's format holds: a label, why it holds none, or nothing at all.
struct CpuLine {
    // With label false and problem empty the line is passed over in silence, as section headers
    // are.
    bool label = false;
    std::uint32_t address = 0;
    // A view into the file's bytes; Reader makes the copy that outlives them.
    std::string_view name;
    std::string problem;
};
CpuLine labelLine(std::uint32_t address, std::string_view name) { return {true, address, name, {}}; }
CpuLine badLine(std::string problem) { return {false, 0, {}, std::move(problem)}; }

// The lines of a file in one of the assembler formats, ";" comments aside, each read by parse.
template <class Parse>
void readCpuLines(std::string_view bytes, Reader& reader, Parse parse) {
    forEachLine(bytes, [&](std::uint32_t number, std::string_view line) {
        // The comment goes before the trimming, so that the blanks in front of the ';' go too.
        const std::string_view t = trimmed(withoutComment(line));
        if (t.empty()) return true;
        const CpuLine read = parse(t);
        if (read.label)
            reader.addCpu(number, read.address, read.name);
        else if (!read.problem.empty())
            reader.problem(number, read.problem);
        return true;
    });
}

// An address and a name separated by blanks, and nothing else.
bool addressAndName(std::string_view t, std::string_view& address, std::string_view& name) {
    std::string_view rest;
    address = firstField(t, rest);
    name = firstField(rest, rest);
    // A third field leaves rest filled and fails the line, so names with blanks are refused.
    return !name.empty() && rest.empty();
}

// "BB:AAAA name" lines of the [labels] section, and of the whole file in old files that have
// no sections.
void readWla(std::string_view bytes, Reader& reader) {
    // Starts true so that a file without section headers is read from its first line.
    bool inLabels = true;
    readCpuLines(bytes, reader, [&](std::string_view t) {
        if (t.front() == '[') {
            std::string section(t);
            std::transform(section.begin(), section.end(), section.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
            // Any other header switches reading off until the next [labels], in whatever letter
            // case that is written.
            inLabels = section == "[labels]";
            return CpuLine{};
        }
        if (!inLabels) return CpuLine{};
        std::string_view address, name;
        // The position counts from the start of the line, where the address starts too, so it can
        // be held against the address's length. In "008000 a:b" the colon is at 8 and the address
        // has 6 characters, so the line is refused; a line with no colon fails the same way.
        const std::size_t colon = t.find(':');
        if (!addressAndName(t, address, name) || colon >= address.size())
            return badLine("expected BB:AAAA NAME, found " + quoted(t));
        const auto bank = parseHex(address.substr(0, colon));
        const auto offset = parseHex(address.substr(colon + 1), 4);
        if (!bank || !offset) return badLine("bad hex in the address " + quoted(address));
        if (*bank > 0xFF) return badLine("the bank of " + quoted(address) + " is above $FF");
        return labelLine((*bank << 16) | *offset, name);
    });
}

// "00BBAAAA name" lines.
void readNocash(std::string_view bytes, Reader& reader) {
    readCpuLines(bytes, reader, [&](std::string_view t) {
        std::string_view address, name;
        // The length is checked before the hex, so a six-digit address such as "008000" is refused
        // for its form.
        if (!addressAndName(t, address, name) || address.size() != 8)
            return badLine("expected 00BBAAAA NAME, found " + quoted(t));
        const auto value = parseHex(address);
        if (!value) return badLine("bad hex in the address " + quoted(address));
        if (*value > kLastCpuAddress)
            return badLine("the address " + quoted(address) + " is beyond 24 bits (it must start with 00)");
        return labelLine(*value, name);
    });
}

// "name = $BBAAAA" lines.
void readAsar(std::string_view bytes, Reader& reader) {
    readCpuLines(bytes, reader, [&](std::string_view t) {
        const std::size_t equals = t.find('=');
        // Without '=' the whole line counts as the name and the value stays empty, which the test
        // below refuses.
        const std::string_view name = trimmed(t.substr(0, std::min(equals, t.size())));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : trimmed(t.substr(equals + 1));
        const bool nameIsOneField = std::none_of(name.begin(), name.end(), isBlank);
        if (name.empty() || !nameIsOneField || value.empty() || value.front() != '$')
            return badLine("expected NAME = $BBAAAA, found " + quoted(t));
        const auto address = parseHex(value.substr(1));
        if (!address) return badLine("bad hex in the value " + quoted(value));
        if (*address > kLastCpuAddress) return badLine("the address " + quoted(value) + " is above $FFFFFF");
        return labelLine(*address, name);
    });
}

// A comment's "\n" are its line breaks.
std::string mlbComment(std::string_view s) {
    std::string comment;
    comment.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a backslash directly before an 'n' is replaced, and both characters are used up. A
        // backslash before anything else, or at the end, stays as it is.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            comment += '\n';
            ++i;
        } else {
            comment += s[i];
        }
    }
    return comment;
}

// "TYPE:ADDR[-END]:LABEL[:COMMENT]", split at the first three colons.
void readMlb(std::string_view bytes, Reader& reader) {
    forEachLine(bytes, [&](std::uint32_t number, std::string_view line) {
        if (trimmed(line).empty()) return true;
        const std::size_t c1 = line.find(':');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
        // The type must not be empty: the check of its characters further down would let an empty
        // one through.
        if (c2 == std::string_view::npos || c1 == 0) {
            reader.problem(number, "expected TYPE:ADDR[-END]:LABEL[:COMMENT], found " + quoted(line));
            return true;
        }
        // Colons after the third belong to the comment. "T:10-1F:Buf:a:b" splits into type "T",
        // range "10-1F", name "Buf" and comment "a:b".
        const std::size_t c3 = line.find(':', c2 + 1);
        const std::string_view type = line.substr(0, c1);
        const std::string_view range = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string_view name = line.substr(c2 + 1, c3 == std::string_view::npos ? c3 : c3 - c2 - 1);
        const std::string_view comment = c3 == std::string_view::npos ? std::string_view() : line.substr(c3 + 1);

        if (!std::all_of(type.begin(), type.end(), isAlphanumeric)) {
            reader.problem(number, "the memory type " + quoted(type) + " is not a name of letters and digits");
            return true;
        }
        const std::size_t dash = range.find('-');
        const auto start = parseHex(range.substr(0, dash));
        // Without a dash the end is the start, which is how a label of one address is stored.
        const auto end = dash == std::string_view::npos ? start : parseHex(range.substr(dash + 1));
        if (!start || !end) {
            reader.problem(number, "bad hex in the address " + quoted(range));
            return true;
        }
        // Tested only when a dash was written, because a single address has equal ends. "10-10" is
        // refused, "10-11" is the shortest range.
        if (dash != std::string_view::npos && *end <= *start) {
            reader.problem(number, "the range " + quoted(range) + " does not end above its start");
            return true;
        }
        if (name.empty() && comment.empty()) {
            reader.problem(number, "a label needs a name or a comment");
            return true;
        }
        // An unknown type is no problem by itself. Its line has passed the same checks as the
        // others and is kept whole; the area set below then means nothing, and foreignLine is what
        // marks the label.
        const MlbType* known = mlbTypeNamed(type);
        Label* label = known ? reader.add(number, name) : reader.addForeign(number, line);
        // Null means that add has already reported the line.
        if (!label) return true;
        label->cpu = false;
        label->area = known ? known->area : Area::Rom;
        label->address = *start;
        label->end = *end;
        label->comment = mlbComment(comment);
        return true;
    });
}

// What one line says of its file's format; nothing when it could be in more than one.
std::optional<Format> formatOfLine(std::string_view t) {
    // The line must not be empty. In a comment the first of the three words found, in this order
    // and in lower case, decides.
    if (t.front() == ';') {
        if (t.find("no$") != std::string_view::npos) return Format::Nocash;
        if (t.find("wla") != std::string_view::npos) return Format::Wla;
        if (t.find("asar") != std::string_view::npos) return Format::Asar;
        return std::nullopt;
    }
    if (t.front() == '[') return Format::Wla;
    const std::size_t c1 = t.find(':');
    if (c1 != std::string_view::npos && c1 > 0 && std::all_of(t.begin(), t.begin() + c1, isAlphanumeric)) {
        const std::size_t c2 = t.find(':', c1 + 1);
        const std::string_view range = t.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1);
        const std::size_t dash = range.find('-');
        // The .mlb form has to be tried before the WLA one, as both begin with letters or digits
        // and a colon. "T:10:Buf" has hex between two colons and is .mlb; "80:8000 Main" has no
        // second colon and goes on to the test below.
        if (c2 != std::string_view::npos && parseHex(range.substr(0, dash)) &&
            (dash == std::string_view::npos || parseHex(range.substr(dash + 1))))
            return Format::Mlb;
        std::string_view rest;
        const std::string_view address = firstField(t, rest);
        // Everything before the colon is alphanumeric, so the colon lies inside the first field
        // and both cuts stay within it.
        if (parseHex(address.substr(0, c1), 4) && parseHex(address.substr(c1 + 1), 4)) return Format::Wla;
    }
    std::string_view rest;
    const std::string_view first = firstField(t, rest);
    if (first.size() == 8 && parseHex(first) && !rest.empty()) return Format::Nocash;
    const std::size_t equals = t.find('=');
    // Taking a substring of one character also works when nothing follows the '=', where front()
    // would not.
    if (equals != std::string_view::npos && equals > 0 && trimmed(t.substr(equals + 1)).substr(0, 1) == "$")
        return Format::Asar;
    return std::nullopt;
}

std::optional<Format> formatOfExtension(std::string_view fileName) {
    // The folders go first, so that a dot in a folder's name is not taken for the start of an
    // extension.
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "mlb") return Format::Mlb;
    if (extension == "asm" || extension == "inc" || extension == "asar") return Format::Asar;
    // No extension stands for the no$sns format, so such a file is told by its content or by the
    // caller.
    if (extension == "sym") return Format::Wla;
    return std::nullopt;
}

}  // namespace

std::string_view formatName(Format format) {
    switch (format) {
    case Format::Wla: return "wla";
    case Format::Nocash: return "nocash";
    case Format::Mlb: return "mlb";
    case Format::Asar: return "asar";
    }
    return "";
}

std::optional<Format> formatNamed(std::string_view name) {
    // Comparing with formatName keeps the two directions in step. The match is exact, so "WLA"
    // gives nothing.
    for (Format format : {Format::Wla, Format::Nocash, Format::Mlb, Format::Asar})
        if (formatName(format) == name) return format;
    return std::nullopt;
}

std::optional<Format> detectFormat(std::string_view bytes, std::string_view fileName) {
    std::optional<Format> found;
    // The first line that tells.
    text::forEachLine(bytes, [&](std::uint32_t, std::string_view line) {
        const std::string_view t = text::trimmed(line);
        if (!t.empty()) found = formatOfLine(t);
        // Returning false ends the walk, so one telling line decides for the file and later lines
        // cannot overrule it.
        return !found;
    });
    if (found) return found;
    return formatOfExtension(fileName);
}

void readLabels(std::string_view bytes, Format format, std::uint32_t source, std::vector<Label>& labels,
                std::vector<Problem>& problems) {
    // A label a line at most: one allocation instead of a growing array.
    labels.reserve(labels.size() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    // A new Reader for each file keeps a local label from joining a global label of the file
    // before.
    Reader reader(source, labels, problems);
    switch (format) {
    case Format::Wla: readWla(bytes, reader); break;
    case Format::Nocash: readNocash(bytes, reader); break;
    case Format::Mlb: readMlb(bytes, reader); break;
    case Format::Asar: readAsar(bytes, reader); break;
    }
}

bool readLabelFile(std::string_view bytes, std::optional<Format> format, std::string_view fileName,
                   std::uint32_t source, std::vector<Label>& labels, std::vector<Problem>& problems) {
    // A format from the caller is final: the content is not looked at, and lines that do not fit
    // it become problems.
    if (!format) format = detectFormat(bytes, fileName);
    if (format) {
        readLabels(bytes, *format, source, labels, problems);
        return true;
    }
    // The mark is removed here because the search below would otherwise find it and call a blank
    // file unreadable.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Holds for an empty file as well. On either result nothing has been added to labels or
    // problems, so telling the user about a false is left to the caller.
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void sortProblems(std::vector<Problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return a.source != b.source ? a.source < b.source : a.line < b.line;
    });
}

}  // namespace zarvo::labels
