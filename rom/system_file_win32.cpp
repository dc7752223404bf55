// The ROM file layer's system calls on Win32: CreateFileA with the ANSI path as the file dialog
// gives it, so every name the dialog can show opens, whatever the code page.
#include "rom/system_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "rom/rom_file.h"

namespace zarvo::systemfile {
namespace {

HANDLE romHandle = INVALID_HANDLE_VALUE;

}  // namespace

int open(const char* path, std::uint64_t& size) {
    // Others may go on reading or writing the image while we look at its header.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    // Device names such as NUL and CON open too; only a file on a disk is a ROM image.
    LARGE_INTEGER bytes;
    int error = 0;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = kRomNotRegularFile;
    } else if (!GetFileSizeEx(file, &bytes)) {
        error = static_cast<int>(GetLastError());
    } else {
        romHandle = file;
        size = static_cast<std::uint64_t>(bytes.QuadPart);
        return 0;
    }
    CloseHandle(file);
    return error;
}

std::size_t read(std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error) {
    std::size_t done = 0;
    while (done < n) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset + done);
        const DWORD want = n - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - done);
        DWORD got = 0;
        if (!SetFilePointerEx(romHandle, at, nullptr, FILE_BEGIN) || !ReadFile(romHandle, buffer + done, want, &got, nullptr)) {
            error = static_cast<int>(GetLastError());
            break;
        }
        if (got == 0) break;  // the end of the file
        done += got;
    }
    return done;
}

void close() {
    CloseHandle(romHandle);
    romHandle = INVALID_HANDLE_VALUE;
}

}  // namespace zarvo::systemfile
