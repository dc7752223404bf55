// The system's own file calls under the ROM file layer: read only, one handle for each open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarvo::systemfile {

// An open file as the system names it: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Opens path for reading and accepts only a regular file. 0 with the handle and the size set, or
// why not: the system's error number, or kRomNotRegularFile (rom_file.h). open takes the path as
// the window has it (in the ANSI code page on Windows), openUtf8 a path in UTF-8.
int open(const char* path, Handle& handle, std::uint64_t& size);
int openUtf8(const char* path, Handle& handle, std::uint64_t& size);

// Reads up to n bytes at offset into buffer; the count read, short at the end of the file.
// A failure sets error to the system's error number.
std::size_t read(Handle handle, std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error);

void close(Handle handle);

// The system's own words for one of its error numbers, in UTF-8 ("No such file or directory").
std::string describe(int error);

}  // namespace zarvo::systemfile
