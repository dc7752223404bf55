// Fuzzes the settings store's reader: arbitrary bytes as the Linux store file, then a load, a save and loads again.
//
// The input is the whole store file. Its four values are first read raw through the registry
// calls, and what loadSettings must make of them (the start-up value for each one that cannot be
// read) is worked out from those bytes; the load must give exactly that. A store that does not
// read as one must be kept aside byte for byte and the settings start afresh. What the load wrote,
// and a save of what it loaded, must load again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/conversion.h"
#include "fuzz/fuzz_check.h"
#include "registry.h"
#include "settings/options.h"
#include "settings/settings_store.h"
#include "winsys.h"

namespace {

using namespace zarvo;

// The screen of the machine the store is loaded on; the window system is not needed here.
constexpr int kMaximizedWidth = 1936;
constexpr int kMaximizedHeight = 1056;

std::string g_root;
std::string g_storeFile;

std::string readAll(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return content;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return content;
}

void writeAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0, "cannot write %s", path.c_str());
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0, "cannot write %s", path.c_str());
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool samePersisted(const ConversionState& a, const ConversionState& b) {
    return a.mapType == b.mapType && a.layoutMode == b.layoutMode && a.copierHeader == b.copierHeader &&
           a.topMost == b.topMost && a.formatResults == b.formatResults && a.pcOnLeft == b.pcOnLeft &&
           a.lastEditedPc == b.lastEditedPc && a.windowX == b.windowX && a.windowY == b.windowY &&
           std::memcmp(a.lastConversionText, b.lastConversionText, sizeof a.lastConversionText) == 0;
}

bool loadFresh(ConversionState& state) {
    standin::registry::closeAllKeys();
    state = startupState();
    return loadSettings(state);
}

// A value read into a buffer of the given size, as the loader reads it.
bool queryRaw(HKEY key, const char* name, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    return RegQueryValueExA(key, name, nullptr, &type, buffer, &size) == ERROR_SUCCESS;
}

// What a load must give for the store as it stands: each value by the loading rules, the
// start-up value where it cannot be read. False when the settings key cannot be read at all.
bool expectedLoad(ConversionState& expected) {
    expected = startupState();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kestrane\\ZarvoAddress", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    HKEY settings = nullptr;
    const bool hasSettings = RegOpenKeyExA(key, "Settings", 0, KEY_READ, &settings) == ERROR_SUCCESS;
    RegCloseKey(key);
    expected.windowX = -1;
    expected.windowY = -1;
    std::memset(expected.lastConversionText, 0, sizeof expected.lastConversionText);
    if (!hasSettings) return true;  // created by the load, with nothing in it

    BYTE word[4] = {};
    const auto dword = [&] { return std::uint32_t{word[0]} | word[1] << 8 | word[2] << 16 | std::uint32_t{word[3]} << 24; };
    if (queryRaw(settings, "Options", word, 4)) unpackOptions(expected, dword());
    const std::uint32_t limits[2] = {kMaximizedWidth - 40u, kMaximizedHeight - 32u};
    std::int32_t* coordinates[2] = {&expected.windowX, &expected.windowY};
    const char* names[2] = {"X", "Y"};
    for (int i = 0; i < 2; ++i) {
        std::memset(word, 0, sizeof word);
        if (queryRaw(settings, names[i], word, 4) && dword() < limits[i]) *coordinates[i] = static_cast<std::int32_t>(dword());
    }
    BYTE text[256] = {};
    if (queryRaw(settings, "LastConversion", text, 255)) std::memcpy(expected.lastConversionText, text, sizeof text);
    RegCloseKey(settings);
    return true;
}

// Everything in the vendor directory: the store, a damaged one kept aside, a temporary file left behind.
void emptyVendorDirectory() {
    const std::string dir = g_root + "/Kestrane";
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && std::strcmp(entry->d_name, "..") != 0))
                ::unlink((dir + "/" + entry->d_name).c_str());
        }
        ::closedir(listing);
    }
}

void removeStore() {
    emptyVendorDirectory();
    ::rmdir((g_root + "/Kestrane").c_str());
    ::rmdir(g_root.c_str());
}

}  // namespace

// The one window-system call the store's loader makes besides the registry.
extern "C" int WINAPI GetSystemMetrics(int index) {
    if (index == SM_CXMAXIMIZED) return kMaximizedWidth;
    if (index == SM_CYMAXIMIZED) return kMaximizedHeight;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo-fuzz-store-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, "cannot create %s", pattern.c_str());
    g_root = pattern;
    FUZZ_CHECK(::mkdir((g_root + "/Kestrane").c_str(), 0700) == 0, "cannot create the vendor directory");
    g_storeFile = g_root + "/Kestrane/ZarvoAddress.conf";
    standin::registry::setConfigDirectory(g_root);
    std::atexit(removeStore);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    emptyVendorDirectory();
    writeAll(g_storeFile, data, size);
    standin::registry::closeAllKeys();
    const std::string input(reinterpret_cast<const char*>(data), size);

    ConversionState expected;
    const bool readable = expectedLoad(expected);
    // The first reading kept a store it could not read beside it, as it was, and left an empty one.
    const std::string damaged = readAll(g_storeFile + ".damaged");
    if (::access((g_storeFile + ".damaged").c_str(), F_OK) == 0) {
        FUZZ_CHECK(damaged == input, "the store kept aside differs from the damaged one");
        FUZZ_CHECK(samePersisted(expected, startupState()), "a damaged store gave settings");
    }
    ConversionState loaded;
    const bool opened = loadFresh(loaded);
    FUZZ_CHECK(opened == readable, "load reported %d for a store that reads: %d", opened, readable);
    if (!opened) {
        FUZZ_CHECK(samePersisted(loaded, startupState()), "a store that does not load changed the settings");
        FUZZ_CHECK(readAll(g_storeFile) == input, "a store that does not load was written over");
        return 0;
    }
    FUZZ_CHECK(samePersisted(loaded, expected), "loaded map %d layout %d at %d,%d, the rules give map %d layout %d at %d,%d",
               static_cast<int>(loaded.mapType), static_cast<int>(loaded.layoutMode), loaded.windowX, loaded.windowY,
               static_cast<int>(expected.mapType), static_cast<int>(expected.layoutMode), expected.windowX,
               expected.windowY);
    FUZZ_CHECK(loaded.lastConversionText[sizeof loaded.lastConversionText - 1] == '\0', "text not terminated");

    // What the load wrote (the start-up options, where they were missing) loads the same again.
    ConversionState again;
    FUZZ_CHECK(loadFresh(again), "the store no longer loads after a load");
    FUZZ_CHECK(samePersisted(again, loaded), "a second load differs from the first");

    // A save of what was loaded loads back.
    standin::registry::closeAllKeys();
    FUZZ_CHECK(saveSettings(loaded), "the loaded settings could not be saved");
    ConversionState saved;
    FUZZ_CHECK(loadFresh(saved), "the store no longer loads after a save");
    // The text is saved up to its terminator, and one too long for the read limit comes back empty.
    ConversionState wanted = loaded;
    const std::size_t length = std::strlen(loaded.lastConversionText);
    std::memset(wanted.lastConversionText + length, 0, sizeof wanted.lastConversionText - length);
    if (length >= 255) std::memset(wanted.lastConversionText, 0, sizeof wanted.lastConversionText);
    FUZZ_CHECK(samePersisted(saved, wanted), "the saved settings load differently");
    return 0;
}
