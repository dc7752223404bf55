// How many threads a test that divides its work among threads may start: the processors ctest
// granted it (ZARVO_TEST_THREADS, which the build sets from the test's PROCESSORS), so that tests
// running side by side share the machine rather than each taking all of it; else one a processor.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace zarvo::testing_threads {

inline unsigned testThreads() {
    if (const char* granted = std::getenv("ZARVO_TEST_THREADS")) {
        const long n = std::strtol(granted, nullptr, 10);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zarvo::testing_threads
