// Label files of assemblers and debuggers: reading them, telling their format, and writing
// labels in any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/places.h"

namespace zarvo::labels {

enum class Format : std::uint8_t {
    Wla,     // WLA-DX style symbol files: "BB:AAAA name" in a [labels] section
    Nocash,  // no$sns style symbol files: "00BBAAAA name"
    Mlb,     // debugger label files: "TYPE:ADDR[-END]:LABEL[:COMMENT]", offsets by memory type
    Asar,    // asar-style includes: "name = $BBAAAA"
};

// "wla", "nocash", "mlb", "asar".
std::string_view formatName(Format format);
std::optional<Format> formatNamed(std::string_view name);

// One label as read. An address is a CPU address in the three assembler formats and an offset
// in an area in .mlb files.
struct Label {
    std::uint32_t source = 0;  // which file, as the caller counts them
    std::uint32_t line = 0;    // from 1
    bool cpu = true;
    Area area = Area::Rom;     // when not cpu
    std::uint32_t address = 0;
    std::uint32_t end = 0;     // the last byte, address itself unless an .mlb range
    std::string name;          // after the local-label rule; empty for an .mlb comment alone
    std::string comment;       // .mlb only, with real line breaks
    // An .mlb line of a memory type beyond the SNES CPU's (the sound CPU's, another system's):
    // the whole line, kept for .mlb output only.
    std::string foreignLine;
};

// A line that cannot be carried over, and why. Line 0 means the whole file. A conflict also
// names the line that came first.
struct Problem {
    std::uint32_t source = 0;
    std::uint32_t line = 0;
    std::string reason;
    std::uint32_t firstSource = 0;
    std::uint32_t firstLine = 0;  // 0: no earlier line
};

// The format a file's content shows, the extension of its name (".mlb", ".asm", ".sym", ...)
// deciding only what the content leaves open; nothing when neither tells.
std::optional<Format> detectFormat(std::string_view bytes, std::string_view fileName);

// What a file that readLabelFile cannot read is.
inline constexpr const char* kUnknownFormatText = "not a label file of a format we know (wla, nocash, mlb or asar)";

// Reads a file as readLabels does, in its format or, without one, in the format it shows
// (detectFormat). False when no format is given and none can be told, unless the file holds
// nothing but blanks and so no labels whatever its format.
bool readLabelFile(std::string_view bytes, std::optional<Format> format, std::string_view fileName,
                   std::uint32_t source, std::vector<Label>& labels, std::vector<Problem>& problems);

// Appends the labels of one file's bytes and a problem for each line that is not a label of
// the format. Lines end in "\n" or "\r\n"; a UTF-8 byte order mark at the start is skipped.
// A name starting with "." is a local label: it becomes the last global label before it,
// "_" and the rest of the name.
void readLabels(std::string_view bytes, Format format, std::uint32_t source, std::vector<Label>& labels,
                std::vector<Problem>& problems);

// How labels are written: the format and, for .mlb, the short type names; for the assembler
// formats, ROM labels at their mirror in the other half of the banks.
struct Target {
    Format format = Format::Mlb;
    bool mlbShortTypes = false;
    bool romMirror = false;
};

// Appends the labels to text in the target's format, converting each between CPU addresses
// and offsets through the map where the formats differ; each label that cannot be written is
// left out with a problem. The three assembler formats take a comment as lines of their own
// before the label, and the first address of an .mlb range.
void writeLabels(const std::vector<Label>& labels, const AddressMap& map, const Target& target, std::string& text,
                 std::vector<Problem>& problems);

// The problems of a run in the order of their files and lines.
void sortProblems(std::vector<Problem>& problems);

}  // namespace zarvo::labels
