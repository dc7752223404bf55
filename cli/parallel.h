// Converting a large input on several threads, with the results written in input order.
#pragma once

#include <cstddef>

#include "cli/converter.h"

namespace zarvo::cli {

struct ParallelLimits {
    std::size_t jobs = 2;               // worker threads
    std::size_t blockSize = 64 << 10;   // the most input bytes a block holds, cut at its last line end
    std::size_t outputSize = 256 << 10; // each block's output buffer, and each further buffer it fills
    std::size_t spareBuffers = 192;     // further buffers at most, all blocks together
    std::size_t blockOutput = 2 << 20;  // the most results a block aims at: lines that give more make it smaller
};

// Inputs smaller than this are converted on one thread: starting the workers would cost more.
inline constexpr std::size_t kParallelThreshold = 1 << 20;

// Reads input one block after another, has the workers convert the blocks' lines and writes the
// results to out in the order of the input, byte for byte what convertLines gives. At most two
// blocks a worker are in flight. A block whose results outgrow its buffer goes on in a further
// one, up to spareBuffers of them for all blocks together; in its turn, when none is free, it
// hands its full buffer to the writer. So memory stays bounded whatever the input and the
// number of jobs: (2 x blockSize + outputSize) for each of two blocks a worker, and the further
// buffers; and blocks are sized from the results of the last one, so that they fit. A line
// longer than a block hands the rest of the input to convertLines. Reading stops at the first
// failed write (out then tells why), and a stop request ends the run after the block in the
// writer's turn, which stops at a line boundary. Returns 0, or the errno of a failed read.
//
// An input that can wait for its writer (a pipe) is read ahead only while bytes keep coming:
// when none come for kWriterAheadWait, every block read is written before the next read, as
// the writer may be waiting for these answers; with back, the run then ends there and hands
// back the start of a line it read.
int convertLinesInParallel(const ConverterSettings& settings, ByteSource& input, Output& out,
                           const ParallelLimits& limits = {}, HandOver* back = nullptr);

// How long the workers' input is awaited before what was read is written (milliseconds).
inline constexpr int kWriterAheadWait = 10;

// Reads in a row that return all a pipe holds before its input goes over to the workers.
inline constexpr std::size_t kFullReadsToHandOver = 4;

// Input through a pipe that holds pipeCapacity bytes when full. While its reads are short, the
// writer is a person or a program that may wait for each answer: line by line, each answer
// written before a read that may wait (convertLines). Once reads keep returning all the pipe
// holds, the writer is ahead of the converter: the lines go to the workers, in order, until the
// input stops coming (convertLinesInParallel), then back to one thread. Output is byte for byte
// what convertLines gives. Returns 0, or the errno of a failed read.
int convertPipedLines(const ConverterSettings& settings, ByteSource& input, Output& out, std::size_t pipeCapacity,
                      const ParallelLimits& limits = {});

}  // namespace zarvo::cli
