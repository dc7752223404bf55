// The one process-wide open ROM image: opened, read a word at a time, closed again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvo {

// Closes a file still open, then opens path read-only, exactly as given (on Windows in the
// ANSI code page, as the file dialog returns it). False for anything that is not an existing
// regular file that can be read (a directory, FIFO, device, missing file). Never blocks.
bool openRomFile(const char* path);

// Little-endian word at a byte offset; bytes past the end read as 0, and so do bytes that
// could not be read (romFileError then tells why). 0 with no file open.
std::uint16_t readRomWord(std::uint32_t offset);

// Up to n bytes from a byte offset into buffer; the count read, which is short only at the
// end of the file or after a read error (romFileError). 0 with no file open.
std::size_t readRomBytes(std::uint64_t offset, void* buffer, std::size_t n);

// True when a file was open.
bool closeRomFile();

// The size the file system reports for the open file, 0 with no file open.
std::uint64_t romFileSize();

// Why the last open failed, or the first read of the open file that failed: 0 when nothing
// failed, kRomNotRegularFile for a path that names something other than a file or a
// directory (a FIFO, a device), otherwise the system's error number (errno on POSIX,
// GetLastError() on Windows).
inline constexpr int kRomNotRegularFile = -1;
int romFileError();

}  // namespace zarvo
