// Fuzzes the command-line converter's input handling: lines, line ends, long lines, bytes of any kind.
//
// The input picks the options (any of the nine maps, the SA-1's registers, the aliases, JSON),
// the sizes of the line and output buffers, how the reads and writes are cut up (short counts,
// interrupted calls, a failure, a stop request), then gives the bytes of standard input. Every
// line must give exactly one result line, equal to what a fresh window shows for that text (its
// first 18 characters of UTF-8; the core's mapping in the window's formats for the two
// boards), with the core's aliases,
// and every JSON line must be a valid object with the six keys and the aliases. The parallel
// path, on blocks as small as the line buffer, must give what one thread gives; a run stopped
// part way must give the start of that, ending with a line end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/converter.h"
#include "cli/parallel.h"
#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "fuzz/fuzz_check.h"
#include "tests/cli/expected_results.h"

namespace {

using namespace zarvo;
using namespace zarvo::cli;

// A small generator for the cuts, so that a few input bytes decide many of them.
struct Cuts {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

class StringSink final : public ByteSink {
public:
    StringSink(Cuts cuts, std::optional<std::size_t> failAt) : cuts_(cuts), failAt_(failAt) {}
    long write(const char* bytes, std::size_t n) override {
        const std::uint32_t roll = cuts_.next();
        if (roll % 13 == 0) {
            errno = EINTR;
            return -1;
        }
        if (failAt_ && written.size() >= *failAt_) {
            errno = ENOSPC;
            return -1;
        }
        std::size_t count = roll % 3 == 0 ? 1 + roll / 3 % n : n;  // now and then a short write
        if (failAt_) count = std::min(count, *failAt_ - written.size());
        if (count == 0) {
            errno = ENOSPC;
            return -1;
        }
        written.append(bytes, count);
        return static_cast<long>(count);
    }
    std::string written;

private:
    Cuts cuts_;
    std::optional<std::size_t> failAt_;
};

// Gives the bytes in reads of random sizes, some interrupted; fails at the end with failWith,
// and read number stopAt (when not 0) asks for a stop and is cut short by it.
class StringSource final : public ByteSource {
public:
    StringSource(std::string_view bytes, Cuts cuts, int failWith, std::size_t stopAt = 0)
        : rest_(bytes), cuts_(cuts), failWith_(failWith), stopAt_(stopAt) {}
    long read(char* buffer, std::size_t n) override {
        if (++reads_ == stopAt_) {
            requestStop(SIGINT);
            errno = EINTR;
            return -1;
        }
        const std::uint32_t roll = cuts_.next();
        if (roll % 11 == 0) {
            errno = EINTR;
            return -1;
        }
        if (rest_.empty() && failWith_ != 0) {
            errno = failWith_;
            return -1;
        }
        const std::size_t count = std::min({n, rest_.size(), std::size_t{1} + roll % 97});
        std::memcpy(buffer, rest_.data(), count);
        rest_.remove_prefix(count);
        return static_cast<long>(count);
    }

    // As a pipe whose writer now and then falls behind: a wait for more input now and then
    // finds none.
    void fallBehindNowAndThen(std::uint32_t seed) {
        behind_ = Cuts{seed};
        fallsBehind_ = true;
    }
    bool awaitReadable(int) override { return !fallsBehind_ || behind_.next() % 5 != 0; }

private:
    std::string_view rest_;
    Cuts cuts_;
    int failWith_;
    std::size_t stopAt_, reads_ = 0;
    Cuts behind_{0};
    bool fallsBehind_ = false;
};

// The lines of the input as the converter must see them.
std::vector<std::string_view> linesOf(std::string_view input) {
    std::vector<std::string_view> lines;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(input);
            break;
        }
        std::string_view line = input.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        input.remove_prefix(end + 1);
    }
    return lines;
}

// A tiny strict JSON reader for one flat object of string values.
class JsonLine {
public:
    explicit JsonLine(std::string_view text) : s_(text) {}

    bool object(std::vector<std::pair<std::string, std::string>>& members) {
        if (!take('{')) return false;
        if (take('}')) return at_ == s_.size();
        do {
            std::string key, value;
            if (!string(key) || !take(':') || !(at('[') ? list(value) : string(value))) return false;
            members.emplace_back(std::move(key), std::move(value));
        } while (take(','));
        return take('}') && at_ == s_.size();
    }

private:
    bool at(char c) const { return at_ < s_.size() && s_[at_] == c; }
    // A list of strings, read as the strings separated by spaces.
    bool list(std::string& out) {
        take('[');
        if (take(']')) return true;
        do {
            std::string item;
            if (!string(item)) return false;
            out += out.empty() ? item : " " + item;
        } while (take(','));
        return take(']');
    }
    bool take(char c) {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    static void putUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Raw bytes must be well-formed UTF-8 (RFC 3629) and no control character.
    bool rawSequence(std::string& out) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s_[at_ + i]); };
        const unsigned char lead = byte(0);
        if (lead < 0x20) return false;
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at_ + length > s_.size()) return false;
        std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = cp << 6 | (byte(i) & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.append(s_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c != '\\') {
                if (!rawSequence(out)) return false;
                continue;
            }
            if (++at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (at_ + 4 > s_.size()) return false;
                std::uint32_t cp = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = s_[at_++];
                    const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                    if (d < 0) return false;
                    cp = cp << 4 | static_cast<std::uint32_t>(d);
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // we never write surrogates
                putUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

// How the input text must read once the JSON escapes are undone: well-formed UTF-8 as it is,
// every other byte as the character of the same number.
std::string decodedInput(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const auto b = [&](std::size_t k) { return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0; };
        const unsigned char lead = b(0);
        const auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return b(k) >= lo && b(k) <= hi;
        };
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF && cont(1)) length = 2;
        else if (lead == 0xE0 && cont(1, 0xA0) && cont(2)) length = 3;
        else if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) && cont(1) && cont(2)) length = 3;
        else if (lead == 0xED && cont(1, 0x80, 0x9F) && cont(2)) length = 3;
        else if (lead == 0xF0 && cont(1, 0x90) && cont(2) && cont(3)) length = 4;
        else if (lead >= 0xF1 && lead <= 0xF3 && cont(1) && cont(2) && cont(3)) length = 4;
        else if (lead == 0xF4 && cont(1, 0x80, 0x8F) && cont(2) && cont(3)) length = 4;
        if (length > 0) {
            out.append(line.substr(i, length));
            i += length;
        } else if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
        } else {
            out += static_cast<char>(0xC0 | lead >> 6);
            out += static_cast<char>(0x80 | (lead & 0x3F));
            ++i;
        }
    }
    return out;
}

std::string oneLinePanel(const char* panel, std::string_view lineBreak) {
    std::string text = panel;
    const std::size_t br = text.find("\r\n");
    if (br != std::string::npos) text.replace(br, 2, lineBreak);
    return text;
}

// The bytes of the UTF-8 character at the start of text, worked out from its code point: 0 when
// they are none (overlong, a surrogate, beyond U+10FFFF, cut off).
std::size_t characterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t n = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || n > text.size()) return 0;
    std::uint32_t cp = lead & (0x7Fu >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i) & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}

// What of a typed line decides its value: the ASCII among its first 18 characters, each
// well-formed UTF-8 character one and every other byte one; the window converts that as it is.
std::string asciiOfFirstCharacters(std::string_view line) {
    std::string kept;
    for (std::size_t characters = 0; !line.empty() && characters < kFieldTextMax; ++characters) {
        const bool ascii = static_cast<unsigned char>(line[0]) < 0x80;
        const std::size_t length = ascii ? 1 : std::max<std::size_t>(characterLength(line), 1);
        if (ascii) kept += line[0];
        line.remove_prefix(length);
    }
    return kept;
}

void checkLine(const ConverterSettings& settings, const AliasMap& aliasMap, std::string_view line,
               std::string_view out, std::size_t index) {
    const std::string typed = asciiOfFirstCharacters(line);
    const ConversionResult r =
        expected::windowResult(mapOptionsOf(settings), settings.options.formatResults, settings.fromPc, typed);
    const std::string aliases =
        settings.aliases ? expected::aliasTexts(aliasMap, settings.fromPc, typed, " ", false) : "";
    if (!settings.json) {
        const std::string expected = std::string(r.oppositeFieldText) + '\t' + oneLinePanel(r.snesPanelText, " ") +
                                     '\t' + oneLinePanel(r.pcPanelText, " ") + (settings.aliases ? "\t" + aliases : "");
        FUZZ_CHECK(out == expected, "line %zu reads '%.*s', a fresh window gives '%s'", index,
                   static_cast<int>(out.size()), out.data(), expected.c_str());
        return;
    }
    std::vector<std::pair<std::string, std::string>> members;
    FUZZ_CHECK(JsonLine(out).object(members), "line %zu is not a JSON object of strings: '%.*s'", index,
               static_cast<int>(out.size()), out.data());
    std::vector<std::pair<std::string, std::string>> keys = {
        {"input", decodedInput(line)},
        {"direction", r.direction == Direction::SnesToPc ? "snes-to-pc" : "pc-to-snes"},
        {"field", r.oppositeFieldText},
        {"snesPanel", r.snesPanelText},
        {"pcPanel", r.pcPanelText},
        {"arrow", r.arrowText},
    };
    if (settings.aliases) keys.emplace_back("aliases", aliases);
    FUZZ_CHECK(members.size() == keys.size(), "line %zu has %zu keys", index, members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        FUZZ_CHECK(members[k] == keys[k], "line %zu: \"%s\" is '%s', expected \"%s\" '%s'", index,
                   members[k].first.c_str(), members[k].second.c_str(), keys[k].first.c_str(),
                   keys[k].second.c_str());
}

// How the streams of one run behave.
struct Streams {
    std::size_t lineBuffer = kLineBufferSize;
    std::size_t outputBuffer = Output::kDefaultSize;
    std::uint32_t cutSeed = 0;
    std::optional<std::size_t> failAt;  // the output takes this many bytes, then fails
    int readError = 0;                  // the input fails so at its end
    std::size_t stopAt = 0;             // the read that asks for a stop, 0 for none
};

struct Result {
    std::string out;
    int readResult = 0;
    bool writeFailed = false;
};

Result run(const ConverterSettings& settings, std::string_view input, const Streams& streams) {
    StringSink sink(Cuts{streams.cutSeed}, streams.failAt);
    StringSource source(input, Cuts{~streams.cutSeed}, streams.readError, streams.stopAt);
    Output out(sink, streams.outputBuffer);
    Converter converter(out, settings);
    Result result;
    result.readResult = convertLines(converter, source, streams.lineBuffer);
    out.flush();
    result.writeFailed = out.failed();
    if (result.writeFailed) FUZZ_CHECK(out.error() == ENOSPC, "write error %d", out.error());
    result.out = std::move(sink.written);
    requestStop(0);
    return result;
}

Result runParallel(const ConverterSettings& settings, std::string_view input, const ParallelLimits& limits,
                   const Streams& streams) {
    StringSink sink(Cuts{streams.cutSeed}, std::nullopt);
    StringSource source(input, Cuts{~streams.cutSeed}, streams.readError, streams.stopAt);
    Output out(sink, limits.outputSize);
    Result result;
    result.readResult = convertLinesInParallel(settings, source, out, limits);
    out.flush();
    result.out = std::move(sink.written);
    requestStop(0);
    return result;
}

// Through a pipe of pipeCapacity bytes whose writer is ahead now and then: the lines go over to
// the workers and back.
Result runPiped(const ConverterSettings& settings, std::string_view input, std::size_t pipeCapacity,
                const ParallelLimits& limits, const Streams& streams) {
    StringSink sink(Cuts{streams.cutSeed}, std::nullopt);
    StringSource source(input, Cuts{~streams.cutSeed}, streams.readError, streams.stopAt);
    source.fallBehindNowAndThen(streams.cutSeed / 7);
    Output out(sink, limits.outputSize);
    Result result;
    result.readResult = convertPipedLines(settings, source, out, pipeCapacity, limits);
    out.flush();
    result.out = std::move(sink.written);
    requestStop(0);
    return result;
}

// Every input line gave its result line, and the output ends with a line end. A failed read
// ends the run: the lines read whole before it are converted; a last line without its end is
// dropped, or finished when part of its result was out already.
void checkLines(const ConverterSettings& settings, std::string_view input, std::string_view out, int readError) {
    const std::vector<std::string_view> lines = linesOf(input);
    std::vector<std::string_view> outLines;
    std::string_view rest = out;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        FUZZ_CHECK(end != std::string_view::npos, "the output does not end with a line end");
        outLines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const bool lastUnended = !input.empty() && input.back() != '\n';
    const bool lastMayBeDropped = readError != 0 && lastUnended;
    FUZZ_CHECK(outLines.size() == lines.size() || (lastMayBeDropped && outLines.size() + 1 == lines.size()),
               "%zu input lines gave %zu output lines", lines.size(), outLines.size());
    const AliasMap aliasMap = makeAliasMap(mapOptionsOf(settings));
    for (std::size_t i = 0; i < outLines.size(); ++i) checkLine(settings, aliasMap, lines[i], outLines[i], i);
}

// A run stopped part way gave the start of the whole output, up to a line end.
void checkStopped(const Result& stopped, const Result& whole, const char* path) {
    FUZZ_CHECK(stopped.out.size() <= whole.out.size() && whole.out.compare(0, stopped.out.size(), stopped.out) == 0,
               "%s: the stopped run gave %zu bytes that are not the start of the %zu", path, stopped.out.size(),
               whole.out.size());
    FUZZ_CHECK(stopped.out.empty() || stopped.out.back() == '\n', "%s: the stopped run ends in a line", path);
}

// Flags: 1 copier header, 2 format, 4 PC offsets, 8 JSON; more: 1 aliases. Then the map (one
// of the nine), the SA-1's four bank registers and BMAPS.
ConverterSettings settingsFrom(FuzzedDataProvider& in, std::uint8_t flags, std::uint8_t more) {
    ConverterSettings settings;
    settings.options.mapType = static_cast<MapType>(in.ConsumeIntegralInRange(0, kMapTypeCount - 1));
    for (std::uint8_t& block : settings.sa1.romBlock) block = in.ConsumeIntegral<std::uint8_t>();
    settings.sa1.bmaps = in.ConsumeIntegralInRange<std::uint8_t>(0, 0x1F);
    settings.options.copierHeader = flags & 1;
    settings.options.formatResults = flags & 2;
    settings.options.pcOnLeft = false;
    settings.fromPc = flags & 4;
    settings.json = flags & 8;
    settings.aliases = more & 1;
    return settings;
}

}  // namespace

// Flags beside the settings: 16 also a failing output, 32 a failing read at the end, 64 also
// the parallel path; more: 2 also runs stopped part way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t more = in.ConsumeIntegral<std::uint8_t>();
    const ConverterSettings settings = settingsFrom(in, flags, more);
    Streams streams;
    streams.readError = (flags & 32) ? EIO : 0;
    // Line buffers from below the smallest one taken up to a few hundred bytes, so that long
    // lines, cut UTF-8 sequences and a carriage return at the very end all come up.
    streams.lineBuffer = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    streams.outputBuffer = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    streams.cutSeed = in.ConsumeIntegral<std::uint32_t>();
    const std::size_t failAt = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::size_t stopAt = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string input = in.ConsumeRemainingBytesAsString();

    const Result whole = run(settings, input, streams);
    FUZZ_CHECK(whole.readResult == streams.readError, "read result %d, the source failed with %d", whole.readResult,
               streams.readError);
    FUZZ_CHECK(!whole.writeFailed, "a write failed that should not");
    checkLines(settings, input, whole.out, streams.readError);

    Streams stopped = streams;
    stopped.stopAt = stopAt;
    if (more & 2) checkStopped(run(settings, input, stopped), whole, "one thread");

    if (flags & 64) {
        // The parallel path falls back to one thread with the usual buffer for a line longer
        // than a block, so it is held against one thread with that buffer. Few further output
        // buffers or none, blocks sized for more or less output.
        Streams usual = streams;
        usual.lineBuffer = kLineBufferSize;
        const Result one = run(settings, input, usual);
        const std::uint32_t c = streams.cutSeed;
        const ParallelLimits limits{2 + c % 3, streams.lineBuffer, streams.outputBuffer, c / 3 % 4,
                                    std::size_t{1024} << (c / 12 % 8)};
        const Result many = runParallel(settings, input, limits, streams);
        FUZZ_CHECK(many.readResult == one.readResult, "parallel read result %d, one thread %d", many.readResult,
                   one.readResult);
        FUZZ_CHECK(many.out == one.out, "the parallel path gave %zu bytes, one thread %zu", many.out.size(),
                   one.out.size());
        if (more & 2) checkStopped(runParallel(settings, input, limits, stopped), one, "parallel");
        // Reads of 1 to 97 bytes: a pipe of at most 8 is full most of the time.
        const std::size_t pipeCapacity = 1 + c / 96 % 8;
        const Result piped = runPiped(settings, input, pipeCapacity, limits, streams);
        FUZZ_CHECK(piped.readResult == one.readResult, "piped read result %d, one thread %d", piped.readResult,
                   one.readResult);
        FUZZ_CHECK(piped.out == one.out, "the piped path gave %zu bytes, one thread %zu", piped.out.size(),
                   one.out.size());
        if (more & 2) checkStopped(runPiped(settings, input, pipeCapacity, limits, stopped), one, "piped");
    }

    if (flags & 16) {
        // A sink that fails part way: what reached it is the start of the same output, no more.
        Streams failing = streams;
        failing.failAt = failAt;
        const Result cut = run(settings, input, failing);
        FUZZ_CHECK(cut.out.size() <= failAt && whole.out.compare(0, cut.out.size(), cut.out) == 0,
                   "a failing sink got other bytes");
        FUZZ_CHECK(cut.writeFailed == (whole.out.size() > failAt), "failure reported %d for %zu of %zu bytes",
                   cut.writeFailed, failAt, whole.out.size());
    }
    return 0;
}
