// The ROM file layer and what only POSIX systems have: FIFOs, devices, links, modes, long paths.
#include "tests/rom/rom_file_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zarvo {

std::vector<PathCase> platformPathCases(const fs::path& dir, const fs::path& rom) {
    std::vector<PathCase> cases;
    cases.push_back({"a FIFO",
                     [dir, rom] {
                         const fs::path fifo = dir / "fifo.smc";
                         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                         return fifo.string();
                     },
                     false});
    cases.push_back({"a character device", [] { return std::string("/dev/zero"); }, false});
    cases.push_back({"a symbolic link to a ROM",
                     [dir, rom] {
                         fs::create_symlink(rom, dir / "link.smc");
                         return (dir / "link.smc").string();
                     },
                     true});
    cases.push_back({"a symbolic-link loop",
                     [dir, rom] {
                         fs::create_symlink(dir / "loop-b", dir / "loop-a");
                         fs::create_symlink(dir / "loop-a", dir / "loop-b");
                         return (dir / "loop-a").string();
                     },
                     false});
    cases.push_back({"a dangling symbolic link",
                     [dir, rom] {
                         fs::create_symlink(dir / "nowhere", dir / "dangling.smc");
                         return (dir / "dangling.smc").string();
                     },
                     false});
    return cases;
}

namespace {

TEST_F(romFile, fileWithoutReadPermissionCannotBeOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const fs::path path = write(dir / "locked.smc", {1, 2});
    fs::permissions(path, fs::perms::none);
    EXPECT_FALSE(openRomFile(path.string().c_str()));
    EXPECT_FALSE(closeRomFile());
}

// Nested directories under base, so the whole path has exactly length characters.
fs::path pathOfLength(const fs::path& base, std::size_t length) {
    std::string path = base.string();
    while (length - path.size() > 201) {
        path += '/' + std::string(199, 'd');
        fs::create_directory(path);
    }
    path += '/' + std::string(length - path.size() - 1, 'f');
    return path;
}

TEST_F(romFile, longPathsAreOpenedWholeOrNotAtAll) {
    for (const std::size_t length : {259u, 260u, 261u, 300u, 1000u}) {
        const fs::path path = pathOfLength(dir, length);
        ASSERT_EQ(path.string().size(), length);
        write(path, {static_cast<std::uint8_t>(length & 0xFF), 0x5A});
        ASSERT_TRUE(openRomFile(path.string().c_str())) << length;
        EXPECT_EQ(readRomWord(0), 0x5A00 | (length & 0xFF)) << length;
        EXPECT_TRUE(closeRomFile());
    }
    // Beyond what the file system takes: one name of 300 characters, a path of 5000.
    EXPECT_FALSE(openRomFile((dir / std::string(300, 'n')).string().c_str()));
    EXPECT_FALSE(openRomFile((dir.string() + std::string(5000, '/') + "x").c_str()));
    EXPECT_FALSE(closeRomFile());
}

}  // namespace
}  // namespace zarvo
