// The stand-in's registry store: keys and values in the configuration directory, their sizes, and damaged stores.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "settings/settings_store.h"
#include "standin_test.h"
#include "winsys.h"

namespace zarvo::standin {
namespace {

namespace fs = std::filesystem;

// A file that is absent or cannot be opened gives an empty string, just as an empty file does.
// Tests that need to tell these apart check the file's type or existence as well.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes in place through whatever stands at the path, so a symbolic link is followed and an
// existing file keeps its mode. The parent directory must be there already: a failed open is not
// reported.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Starts with a comment and a program key that holds no values. The tests rely on its exact bytes:
// they cut it at offsets, look for its first "]\n", append lines after its final newline and
// compare a protected store with it.
constexpr const char* kValidStore =
    "; kept\n\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n\n"
    "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n\"Options\"=dword:02300fe3\n\"LastConversion\"=\"808000\"\n";
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Mode 0500: execute stays so that files inside can still be reached by name, while the absent
// write bit stops entries from being created, renamed or removed.
constexpr fs::perms kReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec;

// Gives every test a temporary directory of its own and points the registry at a config directory
// inside it. The table tests also call TearDown() and SetUp() themselves between cases, so both
// must work more than once in the life of a fixture.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zarvo-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Only a path so far. The directory is not created here, because the first test checks
        // that opening the keys creates it.
        config_ = root_ / "config";
        test::reset();
        test::setRegistryDirectory(config_.string());
    }
    // Tests leave behind files of mode 0000 and directories of mode 0500, and nothing can be
    // removed from a directory without write permission. The owner's rights are therefore given
    // back before remove_all(). Errors go into an ignored code, as some entries, such as dangling
    // links, cannot be changed.
    void TearDown() override {
        test::reset();
        test::setRegistryDirectory("");
        std::error_code ignored;
        // The loop body runs before the iterator descends into the entry, so a directory has its
        // rights back by the time it is listed.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // The vendor key is a directory and the program key a file in it; Settings is a section within
    // that file. The path is worked out on each call, so it follows config_ when SetUp() has moved
    // it to a new root.
    fs::path storeFile() const { return config_ / "Kestrane" / "ZarvoAddress.conf"; }

    // The program's way to its key: Software opened, the three below it opened or created.
    LSTATUS openSettings(HKEY* settings, REGSAM access = KEY_ALL_ACCESS, std::vector<DWORD>* dispositions = nullptr) {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, access, &key);
        if (status != ERROR_SUCCESS) return status;
        for (const char* name : {"Kestrane", "ZarvoAddress", "Settings"}) {
            HKEY child = nullptr;
            DWORD disposition = 0;
            // The class parameter is a pointer to non-const char, which a string literal cannot be
            // passed to.
            char emptyClass[] = "";
            status = RegCreateKeyExA(key, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, access, nullptr, &child, &disposition);
            // The parent is closed before the status is looked at, so a failure at any level
            // leaves no handle open. On failure *settings is not assigned, which lets callers
            // check that their null key stayed null.
            RegCloseKey(key);
            if (status != ERROR_SUCCESS) return status;
            // Appended in the order Kestrane, ZarvoAddress, Settings. Software has no entry, being
            // opened and not created.
            if (dispositions) dispositions->push_back(disposition);
            key = child;
        }
        *settings = key;
        return ERROR_SUCCESS;
    }

    // The caller closes the handle. EXPECT_EQ is used because the ASSERT macros return without a
    // value and so do not compile in a function that returns one; after a failure the caller gets
    // a null key.
    HKEY settings(REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(openSettings(&key, access), ERROR_SUCCESS);
        return key;
    }

    // Reads "Options" of the valid store through the key, and sets a number of one byte there.
    void readOptionsAndSet(const char* name, BYTE value) {
        HKEY key = settings();
        DWORD options = 0, size = 4;
        EXPECT_EQ(RegQueryValueExA(key, "Options", nullptr, nullptr, reinterpret_cast<BYTE*>(&options), &size), ERROR_SUCCESS);
        EXPECT_EQ(options, 0x02300FE3u);
        // A REG_DWORD is stored low byte first, so a value of 7 becomes the bytes 07 00 00 00 and
        // the line dword:00000007 in the file.
        const BYTE number[4] = {value, 0, 0, 0};
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, number, 4), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }

    // A fresh start for the next case of a table, with a store file holding content.
    void startWithStore(const std::string& content) {
        // SetUp() makes a new root with a new name, so neither the modes nor the damaged copies of
        // the previous case carry over. The framework's own TearDown() then clears up after the
        // last case.
        TearDown();
        SetUp();
        fs::create_directories(storeFile().parent_path());
        writeFile(storeFile(), content);
    }

    // Lists whatever shares the vendor directory with the store, such as damaged copies or
    // temporary files that were not removed. A directory that is absent or cannot be listed gives
    // an empty list. The order is the file system's, so a test expecting several names has to sort
    // them.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(config_ / "Kestrane", ignored)) {
            if (entry.path().filename() != "ZarvoAddress.conf") names.push_back(entry.path().filename());
        }
        return names;
    }

    // config_ lies one level below root_, which leaves room beside it for files that the registry
    // must not touch.
    fs::path root_, config_;
};

// Opens the keys twice without setting a value: the first pass has to create all three levels and
// the file, the second has to find them.
TEST_F(RegistryTest, theFirstOpeningCreatesTheKeysAsAFileInTheConfigDirectory) {
    ASSERT_FALSE(fs::exists(config_));
    std::vector<DWORD> dispositions;
    HKEY key = nullptr;
    ASSERT_EQ(openSettings(&key, KEY_ALL_ACCESS, &dispositions), ERROR_SUCCESS);
    EXPECT_EQ(dispositions, (std::vector<DWORD>{REG_CREATED_NEW_KEY, REG_CREATED_NEW_KEY, REG_CREATED_NEW_KEY}));
    RegCloseKey(key);
    ASSERT_TRUE(fs::is_regular_file(storeFile()));
    EXPECT_EQ(test::registryFile("Kestrane", "ZarvoAddress"), storeFile().string());
    std::string text = readFile(storeFile());
    // The newlines on both sides make the search match a whole line, so a header with anything
    // before or after it would not pass.
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n"), std::string::npos) << text;
    // Private to the user, like the rest of their settings.
    EXPECT_EQ(fs::status(storeFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(config_ / "Kestrane").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(leftovers().empty());

    // openSettings() appends to the list, so without this the second pass would be compared with
    // six entries.
    dispositions.clear();
    ASSERT_EQ(openSettings(&key, KEY_ALL_ACCESS, &dispositions), ERROR_SUCCESS);
    EXPECT_EQ(dispositions, (std::vector<DWORD>{REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY}));
    RegCloseKey(key);
    // Names are found whatever their case, as in the registry.
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\kestrane\\ZARVOADDRESS\\settings", 0, KEY_READ, &again), ERROR_SUCCESS);
    RegCloseKey(again);
    // The variable still holds the handle closed above, so the null check that follows shows that
    // a failed open clears its output.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kestrane\\Other", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(again, nullptr);
}

// Sets a table of values in one run, then checks two things in the next: the line each one has in
// the file, and that the type and bytes come back unchanged.
TEST_F(RegistryTest, valuesKeepTheirTypeAndTheirExactBytesAcrossRuns) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
        const char* stored;  // the line in the file, when it reads as text
    };
    // A value gets the readable form only when that form can give back its exact bytes. E3 0F 30
    // 02 is a whole number, low byte first, and becomes dword:02300fe3. A string with no
    // terminator or with a tab, or a REG_DWORD of two bytes, is written as hex with its type
    // number: 1 for REG_SZ, 4 for REG_DWORD, b for REG_QWORD. The value with no name is written as
    // @.
    const Case cases[] = {
        {"Options", REG_DWORD, {0xE3, 0x0F, 0x30, 0x02}, "\"Options\"=dword:02300fe3"},
        {"X", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, "\"X\"=dword:ffffffff"},
        {"LastConversion", REG_SZ, {'$', '8', '0', ':', '8', '0', '0', '0', 0}, "\"LastConversion\"=\"$80:8000\""},
        {"Empty", REG_SZ, {0}, "\"Empty\"=\"\""},
        {"Quoted", REG_SZ, {'a', '"', '\\', 'b', 0}, "\"Quoted\"=\"a\\\"\\\\b\""},
        {"NoTerminator", REG_SZ, {'A', 'B'}, "\"NoTerminator\"=hex(1):41,42"},
        {"Tab", REG_SZ, {'a', '\t', 0}, "\"Tab\"=hex(1):61,09,00"},
        {"ShortNumber", REG_DWORD, {0x34, 0x12}, "\"ShortNumber\"=hex(4):34,12"},
        {"Binary", REG_BINARY, {}, "\"Binary\"=hex:"},
        {"Wide", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, "\"Wide\"=hex(b):01,02,03,04,05,06,07,08"},
        {"", REG_SZ, {'d', 0}, "@=\"d\""},
    };
    HKEY key = settings();
    for (const Case& c : cases) EXPECT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), ERROR_SUCCESS) << c.name;
    RegCloseKey(key);
    // Read after the close and before the reset, so the values must have reached the disk by the
    // time RegCloseKey() returned.
    std::string text = readFile(storeFile());
    test::reset();  // a new run
    key = settings(KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(text.find(std::string("\n") + c.stored + "\n"), std::string::npos) << text;
        // The longest value here takes 9 bytes, eight characters and a terminator, so 16 are
        // enough. The fill byte 0xAA occurs in none of the cases, so a size reported without the
        // bytes being copied would show.
        BYTE buffer[16];
        std::memset(buffer, 0xAA, sizeof buffer);
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), c.bytes);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, readingFollowsTheRegistrysSizeRules) {
    HKEY key = settings();
    // sizeof counts the terminator, so 7 bytes are stored for six characters, and 7 is the size
    // the queries below must report.
    const char text[] = "808000";
    const BYTE two[] = {0x34, 0x12};
    RegSetValueExA(key, "LastConversion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegSetValueExA(key, "Y", 0, REG_BINARY, two, sizeof two);

    // Too small a buffer: ERROR_MORE_DATA, the size needed, and the buffer as it was.
    char small[4] = {'k', 'e', 'e', 'p'};
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "LastConversion", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(std::string(small, 4), "keep");
    // No buffer: just the size.
    size = 0;
    DWORD type = 0;
    // The name is written in another case than when it was set, so this also shows that value
    // names are matched without regard to case. A size of 0 is no error when there is no buffer to
    // fill.
    EXPECT_EQ(RegQueryValueExA(key, "lastconversion", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // A shorter value fills the low bytes of a 4-byte buffer and says how many it filled.
    BYTE four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = sizeof four;
    EXPECT_EQ(RegQueryValueExA(key, "Y", nullptr, &type, four, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ((std::vector<BYTE>(four, four + 4)), (std::vector<BYTE>{0x34, 0x12, 0xEE, 0xEE}));
    // Missing, and misused.
    size = sizeof four;
    // The size is both input and output. The query before left 2 in it, hence the reset to the
    // buffer's real capacity.
    EXPECT_EQ(RegQueryValueExA(key, "X", nullptr, nullptr, four, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size says nothing of how much may be written, so the call is refused even
    // though the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "Y", nullptr, nullptr, four, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    // A closed handle has to be recognised as such, by a query and by a second close alike.
    EXPECT_EQ(RegQueryValueExA(key, "Y", nullptr, nullptr, four, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Values live in the program's keys only.
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(software, "Stray", 0, REG_DWORD, four, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(software);
    // The file itself is writable here. The refusal comes from the access asked for when the
    // handle was opened.
    HKEY readOnly = settings(KEY_READ);
    EXPECT_EQ(RegSetValueExA(readOnly, "X", 0, REG_DWORD, four, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
}

// A store that does not read as one: kept beside it as it was, and the key starts empty and is saved again.
TEST_F(RegistryTest, aDamagedStoreIsKeptAsideAndItsKeyStartsAfresh) {
    const std::string valid = kValidStore;
    struct Case {
        const char* what;
        std::string content;
    };
    // Dropping 5 characters leaves the last line ending in "808 with no closing quote, and the cut
    // number has four digits, 0230, where eight belong. The binary case gives its length because
    // it begins with a NUL, which would end a C string at once. "options" repeats "Options", as
    // case does not count in names.
    const Case cases[] = {
        {"garbage", "this is no registry\n"},
        {"cut short in a line", valid.substr(0, valid.size() - 5)},
        {"cut short in a number", valid.substr(0, valid.find("02300fe3") + 4) + "\n"},
        {"a bad value", valid + "\"X\"=dword:1234567z\n"},
        {"empty", ""},
        {"binary", std::string("\0\x01\x02\n", 4)},
        {"another key's sections", "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n"},
        {"a value twice", valid + "\"options\"=dword:00000000\n"},
        {"a byte-order mark on garbage", "\xEF\xBB\xBFthis is no registry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithStore(c.content);
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        ASSERT_EQ(openSettings(&key), ERROR_SUCCESS);
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(storeFile().string() + ".damaged"), std::string::npos) << told;
        EXPECT_EQ(readFile(storeFile().string() + ".damaged"), c.content);
        DWORD size = 4;
        BYTE read[4];
        // Several cases still hold a good Options line ahead of the damage. It must not be found:
        // nothing is salvaged from a store that fails to read as a whole.
        EXPECT_EQ(RegQueryValueExA(key, "Options", nullptr, nullptr, read, &size), ERROR_FILE_NOT_FOUND);
        const BYTE number[4] = {1, 0, 0, 0};
        EXPECT_EQ(RegSetValueExA(key, "Options", 0, REG_DWORD, number, 4), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_NE(readFile(storeFile()).find("\"Options\"=dword:00000001\n"), std::string::npos);
        // One copy and nothing else: the save that followed must neither leave a temporary file
        // nor set the store aside a second time.
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"ZarvoAddress.conf.damaged"}));
    }
}

TEST_F(RegistryTest, aStoreDamagedAgainIsKeptBesideTheEarlierOnesWithoutOverwritingThem) {
    fs::create_directories(storeFile().parent_path());
    for (const char* garbage : {"first\n", "second\n", "third\n"}) {
        writeFile(storeFile(), garbage);
        // Starts a new run, so that the garbage just written is read from the disk.
        test::reset();
        testing::internal::CaptureStderr();
        RegCloseKey(settings());
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> kept = leftovers();
    // Directory order is not defined, so the names are sorted before the comparison. The first
    // copy gets no number and later ones count from 1, which puts "third" in .damaged.2.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"ZarvoAddress.conf.damaged", "ZarvoAddress.conf.damaged.1", "ZarvoAddress.conf.damaged.2"}));
    EXPECT_EQ(readFile(storeFile().string() + ".damaged"), "first\n");
    EXPECT_EQ(readFile(storeFile().string() + ".damaged.2"), "third\n");
}

// As an editor may leave it: a byte-order mark, CRLF line ends, a value in the program key itself.
TEST_F(RegistryTest, aStoreEditedByHandIsReadAndWhatItHoldsIsKept) {
    std::string edited = "\xEF\xBB\xBF" + std::string(kValidStore);
    // The first "]\n" ends the program key's header. Inserting between the bracket and its newline
    // puts the new line directly below the header, and the old newline then ends the inserted
    // line.
    edited.insert(edited.find("]\n") + 1, "\n\"Edited\"=dword:00000001");
    // Each insertion pushes the newline to at + 1, so the search resumes at at + 2. In "a\nb" the
    // newline at 1 becomes "\r\n" at 1 and 2, and the search goes on from 3. Resuming any earlier
    // would find the same newline for ever.
    for (std::size_t at = 0; (at = edited.find('\n', at)) != std::string::npos; at += 2) edited.insert(at, "\r");
    fs::create_directories(storeFile().parent_path());
    writeFile(storeFile(), edited);
    readOptionsAndSet("X", 7);
    std::string text = readFile(storeFile());
    // The search text has bare newlines, so it also shows that the saved file has gone back to LF
    // line ends around the value that was kept.
    EXPECT_NE(text.find("ZarvoAddress]\n\"Edited\"=dword:00000001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"X\"=dword:00000007\n"), std::string::npos) << text;
    EXPECT_TRUE(leftovers().empty());
}

// A store that can be read but not written gives keys that read and refuse to write, as read-only keys do.
TEST_F(RegistryTest, aReadOnlyStoreIsReadAndItsWritesAreRefused) {
    struct Case {
        const char* what;
        std::function<void()> protect;
    };
    // The first case leaves the directory writable, where a rename could replace the file whatever
    // its mode; the mode must be respected all the same. The lambdas ask for the paths when they
    // run, since startWithStore() changes the root for each case.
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
        startWithStore(kValidStore);
        c.protect();
        testing::internal::CaptureStderr();
        // The capture spans both runs, so the single line counted below covers the two together:
        // test::reset() must not cause the notice to be repeated.
        for (int run = 0; run < 2; ++run) {
            test::reset();
            HKEY key = settings();  // full access asked for, as the program asks
            DWORD options = 0, size = 4;
            EXPECT_EQ(RegQueryValueExA(key, "Options", nullptr, nullptr, reinterpret_cast<BYTE*>(&options), &size), ERROR_SUCCESS);
            EXPECT_EQ(options, 0x02300FE3u);
            const BYTE number[4] = {1, 0, 0, 0};
            // The refusal comes at the set and not at the close, which then has nothing to save
            // and succeeds.
            EXPECT_EQ(RegSetValueExA(key, "Options", 0, REG_DWORD, number, 4), ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;  // said once
        EXPECT_NE(told.find("read-only"), std::string::npos) << told;
        // Byte for byte, with its comment and blank lines, so the file was not even rewritten with
        // the same values.
        EXPECT_EQ(readFile(storeFile()), kValidStore);
        EXPECT_TRUE(leftovers().empty());
    }
}

// What cannot be read, or is damaged where nothing can be kept aside, is left as it is.
TEST_F(RegistryTest, aStoreThatCannotBeReadOrSetAsideIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> damage;
        LSTATUS status;
    };
    // ERROR_ACCESS_DENIED stands for a store that cannot be read as a file at all, ERROR_BADDB for
    // one that was read, made no sense and could not be set aside. In the last case the directory
    // would allow a rename, but a read-only file is still not moved.
    const Case cases[] = {
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, ERROR_ACCESS_DENIED},
        {"a directory in its place",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         },
         ERROR_ACCESS_DENIED},
        {"a FIFO in its place, which would wait for a writer",
         [](const fs::path& f) {
             fs::remove(f);
             ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
         },
         ERROR_ACCESS_DENIED},
        {"damaged in a read-only directory",
         [](const fs::path& f) {
             writeFile(f, "garbage\n");
             fs::permissions(f.parent_path(), kReadOnlyDirectory);
         },
         ERROR_BADDB},
        {"damaged and read-only",
         [](const fs::path& f) {
             // The content goes in first, because once the mode is 0444 an ordinary owner can no
             // longer open the file for writing.
             writeFile(f, "garbage\n");
             fs::permissions(f, kReadOnly);
         },
         ERROR_BADDB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithStore(kValidStore);
        c.damage(storeFile());
        // Only a regular file is read here: opening the FIFO would block until a writer came
        // along, and the test would hang.
        std::string before = fs::is_regular_file(storeFile()) ? readFile(storeFile()) : std::string();
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(openSettings(&key), c.status);
        EXPECT_EQ(key, nullptr);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
        if (fs::is_regular_file(storeFile())) {
            EXPECT_EQ(readFile(storeFile()), before);
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// Software needs no file behind it and so opens even here. The vendor key needs a directory, which
// is where the refusal must come.
TEST_F(RegistryTest, anUnwritableConfigDirectoryGivesSoftwareButNoNewKeys) {
    fs::create_directories(config_);
    fs::permissions(config_, kReadOnlyDirectory);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    HKEY vendor = nullptr;
    char emptyClass[] = "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegCreateKeyExA(key, "Kestrane", 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &vendor, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    RegCloseKey(key);
    EXPECT_FALSE(fs::exists(config_ / "Kestrane"));
}

// A key's name is a file name here: one that is a path names no key, and reaches no file beside the directory.
TEST_F(RegistryTest, aNameThatIsAPathOpensNothingOutsideTheConfigDirectory) {
    fs::create_directories(config_);
    // With a vendor as directory and a program as file, the key "..\outside" would turn into
    // config/../outside.conf, which is this very file.
    writeFile(root_ / "outside.conf", "not a store\n");
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
    HKEY key = nullptr;
    char emptyClass[] = "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExA(software, "..\\outside", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The backslash separates keys, while the slash is part of a key's name but would separate
    // directories in a path. The last name would stay within the directory, yet a "." is refused
    // as a key name too.
    for (const char* name : {"..\\outside", "../outside", "Kestrane\\.\\ZarvoAddress"}) {
        EXPECT_EQ(RegCreateKeyExA(software, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(key, nullptr);
    RegCloseKey(software);
    EXPECT_EQ(readFile(root_ / "outside.conf"), "not a store\n");
    // Counts the entries of the root, so a file created beside the config directory under any name
    // would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);  // that file and config
}

// Saving writes a new file of its own and renames it over the store: nothing that stands at a temporary name is
// written through or stops the save, and the new file keeps what the old one was.
TEST_F(RegistryTest, aSaveReplacesTheStoreWithANewFileThatKeepsItsModeAndOwner) {
    RegCloseKey(settings());
    fs::path other = root_ / "other-file";
    writeFile(other, "not the store\n");
    // A hard link shares its content with the other file, so a save that opened this name and
    // wrote to it would change other-file, which is read again at the end.
    fs::create_hard_link(other, storeFile().parent_path() / ".ZarvoAddress.conf.tmp");
    // The link points to nothing, so creating a file through it would make "nowhere" in the root.
    fs::create_symlink(root_ / "nowhere", storeFile().parent_path() / ".ZarvoAddress.conf.new-XXXXXX");
    // Begins like the temporary names without being one, so a clean-up that went by the common
    // prefix would wrongly delete it.
    writeFile(storeFile().parent_path() / ".ZarvoAddress.conf.backup", "the user's own\n");
    // Mode 0640 differs from the 0600 that a new store gets, so a save that did not carry the mode
    // over would show.
    fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only root may give a file away. For any other user the owner checks below compare the user's
    // own ids.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(storeFile().c_str(), 4321, 4322), 0);  // another user's, where the test may make one
    }
    struct stat before;
    ASSERT_EQ(stat(storeFile().c_str(), &before), 0);

    HKEY key = settings();
    const BYTE number[4] = {7, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "Options", 0, REG_DWORD, number, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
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

// The store belongs to one user and is written by another, whose replacement file could not be
// given the first one's owner. The save must then fail and leave the file as it is.
TEST_F(RegistryTest, aStoreOwnedByAnotherUserIsLeftAloneByOneWhoCannotKeepItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a store of another user's";
    RegCloseKey(settings());
    // mkdtemp() makes the root private to its owner, so the whole way down to the file is opened
    // up. What is left to stop the child is the ownership alone.
    for (const fs::path& open : {root_, config_, storeFile().parent_path(), storeFile()}) fs::permissions(open, fs::perms::all);
    ASSERT_EQ(chown(storeFile().c_str(), 4321, 4321), 0);
    std::string before = readFile(storeFile());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The rights are dropped in a child because the parent still needs root for its checks and
    // clean-up. The group goes first, since after setuid() the process may no longer change it.
    // The child leaves through _exit() so that it does not run the parent's exit handlers, and its
    // codes 2 to 5 tell which step went wrong.
    if (child == 0) {
        // Another user, who may write the file and its directory but cannot give a new file its owner.
        if (setgid(4400) != 0 || setuid(4400) != 0) _exit(2);
        test::reset();
        HKEY key = nullptr;
        if (openSettings(&key) != ERROR_SUCCESS) _exit(3);
        const BYTE number[4] = {7, 0, 0, 0};
        if (RegSetValueExA(key, "Options", 0, REG_DWORD, number, 4) != ERROR_SUCCESS) _exit(4);
        // The sense is reversed: setting the value succeeds, and it is the close that must report
        // that the save failed, so success here gives 5.
        _exit(RegCloseKey(key) == ERROR_SUCCESS ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat after;
    ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(readFile(storeFile()), before);
    EXPECT_TRUE(leftovers().empty());
}

// Covers a store kept elsewhere and linked into place: the values must go to the target while the
// link itself stays.
TEST_F(RegistryTest, aStoreThatIsASymbolicLinkIsReadAndWrittenWhereItPoints) {
    fs::path dotfiles = root_ / "dotfiles with spaces and \xC3\xBC";
    fs::create_directories(dotfiles);
    fs::create_directories(storeFile().parent_path());
    writeFile(dotfiles / "zarvo.conf", kValidStore);
    fs::create_symlink(dotfiles / "zarvo.conf", storeFile());
    readOptionsAndSet("Options", 7);
    // A rename over the link would have put a regular file in its place and left the target with
    // the old values.
    EXPECT_TRUE(fs::is_symlink(storeFile()));
    EXPECT_NE(readFile(dotfiles / "zarvo.conf").find("\"Options\"=dword:00000007\n"), std::string::npos);
    // The target's directory must hold just the store, so a temporary file made beside the target
    // has to be gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RegistryTest, twoInstancesWritingAtOnceKeepEveryValueAndAWholeFile) {
    // The store is created before the fork, so both children open an existing one and compete only
    // in writing.
    HKEY key = settings();
    RegCloseKey(key);
    constexpr int kWrites = 40;
    std::vector<pid_t> children;
    for (int instance = 0; instance < 2; ++instance) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::reset();
            HKEY own = nullptr;
            if (openSettings(&own) != ERROR_SUCCESS) _exit(2);
            for (int i = 0; i < kWrites; ++i) {
                // The instance number keeps the two sets apart, Value0_0 to Value0_39 and Value1_0
                // to Value1_39. A save that wrote just what its own process knew would drop values
                // of the other.
                std::string name = "Value" + std::to_string(instance) + "_" + std::to_string(i);
                DWORD value = static_cast<DWORD>(i);
                if (RegSetValueExA(own, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS) _exit(3);
                if (RegSetValueExA(own, "Shared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS) _exit(4);
            }
            _exit(RegCloseKey(own) == ERROR_SUCCESS ? 0 : 5);
        }
        children.push_back(pid);
    }
    // Waiting starts only once both children are running; waiting inside the loop above would run
    // them one after the other.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // There is no test::reset() before this: the parent had opened the store before the children
    // wrote to it and must still see their values.
    key = settings(KEY_READ);
    for (int instance = 0; instance < 2; ++instance) {
        for (int i = 0; i < kWrites; ++i) {
            std::string name = "Value" + std::to_string(instance) + "_" + std::to_string(i);
            DWORD value = 0, size = 4;
            EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS) << name;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    DWORD shared = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Shared", nullptr, nullptr, reinterpret_cast<BYTE*>(&shared), &size), ERROR_SUCCESS);
    // Both children set Shared to 39 last, so the result is the same whichever of them saves last.
    EXPECT_EQ(shared, static_cast<DWORD>(kWrites - 1));
    RegCloseKey(key);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RegistryTest, theConfigDirectoryFollowsTheBaseDirectoryRules) {
    // Copied into strings at once, because setenv() and unsetenv() may invalidate what getenv()
    // returned. The flag below keeps a variable that was set but empty apart from one that was not
    // set.
    std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Takes back the directory given in SetUp(), so that registryDirectory() has to work it out
    // from the environment.
    test::setRegistryDirectory("");
    setenv("HOME", root_.c_str(), 1);
    struct Case {
        const char* xdg;  // nullptr: unset
        std::string expected;
    };
    // An absolute XDG_CONFIG_HOME is used without its trailing slash. Unset or relative, it gives
    // way to .config below HOME.
    const Case cases[] = {
        {nullptr, root_.string() + "/.config"},
        {"/somewhere/else/", "/somewhere/else"},
        {"relative/dir", root_.string() + "/.config"},  // ignored, as the rules say
    };
    for (const Case& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        // An EXPECT, so that a failing case does not leave the test before the environment is put
        // back.
        EXPECT_EQ(test::registryDirectory(), c.expected) << (c.xdg ? c.xdg : "unset");
    }
    if (hadXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}

// ---- The program's settings on this store ----

bool sameSettings(const ConversionState& a, const ConversionState& b) {
    // The text is compared up to its terminator, so whatever lies behind it in the two states
    // plays no part.
    return a.mapType == b.mapType && a.layoutMode == b.layoutMode && a.copierHeader == b.copierHeader && a.windowX == b.windowX &&
           a.windowY == b.windowY && std::strcmp(a.lastConversionText, b.lastConversionText) == 0;
}

// The program loads and saves as it always does; what the store can do decides what is kept.
TEST_F(RegistryTest, theProgramsSettingsSurviveARunAndLoadWhateverStateTheStoreIsIn) {
    ConversionState saved;
    saved.mapType = HiRom;
    saved.layoutMode = SmallMode;
    saved.windowX = 100;
    saved.windowY = 80;
    std::strcpy(saved.lastConversionText, "C08000");
    const ConversionState startUp;
    // Differs from saved in the map type alone, which is how the last check tells which of the two
    // saves the store holds.
    ConversionState later = saved;
    later.mapType = ExHiRom;
    struct Case {
        const char* what;
        std::function<void()> fault;
        bool loads;
        // A reference to saved or startUp, both of which are declared before the table and outlive
        // it.
        const ConversionState& loaded;  // what the next start finds
        bool saves;  // the save at exit changes the store
        bool told;  // the stand-in says what went wrong
    };
    // A damaged store still loads, but with the start-up values, as its key starts afresh and can
    // be saved again. An unreadable one fails to load and keeps its content. A read-only one loads
    // what was saved and refuses the later save.
    const Case cases[] = {
        {"no fault", [] {}, true, saved, true, false},
        {"damaged", [this] { writeFile(storeFile(), readFile(storeFile()).substr(0, 40)); }, true, startUp, true, true},
        {"unreadable", [this] { fs::permissions(storeFile(), fs::perms::none); }, false, startUp, false, true},
        {"read-only", [this] { fs::permissions(storeFile(), fs::perms::owner_read); }, true, saved, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ConversionState fresh;
        ASSERT_TRUE(loadSettings(fresh));  // the first run creates the store
        ASSERT_TRUE(saveSettings(saved));
        c.fault();
        // Taken after the fault, so the comparison below shows what the later save did. An
        // unreadable file gives an empty string both times and counts as unchanged; the last load
        // shows what it really holds.
        std::string before = readFile(storeFile());
        test::reset();
        testing::internal::CaptureStderr();
        ConversionState state;
        EXPECT_EQ(loadSettings(state), c.loads);
        EXPECT_TRUE(sameSettings(state, c.loaded));
        // The result is not checked here, since the content of the file decides whether the save
        // took effect.
        saveSettings(later);
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!told.empty(), c.told) << told;
        EXPECT_EQ(readFile(storeFile()) != before, c.saves);
        test::reset();
        // Undoes the fault's mode, so that the content of the unreadable store can be loaded and
        // compared too.
        fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write);
        ConversionState again;
        ASSERT_TRUE(loadSettings(again));
        EXPECT_TRUE(sameSettings(again, c.saves ? later : saved));
    }
}

}  // namespace
}  // namespace zarvo::standin
