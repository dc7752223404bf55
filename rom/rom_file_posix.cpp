// The one process-wide open ROM image on POSIX calls: open and fstat the descriptor, pread.
#include "rom/rom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zarvo {
namespace {

int romFd = -1;
std::uint64_t romSize = 0;
int lastError = 0;

}  // namespace

bool openRomFile(const char* path) {
    closeRomFile();
    lastError = 0;
    if (path == nullptr || *path == '\0') {
        lastError = ENOENT;
        return false;
    }
    // One open, then questions to the descriptor only: a path checked first and opened after
    // can be swapped in between. O_NONBLOCK keeps a FIFO without a writer from holding the
    // open; O_NOCTTY keeps a terminal from becoming ours.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        lastError = errno;
    } else if (S_ISDIR(status.st_mode)) {
        lastError = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        lastError = kRomNotRegularFile;  // a FIFO or a device can block or read without end
    }
    if (lastError != 0) {
        ::close(fd);
        return false;
    }
    romFd = fd;
    romSize = static_cast<std::uint64_t>(status.st_size);
    return true;
}

std::size_t readRomBytes(std::uint64_t offset, void* buffer, std::size_t n) {
    if (romFd < 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(romFd, bytes + done, n - done, static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;  // the end of the file
        } else if (errno != EINTR) {
            if (lastError == 0) lastError = errno;
            break;
        }
    }
    return done;
}

std::uint16_t readRomWord(std::uint32_t offset) {
    unsigned char bytes[2] = {0, 0};
    readRomBytes(offset, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool closeRomFile() {
    if (romFd < 0) return false;
    ::close(romFd);
    romFd = -1;
    romSize = 0;
    return true;
}

std::uint64_t romFileSize() { return romFd >= 0 ? romSize : 0; }

int romFileError() { return lastError; }

}  // namespace zarvo
