// Reports, as a GoogleTest program does at its end, that every test passed, and then, on its first
// run only, ends as a process does that crashed on the way out: what Wine now and then does after
// a test program has finished. The runner must run it again rather than fail it.
#include <windows.h>

#include <cstdio>

int main() {
    char marker[MAX_PATH + 8];
    const DWORD n = GetModuleFileNameA(nullptr, marker, MAX_PATH);
    std::snprintf(marker + n, sizeof marker - n, ".ran");
    const bool firstRun = GetFileAttributesA(marker) == INVALID_FILE_ATTRIBUTES;
    if (firstRun) CloseHandle(CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    std::printf("[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 1 test.\n");
    std::fflush(stdout);
    if (firstRun) TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
    return 0;
}
