// --cheat, --to-game-genie and --cheat-patch: cheat codes in, one line each out, and codes as an IPS patch.
#pragma once

#include <vector>

#include "cli/converter.h"

namespace zarvo::cli {

struct CheatJob {
    // --to-game-genie: the texts are ADDRESS=VALUE, each written as a Game Genie code.
    bool encode = false;
    // The map, copier header and registers the codes' addresses convert in, and --json.
    ConverterSettings settings;
    // --cheat-patch: the IPS patch to write the codes into; --rom: the ROM it is for.
    const char* patchPath = nullptr;
    const char* romPath = nullptr;
};

// Each text, or each line of input when there is none (blank lines left out), as the job
// says. Every text that is not what the job takes, and every code that cannot go into the
// patch, is named on standard error; then no patch is written and the status is 1.
int runCheats(Output& out, const CheatJob& job, const std::vector<const char*>& texts, ByteSource& input);

}  // namespace zarvo::cli
