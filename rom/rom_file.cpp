// ROM image files over the system's calls.
#include "rom/rom_file.h"

namespace zarvo {

bool RomFile::openWith(SystemOpen systemOpen, const char* path) {
    close();
    systemfile::Handle handle = systemfile::kNoHandle;
    std::uint64_t size = 0;
    // Assigned on success too, so a new open clears an earlier file's error.
    error_ = systemOpen(path != nullptr ? path : "", handle, size);
    if (error_ != 0) return false;
    // Reached only on success: a failed open leaves the object closed with size 0.
    handle_ = handle;
    size_ = size;
    return true;
}

std::size_t RomFile::readBytes(std::uint64_t offset, void* buffer, std::size_t n) {
    if (!isOpen()) return 0;
    int error = 0;
    const std::size_t done = systemfile::read(handle_, offset, static_cast<unsigned char*>(buffer), n, error);
    // The first read error since the open stays; later ones don't replace it.
    if (error != 0 && error_ == 0) error_ = error;
    return done;
}

bool RomFile::close() {
    if (!isOpen()) return false;
    systemfile::close(handle_);
    // Without this reset the destructor would close the same handle again.
    handle_ = systemfile::kNoHandle;
    size_ = 0;
    return true;
}

}  // namespace zarvo
