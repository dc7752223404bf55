// The one process-wide open ROM image: opened, read a word at a time, closed again.
#pragma once

#include <cstdint>

namespace zarvo {

// Closes a file still open, then opens path read-only. False for anything that is not
// an existing regular file that can be read (a directory, FIFO, device, missing file).
// Never blocks.
bool openRomFile(const char* path);

// Little-endian word at a byte offset; bytes past the end read as 0. 0 with no file open.
std::uint16_t readRomWord(std::uint32_t offset);

// True when a file was open.
bool closeRomFile();

// The size the file system reports, 0 with no file open. Sizes of 4 GiB and more are
// reported as 0xFFFFFFFF.
std::uint32_t romFileSize();

}  // namespace zarvo
