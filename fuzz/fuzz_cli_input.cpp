// Fuzzes the command-line converter's input handling: lines, line ends, long lines, bytes of any kind.
//
// The input picks the options, the sizes of the line and output buffers, how the reads and
// writes are cut up (short counts, interrupted calls, a failure), then gives the bytes of
// standard input. Every line must give exactly one result line, equal to what a fresh window
// shows for that text (its first 18 characters of UTF-8), and every JSON line must be a valid object with the six keys. The
// parallel path, on blocks as small as the line buffer, must give what one thread gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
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
#include "core/conversion.h"
#include "fuzz/fuzz_check.h"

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

class StringSource final : public ByteSource {
public:
    StringSource(std::string_view bytes, Cuts cuts, int failWith) : rest_(bytes), cuts_(cuts), failWith_(failWith) {}
    long read(char* buffer, std::size_t n) override {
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

private:
    std::string_view rest_;
    Cuts cuts_;
    int failWith_;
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
            if (!string(key) || !take(':') || !string(value)) return false;
            members.emplace_back(std::move(key), std::move(value));
        } while (take(','));
        return take('}') && at_ == s_.size();
    }

private:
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

struct Settings {
    ConversionState options;
    bool fromPc = false;
    bool json = false;
};

void checkLine(const Settings& settings, std::string_view line, std::string_view out, std::size_t index) {
    ConversionState state = settings.options;
    state.snesValue = kNoValue;
    state.pcValue = kNoValue;
    const std::string typed = asciiOfFirstCharacters(line);
    const ConversionResult r = settings.fromPc ? *convertFromPc(state, typed) : *convertFromSnes(state, typed);
    if (!settings.json) {
        const std::string expected = std::string(r.oppositeFieldText) + '\t' + oneLinePanel(r.snesPanelText, " ") +
                                     '\t' + oneLinePanel(r.pcPanelText, " ");
        FUZZ_CHECK(out == expected, "line %zu reads '%.*s', a fresh window gives '%s'", index,
                   static_cast<int>(out.size()), out.data(), expected.c_str());
        return;
    }
    std::vector<std::pair<std::string, std::string>> members;
    FUZZ_CHECK(JsonLine(out).object(members), "line %zu is not a JSON object of strings: '%.*s'", index,
               static_cast<int>(out.size()), out.data());
    const std::pair<std::string, std::string> expected[] = {
        {"input", decodedInput(line)},
        {"direction", r.direction == Direction::SnesToPc ? "snes-to-pc" : "pc-to-snes"},
        {"field", r.oppositeFieldText},
        {"snesPanel", r.snesPanelText},
        {"pcPanel", r.pcPanelText},
        {"arrow", r.arrowText},
    };
    FUZZ_CHECK(members.size() == std::size(expected), "line %zu has %zu keys", index, members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        FUZZ_CHECK(members[k] == expected[k], "line %zu: \"%s\" is '%s', expected \"%s\" '%s'", index,
                   members[k].first.c_str(), members[k].second.c_str(), expected[k].first.c_str(),
                   expected[k].second.c_str());
}

ConverterSettings converterSettings(const Settings& settings) {
    ConverterSettings converter;
    converter.options = settings.options;
    converter.fromPc = settings.fromPc;
    converter.json = settings.json;
    return converter;
}

std::string run(const Settings& settings, std::string_view input, std::size_t lineBuffer, std::size_t outputBuffer,
                std::uint32_t cutSeed, std::optional<std::size_t> failAt, int readError, int& readResult,
                bool& writeFailed) {
    StringSink sink(Cuts{cutSeed}, failAt);
    StringSource source(input, Cuts{~cutSeed}, readError);
    Output out(sink, outputBuffer);
    Converter converter(out, converterSettings(settings));
    readResult = convertLines(converter, source, lineBuffer);
    out.flush();
    writeFailed = out.failed();
    if (writeFailed) FUZZ_CHECK(out.error() == ENOSPC, "write error %d", out.error());
    return sink.written;
}

std::string runParallel(const Settings& settings, std::string_view input, const ParallelLimits& limits,
                        std::uint32_t cutSeed, int readError, int& readResult) {
    StringSink sink(Cuts{cutSeed}, std::nullopt);
    StringSource source(input, Cuts{~cutSeed}, readError);
    Output out(sink, limits.outputSize);
    readResult = convertLinesInParallel(converterSettings(settings), source,
                                        out, limits);
    out.flush();
    return sink.written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Settings settings;
    const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
    settings.options.mapType = static_cast<MapType>(in.ConsumeIntegralInRange(0, kWindowModeCount - 1));
    settings.options.copierHeader = flags & 1;
    settings.options.formatResults = flags & 2;
    settings.options.pcOnLeft = false;
    settings.fromPc = flags & 4;
    settings.json = flags & 8;
    const bool failWrites = flags & 16;
    const int readError = (flags & 32) ? EIO : 0;
    // Line buffers from below the smallest one taken up to a few hundred bytes, so that long
    // lines, cut UTF-8 sequences and a carriage return at the very end all come up.
    const std::size_t lineBuffer = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::size_t outputBuffer = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::uint32_t cutSeed = in.ConsumeIntegral<std::uint32_t>();
    const std::size_t failAt = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::string input = in.ConsumeRemainingBytesAsString();

    int readResult = 0;
    bool writeFailed = false;
    const std::string out = run(settings, input, lineBuffer, outputBuffer, cutSeed, std::nullopt, readError,
                                readResult, writeFailed);
    FUZZ_CHECK(readResult == readError, "read result %d, the source failed with %d", readResult, readError);
    FUZZ_CHECK(!writeFailed, "a write failed that should not");

    const std::vector<std::string_view> lines = linesOf(input);
    std::vector<std::string_view> outLines;
    std::string_view rest = out;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            // Only a read failure in the middle of a long line leaves a line unfinished.
            FUZZ_CHECK(readError != 0, "the output does not end with a line end");
            break;
        }
        outLines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    // A failed read ends the run: the lines read whole before it are converted, a last line
    // without its end is not.
    const bool lastUnended = !input.empty() && input.back() != '\n';
    const std::size_t expectedLines = readError != 0 && lastUnended ? lines.size() - 1 : lines.size();
    FUZZ_CHECK(outLines.size() == expectedLines, "%zu input lines gave %zu output lines", lines.size(),
               outLines.size());
    for (std::size_t i = 0; i < outLines.size(); ++i) checkLine(settings, lines[i], outLines[i], i);

    if (flags & 64) {
        // The parallel path falls back to one thread with the usual buffer for a line longer
        // than a block, so it is held against one thread with that buffer.
        int oneResult = 0, manyResult = 0;
        const std::string one = run(settings, input, kLineBufferSize, outputBuffer, cutSeed, std::nullopt, readError,
                                    oneResult, writeFailed);
        const ParallelLimits limits{2 + cutSeed % 3, lineBuffer, outputBuffer};
        const std::string many = runParallel(settings, input, limits, cutSeed, readError, manyResult);
        FUZZ_CHECK(manyResult == oneResult, "parallel read result %d, one thread %d", manyResult, oneResult);
        FUZZ_CHECK(many == one, "the parallel path gave %zu bytes, one thread %zu", many.size(), one.size());
    }

    if (failWrites) {
        // A sink that fails part way: what reached it is the start of the same output, no more.
        int ignored = 0;
        bool failed = false;
        const std::string cut = run(settings, input, lineBuffer, outputBuffer, cutSeed, failAt, readError, ignored,
                                    failed);
        FUZZ_CHECK(cut.size() <= failAt && out.compare(0, cut.size(), cut) == 0, "a failing sink got other bytes");
        FUZZ_CHECK(failed == (out.size() > failAt), "failure reported %d for %zu of %zu bytes", failed, failAt,
                   out.size());
    }
    return 0;
}
