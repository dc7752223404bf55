// The command-line converter's system on POSIX: descriptors 0 and 1, the scheduler's processors.
#include "cli/process.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "rom/system_file.h"

namespace zarvo::cli {
namespace {

class StandardOutput final : public ByteSink {
public:
    long write(const char* bytes, std::size_t n) override { return ::write(STDOUT_FILENO, bytes, n); }
};
class StandardInput final : public ByteSource {
public:
    long read(char* buffer, std::size_t n) override { return ::read(STDIN_FILENO, buffer, n); }
};

}  // namespace

ByteSink& standardOutput() {
    static StandardOutput sink;
    return sink;
}

ByteSource& standardInput() {
    static StandardInput source;
    return source;
}

bool standardInputIsFileOfAtLeast(std::size_t bytes) {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at >= 0 && st.st_size - at >= static_cast<off_t>(bytes);
}

std::size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string errorText(int error) { return systemfile::describe(error); }

}  // namespace zarvo::cli
