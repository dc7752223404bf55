// IPS, UPS and BPS patches: what one changes, checked to its last byte, and its result on a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarvo::patches {

enum class PatchFormat : std::uint8_t { Ips, Ups, Bps };

// "IPS", "UPS", "BPS".
const char* formatName(PatchFormat format);

// Bytes [begin, end) of a file.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What makes a patch unusable. Each comes with the patch's byte offset where it shows.
enum class PatchProblem : std::uint8_t {
    None,
    UnknownFormat,         // neither "PATCH", "UPS1" nor "BPS1" at the start
    CutShort,              // the patch ends inside the item named
    NoEndMarker,           // IPS: the records run to the end without "EOF"
    BytesAfterEnd,         // IPS: after "EOF" neither nothing nor a 3-byte size
    NumberTooLarge,        // a UPS or BPS number beyond 64 bits
    OffsetOutOfRange,      // a BPS relative offset that moves its cursor before 0 or past 64 bits
    WritesPastTarget,      // bytes beyond the target size
    ReadsPastSource,       // BPS: source bytes beyond the source size
    ReadsUnwrittenTarget,  // BPS TargetCopy from a byte not yet written
    ShortOfTarget,         // UPS, BPS: the actions end before the target size is reached
    PatchCrc,              // the patch's own CRC32 does not hold
    SourceSize,            // the source is not the size the patch was made for
    SourceCrc,             // the source is not the file the patch was made for
    AlreadyApplied,        // UPS: the source is the patch's target
    TargetCrc,             // the result is not the file the patch makes
    TargetTooLarge,        // the target is larger than the caller allows
};

// A problem, where it is and the numbers its message names. ok() when there is none.
struct PatchError {
    PatchProblem problem = PatchProblem::None;
    std::uint64_t offset = 0;  // byte offset in the patch
    const char* item = "";     // what was being read or checked, as a noun phrase
    std::uint64_t first = 0;   // the numbers of the message, by problem
    std::uint64_t second = 0;

    bool ok() const { return problem == PatchProblem::None; }
};

// What is wrong, in words, without the offset: "the patch ends inside a record's data".
std::string describeProblem(const PatchError& error);

// What a patch says about itself and which bytes of the target it writes.
struct PatchInfo {
    PatchFormat format = PatchFormat::Ips;
    // IPS records, UPS hunks, BPS actions.
    std::uint64_t itemCount = 0;
    // Target bytes the patch can change, ascending, merged: IPS records and UPS bytes XORed
    // with anything but 0 as written; for BPS, every action but a copy of the source to the
    // same place.
    std::vector<ByteRange> written;
    // UPS and BPS: the sizes and CRC32s of source and target, and the patch's own CRC32
    // (checked: a patch whose CRC32 fails is refused).
    bool hasSizes = false;
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t sourceCrc = 0;
    std::uint32_t targetCrc = 0;
    std::uint32_t patchCrc = 0;
    // IPS: the end of the furthest record, and the size the file is cut to after the records
    // when the patch says so.
    std::uint64_t extent = 0;
    bool truncates = false;
    std::uint64_t truncatedSize = 0;
    // BPS: where the metadata is in the patch.
    ByteRange metadata;
};

// Reads a whole patch, of the format its first bytes name, and checks everything that can be
// checked without the source.
PatchError readPatch(std::span<const std::uint8_t> patch, PatchInfo& info);

// Applies a patch to source into target, after the checks of readPatch, and checks the source
// and the result against the patch's sizes and CRC32s. An IPS patch leaves the bytes past
// its records as the source has them, fills a gap past the source's end with zeros, and cuts
// the result where it says. A target larger than maxTargetSize is refused before anything is
// allocated for it.
PatchError applyPatch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                      std::uint64_t maxTargetSize, std::vector<std::uint8_t>& target, PatchInfo& info);

// The ranges where target differs from source, ascending: bytes that differ, and every byte
// past the source's end.
std::vector<ByteRange> differingRanges(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);

}  // namespace zarvo::patches
