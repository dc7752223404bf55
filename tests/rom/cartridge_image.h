// Synthetic ROM images for tests: noise with an internal header and a checksum that matches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace zarvo::testimage {

inline constexpr std::size_t kMiB = 0x100000;
inline constexpr std::size_t kHeaderBytes = 32;
inline constexpr std::size_t kTitleBytes = 21;

// A title of text, padded to its 21 bytes.
inline std::vector<std::uint8_t> padded(std::string text, std::uint8_t pad) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.resize(kTitleBytes, pad);
    return out;
}

inline std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// The image as the console sees it: a size that is not a power of two is the largest power of
// two below it, then the rest expanded in the same way and repeated until the image is twice
// that power of two.
inline std::vector<std::uint8_t> expanded(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (size & (size - 1)) == 0) return {data, data + size};
    std::size_t lower = 1;
    while (lower * 2 < size) lower *= 2;
    std::vector<std::uint8_t> out(data, data + lower);
    const std::vector<std::uint8_t> rest = expanded(data + lower, size - lower);
    while (out.size() < 2 * lower) out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

inline std::uint16_t sum(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t n = SIZE_MAX) {
    n = std::min(n, bytes.size() - from);
    return static_cast<std::uint16_t>(std::accumulate(bytes.begin() + from, bytes.begin() + from + n, 0u));
}

// A synthetic cartridge: noise with an internal header at base and a checksum that matches.
struct Cartridge {
    std::size_t romSize;
    std::size_t copierHeader;
    std::uint32_t base;
    std::uint8_t mapMode;
    std::uint8_t cartridgeType;
    std::vector<std::uint8_t> titleBytes;
    std::uint8_t chipSubtype = 0;
    bool validChecksum = true;
};

// The sum of the whole ROM and its complement into the header at base, or a sum one bit off.
inline void storeChecksum(std::vector<std::uint8_t>& rom, std::uint32_t base, bool valid = true) {
    std::uint8_t* h = rom.data() + base;
    // A checksum and its complement add up to $1FE whatever they are, so the sum can be taken
    // with any pair in place and stored afterwards.
    h[0x1C] = 0xFF, h[0x1D] = 0xFF, h[0x1E] = 0x00, h[0x1F] = 0x00;
    std::uint16_t checksum = sum(expanded(rom.data(), rom.size()));
    if (!valid) checksum ^= 0x0100;
    const std::uint16_t complement = static_cast<std::uint16_t>(~checksum);
    h[0x1C] = static_cast<std::uint8_t>(complement), h[0x1D] = static_cast<std::uint8_t>(complement >> 8);
    h[0x1E] = static_cast<std::uint8_t>(checksum), h[0x1F] = static_cast<std::uint8_t>(checksum >> 8);
}

inline std::vector<std::uint8_t> cartridgeImage(const Cartridge& c) {
    std::vector<std::uint8_t> rom = noise(c.romSize, 7);
    // Nothing that passes at the LoROM location when the header is at the HiROM one.
    if (c.base == 0xFFC0) std::fill_n(rom.data() + 0x7FDC, 4, 0);
    std::uint8_t* h = rom.data() + c.base;
    std::fill_n(h, kHeaderBytes, 0);
    std::copy(c.titleBytes.begin(), c.titleBytes.end(), h);
    h[-1] = c.chipSubtype;
    h[0x15] = c.mapMode;
    h[0x16] = c.cartridgeType;
    h[0x17] = 0x0C;  // 4 MiB
    h[0x18] = 0x03;  // 8 KiB
    h[0x19] = 0x01;  // USA
    h[0x1A] = 0x33;
    h[0x1B] = 0x02;
    storeChecksum(rom, c.base, c.validChecksum);
    std::vector<std::uint8_t> file(c.copierHeader, 0xEE);
    file.insert(file.end(), rom.begin(), rom.end());
    return file;
}

}  // namespace zarvo::testimage
