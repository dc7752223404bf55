// What the command-line converter needs of the system it runs on: its arguments, its standard
// streams, the signals that end a run, its processors, and the system's words for an error.
// Inside the program every text is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/converter.h"

namespace zarvo::cli {

// The arguments of main in UTF-8: on POSIX as they are; on Windows converted from the ANSI code
// page, in which the C runtime gives them (as the window takes a path from its file dialog).
// The array and its texts last as long as the process.
char** argumentsInUtf8(int argc, char** argv);

// The process's own standard output and input, in the manner of write(2) and read(2). A failed
// read or write sets errno to an error number that errorText describes. Output is text as the
// system's other programs write it: on Windows each line end is CRLF, and a console shows the
// characters of the UTF-8 it is given. The input tells whether a read would wait
// (ByteSource::awaitReadable).
ByteSink& standardOutput();
ByteSource& standardInput();

// Text for a file, with its line ends as standard output writes them: CRLF on Windows.
void useSystemLineEnds(std::string& text);

// Writes a message to standard error, as standard output is written; a failure is ignored.
void writeStandardError(std::string_view text);

// From here on an interrupt, a termination request or a broken pipe (each unless it was ignored
// or blocked when the process started) asks the conversions to stop (requestStop) instead of
// ending the process at once; a second one ends it at once. A read or write that waits for a
// standard stream returns when one comes (-1, errno EINTR). On POSIX these are SIGINT, SIGTERM
// and SIGPIPE; on Windows Ctrl+C and Ctrl+Break (as SIGINT and SIGBREAK), and a write is then
// finished rather than given up, as writeAll would retry it.
void catchStopSignals();

// Ends the process as the signal would have ended it, for the caller's parent to see; the
// output must be flushed first.
[[noreturn]] void endAsSignal(int signal);

// Standard input is a regular file with at least bytes left in it from where it stands.
bool standardInputIsFileOfAtLeast(std::size_t bytes);

// When standard input is a pipe: the bytes it holds when full, the most one read can return;
// 0 when it is something else.
std::size_t standardInputPipeCapacity();

// The processors this process may run on, as the scheduler allows it; at least 1.
std::size_t usableProcessors();

// The system's words for an error number of a read or a write, in UTF-8.
std::string errorText(int error);

}  // namespace zarvo::cli
