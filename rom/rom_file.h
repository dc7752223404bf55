// A ROM image file: opened, read, closed again. Each reader holds its own file, so readers on
// different threads share nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rom/rom_image.h"
#include "rom/system_file.h"

namespace zarvo {

class RomFile {
public:
    RomFile() = default;
    ~RomFile() { close(); }
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;

    // Closes a file still open, then opens path read-only, exactly as given: open in the window's
    // encoding (on Windows the ANSI code page, as the file dialog returns it), openUtf8 in UTF-8.
    // False for anything that is not an existing regular file that can be read (a directory,
    // FIFO, device, missing file; error then tells why). Never blocks.
    bool open(const char* path) { return openWith(systemfile::open, path); }
    bool openUtf8(const char* path) { return openWith(systemfile::openUtf8, path); }

    // True when a file was open.
    bool close();
    bool isOpen() const { return handle_ != systemfile::kNoHandle; }

    // 0 with no file open, and reads of nothing.
    std::uint64_t size() const { return size_; }
    // As RomImage::readBytes and RomImage::error.
    std::size_t readBytes(std::uint64_t offset, void* buffer, std::size_t n);
    int error() const { return error_; }

private:
    using SystemOpen = int (*)(const char* path, systemfile::Handle& handle, std::uint64_t& size);
    bool openWith(SystemOpen systemOpen, const char* path);

    systemfile::Handle handle_ = systemfile::kNoHandle;
    std::uint64_t size_ = 0;
    int error_ = 0;
};

// A file as an image whose facts are read (header_facts.h). Inline, so that only what
// inspects a file has the table of its calls.
class RomFileImage final : public RomImage {
public:
    explicit RomFileImage(RomFile& file) : file_(file) {}

    std::uint64_t size() const override { return file_.size(); }
    std::size_t readBytes(std::uint64_t offset, void* buffer, std::size_t n) override {
        return file_.readBytes(offset, buffer, n);
    }
    int error() const override { return file_.error(); }

private:
    RomFile& file_;
};

}  // namespace zarvo
