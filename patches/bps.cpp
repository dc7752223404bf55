// BPS: "BPS1", source size, target size, metadata size and metadata, then actions until the
// three CRC32s of the last 12 bytes. Each action is a number n: action n & 3 over (n >> 2) + 1
// bytes at the output's position.
#include <algorithm>
#include <cstring>

#include "patches/patch_reading.h"

namespace zarvo::patches::detail {

namespace {

// The values are the low two bits of an action's number, and they index both tables below.
enum Action : std::uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };
constexpr const char* kActionName[] = {"a SourceRead", "a TargetRead", "a SourceCopy", "a TargetCopy"};
// The two reads have no offset, hence the empty names; moveCursor is called for the copies alone.
constexpr const char* kOffsetName[] = {"", "", "a SourceCopy's relative offset", "a TargetCopy's relative offset"};

// A relative offset: a number m, m >> 1 forward, backward when m & 1, that moves a cursor
// which is kept from one copy to the next.
PatchError moveCursor(PatchCursor& in, std::uint64_t& cursor, Action action) {
    // Kept before the number is read, so that a problem points to its first byte.
    const std::size_t at = in.position();
    std::uint64_t m = 0;
    if (const PatchError e = in.number(m, kOffsetName[action]); !e.ok()) return e;
    const std::uint64_t distance = m >> 1;
    // m = 9 moves 4 back and m = 8 moves 4 forward. The test before the subtraction keeps the
    // cursor from wrapping below 0.
    if (m & 1) {
        if (distance > cursor) return problemAt(PatchProblem::OffsetOutOfRange, at, kOffsetName[action], 0);
        cursor -= distance;
    } else {
        // Catches only a sum that wraps around 64 bits. A cursor beyond the data passes here and
        // is refused by the caller's own range check.
        if (cursor + distance < cursor) return problemAt(PatchProblem::OffsetOutOfRange, at, kOffsetName[action], 1);
        cursor += distance;
    }
    return {};
}

}  // namespace

// One pass serves both uses: without image.bytes it checks the actions and collects the ranges
// they change, with it the target is built as well. The sizes are read first, because each bound
// below rests on them.
PatchError walkBps(std::span<const std::uint8_t> patch, PatchInfo& info, const TargetImage& image) {
    info.format = PatchFormat::Bps;
    PatchCursor in(patch, 0, 0);
    if (const PatchError e = readSizesAndFooter(patch, info, in); !e.ok()) return e;
    std::uint64_t metadataSize = 0;
    if (const PatchError e = in.number(metadataSize, "the metadata size"); !e.ok()) return e;
    // Checked before the range is formed, so its end stays inside the patch and the addition
    // cannot overflow.
    if (metadataSize > in.remaining())
        return problemAt(PatchProblem::CutShort, in.position(), "the metadata", metadataSize, in.remaining());
    info.metadata = {in.position(), in.position() + metadataSize};
    // Called only to move past the metadata; the bytes are not looked at.
    in.take(metadataSize);

    std::uint8_t* out = nullptr;
    const std::uint8_t* source = image.source.data();
    if (image.bytes) {
        // Must come before any copy: the bounds below use the patch's source size, not the size of
        // the image given.
        if (const PatchError e = checkSource(patch, info, image); !e.ok()) return e;
        image.bytes->assign(info.targetSize, 0);
        out = image.bytes->data();
    }

    RangeCollector written;
    std::uint64_t position = 0;
    std::uint64_t sourceCursor = 0;
    std::uint64_t targetCursor = 0;
    while (!in.atEnd()) {
        const std::size_t actionAt = in.position();
        std::uint64_t n = 0;
        if (const PatchError e = in.number(n, "an action"); !e.ok()) return e;
        const auto action = static_cast<Action>(n & 3);
        // At least 1, and too small to overflow: n = 19 is action 3, a TargetCopy, over (19 >> 2)
        // + 1 = 5 bytes.
        const std::uint64_t length = (n >> 2) + 1;
        const char* name = kActionName[action];
        // position never exceeds the target size, so the subtraction cannot wrap, while position +
        // length could with a huge length.
        if (length > info.targetSize - position)
            return problemAt(PatchProblem::WritesPastTarget, actionAt, name, std::max(position, info.targetSize),
                             info.targetSize);
        switch (action) {
        // The length is compared with the source size first, so that the subtraction after it
        // cannot wrap: with a source of 100 bytes, a length of 120 already fails there.
        case SourceRead:
            // The source's own bytes at the same place: nothing changes.
            if (length > info.sourceSize || position > info.sourceSize - length)
                return problemAt(PatchProblem::ReadsPastSource, actionAt, name, std::max(position, info.sourceSize),
                                 info.sourceSize);
            if (out) std::memcpy(out + position, source + position, static_cast<std::size_t>(length));
            break;
        case TargetRead: {
            const std::uint8_t* literal = in.take(length);
            if (!literal) return problemAt(PatchProblem::CutShort, actionAt, "a TargetRead's bytes", length, in.remaining());
            // Counted as written even where the bytes equal the source's, since the source may not
            // be at hand to compare.
            written.add(position, position + length);
            if (out) std::memcpy(out + position, literal, static_cast<std::size_t>(length));
            break;
        }
        case SourceCopy:
            if (const PatchError e = moveCursor(in, sourceCursor, action); !e.ok()) return e;
            // The same two steps as for a SourceRead, but from the cursor, which is independent of
            // the output's position.
            if (length > info.sourceSize || sourceCursor > info.sourceSize - length)
                return problemAt(PatchProblem::ReadsPastSource, actionAt, name, std::max(sourceCursor, info.sourceSize),
                                 info.sourceSize);
            // A copy from the same place changes nothing either.
            if (sourceCursor != position) written.add(position, position + length);
            if (out) std::memcpy(out + position, source + sourceCursor, static_cast<std::size_t>(length));
            // The cursor stays behind the bytes copied, so a following SourceCopy with offset 0
            // continues from there.
            sourceCursor += length;
            break;
        case TargetCopy:
            // Only the start needs a check: byte i is read at targetCursor + i, which stays below
            // position + i, where it is written.
            if (const PatchError e = moveCursor(in, targetCursor, action); !e.ok()) return e;
            // Each byte comes from one written before it; the two may overlap, which repeats.
            if (targetCursor >= position)
                return problemAt(PatchProblem::ReadsUnwrittenTarget, actionAt, name, targetCursor, position);
            written.add(position, position + length);
            // Byte by byte, as memcpy does not allow an overlap and memmove would not repeat. With
            // position 4, cursor 3 and length 5, byte 3 fills bytes 4 to 8.
            if (out)
                for (std::uint64_t i = 0; i < length; ++i) out[position + i] = out[targetCursor + i];
            targetCursor += length;
            break;
        }
        position += length;
        ++info.itemCount;
    }
    // Writing past the target was refused in the loop, so a difference here means that the actions
    // ended too early.
    if (position != info.targetSize)
        return problemAt(PatchProblem::ShortOfTarget, in.position(), "", position, info.targetSize);
    info.written = written.finish();
    // Only a target that was built can be checked; a patch that is merely read ends without this
    // step.
    if (image.bytes) return checkTarget(patch, info, *image.bytes);
    return {};
}

}  // namespace zarvo::patches::detail
