// The command-line converter's stream handling: buffered output, JSON escapes, lines of input.
#include "cli/converter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "labels/label_index.h"

namespace zarvo::cli {

namespace {

template <std::size_t N>
char* copyLiteral(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The longest result line without its input: the keys, the field and two panels of at
// most kPanelLabelMax + 4 + 11 bytes.
constexpr std::size_t kLongestResult = 256;

// A line without its end: the "\n" and a "\r" before it.
std::string_view lineBefore(const char* text, const char* newline) {
    std::size_t length = static_cast<std::size_t>(newline - text);
    if (length > 0 && text[length - 1] == '\r') --length;
    return {text, length};
}

std::atomic<int> stopReason{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets the stop request");

}  // namespace

void requestStop(int reason) noexcept { stopReason.store(reason, std::memory_order_relaxed); }

int stopRequested() noexcept { return stopReason.load(std::memory_order_relaxed); }

Output::Output(ByteSink& sink, std::size_t size)
    : sink_(sink), size_(std::max(size, kMinSize)), buffer_(new char[size_]) {
    setUsed(0);
}

void Output::setUsed(std::size_t n) {
    end_ = buffer_.get() + size_;
    cursor_ = limit_ = buffer_.get() + n;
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

bool Output::dropRecord() {
    if (inRecord_) {
        if (recordCut_) return false;
        setUsed(recordStart_);
        inRecord_ = false;
    }
    return true;
}

void Output::flush() { passOn(inRecord_ ? recordStart_ : used()); }

// The whole records go out first; an open record that still leaves too little room goes out
// as far as it is.
void Output::makeRoom(std::size_t n) {
    if (n > size_) {
        outputFault("output buffer: %zu bytes reserved at once in a buffer of %zu\n", n, size_);
    }
    flush();
    if (n > static_cast<std::size_t>(end_ - cursor_)) {
        recordCut_ = true;
        passOn(used());
    }
}

// Writes out (or has the sink keep) the first n bytes, the rest moved to the buffer's start.
void Output::passOn(std::size_t n) {
    if (n == 0) return;
    const std::size_t used = this->used();
    if (failed_ || !sink_.keep(buffer_, n, used)) {
        writeAll(buffer_.get(), n);
        std::memmove(buffer_.get(), buffer_.get() + n, used - n);
    }
    setUsed(used - n);
    recordStart_ = recordStart_ > n ? recordStart_ - n : 0;
}

void Output::overrun(const char* end) const {
    outputFault("output buffer overrun: %td bytes written where %td were reserved (buffer of %zu)\n",
                end - buffer_.get(), limit_ - buffer_.get(), size_);
}

void Output::writeThrough(std::string_view bytes) {
    flush();
    writeAll(bytes.data(), bytes.size());
}

void Output::writeAll(const char* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n && !failed_) {
        const long written = sink_.write(bytes + done, n - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            // A sink that takes nothing would otherwise be asked for ever.
            failed_ = true;
            error_ = written == 0 ? EIO : errno;
        }
    }
}

namespace {

// A short text of plain bytes, the usual line, in one copy.
bool putShortPlainJson(Output& out, std::string_view bytes) {
    constexpr std::size_t kShort = 64;
    if (bytes.size() > kShort) return false;
    for (char c : bytes)
        if (!kPlainJsonByte.plain[static_cast<unsigned char>(c)]) return false;
    char* o = out.reserve(kShort);
    std::memcpy(o, bytes.data(), bytes.size());
    out.commit(o + bytes.size());
    return true;
}

}  // namespace

std::size_t putJsonEscaped(Output& out, std::string_view bytes, bool final) {
    if (putShortPlainJson(out, bytes)) return bytes.size();
    // A slice at a time, six output bytes at most per input byte. A sequence cut off at the end
    // of a slice goes on into the next.
    const std::size_t slice = out.size() / 8;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::string_view part = bytes.substr(done, slice);
        const bool last = done + part.size() == bytes.size();
        std::size_t used = 0;
        out.commit(zarvo::putJsonEscaped(out.reserve(6 * part.size()), part, last && final, used));
        done += used;
        if (last && used < part.size()) break;
    }
    return done;
}

MapOptions mapOptionsOf(const ConverterSettings& settings) {
    MapOptions map;
    map.map = settings.options.mapType;
    map.copierHeader = settings.options.copierHeader;
    map.sa1 = settings.sa1;
    return map;
}

Converter::Converter(Output& out, const ConverterSettings& settings)
    : out_(out),
      options_(settings.options),
      map_(mapOptionsOf(settings)),
      board_(!isWindowMode(settings.options.mapType)),
      direction_(settings.fromPc ? Direction::PcToSnes : Direction::SnesToPc),
      json_(settings.json),
      arrow_(arrowFor(direction_, settings.options.pcOnLeft)),
      aliases_(settings.aliases),
      labels_(settings.labels),
      extras_(settings.aliases || settings.labels),
      aliasMap_(settings.aliases ? makeAliasMap(map_) : AliasMap{}) {}

void Converter::putInputStart() { out_.commit(copyLiteral(out_.reserve(16), "{\"input\":\"")); }

namespace {

// The other field, then each panel on one line: label, space, value.
char* putPlainResult(char* p, const MappingOutcome& o, std::uint32_t opposite, bool formatResults) {
    p = putFieldValue(p, opposite, formatResults);
    *p++ = '\t';
    p = putPanelText(p, o.snesLabel, " ", o.snesValue);
    *p++ = '\t';
    p = putPanelText(p, o.pcLabel, " ", o.pcValue);
    *p++ = '\n';
    return p;
}

// The rest of the JSON object after the input. Labels are printable ASCII, so the panels
// need no escape but their line break.
char* putJsonResult(char* p, const MappingOutcome& o, std::uint32_t opposite, bool formatResults,
                    Direction direction, const char* arrow) {
    p = direction == Direction::SnesToPc ? copyLiteral(p, "\",\"direction\":\"snes-to-pc\",\"field\":\"")
                                         : copyLiteral(p, "\",\"direction\":\"pc-to-snes\",\"field\":\"");
    p = putFieldValue(p, opposite, formatResults);
    p = copyLiteral(p, "\",\"snesPanel\":\"");
    p = putPanelText(p, o.snesLabel, "\\r\\n", o.snesValue);
    p = copyLiteral(p, "\",\"pcPanel\":\"");
    p = putPanelText(p, o.pcLabel, "\\r\\n", o.pcValue);
    p = copyLiteral(p, "\",\"arrow\":\"");
    *p++ = arrow[0];
    return copyLiteral(p, "\"}\n");
}

}  // namespace

// Every line goes through here: what it calls is inlined into it, the window's rule and the
// text writers alike, which with the maps beside the window's keeps the usual line as fast as
// before. The coprocessor boards, the aliases and the labels stay calls of their own.
[[gnu::flatten]] void Converter::finish(std::string_view fieldText) {
    const std::uint32_t value = parseTypedText(fieldText);
    // Each text converts as in a fresh window: both sides start without a value, so the
    // conversion always runs and gives what the mode's rule gives for the parsed value.
    const MappingOutcome o = board_ ? mapOnBoard(value) : applyMapping(options_, direction_, value);
    const std::uint32_t opposite = direction_ == Direction::SnesToPc ? o.pcValue : o.snesValue;
    char* p = out_.reserve(kLongestResult);
    p = json_ ? putJsonResult(p, o, opposite, options_.formatResults, direction_, arrow_)
              : putPlainResult(p, o, opposite, options_.formatResults);
    if (extras_) {
        // The aliases, then the label, go before the line's end, "}\n" or "\n". The label
        // takes the outcome's values, not the outcome, which so stays out of memory.
        out_.commit(p - (json_ ? 2 : 1));
        if (aliases_) putAliases(value);
        if (labels_) putLabel(o.kind, o.snesValue, o.pcValue);
        p = out_.reserve(2);
        p = json_ ? copyLiteral(p, "}\n") : copyLiteral(p, "\n");
    }
    out_.commit(p);
    out_.endRecord();
}

[[gnu::noinline]] MappingOutcome Converter::mapOnBoard(std::uint32_t value) const {
    return direction_ == Direction::SnesToPc ? mapSnesToPc(value, map_) : mapPcToSnes(value, map_);
}

[[gnu::noinline]] void Converter::putAliases(std::uint32_t value) {
    if (direction_ == Direction::SnesToPc)
        snesAliases(aliasMap_, value, aliasList_);
    else
        pcAliases(aliasMap_, value, aliasList_);
    putAliasList(out_, aliasList_, json_);
}

// A few addresses at a time, as the longest list is larger than the smallest output buffer.
// Each reservation holds what is written into it: the key and "[" with room for the "]" of an
// empty list, then each group of addresses with the "]" after the last.
namespace {

// Addresses from the index'th of a list on, each after the separator but the list's first.
template <bool kJson>
char* putAliasGroup(char* p, const std::uint32_t* address, std::size_t n, std::size_t index) {
    for (std::size_t i = 0; i < n; ++i) {
        *p = kJson ? ',' : ' ';
        p += index + i > 0;
        if (kJson) *p++ = '"';
        p = putFieldValue(p, address[i], true);
        if (kJson) *p++ = '"';
    }
    return p;
}

}  // namespace

void putAliasList(Output& out, const AliasList& list, bool json) {
    constexpr std::size_t kPerReserve = 32;
    constexpr std::size_t kAddressText = 11;  // a comma, then "$BB:AAAA" quoted
    constexpr std::size_t kHead = sizeof ",\"aliases\":[]" - 1;
    char* p = out.reserve(kHead);
    p = json ? copyLiteral(p, ",\"aliases\":[") : copyLiteral(p, "\t");
    for (std::size_t i = 0; i < list.count; i += kPerReserve) {
        out.commit(p);
        const std::size_t group = std::min(kPerReserve, list.count - i);
        p = out.reserve(group * kAddressText + 1);
        p = json ? putAliasGroup<true>(p, list.address + i, group, i) : putAliasGroup<false>(p, list.address + i, group, i);
    }
    if (json) *p++ = ']';
    out.commit(p);
}

// A last field with the label's name, "Name" or "Name+$12", empty when no label applies; in
// JSON the key "label", null when none.
[[gnu::noinline]] void Converter::putLabel(AreaKind kind, std::uint32_t snesValue, std::uint32_t pcValue) {
    MappingOutcome outcome;
    outcome.kind = kind;
    outcome.snesValue = snesValue;
    outcome.pcValue = pcValue;
    std::string_view name;
    std::uint32_t distance = 0;
    char* p = out_.reserve(16);
    if (!labels_->find(outcome, name, distance)) {
        out_.commit(json_ ? copyLiteral(p, ",\"label\":null") : copyLiteral(p, "\t"));
        return;
    }
    out_.commit(json_ ? copyLiteral(p, ",\"label\":\"") : copyLiteral(p, "\t"));
    if (json_)
        putJsonEscaped(out_, name, true);
    else
        out_.put(name);
    p = labels::putDistance(out_.reserve(labels::kDistanceTextMax + 1), distance);
    if (json_) *p++ = '"';
    out_.commit(p);
}

namespace {

// Most lines are a few bytes long: a plain look at the first ones beats a call to memchr.
const char* findLineEnd(const char* text, const char* end) {
    constexpr std::ptrdiff_t kShortLine = 16;
    const char* const shortEnd = end - text > kShortLine ? text + kShortLine : end;
    for (const char* p = text; p < shortEnd; ++p)
        if (*p == '\n') return p;
    if (shortEnd == end) return nullptr;
    return static_cast<const char*>(std::memchr(shortEnd, '\n', static_cast<std::size_t>(end - shortEnd)));
}

}  // namespace

const char* convertWholeLines(Converter& converter, const char* text, const char* end) {
    while (text < end && !stopRequested()) {
        const char* newline = findLineEnd(text, end);
        if (!newline) break;
        converter.convertText(lineBefore(text, newline));
        text = newline + 1;
    }
    return text;
}

void convertBlock(Converter& converter, std::string_view block) {
    const char* const end = block.data() + block.size();
    const char* rest = convertWholeLines(converter, block.data(), end);
    if (rest < end && !stopRequested())
        converter.convertText(std::string_view(rest, static_cast<std::size_t>(end - rest)));
}

namespace {

// The buffer of convertLines: the bytes read and not yet converted are always at its start.
class LineReader {
public:
    LineReader(Converter& converter, ByteSource& input, std::size_t bufferSize, std::size_t fullRead = 0,
               std::size_t fullReads = 0, HandOver* handOver = nullptr)
        : converter_(converter),
          input_(input),
          fullRead_(fullRead),
          fullReadsToHandOver_(fullReads),
          handOver_(handOver),
          size_(std::max(bufferSize, kMinLineBufferSize)),
          storage_(new char[size_]),
          buffer_(storage_.get()) {}

    int run();

private:
    bool stopsHere();
    bool handsOver();
    int readFailed();
    void convertBuffered();
    void passOnLongLinePart();
    void finishLine(std::string_view text);
    void dropConverted(std::size_t n) {
        std::memmove(buffer_, buffer_ + n, end_ - n);
        end_ -= n;
    }

    Converter& converter_;
    ByteSource& input_;
    const std::size_t fullRead_;
    const std::size_t fullReadsToHandOver_;
    HandOver* const handOver_;
    std::size_t fullReads_ = 0;  // in a row
    const std::size_t size_;
    const std::unique_ptr<char[]> storage_;
    char* const buffer_;
    std::size_t end_ = 0;
    bool inLongLine_ = false;
    char head_[kTypedTextBytesMax];
};

int LineReader::run() {
    Output& out = converter_.output();
    bool mayWait = false;
    for (;;) {
        convertBuffered();
        if (stopsHere()) return 0;
        if (end_ == size_) passOnLongLinePart();
        if (handsOver()) return 0;
        if (mayWait) out.flush();
        if (out.failed()) return 0;

        const std::size_t asked = size_ - end_;
        const long n = input_.read(buffer_ + end_, asked);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return readFailed();
        const auto got = static_cast<std::size_t>(n);
        // After a short read the next one may wait, for a person typing or a program writing.
        mayWait = got < asked;
        fullReads_ = got >= std::min(fullRead_, asked) ? fullReads_ + 1 : 0;
        end_ += got;
    }
    // The last line may lack its line end.
    if (end_ > 0 || inLongLine_) finishLine(std::string_view(buffer_, end_));
    return 0;
}

// A stop ends the run between lines: a long line in progress is dropped, unless part of its
// result is out already; then it is converted to its end first.
bool LineReader::stopsHere() {
    if (!stopRequested()) return false;
    if (inLongLine_ && !converter_.output().dropRecord()) return false;
    inLongLine_ = false;
    return true;
}

bool LineReader::handsOver() {
    if (!handOver_ || fullReads_ < fullReadsToHandOver_ || inLongLine_) return false;
    handOver_->rest.assign(buffer_, end_);
    handOver_->happened = true;
    return true;
}

// The lines read whole are converted; a long line in progress is dropped, or when part of
// its result is out already, finished with what was read, so that the output ends with a
// whole line either way.
int LineReader::readFailed() {
    const int error = errno != 0 ? errno : EIO;
    if (inLongLine_ && !converter_.output().dropRecord()) finishLine(std::string_view(buffer_, end_));
    return error;
}

void LineReader::convertBuffered() {
    const char* from = buffer_;
    const char* const end = buffer_ + end_;
    if (inLongLine_) {
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_));
        if (!newline) return;
        finishLine(lineBefore(from, newline));
        from = newline + 1;
    }
    from = convertWholeLines(converter_, from, end);
    dropConverted(static_cast<std::size_t>(from - buffer_));
}

// A full buffer holds no line end: the line goes on in parts, and only its first
// characters are kept for the conversion.
void LineReader::passOnLongLinePart() {
    if (!inLongLine_) {
        converter_.begin();
        std::memcpy(head_, buffer_, kTypedTextBytesMax);
        inLongLine_ = true;
    }
    // A carriage return at the very end may be the first half of "\r\n".
    const std::size_t available = buffer_[end_ - 1] == '\r' ? end_ - 1 : end_;
    dropConverted(converter_.inputPart(std::string_view(buffer_, available), false));
}

void LineReader::finishLine(std::string_view text) {
    if (inLongLine_) {
        converter_.inputPart(text, true);
        converter_.finish(std::string_view(head_, kTypedTextBytesMax));
        inLongLine_ = false;
    } else {
        converter_.convertText(text);
    }
}

}  // namespace

int convertLines(Converter& converter, ByteSource& input, std::size_t bufferSize) {
    LineReader reader(converter, input, bufferSize);
    return reader.run();
}

int convertLinesUntilAhead(Converter& converter, ByteSource& input, std::size_t fullRead, std::size_t reads,
                           HandOver& handOver, std::size_t bufferSize) {
    handOver = {};
    LineReader reader(converter, input, bufferSize, fullRead, reads, &handOver);
    return reader.run();
}

}  // namespace zarvo::cli
