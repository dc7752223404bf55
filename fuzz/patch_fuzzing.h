// What the three patch fuzz targets share: one format's patch read, applied and split into SNES
// ranges, with the checks that must hold for whatever bytes come in.
//
// Input: a control byte (bits 0-3 the map, 9 and up taken modulo 9; bit 4 the copier header;
// bits 5-7 the size of an IPS patch's source, 0 or 256 << n bytes), then the patch after its
// magic, which the target puts in front. A UPS or BPS patch is tried as it comes and with its
// checksums made to hold: its own, then the source's for a source of the size it names (up
// to 64 KiB), then the target's, so that the reading and the applying go all the way through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/cartridge_maps.h"
#include "fuzz/fuzz_check.h"
#include "patches/crc32.h"
#include "patches/patch.h"
#include "patches/snes_ranges.h"

namespace zarvo::patches::fuzzing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes patternBytes(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 167 + (i >> 8));
    return out;
}

inline void putLittleEndian32(Bytes& patch, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) patch[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void fixPatchCrc(Bytes& patch) {
    putLittleEndian32(patch, patch.size() - 4, crc32(std::span(patch).first(patch.size() - 4)));
}

inline void checkRanges(const PatchInfo& info) {
    for (std::size_t i = 0; i < info.written.size(); ++i) {
        const ByteRange& r = info.written[i];
        FUZZ_CHECK(r.begin < r.end, "an empty range at %llu", static_cast<unsigned long long>(r.begin));
        FUZZ_CHECK(i == 0 || info.written[i - 1].end < r.begin, "range %zu touches or overlaps the one before", i);
    }
    if (info.written.empty()) return;
    const std::uint64_t end = info.written.back().end;
    if (info.hasSizes) FUZZ_CHECK(end <= info.targetSize, "a range past the target size");
    if (info.format == PatchFormat::Ips) {
        FUZZ_CHECK(end <= info.extent, "a range past the furthest record");
        FUZZ_CHECK(!info.truncates || info.extent <= info.truncatedSize, "a record past the cut");
    }
}

// Each range splits into pieces that cover it exactly, in order.
inline void checkSnesRanges(const PatchInfo& info, const MapOptions& map) {
    std::vector<SnesRange> pieces;
    const std::size_t count = std::min<std::size_t>(info.written.size(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        const ByteRange& r = info.written[i];
        pieces.clear();
        appendSnesRanges(r, map, pieces);
        std::uint64_t at = r.begin;
        for (const SnesRange& p : pieces) {
            FUZZ_CHECK(p.fileBegin == at && p.fileEnd > p.fileBegin, "pieces do not follow each other");
            FUZZ_CHECK(!p.hasAddress() || p.snesLast >= p.snesFirst, "a piece that runs backwards");
            at = p.fileEnd;
        }
        FUZZ_CHECK(at == r.end, "the pieces stop short of the range's end");
    }
}

// What an applied patch made: every byte that differs from the source lies in a written range.
inline void checkApplied(const PatchInfo& info, std::span<const std::uint8_t> source, const Bytes& target) {
    if (info.hasSizes) {
        FUZZ_CHECK(target.size() == info.targetSize && source.size() == info.sourceSize, "sizes not as the patch says");
        FUZZ_CHECK(crc32(target) == info.targetCrc, "a result whose CRC32 was not checked");
    } else {
        const std::uint64_t size =
            info.truncates ? info.truncatedSize : std::max<std::uint64_t>(source.size(), info.extent);
        FUZZ_CHECK(target.size() == size, "an IPS result of %zu bytes", target.size());
    }
    std::size_t range = 0;
    const std::size_t common = std::min(source.size(), target.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (source[i] == target[i]) continue;
        while (range < info.written.size() && info.written[range].end <= i) ++range;
        FUZZ_CHECK(range < info.written.size() && info.written[range].begin <= i, "byte %zu changed outside the ranges", i);
    }
}

inline void tryPatch(const Bytes& patch, std::span<const std::uint8_t> source, const MapOptions& map, bool apply) {
    PatchInfo info;
    if (readPatch(patch, info).ok()) {
        checkRanges(info);
        checkSnesRanges(info, map);
    }
    if (!apply) return;
    Bytes target;
    if (applyPatch(patch, source, 1 << 20, target, info).ok()) {
        checkRanges(info);
        checkApplied(info, source, target);
    } else {
        FUZZ_CHECK(target.empty(), "a failed patch left a result");
    }
}

inline void fuzzPatch(const char* magic, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::uint8_t control = data[0];
    MapOptions map;
    map.map = static_cast<MapType>((control & 0x0F) % kMapTypeCount);
    map.copierHeader = (control & 0x10) != 0;
    Bytes patch(magic, magic + std::strlen(magic));
    patch.insert(patch.end(), data + 1, data + size);

    const bool footer = std::strcmp(magic, "PATCH") != 0;
    if (!footer) {
        const std::size_t sourceSize = (control >> 5) ? std::size_t{256} << (control >> 5) : 0;
        tryPatch(patch, patternBytes(sourceSize), map, true);
        return;
    }
    tryPatch(patch, {}, map, false);
    if (patch.size() < std::strlen(magic) + 12) return;
    fixPatchCrc(patch);
    PatchInfo info;
    if (!readPatch(patch, info).ok() || info.sourceSize > (1 << 16)) {
        tryPatch(patch, {}, map, false);
        return;
    }
    const Bytes source = patternBytes(static_cast<std::size_t>(info.sourceSize));
    putLittleEndian32(patch, patch.size() - 12, crc32(source));
    fixPatchCrc(patch);
    Bytes target;
    const PatchError e = applyPatch(patch, source, 1 << 20, target, info);
    if (e.problem == PatchProblem::TargetCrc) {
        putLittleEndian32(patch, patch.size() - 8, static_cast<std::uint32_t>(e.second));
        fixPatchCrc(patch);
    }
    tryPatch(patch, source, map, true);
}

}  // namespace zarvo::patches::fuzzing
