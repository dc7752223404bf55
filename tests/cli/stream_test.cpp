// The CLI's stream handling in-process: the parallel path against the single-threaded one,
// failed writes and reads, and answers written before a read that may wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/converter.h"
#include "cli/parallel.h"
#include "tests/cli/memory_streams.h"

namespace zarvo::cli {
namespace {

using fakes::StringSink;
using fakes::StringSource;

ConverterSettings settingsFor(bool json, bool fromPc, bool aliases = false) {
    ConverterSettings settings;
    settings.aliases = aliases;
    settings.options.mapType = fromPc ? ExHiRom : LoRom00;
    settings.options.copierHeader = fromPc;
    settings.options.formatResults = json;
    settings.options.pcOnLeft = false;
    settings.fromPc = fromPc;
    settings.json = json;
    return settings;
}

struct Outcome {
    std::string out;
    int readResult = 0;
    bool failed = false;
    std::size_t left = 0;  // input bytes never read
};

Outcome sequential(const ConverterSettings& settings, StringSource source, StringSink sink = StringSink(),
               std::size_t bufferSize = kLineBufferSize) {
    Output out(sink);
    Converter converter(out, settings);
    Outcome run;
    run.readResult = convertLines(converter, source, bufferSize);
    out.flush();
    return {sink.written, run.readResult, out.failed(), source.left()};
}

Outcome parallel(const ConverterSettings& settings, StringSource source, const ParallelLimits& limits,
             StringSink sink = StringSink()) {
    Output out(sink);
    Outcome run;
    run.readResult = convertLinesInParallel(settings, source, out, limits);
    out.flush();
    return {sink.written, run.readResult, out.failed(), source.left()};
}

// Lines of every kind: both line ends, empty lines, junk, NUL, invalid and cut UTF-8.
std::string mixedLines(std::size_t count) {
    const char* const shapes[] = {"808000\n", "$7E:1234\r\n", "\n", "\r\n", "0x8000 junk\n", "\xC3\xA9" "C08000\n",
                                  "\xFF\xFE" "12\n", "ab\0cd\n", "\t 00:2100 \r\n", "30\r6000\n"};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const char* shape = shapes[i % std::size(shapes)];
        text.append(shape, i % std::size(shapes) == 7 ? 6 : std::char_traits<char>::length(shape));
    }
    return text;
}

TEST(parallelConversion, givesByteForByteWhatOneThreadGives) {
    const std::string lines = mixedLines(500);
    const std::string longLine = std::string(300, 'z') + "808000" + std::string(200, '\xE2');
    const std::string inputs[] = {
        "",
        "\n",
        lines,
        lines + "7FFFFF",                                   // no final line end
        lines + "C00000\r",                                 // a carriage return without its line feed
        lines + longLine + "\r\n" + lines,                  // a line longer than a block, then more
        longLine + "\n" + longLine.substr(0, 90) + "\n" + lines + longLine,
    };
    for (const std::string& input : inputs)
        for (bool json : {false, true})
            for (int variant = 0; variant < 3; ++variant) {
                // A SNES address, an offset, and addresses with their aliases: lines of up to
                // 130 addresses, longer than the output buffer.
                const bool fromPc = variant == 1;
                const ConverterSettings settings = settingsFor(json, fromPc, variant == 2);
                const Outcome expected = sequential(settings, StringSource(input));
                // Block sizes that put every line end, "\r\n" pair and UTF-8 sequence across a
                // block boundary somewhere; a small output buffer that blocks outgrow, with no
                // further buffers (each block hands its full ones to the writer in its turn), a
                // few (blocks wait for them) or plenty; blocks sized for a little output or not.
                for (std::size_t blockSize = 32; blockSize <= 96; blockSize += 7)
                    for (std::size_t jobs : {2, 3, 8}) {
                        const std::size_t spares = jobs == 2 ? 0 : jobs == 3 ? 2 : 192;
                        const std::size_t blockOutput = jobs == 8 ? 2048 : 1 << 20;
                        const ParallelLimits limits{jobs, blockSize, Output::kMinSize, spares, blockOutput};
                        const Outcome got = parallel(settings, StringSource(input, 1 + blockSize / 3), limits);
                        ASSERT_EQ(got.readResult, 0);
                        ASSERT_EQ(got.out, expected.out)
                            << "block " << blockSize << ", " << jobs << " jobs, json " << json << ", variant " << variant;
                    }
            }
}

TEST(parallelConversion, aFailedReadEndsTheRunAsOnOneThread) {
    const std::string input = mixedLines(300) + "8080";  // the unended last line is dropped
    for (bool json : {false, true}) {
        const ConverterSettings settings = settingsFor(json, false);
        const Outcome expected = sequential(settings, StringSource(input, 50, EIO));
        const Outcome got = parallel(settings, StringSource(input, 50, EIO), ParallelLimits{3, 64, Output::kMinSize});
        EXPECT_EQ(expected.readResult, EIO);
        EXPECT_EQ(got.readResult, EIO);
        EXPECT_EQ(got.out, expected.out);
    }
}

TEST(writeFailure, stopsReadingOnOneThreadAndOnMany) {
    const std::string input = mixedLines(400000);  // about 3 MB
    for (bool json : {false, true}) {
        const ConverterSettings settings = settingsFor(json, false);
        const std::string whole = sequential(settings, StringSource(input)).out;
        for (std::size_t failAt : {std::size_t{0}, std::size_t{10000}}) {
            const Outcome one = sequential(settings, StringSource(input, 4096), StringSink(failAt), 4096);
            const Outcome many = parallel(settings, StringSource(input), ParallelLimits{4, 4096, 8192}, StringSink(failAt));
            for (const Outcome& run : {one, many}) {
                EXPECT_TRUE(run.failed);
                EXPECT_EQ(run.readResult, 0);
                // What reached the sink is the start of the output, and most of the input was never read.
                EXPECT_EQ(run.out, whole.substr(0, failAt));
                EXPECT_GT(run.left, input.size() * 9 / 10) << "failAt " << failAt << ", json " << json;
            }
        }
    }
}

// Gives one line a read; each read after the first records what had been written by then.
class LineByLineSource final : public ByteSource {
public:
    LineByLineSource(std::vector<std::string> lines, const StringSink& sink) : lines_(std::move(lines)), sink_(sink) {}
    long read(char* buffer, std::size_t n) override {
        if (next_ > 0) seen.push_back(sink_.written);
        if (next_ == lines_.size()) return 0;
        const std::string& line = lines_[next_++];
        const std::size_t count = std::min(n, line.size());
        std::memcpy(buffer, line.data(), count);
        return static_cast<long>(count);
    }
    std::vector<std::string> seen;

private:
    std::vector<std::string> lines_;
    const StringSink& sink_;
    std::size_t next_ = 0;
};

TEST(lineByLineInput, eachAnswerIsWrittenBeforeTheNextLineIsAwaited) {
    StringSink sink;
    Output out(sink);
    Converter converter(out, settingsFor(false, false));
    LineByLineSource input({"808000\n", "7E0000\n"}, sink);
    EXPECT_EQ(convertLines(converter, input), 0);
    ASSERT_EQ(input.seen.size(), 2u);
    EXPECT_EQ(input.seen[0], "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\n");
    EXPECT_EQ(input.seen[1], input.seen[0] + "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n");
}

// The reading end of a pipe as a writer fills it with batches of whole lines, each given in
// reads of at most capacity bytes (all the pipe holds). After a batch the writer waits for its
// answers: the pipe says it would wait, and the read that then comes, which on a real pipe would
// wait for ever, records whether every answer had been written; then the next batch comes.
class BatchPipe final : public ByteSource {
public:
    BatchPipe(std::vector<std::string> batches, std::size_t capacity, const StringSink& sink)
        : batches_(std::move(batches)), capacity_(capacity), sink_(sink) {}
    long read(char* buffer, std::size_t n) override {
        if (left_.empty()) {
            const auto answers = static_cast<std::size_t>(std::count(sink_.written.begin(), sink_.written.end(), '\n'));
            if (answers != linesGiven_) unanswered.push_back(batch_);
            if (batch_ == batches_.size()) return 0;
            left_ = batches_[batch_++];
            linesGiven_ += static_cast<std::size_t>(std::count(left_.begin(), left_.end(), '\n'));
        }
        asked.push_back({batch_ - 1, n});
        const std::size_t count = std::min({n, left_.size(), capacity_});
        std::memcpy(buffer, left_.data(), count);
        left_.remove_prefix(count);
        return static_cast<long>(count);
    }
    bool awaitReadable(int) override { return !left_.empty(); }

    std::vector<std::size_t> unanswered;  // the batches whose answers were not all out when it waited
    struct Ask {
        std::size_t batch, bytes;
    };
    std::vector<Ask> asked;

private:
    std::vector<std::string> batches_;
    std::size_t capacity_;
    const StringSink& sink_;
    std::size_t batch_ = 0;
    std::size_t linesGiven_ = 0;
    std::string_view left_;
};

TEST(pipedInput, goesToTheWorkersWhileTheWriterIsAheadAndAnswersEachBatchBeforeWaiting) {
    // Batches of many pipefuls, one of them exactly eight and one with a line longer than a
    // block, and lines that come one at a time.
    constexpr std::size_t kCapacity = 4096;
    const ParallelLimits limits{3, 1024, Output::kMinSize};
    std::string exact = mixedLines(8000);
    exact.resize(exact.rfind('\n', 8 * kCapacity - 2) + 1);
    exact.resize(8 * kCapacity, '\n');
    const std::string longLine = std::string(5 * kCapacity, 'z') + "808000\n";
    const std::vector<std::string> batches = {mixedLines(20000), "808000\n", "$7E:1234\r\n", "C00000\n", exact, "\n",
                                              mixedLines(3000) + longLine + mixedLines(20000)};
    std::string all;
    for (const std::string& batch : batches) all += batch;
    for (int variant = 0; variant < 3; ++variant) {
        const ConverterSettings settings = settingsFor(variant > 0, false, variant == 2);
        StringSink sink;
        Output out(sink);
        BatchPipe pipe(batches, kCapacity, sink);
        EXPECT_EQ(convertPipedLines(settings, pipe, out, kCapacity, limits), 0);
        out.flush();
        const std::string expected = sequential(settings, StringSource(all)).out;
        const auto differ = std::mismatch(sink.written.begin(), sink.written.end(), expected.begin(), expected.end());
        EXPECT_TRUE(sink.written == expected) << "variant " << variant << ": " << sink.written.size() << " bytes where "
                                              << expected.size() << " were due, the first wrong one at "
                                              << differ.first - sink.written.begin();
        EXPECT_EQ(pipe.unanswered, std::vector<std::size_t>{}) << variant;
        // The workers' reads ask for a block, one thread's for all it can take. A large batch
        // goes to the workers after a few full reads, and after a long line again; the lines
        // that come one by one stay on one thread.
        std::vector<std::size_t> blockReads(batches.size()), lineReads(batches.size());
        for (const BatchPipe::Ask& ask : pipe.asked) ++(ask.bytes <= limits.blockSize ? blockReads : lineReads)[ask.batch];
        for (std::size_t batch : {0, 4}) {
            EXPECT_EQ(lineReads[batch], kFullReadsToHandOver) << batch;
            EXPECT_GT(blockReads[batch], 0u) << batch;
        }
        for (std::size_t batch : {1, 2, 3, 5}) EXPECT_EQ(blockReads[batch], 0u) << batch;
        EXPECT_LE(pipe.asked.back().bytes, limits.blockSize) << variant;
    }
}

// What a run gives when a stop is asked for at read or write number stopAt.
std::string stoppedRun(const ConverterSettings& settings, StringSource& source, StringSink& sink,
                       const ParallelLimits* limits) {
    Output out(sink, 2048);
    int result;
    if (limits) {
        result = convertLinesInParallel(settings, source, out, *limits);
    } else {
        Converter converter(out, settings);
        result = convertLines(converter, source, 512);
    }
    out.flush();
    EXPECT_EQ(result, 0);
    EXPECT_NE(stopRequested(), 0);
    requestStop(0);
    return sink.written;
}

TEST(stopRequest, endsTheRunAfterAWholeLineOnOneThreadAndOnMany) {
    const std::string input = mixedLines(4000) + std::string(3000, 'z') + "\n" + mixedLines(4000);
    const ParallelLimits limits{3, 256, 1024, 2, 4096};
    for (const ParallelLimits* parallelLimits : {static_cast<const ParallelLimits*>(nullptr), &limits})
        for (int variant = 0; variant < 3; ++variant) {
            const ConverterSettings settings = settingsFor(variant > 0, false, variant == 2);
            const std::string whole = sequential(settings, StringSource(input)).out;
            for (std::size_t stopAt : {1, 2, 7, 40, 90}) {
                // While input is awaited, and while output is written.
                StringSource source(input, 200, 0, stopAt);
                StringSink sink;
                const std::string atRead = stoppedRun(settings, source, sink, parallelLimits);
                StringSource plainSource(input, 200);
                StringSink stoppingSink(std::nullopt, stopAt);
                const std::string atWrite = stoppedRun(settings, plainSource, stoppingSink, parallelLimits);
                for (const std::string& out : {atRead, atWrite}) {
                    EXPECT_TRUE(out.empty() || out.back() == '\n') << stopAt;
                    EXPECT_LT(out.size(), whole.size()) << stopAt;
                    EXPECT_EQ(whole.compare(0, out.size(), out), 0) << "stop at " << stopAt << ", variant " << variant;
                }
                EXPECT_GT(source.left(), 0u);
            }
        }
}

// The first n lines of text.
std::string firstLines(const std::string& text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

TEST(stopRequest, dropsALongLineInProgressUnlessPartOfItsResultIsOut) {
    // The stop comes while the long line is read: plain, nothing of it is out and it is
    // dropped; in JSON its input has outgrown the output buffer and it is finished.
    const std::string input = "808000\n" + std::string(5000, 'z') + "\n7E0000\n";
    for (bool json : {false, true}) {
        const ConverterSettings settings = settingsFor(json, false);
        const std::string whole = sequential(settings, StringSource(input)).out;
        StringSource source(input, 700, 0, 8);
        StringSink sink;
        EXPECT_EQ(stoppedRun(settings, source, sink, nullptr), firstLines(whole, json ? 2 : 1)) << json;
    }
}

TEST(readFailure, inALongLineLeavesOnlyWholeLines) {
    // The failure comes after the whole long last line was read: plain, nothing of it is out
    // and it is dropped; in JSON part of it is out and it is finished.
    const std::string input = "808000\n" + std::string(5000, 'z') + "80";
    for (bool json : {false, true}) {
        const ConverterSettings settings = settingsFor(json, false);
        const std::string whole = sequential(settings, StringSource(input)).out;
        StringSink sink;
        Output out(sink, 2048);
        Converter converter(out, settings);
        StringSource source(input, 700, EIO);
        EXPECT_EQ(convertLines(converter, source, 512), EIO);
        out.flush();
        EXPECT_EQ(sink.written, firstLines(whole, json ? 2 : 1)) << json;
    }
}

// A record of its own that lists count aliases: "N\t$00:2100 ..." or {"n":N,"aliases":[...]}.
void putRecordWithAliases(Output& out, std::size_t count, bool json) {
    AliasList list;
    list.count = count;
    for (std::size_t i = 0; i < count; ++i) list.address[i] = static_cast<std::uint32_t>(i << 16 | 0x2100);
    out.beginRecord();
    out.put(json ? "{\"n\":" + std::to_string(count) : std::to_string(count));
    putAliasList(out, list, json);
    out.put(json ? "}\n" : "\n");
    out.endRecord();
}

TEST(outputBuffer, everySizeGivesTheSameLinesWithAliasListsOfEveryGroupShape) {
    // Lists that fill their groups of 32 exactly, and one address more or less: written as
    // records of their own, and as LoROM's reserved addresses (none), its registers (128) and
    // the start of work RAM (129) convert.
    const std::size_t counts[] = {0, 31, 32, 33, 64, 128, 129};
    const char* const lines[] = {"007FFF", "002100", "$00:1FFF"};
    for (bool json : {false, true}) {
        const ConverterSettings settings = settingsFor(json, false, true);
        const auto convert = [&](std::size_t size) {
            StringSink sink;
            Output out(sink, size);
            Converter converter(out, settings);
            for (int round = 0; round < 3; ++round)
                for (std::size_t count : counts) {
                    putRecordWithAliases(out, count, json);
                    converter.convertText(lines[(round + count) % std::size(lines)]);
                }
            out.flush();
            return sink.written;
        };
        const std::string expected = convert(Output::kDefaultSize);
        // Every line holds the right number of addresses.
        std::size_t line = 0;
        for (std::size_t from = 0; from < expected.size(); ++line) {
            const std::size_t end = expected.find('\n', from);
            const std::string text = expected.substr(from, end - from);
            if (line % 2 == 0) {
                const std::size_t count = counts[line / 2 % std::size(counts)];
                EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '$')), count) << text;
            }
            from = end + 1;
        }
        // Wherever a line and a group of its list fall against the buffer's end.
        for (std::size_t size = Output::kMinSize; size <= 4096; ++size)
            ASSERT_EQ(convert(size), expected) << "buffer of " << size << " bytes, json " << json;
    }
}

TEST(outputBufferDeathTest, aWriteBeyondWhatWasReservedEndsTheProcess) {
    StringSink sink;
    Output out(sink, Output::kMinSize);
    EXPECT_DEATH(
        {
            char* p = out.reserve(10);
            out.commit(p + 11);
        },
        "output buffer overrun: 11 bytes written where 10 were reserved");
    EXPECT_DEATH(out.reserve(Output::kMinSize + 1), "1025 bytes reserved at once in a buffer of 1024");
}

}  // namespace
}  // namespace zarvo::cli
