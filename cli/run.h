// What the command-line converter does once its arguments are read: convert texts or standard
// input, or report on a ROM image. Each gives the exit status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cheat_command.h"
#include "cli/converter.h"
#include "cli/patch_command.h"
#include "cli/text.h"

namespace zarvo::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Beyond eight workers the one thread that reads and writes is the limit: more only take
// memory (see the README).
inline constexpr std::size_t kDefaultJobs = 8;

// The texts given on the command line, one result line each. The exit status is status unless
// the output fails.
int convertArguments(const ConverterSettings& settings, const std::vector<const char*>& texts, int status = 0);

// Each line of standard input; a large file, or a pipe whose writer is ahead, on jobs threads
// (when none, kDefaultJobs or the usable processors when fewer). The exit status is status unless
// the input or the output fails.
int convertStandardInput(const ConverterSettings& settings, std::optional<std::size_t> jobs, int status = 0);

// The cheat codes given, or each line of standard input when none, as the job says.
int runCheatJob(const CheatJob& job, const std::vector<const char*>& texts);

// What the job's patches change, and where they clash.
int runPatchJob(const PatchJob& job);

// The detection report of the image at path, plain or in JSON; a failure on standard error.
int detectImage(const char* path, bool json);

// Writes text (--help, --version) to standard output.
int showText(std::string_view text);

}  // namespace zarvo::cli
