// The C entry points of library_shim.h over the core, the ROM layer and the command line's writer.
#include "web/module/library_shim.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/converter.h"
#include "cli/text.h"
#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "rom/detect.h"
#include "rom/header_facts.h"
#include "rom/rom_file.h"

namespace {

using namespace zarvo;

// Lets C callers convert addresses, list aliases and inspect ROM files through plain structs,
// status codes and buffers they supply. Conversions check the options, translate them into
// MapOptions and pass them to the core. Inspection has two steps: zarvo_inspect_path stores facts
// and a status in a handle, and zarvo_write_report later turns these into JSON or plain text. The
// handle must be created first and freed by the caller.
bool validOptions(const zarvo_options* options) {
    return options != nullptr && options->map >= ZARVO_MAP_LOROM && options->map <= ZARVO_MAP_SUPERFX &&
           options->bmaps <= 0x1F;
}

// Expects options that validOptions has accepted, since the map number is cast unchecked. The cast
// also needs the C constants to have the same values as CartridgeMap.
MapOptions mapOptionsOf(const zarvo_options& options) {
    MapOptions map;
    map.map = static_cast<CartridgeMap>(options.map);
    map.copierHeader = options.copier_header != 0;
    std::copy(std::begin(options.sa1_banks), std::end(options.sa1_banks), map.sa1.romBlock);
    map.sa1.bmaps = options.bmaps;
    return map;
}

// The first 18 characters of a UTF-8 text, reduced to what the parser keeps: its ASCII bytes.
// Every sequence beyond ASCII is one character, and no hexadecimal digit.
std::size_t firstCharacters(const char* text, std::size_t length, char (&ascii)[kFieldTextMax]) {
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and pass the
    // ASCII test below.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t kept = 0, i = 0;
    // Counts characters, not bytes: "8é0" is four bytes but three characters, and leaves "80" with
    // a result of 2. At most one byte is kept per character, so ascii cannot overflow. It gets no
    // terminator; the caller must use the returned length.
    for (std::size_t characters = 0; characters < kFieldTextMax && i < length; ++characters) {
        if (p[i] < 0x80) {
            ascii[kept++] = static_cast<char>(p[i++]);
            continue;
        }
        const int sequence = cli::utf8SequenceLength(p + i, length - i);
        // Advances by one byte when no sequence length is found, so malformed input cannot stall
        // the loop.
        i += sequence > 0 ? static_cast<std::size_t>(sequence) : 1;
    }
    return kept;
}

void fillResult(const zarvo_options& options, zarvo_direction direction, std::uint32_t value, zarvo_result& out) {
    const MapOptions map = mapOptionsOf(options);
    // Any direction other than ZARVO_SNES_TO_PC is handled as PC to SNES, here and in the choices
    // below.
    const MappingOutcome o = direction == ZARVO_SNES_TO_PC ? mapSnesToPc(value, map) : mapPcToSnes(value, map);
    out.input_value = value;
    out.snes_value = o.snesValue;
    out.pc_value = o.pcValue;
    // The field text is for the side opposite the input, while both panels are always filled.
    formatFieldValue(out.field, direction == ZARVO_SNES_TO_PC ? o.pcValue : o.snesValue, options.format_results != 0);
    formatPanelText(out.snes_panel, o.snesLabel, o.snesValue);
    formatPanelText(out.pc_panel, o.pcLabel, o.pcValue);
    std::strcpy(out.arrow, arrowFor(direction == ZARVO_SNES_TO_PC ? Direction::SnesToPc : Direction::PcToSnes,
                                    options.pc_on_left != 0));
}

// Bytes into a text of the report.
class TextSink final : public cli::ByteSink {
public:
    // Takes the whole block at once and reports all n bytes as written, so there is never a short
    // write to resume.
    long write(const char* bytes, std::size_t n) override {
        text.append(bytes, n);
        return static_cast<long>(n);
    }
    std::string text;
};

// The names stand in the order of CartridgeMap, and the value indexes them without a range check.
// The plain report also prints them as arguments for --map.
const char* mapName(CartridgeMap map) {
    static constexpr const char* kNames[] = {"lorom", "lorom80", "hirom", "exlorom", "exhirom",
                                             "ram",   "vram",    "sa1",   "superfx"};
    return kNames[static_cast<int>(map)];
}

// Fills from the right, one hexadecimal digit per step: 0x1A2F sets F, 2, A, then 1. Small values
// keep their leading zeros, so 0x31 gives "0031".
std::string hex4(std::uint16_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHex[value & 0xF];
    return text;
}

// The null is written without quotes, so a JSON reader sees a missing value and not a text.
std::string jsonSize(const std::optional<std::uint64_t>& bytes) { return bytes ? std::to_string(*bytes) : "null"; }

void putReportJson(cli::Output& out, const char* path, const CartridgeFacts& facts) {
    out.put("{\"file\":\"");
    cli::putJsonEscaped(out, path, true);
    // Each of these strings begins with the quote that closes the file name.
    out.put(facts.detection.copierHeader ? "\",\"copierHeader\":true,\"map\":" : "\",\"copierHeader\":false,\"map\":");
    // Without a map or header the same keys are still written in the same order, with null for
    // what is unknown, so readers need not handle a second shape. Only the file name, header flag
    // and file size carry values.
    if (!facts.detection.mapType || !facts.header) {
        out.put("null,\"title\":null,\"mapMode\":null,\"cartridgeType\":null,\"chip\":null,\"romSize\":null,"
                "\"sramSize\":null,\"region\":null,\"version\":null,\"checksum\":null,\"complement\":null,"
                "\"checksumValid\":null,\"fileSize\":" + std::to_string(facts.fileSize) + ",\"suggestedMap\":null}\n");
        return;
    }
    const HeaderFields& h = *facts.header;
    out.put(std::string("\"") + mapName(cartridgeMapOf(*facts.detection.mapType)) + "\",\"title\":\"");
    cli::putJsonEscaped(out, headerTitle(h.title, header::kTitleSize), true);
    out.put("\",\"mapMode\":" + std::to_string(h.mapMode) + ",\"cartridgeType\":" + std::to_string(h.cartridgeType) +
            ",\"chip\":\"");
    cli::putJsonEscaped(out, chipName(h.cartridgeType, h.chipSubtype), true);
    // The region name goes in unescaped, unlike the title and chip, so it must contain no quote or
    // backslash. The checksums are quoted because they are hexadecimal texts.
    out.put("\",\"romSize\":" + jsonSize(romSizeBytes(h.romSizeCode)) + ",\"sramSize\":" +
            jsonSize(sramSizeBytes(h.sramSizeCode)) + ",\"region\":\"" + regionName(h.country) +
            "\",\"version\":" + std::to_string(h.version) + ",\"checksum\":\"" + hex4(h.checksum) +
            "\",\"complement\":\"" + hex4(h.complement) + "\",\"checksumValid\":" +
            (facts.checksumValid ? "true" : "false") + ",\"fileSize\":" + std::to_string(facts.fileSize) +
            ",\"suggestedMap\":\"" + mapName(*facts.suggestedMap) + "\"}\n");
}

std::string plainSize(const std::optional<std::uint64_t>& bytes) {
    return bytes ? std::to_string(*bytes) + " bytes" : std::string("unknown");
}

void putReportPlain(cli::Output& out, const CartridgeFacts& facts) {
    // With no map or header the plain report is empty, and its length comes out as 0.
    if (!facts.detection.mapType || !facts.header) return;
    const char* map = mapName(cartridgeMapOf(*facts.detection.mapType));
    const HeaderFields& h = *facts.header;
    const std::string title = headerTitle(h.title, header::kTitleSize);
    out.put(std::string("map: ") + map + (facts.detection.copierHeader ? "\ncopier header: yes\n" : "\ncopier header: no\n"));
    out.put(title.empty() ? "title:\n" : "title: " + title + "\n");
    // substr(2) keeps the low two digits of the four, so a map mode of 0x31 prints as $31.
    out.put("map mode: $" + hex4(h.mapMode).substr(2) + "\ncartridge type: $" + hex4(h.cartridgeType).substr(2) +
            "\nchip: " + chipName(h.cartridgeType, h.chipSubtype) + "\nROM size: " + plainSize(romSizeBytes(h.romSizeCode)) +
            "\nSRAM size: " + plainSize(sramSizeBytes(h.sramSizeCode)) + "\nregion: " + regionName(h.country) +
            "\nversion: " + std::to_string(h.version) + "\nchecksum: $" + hex4(h.checksum) + "\ncomplement: $" +
            hex4(h.complement) + (facts.checksumValid ? "\nchecksum valid: yes" : "\nchecksum valid: no") +
            "\nfile size: " + std::to_string(facts.fileSize) + " bytes\nsuggested map: " +
            mapName(*facts.suggestedMap) + "\n");
    if (!windowMapType(*facts.suggestedMap)) {
        // Whatever is not Sa1 is called a Super FX here, so a further map without a window mode
        // would need its own wording.
        const char* board = *facts.suggestedMap == CartridgeMap::Sa1 ? "an SA-1" : "a Super FX";
        out.put(std::string("note: no window mode maps ") + board + " cartridge; convert with --map " +
                mapName(*facts.suggestedMap) + "\n");
    }
}

}  // namespace

struct zarvo_rom_facts {
    zarvo::CartridgeFacts facts;
    // A handle that has not been inspected yet reports an open failure, which makes
    // zarvo_write_report refuse it.
    int status = ZARVO_ERROR_OPEN;
};

extern "C" {

int zarvo_convert_text(const zarvo_options* options, zarvo_direction direction, const char* text, std::size_t length,
                       zarvo_result* out) {
    // A null text is accepted with length 0 and is converted like an empty field.
    if (!validOptions(options) || (text == nullptr && length > 0) || out == nullptr) return ZARVO_ERROR_ARGUMENT;
    char ascii[kFieldTextMax];
    const std::size_t kept = text ? firstCharacters(text, length, ascii) : 0;
    fillResult(*options, direction, parseFieldValue(std::string_view(ascii, kept)), *out);
    return ZARVO_OK;
}

// Returns the full number of aliases even when capacity is smaller, so a caller can pass a null
// out to learn the size and then call again. 0 also stands for bad options or a value above 24
// bits.
std::size_t zarvo_aliases(const zarvo_options* options, zarvo_direction direction, std::uint32_t value,
                          std::uint32_t* out, std::size_t capacity) {
    if (!validOptions(options) || value > 0xFFFFFF) return 0;
    // Both statics are overwritten by every call, so results must be copied out before the next
    // one.
    static AliasMap map;  // large; the page's module runs on one thread
    static AliasList list;
    map = makeAliasMap(mapOptionsOf(*options));
    if (direction == ZARVO_SNES_TO_PC)
        snesAliases(map, value, list);
    else
        pcAliases(map, value, list);
    if (out != nullptr) std::copy_n(list.address, std::min(capacity, list.count), out);
    return list.count;
}

zarvo_rom_facts* zarvo_rom_facts_new(void) { return new zarvo_rom_facts; }
void zarvo_rom_facts_free(zarvo_rom_facts* facts) { delete facts; }

int zarvo_inspect_path(const char* path, zarvo_rom_facts* facts) {
    if (path == nullptr || facts == nullptr) return ZARVO_ERROR_ARGUMENT;
    // Clears the previous result first, so a reused handle cannot show an earlier file's facts
    // after a failure.
    facts->facts = {};
    facts->status = ZARVO_ERROR_OPEN;
    if (!openRomFile(path)) return facts->status;
    const bool read = inspectOpenRom(facts->facts);
    // Closed before the status is worked out, so a failed read releases the file too.
    closeRomFile();
    facts->status = !read ? ZARVO_ERROR_READ : facts->facts.detection.mapType ? ZARVO_OK : ZARVO_ERROR_UNKNOWN_MAP;
    return facts->status;
}

int zarvo_write_report(const zarvo_rom_facts* facts, const char* file, int json, char* out, std::size_t capacity,
                       std::size_t* length) {
    if (facts == nullptr || file == nullptr || length == nullptr) return ZARVO_ERROR_ARGUMENT;
    // An unknown map still has a report to write, but a file that could not be opened or read has
    // none.
    if (facts->status != ZARVO_OK && facts->status != ZARVO_ERROR_UNKNOWN_MAP) return facts->status;
    TextSink sink;
    {
        cli::Output output(sink, cli::Output::kMinSize);
        if (json)
            putReportJson(output, file, facts->facts);
        else
            putReportPlain(output, facts->facts);
        // The text must be flushed into the sink before its size is taken below.
        output.flush();
    }
    *length = sink.text.size();
    // Copies at most capacity bytes and adds no terminator. The length is the full size, so a
    // larger value than capacity tells the caller that the copy was cut short.
    if (out != nullptr) std::memcpy(out, sink.text.data(), std::min(capacity, sink.text.size()));
    return facts->status;
}

// Open and read failures share one text; a code without a message, such as ZARVO_OK, gives an
// empty string and not null. zarvo_error_title must cover the same codes.
const char* zarvo_error_text(int error) {
    switch (error) {
    case ZARVO_ERROR_OPEN:
    case ZARVO_ERROR_READ: return kOpenFailedText;
    case ZARVO_ERROR_UNKNOWN_MAP: return kUnknownMapText;
    default: return "";
    }
}

const char* zarvo_error_title(int error) {
    switch (error) {
    case ZARVO_ERROR_OPEN:
    case ZARVO_ERROR_READ: return kOpenFailedTitle;
    case ZARVO_ERROR_UNKNOWN_MAP: return kUnknownMapTitle;
    default: return "";
    }
}

}  // extern "C"
