// The C interface's patches: what one changes as SNES ranges of a map, and where several clash.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/cartridge_maps.h"
#include "libzarvo/boundary.h"
#include "libzarvo/map_options.h"
#include "patches/conflicts.h"
#include "patches/examination.h"
#include "patches/snes_ranges.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

using patches::PatchFormat;

// fillInfo hands the core's format to the caller through a plain cast, so the C constants and
// PatchFormat must keep equal numbers; a renumbering on either side stops the build here.
static_assert(ZARVO_PATCH_IPS == static_cast<int>(PatchFormat::Ips) && ZARVO_PATCH_UPS == static_cast<int>(PatchFormat::Ups) &&
              ZARVO_PATCH_BPS == static_cast<int>(PatchFormat::Bps));
// A range's label can be the copier header area's name, and the strict comparison keeps the array
// at least one byte longer than it.
static_assert(ZARVO_LABEL_SIZE > patches::kCopierHeaderArea.size());

// Looked up by format number in zarvo_patch_format_name, so the order here has to follow the
// numbers of the formats.
constexpr const char* kFormatNames[] = {"ips", "ups", "bps"};

// A view of the caller's memory, not a copy. NULL with size 0 gives an empty span, which is why
// examine refuses NULL only when a size comes with it.
std::span<const std::uint8_t> bytesOf(const void* bytes, std::size_t size) {
    return {static_cast<const std::uint8_t*>(bytes), size};
}

// One patch as zarvo_patch_read takes it, read or applied. what names it in messages ("", or
// "patch 2: "); problemOffset receives where a problem shows.
zarvo_status examine(const MapOptions& map, const void* patch, std::size_t patchSize, const void* source,
                     std::size_t sourceSize, patches::PatchExamination& out, std::uint64_t& problemOffset,
                     const std::string& what, zarvo_error* error) {
    // NULL with size 0 goes on as an empty patch, and examinePatch judges it.
    if (patch == nullptr && patchSize > 0) return badArgument(error, what + "patch is NULL with a size of " + std::to_string(patchSize));
    // A NULL source means that the patch is only read. A source that is not NULL counts as given
    // even when its size is 0.
    if (source == nullptr && sourceSize > 0)
        return badArgument(error, what + "source is NULL with a size of " + std::to_string(sourceSize));
    std::span<const std::uint8_t> image;
    // By the measure in the message, 1049088 bytes (1024 * 1024 + 512) have a copier header and
    // 1048576 bytes have none.
    if (source != nullptr && !patches::sourceImageFor(bytesOf(source, sourceSize), map, image))
        return outcome(error, ZARVO_ERROR_WRONG_SOURCE,
                       what + "the patch counts a copier header, but the source has none (its size, " +
                           std::to_string(sourceSize) + " bytes, is not 512 bytes past a multiple of 1024)");
    // The image pointer tells the two uses apart: null reads the patch alone, otherwise it is
    // applied to the image. ZARVO_MAX_TARGET_SIZE goes along as the limit.
    const patches::PatchError e =
        patches::examinePatch(bytesOf(patch, patchSize), source != nullptr ? &image : nullptr, ZARVO_MAX_TARGET_SIZE, out);
    if (e.ok()) return ZARVO_OK;
    // Set only for problems that examinePatch finds; the argument and copier header errors above
    // leave the caller's value as it was.
    problemOffset = e.offset;
    return outcome(error, patches::isSourceProblem(e.problem) ? ZARVO_ERROR_WRONG_SOURCE : ZARVO_ERROR_BAD_PATCH,
                   what + "at offset " + hexText(e.offset, 6) + ": " + patches::describeProblem(e));
}

// Leaves problem_offset alone, so after a success it keeps the zero that zarvo_patch_read gave it.
void fillInfo(const patches::PatchExamination& x, zarvo_patch_info& info) {
    const patches::PatchInfo& i = x.info;
    info.format = static_cast<std::int32_t>(i.format);
    info.has_sizes = i.hasSizes;
    info.truncates = i.truncates;
    info.applied = x.applied;
    info.differs = x.differs;
    info.item_count = i.itemCount;
    // Sizes measured while applying take precedence; without a source, only what the patch itself
    // states is known.
    info.source_size = x.applied ? x.sourceSize : i.sourceSize;
    info.target_size = x.applied ? x.targetSize : i.targetSize;
    info.extent = i.extent;
    info.truncated_size = i.truncatedSize;
    info.metadata_offset = i.metadata.begin;
    // The core's range is half open: begin 10 and end 25 become offset 10 and size 15.
    info.metadata_size = i.metadata.end - i.metadata.begin;
    info.source_crc = i.sourceCrc;
    info.target_crc = i.targetCrc;
    info.patch_crc = i.patchCrc;
    info.image_crc = x.sourceCrc;
}

// A SNES range of a file whose first headerSize bytes are its copier header.
void fillRange(const patches::SnesRange& piece, std::uint32_t headerSize, zarvo_patch_range& out) {
    // Clears the whole struct first, so that bytes of label not written by putText are zero and
    // not left from the caller.
    std::memset(&out, 0, sizeof out);
    out.file_first = piece.fileBegin;
    // The C interface gives the last byte, the core the byte after it: $200 to $400 becomes
    // file_first $200, file_last $3FF and size $200. The piece must not be empty, or file_last
    // would fall before file_first.
    out.file_last = piece.fileEnd - 1;
    out.size = piece.fileEnd - piece.fileBegin;
    out.snes_first = piece.snesFirst;
    out.snes_last = piece.snesLast;
    out.area = static_cast<std::int32_t>(piece.kind);
    out.has_address = piece.hasAddress();
    // The first byte alone decides, so a piece must lie wholly inside or wholly outside the
    // header. With a headerSize of 0 this is false for any piece.
    out.copier_header = piece.fileBegin < headerSize;
    putText(out.label, out.label_length, piece.area);
}

}  // namespace
}  // namespace zarvo::api

using namespace zarvo;
using namespace zarvo::api;

extern "C" {

const char* zarvo_patch_format_name(int format) { return nameOf(kFormatNames, format); }

// Can be called with ranges NULL and capacity 0 to learn the count, then again with enough room.
// Arguments are checked before info is touched, and count is written only once the patch has been
// examined and split.
zarvo_status zarvo_patch_read(const zarvo_options* options, const void* patch, size_t patch_size, const void* source,
                              size_t source_size, zarvo_patch_info* info, zarvo_patch_range* ranges, size_t capacity,
                              size_t* count, zarvo_error* error) {
    return guarded(error, [&] {
        MapOptions map;
        if (const zarvo_status status = readMapOptions(options, map, error); status != ZARVO_OK) return status;
        if (info == nullptr || count == nullptr) return badArgument(error, "info or count is NULL");
        if (ranges == nullptr && capacity > 0) return badArgument(error, "ranges is NULL with a capacity");
        // Cleared before the examination, because a bad patch returns before fillInfo: the caller
        // then finds zeros everywhere but in problem_offset.
        std::memset(info, 0, sizeof *info);
        patches::PatchExamination x;
        if (const zarvo_status status = examine(map, patch, patch_size, source, source_size, x, info->problem_offset, "", error);
            status != ZARVO_OK)
            return status;
        fillInfo(x, *info);
        // Written as they are split, so that a patch of a million records needs no second list.
        const std::uint32_t header = patches::copierHeaderSize(map);
        // Reused for each range; clearing keeps its memory, so it grows only to the largest split.
        std::vector<patches::SnesRange> pieces;
        std::size_t n = 0;
        for (const patches::ByteRange& range : x.ranges) {
            pieces.clear();
            patches::appendSnesRanges(range, map, pieces);
            for (const patches::SnesRange& piece : pieces) {
                // Writing stops at capacity but counting goes on: 5 pieces with a capacity of 2
                // fill ranges[0] and ranges[1] and give a count of 5.
                if (n < capacity) fillRange(piece, header, ranges[n]);
                ++n;
            }
        }
        *count = n;
        // count is already set here, so the caller learns the room needed even when the outcome is
        // an error.
        return listOutcome(error, n, capacity, "ranges");
    });
}

// Gives two flat lists: each conflict names its part of writers by first_writer and writer_count.
// Two conflicts of 2 and 3 patches give first_writer 0 and 2, and a total of 5 writers. Both lists
// are cut at their own capacity while the totals are counted in full.
zarvo_status zarvo_patch_conflicts(const zarvo_options* options, const zarvo_patch_input* patches, size_t patch_count,
                                   zarvo_conflict* conflicts, size_t conflict_capacity, size_t* conflict_count,
                                   zarvo_conflict_writer* writers, size_t writer_capacity, size_t* writer_count,
                                   zarvo_error* error) {
    return guarded(error, [&] {
        MapOptions map;
        if (const zarvo_status status = readMapOptions(options, map, error); status != ZARVO_OK) return status;
        if (patches == nullptr && patch_count > 0) return badArgument(error, "patches is NULL with a count");
        if (conflict_count == nullptr || writer_count == nullptr) return badArgument(error, "a count is NULL");
        if ((conflicts == nullptr && conflict_capacity > 0) || (writers == nullptr && writer_capacity > 0))
            return badArgument(error, "conflicts or writers is NULL with a capacity");
        // Both lists have one place per patch, so k is the index in the caller's array throughout,
        // and it is what the writers report.
        std::vector<patches::PatchExamination> examined(patch_count);
        std::vector<patches::PatchWrites> writes(patch_count);
        for (std::size_t k = 0; k < patch_count; ++k) {
            const zarvo_patch_input& p = patches[k];
            // The patches share the map and its registers, but each says for itself whether its
            // offsets count a copier header.
            MapOptions own = map;
            own.copierHeader = p.copier_header != 0;
            // There is no field to return the offset in; the message alone carries it.
            std::uint64_t ignored = 0;
            const std::string what = "patch " + std::to_string(k) + ": ";
            // The first patch that fails ends the call, before either total or any conflict is
            // written.
            if (const zarvo_status status =
                    examine(own, p.patch, p.patch_size, p.source, p.source_size, examined[k], ignored, what, error);
                status != ZARVO_OK)
                return status;
            writes[k] = {examined[k].ranges, patches::copierHeaderSize(own)};
        }
        // Conflicts are found in one common layout, whose header size can differ from that of a
        // single patch; the writers' offsets are converted back from it below.
        const std::uint32_t commonHeader = patches::commonHeaderSizeOf(map);
        std::size_t c = 0, w = 0;
        for (const patches::SnesConflict& found : patches::findSnesConflicts(writes, map)) {
            if (c < conflict_capacity) {
                fillRange(found.where, commonHeader, conflicts[c].range);
                // Taken before the inner loop moves w. As w also counts writers that did not fit,
                // first_writer can lie beyond writer_capacity when that list is cut.
                conflicts[c].first_writer = w;
                conflicts[c].writer_count = found.patches.size();
            }
            ++c;
            for (const std::size_t k : found.patches) {
                if (w < writer_capacity) {
                    const std::uint32_t own = writes[k].headerSize;
                    // The same place in the patch's own file, where its own header size shifts the
                    // offsets. The last byte is converted, not the end after it, since both
                    // offsets are inclusive.
                    writers[w] = {k, patches::offsetInPatchFile(found.where.fileBegin, commonHeader, own),
                                  patches::offsetInPatchFile(found.where.fileEnd - 1, commonHeader, own)};
                }
                ++w;
            }
        }
        *conflict_count = c;
        *writer_count = w;
        // Both totals are set before either outcome, so one call tells the room needed for both
        // lists. When both are too short, the conflicts are the ones reported.
        if (const zarvo_status status = listOutcome(error, c, conflict_capacity, "conflicts"); status != ZARVO_OK)
            return status;
        return listOutcome(error, w, writer_capacity, "writers");
    });
}

}  // extern "C"
