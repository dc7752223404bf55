// The one process-wide open ROM image on Win32 calls: CreateFileA with the ANSI path as the
// file dialog gives it, so every name the dialog can show opens, whatever the code page.
#include "rom/rom_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zarvo {
namespace {

HANDLE romHandle = INVALID_HANDLE_VALUE;
std::uint64_t romSize = 0;
int lastError = 0;

void fail() {
    if (lastError == 0) lastError = static_cast<int>(GetLastError());
}

}  // namespace

bool openRomFile(const char* path) {
    closeRomFile();
    lastError = 0;
    if (path == nullptr || *path == '\0') {
        lastError = ERROR_FILE_NOT_FOUND;
        return false;
    }
    // Others may go on reading or writing the image while we look at its header.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail();
        return false;
    }
    // Device names such as NUL and CON open too; only a file on a disk is a ROM image.
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        lastError = kRomNotRegularFile;
    } else if (!GetFileSizeEx(file, &size)) {
        fail();
    } else {
        romHandle = file;
        romSize = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }
    CloseHandle(file);
    return false;
}

std::size_t readRomBytes(std::uint64_t offset, void* buffer, std::size_t n) {
    if (romHandle == INVALID_HANDLE_VALUE) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset + done);
        const DWORD want = n - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - done);
        DWORD got = 0;
        if (!SetFilePointerEx(romHandle, at, nullptr, FILE_BEGIN) || !ReadFile(romHandle, bytes + done, want, &got, nullptr)) {
            fail();
            break;
        }
        if (got == 0) break;  // the end of the file
        done += got;
    }
    return done;
}

std::uint16_t readRomWord(std::uint32_t offset) {
    unsigned char bytes[2] = {0, 0};
    readRomBytes(offset, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool closeRomFile() {
    if (romHandle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(romHandle);
    romHandle = INVALID_HANDLE_VALUE;
    romSize = 0;
    return true;
}

std::uint64_t romFileSize() { return romHandle != INVALID_HANDLE_VALUE ? romSize : 0; }

int romFileError() { return lastError; }

}  // namespace zarvo
