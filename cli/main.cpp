// zarvo-address-cli: converts field texts from the command line or standard input, for scripts.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/converter.h"
#include "core/conversion.h"
#include "rom/detect.h"
#include "rom/rom_file.h"

namespace {

using namespace zarvo;
using namespace zarvo::cli;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "zarvo-address-cli";

struct ModeName {
    const char* name;
    MapType mapType;
};
constexpr ModeName kModeNames[] = {
    {"lorom", LoRom00}, {"lorom80", LoRom80}, {"hirom", HiRom},    {"exlorom", ExLoRom},
    {"exhirom", ExHiRom}, {"ram", ZsnesRam}, {"vram", ZsnesVram},
};

const char* modeName(MapType mapType) {
    for (const ModeName& m : kModeNames)
        if (m.mapType == mapType) return m.name;
    return nullptr;
}

constexpr const char* kUsageText =
    "Usage: zarvo-address-cli [--map MODE] [--header] [--format] [--pc] [--json] [TEXT...]\n"
    "       zarvo-address-cli --detect FILE [--json]\n"
    "\n"
    "Converts each TEXT, or each line of standard input when no TEXT is given, as if it were\n"
    "typed into a fresh window: a SNES address to its PC offset, or with --pc a PC offset to\n"
    "its SNES address. Only the first 18 characters of a text count; characters that are not\n"
    "hexadecimal digits are dropped and at most six digits are taken.\n"
    "\n"
    "Each result is one line: the text for the other field, the SNES panel and the PC panel,\n"
    "separated by tabs; with --json one JSON object a line with the keys input, direction,\n"
    "field, snesPanel, pcPanel and arrow.\n"
    "\n"
    "Options:\n"
    "  --map MODE     lorom (the default, banks $00-$6F), lorom80, hirom, exlorom, exhirom,\n"
    "                 ram (ZSNES savestate work RAM), vram (ZSNES savestate video RAM)\n"
    "  --header       ROM file offsets count a $200-byte copier header\n"
    "  --format       write the other field as $BB:AAAA instead of six digits\n"
    "  --pc           the texts are PC offsets (default: SNES addresses)\n"
    "  --json         one JSON object per result\n"
    "  --detect FILE  print the memory map and copier header found in a ROM image\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a ROM image cannot be read or recognised or the\n"
    "output cannot be written, 2 on a usage error.\n";

// The process's own standard streams.
class StandardOutput final : public ByteSink {
public:
    long write(const char* bytes, std::size_t n) override { return ::write(STDOUT_FILENO, bytes, n); }
};
class StandardInput final : public ByteSource {
public:
    long read(char* buffer, std::size_t n) override { return ::read(STDIN_FILENO, buffer, n); }
};

int runDetect(Output& out, const char* path, bool json) {
    if (!openRomFile(path)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, path, kOpenFailedText);
        return kExitFailure;
    }
    const DetectionResult detected = detectOpenRom();
    closeRomFile();

    const char* map = detected.mapType ? modeName(*detected.mapType) : nullptr;
    if (json) {
        out.put("{\"file\":\"");
        putJsonEscaped(out, path, true);
        out.put(detected.copierHeader ? "\",\"copierHeader\":true,\"map\":" : "\",\"copierHeader\":false,\"map\":");
        if (map) {
            out.put("\"");
            out.put(map);
            out.put("\"}\n");
        } else {
            out.put("null}\n");
        }
    } else if (map) {
        out.put("map: ");
        out.put(map);
        out.put(detected.copierHeader ? "\ncopier header: yes\n" : "\ncopier header: no\n");
    }
    if (!map) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, path, kUnknownMapText);
        return kExitFailure;
    }
    return 0;
}

constexpr const char* kModeList = "lorom, lorom80, hirom, exlorom, exhirom, ram or vram";

__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kProgram);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry '%s --help'.\n", kProgram);
    return kExitUsage;
}

// The value of "--name VALUE" or "--name=VALUE"; nothing when arg is another option.
std::optional<const char*> optionValue(int argc, char** argv, int& i, std::string_view name, bool& missing) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) {
            missing = true;
            return nullptr;
        }
        return argv[++i];
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
        return argv[i] + name.size() + 1;
    return std::nullopt;
}

int finishOutput(Output& out, int status) {
    out.flush();
    if (out.failed()) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(out.error()));
        return kExitFailure;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    ConversionState options;
    options.mapType = LoRom00;
    options.copierHeader = false;
    options.formatResults = false;
    options.pcOnLeft = false;
    bool fromPc = false;
    bool json = false;
    bool conversionOptionGiven = false;
    const char* detectPath = nullptr;
    std::vector<const char*> texts;
    texts.reserve(static_cast<std::size_t>(argc));

    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            bool missing = false;
            if (arg == "--") {
                endOfOptions = true;
            } else if (arg == "--help" || arg == "-h") {
                StandardOutput stdoutSink;
                Output out(stdoutSink);
                out.put(kUsageText);
                return finishOutput(out, 0);
            } else if (arg == "--version") {
                StandardOutput stdoutSink;
                Output out(stdoutSink);
                out.put("zarvo-address-cli " ZARVO_VERSION "\n");
                return finishOutput(out, 0);
            } else if (auto mode = optionValue(argc, argv, i, "--map", missing)) {
                if (missing) return usageError("--map needs a mode: %s", kModeList);
                const auto* found = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                                 [&](const ModeName& m) { return std::strcmp(m.name, *mode) == 0; });
                if (found == std::end(kModeNames))
                    return usageError("unknown map mode '%s' (use lorom, lorom80, hirom, exlorom, exhirom, ram or vram)", *mode);
                options.mapType = found->mapType;
                conversionOptionGiven = true;
            } else if (auto path = optionValue(argc, argv, i, "--detect", missing)) {
                if (missing) return usageError("--detect needs a file");
                if (detectPath) return usageError("--detect given twice");
                detectPath = *path;
            } else if (arg == "--header") {
                options.copierHeader = true;
                conversionOptionGiven = true;
            } else if (arg == "--format") {
                options.formatResults = true;
                conversionOptionGiven = true;
            } else if (arg == "--pc") {
                fromPc = true;
                conversionOptionGiven = true;
            } else if (arg == "--json") {
                json = true;
            } else {
                return usageError("unknown option '%s'", argv[i]);
            }
            continue;
        }
        texts.push_back(argv[i]);
    }

    StandardOutput stdoutSink;
    Output out(stdoutSink);
    if (detectPath) {
        if (conversionOptionGiven || !texts.empty())
            return usageError("--detect takes a file and --json, nothing else");
        return finishOutput(out, runDetect(out, detectPath, json));
    }

    Converter converter(out, ConverterSettings{options, fromPc, json});
    if (texts.empty()) {
        StandardInput stdinSource;
        const int readError = convertLines(converter, stdinSource);
        if (readError != 0)
            std::fprintf(stderr, "%s: cannot read standard input: %s\n", kProgram, std::strerror(readError));
        return finishOutput(out, readError == 0 ? 0 : kExitFailure);
    }
    for (const char* text : texts) converter.convertText(text);
    return finishOutput(out, 0);
}
