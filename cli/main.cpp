// zarvo-address-cli: converts field texts from the command line or standard input, for scripts.
// This file reads the arguments; cli/run.cpp does the work.
#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/converter.h"
#include "cli/run.h"
#include "cli/text.h"
#include "core/conversion.h"
#include "zarvo/zarvo.h"

namespace {

using namespace zarvo;
using namespace zarvo::cli;

constexpr std::size_t kMaxJobs = 256;

constexpr const char* kUsageText =
    "Usage: zarvo-address-cli [--map MODE] [OPTION...] [TEXT...]\n"
    "  or:  zarvo-address-cli --detect FILE [--json]\n"
    "\n"
    "Converts each TEXT, or each line of standard input when no TEXT is given, as if it were\n"
    "typed into a fresh window: a SNES address to its PC offset, or with --pc a PC offset to\n"
    "its SNES address. Only the first 18 characters of a text count (characters of UTF-8; a\n"
    "byte that is not part of one counts as one); characters that are not hexadecimal digits\n"
    "are dropped and at most six digits are taken.\n"
    "\n"
    "Each result is one line: the text for the other field, the SNES panel and the PC panel,\n"
    "separated by tabs, and with --aliases a fourth field of SNES addresses separated by\n"
    "spaces; with --json one JSON object a line with the keys input, direction, field,\n"
    "snesPanel, pcPanel and arrow, and with --aliases \"aliases\", a list of addresses.\n"
    "\n"
    "Options:\n"
    "  --map MODE     lorom (the default, banks $00-$6F), lorom80, hirom, exlorom, exhirom,\n"
    "                 ram (ZSNES savestate work RAM), vram (ZSNES savestate video RAM),\n"
    "                 sa1 (SA-1 cartridges), superfx (Super FX cartridges)\n"
    "  --sa1-banks CXB,DXB,EXB,FXB\n"
    "                 with --map sa1: the ROM bank registers $2220-$2223 as four hex bytes\n"
    "                 (default 00,01,02,03, as at reset)\n"
    "  --bmaps N      with --map sa1: the BW-RAM block at $6000-$7FFF of banks $00-$3F and\n"
    "                 $80-$BF, hex 0 to 1F (default 0)\n"
    "  --header       ROM file offsets count a $200-byte copier header\n"
    "  --format       write the other field as $BB:AAAA instead of six digits\n"
    "  --pc           the texts are PC offsets (default: SNES addresses)\n"
    "  --aliases      also list every SNES address that reaches the same thing, in\n"
    "                 ascending order: for an address, those with the same SNES label and\n"
    "                 PC panel (none when reserved or invalid); for an offset, those that\n"
    "                 convert to it\n"
    "  --json         one JSON object per result\n"
    "  --jobs N       threads that convert a large file given as standard input (default:\n"
    "                 8, or the processors this process may use when fewer; 1 converts on\n"
    "                 one thread)\n"
    "  --detect FILE  print the memory map and copier header found in a ROM image as the\n"
    "                 window finds them, what its internal header says, and the map to use\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a ROM image cannot be read or recognised or the\n"
    "output cannot be written, 2 on a usage error. Interrupted, asked to end or sent SIGPIPE,\n"
    "it stops after a whole line, writes out the lines converted so far and ends as the\n"
    "signal would have ended it.\n";

constexpr const char* kModeList = "lorom, lorom80, hirom, exlorom, exhirom, ram, vram, sa1 or superfx";

// Arguments quoted in a message are made safe for a terminal first (terminalSafe).
__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kProgram);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry '%s --help'.\n", kProgram);
    return kExitUsage;
}

struct Arguments {
    ConverterSettings settings;
    bool conversionOptionGiven = false;
    const char* detectPath = nullptr;
    bool sa1RegisterGiven = false;
    std::optional<std::size_t> jobs;
    std::vector<const char*> texts;
};

// Where one option's value is: "--name VALUE" or "--name=VALUE".
class OptionValue {
public:
    OptionValue(int argc, char** argv, int& i) : argc_(argc), argv_(argv), i_(i), arg_(argv[i]) {}

    // True when the argument is this option; value is then its value, or null when missing.
    bool is(std::string_view name, const char*& value) {
        if (arg_ == name) {
            value = i_ + 1 < argc_ ? argv_[++i_] : nullptr;
            return true;
        }
        if (arg_.size() > name.size() && arg_.substr(0, name.size()) == name && arg_[name.size()] == '=') {
            value = argv_[i_] + name.size() + 1;
            return true;
        }
        return false;
    }

private:
    int argc_;
    char** argv_;
    int& i_;
    std::string_view arg_;
};

int takeMap(Arguments& args, const char* mode) {
    if (!mode) return usageError("--map needs a mode: %s", kModeList);
    std::int32_t map = 0;
    if (zarvo_map_from_name(mode, std::strlen(mode), &map, nullptr) != ZARVO_OK)
        return usageError("unknown map mode '%s' (use %s)", terminalSafe(mode).c_str(), kModeList);
    args.settings.options.mapType = static_cast<MapType>(map);
    args.conversionOptionGiven = true;
    return 0;
}

// One or two hexadecimal digits, at most max; the rest of text after them in rest.
bool takeHexByte(std::string_view text, unsigned max, std::uint8_t& value, std::string_view& rest) {
    unsigned v = 0;
    const char* end = text.data() + std::min<std::size_t>(text.size(), 2);
    const auto [stop, error] = std::from_chars(text.data(), end, v, 16);
    if (error != std::errc() || stop == text.data() || v > max) return false;
    value = static_cast<std::uint8_t>(v);
    rest = text.substr(static_cast<std::size_t>(stop - text.data()));
    return true;
}

int takeSa1Banks(Arguments& args, const char* banks) {
    constexpr const char* kNeeds = "--sa1-banks needs four hex bytes CXB,DXB,EXB,FXB, such as 00,01,02,03";
    if (!banks) return usageError("%s", kNeeds);
    std::string_view rest = banks;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (rest.empty() || rest[0] != ',') return usageError("%s", kNeeds);
            rest.remove_prefix(1);
        }
        if (!takeHexByte(rest, 0xFF, args.settings.sa1.romBlock[i], rest)) return usageError("%s", kNeeds);
    }
    if (!rest.empty()) return usageError("%s", kNeeds);
    args.sa1RegisterGiven = args.conversionOptionGiven = true;
    return 0;
}

int takeBmaps(Arguments& args, const char* block) {
    std::string_view rest;
    if (!block || !takeHexByte(block, 0x1F, args.settings.sa1.bmaps, rest) || !rest.empty())
        return usageError("--bmaps needs a BW-RAM block, hex 0 to 1F");
    args.sa1RegisterGiven = args.conversionOptionGiven = true;
    return 0;
}

int takeJobs(Arguments& args, const char* count) {
    std::size_t jobs = 0;
    const char* end = count ? count + std::strlen(count) : nullptr;
    if (!count || std::from_chars(count, end, jobs).ptr != end || *count == '\0' || jobs < 1 || jobs > kMaxJobs)
        return usageError("--jobs needs a number of threads from 1 to %zu", kMaxJobs);
    args.jobs = jobs;
    return 0;
}

int takeDetect(Arguments& args, const char* path) {
    if (!path || *path == '\0') return usageError("--detect needs a file");
    if (args.detectPath) return usageError("--detect given twice");
    args.detectPath = path;
    return 0;
}

// One argument that starts with a dash. -1 to go on, otherwise the exit status.
int takeOption(Arguments& args, int argc, char** argv, int& i) {
    const std::string_view arg = argv[i];
    OptionValue option(argc, argv, i);
    const char* value = nullptr;
    if (arg == "--help" || arg == "-h") return showText(kUsageText);
    if (arg == "--version") return showText("zarvo-address-cli " ZARVO_VERSION_TEXT "\n");
    int status = -1;
    if (option.is("--map", value)) status = takeMap(args, value);
    else if (option.is("--jobs", value)) status = takeJobs(args, value);
    else if (option.is("--detect", value)) status = takeDetect(args, value);
    else if (option.is("--sa1-banks", value)) status = takeSa1Banks(args, value);
    else if (option.is("--bmaps", value)) status = takeBmaps(args, value);
    else if (arg == "--aliases") args.settings.aliases = args.conversionOptionGiven = true;
    else if (arg == "--header") args.settings.options.copierHeader = args.conversionOptionGiven = true;
    else if (arg == "--format") args.settings.options.formatResults = args.conversionOptionGiven = true;
    else if (arg == "--pc") args.settings.fromPc = args.conversionOptionGiven = true;
    else if (arg == "--json") args.settings.json = true;
    else return usageError("unknown option '%s'", terminalSafe(arg).c_str());
    return status == 0 ? -1 : status;
}

// -1 when the arguments are good, otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments& args) {
    ConversionState& options = args.settings.options;
    options.mapType = LoRom00;
    options.copierHeader = false;
    options.formatResults = false;
    options.pcOnLeft = false;
    args.texts.reserve(static_cast<std::size_t>(argc));
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
            args.texts.push_back(argv[i]);
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (const int status = takeOption(args, argc, argv, i); status >= 0) {
            return status;
        }
    }
    if (args.detectPath && (args.conversionOptionGiven || args.jobs || !args.texts.empty()))
        return usageError("--detect takes a file and --json, nothing else");
    if (args.sa1RegisterGiven && args.settings.options.mapType != Sa1)
        return usageError("--sa1-banks and --bmaps need --map sa1");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const int status = parseArguments(argc, argv, args); status >= 0) return status;
    if (args.detectPath) return detectImage(args.detectPath, args.settings.json);
    if (args.texts.empty()) return convertStandardInput(args.settings, args.jobs);
    return convertArguments(args.settings, args.texts);
}
