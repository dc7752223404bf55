// IPS patches read, applied and written: records, run-length records, truncation and every way to be broken.
#include <gtest/gtest.h>

#include "patches/ips_writer.h"
#include "patches/patch.h"
#include "tests/patches/patch_builder.h"

namespace zarvo::patches {
namespace {

using patchtest::Bytes;
using patchtest::IpsBuilder;
using patchtest::joined;
using patchtest::withoutLast;

// Builds a patch without IpsBuilder, whose constructor already writes the whole magic, so a test
// can hold a magic that is cut short.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(ipsPatch, recordsAndRunLengthRecordsWriteTheirBytes) {
    // The records are deliberately out of offset order, to show below that the ranges come back
    // sorted while the bytes still land where each record says.
    const Bytes patch = IpsBuilder().record(0x0F2C, {0x00}).run(0x8000, 0x100, 0xEA).record(0x10, {1, 2, 3}).end();
    PatchInfo info;
    ASSERT_TRUE(readPatch(patch, info).ok());
    EXPECT_EQ(info.format, PatchFormat::Ips);
    EXPECT_EQ(info.itemCount, 3u);
    // Ranges are half open: the run of 0x100 bytes at 0x8000 ends at 0x8100, which is also the
    // extent checked next.
    EXPECT_EQ(info.written, (std::vector<ByteRange>{{0x10, 0x13}, {0x0F2C, 0x0F2D}, {0x8000, 0x8100}}));
    EXPECT_EQ(info.extent, 0x8100u);
    EXPECT_FALSE(info.truncates);
    EXPECT_FALSE(info.hasSizes);

    // Neighbouring bytes differ by 7, so a byte copied to the wrong place fails the comparison.
    // The source is longer than the extent, so the target keeps its size.
    const Bytes source = patchtest::countingBytes(0x10000);
    Bytes expected = source;
    expected[0x0F2C] = 0x00;
    std::fill(expected.begin() + 0x8000, expected.begin() + 0x8100, 0xEA);
    expected[0x10] = 1, expected[0x11] = 2, expected[0x12] = 3;
    Bytes target;
    ASSERT_TRUE(applyPatch(patch, source, 1 << 20, target, info).ok());
    EXPECT_EQ(target, expected);
}

TEST(ipsPatch, overlappingRecordsJoinAndTheLaterOneWins) {
    // The first record covers 0x10 to 0x13 and the second 0x0 to 0x11, so they share 0x10 and
    // 0x11.
    const Bytes patch = IpsBuilder().record(0x10, {0xAA, 0xAA, 0xAA, 0xAA}).record(0x0, Bytes(0x12, 0x55)).run(0x14, 0, 0).end();
    PatchInfo info;
    ASSERT_TRUE(readPatch(patch, info).ok());
    // A run of no bytes writes nothing; ranges that touch are one.
    EXPECT_EQ(info.written, (std::vector<ByteRange>{{0x0, 0x14}}));
    Bytes target;
    ASSERT_TRUE(applyPatch(patch, Bytes(0x20, 0), 1 << 20, target, info).ok());
    // Both records write 0x11 and the second wins with 0x55; 0x12 belongs to the first alone and
    // keeps 0xAA.
    EXPECT_EQ(target[0x11], 0x55);
    EXPECT_EQ(target[0x12], 0xAA);
}

TEST(ipsPatch, recordsPastTheEndGrowTheFileWithZerosInTheGap) {
    const Bytes patch = IpsBuilder().record(0x20, {7, 8}).end();
    PatchInfo info;
    Bytes target;
    ASSERT_TRUE(applyPatch(patch, Bytes(0x10, 0xFF), 1 << 20, target, info).ok());
    // The last write is at 0x21, so the file grows to 0x22 bytes; 0x10 to 0x1F, which neither
    // source nor record supplies, stay zero.
    Bytes expected(0x22, 0);
    std::fill(expected.begin(), expected.begin() + 0x10, 0xFF);
    expected[0x20] = 7, expected[0x21] = 8;
    EXPECT_EQ(target, expected);
    // A record of no bytes reaches nothing.
    const Bytes empty = IpsBuilder().run(0x5000, 0, 0xEA).end();
    // The same target and info are passed again, so these checks also show that nothing of the
    // previous result remains in them.
    ASSERT_TRUE(applyPatch(empty, Bytes(0x10, 0xFF), 1 << 20, target, info).ok());
    EXPECT_EQ(target, Bytes(0x10, 0xFF));
    EXPECT_EQ(info.extent, 0u);
    // A larger file than the caller allows is refused before it is made.
    EXPECT_EQ(applyPatch(patch, Bytes(0x10, 0xFF), 0x21, target, info).problem, PatchProblem::TargetTooLarge);
}

TEST(ipsPatch, aSizeAfterTheEndMarkerCutsTheFile) {
    // The cut size follows the marker as three bytes, high byte first. The record at 0x4 lies
    // below it, so the patch stays valid.
    const Bytes patch = IpsBuilder().record(0x4, {1}).endTruncatingTo(0x8000);
    PatchInfo info;
    ASSERT_TRUE(readPatch(patch, info).ok());
    EXPECT_TRUE(info.truncates);
    EXPECT_EQ(info.truncatedSize, 0x8000u);
    Bytes target;
    ASSERT_TRUE(applyPatch(patch, Bytes(0x10000, 0x33), 1 << 20, target, info).ok());
    ASSERT_EQ(target.size(), 0x8000u);
    EXPECT_EQ(target[4], 1);
    EXPECT_EQ(target[0x7FFF], 0x33);
}

TEST(ipsPatch, brokenPatchesNameTheirProblemAndWhere) {
    struct Case {
        const char* what;
        Bytes patch;
        PatchProblem problem;
        // Where the failing item starts, not where the bytes run out: 5 is just after the magic, 8
        // just after a marker with no records, and 11 is 5 plus a one-byte record (3 offset, 2
        // size, 1 data).
        std::uint64_t offset;
    } cases[] = {
        {"no magic", bytes("PATC"), PatchProblem::UnknownFormat, 0},
        {"no records and no end", bytes("PATCH"), PatchProblem::NoEndMarker, 5},
        {"ends after a record", withoutLast(IpsBuilder().record(0x10, {1}).end(), 3), PatchProblem::NoEndMarker, 11},
        {"offset cut short", withoutLast(IpsBuilder().record(0x10, {}).end(), 6), PatchProblem::CutShort, 5},
        {"size cut short", withoutLast(IpsBuilder().record(0x10, {}).end(), 4), PatchProblem::CutShort, 5},
        {"data cut short", withoutLast(IpsBuilder().record(0x10, {1, 2, 3, 4}).end(), 5), PatchProblem::CutShort, 5},
        {"run cut short", withoutLast(IpsBuilder().run(0x10, 4, 0xEA).end(), 5), PatchProblem::CutShort, 5},
        {"one byte after the end", joined(IpsBuilder().end(), {0}), PatchProblem::BytesAfterEnd, 8},
        {"four bytes after the end", joined(IpsBuilder().endTruncatingTo(0x100), {0}), PatchProblem::BytesAfterEnd, 8},
        {"a record past the cut", IpsBuilder().record(0x4, {1}).record(0x100, {1, 2}).endTruncatingTo(0x101),
         PatchProblem::WritesPastTarget, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchInfo info;
        const PatchError e = readPatch(c.patch, info);
        EXPECT_EQ(e.problem, c.problem);
        EXPECT_EQ(e.offset, c.offset);
        // Filled beforehand so that the empty check below proves a failed apply clears the
        // caller's buffer.
        Bytes target{1, 2, 3};
        // The source and the size limit are ample, so the problem must come from the patch itself
        // and match what reading alone reported.
        EXPECT_EQ(applyPatch(c.patch, Bytes(0x200, 0), 1 << 20, target, info).problem, c.problem);
        EXPECT_TRUE(target.empty());
    }
}

TEST(ipsPatch, problemsReadAsSentences) {
    PatchInfo info;
    // A record at 0x10 announces 4 data bytes and holds 2, which gives the numbers in the
    // sentence.
    const Bytes cut{'P', 'A', 'T', 'C', 'H', 0, 0, 0x10, 0, 4, 0xAA, 0xBB};
    EXPECT_EQ(describeProblem(readPatch(cut, info)), "the patch ends inside a record's data (4 bytes needed, 2 left)");
    // The record writes 0x100 and 0x101, but a target of 0x101 (257) bytes ends at 0x100, so the
    // byte named is the first one outside, not the record's start.
    EXPECT_EQ(describeProblem(readPatch(IpsBuilder().record(0x100, {1, 2}).endTruncatingTo(0x101), info)),
              "a record writes byte $000101, past the end of the target (257 bytes)");
}

TEST(ipsWriter, oneRecordForEachChangeInTheOrderGiven) {
    // 0x0F2C is changed twice, so merging or sorting the changes would show in the bytes; applied
    // in order, the last value 0x0D stays.
    const ByteChange changes[] = {{0x0F2C, 0x00}, {0x8000, 0xEA}, {0x0F2C, 0x0D}};
    Bytes patch;
    ASSERT_TRUE(writeIpsPatch(changes, std::nullopt, patch).ok());
    EXPECT_EQ(patch, IpsBuilder().record(0x0F2C, {0x00}).record(0x8000, {0xEA}).record(0x0F2C, {0x0D}).end());
    PatchInfo info;
    Bytes target;
    ASSERT_TRUE(applyPatch(patch, Bytes(0x10000, 0xFF), 1 << 20, target, info).ok());
    EXPECT_EQ(target[0x0F2C], 0x0D);
}

// The offset 0x454F46 is spelled "EOF" in a record, so a reader would take it for the end marker.
// The writer begins at 0x454F45 instead and must therefore know the byte there.
TEST(ipsWriter, aChangeAtTheEndMarkersOffsetStartsOneByteEarlier) {
    struct Case {
        std::vector<ByteChange> changes;
        // What the file holds just before the marker's offset, or nullopt when the caller doesn't
        // know; an earlier change of that byte takes precedence.
        std::optional<std::uint8_t> fileByte;
        Bytes record;  // the bytes from $454F45
    } cases[] = {
        {{{kIpsEndMarkerOffset, 0x12}}, 0x99, {0x99, 0x12}},
        // An earlier change of the byte before is what the file then holds there.
        {{{kIpsEndMarkerOffset - 1, 0x34}, {kIpsEndMarkerOffset, 0x12}}, std::nullopt, {0x34, 0x12}},
        {{{kIpsEndMarkerOffset - 1, 0x34}, {kIpsEndMarkerOffset, 0x12}}, 0x99, {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        Bytes patch;
        ASSERT_TRUE(writeIpsPatch(c.changes, c.fileByte, patch).ok());
        PatchInfo info;
        // Large enough to contain the marker's offset, which is also why the limit below is 1 <<
        // 24: 0x460000 bytes would exceed 1 << 20.
        Bytes source(0x460000, 0x99);
        Bytes target;
        ASSERT_TRUE(applyPatch(patch, source, 1 << 24, target, info).ok());
        EXPECT_EQ(Bytes(target.begin() + kIpsEndMarkerOffset - 1, target.begin() + kIpsEndMarkerOffset + 1), c.record);
        // The value 0x99 alone could have come from the source; the two-byte range proves that the
        // patch writes the byte before as well.
        EXPECT_EQ(info.written.back(), (ByteRange{kIpsEndMarkerOffset - 1, kIpsEndMarkerOffset + 1}));
    }
}

TEST(ipsWriter, refusesWhatNoRecordCanHold) {
    Bytes patch;
    const ByteChange atMarker[] = {{0x10, 1}, {kIpsEndMarkerOffset, 0x12}};
    // With no file byte and no earlier change of 0x454F45, the writer can't fill the extra byte.
    // The result gives the zero-based index of the change it refused.
    const IpsWriteResult marker = writeIpsPatch(atMarker, std::nullopt, patch);
    EXPECT_EQ(marker.problem, IpsWriteProblem::EndMarkerOffset);
    EXPECT_EQ(marker.change, 1u);
    // A later change of the byte before comes too late: the record would undo it.
    const ByteChange late[] = {{kIpsEndMarkerOffset, 0x12}, {kIpsEndMarkerOffset - 1, 0x34}};
    EXPECT_EQ(writeIpsPatch(late, std::nullopt, patch).problem, IpsWriteProblem::EndMarkerOffset);
    // A record's offset has three bytes, so 0xFFFFFF is the highest and this is one past it. A
    // file byte is passed, so a missing one can't be the cause.
    const ByteChange far[] = {{0x1000000, 1}};
    EXPECT_EQ(writeIpsPatch(far, 0, patch).problem, IpsWriteProblem::OffsetTooLarge);
}

}  // namespace
}  // namespace zarvo::patches
