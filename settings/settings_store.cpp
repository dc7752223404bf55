// Loading and saving the persistent part of the conversion state: the four values, their types and sizes.
#include "settings/settings_store.h"

#include <cstring>

#include "settings/options.h"
#include "settings/value_store.h"
#include "winsys.h"

namespace zarvo {

namespace {

constexpr const char* kOptionsValue = "Options";
constexpr const char* kXValue = "X";
constexpr const char* kYValue = "Y";
constexpr const char* kLastConversionValue = "LastConversion";

// The text buffer is 256 bytes; reading at most 255 keeps its last byte the terminator.
constexpr std::uint32_t kLastConversionReadLimit = 255;

valuestore::Store* openSettings() { return valuestore::open(kSettingsVendor, kSettingsProgram, kSettingsKey); }

// Whatever its type: a value of up to four bytes is a number, a shorter one filling the low bytes.
bool readNumber(valuestore::Store* store, const char* name, std::uint32_t* value) {
    unsigned char buffer[4] = {};
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    if (!valuestore::read(store, name, type, buffer, size)) return false;
    *value = static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
             static_cast<std::uint32_t>(buffer[2]) << 16 | static_cast<std::uint32_t>(buffer[3]) << 24;
    return true;
}

void writeNumber(valuestore::Store* store, const char* name, std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    valuestore::write(store, name, valuestore::kNumber, bytes, sizeof bytes);
}

void writeOptions(valuestore::Store* store, const ConversionState& state) {
    writeNumber(store, kOptionsValue, packOptions(state));
}

}  // namespace

bool loadSettings(ConversionState& state) {
    valuestore::Store* store = openSettings();
    if (!store) return false;

    std::uint32_t options = 0;
    if (readNumber(store, kOptionsValue, &options)) {
        unpackOptions(state, options);
    } else {
        // First run, or a value we cannot use: store the start-up values in its place.
        writeOptions(store, state);
    }

    std::int32_t maxX = limitX(GetSystemMetrics(SM_CXMAXIMIZED));
    std::int32_t maxY = limitY(GetSystemMetrics(SM_CYMAXIMIZED));
    state.windowX = -1;
    state.windowY = -1;
    std::uint32_t stored = 0;
    if (readNumber(store, kXValue, &stored)) state.windowX = checkedCoordinate(stored, maxX);
    if (readNumber(store, kYValue, &stored)) state.windowY = checkedCoordinate(stored, maxY);

    std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    std::uint32_t type = 0;
    std::uint32_t size = kLastConversionReadLimit;
    if (!valuestore::read(store, kLastConversionValue, type, reinterpret_cast<unsigned char*>(state.lastConversionText),
                          size)) {
        // A value too long for the buffer may have left part of itself behind.
        std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    }

    valuestore::close(store);
    return true;
}

bool saveSettings(const ConversionState& state) {
    valuestore::Store* store = openSettings();
    if (!store) return false;

    writeOptions(store, state);
    writeNumber(store, kXValue, static_cast<std::uint32_t>(state.windowX));
    writeNumber(store, kYValue, static_cast<std::uint32_t>(state.windowY));
    const char* text = state.lastConversionText;
    const void* end = std::memchr(text, '\0', sizeof state.lastConversionText - 1);
    std::size_t length = end ? static_cast<const char*>(end) - text : sizeof state.lastConversionText - 1;
    valuestore::write(store, kLastConversionValue, valuestore::kText, reinterpret_cast<const unsigned char*>(text),
                      static_cast<std::uint32_t>(length + 1));

    valuestore::close(store);
    return true;
}

}  // namespace zarvo
