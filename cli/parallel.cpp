// The parallel converter: one thread reads and writes, workers convert blocks of whole lines.
#include "cli/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace zarvo::cli {

namespace {

class Pipeline;

constexpr std::size_t kFirstBlockSize = 256;

// A block from being read to being written. Free, queued for a worker, being converted,
// waiting for the writer to take a full output buffer, or converted.
enum class SlotState { Free, Queued, Converting, HandedOff, Converted };

struct Slot;

// Where a worker's output goes when a block's results outgrow the buffer: into a further buffer
// that the block keeps until its turn, or, in its turn when none is free, to the writer, the
// worker waiting until the bytes are written.
class HandOffSink final : public ByteSink {
public:
    HandOffSink(Pipeline& pipeline, Slot& slot) : pipeline_(pipeline), slot_(slot) {}
    long write(const char* bytes, std::size_t n) override;
    bool keep(std::unique_ptr<char[]>& buffer, std::size_t n, std::size_t used) override;

private:
    Pipeline& pipeline_;
    Slot& slot_;
};

// A full output buffer and the bytes in it.
struct KeptBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t length;
};

struct Slot {
    Slot(Pipeline& pipeline, const ConverterSettings& settings, const ParallelLimits& limits, std::size_t i)
        : index(i),
          input(new char[2 * limits.blockSize]),
          sink(pipeline, *this),
          output(sink, limits.outputSize),
          converter(output, settings) {}

    const std::size_t index;        // in the ring of slots, which blocks go through in input order
    std::unique_ptr<char[]> input;  // what was carried over from the block before, then a block
    std::size_t length = 0;         // the whole lines at the start of input
    SlotState state = SlotState::Free;
    std::deque<KeptBuffer> kept;    // full buffers of results, in order, before those in output
    std::string_view handedOff;
    bool waitsForBuffer = false;
    std::condition_variable wake;   // its worker waits for a buffer, its turn or the writer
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
    bool awaitReadable(int milliseconds) override { return !prefix_.empty() || rest_.awaitReadable(milliseconds); }
    std::string_view unread() const { return prefix_; }

private:
    std::string_view prefix_;
    ByteSource& rest_;
};

class Pipeline {
public:
    Pipeline(const ConverterSettings& settings, ByteSource& input, Output& out, const ParallelLimits& limits,
             HandOver* back);
    ~Pipeline();

    int run();
    long handOff(Slot& slot, const char* bytes, std::size_t n);
    bool keep(Slot& slot, std::unique_ptr<char[]>& buffer, std::size_t n, std::size_t used);

private:
    bool startWorkers();
    void work();
    bool fill(Slot& slot);
    void cutAtLastLineEnd(Slot& slot, std::size_t have);
    void queue(Slot& slot);
    std::size_t writeInTurn(std::size_t index);
    bool writeNextPart(Slot& slot, std::unique_lock<std::mutex>& lock, std::size_t& written);
    void wakeBufferWaiter();
    bool earlierWaiter(const Slot& slot) const;
    void changed(const Slot& slot);
    void sizeBlocks(std::size_t input, std::size_t output);
    void stop();

    const ConverterSettings& settings_;
    ByteSource& input_;
    Output& out_;
    const ParallelLimits limits_;
    HandOver* const back_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<char> carry_;  // the start of a line that the last block cut off
    std::size_t blockSize_;    // what the next block reads
    std::size_t blockOutput_;  // the results a block aims at
    bool lineLongerThanBlock_ = false;
    int readError_ = 0;

    std::mutex mutex_;
    std::condition_variable workQueued_;   // workers wait for blocks
    std::condition_variable slotChanged_;  // the writer waits for the block in its turn
    std::deque<Slot*> queue_;
    std::vector<std::unique_ptr<char[]>> spare_;  // further buffers, free
    std::size_t sparesMade_ = 0;
    std::size_t turn_ = 0;  // the index in slots_ of the block being written
    bool writing_ = false;  // and whether one is
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

long HandOffSink::write(const char* bytes, std::size_t n) { return pipeline_.handOff(slot_, bytes, n); }

bool HandOffSink::keep(std::unique_ptr<char[]>& buffer, std::size_t n, std::size_t used) {
    return pipeline_.keep(slot_, buffer, n, used);
}

Pipeline::Pipeline(const ConverterSettings& settings, ByteSource& input, Output& out, const ParallelLimits& limits,
                   HandOver* back)
    : settings_(settings),
      input_(input),
      out_(out),
      limits_(limits),
      back_(back),
      // Small at first, as the first lines may well be ones that list a hundred aliases.
      blockSize_(std::min(limits.blockSize, kFirstBlockSize)) {
    const std::size_t slots = 2 * limits_.jobs;
    const std::size_t share = 1 + limits_.spareBuffers / slots;
    blockOutput_ = std::min(limits_.blockOutput, share * limits_.outputSize / 2);
    slots_.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>(*this, settings_, limits_, i));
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
    for (const auto& slot : slots_) slot->wake.notify_all();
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
    bool reading = true, draining = false, handingBack = false;
    while (!out_.failed() && !stopRequested()) {
        while (reading && !draining && inFlight < slots_.size()) {
            // A read that may wait, for a writer that waits for these answers say, comes only
            // once every block read before it is written. A writer that is ahead has more at
            // once, or as soon as it runs again.
            if (inFlight > 0 && !input_.awaitReadable(kWriterAheadWait)) {
                draining = true;
                break;
            }
            Slot& slot = *slots_[nextFill % slots_.size()];
            reading = fill(slot);
            if (slot.length == 0) continue;
            queue(slot);
            ++nextFill;
            ++inFlight;
        }
        if (inFlight == 0) {
            if (!reading) break;
            draining = false;
            if (!back_) continue;
            handingBack = true;
            break;
        }
        const std::size_t index = nextWrite++ % slots_.size();
        const std::size_t length = slots_[index]->length;
        sizeBlocks(length, writeInTurn(index));
        --inFlight;
    }
    stop();
    if (out_.failed() || stopRequested()) return 0;
    // The writer is no longer ahead, or a line outgrew a block: the lines go back to one thread.
    if (back_ && (handingBack || lineLongerThanBlock_)) {
        back_->happened = true;
        back_->rest.assign(carry_.data(), carry_.size());
        return 0;
    }
    if (lineLongerThanBlock_) {
        Converter converter(out_, settings_);
        PrefixedSource rest(std::string_view(carry_.data(), carry_.size()), input_);
        return convertLines(converter, rest);
    }
    return readError_;
}

// Reads the next block behind what the last one carried over, or less of it when more input
// would have to be awaited; false when nothing more is to be read here (the end, a failed
// read, a stop, or a line too long for a block).
bool Pipeline::fill(Slot& slot) {
    std::memcpy(slot.input.get(), carry_.data(), carry_.size());
    std::size_t have = carry_.size();
    const std::size_t want = have + blockSize_;
    while (have < want) {
        const long n = input_.read(slot.input.get() + have, want - have);
        if (n < 0 && errno == EINTR) {
            if (!stopRequested()) continue;
            slot.length = 0;
            return false;
        }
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
        if (have < want && !input_.awaitReadable(0)) break;
    }
    cutAtLastLineEnd(slot, have);
    return readError_ == 0 && !lineLongerThanBlock_;
}

// The block's whole lines are converted; the unended line that follows them waits for the
// next block. After a failed read it is dropped, as convertLines drops it.
void Pipeline::cutAtLastLineEnd(Slot& slot, std::size_t have) {
    const char* const bytes = slot.input.get();
    const std::size_t last = std::string_view(bytes, have).rfind('\n');
    slot.length = last != std::string_view::npos ? last + 1 : 0;
    carry_.assign(bytes + slot.length, bytes + have);
    if (readError_ == 0 && carry_.size() > limits_.blockSize) lineLongerThanBlock_ = true;
}

// The blocks that follow are sized from the results of the last one, so that a block's
// results fill half of its own buffer and its share of the further ones: a few lines each
// when every line lists a hundred aliases, the most a block holds for the usual ones.
void Pipeline::sizeBlocks(std::size_t input, std::size_t output) {
    const std::size_t fitting = output == 0 ? limits_.blockSize : input * blockOutput_ / output;
    blockSize_ = std::clamp(fitting, kMinLineBufferSize, limits_.blockSize);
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
        changed(slot);
    }
}

// Only the writer waits for a block, and only for the one in its turn.
void Pipeline::changed(const Slot& slot) {
    if (writing_ && slots_[turn_].get() == &slot) slotChanged_.notify_one();
}

// Whether a block that is written before this one waits for a buffer.
bool Pipeline::earlierWaiter(const Slot& slot) const {
    for (std::size_t i = turn_; i != slot.index; i = (i + 1) % slots_.size())
        if (slots_[i]->waitsForBuffer) return true;
    return false;
}

// A freed buffer goes to the waiting block that is written first.
void Pipeline::wakeBufferWaiter() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = *slots_[(turn_ + i) % slots_.size()];
        if (slot.waitsForBuffer) {
            slot.wake.notify_one();
            return;
        }
    }
}

// A block ahead of the writer goes on in a free buffer, waiting for one when all are taken or
// a block to be written before it waits too; the block in its turn takes one when there is
// one, and otherwise hands its bytes to the writer (false here, then handOff), so that it
// never waits for buffers that later blocks hold.
bool Pipeline::keep(Slot& slot, std::unique_ptr<char[]>& buffer, std::size_t n, std::size_t used) {
    std::unique_lock lock(mutex_);
    const auto spareLeft = [this] { return !spare_.empty() || sparesMade_ < limits_.spareBuffers; };
    const auto inTurn = [&] { return writing_ && slots_[turn_].get() == &slot; };
    slot.waitsForBuffer = true;
    slot.wake.wait(lock, [&] { return stopping_ || inTurn() || (spareLeft() && !earlierWaiter(slot)); });
    slot.waitsForBuffer = false;
    if (stopping_ || !spareLeft()) return false;
    std::unique_ptr<char[]> fresh;
    if (!spare_.empty()) {
        fresh = std::move(spare_.back());
        spare_.pop_back();
    } else {
        ++sparesMade_;
    }
    if (spareLeft()) wakeBufferWaiter();
    lock.unlock();
    if (!fresh) fresh.reset(new char[limits_.outputSize]);
    std::memcpy(fresh.get(), buffer.get() + n, used - n);
    std::swap(fresh, buffer);
    lock.lock();
    slot.kept.push_back({std::move(fresh), n});
    return true;
}

long Pipeline::handOff(Slot& slot, const char* bytes, std::size_t n) {
    std::unique_lock lock(mutex_);
    slot.handedOff = std::string_view(bytes, n);
    slot.state = SlotState::HandedOff;
    changed(slot);
    slot.wake.wait(lock, [&] { return stopping_ || slot.state != SlotState::HandedOff; });
    if (slot.state == SlotState::HandedOff) {
        // The run is ending: the writer will not take these bytes.
        slot.state = SlotState::Converting;
        errno = ECANCELED;
        return -1;
    }
    return static_cast<long>(n);
}

// Writes a block's results once it is in its turn: the buffers it kept, each one it hands
// over meanwhile, then the rest once its worker is done. Gives the number of bytes.
std::size_t Pipeline::writeInTurn(std::size_t index) {
    Slot& slot = *slots_[index];
    std::unique_lock lock(mutex_);
    turn_ = index;
    writing_ = true;
    slot.wake.notify_one();  // its worker may be waiting for a buffer
    std::size_t written = 0;
    while (writeNextPart(slot, lock, written))
        if (out_.failed()) return written;  // the worker is released when the run stops
    writing_ = false;
    lock.unlock();
    out_.writeThrough(slot.output.pending());
    written += slot.output.pending().size();
    slot.output.discard();
    slot.length = 0;
    slot.state = SlotState::Free;
    return written;
}

// One kept or handed-over buffer of the block in turn, when its worker gives one before it is
// done; false once it is done.
bool Pipeline::writeNextPart(Slot& slot, std::unique_lock<std::mutex>& lock, std::size_t& written) {
    slotChanged_.wait(lock, [&] {
        return !slot.kept.empty() || slot.state == SlotState::HandedOff || slot.state == SlotState::Converted;
    });
    if (!slot.kept.empty()) {
        KeptBuffer kept = std::move(slot.kept.front());
        slot.kept.pop_front();
        lock.unlock();
        out_.writeThrough(std::string_view(kept.bytes.get(), kept.length));
        lock.lock();
        written += kept.length;
        spare_.push_back(std::move(kept.bytes));
        wakeBufferWaiter();
    } else if (slot.state == SlotState::HandedOff) {
        const std::string_view bytes = slot.handedOff;
        lock.unlock();
        out_.writeThrough(bytes);
        lock.lock();
        written += bytes.size();
        slot.state = SlotState::Converting;
        slot.wake.notify_one();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int convertLinesInParallel(const ConverterSettings& settings, ByteSource& input, Output& out,
                           const ParallelLimits& limits, HandOver* back) {
    if (back) *back = {};
    ParallelLimits checked = limits;
    checked.jobs = std::max<std::size_t>(checked.jobs, 1);
    checked.blockSize = std::max(checked.blockSize, kMinLineBufferSize);
    checked.outputSize = std::max(checked.outputSize, Output::kMinSize);
    checked.blockOutput = std::max<std::size_t>(checked.blockOutput, 1);
    Pipeline pipeline(settings, input, out, checked, back);
    return pipeline.run();
}

int convertPipedLines(const ConverterSettings& settings, ByteSource& input, Output& out, std::size_t pipeCapacity,
                      const ParallelLimits& limits) {
    std::string rest;
    for (bool workers = false;; workers = !workers) {
        PrefixedSource source(rest, input);
        HandOver handOver;
        int error;
        if (workers) {
            error = convertLinesInParallel(settings, source, out, limits, &handOver);
        } else {
            Converter converter(out, settings);
            error = convertLinesUntilAhead(converter, source, pipeCapacity, kFullReadsToHandOver, handOver);
            // The workers' results go straight out after these.
            out.flush();
        }
        if (error != 0 || !handOver.happened) return error;
        rest = handOver.rest.append(source.unread());
    }
}

}  // namespace zarvo::cli
