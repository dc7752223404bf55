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

#include "core/conversion.h"
#include "rom/detect.h"
#include "rom/rom_file.h"

namespace {

using namespace zarvo;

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

// Standard output through one large buffer.
class Output {
public:
    static constexpr std::size_t kSize = 1 << 20;

    // Room for n more bytes (n at most kSize) at the returned pointer; commit what was used.
    char* reserve(std::size_t n) {
        if (kSize - used_ < n) flush();
        return buffer_ + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    void put(std::string_view text) {
        while (!text.empty()) {
            const std::size_t n = std::min(text.size(), kSize);
            char* p = reserve(n);
            std::memcpy(p, text.data(), n);
            commit(p + n);
            text.remove_prefix(n);
        }
    }

    void flush() {
        std::size_t done = 0;
        while (done < used_ && !failed_) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer_ + done, used_ - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                failed_ = true;
                error_ = errno;
            }
        }
        used_ = 0;
    }

    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    static char buffer_[kSize];
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};
char Output::buffer_[Output::kSize];

// Length of the well-formed UTF-8 sequence at p (n bytes available): 0 when the bytes are not
// one, -1 when they could still become one with bytes that have not arrived yet.
int utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char lead = p[0];
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= n) return -1;
        const unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes bytes as the inside of a JSON string; valid UTF-8 passes through, every other byte and
// every control character becomes an escape. Returns the bytes used: unless final, a sequence
// cut off at the end is left for the next call.
std::size_t putJsonEscaped(Output& out, std::string_view bytes, bool final) {
    constexpr std::size_t kSlice = Output::kSize / 8;  // six output bytes at most per input byte
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t sliceEnd = std::min(n, i + kSlice);
        char* o = out.reserve(6 * kSlice + 8);
        while (i < sliceEnd) {
            const unsigned char c = p[i];
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                *o++ = static_cast<char>(c);
                ++i;
                continue;
            }
            if (c >= 0x80) {
                const int length = utf8SequenceLength(p + i, n - i);
                if (length < 0 && !final) {
                    out.commit(o);
                    return i;
                }
                if (length > 0) {
                    std::memcpy(o, p + i, static_cast<std::size_t>(length));
                    o += length;
                    i += static_cast<std::size_t>(length);
                    continue;
                }
            }
            *o++ = '\\';
            switch (c) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\b': *o++ = 'b'; break;
            case '\f': *o++ = 'f'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = kHexDigits[c >> 4];
                *o++ = kHexDigits[c & 0xF];
            }
            ++i;
        }
        out.commit(o);
    }
    return n;
}

template <std::size_t N>
char* copyLiteral(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* copyText(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// A panel on one line: its "\r\n" between label and value becomes lineBreak.
template <std::size_t N>
char* copyPanel(char* out, const char* panel, const char (&lineBreak)[N]) {
    const char* br = std::strchr(panel, '\r');
    if (!br || br[1] != '\n') return copyText(out, panel);
    std::memcpy(out, panel, static_cast<std::size_t>(br - panel));
    out = copyLiteral(out + (br - panel), lineBreak);
    return copyText(out, br + 2);
}

// Converts one field text after another as a fresh window would, writing one result each.
class Converter {
public:
    Converter(Output& out, const ConversionState& options, bool fromPc, bool json)
        : out_(out), state_(options), fromPc_(fromPc), json_(json) {}

    // A record is begin, the input in one or more parts, then finish with the first characters.
    void begin() {
        if (json_) out_.commit(copyLiteral(out_.reserve(16), "{\"input\":\""));
    }
    std::size_t inputPart(std::string_view part, bool final) {
        return json_ ? putJsonEscaped(out_, part, final) : part.size();
    }
    void finish(std::string_view fieldText) {
        state_.snesValue = kNoValue;
        state_.pcValue = kNoValue;
        const ConversionResult result =
            fromPc_ ? *convertFromPc(state_, fieldText) : *convertFromSnes(state_, fieldText);
        // Panels hold printable ASCII and one line break, so the JSON texts need no other escape.
        char* p = out_.reserve(3 * sizeof result + 128);
        if (json_) {
            p = result.direction == Direction::SnesToPc
                    ? copyLiteral(p, "\",\"direction\":\"snes-to-pc\",\"field\":\"")
                    : copyLiteral(p, "\",\"direction\":\"pc-to-snes\",\"field\":\"");
            p = copyText(p, result.oppositeFieldText);
            p = copyLiteral(p, "\",\"snesPanel\":\"");
            p = copyPanel(p, result.snesPanelText, "\\r\\n");
            p = copyLiteral(p, "\",\"pcPanel\":\"");
            p = copyPanel(p, result.pcPanelText, "\\r\\n");
            p = copyLiteral(p, "\",\"arrow\":\"");
            p = copyText(p, result.arrowText);
            p = copyLiteral(p, "\"}\n");
        } else {
            p = copyText(p, result.oppositeFieldText);
            *p++ = '\t';
            p = copyPanel(p, result.snesPanelText, " ");
            *p++ = '\t';
            p = copyPanel(p, result.pcPanelText, " ");
            *p++ = '\n';
        }
        out_.commit(p);
    }

    void convertText(std::string_view text) {
        begin();
        inputPart(text, true);
        finish(text);
    }

private:
    Output& out_;
    ConversionState state_;
    bool fromPc_;
    bool json_;
};

// One line of standard input after another; a line end is "\n" or "\r\n". A line longer than
// the buffer is passed on in parts, and only its first characters are kept for the conversion.
bool convertStandardInput(Converter& converter) {
    static char buffer[1 << 20];
    constexpr std::size_t kBufferSize = sizeof buffer;
    std::size_t start = 0;
    std::size_t end = 0;
    bool inLongLine = false;
    char head[kFieldTextMax];
    std::size_t headLength = 0;

    auto finishLine = [&](std::string_view text) {
        if (inLongLine) {
            converter.inputPart(text, true);
            converter.finish(std::string_view(head, headLength));
            inLongLine = false;
        } else {
            converter.convertText(text);
        }
    };

    for (;;) {
        while (start < end) {
            const char* line = buffer + start;
            const auto* newline = static_cast<const char*>(std::memchr(line, '\n', end - start));
            if (!newline) break;
            std::size_t length = static_cast<std::size_t>(newline - line);
            start += length + 1;
            if (length > 0 && line[length - 1] == '\r') --length;
            finishLine(std::string_view(line, length));
        }

        if (start > 0) {
            std::memmove(buffer, buffer + start, end - start);
            end -= start;
            start = 0;
        }
        if (end == kBufferSize) {
            if (!inLongLine) {
                converter.begin();
                headLength = kFieldTextMax;
                std::memcpy(head, buffer, headLength);
                inLongLine = true;
            }
            // A carriage return at the very end may be the first half of "\r\n".
            const std::size_t available = buffer[end - 1] == '\r' ? end - 1 : end;
            const std::size_t used = converter.inputPart(std::string_view(buffer, available), false);
            std::memmove(buffer, buffer + used, end - used);
            end -= used;
        }

        const ssize_t n = ::read(STDIN_FILENO, buffer + end, kBufferSize - end);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "%s: cannot read standard input: %s\n", kProgram, std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        end += static_cast<std::size_t>(n);
    }
    // The last line may lack its line end.
    if (end > 0 || inLongLine) finishLine(std::string_view(buffer, end));
    return true;
}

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
                Output out;
                out.put(kUsageText);
                return finishOutput(out, 0);
            } else if (arg == "--version") {
                Output out;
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

    Output out;
    if (detectPath) {
        if (conversionOptionGiven || !texts.empty())
            return usageError("--detect takes a file and --json, nothing else");
        return finishOutput(out, runDetect(out, detectPath, json));
    }

    Converter converter(out, options, fromPc, json);
    if (texts.empty()) {
        const bool read = convertStandardInput(converter);
        return finishOutput(out, read ? 0 : kExitFailure);
    }
    for (const char* text : texts) converter.convertText(text);
    return finishOutput(out, 0);
}
