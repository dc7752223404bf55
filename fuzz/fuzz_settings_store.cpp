// Fuzzes the settings store on POSIX systems: arbitrary bytes as the settings file, then a load, a save and loads
// again.
//
// The input is the whole file. What loadSettings must make of it (the start-up value for each value that cannot be
// read) is worked out from the section's lines as the file's reader gives them; the load must give exactly that. A
// file that cannot be read as a store must be set aside byte for byte and the settings start afresh. What the load
// wrote, and a save of what it loaded, must load again; and the save must leave every line it did not write as it
// was, in its place.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion.h"
#include "fuzz/fuzz_check.h"
#include "settings/options.h"
#include "settings/settings_store.h"
#include "settings/value_file.h"
#include "winsys.h"

namespace {

using namespace zarvo;

// The screen of the machine the store is loaded on; the window system is not needed here.
constexpr int kMaximizedWidth = 1936;
constexpr int kMaximizedHeight = 1056;
constexpr std::string_view kProgramKey = "HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress";
constexpr std::string_view kKey = "HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings";
constexpr const char* kWritten[] = {"Options", "X", "Y", "LastConversion"};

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
    state = startupState();
    return loadSettings(state);
}

// What a load must give for the section's values: each by the loading rules, the start-up value where it cannot
// be read.
ConversionState expectedLoad(std::string_view content) {
    ConversionState expected = startupState();
    int badLines = 0;
    const valuefile::Values values = valuefile::valuesOf(content, kKey, badLines);
    auto bytes = [&](const char* name, std::size_t room) -> const std::vector<unsigned char>* {
        auto found = values.find(std::string_view(name));
        return found != values.end() && found->second.data.size() <= room ? &found->second.data : nullptr;
    };
    auto number = [](const std::vector<unsigned char>& d) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < d.size(); ++i) n |= std::uint32_t{d[i]} << (8 * i);
        return n;
    };
    if (const auto* options = bytes("Options", 4)) unpackOptions(expected, number(*options));
    expected.windowX = -1;
    expected.windowY = -1;
    if (const auto* x = bytes("X", 4); x && number(*x) < kMaximizedWidth - 40u) expected.windowX = static_cast<std::int32_t>(number(*x));
    if (const auto* y = bytes("Y", 4); y && number(*y) < kMaximizedHeight - 32u) expected.windowY = static_cast<std::int32_t>(number(*y));
    std::memset(expected.lastConversionText, 0, sizeof expected.lastConversionText);
    if (const auto* text = bytes("LastConversion", 255)) std::memcpy(expected.lastConversionText, text->data(), text->size());
    return expected;
}

// The name of a value line, as it starts ("" when it is no value line of a name).
std::string_view nameOfLine(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == line.npos || line[first] != '"') return {};
    std::size_t end = line.find('"', first + 1);
    return end == line.npos ? std::string_view() : line.substr(first + 1, end - first - 1);
}

bool isWritten(std::string_view line) {
    for (const char* name : kWritten) {
        std::string_view found = nameOfLine(line);
        if (found.size() == std::strlen(name) && strncasecmp(found.data(), name, found.size()) == 0) return true;
    }
    return false;
}

// The lines a save must keep: all but those of the values it writes (and the blank line and header it may add at
// the end for a section that was missing).
std::vector<std::string_view> keptLines(std::string_view content) {
    std::vector<std::string_view> kept;
    for (std::string_view line : valuefile::linesOf(content)) {
        if (!isWritten(line)) kept.push_back(line);
    }
    return kept;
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

void checkSaveKeepsTheRest(const std::string& before, const std::string& after) {
    std::vector<std::string_view> kept = keptLines(before), now = keptLines(after);
    std::size_t same = 0;
    while (same < kept.size() && same < now.size() && kept[same] == now[same]) ++same;
    FUZZ_CHECK(same == kept.size(), "the save changed line %zu of those it does not write", same + 1);
    // Only a section that was missing may have been added at the end: a blank line and its header.
    FUZZ_CHECK(now.size() - same <= 2, "the save added %zu lines beside its values", now.size() - same);
}

}  // namespace

// The one window-system call the store's loader makes.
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
    ::setenv("XDG_CONFIG_HOME", g_root.c_str(), 1);
    std::atexit(removeStore);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    emptyVendorDirectory();
    writeAll(g_storeFile, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const bool readable = size <= (1u << 20) && valuefile::readable(input, kProgramKey);

    ConversionState loaded;
    FUZZ_CHECK(loadFresh(loaded), "the store did not open");
    if (!readable) {
        // Set aside as it was, and the settings start afresh.
        FUZZ_CHECK(readAll(g_storeFile + ".damaged") == input, "the store kept aside differs from the damaged one");
        ConversionState startUp = startupState();
        startUp.windowX = -1;
        startUp.windowY = -1;
        FUZZ_CHECK(samePersisted(loaded, startUp), "a damaged store gave settings");
    } else {
        FUZZ_CHECK(::access((g_storeFile + ".damaged").c_str(), F_OK) != 0, "a store that reads was set aside");
        const ConversionState expected = expectedLoad(input);
        FUZZ_CHECK(samePersisted(loaded, expected), "loaded map %d layout %d at %d,%d, the rules give map %d layout %d at %d,%d",
                   static_cast<int>(loaded.mapType), static_cast<int>(loaded.layoutMode), loaded.windowX, loaded.windowY,
                   static_cast<int>(expected.mapType), static_cast<int>(expected.layoutMode), expected.windowX, expected.windowY);
    }
    FUZZ_CHECK(loaded.lastConversionText[sizeof loaded.lastConversionText - 1] == '\0', "text not terminated");

    // What the load wrote (the start-up options, where they were missing) loads the same again.
    const std::string afterLoad = readAll(g_storeFile);
    ConversionState again;
    FUZZ_CHECK(loadFresh(again), "the store no longer loads after a load");
    FUZZ_CHECK(samePersisted(again, loaded), "a second load differs from the first");

    // A save of what was loaded loads back, and leaves every line it does not write as it was.
    FUZZ_CHECK(saveSettings(loaded), "the loaded settings could not be saved");
    if (readable && !valuefile::linesOf(input).empty()) checkSaveKeepsTheRest(input, readAll(g_storeFile));
    checkSaveKeepsTheRest(afterLoad, readAll(g_storeFile));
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
