// What the page's script calls in the module: the current options, one conversion, the aliases,
// a batch of lines as the command line converts them, and the detection report of a ROM image.
// Conversions and detection are the library's calls; texts go in and out through one exchange
// buffer, and the batch streams through the page.
#include <cstddef>
#include <cstring>

#include "cli/converter.h"
#include "core/conversion.h"
#include "zarvo/zarvo.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#define PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))

// The batch's input a part at a time, and its output as it is written; counts as read(2) and
// write(2) give them.
PAGE_IMPORT(batch_read) long pageBatchRead(char* buffer, std::size_t n);
PAGE_IMPORT(batch_write) long pageBatchWrite(const char* bytes, std::size_t n);

// The page's script reads a result where these say (web/src/zarvo.js).
static_assert(sizeof(std::size_t) == 4 && offsetof(zarvo_result, input) == 8 &&
              offsetof(zarvo_result, snes_value) == 12 && offsetof(zarvo_result, pc_value) == 16 &&
              offsetof(zarvo_result, field) == 40 && offsetof(zarvo_result, snes_panel) == 120 &&
              offsetof(zarvo_result, pc_panel) == 168 && offsetof(zarvo_result, arrow) == 216);
static_assert(offsetof(zarvo_error, message) == 12);

namespace {

// Large enough for any field's text and file name; a JSON report holds the name, escaped at
// most six bytes to one.
constexpr std::size_t kExchangeSize = 8 * 1024;
char exchange[kExchangeSize];
char jsonReport[6 * kExchangeSize + 1024];

zarvo_options options = ZARVO_OPTIONS_INIT;
zarvo_result result;
zarvo_error error;
char plainReport[1024];
std::size_t jsonLength = 0, plainLength = 0;

class PageInput final : public zarvo::cli::ByteSource {
public:
    long read(char* buffer, std::size_t n) override { return pageBatchRead(buffer, n); }
};
class PageOutput final : public zarvo::cli::ByteSink {
public:
    long write(const char* bytes, std::size_t n) override { return pageBatchWrite(bytes, n); }
};

}  // namespace

PAGE_EXPORT(exchange_buffer) char* exchangeBuffer() { return exchange; }
PAGE_EXPORT(exchange_size) std::size_t exchangeSize() { return kExchangeSize; }
PAGE_EXPORT(result_buffer) zarvo_result* resultBuffer() { return &result; }
PAGE_EXPORT(error_buffer) zarvo_error* errorBuffer() { return &error; }

// The SA-1's registers come as one word, CXB in the low byte. Options the library refuses (a map
// or BMAPS out of range) leave the ones in force: false.
PAGE_EXPORT(set_options)
bool setOptions(int map, bool copierHeader, bool formatResults, bool pcOnLeft, std::uint32_t sa1Banks, int bmaps) {
    zarvo_options next = ZARVO_OPTIONS_INIT;
    next.map = map;
    next.copier_header = copierHeader;
    next.format_results = formatResults;
    next.pc_on_left = pcOnLeft;
    for (int i = 0; i < 4; ++i) next.sa1_banks[i] = static_cast<std::uint8_t>(sa1Banks >> (8 * i));
    next.sa1_bmaps = static_cast<std::uint8_t>(bmaps);
    zarvo_result trial;
    if (bmaps != next.sa1_bmaps || zarvo_convert_value(&next, ZARVO_SIDE_SNES, 0, &trial, nullptr) != ZARVO_OK)
        return false;
    options = next;
    return true;
}

// The text of length bytes in the exchange buffer, into the result buffer.
PAGE_EXPORT(convert_text) int convertText(int side, std::size_t length) {
    if (length > kExchangeSize) return ZARVO_ERROR_ARGUMENT;
    return zarvo_convert_text(&options, side, exchange, length, &result, &error);
}

// The aliases of the value as text, "$BB:AAAA" separated by blanks, written into the exchange
// buffer; gives its length.
PAGE_EXPORT(alias_text) std::size_t aliasText(int side, std::uint32_t value) {
    std::uint32_t aliases[ZARVO_MAX_ALIASES];
    std::size_t count = 0;
    if (zarvo_aliases(&options, side, value, aliases, ZARVO_MAX_ALIASES, &count, &error) != ZARVO_OK) return 0;
    char* p = exchange;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *p++ = ' ';
        p = zarvo::putFieldValue(p, aliases[i], true);
    }
    return static_cast<std::size_t>(p - exchange);
}

// Every line batch_read gives, converted as the command line converts standard input with the
// current options, written through batch_write. 0, or the error of a failed read or write.
PAGE_EXPORT(convert_batch) int convertBatch(int side, bool json, bool withAliases) {
    zarvo::cli::ConverterSettings settings;
    settings.options.mapType = static_cast<zarvo::MapType>(options.map);
    settings.options.copierHeader = options.copier_header != 0;
    settings.options.formatResults = options.format_results != 0;
    settings.options.pcOnLeft = false;  // the command line's arrows
    std::memcpy(settings.sa1.romBlock, options.sa1_banks, sizeof options.sa1_banks);
    settings.sa1.bmaps = options.sa1_bmaps;
    settings.fromPc = side == ZARVO_SIDE_PC;
    settings.json = json;
    settings.aliases = withAliases;

    PageInput input;
    PageOutput sink;
    zarvo::cli::Output out(sink, 64 * 1024);
    zarvo::cli::Converter converter(out, settings);
    const int readError = zarvo::cli::convertLines(converter, input, 64 * 1024);
    out.flush();
    if (out.failed()) return out.error() != 0 ? out.error() : -1;
    return readError;
}

// Detects the map of the file named by the nameLength bytes in the exchange buffer and writes its
// reports, JSON and plain, into their buffers (report_length and plain_report_length give their
// lengths; both are empty when the file could not be read). The status of the detection; the
// error buffer describes a failure.
PAGE_EXPORT(detect) int detect(std::size_t nameLength) {
    zarvo_detection detection;
    jsonLength = plainLength = 0;
    if (nameLength > kExchangeSize) nameLength = kExchangeSize;
    const int status = zarvo_detect_file(exchange, nameLength, &detection, &error);
    if (status != ZARVO_OK && status != ZARVO_ERROR_UNKNOWN_MAP) return status;
    if (zarvo_detection_report(&detection, ZARVO_REPORT_JSON, exchange, nameLength, jsonReport, sizeof jsonReport,
                               &jsonLength, nullptr) != ZARVO_OK)
        jsonLength = 0;
    if (zarvo_detection_report(&detection, ZARVO_REPORT_PLAIN, nullptr, 0, plainReport, sizeof plainReport,
                               &plainLength, nullptr) != ZARVO_OK)
        plainLength = 0;
    return status;
}
PAGE_EXPORT(report) const char* reportBuffer() { return jsonReport; }
PAGE_EXPORT(report_length) std::size_t reportLength() { return jsonLength; }
PAGE_EXPORT(plain_report) const char* plainReportBuffer() { return plainReport; }
PAGE_EXPORT(plain_report_length) std::size_t plainReportLength() { return plainLength; }
