// The native side of web/bench/page-bench.mjs: the same texts as the page's module converts, in
// the same two ways, timed in this process: the command line's line loop over the whole text (the
// batch box), and the library's zarvo_convert_text once for each line (each keystroke).
// Usage: page-pair-bench FILE MAP HEADER FORMAT PC   (MAP 0-8; HEADER, FORMAT, PC 0 or 1)
// Prints one JSON line: {"lines":N,"batchSeconds":S,"textSeconds":S,"check":N}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/converter.h"
#include "zarvo/zarvo.h"

namespace {

using namespace zarvo;

// Output counted and dropped, as the page's batch output is only collected.
class CountingSink final : public cli::ByteSink {
public:
    long write(const char*, std::size_t n) override {
        bytes += n;
        return static_cast<long>(n);
    }
    std::size_t bytes = 0;
};

class TextSource final : public cli::ByteSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    long read(char* buffer, std::size_t n) override {
        const std::size_t part = std::min(n, text_.size() - at_);
        text_.copy(buffer, part, at_);
        at_ += part;
        return static_cast<long>(part);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE MAP HEADER FORMAT PC\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int map = std::atoi(argv[2]);
    const bool header = std::atoi(argv[3]) != 0, format = std::atoi(argv[4]) != 0, fromPc = std::atoi(argv[5]) != 0;

    // The batch box: as page_exports.cpp sets the line loop up, with the same buffer sizes.
    cli::ConverterSettings settings;
    settings.options.mapType = static_cast<MapType>(map);
    settings.options.copierHeader = header;
    settings.options.formatResults = format;
    settings.fromPc = fromPc;
    CountingSink sink;
    auto start = std::chrono::steady_clock::now();
    {
        TextSource input(text);
        cli::Output out(sink, 64 * 1024);
        cli::Converter converter(out, settings);
        cli::convertLines(converter, input, 64 * 1024);
        out.flush();
    }
    const double batchSeconds = secondsSince(start);

    // Each line through the library's call, as the page's field converts it.
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + at, end - at);
        at = end + 1;
    }
    zarvo_options options = ZARVO_OPTIONS_INIT;
    options.map = map;
    options.copier_header = header;
    options.format_results = format;
    zarvo_result result;
    zarvo_error error;
    std::size_t check = 0;
    start = std::chrono::steady_clock::now();
    for (const std::string_view line : lines) {
        zarvo_convert_text(&options, fromPc ? ZARVO_SIDE_PC : ZARVO_SIDE_SNES, line.data(), line.size(), &result, &error);
        check += result.pc_value + result.field_length;
    }
    const double textSeconds = secondsSince(start);
    std::printf("{\"lines\":%zu,\"batchSeconds\":%.6f,\"textSeconds\":%.6f,\"check\":%zu,\"batchBytes\":%zu}\n",
                lines.size(), batchSeconds, textSeconds, check, sink.bytes);
    return 0;
}
