// The ROM file layer in a browser page: the page holds the file the user gave it and hands its
// bytes over a slice at a time, so that no image is ever read whole.
#include "rom/system_file.h"

#include <cerrno>
#include <cstring>

#define HOST_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))

// Opens the file the page knows by that name: 0 with its handle and size set, or an errno value.
// A size comes as a double, exact up to 2^53 bytes.
HOST_IMPORT(file_open) int hostFileOpen(const char* name, std::size_t length, int* handle, double* size);
// Up to n bytes at offset: the count read, short only at the end, or minus an errno value.
HOST_IMPORT(file_read) long hostFileRead(int handle, double offset, unsigned char* buffer, std::size_t n);
HOST_IMPORT(file_close) void hostFileClose(int handle);

namespace zarvo::systemfile {

int open(const char* path, Handle& handle, std::uint64_t& size) {
    int opened = -1;
    double bytes = 0;
    const int error = hostFileOpen(path, std::strlen(path), &opened, &bytes);
    if (error != 0) return error;
    handle = opened;
    size = static_cast<std::uint64_t>(bytes);
    return 0;
}

// The page's names are UTF-8 already.
int openUtf8(const char* path, Handle& handle, std::uint64_t& size) { return open(path, handle, size); }

std::size_t read(Handle handle, std::uint64_t offset, unsigned char* buffer, std::size_t n, int& error) {
    std::size_t done = 0;
    while (done < n) {
        const long got = hostFileRead(static_cast<int>(handle), static_cast<double>(offset + done), buffer + done,
                                      n - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else {
            if (got < 0) error = static_cast<int>(-got);
            break;  // 0: the end of the file
        }
    }
    return done;
}

void close(Handle handle) { hostFileClose(static_cast<int>(handle)); }

// Only the failures a browser reports for a file it was given: the C library's whole table of
// messages would double the module.
std::string describe(int error) {
    switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case EIO: return "Input/output error";
    case EISDIR: return "Is a directory";
    default: return "error " + std::to_string(error);
    }
}

}  // namespace zarvo::systemfile
