// Whole-file reads and writes with the C library's streams, which every target of the CLI has.
#include "cli/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace zarvo::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemReason(int error) { return std::strerror(error != 0 ? error : EIO); }

// The size of a regular file, or -1 for anything else (a pipe, a terminal, a directory).
long long regularFileSize(const char* path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return -1;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

}  // namespace

std::string readWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::string tooLarge = "larger than " + std::to_string(kMaxWholeFileSize >> 20) + " MiB";
    // A file of known size in one read; a pipe, or a file that grows meanwhile, a piece at a time.
    const long long known = regularFileSize(path);
    if (known > static_cast<long long>(kMaxWholeFileSize)) return tooLarge;
    errno = 0;
    File file(std::fopen(path, "rb"));
    if (!file) return systemReason(errno);
    std::size_t chunk = known > 0 ? static_cast<std::size_t>(known) + 1 : std::size_t{1} << 20;
    for (;;) {
        const std::size_t had = bytes.size();
        if (had > kMaxWholeFileSize) {
            bytes.clear();
            return tooLarge;
        }
        bytes.resize(had + chunk);
        errno = 0;
        const std::size_t n = std::fread(bytes.data() + had, 1, chunk, file.get());
        bytes.resize(had + n);
        if (n < chunk) {
            if (std::ferror(file.get())) {
                const int error = errno;
                bytes.clear();
                return systemReason(error);
            }
            return "";
        }
        chunk = std::size_t{1} << 20;
    }
}

std::optional<bool> fileIsEmptyOrStartsWith(const char* path, std::string_view magic) {
    if (regularFileSize(path) < 0) return std::nullopt;
    File file(std::fopen(path, "rb"));
    if (!file) return std::nullopt;
    std::string start(magic.size(), '\0');
    const std::size_t n = std::fread(start.data(), 1, start.size(), file.get());
    return n == 0 || (n == magic.size() && start == magic);
}

std::string replaceFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    const std::string partial = std::string(path) + ".partial";
    errno = 0;
    File file(std::fopen(partial.c_str(), "wb"));
    if (!file) return systemReason(errno);
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
    int error = written ? 0 : errno;
    // A full disk may show only when the file is closed.
    if (std::fclose(file.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(partial.c_str());
        return systemReason(error);
    }
    if (std::rename(partial.c_str(), path) != 0) {
        error = errno;
        std::remove(partial.c_str());
        return systemReason(error);
    }
    return "";
}

}  // namespace zarvo::cli
