// Fuzzes the label files: any bytes read as each format, then written in each format through
// any map, and the labels looked up by place.
//
// Input: the map (0 to 8), option flags (1 ROM mirror, 2 short .mlb types), CXB, DXB, EXB,
// FXB and BMAPS, a file name, then the file's bytes. Whatever is read, what is written reads
// back in its own format without a problem and with every label written, and its format is
// the one that content shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "labels/label_file.h"
#include "labels/label_index.h"

namespace {

using namespace zarvo;
using namespace zarvo::labels;

constexpr Format kFormats[] = {Format::Wla, Format::Nocash, Format::Mlb, Format::Asar};

// The label lines of a text written in a format: every line of an .mlb file, and in the others
// every line but comments, blank lines and the section header.
std::size_t labelLines(std::string_view text, Format format) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && (format == Format::Mlb || (line[0] != ';' && line[0] != '['))) ++count;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return count;
}

void checkRead(const std::vector<Label>& labels, const std::vector<Problem>& problems, std::size_t lines) {
    for (const Problem& p : problems) FUZZ_CHECK(p.line >= 1 && p.line <= lines, "problem at line %u", p.line);
    for (const Label& l : labels) {
        FUZZ_CHECK(l.line >= 1 && l.line <= lines, "label at line %u", l.line);
        FUZZ_CHECK(!l.cpu || l.address <= 0xFFFFFF, "CPU address %X", l.address);
        FUZZ_CHECK(l.end >= l.address, "range %X-%X", l.address, l.end);
        FUZZ_CHECK(l.name.empty() || l.name[0] != '.', "a local label left: %s", l.name.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    MapOptions options;
    options.map = static_cast<MapType>(in.ConsumeIntegralInRange<int>(0, 8));
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    for (std::uint8_t& block : options.sa1.romBlock) block = in.ConsumeIntegral<std::uint8_t>();
    options.sa1.bmaps = in.ConsumeIntegral<std::uint8_t>() & 0x1F;
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const AddressMap map(options);
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    ++lines;

    (void)detectFormat(bytes, name);
    for (Format from : kFormats) {
        std::vector<Label> labels;
        std::vector<Problem> problems;
        readLabels(bytes, from, 0, labels, problems);
        checkRead(labels, problems, lines);
        for (Format to : kFormats) {
            std::string text;
            writeLabels(labels, map, {to, (flags & 2) != 0, (flags & 1) != 0}, text, problems);
            std::vector<Label> again;
            std::vector<Problem> againProblems;
            readLabels(text, to, 0, again, againProblems);
            FUZZ_CHECK(againProblems.empty(), "%s written from %s: line %u: %s", std::string(formatName(to)).c_str(),
                       std::string(formatName(from)).c_str(), againProblems[0].line, againProblems[0].reason.c_str());
            FUZZ_CHECK(again.size() == labelLines(text, to), "%zu labels read back of %zu written", again.size(),
                       labelLines(text, to));
            if (!again.empty()) FUZZ_CHECK(detectFormat(text, "") == to, "%s output not told as such", std::string(formatName(to)).c_str());
        }
        const LabelIndex index(labels, map, problems);
        for (std::uint32_t offset : {0u, 0x7FFFu, 0x8000u, 0x1FFFFu, 0x3FFFFFu})
            for (int area = 0; area < kAreaCount; ++area)
                if (const auto found = index.find({static_cast<Area>(area), offset}))
                    FUZZ_CHECK(found->distance <= offset, "distance %u above %X", found->distance, offset);
    }
    return 0;
}
