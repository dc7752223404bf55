// Loading and saving the persistent part of the conversion state in the per-user registry.
#include "settings/settings_store.h"

#include <cstring>

#include "settings/options.h"

namespace zarvo {

namespace {

constexpr const char* kOptionsValue = "Options";
constexpr const char* kXValue = "X";
constexpr const char* kYValue = "Y";
constexpr const char* kLastConversionValue = "LastConversion";

// The text buffer is 256 bytes; reading at most 255 keeps its last byte the terminator.
constexpr DWORD kLastConversionReadLimit = 255;

bool openOrCreate(HKEY parent, const char* name, HKEY* key) {
    char emptyClass[] = "";
    return RegCreateKeyExA(parent, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           nullptr) == ERROR_SUCCESS;
}

bool queryDword(HKEY key, const char* name, DWORD* value) {
    BYTE buffer[4] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
    // A shorter value fills the low bytes; the rest stay 0.
    *value = static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8 |
             static_cast<DWORD>(buffer[2]) << 16 | static_cast<DWORD>(buffer[3]) << 24;
    return true;
}

void setDword(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void writeOptions(HKEY key, const ConversionState& state) { setDword(key, kOptionsValue, packOptions(state)); }

}  // namespace

bool openSettingsKey(HKEY* settingsKey) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS) return false;
    HKEY maker = nullptr;
    if (!openOrCreate(software, "Kestrane", &maker)) {
        RegCloseKey(software);
        return false;
    }
    HKEY program = nullptr;
    if (!openOrCreate(maker, "ZarvoAddress", &program)) {
        RegCloseKey(maker);
        RegCloseKey(software);
        return false;
    }
    bool opened = openOrCreate(program, "Settings", settingsKey);
    RegCloseKey(program);
    RegCloseKey(maker);
    RegCloseKey(software);
    return opened;
}

bool loadSettings(ConversionState& state) {
    HKEY key = nullptr;
    if (!openSettingsKey(&key)) return false;

    DWORD options = 0;
    if (queryDword(key, kOptionsValue, &options)) {
        unpackOptions(state, options);
    } else {
        // First run, or a value we cannot use: store the start-up values in its place.
        writeOptions(key, state);
    }

    std::int32_t maxX = limitX(GetSystemMetrics(SM_CXMAXIMIZED));
    std::int32_t maxY = limitY(GetSystemMetrics(SM_CYMAXIMIZED));
    state.windowX = -1;
    state.windowY = -1;
    DWORD stored = 0;
    if (queryDword(key, kXValue, &stored)) state.windowX = checkedCoordinate(stored, maxX);
    if (queryDword(key, kYValue, &stored)) state.windowY = checkedCoordinate(stored, maxY);

    std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    DWORD type = 0;
    DWORD size = kLastConversionReadLimit;
    if (RegQueryValueExA(key, kLastConversionValue, nullptr, &type, reinterpret_cast<BYTE*>(state.lastConversionText),
                         &size) != ERROR_SUCCESS) {
        // A value too long for the buffer may have left part of itself behind.
        std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    }

    RegCloseKey(key);
    return true;
}

bool saveSettings(const ConversionState& state) {
    HKEY key = nullptr;
    if (!openSettingsKey(&key)) return false;

    writeOptions(key, state);
    setDword(key, kXValue, static_cast<DWORD>(state.windowX));
    setDword(key, kYValue, static_cast<DWORD>(state.windowY));
    const char* text = state.lastConversionText;
    const void* end = std::memchr(text, '\0', sizeof state.lastConversionText - 1);
    std::size_t length = end ? static_cast<const char*>(end) - text : sizeof state.lastConversionText - 1;
    RegSetValueExA(key, kLastConversionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(state.lastConversionText),
                   static_cast<DWORD>(length + 1));

    RegCloseKey(key);
    return true;
}

}  // namespace zarvo
