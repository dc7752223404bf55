// The ROM file layer and what only POSIX systems have: FIFOs, devices, links, modes, long paths.
#include "tests/rom/rom_file_fixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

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

// Tries both files as another user: 0 when the locked one is refused, 1 when it opens anyway,
// 2 when the readable one is refused too (the test then says nothing), 3 when the user
// could not be taken on.
int openAsUser(uid_t uid, gid_t gid, const fs::path& readable, const fs::path& locked) {
    const pid_t child = fork();
    if (child == 0) {
        // Root reads any file, so the child gives up root for good before it tries.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
        RomFile reader;
        if (!reader.open(readable.c_str()) || !reader.close()) _exit(2);
        _exit(reader.open(locked.c_str()) ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(romFile, fileWithoutReadPermissionCannotBeOpened) {
    const fs::path readable = write(dir / "open.smc", {1, 2});
    const fs::path locked = write(dir / "locked.smc", {1, 2});
    fs::permissions(locked, fs::perms::none);
    if (geteuid() != 0) {
        EXPECT_FALSE(reader.open(locked.string().c_str()));
        EXPECT_FALSE(reader.close());
        return;
    }
    // As root: the same, as the unprivileged user "nobody" in a child process.
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    const int outcome = openAsUser(uid, gid, readable, locked);
    if (outcome == 3) GTEST_SKIP() << "cannot switch to an unprivileged user here";
    if (outcome == 2) GTEST_SKIP() << "an unprivileged user cannot reach " << dir.string();
    EXPECT_EQ(outcome, 0) << "a file without read permission was opened";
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
        ASSERT_TRUE(reader.open(path.string().c_str())) << length;
        EXPECT_EQ(readWord(reader, 0), 0x5A00 | (length & 0xFF)) << length;
        EXPECT_TRUE(reader.close());
    }
    // Beyond what the file system takes: one name of 300 characters, a path of 5000.
    EXPECT_FALSE(reader.open((dir / std::string(300, 'n')).string().c_str()));
    EXPECT_FALSE(reader.open((dir.string() + std::string(5000, '/') + "x").c_str()));
    EXPECT_FALSE(reader.close());
}


TEST_F(romFile, aFailedOpenOrReadSaysWhy) {
    const fs::path rom = write(dir / "rom.smc", {1, 2});
    ASSERT_EQ(mkfifo((dir / "fifo.smc").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"a directory", dir.string(), EISDIR},
        {"a missing file", (dir / "missing.smc").string(), ENOENT},
        {"a file taken for a directory", (rom / "inner.smc").string(), ENOTDIR},
        {"a FIFO", (dir / "fifo.smc").string(), kRomNotRegularFile},
        {"a device", "/dev/null", kRomNotRegularFile},
        {"an empty path", "", ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(reader.open(c.path.c_str())) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
    }
    EXPECT_EQ(systemfile::describe(ENOENT), "No such file or directory");
    EXPECT_EQ(systemfile::describe(EISDIR), "Is a directory");
    // A regular file whose reads fail: the process's own memory, unmapped at address 0.
    if (!reader.open("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
    EXPECT_EQ(readWord(reader, 0), 0u);
    EXPECT_EQ(reader.error(), EIO);
}

// The path is swapped between a ROM and a FIFO while it is opened again and again: each open
// must come back at once, with the ROM or with nothing, never waiting for a writer.
TEST_F(romFile, aPathSwappedForAFifoWhileOpeningNeverBlocks) {
    const fs::path target = dir / "game.smc";
    const fs::path rom = write(dir / "rom.tmp", {0x34, 0x12, 0x56});
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path fifo = dir / "fifo.tmp";
        const fs::path link = dir / "link.tmp";
        while (!stop) {
            mkfifo(fifo.c_str(), 0600);
            ::rename(fifo.c_str(), target.c_str());
            ::link(rom.c_str(), link.c_str());
            ::rename(link.c_str(), target.c_str());
        }
    });
    int opened = 0, refused = 0;
    for (int i = 0; i < 100000 && (opened < 200 || refused < 200); ++i) {
        if (!reader.open(target.c_str())) {
            ++refused;
            continue;
        }
        ++opened;
        EXPECT_EQ(reader.size(), 3u);
        EXPECT_EQ(readWord(reader, 0), 0x1234u);
        reader.close();
    }
    stop = true;
    swapper.join();
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zarvo
