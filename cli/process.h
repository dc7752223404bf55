// What the command-line converter needs of the system it runs on: its standard streams, its
// processors, and the system's words for an error.
#pragma once

#include <cstddef>
#include <string>

#include "cli/converter.h"

namespace zarvo::cli {

// The process's own standard output and input, in the manner of write(2) and read(2).
ByteSink& standardOutput();
ByteSource& standardInput();

// Standard input is a regular file with at least bytes left in it from where it stands.
bool standardInputIsFileOfAtLeast(std::size_t bytes);

// The processors this process may run on, as the scheduler allows it; at least 1.
std::size_t usableProcessors();

// The system's words for an error number of a read or a write.
std::string errorText(int error);

}  // namespace zarvo::cli
