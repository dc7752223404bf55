// What one patch changes, read on its own or applied to the image it is for: what the command
// line and the library report of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/cartridge_maps.h"
#include "patches/patch.h"

namespace zarvo::patches {

// The image that a patch with the copier header of options applies to, from the bytes of a ROM
// file: a file with a copier header (bit 9 of its size, as the window detects it) without it
// for a patch that counts none; a savestate as it is. False when the patch counts a copier
// header and the file has none.
bool sourceImageFor(std::span<const std::uint8_t> file, const MapOptions& options, std::span<const std::uint8_t>& image);

struct PatchExamination {
    PatchInfo info;
    // The ranges the patch writes; with a source, for UPS and BPS, the bytes that differ.
    std::vector<ByteRange> ranges;
    bool differs = false;
    // With a source: its size and CRC32, and the size of what the patch made of it.
    bool applied = false;
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t sourceCrc = 0;
};

// Reads patch, or with a source applies it and checks the source and the result (applyPatch);
// a result larger than maxTargetSize is refused.
PatchError examinePatch(std::span<const std::uint8_t> patch, const std::span<const std::uint8_t>* source,
                        std::uint64_t maxTargetSize, PatchExamination& out);

// The source is not the image the patch was made for (its size or CRC32, or it is the target).
bool isSourceProblem(PatchProblem problem);

}  // namespace zarvo::patches
