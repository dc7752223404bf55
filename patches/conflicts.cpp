// Conflicts by a sweep over the starts and ends of every patch's ranges.
#include "patches/conflicts.h"

#include <algorithm>

#include "patches/patch_reading.h"

namespace zarvo::patches {

// Puts each range's start and end on the common image's offsets, sorts them and walks them once,
// keeping the list of patches open at that point. Each stretch between two neighbouring edges with
// two or more patches open becomes a conflict. findSnesConflicts runs this sweep on a map's common
// image and splits each result into SNES ranges.
std::vector<Conflict> findConflicts(std::span<const PatchWrites> patches, std::uint32_t commonHeaderSize) {
    struct Edge {
        std::uint64_t at;
        std::size_t patch;
        bool starts;
    };
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        // With a common header of 512, a patch without one shifts by 512 and a patch with one by
        // 0; min keeps the unsigned subtraction from wrapping.
        const std::uint64_t shift = commonHeaderSize - std::min(patches[i].headerSize, commonHeaderSize);
        for (const ByteRange& r : patches[i].ranges) {
            edges.push_back({detail::saturatingAdd(r.begin, shift), i, true});
            edges.push_back({detail::saturatingAdd(r.end, shift), i, false});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });

    // A patch's own ranges neither touch nor overlap; the depth guards against ranges that
    // saturation at the top of the offsets made empty or joined.
    std::vector<Conflict> conflicts;
    std::vector<std::size_t> open;
    std::vector<unsigned> depth(patches.size(), 0);
    for (std::size_t k = 0; k < edges.size();) {
        const std::uint64_t at = edges[k].at;
        // All edges at one offset are taken before open is looked at, so their order in the sort
        // doesn't matter.
        for (; k < edges.size() && edges[k].at == at; ++k) {
            const std::size_t patch = edges[k].patch;
            const auto place = std::lower_bound(open.begin(), open.end(), patch);
            if (edges[k].starts) {
                if (depth[patch]++ == 0) open.insert(place, patch);
            } else if (depth[patch] > 0 && --depth[patch] == 0) {
                open.erase(place);
            }
        }
        // [0,10) and [5,15) give [5,10); a third patch opening at 8 would split that at 8.
        if (open.size() >= 2 && k < edges.size()) conflicts.push_back({{at, edges[k].at}, open});
    }
    return conflicts;
}

std::uint32_t commonHeaderSizeOf(const MapOptions& map) {
    MapOptions common = map;
    common.copierHeader = true;
    return copierHeaderSize(common);
}

std::vector<SnesConflict> findSnesConflicts(std::span<const PatchWrites> patches, const MapOptions& map) {
    MapOptions common = map;
    common.copierHeader = true;
    std::vector<SnesConflict> out;
    std::vector<SnesRange> pieces;
    for (Conflict& c : findConflicts(patches, copierHeaderSize(common))) {
        pieces.clear();
        appendSnesRanges(c.range, common, pieces);
        for (const SnesRange& piece : pieces) out.push_back({piece, c.patches});
    }
    return out;
}

}  // namespace zarvo::patches
