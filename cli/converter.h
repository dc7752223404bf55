// The command-line converter's stream handling: field texts in, one result line out for each.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"

namespace zarvo::cli {

// Where the bytes go and where they come from, in the manner of write(2) and read(2):
// the count done, 0 at the end of the input, -1 with errno set on a failure.
class ByteSink {
public:
    virtual long write(const char* bytes, std::size_t n) = 0;

protected:
    ~ByteSink() = default;
};

class ByteSource {
public:
    virtual long read(char* buffer, std::size_t n) = 0;

protected:
    ~ByteSource() = default;
};

// Output through one large buffer. After a failed write nothing more is written; failed()
// and error() tell why.
class Output {
public:
    static constexpr std::size_t kDefaultSize = 1 << 20;
    // Room for a whole result line and a slice of escaped input.
    static constexpr std::size_t kMinSize = 1024;

    explicit Output(ByteSink& sink, std::size_t size = kDefaultSize);

    std::size_t size() const { return size_; }
    // Room for n more bytes (n at most size()) at the returned pointer; commit what was used.
    char* reserve(std::size_t n);
    void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    void put(std::string_view text);
    void flush();
    // What is buffered and not yet written, and forgetting it unwritten.
    std::string_view pending() const { return {buffer_.get(), used_}; }
    void discard() { used_ = 0; }
    // Flushes, then writes bytes straight to the sink without copying them.
    void writeThrough(std::string_view bytes);

    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    void writeAll(const char* bytes, std::size_t n);

    ByteSink& sink_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// Writes bytes as the inside of a JSON string; valid UTF-8 passes through, every other byte and
// every control character becomes an escape. Returns the bytes used: unless final, a sequence
// cut off at the end is left for the next call.
std::size_t putJsonEscaped(Output& out, std::string_view bytes, bool final);

// How every text is converted: the mode and options, which side the texts are, the output form.
// options.mapType may be any of the nine maps; the SA-1's bank registers go with it.
struct ConverterSettings {
    ConversionState options;
    bool fromPc = false;
    bool json = false;
    Sa1Registers sa1;
    // Each result also lists every SNES address that reaches the same thing.
    bool aliases = false;
};

// The map, copier header and registers that the settings convert in.
MapOptions mapOptionsOf(const ConverterSettings& settings);

// Converts one field text after another as a fresh window would, writing one result line each:
// the other field, the SNES panel and the PC panel separated by tabs, or one JSON object.
class Converter {
public:
    Converter(Output& out, const ConverterSettings& settings);

    // A record is begin, the input in one or more parts, then finish with the first characters.
    void begin();
    std::size_t inputPart(std::string_view part, bool final);
    void finish(std::string_view fieldText);

    void convertText(std::string_view text);

    Output& output() { return out_; }

private:
    MappingOutcome mapOnBoard(std::uint32_t value) const;
    void putAliases(std::uint32_t value);

    Output& out_;
    ConversionState options_;
    MapOptions map_;
    bool board_;
    Direction direction_;
    bool json_;
    const char* arrow_;
    bool aliases_;
    AliasMap aliasMap_;
    AliasList aliasList_;
};

// Converts every line that ends in [text, end) and gives where the first unended line starts;
// a line end is "\n" or "\r\n".
const char* convertWholeLines(Converter& converter, const char* text, const char* end);

// Converts the bytes of a text that holds only whole lines, the last of which may lack its end.
void convertBlock(Converter& converter, std::string_view block);

inline constexpr std::size_t kLineBufferSize = 1 << 20;
// Smaller buffers are taken as this size: a line must hold the bytes of its first 18 characters
// and a UTF-8 sequence that a read cut off.
inline constexpr std::size_t kMinLineBufferSize = 128;

// Converts one line of input after another; a line end is "\n" or "\r\n", and a last line
// without its end counts. A line longer than the buffer is passed on in parts, and only its
// first characters are kept for the conversion. What is converted is written out before each
// read that may wait for more input (one that follows a short read), so that a person or a
// program at the other end of a pipe gets each answer at once. Reading stops at the first
// failed write (the converter's output then tells why). Returns 0, or the errno of a failed read.
int convertLines(Converter& converter, ByteSource& input, std::size_t bufferSize = kLineBufferSize);

}  // namespace zarvo::cli
