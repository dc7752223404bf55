// The stand-in's registry store: keys and values in the configuration directory, their sizes, and damaged stores.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarvo-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        config_ = root_ / "config";
        test::reset();
        test::setRegistryDirectory(config_.string());
    }
    void TearDown() override {
        test::reset();
        test::setRegistryDirectory("");
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path storeFile() const { return config_ / "Kestrane" / "ZarvoAddress.conf"; }

    // The program's way to its key: Software opened, the three below it opened or created.
    LSTATUS openSettings(HKEY* settings, REGSAM access = KEY_ALL_ACCESS, std::vector<DWORD>* dispositions = nullptr) {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, access, &key);
        if (status != ERROR_SUCCESS) return status;
        for (const char* name : {"Kestrane", "ZarvoAddress", "Settings"}) {
            HKEY child = nullptr;
            DWORD disposition = 0;
            char emptyClass[] = "";
            status = RegCreateKeyExA(key, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, access, nullptr, &child, &disposition);
            RegCloseKey(key);
            if (status != ERROR_SUCCESS) return status;
            if (dispositions) dispositions->push_back(disposition);
            key = child;
        }
        *settings = key;
        return ERROR_SUCCESS;
    }

    HKEY settings(REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(openSettings(&key, access), ERROR_SUCCESS);
        return key;
    }

    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(config_ / "Kestrane", ignored)) {
            if (entry.path().filename() != "ZarvoAddress.conf") names.push_back(entry.path().filename());
        }
        return names;
    }

    fs::path root_, config_;
};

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
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n"), std::string::npos) << text;
    // Private to the user, like the rest of their settings.
    EXPECT_EQ(fs::status(storeFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(config_ / "Kestrane").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(leftovers().empty());

    dispositions.clear();
    ASSERT_EQ(openSettings(&key, KEY_ALL_ACCESS, &dispositions), ERROR_SUCCESS);
    EXPECT_EQ(dispositions, (std::vector<DWORD>{REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY}));
    RegCloseKey(key);
    // Names are found whatever their case, as in the registry.
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\kestrane\\ZARVOADDRESS\\settings", 0, KEY_READ, &again), ERROR_SUCCESS);
    RegCloseKey(again);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kestrane\\Other", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(again, nullptr);
}

TEST_F(RegistryTest, valuesKeepTheirTypeAndTheirExactBytesAcrossRuns) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
        const char* stored;  // the line in the file, when it reads as text
    };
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
    std::string text = readFile(storeFile());
    test::reset();  // a new run
    key = settings(KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(text.find(std::string("\n") + c.stored + "\n"), std::string::npos) << text;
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
    EXPECT_EQ(RegQueryValueExA(key, "X", nullptr, nullptr, four, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Y", nullptr, nullptr, four, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    EXPECT_EQ(RegQueryValueExA(key, "Y", nullptr, nullptr, four, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Values live in the program's keys only.
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(software, "Stray", 0, REG_DWORD, four, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(software);
    HKEY readOnly = settings(KEY_READ);
    EXPECT_EQ(RegSetValueExA(readOnly, "X", 0, REG_DWORD, four, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
}

// Damaged stores: opening fails, and nothing the program then does writes over what is there.
TEST_F(RegistryTest, aStoreThatCannotBeReadOrWrittenIsNeverWrittenOver) {
    const std::string valid =
        "; kept\n\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]\n\n"
        "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n\"Options\"=dword:02300fe3\n\"LastConversion\"=\"808000\"\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> damage;
        LSTATUS status;
        bool readable;  // opening to read alone works
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& f) { writeFile(f, "this is no registry\n"); }, ERROR_BADDB, false},
        {"cut short in a line", [&](const fs::path& f) { writeFile(f, valid.substr(0, valid.size() - 5)); }, ERROR_BADDB, false},
        {"cut short in a number",
         [&](const fs::path& f) { writeFile(f, valid.substr(0, valid.find("02300fe3") + 4) + "\n"); }, ERROR_BADDB, false},
        {"empty", [](const fs::path& f) { writeFile(f, ""); }, ERROR_BADDB, false},
        {"binary", [](const fs::path& f) { writeFile(f, std::string("\0\x01\x02\n", 4)); }, ERROR_BADDB, false},
        {"another key's sections",
         [](const fs::path& f) { writeFile(f, "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n"); }, ERROR_BADDB, false},
        {"a value twice",
         [&](const fs::path& f) { writeFile(f, valid + "\"options\"=dword:00000000\n"); }, ERROR_BADDB, false},
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, ERROR_ACCESS_DENIED, false},
        {"a directory in its place", [](const fs::path& f) { fs::remove(f); fs::create_directory(f); }, ERROR_ACCESS_DENIED, false},
        {"read-only file", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); }, ERROR_ACCESS_DENIED, true},
        {"read-only directory",
         [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); }, ERROR_ACCESS_DENIED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        fs::create_directories(storeFile().parent_path());
        writeFile(storeFile(), valid);
        HKEY before = settings();  // a handle from before the damage
        c.damage(storeFile());
        std::string damaged = fs::is_regular_file(storeFile()) ? readFile(storeFile()) : std::string();

        HKEY key = nullptr;
        EXPECT_EQ(openSettings(&key), c.status);
        EXPECT_EQ(key, nullptr);
        const BYTE number[4] = {1, 0, 0, 0};
        EXPECT_NE(RegSetValueExA(before, "Options", 0, REG_DWORD, number, 4), ERROR_SUCCESS);
        DWORD size = 4;
        BYTE read[4];
        LSTATUS query = RegQueryValueExA(before, "Options", nullptr, nullptr, read, &size);
        EXPECT_EQ(query == ERROR_SUCCESS, c.readable);
        RegCloseKey(before);
        HKEY reader = nullptr;
        EXPECT_EQ(openSettings(&reader, KEY_READ) == ERROR_SUCCESS, c.readable);
        RegCloseKey(reader);

        if (fs::is_regular_file(storeFile())) {
            EXPECT_EQ(readFile(storeFile()), damaged);
        } else {
            EXPECT_TRUE(fs::is_directory(storeFile()));
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(RegistryTest, anUnwritableConfigDirectoryDeniesFullAccessToSoftware) {
    fs::create_directories(config_);
    fs::permissions(config_, fs::perms::owner_read | fs::perms::owner_exec);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(fs::exists(config_ / "Kestrane"));
}

TEST_F(RegistryTest, twoInstancesWritingAtOnceKeepEveryValueAndAWholeFile) {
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
                std::string name = "Value" + std::to_string(instance) + "_" + std::to_string(i);
                DWORD value = static_cast<DWORD>(i);
                if (RegSetValueExA(own, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS) _exit(3);
                if (RegSetValueExA(own, "Shared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS) _exit(4);
            }
            _exit(RegCloseKey(own) == ERROR_SUCCESS ? 0 : 5);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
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
    EXPECT_EQ(shared, static_cast<DWORD>(kWrites - 1));
    RegCloseKey(key);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RegistryTest, theConfigDirectoryFollowsTheBaseDirectoryRules) {
    std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    test::setRegistryDirectory("");
    setenv("HOME", root_.c_str(), 1);
    struct Case {
        const char* xdg;  // nullptr: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, root_.string() + "/.config"},
        {"/somewhere/else/", "/somewhere/else"},
        {"relative/dir", root_.string() + "/.config"},  // ignored, as the rules say
    };
    for (const Case& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(test::registryDirectory(), c.expected) << (c.xdg ? c.xdg : "unset");
    }
    if (hadXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}

// ---- The program's settings on this store ----

TEST_F(RegistryTest, theProgramsSettingsSurviveARunAndADamagedStoreGivesTheStartUpValues) {
    ConversionState saved;
    saved.mapType = HiRom;
    saved.layoutMode = SmallMode;
    saved.windowX = 100;
    saved.windowY = 80;
    std::strcpy(saved.lastConversionText, "C08000");
    ConversionState fresh;
    EXPECT_TRUE(loadSettings(fresh));  // the first run creates the store
    EXPECT_TRUE(fs::is_regular_file(storeFile()));
    EXPECT_TRUE(saveSettings(saved));
    test::reset();
    ConversionState loaded;
    EXPECT_TRUE(loadSettings(loaded));
    EXPECT_EQ(loaded.mapType, HiRom);
    EXPECT_EQ(loaded.layoutMode, SmallMode);
    EXPECT_EQ(loaded.windowX, 100);
    EXPECT_EQ(loaded.windowY, 80);
    EXPECT_STREQ(loaded.lastConversionText, "C08000");

    for (const std::function<void()>& damage : std::vector<std::function<void()>>{
             [&] { writeFile(storeFile(), readFile(storeFile()).substr(0, 40)); },
             [&] { fs::permissions(storeFile(), fs::perms::none); },
             [&] { fs::permissions(storeFile(), fs::perms::owner_read); },
         }) {
        damage();
        std::error_code ignored;
        std::string before = readFile(storeFile());
        test::reset();
        ConversionState state;
        EXPECT_FALSE(loadSettings(state));
        const ConversionState startUp;
        EXPECT_EQ(state.mapType, startUp.mapType);
        EXPECT_EQ(state.layoutMode, startUp.layoutMode);
        EXPECT_EQ(state.copierHeader, startUp.copierHeader);
        EXPECT_EQ(state.windowX, -1);
        EXPECT_STREQ(state.lastConversionText, "");
        EXPECT_FALSE(saveSettings(saved));
        EXPECT_EQ(readFile(storeFile()), before);
        fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write, ignored);
        writeFile(storeFile(), "");
        fs::remove(storeFile());
        test::reset();
        ConversionState again;
        ASSERT_TRUE(loadSettings(again));
        ASSERT_TRUE(saveSettings(saved));
    }
}

}  // namespace
}  // namespace zarvo::standin
