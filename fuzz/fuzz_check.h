// The fuzz targets' one assertion: report what broke and abort, whatever NDEBUG says.
#pragma once

#include <cstdio>
#include <cstdlib>

// Evaluates the condition once and the message arguments only on failure, so they may be costly.
// The do/while makes it one statement, which lets callers put it under an unbraced if. A printf
// format must follow the condition, and a comma in the condition needs parentheses around it,
// since braces don't stop the preprocessor splitting there. The abort makes libFuzzer report the
// input as a crash.
#define FUZZ_CHECK(condition, ...)                                                       \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                           \
            std::fputc('\n', stderr);                                                    \
            std::abort();                                                                \
        }                                                                                \
    } while (0)
