// ROM images in memory.
#include "rom/rom_image.h"

#include <cstring>

namespace zarvo {

std::size_t RomBytes::readBytes(std::uint64_t offset, void* buffer, std::size_t n) {
    // Tested before the subtraction, which would wrap past the end. With size_ 10, offset 8 and n
    // 4, 2 bytes are copied.
    if (offset >= size_) return 0;
    const std::size_t available = size_ - static_cast<std::size_t>(offset);
    const std::size_t done = n < available ? n : available;
    if (done > 0) std::memcpy(buffer, bytes_ + offset, done);
    return done;
}

}  // namespace zarvo
