// The parallel converter: one thread reads and writes, workers convert blocks of whole lines.
#include "cli/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zarvo::cli {

namespace {

class Pipeline;

// A block from being read to being written. Free, queued for a worker, being converted,
// waiting for the writer to take a full output buffer, or converted.
enum class SlotState { Free, Queued, Converting, HandedOff, Converted };

struct Slot;

// Where a worker's output goes when a block's results outgrow the buffer: the writer takes
// the full buffer in its turn, and the worker waits until it is written.
class HandOffSink final : public ByteSink {
public:
    HandOffSink(Pipeline& pipeline, Slot& slot) : pipeline_(pipeline), slot_(slot) {}
    long write(const char* bytes, std::size_t n) override;

private:
    Pipeline& pipeline_;
    Slot& slot_;
};

struct Slot {
    Slot(Pipeline& pipeline, const ConverterSettings& settings, const ParallelLimits& limits)
        : input(new char[2 * limits.blockSize]),
          sink(pipeline, *this),
          output(sink, limits.outputSize),
          converter(output, settings) {}

    std::unique_ptr<char[]> input;  // what was carried over from the block before, then a block
    std::size_t length = 0;         // the whole lines at the start of input
    SlotState state = SlotState::Free;
    std::string_view handedOff;
    HandOffSink sink;
    Output output;
    Converter converter;
};

// Bytes already read, then the rest of the input.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::string_view prefix, ByteSource& rest) : prefix_(prefix), rest_(rest) {}
    long read(char* buffer, std::size_t n) override {
        if (prefix_.empty()) return rest_.read(buffer, n);
        n = std::min(n, prefix_.size());
        std::memcpy(buffer, prefix_.data(), n);
        prefix_.remove_prefix(n);
        return static_cast<long>(n);
    }

private:
    std::string_view prefix_;
    ByteSource& rest_;
};

class Pipeline {
public:
    Pipeline(const ConverterSettings& settings, ByteSource& input, Output& out, const ParallelLimits& limits);
    ~Pipeline();

    int run();
    long handOff(Slot& slot, const char* bytes, std::size_t n);

private:
    bool startWorkers();
    void work();
    bool fill(Slot& slot);
    void cutAtLastLineEnd(Slot& slot, std::size_t have);
    void queue(Slot& slot);
    void writeInTurn(Slot& slot);
    void stop();

    const ConverterSettings& settings_;
    ByteSource& input_;
    Output& out_;
    const ParallelLimits limits_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<char> carry_;  // the start of a line that the last block cut off
    bool lineLongerThanBlock_ = false;
    int readError_ = 0;

    std::mutex mutex_;
    std::condition_variable workQueued_;   // workers wait for blocks
    std::condition_variable slotChanged_;  // the writer waits for the block in its turn
    std::condition_variable handOffDone_;  // workers wait for their full buffer to be written
    std::deque<Slot*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

long HandOffSink::write(const char* bytes, std::size_t n) { return pipeline_.handOff(slot_, bytes, n); }

Pipeline::Pipeline(const ConverterSettings& settings, ByteSource& input, Output& out, const ParallelLimits& limits)
    : settings_(settings), input_(input), out_(out), limits_(limits) {
    const std::size_t slots = 2 * limits_.jobs;
    slots_.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>(*this, settings_, limits_));
    carry_.reserve(2 * limits_.blockSize);
}

Pipeline::~Pipeline() {
    stop();
    for (std::thread& worker : workers_) worker.join();
}

void Pipeline::stop() {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    workQueued_.notify_all();
    handOffDone_.notify_all();
}

bool Pipeline::startWorkers() {
    workers_.reserve(limits_.jobs);
    try {
        while (workers_.size() < limits_.jobs) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for still work; none at all means one thread does everything.
    }
    return !workers_.empty();
}

int Pipeline::run() {
    if (!startWorkers()) {
        Converter converter(out_, settings_);
        return convertLines(converter, input_);
    }
    std::size_t nextFill = 0, nextWrite = 0, inFlight = 0;
    bool reading = true;
    while (!out_.failed()) {
        while (reading && inFlight < slots_.size()) {
            Slot& slot = *slots_[nextFill % slots_.size()];
            reading = fill(slot);
            if (slot.length == 0) continue;
            queue(slot);
            ++nextFill;
            ++inFlight;
        }
        if (inFlight == 0) break;
        writeInTurn(*slots_[nextWrite++ % slots_.size()]);
        --inFlight;
    }
    stop();
    if (out_.failed()) return 0;
    if (lineLongerThanBlock_) {
        Converter converter(out_, settings_);
        PrefixedSource rest(std::string_view(carry_.data(), carry_.size()), input_);
        return convertLines(converter, rest);
    }
    return readError_;
}

// Reads the next block behind what the last one carried over; false when nothing more is to
// be read here (the end, a failed read, or a line too long for a block).
bool Pipeline::fill(Slot& slot) {
    std::memcpy(slot.input.get(), carry_.data(), carry_.size());
    std::size_t have = carry_.size();
    const std::size_t want = have + limits_.blockSize;
    while (have < want) {
        const long n = input_.read(slot.input.get() + have, want - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readError_ = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0) {
            // The last block: all of it, its last line with or without its end.
            slot.length = have;
            carry_.clear();
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    cutAtLastLineEnd(slot, have);
    return readError_ == 0 && !lineLongerThanBlock_;
}

// The block's whole lines are converted; the unended line that follows them waits for the
// next block. After a failed read it is dropped, as convertLines drops it.
void Pipeline::cutAtLastLineEnd(Slot& slot, std::size_t have) {
    const char* const bytes = slot.input.get();
    const auto* last = static_cast<const char*>(::memrchr(bytes, '\n', have));
    slot.length = last ? static_cast<std::size_t>(last - bytes) + 1 : 0;
    carry_.assign(bytes + slot.length, bytes + have);
    if (readError_ == 0 && carry_.size() > limits_.blockSize) lineLongerThanBlock_ = true;
}

void Pipeline::queue(Slot& slot) {
    const std::lock_guard lock(mutex_);
    slot.state = SlotState::Queued;
    queue_.push_back(&slot);
    workQueued_.notify_one();
}

void Pipeline::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Slot& slot = *queue_.front();
        queue_.pop_front();
        slot.state = SlotState::Converting;
        lock.unlock();
        convertBlock(slot.converter, std::string_view(slot.input.get(), slot.length));
        lock.lock();
        slot.state = SlotState::Converted;
        slotChanged_.notify_all();
    }
}

long Pipeline::handOff(Slot& slot, const char* bytes, std::size_t n) {
    std::unique_lock lock(mutex_);
    slot.handedOff = std::string_view(bytes, n);
    slot.state = SlotState::HandedOff;
    slotChanged_.notify_all();
    handOffDone_.wait(lock, [&] { return stopping_ || slot.state != SlotState::HandedOff; });
    if (slot.state == SlotState::HandedOff) {
        // The run is ending: the writer will not take these bytes.
        slot.state = SlotState::Converting;
        errno = ECANCELED;
        return -1;
    }
    return static_cast<long>(n);
}

// Writes a block's results once its worker is done, and each full buffer it hands off before that.
void Pipeline::writeInTurn(Slot& slot) {
    std::unique_lock lock(mutex_);
    for (;;) {
        slotChanged_.wait(lock, [&] { return slot.state == SlotState::HandedOff || slot.state == SlotState::Converted; });
        if (slot.state == SlotState::Converted) break;
        const std::string_view bytes = slot.handedOff;
        lock.unlock();
        out_.writeThrough(bytes);
        lock.lock();
        if (out_.failed()) return;  // the worker is released when the run stops
        slot.state = SlotState::Converting;
        handOffDone_.notify_all();
    }
    lock.unlock();
    out_.writeThrough(slot.output.pending());
    slot.output.discard();
    slot.length = 0;
    slot.state = SlotState::Free;
}

}  // namespace

int convertLinesInParallel(const ConverterSettings& settings, ByteSource& input, Output& out,
                           const ParallelLimits& limits) {
    ParallelLimits checked = limits;
    checked.jobs = std::max<std::size_t>(checked.jobs, 1);
    checked.blockSize = std::max(checked.blockSize, kMinLineBufferSize);
    checked.outputSize = std::max(checked.outputSize, Output::kMinSize);
    Pipeline pipeline(settings, input, out, checked);
    return pipeline.run();
}

}  // namespace zarvo::cli
