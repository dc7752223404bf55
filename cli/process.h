// What the command-line converter needs of the system it runs on: its standard streams, the
// signals that end a run, the processors it may use. The rest of the converter is portable.
#pragma once

#include <cstddef>

#include "cli/converter.h"

namespace zarvo::cli {

class StandardOutput final : public ByteSink {
public:
    long write(const char* bytes, std::size_t n) override;
};

class StandardInput final : public ByteSource {
public:
    long read(char* buffer, std::size_t n) override;
};

// From here on an interrupt, a termination request or a broken pipe (each unless it was ignored
// or blocked when the process started) asks the conversions to stop (requestStop) instead of
// ending the process at once; a second one ends it at once. A read or write that waits for a
// standard stream returns when one comes.
void catchStopSignals();

// Ends the process as the signal would have ended it, for the caller's parent to see; the
// output must be flushed first.
[[noreturn]] void endAsSignal(int signal);

// Standard input is a regular file with at least bytes left in it.
bool standardInputIsLargeFile(std::size_t bytes);

// The processors this process may run on, as the scheduler allows it.
std::size_t usableProcessors();

}  // namespace zarvo::cli
