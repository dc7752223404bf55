// --patch: what IPS, UPS and BPS patches change, as SNES ranges of a map, and where they clash.
#pragma once

#include <vector>

#include "cli/converter.h"

namespace zarvo::cli {

// A patch and whether its offsets count a copier header (the --header or --no-header before it).
struct PatchFile {
    const char* path = nullptr;
    bool copierHeader = false;
};

struct PatchJob {
    // The map and registers the ranges convert in, and --json; each patch has its own header.
    ConverterSettings settings;
    // --rom: the image the patches are made for, each taken on its own.
    const char* romPath = nullptr;
    std::vector<PatchFile> patches;
};

// Every patch is read and checked first; when one cannot be used, each such patch is named
// on standard error with the byte offset and what is wrong, nothing is written to out, and
// the status is 1. Otherwise for each patch a line of what it is, a line of its checksums
// and a line for each SNES range it changes; with two patches or more, a line for each SNES
// range that more than one of them writes.
int runPatches(Output& out, const PatchJob& job);

}  // namespace zarvo::cli
