// The command-line converter's stream handling: field texts in, one result line out for each.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"

namespace zarvo::cli {

// What names each result for --label (label_files.cpp): the label at the place a conversion
// reaches, or else the nearest one below it in the same area. The converter knows it only by
// this interface, so that its other users (the web page's module) take no label code with it.
class LabelNamer {
public:
    virtual ~LabelNamer() = default;
    // The label's name and how far the place is above it; false when no label applies.
    virtual bool find(const MappingOutcome& outcome, std::string_view& name, std::uint32_t& distance) const = 0;
};

// Where the bytes go and where they come from, in the manner of write(2) and read(2):
// the count done, 0 at the end of the input, -1 with errno set on a failure.
class ByteSink {
public:
    virtual long write(const char* bytes, std::size_t n) = 0;
    // A sink that keeps whole buffers instead of writing their bytes: takes buffer with its
    // first n bytes, and puts in its place a fresh buffer of the same size that starts with
    // the bytes from n to used. False when it does not (then the bytes are written).
    virtual bool keep(std::unique_ptr<char[]>& /*buffer*/, std::size_t /*n*/, std::size_t /*used*/) { return false; }

protected:
    ~ByteSink() = default;
};

class ByteSource {
public:
    virtual long read(char* buffer, std::size_t n) = 0;
    // Waits at most milliseconds until a read would return at once, with bytes or the end,
    // rather than wait for whoever writes the input; false when it still would. Sources that
    // never wait (files, memory) keep this.
    virtual bool awaitReadable(int /*milliseconds*/) { return true; }

protected:
    ~ByteSource() = default;
};

// Asks every conversion in the process to end at the next line: a signal handler may call it
// (it stores to a lock-free atomic, nothing more). The reason is the signal's number, or any
// other non-zero value; 0 withdraws the request.
void requestStop(int reason) noexcept;
// The reason asked for, or 0 when the conversions go on.
int stopRequested() noexcept;

// Ends the process on an internal fault of the output, after a message formatted as printf
// formats it: on standard error (cli/fault.cpp), or however a program without one reports
// it (the web page's module traps).
[[noreturn]] void outputFault(const char* format, ...);

// Output through one large buffer, one record (a result line) after another. What is written
// out ends with the last whole record, so that a reader never sees half a line; only a record
// longer than the whole buffer goes out in parts. After a failed write nothing more is
// written; failed() and error() tell why.
class Output {
public:
    static constexpr std::size_t kDefaultSize = 1 << 20;
    // Room for a whole result line and a slice of escaped input.
    static constexpr std::size_t kMinSize = 1024;

    explicit Output(ByteSink& sink, std::size_t size = kDefaultSize);

    std::size_t size() const { return size_; }
    // Room for n more bytes (n at most size()) at the returned pointer; commit what was used of
    // it. A commit beyond what was reserved ends the process with a message.
    char* reserve(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - cursor_)) makeRoom(n);
        limit_ = cursor_ + n;
        return cursor_;
    }
    void commit(char* end) {
        if (end > limit_ || end < buffer_.get()) overrun(end);
        cursor_ = end;
    }
    void put(std::string_view text);

    void beginRecord() {
        recordStart_ = used();
        inRecord_ = true;
        recordCut_ = false;
    }
    void endRecord() { inRecord_ = false; }
    // Forgets the record being written. False when part of it is out already, so that it must
    // be finished instead; true when no record is open.
    bool dropRecord();

    // Writes out every whole record.
    void flush();
    // What is buffered and not yet written, and forgetting it unwritten.
    std::string_view pending() const { return {buffer_.get(), used()}; }
    void discard() { setUsed(0); }
    // Flushes, then writes bytes straight to the sink without copying them.
    void writeThrough(std::string_view bytes);

    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    std::size_t used() const { return static_cast<std::size_t>(cursor_ - buffer_.get()); }
    void setUsed(std::size_t n);
    void makeRoom(std::size_t n);
    void passOn(std::size_t n);
    [[noreturn]] void overrun(const char* end) const;
    void writeAll(const char* bytes, std::size_t n);

    ByteSink& sink_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    // Always buffer_ <= cursor_ <= limit_ <= end_, so that the room left never wraps.
    char* end_;
    char* cursor_;  // the end of what is committed
    char* limit_;   // the end of what was reserved
    std::size_t recordStart_ = 0;
    bool inRecord_ = false;
    bool recordCut_ = false;  // part of the open record is out
    bool failed_ = false;
    int error_ = 0;
};

// Writes bytes as the inside of a JSON string; valid UTF-8 passes through, every other byte and
// every control character becomes an escape. Returns the bytes used: unless final, a sequence
// cut off at the end is left for the next call.
std::size_t putJsonEscaped(Output& out, std::string_view bytes, bool final);

// The aliases as a record's last part before its line end: a fourth field of addresses
// separated by spaces, or the JSON key "aliases" with a list.
void putAliasList(Output& out, const AliasList& list, bool json);

// How every text is converted: the mode and options, which side the texts are, the output form.
// options.mapType may be any of the nine maps; the SA-1's bank registers go with it.
struct ConverterSettings {
    ConversionState options;
    bool fromPc = false;
    bool json = false;
    Sa1Registers sa1;
    // Each result also lists every SNES address that reaches the same thing.
    bool aliases = false;
    // Each result also names the label at the address or the nearest one below it.
    const LabelNamer* labels = nullptr;
};

// The map, copier header and registers that the settings convert in.
MapOptions mapOptionsOf(const ConverterSettings& settings);

// Converts one field text after another as a fresh window would, writing one result line each:
// the other field, the SNES panel and the PC panel separated by tabs, or one JSON object.
class Converter {
public:
    Converter(Output& out, const ConverterSettings& settings);

    // A record is begin, the input in one or more parts, then finish with the first characters.
    void begin() {
        out_.beginRecord();
        if (json_) putInputStart();
    }
    std::size_t inputPart(std::string_view part, bool final) {
        return json_ ? putJsonEscaped(out_, part, final) : part.size();
    }
    void finish(std::string_view fieldText);

    void convertText(std::string_view text) {
        begin();
        inputPart(text, true);
        finish(text);
    }

    Output& output() { return out_; }

private:
    void putInputStart();
    MappingOutcome mapOnBoard(std::uint32_t value) const;
    void putAliases(std::uint32_t value);
    void putLabel(AreaKind kind, std::uint32_t snesValue, std::uint32_t pcValue);

    Output& out_;
    ConversionState options_;
    MapOptions map_;
    bool board_;
    Direction direction_;
    bool json_;
    const char* arrow_;
    bool aliases_;
    const LabelNamer* labels_;
    bool extras_;
    AliasMap aliasMap_;
    AliasList aliasList_;
};

// Converts every line that ends in [text, end) and gives where the first unended line starts;
// a line end is "\n" or "\r\n". Stops early, before a line, when a stop is requested, and gives
// where that line starts.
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
// failed write (the converter's output then tells why), and at a line boundary once a stop is
// requested: a long line in progress is dropped, or converted to its end when part of its
// result is out already. After a failed read the lines read whole are converted and a long
// line in progress is dropped or finished with what was read, so the output always ends with
// a whole line. Returns 0, or the errno of a failed read.
int convertLines(Converter& converter, ByteSource& input, std::size_t bufferSize = kLineBufferSize);

// Input read and not converted, handed from one way of converting to another: the start of a
// line, or nothing.
struct HandOver {
    bool happened = false;
    std::string rest;
};

// convertLines until the writer is ahead of the converter: reads that return at least fullRead
// bytes (all that a pipe holds, or all that was asked for) show it. Once `reads` such reads in
// a row have come, it stops at a line boundary outside a long line, and hands over what it read
// and did not convert.
int convertLinesUntilAhead(Converter& converter, ByteSource& input, std::size_t fullRead, std::size_t reads,
                           HandOver& handOver, std::size_t bufferSize = kLineBufferSize);

}  // namespace zarvo::cli
