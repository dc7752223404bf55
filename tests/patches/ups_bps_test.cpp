// UPS and BPS patches: their numbers, hunks and actions, checksums, and every way to be broken.
#include <gtest/gtest.h>

#include <limits>

#include "patches/patch.h"
#include "patches/patch_reading.h"
#include "tests/patches/patch_builder.h"

namespace zarvo::patches {
namespace {

using patchtest::BpsBuilder;
using patchtest::Bytes;
using patchtest::encodeNumber;
using patchtest::joined;
using patchtest::withFooter;

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

PatchError decode(const Bytes& bytes, std::uint64_t& value) {
    detail::PatchCursor in(bytes, 0, bytes.size());
    return in.number(value, "a number");
}

// A broken patch, the problem it must give and where; some only show when it is applied.
struct BrokenCase {
    const char* what;
    Bytes patch;
    PatchProblem problem;
    std::uint64_t offset;
    bool onlyWhenApplied;
};

void expectProblems(const std::vector<BrokenCase>& cases, const Bytes& source) {
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        PatchInfo info;
        const PatchError read = readPatch(c.patch, info);
        Bytes result;
        const PatchError applied = applyPatch(c.patch, source, 1 << 20, result, info);
        EXPECT_TRUE(!c.onlyWhenApplied || read.ok());
        const PatchError& e = c.onlyWhenApplied ? applied : read;
        EXPECT_EQ(e.problem, c.problem);
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(applied.problem, c.problem);
        EXPECT_TRUE(result.empty());
    }
}

TEST(patchNumbers, eachLengthStartsWhereTheShorterOnesEnd) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x80}},
        {1, {0x81}},
        {127, {0xFF}},
        {128, {0x00, 0x80}},
        {255, {0x7F, 0x80}},
        {16511, {0x7F, 0xFF}},
        {16512, {0x00, 0x00, 0x80}},
        {2113663, {0x7F, 0x7F, 0xFF}},
        {2113664, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encodeNumber(c.value), c.bytes);
        std::uint64_t value = 0;
        ASSERT_TRUE(decode(c.bytes, value).ok());
        EXPECT_EQ(value, c.value);
    }
    for (const std::uint64_t v : {std::uint64_t{1} << 32, std::uint64_t{1} << 63, kMax64 - 1, kMax64}) {
        std::uint64_t value = 0;
        ASSERT_TRUE(decode(encodeNumber(v), value).ok());
        EXPECT_EQ(value, v);
    }
}

TEST(patchNumbers, tooLargeOrUnendedNumbersAreRefused) {
    std::uint64_t value = 0;
    // One more than the largest: its last byte one higher.
    Bytes above = encodeNumber(kMax64);
    ++above.back();
    EXPECT_EQ(decode(above, value).problem, PatchProblem::NumberTooLarge);
    EXPECT_EQ(decode(Bytes(11, 0x00), value).problem, PatchProblem::NumberTooLarge);
    EXPECT_EQ(decode(Bytes{0x00, 0x7F}, value).problem, PatchProblem::CutShort);
    EXPECT_EQ(decode(Bytes{}, value).problem, PatchProblem::CutShort);
}

TEST(patchCrc32, knownChecksums) {
    const std::string_view digits = "123456789";
    const Bytes nine(digits.begin(), digits.end());
    EXPECT_EQ(crc32(nine), 0xCBF43926u);
    EXPECT_EQ(crc32({}), 0u);
    // In pieces as in one.
    const Bytes large = patchtest::countingBytes(1000, 3);
    const std::span<const std::uint8_t> all(large);
    EXPECT_EQ(crc32(all.subspan(13), crc32(all.first(13))), crc32(all));
}

// A source and a target that differs from it in a few places, grows, and shrinks.
struct UpsCase {
    const char* what;
    Bytes source;
    Bytes target;
    std::vector<ByteRange> differing;
};

std::vector<UpsCase> upsCases() {
    const Bytes source = patchtest::countingBytes(0x100);
    Bytes changed = source;
    changed[0x10] ^= 1;
    changed[0x11] ^= 0xFF;
    changed[0xFF] = 0;  // the last byte: the closing 00 falls past the end
    Bytes grown = source;
    grown.resize(0x140, 0);
    grown[0x120] = 9;
    Bytes shrunk(source.begin(), source.begin() + 0x80);
    shrunk[0] ^= 0x80;
    return {
        {"same size", source, changed, {{0x10, 0x12}, {0xFF, 0x100}}},
        {"grown", source, grown, {{0x120, 0x121}}},
        {"shrunk", source, shrunk, {{0, 1}}},
    };
}

TEST(upsPatch, hunksWriteExactlyTheBytesThatDiffer) {
    for (const UpsCase& c : upsCases()) {
        SCOPED_TRACE(c.what);
        const Bytes patch = patchtest::makeUps(c.source, c.target);
        PatchInfo info;
        ASSERT_TRUE(readPatch(patch, info).ok());
        EXPECT_EQ(info.format, PatchFormat::Ups);
        EXPECT_TRUE(info.hasSizes);
        EXPECT_EQ(info.sourceSize, c.source.size());
        EXPECT_EQ(info.targetSize, c.target.size());
        EXPECT_EQ(info.sourceCrc, crc32(c.source));
        EXPECT_EQ(info.targetCrc, crc32(c.target));
        EXPECT_EQ(info.written, c.differing);
        Bytes target;
        ASSERT_TRUE(applyPatch(patch, c.source, 1 << 20, target, info).ok());
        EXPECT_EQ(target, c.target);
    }
}

TEST(upsPatch, theSourceMustBeTheOneThePatchWasMadeFor) {
    const UpsCase c = upsCases()[0];
    const Bytes patch = patchtest::makeUps(c.source, c.target);
    PatchInfo info;
    Bytes target;
    Bytes other = c.source;
    other[3] ^= 1;
    Bytes longer = c.source;
    longer.push_back(0);
    struct Case {
        Bytes source;
        std::uint64_t maxSize;
        PatchProblem problem;
        std::uint64_t offset;
    } cases[] = {
        {other, 1 << 20, PatchProblem::SourceCrc, patch.size() - 12},
        {longer, 1 << 20, PatchProblem::SourceSize, 4},
        {c.target, 1 << 20, PatchProblem::AlreadyApplied, patch.size() - 8},
        {c.source, 0xFF, PatchProblem::TargetTooLarge, 4},
    };
    for (const Case& k : cases) {
        const PatchError e = applyPatch(patch, k.source, k.maxSize, target, info);
        EXPECT_EQ(e.problem, k.problem);
        EXPECT_EQ(e.offset, k.offset);
        EXPECT_TRUE(target.empty());
    }
}

TEST(upsPatch, brokenPatchesNameTheirProblemAndWhere) {
    const Bytes source = patchtest::countingBytes(0x40);
    const Bytes target(0x40, 0);
    auto ups = [&](std::uint64_t targetSize, std::vector<patchtest::UpsHunk> hunks) {
        return withFooter(patchtest::upsBody(0x40, targetSize, hunks), source, target);
    };
    Bytes damaged = patchtest::makeUps(source, target);
    damaged[6] ^= 1;
    Bytes unended = patchtest::upsBody(0x40, 0x40, {{0, {1, 2}}});
    unended.pop_back();
    Bytes wrongTarget = patchtest::upsBody(0x40, 0x40, {{0, {1}}});
    patchtest::appendLittleEndian32(wrongTarget, crc32(source));
    patchtest::appendLittleEndian32(wrongTarget, 0x12345678);
    patchtest::appendLittleEndian32(wrongTarget, crc32(wrongTarget));
    expectProblems({
        {"too short for its checksums", Bytes{'U', 'P', 'S', '1', 0x80, 0x80}, PatchProblem::CutShort, 6, false},
        {"a changed byte", damaged, PatchProblem::PatchCrc, damaged.size() - 4, false},
        {"sizes cut short", withFooter(Bytes{'U', 'P', 'S', '1', 0xC0}, source, target), PatchProblem::CutShort, 5, false},
        {"a hunk without its closing 00", withFooter(unended, source, target), PatchProblem::CutShort, 6, false},
        {"a skip past the end", ups(0x40, {{0x41, {}}}), PatchProblem::WritesPastTarget, 6, false},
        {"bytes past the end", ups(0x40, {{0x3F, {1, 2}}}), PatchProblem::WritesPastTarget, 6, false},
        {"a second hunk after the end", ups(0x40, {{0x3F, {1}}, {0, {1}}}), PatchProblem::WritesPastTarget, 9, false},
        {"a skip beyond 64 bits", withFooter(joined(patchtest::upsBody(0x40, 0x40, {}), Bytes(11, 0)), source, target),
         PatchProblem::NumberTooLarge, 6, false},
        {"the wrong result", wrongTarget, PatchProblem::TargetCrc, wrongTarget.size() - 8, true},
    }, source);
}

// The four actions over a source of 64 bytes, and the target they make, worked out by hand.
struct BpsExample {
    Bytes source = patchtest::countingBytes(64);
    Bytes target;
    Bytes patch;
};

BpsExample bpsExample() {
    BpsExample x;
    const Bytes& s = x.source;
    Bytes& t = x.target;
    t.insert(t.end(), s.begin(), s.begin() + 8);          // SourceRead 8: bytes 0-7 as they are
    t.insert(t.end(), {1, 2, 3});                         // TargetRead: 8-10
    t.insert(t.end(), s.begin() + 40, s.begin() + 45);    // SourceCopy 5 from 40: 11-15
    for (int i = 0; i < 6; ++i) t.push_back(t[8 + i]);    // TargetCopy 6 from 8: 16-21
    t.insert(t.end(), s.begin() + 25, s.begin() + 29);    // SourceCopy 4 from 45 - 20 = 25: 22-25
    t.push_back(0xAA);                                    // TargetRead: 26
    for (int i = 0; i < 5; ++i) t.push_back(0xAA);        // TargetCopy 5 from 26, over itself: 27-31
    t.insert(t.end(), s.begin() + 32, s.begin() + 36);    // SourceCopy 4 from 32 (29 + 3): the same place
    t.insert(t.end(), s.begin() + 36, s.begin() + 40);    // SourceRead 4: 36-39
    x.patch = BpsBuilder(64, 40, "made in a test")
                  .sourceRead(8)
                  .targetRead({1, 2, 3})
                  .sourceCopy(5, 40)
                  .targetCopy(6, 8)
                  .sourceCopy(4, -20)
                  .targetRead({0xAA})
                  .targetCopy(5, 26 - 14)
                  .sourceCopy(4, 3)
                  .sourceRead(4)
                  .finish(x.source, x.target);
    return x;
}

TEST(bpsPatch, everyActionMakesItsBytes) {
    const BpsExample x = bpsExample();
    PatchInfo info;
    ASSERT_TRUE(readPatch(x.patch, info).ok());
    EXPECT_EQ(info.format, PatchFormat::Bps);
    EXPECT_EQ(info.itemCount, 9u);
    EXPECT_EQ(info.sourceSize, 64u);
    EXPECT_EQ(info.targetSize, 40u);
    const std::string_view metadata(reinterpret_cast<const char*>(x.patch.data()) + info.metadata.begin,
                                    info.metadata.end - info.metadata.begin);
    EXPECT_EQ(metadata, "made in a test");
    // Reads and copies of the source at the same place change nothing.
    EXPECT_EQ(info.written, (std::vector<ByteRange>{{8, 32}}));
    Bytes target;
    ASSERT_TRUE(applyPatch(x.patch, x.source, 1 << 20, target, info).ok());
    EXPECT_EQ(target, x.target);
    // The exact bytes that differ, which only the source can tell.
    std::vector<ByteRange> differing;
    for (std::size_t i = 0; i < target.size(); ++i)
        if (target[i] != x.source[i]) {
            if (!differing.empty() && differing.back().end == i)
                ++differing.back().end;
            else
                differing.push_back({i, i + 1});
        }
    EXPECT_EQ(differingRanges(x.source, target), differing);
}

TEST(bpsPatch, differingRangesCountBytesPastTheSourcesEnd) {
    EXPECT_EQ(differingRanges(Bytes{1, 2, 3}, Bytes{1, 9, 3, 0, 0}), (std::vector<ByteRange>{{1, 2}, {3, 5}}));
    EXPECT_EQ(differingRanges(Bytes{1, 2, 3}, Bytes{1, 2, 9, 0}), (std::vector<ByteRange>{{2, 4}}));
    EXPECT_EQ(differingRanges(Bytes{1, 2, 3}, Bytes{1, 2}), (std::vector<ByteRange>{}));
}

TEST(bpsPatch, brokenPatchesNameTheirProblemAndWhere) {
    const BpsExample x = bpsExample();
    const Bytes& s = x.source;
    const Bytes t(16, 0);
    // The actions start after "BPS1", the two sizes and the empty metadata's size: at 7.
    auto bps = [&](std::uint64_t targetSize) { return BpsBuilder(64, targetSize); };
    Bytes damaged = x.patch;
    damaged[damaged.size() - 5] ^= 0x40;
    const Bytes cutLiteral = patchtest::withoutLast(bps(16).targetRead({1, 2, 3}).body(), 2);
    const Bytes wrongTarget = withFooter(patchtest::withoutLast(x.patch, 12), s, t);
    expectProblems({
        {"too short for its checksums", Bytes{'B', 'P', 'S', '1', 0x80}, PatchProblem::CutShort, 5, false},
        {"a changed byte", damaged, PatchProblem::PatchCrc, damaged.size() - 4, false},
        {"metadata cut short", withFooter(Bytes{'B', 'P', 'S', '1', 0xC0, 0x90, 0x85, 'a'}, s, t),
         PatchProblem::CutShort, 7, false},
        {"literal bytes cut short", withFooter(cutLiteral, s, t), PatchProblem::CutShort, 7, false},
        {"writes past the end", bps(16).sourceRead(8).targetRead(Bytes(9, 1)).finish(s, t), PatchProblem::WritesPastTarget, 8,
         false},
        {"reads past the source", bps(80).sourceRead(65).finish(s, t), PatchProblem::ReadsPastSource, 7, false},
        {"copies past the source", bps(16).sourceCopy(8, 60).finish(s, t), PatchProblem::ReadsPastSource, 7, false},
        {"copies from before the source", bps(16).sourceCopy(4, 8).sourceCopy(4, -13).finish(s, t),
         PatchProblem::OffsetOutOfRange, 10, false},
        {"copies from before the target", bps(16).targetRead({1}).targetCopy(4, -2).finish(s, t),
         PatchProblem::OffsetOutOfRange, 10, false},
        {"copies a byte not written yet", bps(16).targetRead({1, 2}).targetCopy(4, 2).finish(s, t),
         PatchProblem::ReadsUnwrittenTarget, 10, false},
        {"copies from the target first", bps(16).targetCopy(4, 0).finish(s, t), PatchProblem::ReadsUnwrittenTarget, 7,
         false},
        {"stops short of the target", bps(16).sourceRead(15).finish(s, t), PatchProblem::ShortOfTarget, 8, false},
        {"an action beyond 64 bits", withFooter(joined(bps(16).body(), Bytes(11, 0)), s, t), PatchProblem::NumberTooLarge, 7,
         false},
        {"a relative offset beyond 64 bits", withFooter(joined(bps(16).body(), joined({0x82}, Bytes(11, 0))), s, t),
         PatchProblem::NumberTooLarge, 8, false},
        {"the wrong result", wrongTarget, PatchProblem::TargetCrc, wrongTarget.size() - 8, true},
    }, s);
}

TEST(bpsPatch, theSourceMustBeTheOneThePatchWasMadeFor) {
    const BpsExample x = bpsExample();
    PatchInfo info;
    Bytes target;
    Bytes other = x.source;
    other[63] ^= 1;
    EXPECT_EQ(applyPatch(x.patch, other, 1 << 20, target, info).problem, PatchProblem::SourceCrc);
    EXPECT_EQ(applyPatch(x.patch, Bytes(x.source.begin(), x.source.end() - 1), 1 << 20, target, info).problem,
              PatchProblem::SourceSize);
    EXPECT_EQ(applyPatch(x.patch, x.source, 39, target, info).problem, PatchProblem::TargetTooLarge);
}

TEST(upsAndBps, anEmptyResultHasItsChecksumCheckedToo) {
    const Bytes source = patchtest::countingBytes(16);
    const Bytes claimed{1};  // the CRC32 of one byte, not of none
    for (const Bytes& patch : {withFooter(patchtest::upsBody(16, 0, {}), source, claimed),
                               BpsBuilder(16, 0).finish(source, claimed)}) {
        PatchInfo info;
        Bytes target;
        ASSERT_TRUE(readPatch(patch, info).ok());
        EXPECT_EQ(applyPatch(patch, source, 1 << 20, target, info).problem, PatchProblem::TargetCrc);
    }
}

}  // namespace
}  // namespace zarvo::patches
