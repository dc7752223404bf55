// The detection report, plain and in JSON: what the command line's --detect prints.
#include <cstring>
#include <string>
#include <string_view>

#include "core/text.h"
#include "libzarvo/boundary.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

std::string jsonString(std::string_view bytes) {
    std::string out(6 * bytes.size() + 2, '\0');
    std::size_t used = 0;
    out[0] = '"';
    // Starts after the opening quote and returns where it stopped, which is where the closing
    // quote goes.
    char* end = putJsonEscaped(out.data() + 1, bytes, true, used);
    *end++ = '"';
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

// Goes by the length, not by a terminator, so checkDetection must have bounded the length first.
std::string_view textOf(const char* text, std::size_t length) { return {text, length}; }

// The flag keeps a known size of 0 apart from an unknown one; each report passes its own word for
// unknown.
std::string sizeText(std::uint8_t known, std::uint64_t bytes, const char* unknown) {
    return known ? std::to_string(bytes) : std::string(unknown);
}

// Only what a detection of this library can hold: the report writes it as it stands.
zarvo_status checkDetection(const zarvo_detection& d, zarvo_error* error) {
    const auto isMap = [](std::int32_t map) { return map >= 0 && map < ZARVO_MAP_COUNT; };
    if (!isMap(d.map) && d.map != ZARVO_MAP_NONE) return badArgument(error, "unknown map " + std::to_string(d.map));
    // Without a header the reports read no text and no suggested map, so those fields may hold
    // anything.
    if (!d.has_header) return ZARVO_OK;
    // With a header both maps get printed by name, so ZARVO_MAP_NONE, accepted above, is refused
    // here.
    if (!isMap(d.map) || !isMap(d.suggested_map)) return badArgument(error, "a header without a map");
    // A length equal to the array's size is refused too, so each text leaves at least one byte of
    // its array free.
    if (d.title_length >= sizeof d.title || d.chip_length >= sizeof d.chip || d.region_length >= sizeof d.region ||
        d.checksum_note_length >= sizeof d.checksum_note)
        return badArgument(error, "a text longer than its array");
    return ZARVO_OK;
}

// "true", "false", or null with the note that says why it was not checked.
std::string checksumJson(const zarvo_detection& d) {
    // The result follows the checksumValid key and brings the checksumNote key along: an unchecked
    // sum with the note N gives null,"checksumNote":"N".
    if (!d.checksum_checked)
        return "null,\"checksumNote\":" + jsonString(textOf(d.checksum_note, d.checksum_note_length));
    return d.checksum_valid ? "true,\"checksumNote\":null" : "false,\"checksumNote\":null";
}

std::string checksumPlain(const zarvo_detection& d) {
    // The note shows only when the sum was not checked, as in the JSON report.
    if (!d.checksum_checked) return "not checked (" + std::string(textOf(d.checksum_note, d.checksum_note_length)) + ")";
    return d.checksum_valid ? "yes" : "no";
}

// The keys of what the internal header says; all null when no header passed.
std::string headerJson(const zarvo_detection& d) {
    const std::string fileSize = std::to_string(d.file_size);
    if (!d.has_header) {
        // The same keys in the same order as with a header, so a reader of the JSON finds each of
        // them either way. Only fileSize has a value, as it does not come from the header.
        return ",\"title\":null,\"mapMode\":null,\"cartridgeType\":null,\"chip\":null,\"romSize\":null,"
               "\"sramSize\":null,\"region\":null,\"version\":null,\"checksum\":null,\"complement\":null,"
               "\"checksumValid\":null,\"checksumNote\":null,\"fileSize\":" + fileSize + ",\"suggestedMap\":null";
    }
    // The map mode and cartridge type are decimal numbers here but hexadecimal in the plain
    // report. The checksums are strings of hexText's result without its first character, which the
    // plain report keeps.
    return ",\"title\":" + jsonString(textOf(d.title, d.title_length)) + ",\"mapMode\":" + std::to_string(d.map_mode) +
           ",\"cartridgeType\":" + std::to_string(d.cartridge_type) +
           ",\"chip\":" + jsonString(textOf(d.chip, d.chip_length)) +
           ",\"romSize\":" + sizeText(d.rom_size_known, d.rom_size, "null") +
           ",\"sramSize\":" + sizeText(d.sram_size_known, d.sram_size, "null") +
           ",\"region\":" + jsonString(textOf(d.region, d.region_length)) + ",\"version\":" + std::to_string(d.version) +
           ",\"checksum\":\"" + hexText(d.checksum, 4).substr(1) + "\",\"complement\":\"" +
           hexText(d.complement, 4).substr(1) + "\",\"checksumValid\":" + checksumJson(d) + ",\"fileSize\":" + fileSize +
           ",\"suggestedMap\":\"" + zarvo_map_name(d.suggested_map) + "\"";
}

// One object on one line, ended by a line break. headerJson begins with a comma, so it can follow
// the map directly.
std::string jsonReport(const zarvo_detection& d, std::string_view file) {
    const std::string map = d.map == ZARVO_MAP_NONE ? "null" : std::string("\"") + zarvo_map_name(d.map) + "\"";
    // The file name comes from the caller, so it is escaped like the header's texts.
    return "{\"file\":" + jsonString(file) + ",\"copierHeader\":" + (d.copier_header ? "true" : "false") +
           ",\"map\":" + map + headerJson(d) + "}\n";
}

// Nothing without a header: the failure is the caller's to tell.
std::string plainReport(const zarvo_detection& d) {
    if (!d.has_header) return {};
    // An empty title leaves "title:" without a space at the end of the line.
    const std::string_view title = textOf(d.title, d.title_length);
    std::string out = std::string("map: ") + zarvo_map_name(d.map) +
                      (d.copier_header ? "\ncopier header: yes\n" : "\ncopier header: no\n") +
                      (title.empty() ? "title:\n" : "title: " + std::string(title) + "\n");
    // The unit is added only to a known size, so an unknown one reads "unknown" and not "unknown
    // bytes".
    out += "map mode: " + hexText(d.map_mode) + "\ncartridge type: " + hexText(d.cartridge_type) +
           "\nchip: " + std::string(textOf(d.chip, d.chip_length)) +
           "\nROM size: " + sizeText(d.rom_size_known, d.rom_size, "unknown") + (d.rom_size_known ? " bytes" : "") +
           "\nSRAM size: " + sizeText(d.sram_size_known, d.sram_size, "unknown") + (d.sram_size_known ? " bytes" : "") +
           "\nregion: " + std::string(textOf(d.region, d.region_length)) + "\nversion: " + std::to_string(d.version) +
           "\nchecksum: " + hexText(d.checksum, 4) + "\ncomplement: " + hexText(d.complement, 4) +
           "\nchecksum valid: " + checksumPlain(d) +
           "\nfile size: " + std::to_string(d.file_size) + " bytes\nsuggested map: " + zarvo_map_name(d.suggested_map) +
           "\n";
    // Goes by the suggested map, not the detected one, and so does the map name given for --map.
    if (d.suggested_map == ZARVO_MAP_SA1 || d.suggested_map == ZARVO_MAP_SUPERFX) {
        out += std::string("note: no window mode maps ") + (d.suggested_map == ZARVO_MAP_SA1 ? "an SA-1" : "a Super FX") +
               " cartridge; convert with --map " + zarvo_map_name(d.suggested_map) + "\n";
    }
    return out;
}

}  // namespace
}  // namespace zarvo::api

using namespace zarvo::api;

// Builds the whole report in memory before looking at the buffer, so a call with buffer NULL and
// capacity 0 returns the length to allocate for. That length leaves out the terminating zero, so
// the buffer needs one byte more.
extern "C" zarvo_status zarvo_detection_report(const zarvo_detection* detection, int format,
                                               const char* file, size_t file_length, char* buffer, size_t capacity,
                                               size_t* length, zarvo_error* error) {
    return guarded(error, [&] {
        if (detection == nullptr || length == nullptr) return badArgument(error, "detection or length is NULL");
        if (format != ZARVO_REPORT_PLAIN && format != ZARVO_REPORT_JSON)
            return badArgument(error, "unknown report format " + std::to_string(static_cast<int>(format)));
        if (file == nullptr && file_length > 0) return badArgument(error, "file is NULL with a length");
        if (buffer == nullptr && capacity > 0) return badArgument(error, "buffer is NULL with a capacity");
        // Has to come before the report is built, since the reports use the map numbers and text
        // lengths without checking them again.
        if (const zarvo_status status = checkDetection(*detection, error); status != ZARVO_OK) return status;
        // A NULL file, possible only with length 0, becomes an empty name in the JSON report. The
        // plain report does not show the name.
        const std::string report = format == ZARVO_REPORT_JSON
                                       ? jsonReport(*detection, std::string_view(file != nullptr ? file : "", file_length))
                                       : plainReport(*detection);
        *length = report.size();
        // Equality is too small as well, for the terminating zero: a report of 100 bytes needs a
        // capacity of 101. Even the empty plain report of a detection without a header needs 1.
        // The buffer is left untouched on this path, while length is already set.
        if (capacity <= report.size())
            return outcome(error, ZARVO_ERROR_BUFFER_TOO_SMALL,
                           "room for " + std::to_string(capacity) + " bytes, " + std::to_string(report.size() + 1) + " needed");
        std::memcpy(buffer, report.data(), report.size());
        buffer[report.size()] = '\0';
        return succeeded(error);
    });
}
