// The one process-wide open ROM image on standard streams: opened, read a word at a time, closed.
#include "rom/rom_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace zarvo {
namespace {

std::ifstream romFile;
bool romOpen = false;
std::uint32_t romSize = 0;

// Only a regular file may be opened: opening a FIFO waits for a writer that may never
// come, and a device can read without end. The size comes from the file system.
bool regularFileSize(const std::filesystem::path& path, std::uint32_t& size) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) return false;
    // No SNES image comes near 4 GiB; saturating keeps such a file "above 4 MiB".
    size = bytes >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
    return true;
}

bool openChecked(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    const std::filesystem::path romPath(path);
    std::uint32_t size = 0;
    if (!regularFileSize(romPath, size)) return false;
    // Unbuffered, so that each read fetches just the two bytes asked for and nothing
    // around them, whatever the size of the file.
    romFile.rdbuf()->pubsetbuf(nullptr, 0);
    romFile.open(romPath, std::ios::in | std::ios::binary);
    if (!romFile.is_open()) return false;
    // The path may have been removed or replaced while it was being opened.
    if (!regularFileSize(romPath, size)) {
        romFile.close();
        return false;
    }
    romOpen = true;
    romSize = size;
    return true;
}

}  // namespace

bool openRomFile(const char* path) {
    closeRomFile();
    try {
        return openChecked(path);
    } catch (...) {
        // A path the library cannot convert, or no memory for it: not a file we can open.
        if (romFile.is_open()) romFile.close();
        romFile.clear();
        return false;
    }
}

std::uint16_t readRomWord(std::uint32_t offset) {
    if (!romOpen) return 0;
    unsigned char bytes[2] = {0, 0};
    romFile.clear();
    if (romFile.seekg(static_cast<std::streamoff>(offset), std::ios::beg)) {
        romFile.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    }
    // A read that ran past the end leaves the missing bytes 0 and the stream failed.
    romFile.clear();
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool closeRomFile() {
    if (!romOpen) return false;
    romFile.close();
    romFile.clear();
    romOpen = false;
    romSize = 0;
    return true;
}

std::uint32_t romFileSize() {
    return romOpen ? romSize : 0;
}

}  // namespace zarvo
