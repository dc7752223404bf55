// The POSIX store of named values: the settings file in the configuration directory, what it keeps, and every way
// it can be found (damaged, read-only, not a file, behind a link, written by two at once).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "settings/settings_store.h"
#include "settings/value_store.h"
#include "tests/settings/same_settings.h"

namespace zarvo::valuestore {
namespace {

namespace fs = std::filesystem;

// Exercises a store of named, typed values that is kept as text in one file below XDG_CONFIG_HOME.
// The fixture gives each test a temporary directory of its own; a test puts a file there or lets
// the store make it, works through open, read, write and close, and then compares the file's text,
// its mode or its neighbours. Opening again after a close shows what a later run would find.
// Messages are captured from standard error, forked children play other instances, and some tests
// go through loadSettings and saveSettings to check the program's settings on top of the store.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and writes in place, so an existing file keeps its inode and mode, and a symbolic link
// is followed. Binary mode leaves NUL bytes and line ends as given.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The defaulted comparison covers the type, the length and the bytes, so a value that comes back
// with the right bytes but another type still fails.
struct Stored {
    std::uint32_t type = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const Stored&) const = default;
};

// Gives nothing both for a missing value and for one larger than room. size goes in as the room
// and comes back as the value's length. The 0xAA filling makes bytes that read reported but did
// not write stand out.
std::optional<Stored> readValue(Store* store, const char* name, std::uint32_t room = 64) {
    std::vector<unsigned char> buffer(room, 0xAA);
    std::uint32_t type = 0, size = room;
    if (!read(store, name, type, buffer.data(), size)) return std::nullopt;
    buffer.resize(size);
    return Stored{type, buffer};
}

// Lays the number out with the low byte first whatever the host's byte order: 0x02300FE3 becomes
// E3 0F 30 02, while the file shows it as dword:02300fe3.
void writeNumber(Store* store, const char* name, std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    write(store, name, kNumber, bytes, 4);
}

constexpr const char* kSection = "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n";
// As the earlier builds wrote it: the program key, then its Settings key with the values in name order.
constexpr const char* kEarlierStore =
    "; HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress and its subkeys. Every value keeps its registry type and size.\n\n"
    "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n\n"
    "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n"
    "\"LastConversion\"=\"808000\"\n\"Options\"=dword:02300fe3\n\"X\"=dword:00000064\n\"Y\"=dword:00000032\n";
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// The execute bit stays, since without it the files inside the directory could not be reached at
// all. Only making, renaming and removing entries is barred.
constexpr fs::perms kReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec;

class PosixStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarvo-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The directory is only named here, not made: the store has to create it itself unless a
        // test does so first.
        config_ = root_ / "config";
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        // Tests leave files and directories without permissions, which would stop the removal. An
        // entry gets its permissions back before the iterator steps into it, so locked directories
        // inside locked directories are reached too.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        // The iteration above yields only what lies below root_, so the root itself needs its own
        // call.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // The first two arguments of open become the directory and the file name; the third chooses
    // the section inside the file.
    fs::path storeFile() const { return config_ / "Kestrane" / "ZarvoAddress.conf"; }
    static Store* openSettings() { return open("Kestrane", "ZarvoAddress", "Settings"); }

    // A fresh start for the next case of a table, with a store file holding content.
    void startWithStore(const std::string& content) {
        // Runs the fixture's own steps by hand between the cases of one test: the permissions of
        // the previous case are lifted, its files removed, and root_ and config_ point to a new
        // directory. Paths taken from storeFile() before this call are stale afterwards.
        TearDown();
        SetUp();
        fs::create_directories(storeFile().parent_path());
        writeFile(storeFile(), content);
    }

    // Everything beside the store in its directory.
    std::vector<std::string> leftovers() const {
        // A missing directory gives an empty list, through the error code. Names are sorted
        // because a directory is listed in no fixed order.
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(config_ / "Kestrane", ignored)) {
            if (entry.path().filename() != "ZarvoAddress.conf") names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_, config_;
};

TEST_F(PosixStoreTest, theFirstSaveMakesAPrivateStoreInTheConfigDirectoryThatReadsBack) {
    Store* store = openSettings();
    ASSERT_NE(store, nullptr);
    // Opening alone already makes the directory, with access for its owner only. The file itself
    // appears only after a value has been written.
    EXPECT_EQ(fs::status(config_ / "Kestrane").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(readValue(store, "Options"));
    close(store);
    EXPECT_FALSE(fs::exists(storeFile()));  // nothing written, nothing made

    store = openSettings();
    writeNumber(store, "Options", 0x02300FE3);
    EXPECT_EQ(readValue(store, "options"), (Stored{kNumber, {0xE3, 0x0F, 0x30, 0x02}}));  // what was written, before the close
    close(store);
    // Compares the whole file: the heading comment, the program key without values, then its
    // Settings key. Code that changes any of this text changes what existing stores look like.
    EXPECT_EQ(readFile(storeFile()),
              "; HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress and its subkeys. Every value keeps its registry type and size.\n\n"
              "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n\n" +
                  std::string(kSection) + "\"Options\"=dword:02300fe3\n");
    EXPECT_EQ(fs::status(storeFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(leftovers().empty());
    store = openSettings();
    EXPECT_EQ(readValue(store, "OPTIONS"), (Stored{kNumber, {0xE3, 0x0F, 0x30, 0x02}}));  // names match whatever their case
    close(store);
}

TEST_F(PosixStoreTest, valuesKeepTheirTypeAndTheirExactBytesAcrossRuns) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<unsigned char> bytes;
        const char* stored;  // the line in the file
    };
    // A row decides how its line is written. Text in ASCII with its terminator is quoted, with
    // quotes and backslashes escaped; text with a byte such as 0xC9 or without a terminator falls
    // back to hex(1). A number is a dword only with four bytes, otherwise hex(4). Type 3 is plain
    // hex, type 11 is written in hexadecimal as hex(b), and the empty name becomes @.
    const Case cases[] = {
        {"Options", kNumber, {0xE3, 0x0F, 0x30, 0x02}, "\"Options\"=dword:02300fe3"},
        {"X", kNumber, {0xFF, 0xFF, 0xFF, 0xFF}, "\"X\"=dword:ffffffff"},
        {"LastConversion", kText, {'$', '8', '0', ':', '8', '0', '0', '0', 0}, "\"LastConversion\"=\"$80:8000\""},
        {"Empty", kText, {0}, "\"Empty\"=\"\""},
        {"Quoted", kText, {'a', '"', '\\', 'b', 0}, "\"Quoted\"=\"a\\\"\\\\b\""},
        {"Beyond ASCII", kText, {0xC9, '8', 0}, "\"Beyond ASCII\"=hex(1):c9,38,00"},
        {"NoTerminator", kText, {'A', 'B'}, "\"NoTerminator\"=hex(1):41,42"},
        {"ShortNumber", kNumber, {0x34, 0x12}, "\"ShortNumber\"=hex(4):34,12"},
        {"Binary", 3, {}, "\"Binary\"=hex:"},
        {"Wide", 11, {1, 2, 3, 4, 5, 6, 7, 8}, "\"Wide\"=hex(b):01,02,03,04,05,06,07,08"},
        {"", kText, {'d', 0}, "@=\"d\""},
    };
    Store* store = openSettings();
    // The Binary row has no bytes, so data() may be a null pointer here and goes with a size of 0.
    for (const Case& c : cases) write(store, c.name, c.type, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    close(store);
    std::string text = readFile(storeFile());
    store = openSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line ends on both sides demand a full line, so a longer line that merely contains
        // the expected text does not count.
        EXPECT_NE(text.find(std::string("\n") + c.stored + "\n"), std::string::npos) << text;
        EXPECT_EQ(readValue(store, c.name), (Stored{c.type, c.bytes}));
    }
    close(store);
}

TEST_F(PosixStoreTest, aValueIsReadWhenItFitsTheBufferAndAShorterOneSaysItsSize) {
    Store* store = openSettings();
    // sizeof text is 7, as it includes the terminator, and that terminator is stored as part of
    // the value.
    const unsigned char text[] = "808000", two[] = {0x34, 0x12};
    write(store, "LastConversion", kText, text, sizeof text);
    write(store, "Y", 3, two, sizeof two);
    close(store);
    store = openSettings();
    EXPECT_FALSE(readValue(store, "LastConversion", 6));  // seven bytes with the terminator
    EXPECT_EQ(readValue(store, "LastConversion", 7), (Stored{kText, {'8', '0', '8', '0', '0', '0', 0}}));
    // The filling shows that a two-byte value leaves the rest of a four-byte buffer untouched. A
    // caller who expects a whole number must therefore check size, and not just the result of
    // read.
    unsigned char four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    std::uint32_t type = 0, size = 4;
    EXPECT_TRUE(read(store, "Y", type, four, size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ((std::vector<unsigned char>(four, four + 4)), (std::vector<unsigned char>{0x34, 0x12, 0xEE, 0xEE}));
    EXPECT_FALSE(readValue(store, "X"));
    close(store);
}

// Only a file that cannot be read as this text at all is set aside: renamed, so that nothing is copied.
TEST_F(PosixStoreTest, aFileThatIsNoStoreAtAllIsRenamedAsideAndTheSettingsStartAfresh) {
    const std::string earlier = kEarlierStore;
    struct Case {
        const char* what;
        std::string content;
    };
    // Most rows add one flaw to a store that would otherwise load, so the flaw alone decides the
    // outcome. Strings with NUL bytes need their length spelled out, 17 and 6, because the plain
    // constructor would stop at the first NUL. The last row exceeds a mebibyte through its run of
    // 1048576 characters together with the text around it.
    const Case cases[] = {
        {"garbage before any section", "this is no store\n" + earlier},
        {"a value before any section", "\"Options\"=dword:00000000\n" + earlier},
        {"another program's section first", "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n" + earlier},
        {"NUL bytes", earlier + std::string("\"X\"=dword:0000\0\0\n", 17)},
        {"invalid UTF-8", earlier + "; caf\xE9\n"},
        {"a UTF-16 encoding", std::string("\xFF\xFE[\0H\0", 6)},
        {"larger than a mebibyte", earlier + "; " + std::string(1 << 20, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithStore(c.content);
        struct stat before;
        ASSERT_EQ(stat(storeFile().c_str(), &before), 0);
        // The capture covers just the opening, so the message about the renamed file must come
        // from there and not from the later save.
        testing::internal::CaptureStderr();
        Store* store = openSettings();
        std::string told = testing::internal::GetCapturedStderr();
        ASSERT_NE(store, nullptr);
        EXPECT_NE(told.find(storeFile().string() + ".damaged"), std::string::npos) << told;
        struct stat aside;
        ASSERT_EQ(stat((storeFile().string() + ".damaged").c_str(), &aside), 0);
        EXPECT_EQ(aside.st_ino, before.st_ino);  // the same file, renamed
        EXPECT_EQ(readFile(storeFile().string() + ".damaged"), c.content);
        // Several rows still contain a well-formed Options line, yet nothing is salvaged from a
        // file that is set aside.
        EXPECT_FALSE(readValue(store, "Options"));
        writeNumber(store, "Options", 1);
        close(store);
        EXPECT_NE(readFile(storeFile()).find("\"Options\"=dword:00000001\n"), std::string::npos);
        // The save that follows leaves the renamed file in place and adds no other file beside it.
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"ZarvoAddress.conf.damaged"}));
    }
}

TEST_F(PosixStoreTest, aHugeSparseStoreIsRenamedAsideWithoutBeingRead) {
    fs::create_directories(storeFile().parent_path());
    // The qualified name is needed: inside this namespace a plain open or close means the store's
    // own function.
    int fd = ::open(storeFile().c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file allocates no data on file systems with sparse files, so the test costs
    // little disk space. The shift is done in off_t because 2 << 30 does not fit a 32-bit int.
    ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);  // 2 GiB of nothing
    ::close(fd);
    testing::internal::CaptureStderr();
    Store* store = openSettings();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    close(store);
    EXPECT_EQ(fs::file_size(storeFile().string() + ".damaged"), std::uintmax_t{2} << 30);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"ZarvoAddress.conf.damaged"}));
    EXPECT_FALSE(fs::exists(storeFile()));  // nothing was written, so nothing was made
}

TEST_F(PosixStoreTest, aStoreDamagedAgainIsKeptBesideTheEarlierOnesWithoutOverwritingThem) {
    fs::create_directories(storeFile().parent_path());
    for (const char* garbage : {"first\n", "second\n", "third\n"}) {
        writeFile(storeFile(), garbage);
        testing::internal::CaptureStderr();
        // Opening is enough to set the file aside, and without a write no new one is made. Each
        // round therefore starts with no store, and the file aside from the latest round has the
        // highest number.
        close(openSettings());
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"ZarvoAddress.conf.damaged", "ZarvoAddress.conf.damaged.1", "ZarvoAddress.conf.damaged.2"}));
    EXPECT_EQ(readFile(storeFile().string() + ".damaged"), "first\n");
    EXPECT_EQ(readFile(storeFile().string() + ".damaged.2"), "third\n");
}

// As on Windows, where one bad value cannot spoil the others: the rest loads, and the line stays until the value is
// written again.
TEST_F(PosixStoreTest, aLineThatIsNoValueLosesOnlyItselfAndStaysUntilThatValueIsWritten) {
    // Three lines are bad: Y has two digits where a number takes eight, one name is never closed,
    // and Options2 ends in a letter that is no hexadecimal digit. The good lines stand before,
    // between and after them.
    const std::string store = std::string("[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n") + kSection +
                              "\"Options\"=dword:02300fe3\n\"X\"=dword:00000064\n\"Y\"=dword:32\n\"LastConversion\"=\"C08000\"\n"
                              "\"Unfinished\n\"Options2\"=dword:0000000g\n";
    startWithStore(store);
    testing::internal::CaptureStderr();
    ConversionState state;
    ASSERT_TRUE(loadSettings(state));
    std::string told = testing::internal::GetCapturedStderr();
    // One line of output covers all three bad lines, so a badly edited file does not flood
    // standard error.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(state.mapType, HiRom);
    EXPECT_EQ(state.layoutMode, ExpandedMode);
    EXPECT_EQ(state.windowX, 100);
    EXPECT_EQ(state.windowY, -1);  // only this one is lost
    EXPECT_STREQ(state.lastConversionText, "C08000");
    EXPECT_EQ(readFile(storeFile()), store);  // the load had nothing to write
    state.windowY = 40;
    ASSERT_TRUE(saveSettings(state));
    std::string saved = readFile(storeFile());
    // Y now reads 0x28, which is 40, at the place of its broken line. The search text spans the
    // neighbours, so it also proves that the order is kept and that the two other bad lines are
    // still there.
    EXPECT_NE(saved.find("\"X\"=dword:00000064\n\"Y\"=dword:00000028\n\"LastConversion\"=\"C08000\"\n\"Unfinished\n\"Options2\"=dword:0000000g\n"),
              std::string::npos)
        << saved;
}

// Whatever the file holds besides the program's four values stays as it was: keys below the program key (as an
// earlier build kept them), comments, a byte-order mark, CRLF line ends, another program's section.
TEST_F(PosixStoreTest, everythingBesideTheValuesWrittenStaysAsItWas) {
    // Mixes CRLF and LF line ends on purpose: a save that settled on one kind for the whole file
    // would change lines it has no business with.
    const std::string before =
        "\xEF\xBB\xBF; edited by hand\r\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\r\n\"Edited\"=dword:00000001\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\r\n\"Options\"=dword:02300fe3\r\n\"Note\"=\"mine\"\r\n\r\n"
        "; the settings of another day\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings\\Backup]\n"
        "\"Options\"=dword:00000fe7\n\"X\"=dword:00000010\n\n[HKEY_CURRENT_USER\\Software\\Someone\\Else]\n\"Y\"=dword:00000001\n";
    startWithStore(before);
    ConversionState state;
    ASSERT_TRUE(loadSettings(state));
    EXPECT_EQ(state.mapType, HiRom);
    EXPECT_EQ(state.windowX, -1);  // the backup's X is not the program's
    state.windowX = 10;
    state.windowY = 20;
    std::strcpy(state.lastConversionText, "808000");
    ASSERT_TRUE(saveSettings(state));
    std::string after = readFile(storeFile());
    std::string expected = before;
    // The text searched for is 15 characters long, line end included, so the new lines belong
    // right after Note: at the end of the section's values, ahead of the blank line. They take
    // over the CRLF of that section. Options gets no second line, as it is already there with the
    // same number.
    expected.replace(expected.find("\"Note\"=\"mine\"\r\n") + 15, 0, "\"X\"=dword:0000000a\r\n\"Y\"=dword:00000014\r\n\"LastConversion\"=\"808000\"\r\n");
    EXPECT_EQ(after, expected);
}

TEST_F(PosixStoreTest, aStoreAnEarlierBuildWroteLoadsAsItWasSaved) {
    startWithStore(kEarlierStore);
    ConversionState state;
    ASSERT_TRUE(loadSettings(state));
    EXPECT_EQ(state.mapType, HiRom);
    EXPECT_EQ(state.layoutMode, ExpandedMode);
    EXPECT_EQ(state.windowX, 100);
    EXPECT_EQ(state.windowY, 50);
    EXPECT_STREQ(state.lastConversionText, "808000");
    ASSERT_TRUE(saveSettings(state));
    // LastConversion comes before Options in this text although the program's new values are added
    // in another order. The exact match shows that existing lines are not sorted again.
    EXPECT_EQ(readFile(storeFile()), kEarlierStore);  // saved back unchanged, each value in its place
}

// A store that can be read but not written loads, and is left alone.
TEST_F(PosixStoreTest, aReadOnlyStoreIsReadAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> protect;
    };
    // The protections are functions because they must run after startWithStore has made the new
    // directory; each one asks for storeFile() at that moment.
    const Case cases[] = {
        {"a file of mode 0444", [this] { fs::permissions(storeFile(), kReadOnly); }},
        {"a read-only directory", [this] { fs::permissions(storeFile().parent_path(), kReadOnlyDirectory); }},
        {"a read-only config home", [this] {
             fs::permissions(storeFile().parent_path(), kReadOnlyDirectory);
             fs::permissions(config_, kReadOnlyDirectory);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithStore(kEarlierStore);
        c.protect();
        testing::internal::CaptureStderr();
        // Both runs try to write, yet one line in total is expected: the same process does not
        // repeat the message for the same store. The next case has a new directory and is told
        // again.
        for (int run = 0; run < 2; ++run) {
            Store* store = openSettings();
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(readValue(store, "Options"), (Stored{kNumber, {0xE3, 0x0F, 0x30, 0x02}}));
            writeNumber(store, "Options", 1);
            close(store);
        }
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;  // said once
        EXPECT_NE(told.find("read-only"), std::string::npos) << told;
        EXPECT_EQ(readFile(storeFile()), kEarlierStore);
        // A failed save must not leave a temporary file behind either.
        EXPECT_TRUE(leftovers().empty());
    }
}

// What cannot be read, or is damaged where nothing can be set aside, opens nothing and is left as it is.
TEST_F(PosixStoreTest, aStoreThatCannotBeReadOrSetAsideIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> damage;
    };
    const Case cases[] = {
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }},
        {"a directory in its place",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"a FIFO in its place, which would wait for a writer",
         [](const fs::path& f) {
             fs::remove(f);
             ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
         }},
        {"damaged in a read-only directory",
         [](const fs::path& f) {
             writeFile(f, "garbage\n");
             fs::permissions(f.parent_path(), kReadOnlyDirectory);
         }},
        {"damaged and read-only",
         [](const fs::path& f) {
             writeFile(f, "garbage\n");
             fs::permissions(f, kReadOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithStore(kEarlierStore);
        c.damage(storeFile());
        // Only a regular file is read, as reading the FIFO would block this test. A file without
        // permissions reads as an empty string both before and after.
        std::string before = fs::is_regular_file(storeFile()) ? readFile(storeFile()) : std::string();
        testing::internal::CaptureStderr();
        // Unlike the merely read-only store, these cases give a null pointer, so a caller must be
        // ready for an open that yields nothing.
        EXPECT_EQ(openSettings(), nullptr);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
        if (fs::is_regular_file(storeFile())) {
            EXPECT_EQ(readFile(storeFile()), before);
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// The store is opened once and looked at through that descriptor: a FIFO put in its place at any moment is never
// waited on, so no start hangs, nor holds the directory's lock against the other instances.
TEST_F(PosixStoreTest, aFifoSwappedInAndOutWhileStartingNeverHoldsUpAStart) {
    startWithStore(kEarlierStore);
    const fs::path fifo = root_ / "fifo", regular = root_ / "regular";
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;) {
            // rename replaces the target in one step, so the store's name stands for either the
            // FIFO or the regular file at each moment and is never missing. Both are prepared
            // under other names first.
            if (mkfifo(fifo.c_str(), 0600) == 0) rename(fifo.c_str(), storeFile().c_str());
            writeFile(regular, kEarlierStore);
            rename(regular.c_str(), storeFile().c_str());
        }
    }
    pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        // The default action of SIGALRM ends the process, so a start that hangs shows up below as
        // a child that did not exit normally.
        alarm(20);  // a start that waits on the FIFO ends here, and the test with it
        std::freopen("/dev/null", "w", stderr);
        // Until starts have met both the FIFO and the file a good many times.
        int fifos = 0, files = 0;
        // Which kind a start meets is left to chance, so the loop counts outcomes instead of
        // rounds. The upper bound ends it if one of the two hardly ever turns up, and the exit
        // code then reports that.
        for (int start = 0; start < 100000 && (fifos < 100 || files < 100); ++start) {
            ConversionState state;
            (loadSettings(state) ? files : fifos) += 1;
        }
        _exit(fifos >= 100 && files >= 100 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    // The swapper never ends by itself. It is reaped before the test returns, so that it no longer
    // creates files while TearDown removes the directory.
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a start hung, or never met the FIFO: " << status;
}

TEST_F(PosixStoreTest, anUnwritableConfigDirectoryOpensNothingAndSaysSo) {
    fs::create_directories(config_);
    // The configuration directory exists but takes no new entries, so the failure comes from
    // making the subdirectory for the store.
    fs::permissions(config_, kReadOnlyDirectory);
    testing::internal::CaptureStderr();
    EXPECT_EQ(openSettings(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot create"), std::string::npos);
    EXPECT_FALSE(fs::exists(config_ / "Kestrane"));
}

// Names become part of a path: one that is a path of its own reaches nothing outside the configuration directory.
TEST_F(PosixStoreTest, aNameThatIsAPathOpensNothing) {
    fs::create_directories(config_);
    // The bait for the paths below: from the configuration directory, ".." with "outside" would
    // lead exactly here, and so would "../../outside" from the subdirectory. As the content is no
    // store, opening it would rename it, which the checks at the end would notice.
    writeFile(root_ / "outside.conf", "not a store\n");
    struct Case {
        const char* vendor;
        const char* program;
        const char* key;
    };
    const Case cases[] = {{"..", "outside", "Settings"}, {"Kestrane", "../../outside", "Settings"}, {"Kestrane", ".", "Settings"},
                          {"Kes/trane", "ZarvoAddress", "Settings"}, {"Kestrane", "ZarvoAddress", "Settings\\..\\x"}, {"", "ZarvoAddress", "Settings"}};
    testing::internal::CaptureStderr();
    for (const Case& c : cases) EXPECT_EQ(open(c.vendor, c.program, c.key), nullptr) << c.vendor << " " << c.program << " " << c.key;
    // These names are refused without a message, unlike the faults of a real store file.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(root_ / "outside.conf"), "not a store\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);  // that file and config
    EXPECT_TRUE(fs::is_empty(config_));
}

// Saving writes a new file of its own and renames it over the store: nothing that stands at a temporary name is
// written through or stops the save, and the new file keeps what the old one was.
TEST_F(PosixStoreTest, aSaveReplacesTheStoreWithANewFileThatKeepsItsModeAndOwner) {
    startWithStore(kEarlierStore);
    fs::path other = root_ / "other-file";
    writeFile(other, "not the store\n");
    // This name shares its inode with other-file, so writing through it instead of replacing it
    // would change that file's content, which is compared below.
    fs::create_hard_link(other, storeFile().parent_path() / ".ZarvoAddress.conf.tmp");
    // A link to a file that does not exist: creating a file through it would put one outside the
    // store's directory.
    fs::create_symlink(root_ / "nowhere", storeFile().parent_path() / ".ZarvoAddress.conf.new-XXXXXX");
    writeFile(storeFile().parent_path() / ".ZarvoAddress.conf.backup", "the user's own\n");
    // Mode 0640 differs from the 0600 of a newly made store, so the comparison of modes can tell a
    // kept mode from the usual one.
    fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (geteuid() == 0) {
        // Only a privileged process can give a file away. The numbers need not belong to any
        // account, since ownership is stored as plain numbers.
        ASSERT_EQ(chown(storeFile().c_str(), 4321, 4322), 0);  // another user's, where the test may make one
    }
    struct stat before;
    ASSERT_EQ(stat(storeFile().c_str(), &before), 0);

    Store* store = openSettings();
    writeNumber(store, "Options", 7);
    close(store);
    struct stat after;
    ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(readFile(storeFile()).find("\"Options\"=dword:00000007\n"), std::string::npos);
    EXPECT_EQ(readFile(other), "not the store\n");
    // What stood at the temporary names is gone with the save; a file of the user's is not.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{".ZarvoAddress.conf.backup"}));
}

TEST_F(PosixStoreTest, aStoreOwnedByAnotherUserIsLeftAloneByOneWhoCannotKeepItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a store of another user's";
    startWithStore(kEarlierStore);
    // Access is opened on the whole path, so that missing permissions cannot be the reason why the
    // store stays unchanged. Only the owner remains as an obstacle.
    for (const fs::path& open : {root_, config_, storeFile().parent_path(), storeFile()}) fs::permissions(open, fs::perms::all);
    ASSERT_EQ(chown(storeFile().c_str(), 4321, 4321), 0);
    // The identity is changed in a child because a process that has given up root this way cannot
    // take it back, and the remaining tests still need it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user, who may write the file and its directory but cannot give a new file its owner.
        if (setgid(4400) != 0 || setuid(4400) != 0) _exit(2);
        std::freopen("/dev/null", "w", stderr);
        Store* store = openSettings();
        if (!store) _exit(3);
        writeNumber(store, "Options", 7);
        close(store);
        // Reaching this line means that the store did open for reading and that the refused save
        // did not end the process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat after;
    ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(readFile(storeFile()), kEarlierStore);
    EXPECT_TRUE(leftovers().empty());
}

// A dotfile kept elsewhere: read and written where the link points, and set aside there too when damaged, the link
// kept.
TEST_F(PosixStoreTest, aStoreThatIsASymbolicLinkIsReadWrittenAndSetAsideWhereItPoints) {
    // Spaces and a non-ASCII letter in the target path check that the link is followed with its
    // path taken literally.
    fs::path dotfiles = root_ / "dotfiles with spaces and \xC3\xBC";
    fs::create_directories(dotfiles);
    fs::create_directories(storeFile().parent_path());
    writeFile(dotfiles / "zarvo.conf", kEarlierStore);
    fs::create_symlink(dotfiles / "zarvo.conf", storeFile());
    Store* store = openSettings();
    EXPECT_EQ(readValue(store, "Options"), (Stored{kNumber, {0xE3, 0x0F, 0x30, 0x02}}));
    writeNumber(store, "Options", 7);
    close(store);
    EXPECT_TRUE(fs::is_symlink(storeFile()));
    EXPECT_NE(readFile(dotfiles / "zarvo.conf").find("\"Options\"=dword:00000007\n"), std::string::npos);
    // Only zarvo.conf is left in the target directory, so a temporary file used for the save is
    // gone from there as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);

    // The length of 8 keeps the leading NUL, which makes the file unreadable as a store. It is
    // written to the target directly, so the link is not involved in the damage.
    writeFile(dotfiles / "zarvo.conf", std::string("\0garbage", 8));
    testing::internal::CaptureStderr();
    store = openSettings();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    writeNumber(store, "Options", 8);
    close(store);
    EXPECT_TRUE(fs::is_symlink(storeFile()));
    // The damaged file stands beside the target rather than beside the link, and the save after it
    // makes a new target that the link still reaches.
    EXPECT_EQ(readFile(dotfiles / "zarvo.conf.damaged"), std::string("\0garbage", 8));
    EXPECT_NE(readFile(dotfiles / "zarvo.conf").find("\"Options\"=dword:00000008\n"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PosixStoreTest, twoInstancesWritingAtOnceKeepEveryValueAndAWholeFile) {
    // Has to stay at 256 or below, because the expected values further down put the number into a
    // single byte.
    constexpr int kWrites = 40;
    std::vector<pid_t> children;
    for (int instance = 0; instance < 2; ++instance) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kWrites; ++i) {
                // Opening and closing for each pair of values makes up to 80 saves interleave. A
                // save that wrote back only what its own instance had seen would drop names the
                // other had added in the meantime.
                Store* own = openSettings();
                if (!own) _exit(2);
                // The instance number in the name gives the two processes 40 names each with none
                // in common, so a missing name points to a lost save.
                writeNumber(own, ("Value" + std::to_string(instance) + "_" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i));
                writeNumber(own, "Shared", static_cast<std::uint32_t>(i));
                close(own);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Store* store = openSettings();
    for (int instance = 0; instance < 2; ++instance) {
        for (int i = 0; i < kWrites; ++i) {
            std::string name = "Value" + std::to_string(instance) + "_" + std::to_string(i);
            EXPECT_EQ(readValue(store, name.c_str()), (Stored{kNumber, {static_cast<unsigned char>(i), 0, 0, 0}})) << name;
        }
    }
    // Whichever instance saves last, that save is its final round, so the shared value is 39 in
    // either order.
    EXPECT_EQ(readValue(store, "Shared"), (Stored{kNumber, {kWrites - 1, 0, 0, 0}}));
    close(store);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PosixStoreTest, theStoreFollowsTheBaseDirectoryRules) {
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Points the fallback into the temporary directory, so that the cases without a usable
    // XDG_CONFIG_HOME do not touch the real configuration of whoever runs the tests.
    setenv("HOME", root_.c_str(), 1);
    struct Case {
        std::optional<std::string> xdg;  // none: unset
        fs::path expected;
    };
    // An absolute path is used, here with a trailing slash that must do no harm. An unset variable
    // and a relative path both lead to .config below HOME.
    const Case cases[] = {
        {std::nullopt, root_ / ".config"},
        {(root_ / "elsewhere/").string(), root_ / "elsewhere"},
        {"relative/dir", root_ / ".config"},  // ignored, as the rules say
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("unset"));
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        Store* store = openSettings();
        writeNumber(store, "Options", 1);
        close(store);
        EXPECT_TRUE(fs::is_regular_file(c.expected / "Kestrane" / "ZarvoAddress.conf"));
    }
    setenv("HOME", savedHome.c_str(), 1);
}

// ---- The program's settings on this store ----

// The program loads and saves as it always does; what the store can do decides what is kept.
TEST_F(PosixStoreTest, theProgramsSettingsSurviveARunAndLoadWhateverStateTheStoreIsIn) {
    ConversionState saved;
    saved.mapType = HiRom;
    saved.layoutMode = SmallMode;
    saved.windowX = 100;
    saved.windowY = 80;
    std::strcpy(saved.lastConversionText, "C08000");
    // A state nothing has been loaded into: it stands for the values a start falls back to when
    // the store offers none.
    const ConversionState startUp;
    ConversionState later = saved;
    later.mapType = ExHiRom;
    struct Case {
        const char* what;
        std::function<void()> fault;
        bool loads;
        // A reference, so the state it names has to outlive the table. saved and startUp are both
        // declared ahead of cases for that reason.
        const ConversionState& loaded;  // what the next start finds
        bool saves;  // the save at exit changes the store
        bool told;  // standard error says what went wrong
    };
    // The damaged row puts a value before the first section, so the whole file is set aside and
    // the save works on a new one. The unreadable row loads and saves nothing. The read-only row
    // loads the saved values but cannot replace them.
    const Case cases[] = {
        {"no fault", [] {}, true, saved, true, false},
        {"damaged", [this] { writeFile(storeFile(), "\"X\"=" + readFile(storeFile())); }, true, startUp, true, true},
        {"unreadable", [this] { fs::permissions(storeFile(), fs::perms::none); }, false, startUp, false, true},
        {"read-only", [this] { fs::permissions(storeFile(), fs::perms::owner_read); }, true, saved, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ConversionState fresh;
        ASSERT_TRUE(loadSettings(fresh));  // the first run makes the store
        ASSERT_TRUE(saveSettings(saved));
        c.fault();
        // For the unreadable row this is an empty string, and so is the second reading below; they
        // match, which counts as unchanged.
        std::string before = readFile(storeFile());
        testing::internal::CaptureStderr();
        ConversionState state;
        EXPECT_EQ(loadSettings(state), c.loads);
        EXPECT_TRUE(sameSettings(state, c.loaded));
        // The result is not checked here, since two of the rows cannot save. What counts is the
        // comparison of the file afterwards.
        saveSettings(later);
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!told.empty(), c.told) << told;
        EXPECT_EQ(readFile(storeFile()) != before, c.saves);
        // Restores access so that the last load sees the real content. This is what proves that
        // the unreadable store still held the earlier settings.
        fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write);
        ConversionState again;
        ASSERT_TRUE(loadSettings(again));
        EXPECT_TRUE(sameSettings(again, c.saves ? later : saved));
    }
}

}  // namespace
}  // namespace zarvo::valuestore
