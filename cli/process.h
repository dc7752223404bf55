// What the command-line converter needs of the system it runs on: its standard streams, the
// signals that end a run, its processors, and the system's words for an error.
#pragma once

#include <cstddef>
#include <string>

#include "cli/converter.h"

namespace zarvo::cli {

// The process's own standard output and input, in the manner of write(2) and read(2).
ByteSink& standardOutput();
ByteSource& standardInput();

// From here on an interrupt, a termination request or a broken pipe (each unless it was ignored
// or blocked when the process started) asks the conversions to stop (requestStop) instead of
// ending the process at once; a second one ends it at once. A read or write that waits for a
// standard stream returns when one comes.
void catchStopSignals();

// Ends the process as the signal would have ended it, for the caller's parent to see; the
// output must be flushed first.
[[noreturn]] void endAsSignal(int signal);

// Standard input is a regular file with at least bytes left in it from where it stands.
bool standardInputIsFileOfAtLeast(std::size_t bytes);

// The processors this process may run on, as the scheduler allows it; at least 1.
std::size_t usableProcessors();

// The system's words for an error number of a read or a write.
std::string errorText(int error);

}  // namespace zarvo::cli
