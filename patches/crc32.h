// CRC-32 as UPS and BPS patches carry it: the IEEE polynomial, bit-reflected, inverted at both ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvo::patches {

// The CRC-32 of bytes; crc continues a checksum over bytes that came before (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace zarvo::patches
