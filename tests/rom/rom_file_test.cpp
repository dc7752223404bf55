// The ROM file layer on real files: word reads, short files, paths that are no readable file.
#include "rom/detect.h"
#include "rom/rom_file.h"
#include "tests/rom/rom_file_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace zarvo {
namespace {

// Checks the reader against real files written into the fixture's temporary directory, from single
// words up to files of 5 GiB. The tests share one cycle: write a file, open it through the
// fixture's `reader`, compare size and contents, then close. `close()` returns true only when a
// file was open, so its result also shows what a refused open left behind. Two tests pass the open
// reader on to `detectRom`, which ties the real file size to the copier header and map type it
// reports.
TEST_F(romFile, readsLittleEndianWordsWithMissingBytesAsZero) {
    const fs::path path = write(dir / "five.bin", {0x34, 0x12, 0x78, 0x56, 0x9A});
    ASSERT_TRUE(reader.open(path.string().c_str()));
    EXPECT_EQ(reader.size(), 5u);
    struct Read {
        std::uint32_t offset;
        std::uint16_t word;
    };
    // In this order: a read past the end must not spoil the reads after it.
    const Read reads[] = {{0, 0x1234}, {1, 0x7812}, {4, 0x009A}, {5, 0}, {2, 0x5678},
                          {0x7FDC, 0}, {0xFFFFFFFF, 0}, {3, 0x9A56}};
    // At offset 4 only the low byte $9A exists, so the word is $009A. Offset $FFFFFFFF guards the
    // address of the second byte: if it wrapped to 0 in 32 bits, the word would come out as $3400
    // instead of 0.
    for (const Read& read : reads) EXPECT_EQ(readWord(reader, read.offset), read.word) << read.offset;
    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.close());
    EXPECT_EQ(reader.size(), 0u);
    EXPECT_EQ(readWord(reader, 0), 0u);
}

// The two files differ in both content and size, so a handle or a size kept from the first one
// would show.
TEST_F(romFile, openingClosesTheFileOpenBefore) {
    const fs::path first = write(dir / "first.bin", {0x11, 0x11});
    const fs::path second = write(dir / "second.bin", {0x22, 0x22, 0x22});
    ASSERT_TRUE(reader.open(first.string().c_str()));
    ASSERT_TRUE(reader.open(second.string().c_str()));
    EXPECT_EQ(readWord(reader, 0), 0x2222u);
    EXPECT_EQ(reader.size(), 3u);
    // A refused open also gives up the file that was open: reads then return 0 and `close()` finds
    // nothing to close.
    EXPECT_FALSE(reader.open((dir / "missing.bin").string().c_str()));
    EXPECT_EQ(readWord(reader, 0), 0u);
    EXPECT_FALSE(reader.close());
}

TEST_F(romFile, detectsThroughTheFileLayerWhateverTheSize) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint8_t fill;
        // Bases are offsets in the file, so a copier header moves them up by $200: $7FC0 becomes
        // $81C0 and $FFC0 becomes $101C0.
        std::vector<Header> headers;
        bool copierHeader;
        std::optional<MapType> mapType;
    };
    const Case cases[] = {
        {"empty", 0, 0xFF, {}, false, std::nullopt},
        {"one byte", 1, 0xFF, {}, false, std::nullopt},
        // $7FDC has bit 9 set, so these two count as headed as well.
        {"ends before the LoROM checksums", 0x7FDC, 0xFF, {}, true, std::nullopt},
        {"ends one byte into the LoROM complement", 0x7FDD, 0xFF, {}, true, std::nullopt},
        {"exactly $8000 bytes", 0x8000, 0x00, {{0x7FC0, 0x20}}, false, LoRom00},
        {"exactly $10000 bytes, HiROM header", 0x10000, 0x00, {{0xFFC0, 0x21}}, false, HiRom},
        {"copier header with nothing behind it", 0x200, 0xFF, {}, true, std::nullopt},
        {"copier header then a LoROM bank", 0x8200, 0x00, {{0x81C0, 0x30}}, true, LoRom80},
        {"4 MiB behind a copier header", 0x400200, 0x00, {{0x101C0, 0x31}}, true, HiRom},
        {"6 MiB", 0x600000, 0x00, {{0x7FC0, 0x30}}, false, ExLoRom},
    };
    for (const Case& c : cases) {
        const fs::path path = writeImage(c.name, c.size, c.fill, c.headers);
        ASSERT_TRUE(reader.open(path.string().c_str())) << c.name;
        EXPECT_EQ(reader.size(), c.size) << c.name;
        const DetectionResult result = detectRom(reader);
        EXPECT_EQ(result.copierHeader, c.copierHeader) << c.name;
        EXPECT_EQ(result.mapType, c.mapType) << c.name;
        EXPECT_TRUE(reader.close()) << c.name;
    }
}

TEST_F(romFile, onlyReadableRegularFilesOpen) {
    const fs::path rom = write(dir / "rom.smc", {0xCD, 0xAB});
    std::vector<PathCase> cases = {
        {"a regular file", [&] { return rom.string(); }, true},
        {"a directory", [&] { return dir.string(); }, false},
        {"a missing file", [&] { return (dir / "missing.smc").string(); }, false},
        {"a file removed after it was chosen",
         [&] {
             const fs::path gone = write(dir / "gone.smc", {1, 2});
             fs::remove(gone);
             return gone.string();
         },
         false},
        {"a file taken for a directory", [&] { return (rom / "inner.smc").string(); }, false},
        {"an empty path", [] { return std::string(); }, false},
    };
    // The cases only hold functions; each path is made when the loop below reaches its case, so
    // links and FIFOs do not exist before then.
    for (PathCase& c : platformPathCases(dir, rom)) cases.push_back(std::move(c));
    for (const PathCase& c : cases) {
        const std::string path = c.makePath();
        EXPECT_EQ(reader.open(path.c_str()), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(readWord(reader, 0), 0xABCDu) << c.what;
        }
        // Closing must succeed exactly when the open did, so a refused path leaves no file open
        // for the next case.
        EXPECT_EQ(reader.close(), c.opens) << c.what;
    }
    EXPECT_FALSE(reader.open(nullptr));
}

TEST_F(romFile, theCopierHeaderAndTheLargeMapsFollowTheRealSizeOfHugeFiles) {
    // A LoROM header at the unheaded location: only a size with bit 9 clear reaches it, and
    // every size here is above 4 MiB, so it reads as ExLoROM.
    struct Case {
        // 64 bits wide, because the last three sizes do not fit in 32: cut short, $100000200 would
        // become $200 and 4 GiB would become 0.
        std::uint64_t size;
        bool copierHeader;
        std::optional<MapType> mapType;
    };
    const Case cases[] = {
        {0xFFFF8000u, false, ExLoRom},
        {0xFFFFFFFFu, true, std::nullopt},
        {0x100000000u, false, ExLoRom},   // 4 GiB
        {0x100000200u, true, std::nullopt},
        {0x140000000u, false, ExLoRom},   // 5 GiB
    };
    // One file serves all cases. Each resize keeps its first $8000 bytes, so the header at $7FC0
    // stays in place and only the size changes.
    const fs::path path = writeImage("huge.smc", 0x8000, 0x00, {{0x7FC0, 0x20}});
    for (const Case& c : cases) {
        std::error_code error;
        fs::resize_file(path, c.size, error);  // sparse where the file system allows
        if (error) GTEST_SKIP() << "cannot make a file of " << c.size << " bytes: " << error.message();
        ASSERT_TRUE(reader.open(path.string().c_str()));
        EXPECT_EQ(reader.size(), c.size);
        const DetectionResult result = detectRom(reader);
        EXPECT_EQ(result.copierHeader, c.copierHeader) << c.size;
        EXPECT_EQ(result.mapType, c.mapType) << c.size;
        EXPECT_TRUE(reader.close());
    }
}

TEST_F(romFile, readsBlocksAndSaysWhyAnOpenFailed) {
    // Longer than 65536 bytes, so the block read below can start at an offset that needs more than
    // 16 bits.
    std::vector<std::uint8_t> content(70000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    const fs::path path = write(dir / "block.sfc", content);
    ASSERT_TRUE(reader.open(path.string().c_str()));
    EXPECT_EQ(reader.error(), 0);
    std::vector<std::uint8_t> block(40000, 0xEE);
    // 40000 bytes are asked for but only 4464 remain, and the count returned is what was really
    // read.
    EXPECT_EQ(reader.readBytes(65536, block.data(), block.size()), 70000u - 65536u);
    EXPECT_TRUE(std::equal(content.begin() + 65536, content.end(), block.begin()));
    // An offset equal to the size is already past the last byte, so nothing is read.
    EXPECT_EQ(reader.readBytes(70000, block.data(), 1), 0u);
    EXPECT_EQ(reader.error(), 0) << "the end of the file is no error";
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(reader.readBytes(0, block.data(), 1), 0u);

    EXPECT_FALSE(reader.open((dir / "missing.sfc").string().c_str()));
    EXPECT_NE(reader.error(), 0);
    // A missing file must stay distinguishable from a path that exists but is no regular file.
    EXPECT_NE(reader.error(), kRomNotRegularFile);
    EXPECT_TRUE(reader.open(path.string().c_str()));
    EXPECT_EQ(reader.error(), 0) << "a new open starts with no error";
}

}  // namespace
}  // namespace zarvo
