// What the two halves of the Win32 file layer share.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "rom/system_file.h"

namespace zarvo::systemfile {

// Others may go on reading or writing the image while we look at its header.
inline constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file just opened (or INVALID_HANDLE_VALUE) becomes ours when it is a file on a disk: 0 with
// the handle and size set, or why not. A file refused is closed.
int adopt(HANDLE file, Handle& handle, std::uint64_t& size);

}  // namespace zarvo::systemfile
