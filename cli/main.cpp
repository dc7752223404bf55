// zarvo-address-cli: converts field texts from the command line or standard input, for scripts.
// This file reads the arguments; cli/run.cpp does the work.
#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/converter.h"
#include "cli/process.h"
#include "cli/run.h"
#include "cli/text.h"
#include "core/conversion.h"
#include "zarvo/zarvo.h"

namespace {

using namespace zarvo;
using namespace zarvo::cli;

// The bound takeJobs checks --jobs against and prints in its message, so that the check and the
// text change together.
constexpr std::size_t kMaxJobs = 256;

// Nothing ties this text to the code that reads the options: takeOption matches each name by hand,
// and the defaults for the map and the copier header are set in parseArguments. An option added or
// changed there has to be changed here too.
constexpr const char* kUsageText =
    "Usage: zarvo-address-cli [--map MODE] [OPTION...] [TEXT...]\n"
    "  or:  zarvo-address-cli --detect FILE [--json]\n"
    "  or:  zarvo-address-cli --cheat [--map MODE] [--header] [--cheat-patch FILE [--rom FILE]]\n"
    "                         [--json] [CODE...]\n"
    "  or:  zarvo-address-cli --to-game-genie [--json] [ADDRESS=VALUE...]\n"
    "  or:  zarvo-address-cli [--map MODE] [--rom FILE] [--header | --no-header] --patch FILE...\n"
    "                         [--json]\n"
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
    "  --header       ROM file offsets count a $200-byte copier header; given before a --patch,\n"
    "                 that patch and the later ones count one\n"
    "  --no-header    ROM file offsets count no copier header (the default); given before a\n"
    "                 --patch, neither that patch nor the later ones count one\n"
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
    "  --cheat        the texts are cheat codes, never plain addresses: a Game Genie code\n"
    "                 XXXX-XXXX (with its hyphen) or a Pro Action Replay code AAAAAAVV (eight\n"
    "                 hex digits, also what a Game Genie code without its hyphen reads as)\n"
    "  --to-game-genie\n"
    "                 the texts are ADDRESS=VALUE ($00:8F2C=00, 008F2C=00): each gives its\n"
    "                 Game Genie code\n"
    "  --cheat-patch FILE\n"
    "                 with the codes of --cheat, also write FILE, an IPS patch of one record\n"
    "                 at each code's ROM offset for the map and header given; a code whose\n"
    "                 address is not ROM (work RAM, SRAM, registers...) cannot become a\n"
    "                 change of the ROM, and then no patch is written\n"
    "  --rom FILE     the ROM image --cheat-patch or --patch is for. --cheat-patch takes from\n"
    "                 it the byte before offset $454F46, where no IPS record can start (its\n"
    "                 offset reads as \"EOF\"), and refuses offsets past its end; --patch\n"
    "                 applies each patch to it and checks the result. A ROM with a copier\n"
    "                 header (512 bytes past a multiple of 1024) is taken without it for a\n"
    "                 patch that counts none\n"
    "  --patch FILE   an IPS, UPS or BPS patch to describe (repeatable): the SNES ranges it\n"
    "                 changes in the map given, its size change and its checksums; with two\n"
    "                 patches or more, every SNES range that more than one of them writes\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "With --cheat, each code is one line: the code, its kind, ADDRESS=VALUE, the SNES panel,\n"
    "the PC panel and the aliases of the address, tab-separated; with --json one JSON object\n"
    "a line with the keys input, code, format, address, value, area, snesPanel, pcPanel,\n"
    "romOffset (null when the address is not ROM) and aliases. Without a text, each line of\n"
    "standard input is a code.\n"
    "\n"
    "With --patch, each patch gives a line \"patch\" (the file, format, copier header, count\n"
    "of records, hunks or actions, and the size change), a line \"checksums\", then a line for\n"
    "each SNES range it changes: \"writes\" for the ranges it writes, or with --rom for UPS and\n"
    "BPS \"differs\" for the exact bytes that differ from the ROM; each with the SNES range (-\n"
    "for none), the area, the file offsets and the size. The ranges split where the map is not\n"
    "contiguous. Then one \"conflict\" line for each SNES range written by more than one\n"
    "patch, with the offsets in each patch's file. The fields are tab-separated; with --json\n"
    "each line is a JSON object whose key \"kind\" is the line's first word. A patch that\n"
    "cannot be used (cut short, lying about its sizes, writing past its target, an offset\n"
    "that overflows, a failed checksum) is named on standard error with the byte offset and\n"
    "what is wrong, and nothing is printed.\n"
    "\n"
    "Exit status: 0 on success, 1 when a ROM image cannot be read or recognised, a text is\n"
    "not a cheat code, a code cannot go into the patch, a patch cannot be used or the output\n"
    "cannot be written, 2 on a usage error. A conversion interrupted, asked to end or sent\n"
    "SIGPIPE stops after a whole line, writes out the lines converted so far and ends as the\n"
    "signal would have ended it.\n";

// Used by both messages of takeMap. The names themselves are matched by zarvo_map_from_name, so
// this list has to follow what that function accepts.
constexpr const char* kModeList = "lorom, lorom80, hirom, exlorom, exhirom, ram, vram, sa1 or superfx";

// Arguments quoted in a message are made safe for a terminal first (terminalSafe).
__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...) {
    // The format attribute lets the compiler check each call's arguments against its format, so
    // text from the user goes in through %s and never as the format itself. The message is
    // formatted on its own first, then placed between the program's name and the hint about
    // --help.
    va_list args;
    va_start(args, format);
    const std::string message = formatText(format, args);
    va_end(args);
    printError("%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    // Returned so that a caller can report and leave in one statement. It is not 0, which the take
    // functions use for success.
    return kExitUsage;
}

// What parseArguments gathers and main chooses the job by. The char pointers point into argv and
// own nothing, so argv has to outlive this.
struct Arguments {
    ConverterSettings settings;
    // Set by options that --detect refuses. A flag is needed because an option may repeat the
    // default: after --map lorom or --no-header the settings look as if nothing had been given.
    // --json leaves it alone, as --detect accepts that one.
    bool conversionOptionGiven = false;
    const char* detectPath = nullptr;
    bool cheat = false;
    bool toGameGenie = false;
    const char* cheatPatchPath = nullptr;
    const char* romPath = nullptr;
    // In the order given, each with the copier header setting that held when its --patch was read.
    std::vector<PatchFile> patches;
    // Remembered rather than checked at once, so that --bmaps may stand before the --map sa1 it
    // needs.
    bool sa1RegisterGiven = false;
    // Empty when --jobs is not given, which is how the choice of a default is left to
    // convertStandardInput and how the option can be refused in other modes.
    std::optional<std::size_t> jobs;
    std::vector<const char*> texts;
};

// Where one option's value is: "--name VALUE" or "--name=VALUE".
class OptionValue {
public:
    // i is the loop index of parseArguments, held by reference: when is() takes the next argument
    // as a value, it moves the index on, so that the loop does not read the value again as an
    // option or a text.
    OptionValue(int argc, char** argv, int& i) : argc_(argc), argv_(argv), i_(i), arg_(argv[i]) {}

    // True when the argument is this option; value is then its value, or null when missing.
    bool is(std::string_view name, const char*& value) {
        // The next argument is taken whatever it looks like: --rom --json makes "--json" the file.
        // When the option is the last argument, value becomes null and the index stays, and the
        // take functions report the missing value.
        if (arg_ == name) {
            value = i_ + 1 < argc_ ? argv_[++i_] : nullptr;
            return true;
        }
        // The size is compared first so that reading the character after the name stays within the
        // argument. With --map=hirom the name has 5 characters, the one at 5 is '=' and the value
        // starts at 6. A longer name such as --mapx does not match, and --map= gives an empty
        // value, not null.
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

// Like the other take functions, gives 0 when the value is good and the usage status otherwise;
// takeOption turns the 0 into "go on". When --map is repeated, the last one counts.
int takeMap(Arguments& args, const char* mode) {
    if (!mode) return usageError("--map needs a mode: %s", kModeList);
    std::int32_t map = 0;
    if (zarvo_map_from_name(mode, std::strlen(mode), &map, nullptr) != ZARVO_OK)
        return usageError("unknown map mode '%s' (use %s)", terminalSafe(mode).c_str(), kModeList);
    // The number is taken over as it is, so the library's map numbers and the values of MapType
    // have to agree.
    args.settings.options.mapType = static_cast<MapType>(map);
    args.conversionOptionGiven = true;
    return 0;
}

// One or two hexadecimal digits, at most max; the rest of text after them in rest.
bool takeHexByte(std::string_view text, unsigned max, std::uint8_t& value, std::string_view& rest) {
    // Capping the end at two characters leaves any third digit in rest: "1F0" gives 1F and rest
    // "0", which the callers then refuse. No sign or 0x prefix is read: "0x1" gives 0 and rest
    // "x1". Empty text fails. After a failure value and rest are unchanged.
    unsigned v = 0;
    const char* end = text.data() + std::min<std::size_t>(text.size(), 2);
    const auto [stop, error] = std::from_chars(text.data(), end, v, 16);
    if (error != std::errc() || stop == text.data() || v > max) return false;
    value = static_cast<std::uint8_t>(v);
    // text is a copy of the caller's view, so the caller may pass the same variable as text and
    // rest, as takeSa1Banks does.
    rest = text.substr(static_cast<std::size_t>(stop - text.data()));
    return true;
}

// Reads a byte, then three times a comma and a byte. From 00,01,02,03 the first round takes 00 and
// leaves ",01,02,03"; single digits as in 0,1,2,3 work too. A list that goes wrong midway has
// already stored its first bytes, but the error status ends the program before they are used.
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
    // A fifth byte or other trailing text is an error, not ignored.
    if (!rest.empty()) return usageError("%s", kNeeds);
    args.sa1RegisterGiven = args.conversionOptionGiven = true;
    return 0;
}

// The null test comes first, as a string_view must not be made from null. "20" is refused for
// being above 1F, and "100" because its third digit is left in rest.
int takeBmaps(Arguments& args, const char* block) {
    std::string_view rest;
    if (!block || !takeHexByte(block, 0x1F, args.settings.sa1.bmaps, rest) || !rest.empty())
        return usageError("--bmaps needs a BW-RAM block, hex 0 to 1F");
    args.sa1RegisterGiven = args.conversionOptionGiven = true;
    return 0;
}

// Reads a decimal number that must reach the end of the text, so "8x" is refused. A number too
// large for size_t leaves jobs at 0, and the lower bound then refuses it, so the error code needs
// no test of its own.
int takeJobs(Arguments& args, const char* count) {
    std::size_t jobs = 0;
    const char* end = count ? count + std::strlen(count) : nullptr;
    if (!count || std::from_chars(count, end, jobs).ptr != end || *count == '\0' || jobs < 1 || jobs > kMaxJobs)
        return usageError("--jobs needs a number of threads from 1 to %u", static_cast<unsigned>(kMaxJobs));
    args.jobs = jobs;
    return 0;
}

// A path given once: --detect, --cheat-patch, --rom.
int takeFile(const char* option, const char*& slot, const char* path) {
    // A null slot means "not given yet", which works only because an empty or missing path is
    // refused before it is stored.
    if (!path || *path == '\0') return usageError("%s needs a file", option);
    if (slot) return usageError("%s given twice", option);
    slot = path;
    return 0;
}

int takePatch(Arguments& args, const char* path) {
    if (!path || *path == '\0') return usageError("--patch needs a file");
    // The header setting is copied now, which makes the order of the arguments matter: in --patch
    // a --header --patch b, a counts no header and b counts one. The map, in contrast, is one
    // setting for all patches.
    args.patches.push_back({path, args.settings.options.copierHeader});
    return 0;
}

// One argument that starts with a dash. -1 to go on, otherwise the exit status.
int takeOption(Arguments& args, int argc, char** argv, int& i) {
    // Value options go through option.is(), which accepts both spellings; plain flags are compared
    // whole, so --json=1 is an unknown option.
    const std::string_view arg = argv[i];
    OptionValue option(argc, argv, i);
    const char* value = nullptr;
    // Acts where it stands: a mistake before --help is reported instead, and what follows it is
    // not looked at.
    if (arg == "--help" || arg == "-h") return showText(kUsageText);
    if (arg == "--version") return showText("zarvo-address-cli " ZARVO_VERSION_TEXT "\n");
    // Stays -1 for the plain flags, which cannot fail.
    int status = -1;
    if (option.is("--map", value)) status = takeMap(args, value);
    else if (option.is("--jobs", value)) status = takeJobs(args, value);
    else if (option.is("--detect", value)) status = takeFile("--detect", args.detectPath, value);
    else if (option.is("--cheat-patch", value)) status = takeFile("--cheat-patch", args.cheatPatchPath, value);
    else if (option.is("--rom", value)) status = takeFile("--rom", args.romPath, value);
    else if (option.is("--patch", value)) status = takePatch(args, value);
    else if (option.is("--sa1-banks", value)) status = takeSa1Banks(args, value);
    else if (option.is("--bmaps", value)) status = takeBmaps(args, value);
    else if (arg == "--aliases") args.settings.aliases = args.conversionOptionGiven = true;
    else if (arg == "--header") args.settings.options.copierHeader = args.conversionOptionGiven = true;
    else if (arg == "--no-header") args.settings.options.copierHeader = false, args.conversionOptionGiven = true;
    else if (arg == "--cheat") args.cheat = true;
    else if (arg == "--to-game-genie") args.toGameGenie = true;
    else if (arg == "--format") args.settings.options.formatResults = args.conversionOptionGiven = true;
    else if (arg == "--pc") args.settings.fromPc = args.conversionOptionGiven = true;
    else if (arg == "--json") args.settings.json = true;
    else return usageError("unknown option '%s'", terminalSafe(arg).c_str());
    // The take functions say 0 for success, but parseArguments would read 0 as "finished, exit
    // with success" and convert nothing, so it becomes -1 here.
    return status == 0 ? -1 : status;
}

// What goes with --cheat, --to-game-genie, --cheat-patch, --rom and --patch.
int checkCheatAndPatchArguments(Arguments& args, bool cheats, bool patches) {
    // --cheat-patch implies --cheat. This has to come before the next test, so that
    // --to-game-genie with --cheat-patch is refused too, and main relies on it to choose the cheat
    // job.
    if (args.cheatPatchPath) args.cheat = true;
    if (args.toGameGenie && args.cheat) return usageError("--to-game-genie does not go with --cheat or --cheat-patch");
    if (cheats && patches) return usageError("--patch does not go with --cheat, --to-game-genie or --cheat-patch");
    if (args.romPath && !args.cheatPatchPath && !patches) return usageError("--rom needs --patch or --cheat-patch");
    // jobs is tested for being given, not for its number, so even --jobs 1 is refused here.
    if ((cheats || patches) && (args.settings.fromPc || args.settings.options.formatResults || args.jobs))
        return usageError("--pc, --format and --jobs go with converting texts, not with %s",
                          patches ? "--patch" : args.cheat ? "--cheat" : "--to-game-genie");
    if (patches && args.settings.aliases) return usageError("--aliases does not go with --patch");
    // This is what --patch *.ips runs into when the shell expands it to several names: the first
    // becomes the option's value and the others arrive as texts.
    if (patches && !args.texts.empty())
        return usageError("--patch takes no TEXT ('%s'): give each patch with a --patch of its own",
                          terminalSafe(args.texts.front()).c_str());
    return -1;
}

// -1 when the arguments are good, otherwise the exit status.
int parseArguments(int argc, char** argv, Arguments& args) {
    ConversionState& options = args.settings.options;
    // The defaults the usage text promises, set before any argument is read, as takePatch already
    // copies copierHeader during the loop.
    options.mapType = LoRom00;
    options.copierHeader = false;
    options.formatResults = false;
    options.pcOnLeft = false;
    args.texts.reserve(static_cast<std::size_t>(argc));
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An empty argument or a lone "-" counts as a text; the size test also guards arg[0]. A
        // text such as -5 is taken for an option unless it follows "--".
        if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
            args.texts.push_back(argv[i]);
        } else if (arg == "--") {
            // Only the first "--" is dropped; a second one is a text.
            endOfOptions = true;
        } else if (const int status = takeOption(args, argc, argv, i); status >= 0) {
            return status;
        }
    }
    // Names cheatPatchPath itself, because args.cheat is set from it only later, in
    // checkCheatAndPatchArguments.
    const bool cheats = args.cheat || args.toGameGenie || args.cheatPatchPath;
    const bool patches = !args.patches.empty();
    if (args.detectPath && (args.conversionOptionGiven || args.jobs || !args.texts.empty() || cheats || patches ||
                            args.romPath))
        return usageError("--detect takes a file and --json, nothing else");
    // Checked after the loop, when the last --map is known, so the options may come in either
    // order.
    if (args.sa1RegisterGiven && args.settings.options.mapType != Sa1)
        return usageError("--sa1-banks and --bmaps need --map sa1");
    return checkCheatAndPatchArguments(args, cheats, patches);
}

}  // namespace

int main(int argc, char** argv) {
    // Replaced before parsing, because Arguments keeps pointers into whichever argv it is given.
    argv = argumentsInUtf8(argc, argv);
    Arguments args;
    // Only -1 goes on; 0 is also a reason to leave, as after --help.
    if (const int status = parseArguments(argc, argv, args); status >= 0) return status;
    if (args.detectPath) return detectImage(args.detectPath, args.settings.json);
    // Has to come before the test for empty texts below: a cheat job without texts would otherwise
    // be run as an ordinary conversion of standard input. parseArguments has already refused
    // mixtures of --detect, the cheat options and --patch, so the order among those three does not
    // matter.
    if (args.cheat || args.toGameGenie)
        return runCheatJob({args.toGameGenie, args.settings, args.cheatPatchPath, args.romPath}, args.texts);
    if (!args.patches.empty()) return runPatchJob({args.settings, args.romPath, args.patches});
    // The thread count goes only here; texts from the command line are converted without it.
    if (args.texts.empty()) return convertStandardInput(args.settings, args.jobs);
    return convertArguments(args.settings, args.texts);
}
