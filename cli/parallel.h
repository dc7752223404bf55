// Converting a large input on several threads, with the results written in input order.
#pragma once

#include <cstddef>

#include "cli/converter.h"

namespace zarvo::cli {

struct ParallelLimits {
    std::size_t jobs = 2;               // worker threads
    std::size_t blockSize = 64 << 10;   // input bytes read at a time, cut at the last line end
    std::size_t outputSize = 4 << 20;   // results buffered for one block before it waits its turn
};

// Inputs smaller than this are converted on one thread: starting the workers would cost more.
inline constexpr std::size_t kParallelThreshold = 1 << 20;

// Reads input one block after another, has the workers convert the blocks' lines and writes the
// results to out in the order of the input, byte for byte what convertLines gives. At most two
// blocks a worker are in flight, so memory stays bounded whatever the input's size. A line
// longer than a block hands the rest of the input to convertLines. Reading stops at the first
// failed write (out then tells why). Returns 0, or the errno of a failed read.
int convertLinesInParallel(const ConverterSettings& settings, ByteSource& input, Output& out,
                           const ParallelLimits& limits = {});

}  // namespace zarvo::cli
