// Whole-file reads and writes through std::filesystem paths made from UTF-8, so that every
// system opens the names the command line was given (on Windows through its wide calls), and a
// patch or a label file is put in place over an older one on every system.
#include "cli/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zarvo::cli {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const char* utf8) { return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8))); }

std::string systemReason(int error) { return std::strerror(error != 0 ? error : EIO); }

// The size of a regular file, or -1 for anything else (a pipe, a terminal, a directory).
long long regularFileSize(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return -1;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

}  // namespace

std::string readWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const fs::path name = pathOf(path);
    const std::string tooLarge = "larger than " + std::to_string(kMaxWholeFileSize >> 20) + " MiB";
    // A file of known size in one read; a pipe, or a file that grows meanwhile, a piece at a time.
    const long long known = regularFileSize(name);
    if (known > static_cast<long long>(kMaxWholeFileSize)) return tooLarge;
    errno = 0;
    std::ifstream file(name, std::ios::binary);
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
        file.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(chunk));
        const auto n = static_cast<std::size_t>(file.gcount());
        bytes.resize(had + n);
        if (n < chunk) {
            if (file.bad()) {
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
    const fs::path name = pathOf(path);
    if (regularFileSize(name) < 0) return std::nullopt;
    std::ifstream file(name, std::ios::binary);
    if (!file) return std::nullopt;
    std::string start(magic.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    const auto n = static_cast<std::size_t>(file.gcount());
    return n == 0 || (n == magic.size() && start == magic);
}

namespace {

// Writes all of bytes to file, opened already; an empty text, or why not.
std::string writeWhole(std::ofstream& file, std::string_view bytes) {
    if (!file) return systemReason(errno);
    errno = 0;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    bool written = file.good();
    int error = written ? 0 : errno;
    // A full disk may show only when the file is closed.
    file.close();
    if (file.fail() && written) {
        written = false;
        error = errno;
    }
    return written ? "" : systemReason(error);
}

}  // namespace

std::string replaceFile(const char* path, std::string_view bytes) {
    fs::path name = pathOf(path);
    std::error_code error;
    // The file a link names is replaced, not the link.
    if (fs::is_symlink(name, error)) {
        const fs::path target = fs::canonical(name, error);
        if (!error) name = target;
    }
    const fs::file_status status = fs::status(name, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        // A device or a pipe takes the bytes as they are; a folder says why not when opened.
        errno = 0;
        std::ofstream device(name, std::ios::binary | std::ios::trunc);
        return writeWhole(device, bytes);
    }
    fs::path partial = name;
    partial += ".partial";
    std::error_code ignored;
    errno = 0;
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) return systemReason(errno);
    // The permissions go on before anything is written, so that the bytes are never more open
    // than the file they replace.
    if (exists) {
        fs::permissions(partial, status.permissions(), error);
        if (error) {
            file.close();
            fs::remove(partial, ignored);
            return error.message();
        }
    }
    if (const std::string why = writeWhole(file, bytes); !why.empty()) {
        fs::permissions(partial, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove(partial, ignored);
        return why;
    }
    // std::filesystem::rename replaces a file already at name on every system (std::rename
    // fails on Windows when the target exists).
    std::error_code renamed;
    fs::rename(partial, name, renamed);
    if (renamed) {
        // Windows removes no read-only file.
        fs::permissions(partial, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove(partial, ignored);
        return renamed.message();
    }
    return "";
}

}  // namespace zarvo::cli
