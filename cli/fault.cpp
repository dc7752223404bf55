// The command line's report of an internal fault of its output: a message on standard error,
// then abort.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cli/converter.h"

namespace zarvo::cli {

void outputFault(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::abort();
}

}  // namespace zarvo::cli
