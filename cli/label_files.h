// The command-line converter's label files: converting them from one format to another
// (--labels-in, --labels-out), and reading them to name each converted address (--label).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "cli/converter.h"
#include "core/cartridge_maps.h"
#include "labels/label_file.h"

namespace zarvo::cli {

struct LabelFileOptions {
    std::vector<const char*> inputs;       // --labels-in, "-" for standard input
    std::optional<labels::Format> output;  // --labels-out
    const char* outputPath = nullptr;      // --output; standard output without it
    labels::Target target;                 // --mlb-short, --mirror
    std::vector<const char*> namers;       // --label
};

// Reads every input, then writes all their labels in the output format, converted through the
// map. Each line that cannot be carried over is reported on standard error as FILE:LINE:
// reason. Nothing is written when an input cannot be read or has no format we know. Returns
// the exit status: 0, or 1 after a report or a failure.
int convertLabelFiles(const LabelFileOptions& options, const MapOptions& map);

// The labels of the files of --label for naming results, with each line that cannot be used
// reported and linesReported set; nothing when a file cannot be read or has no format we know.
std::unique_ptr<LabelNamer> loadLabelNamer(const std::vector<const char*>& paths, const MapOptions& map,
                                           bool& linesReported);

}  // namespace zarvo::cli
