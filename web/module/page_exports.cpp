// What the page's script calls in the module: the current options, one conversion, the aliases,
// a batch of lines as the command line converts them, and the detection report of a ROM image.
// Texts go in and out through one exchange buffer; the batch streams through the page.
#include <algorithm>
#include <cstring>

#include "cli/converter.h"
#include "core/conversion.h"
#include "web/module/library_shim.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#define PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))

// The batch's input a part at a time, and its output as it is written; counts as read(2) and
// write(2) give them.
PAGE_IMPORT(batch_read) long pageBatchRead(char* buffer, std::size_t n);
PAGE_IMPORT(batch_write) long pageBatchWrite(const char* bytes, std::size_t n);

namespace {

// Large enough for a field's text and for the longest detection report (a file name of 4096
// bytes escaped six to one, and the keys).
constexpr std::size_t kExchangeSize = 32 * 1024;
char exchange[kExchangeSize];

zarvo_options options{};
char plainReport[1024];
std::size_t jsonLength = 0, plainLength = 0;
zarvo_result result{};
constexpr std::size_t kAliasCapacity = 256;
std::uint32_t aliases[kAliasCapacity];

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

// The SA-1's registers come as one word, CXB in the low byte; false for options out of range.
PAGE_EXPORT(set_options)
bool setOptions(int map, bool copierHeader, bool formatResults, bool pcOnLeft, std::uint32_t sa1Banks, int bmaps) {
    zarvo_options next{};
    next.map = static_cast<zarvo_map>(map);
    next.copier_header = copierHeader;
    next.format_results = formatResults;
    next.pc_on_left = pcOnLeft;
    for (int i = 0; i < 4; ++i) next.sa1_banks[i] = static_cast<std::uint8_t>(sa1Banks >> (8 * i));
    next.bmaps = static_cast<std::uint8_t>(bmaps);
    if (map < ZARVO_MAP_LOROM || map > ZARVO_MAP_SUPERFX || bmaps < 0 || bmaps > 0x1F) return false;
    options = next;
    return true;
}

// The text of length bytes in the exchange buffer, into the result buffer.
PAGE_EXPORT(convert_text) int convertText(int direction, std::size_t length) {
    if (length > kExchangeSize) return ZARVO_ERROR_ARGUMENT;
    return zarvo_convert_text(&options, static_cast<zarvo_direction>(direction != 0), exchange, length, &result);
}

// The aliases of the value as text, "$BB:AAAA" separated by blanks, written into the exchange
// buffer; gives its length.
PAGE_EXPORT(alias_text) std::size_t aliasText(int direction, std::uint32_t value) {
    const std::size_t count = std::min(
        zarvo_aliases(&options, static_cast<zarvo_direction>(direction != 0), value, aliases, kAliasCapacity),
        kAliasCapacity);
    char* p = exchange;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *p++ = ' ';
        p = zarvo::putFieldValue(p, aliases[i], true);
    }
    return static_cast<std::size_t>(p - exchange);
}

// Every line batch_read gives, converted as the command line converts standard input with the
// current options, written through batch_write. 0, or the error of a failed read or write.
PAGE_EXPORT(convert_batch) int convertBatch(int direction, bool json, bool withAliases) {
    zarvo::cli::ConverterSettings settings;
    const auto map = static_cast<zarvo::CartridgeMap>(options.map);
    if (const auto windowMode = zarvo::windowMapType(map)) {
        settings.options.mapType = *windowMode;
    } else {
        settings.board = map;
    }
    settings.options.copierHeader = options.copier_header != 0;
    settings.options.formatResults = options.format_results != 0;
    settings.options.pcOnLeft = false;  // the command line's arrows
    std::memcpy(settings.sa1.romBlock, options.sa1_banks, sizeof options.sa1_banks);
    settings.sa1.bmaps = options.bmaps;
    settings.fromPc = direction != 0;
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

// Inspects the file named by the nameLength bytes in the exchange buffer and writes its JSON
// report over them and its plain one into the report buffer; report_length and
// plain_report_length give their lengths. The result of zarvo_inspect_path.
PAGE_EXPORT(detect) int detect(std::size_t nameLength) {
    static char path[4097];
    static zarvo_rom_facts* facts = zarvo_rom_facts_new();
    jsonLength = plainLength = 0;
    if (nameLength >= sizeof path) return ZARVO_ERROR_ARGUMENT;
    std::memcpy(path, exchange, nameLength);
    path[nameLength] = '\0';
    const int status = zarvo_inspect_path(path, facts);
    zarvo_write_report(facts, path, 1, exchange, kExchangeSize, &jsonLength);
    zarvo_write_report(facts, path, 0, plainReport, sizeof plainReport, &plainLength);
    if (jsonLength > kExchangeSize) jsonLength = 0;
    if (plainLength > sizeof plainReport) plainLength = 0;
    return status;
}
PAGE_EXPORT(report_length) std::size_t reportLength() { return jsonLength; }
PAGE_EXPORT(plain_report) const char* plainReportBuffer() { return plainReport; }
PAGE_EXPORT(plain_report_length) std::size_t plainReportLength() { return plainLength; }

PAGE_EXPORT(error_text) const char* errorText(int error) { return zarvo_error_text(error); }
PAGE_EXPORT(error_title) const char* errorTitle(int error) { return zarvo_error_title(error); }
