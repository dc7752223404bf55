// The ROM file layer's system calls on POSIX: one open, questions to the descriptor, pread.
#include "rom/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rom/rom_image.h"

namespace zarvo::systemfile {
namespace {

// strerror_r comes in two forms: the GNU one gives the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* errorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorText(int failed, const char* buffer) { return failed == 0 ? buffer : nullptr; }

}  // namespace

int open(const char* path, Handle& handle, std::uint64_t& size) {
    // One open, then questions to the descriptor only: a path checked first and opened after
    // can be swapped in between. O_NONBLOCK keeps a FIFO without a writer from holding the
    // open; O_NOCTTY keeps a terminal from becoming ours.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error = kRomNotRegularFile;  // a FIFO or a device can block or read without end
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    handle = fd;
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

// A path is bytes here: UTF-8 is the system's encoding too.
int openUtf8(const char* path, Handle& handle, std::uint64_t& size) { return open(path, handle, size); }

std::size_t read(Handle handle, std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error) {
    const int fd = static_cast<int>(handle);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;  // the end of the file
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return done;
}

void close(Handle handle) { ::close(static_cast<int>(handle)); }

std::string describe(int error) {
    char buffer[256] = {};
    const char* text = errorText(strerror_r(error, buffer, sizeof buffer), buffer);
    return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace zarvo::systemfile
