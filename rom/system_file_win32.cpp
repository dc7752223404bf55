// The ROM file layer's system calls on Win32: CreateFileA with the ANSI path as the file dialog
// gives it, so every name the dialog can show opens, whatever the code page. Paths and messages
// in UTF-8 are in system_file_win32_utf8.cpp, so that the window links none of their code.
#include "rom/system_file_win32.h"

#include "rom/rom_image.h"

namespace zarvo::systemfile {

int adopt(HANDLE file, Handle& handle, std::uint64_t& size) {
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    // Device names such as NUL and CON open too; only a file on a disk is a ROM image.
    LARGE_INTEGER bytes;
    int error = 0;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = kRomNotRegularFile;
    } else if (!GetFileSizeEx(file, &bytes)) {
        error = static_cast<int>(GetLastError());
    } else {
        handle = reinterpret_cast<Handle>(file);
        size = static_cast<std::uint64_t>(bytes.QuadPart);
        return 0;
    }
    CloseHandle(file);
    return error;
}

int open(const char* path, Handle& handle, std::uint64_t& size) {
    return adopt(CreateFileA(path, GENERIC_READ, kShareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                 handle, size);
}

std::size_t read(Handle handle, std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    std::size_t done = 0;
    while (done < n) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset + done);
        const DWORD want = n - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - done);
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, buffer + done, want, &got, nullptr)) {
            error = static_cast<int>(GetLastError());
            break;
        }
        if (got == 0) break;  // the end of the file
        done += got;
    }
    return done;
}

void close(Handle handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace zarvo::systemfile
