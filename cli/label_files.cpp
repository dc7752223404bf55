// The command-line converter's label files: reading, converting and writing them, and
// reporting each line that cannot be carried over.
#include "cli/label_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/files.h"
#include "cli/process.h"
#include "cli/run.h"
#include "cli/text.h"
#include "labels/label_index.h"

namespace zarvo::cli {

namespace {

bool isStandardInput(const char* path) { return std::strcmp(path, "-") == 0; }
std::string shownPath(const char* path) { return isStandardInput(path) ? "(standard input)" : terminalSafe(path); }

void reportFailure(const char* path, const std::string& text) {
    printError("%s: %s: %s\n", kProgram, shownPath(path).c_str(), text.c_str());
}

// All of a file, or of standard input for "-"; an empty text, or why not.
std::string readAll(const char* path, std::vector<std::uint8_t>& bytes) {
    if (!isStandardInput(path)) return readWholeFile(path, bytes);
    ByteSource& input = standardInput();
    char buffer[1 << 16];
    for (;;) {
        const long n = input.read(buffer, sizeof buffer);
        if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        else if (n == 0) return "";
        else if (errno != EINTR) return errorText(errno);
    }
}

// Reads the files in order into labels; each file's labels carry its index. False after a
// failure, which is reported.
bool readLabelFiles(const std::vector<const char*>& paths, std::vector<labels::Label>& read,
                    std::vector<labels::Problem>& problems) {
    for (std::uint32_t i = 0; i < paths.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        if (const std::string why = readAll(paths[i], bytes); !why.empty()) {
            reportFailure(paths[i], "cannot read the label file: " + why);
            return false;
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!labels::readLabelFile(text, std::nullopt, isStandardInput(paths[i]) ? "" : paths[i], i, read, problems)) {
            reportFailure(paths[i], labels::kUnknownFormatText);
            return false;
        }
    }
    return true;
}

// "FILE:LINE: reason" for each problem, in the order of the files and lines.
void reportProblems(const std::vector<const char*>& paths, std::vector<labels::Problem>& problems) {
    labels::sortProblems(problems);
    for (const labels::Problem& p : problems) {
        std::string line = shownPath(paths[p.source]) + ":" + std::to_string(p.line) + ": " + terminalSafe(p.reason);
        if (p.firstLine != 0)
            line += " (first at " + shownPath(paths[p.firstSource]) + ":" + std::to_string(p.firstLine) + ")";
        line += '\n';
        writeStandardError(line);
    }
}

}  // namespace

int convertLabelFiles(const LabelFileOptions& options, const MapOptions& map) {
    std::vector<labels::Label> read;
    std::vector<labels::Problem> problems;
    if (!readLabelFiles(options.inputs, read, problems)) return kExitFailure;

    labels::Target target = options.target;
    target.format = *options.output;
    std::string text;
    labels::writeLabels(read, labels::AddressMap(map), target, text, problems);
    reportProblems(options.inputs, problems);

    if (options.outputPath) {
        // A file as the system's programs write text, as standard output is written.
        useSystemLineEnds(text);
        if (const std::string why = replaceFile(options.outputPath, text); !why.empty()) {
            reportFailure(options.outputPath, "cannot write the label file: " + why);
            return kExitFailure;
        }
    } else {
        Output out(standardOutput());
        out.writeThrough(text);
        out.flush();
        if (out.failed()) {
            printError("%s: cannot write the output: %s\n", kProgram, errorText(out.error()).c_str());
            return kExitFailure;
        }
    }
    return problems.empty() ? 0 : kExitFailure;
}

namespace {

// The labels of the --label files by place, in the map the results convert in.
class IndexNamer final : public LabelNamer {
public:
    IndexNamer(const std::vector<labels::Label>& read, const MapOptions& map, std::vector<labels::Problem>& problems)
        : index_(read, labels::AddressMap(map), problems), copierHeader_(map.copierHeader) {}

    bool find(const MappingOutcome& outcome, std::string_view& name, std::uint32_t& distance) const override {
        const auto found = index_.find(outcome, copierHeader_);
        if (!found) return false;
        name = found->name;
        distance = found->distance;
        return true;
    }

private:
    labels::LabelIndex index_;
    bool copierHeader_;
};

}  // namespace

std::unique_ptr<LabelNamer> loadLabelNamer(const std::vector<const char*>& paths, const MapOptions& map,
                                           bool& linesReported) {
    std::vector<labels::Label> read;
    std::vector<labels::Problem> problems;
    if (!readLabelFiles(paths, read, problems)) return nullptr;
    auto namer = std::make_unique<IndexNamer>(read, map, problems);
    reportProblems(paths, problems);
    linesReported = !problems.empty();
    return namer;
}

}  // namespace zarvo::cli
