// The ROM file layer's system calls on POSIX: one open, questions to the descriptor, pread.
#include "rom/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rom/rom_file.h"

namespace zarvo::systemfile {
namespace {

int romFd = -1;

}  // namespace

int open(const char* path, std::uint64_t& size) {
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
    romFd = fd;
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

std::size_t read(std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(romFd, buffer + done, n - done, static_cast<off_t>(offset + done));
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

void close() {
    ::close(romFd);
    romFd = -1;
}

}  // namespace zarvo::systemfile
