// Where the bytes of a ROM image come from: an open file (rom_file.h) or bytes in memory.
// The window reads its file directly; the facts of a header (header_facts.h) are read through
// this interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvo {

class RomImage {
public:
    // The size the file system reports, however large.
    virtual std::uint64_t size() const = 0;
    // Up to n bytes from a byte offset into buffer; the count read, which is short only at the
    // end of the image or after a read error (error then tells why).
    virtual std::size_t readBytes(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // Why the image could not be opened, or the first read that failed: 0 when nothing failed,
    // kRomNotRegularFile, or the system's error number (errno on POSIX, GetLastError() on
    // Windows).
    virtual int error() const = 0;

protected:
    ~RomImage() = default;
};

// Little-endian word at a byte offset of anything with readBytes (a RomImage, a RomFile);
// bytes past the end, and bytes that could not be read, read as 0.
template <typename Image>
std::uint16_t readWord(Image& image, std::uint32_t offset) {
    unsigned char bytes[2] = {0, 0};
    image.readBytes(offset, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// A path that names something other than a file or a directory (a FIFO, a device).
inline constexpr int kRomNotRegularFile = -1;

// An image that a caller holds in memory; it must outlive the reader.
class RomBytes final : public RomImage {
public:
    RomBytes(const void* bytes, std::size_t size) : bytes_(static_cast<const unsigned char*>(bytes)), size_(size) {}

    std::uint64_t size() const override { return size_; }
    std::size_t readBytes(std::uint64_t offset, void* buffer, std::size_t n) override;
    int error() const override { return 0; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
};

}  // namespace zarvo
