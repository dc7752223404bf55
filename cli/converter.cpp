// The command-line converter's stream handling: buffered output, JSON escapes, lines of input.
#include "cli/converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zarvo::cli {

namespace {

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

}  // namespace

Output::Output(ByteSink& sink, std::size_t size)
    : sink_(sink), size_(std::max(size, kMinSize)), buffer_(new char[size_]) {}

char* Output::reserve(std::size_t n) {
    if (size_ - used_ < n) flush();
    return buffer_.get() + used_;
}

void Output::put(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), size_);
        char* p = reserve(n);
        std::memcpy(p, text.data(), n);
        commit(p + n);
        text.remove_prefix(n);
    }
}

void Output::flush() {
    std::size_t done = 0;
    while (done < used_ && !failed_) {
        const long n = sink_.write(buffer_.get() + done, used_ - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            failed_ = true;
            error_ = errno;
        }
    }
    used_ = 0;
}

std::size_t putJsonEscaped(Output& out, std::string_view bytes, bool final) {
    const std::size_t slice = out.size() / 8;  // six output bytes at most per input byte
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t sliceEnd = std::min(n, i + slice);
        char* o = out.reserve(6 * slice + 8);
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

void Converter::begin() {
    if (json_) out_.commit(copyLiteral(out_.reserve(16), "{\"input\":\""));
}

std::size_t Converter::inputPart(std::string_view part, bool final) {
    return json_ ? putJsonEscaped(out_, part, final) : part.size();
}

void Converter::finish(std::string_view fieldText) {
    state_.snesValue = kNoValue;
    state_.pcValue = kNoValue;
    const ConversionResult result = fromPc_ ? *convertFromPc(state_, fieldText) : *convertFromSnes(state_, fieldText);
    // Panels hold printable ASCII and one line break, so the JSON texts need no other escape.
    char* p = out_.reserve(3 * sizeof result + 128);
    if (json_) {
        p = result.direction == Direction::SnesToPc ? copyLiteral(p, "\",\"direction\":\"snes-to-pc\",\"field\":\"")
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

void Converter::convertText(std::string_view text) {
    begin();
    inputPart(text, true);
    finish(text);
}

int convertLines(Converter& converter, ByteSource& input, std::size_t bufferSize) {
    const std::size_t size = std::max(bufferSize, kMinLineBufferSize);
    const std::unique_ptr<char[]> storage(new char[size]);
    char* const buffer = storage.get();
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
        if (end == size) {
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

        const long n = input.read(buffer + end, size - end);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (n == 0) break;
        end += static_cast<std::size_t>(n);
    }
    // The last line may lack its line end.
    if (end > 0 || inLongLine) finishLine(std::string_view(buffer, end));
    return 0;
}

}  // namespace zarvo::cli
