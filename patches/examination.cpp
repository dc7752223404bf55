// A patch read or applied, and the ranges it changes.
#include "patches/examination.h"

#include <utility>

#include "core/memory_map.h"
#include "patches/crc32.h"
#include "patches/snes_ranges.h"

namespace zarvo::patches {

// Chooses the bytes of a ROM file that a patch applies to, then reads or applies the patch and
// gathers what it changes. The image from sourceImageFor can serve as the source of examinePatch,
// whose error isSourceProblem can then sort into a wrong source or something else.
bool sourceImageFor(std::span<const std::uint8_t> file, const MapOptions& options, std::span<const std::uint8_t>& image) {
    image = file;
    MapOptions withHeader = options;
    withHeader.copierHeader = true;
    // The savestate modes count no copier header, and a savestate has none.
    if (copierHeaderSize(withHeader) == 0) return true;
    // A size of 524,800 is 524,288 + 512, so bit 9 is set.
    const bool fileHasHeader = (file.size() & snes::kCopierHeaderSize) != 0;
    if (options.copierHeader) return fileHasHeader;
    if (fileHasHeader) image = file.subspan(snes::kCopierHeaderSize);
    return true;
}

PatchError examinePatch(std::span<const std::uint8_t> patch, const std::span<const std::uint8_t>* source,
                        std::uint64_t maxTargetSize, PatchExamination& out) {
    out = PatchExamination{};
    if (!source) {
        const PatchError e = readPatch(patch, out.info);
        // The move leaves the ranges in out.ranges, no longer in out.info.written.
        if (e.ok()) out.ranges = std::move(out.info.written);
        return e;
    }
    std::vector<std::uint8_t> target;
    const PatchError e = applyPatch(patch, *source, maxTargetSize, target, out.info);
    // On failure applied stays false and ranges empty, but info keeps what was read.
    if (!e.ok()) return e;
    out.applied = true;
    out.sourceSize = source->size();
    out.targetSize = target.size();
    out.sourceCrc = crc32(*source);
    out.differs = out.info.format != PatchFormat::Ips;
    out.ranges = out.differs ? differingRanges(*source, target) : std::move(out.info.written);
    return e;
}

bool isSourceProblem(PatchProblem problem) {
    return problem == PatchProblem::SourceSize || problem == PatchProblem::SourceCrc ||
           problem == PatchProblem::AlreadyApplied;
}

}  // namespace zarvo::patches
