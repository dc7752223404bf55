// The one process-wide open ROM image: its size and the first failure, over the system's calls.
#include "rom/rom_file.h"

#include "rom/system_file.h"

namespace zarvo {
namespace {

bool romOpen = false;
std::uint64_t romSize = 0;
int lastError = 0;

}  // namespace

bool openRomFile(const char* path) {
    closeRomFile();
    std::uint64_t size = 0;
    lastError = systemfile::open(path != nullptr ? path : "", size);
    if (lastError != 0) return false;
    romOpen = true;
    romSize = size;
    return true;
}

std::size_t readRomBytes(std::uint64_t offset, void* buffer, std::size_t n) {
    if (!romOpen) return 0;
    int error = 0;
    const std::size_t done = systemfile::read(offset, static_cast<unsigned char*>(buffer), n, error);
    if (error != 0 && lastError == 0) lastError = error;
    return done;
}

std::uint16_t readRomWord(std::uint32_t offset) {
    unsigned char bytes[2] = {0, 0};
    readRomBytes(offset, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool closeRomFile() {
    if (!romOpen) return false;
    systemfile::close();
    romOpen = false;
    romSize = 0;
    return true;
}

std::uint64_t romFileSize() { return romOpen ? romSize : 0; }

int romFileError() { return lastError; }

}  // namespace zarvo
