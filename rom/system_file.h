// The system's own file calls under the ROM file layer: one file at a time, read only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvo::systemfile {

// Opens path for reading and accepts only a regular file. 0 with its size set, or why not:
// the system's error number, or kRomNotRegularFile (rom_file.h).
int open(const char* path, std::uint64_t& size);

// Reads up to n bytes at offset into buffer; the count read, short at the end of the file.
// A failure sets error to the system's error number.
std::size_t read(std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error);

void close();

}  // namespace zarvo::systemfile
