// File offsets to SNES ranges: consecutive offsets stay one range while the map gives the next
// address (or, for video RAM words, the same one) in the same area.
#include "patches/snes_ranges.h"

#include <algorithm>

#include "core/memory_map.h"
#include "core/pc_to_snes.h"

namespace zarvo::patches {

namespace {

constexpr std::uint64_t kFileOffsetLimit = 0x1000000;  // offsets are 24-bit numbers
// Every map is one straight piece over each 32 KiB of ROM after the copier header, so a piece
// whose ends line up holds throughout: a test checks this against every offset of every map.
constexpr std::uint64_t kStraightBlock = 0x8000;

struct Place {
    AreaKind kind;
    std::string_view area;
    std::uint32_t snes;

    bool sameArea(const Place& other) const { return kind == other.kind && area == other.area; }
};

Place placeOf(std::uint64_t file, const MapOptions& options) {
    const MappingOutcome o = mapPcToSnes(static_cast<std::uint32_t>(file), options);
    return {o.kind, o.snesLabel, o.snesValue};
}

}  // namespace

std::uint32_t copierHeaderSize(const MapOptions& options) {
    const bool savestate = options.map == ZsnesRam || options.map == ZsnesVram;
    return options.copierHeader && !savestate ? snes::kCopierHeaderSize : 0;
}

void appendSnesRanges(const ByteRange& range, const MapOptions& options, std::vector<SnesRange>& out) {
    const std::uint64_t header = copierHeaderSize(options);
    std::uint64_t p = range.begin;
    while (p < range.end) {
        if (p < header) {
            const std::uint64_t end = std::min(header, range.end);
            out.push_back({p, end, AreaKind::NotApplicable, 0, 0, kCopierHeaderArea});
            p = end;
            continue;
        }
        if (p >= kFileOffsetLimit) {
            // Past the 24-bit offsets, joined to what the map left without an address before.
            if (!out.empty() && out.back().fileEnd == p && !out.back().hasAddress())
                out.back().fileEnd = range.end;
            else
                out.push_back({p, range.end, AreaKind::NotApplicable, 0, 0, notInRomOutcome(0).snesLabel});
            break;
        }
        const Place first = placeOf(p, options);
        const bool hasAddress = first.kind != AreaKind::NotApplicable;
        std::uint32_t last = first.snes;
        const std::uint64_t end = std::min(range.end, kFileOffsetLimit);
        std::uint64_t q = p + 1;
        while (q < end) {
            // The rest of q's block in one step when its last byte lies where a straight piece says.
            const std::uint64_t blockLast = std::min(header + ((q - header) / kStraightBlock + 1) * kStraightBlock, end) - 1;
            if (blockLast > q) {
                const Place far = placeOf(blockLast, options);
                if (far.sameArea(first) && (!hasAddress || far.snes == last + (blockLast - q + 1))) {
                    last = far.snes;
                    q = blockLast + 1;
                    continue;
                }
            }
            const Place next = placeOf(q, options);
            if (!next.sameArea(first) || (hasAddress && next.snes != last && next.snes != last + 1)) break;
            last = next.snes;
            ++q;
        }
        out.push_back({p, q, first.kind, hasAddress ? first.snes : 0, hasAddress ? last : 0, first.area});
        p = q;
    }
}

}  // namespace zarvo::patches
