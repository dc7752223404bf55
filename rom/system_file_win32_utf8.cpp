// The Win32 file layer's UTF-8 half, for the library: paths opened with CreateFileW, and the
// system's messages in UTF-8.
#include <string>
#include <vector>

#include "rom/system_file_win32.h"

namespace zarvo::systemfile {

int openUtf8(const char* path, Handle& handle, std::uint64_t& size) {
    // The first call only measures. The length -1 makes the count take in the terminating NUL, so
    // the vector needs no extra element; malformed UTF-8 gives 0 and ends here, before a file is
    // opened.
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (wide <= 0) return static_cast<int>(GetLastError());
    std::vector<wchar_t> widePath(static_cast<std::size_t>(wide));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath.data(), wide);
    return adopt(CreateFileW(widePath.data(), GENERIC_READ, kShareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr),
                 handle, size);
}

std::string describe(int error) {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, hence
    // LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for a message's
    // %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr, nullptr);
    }
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    // out is also empty when the system has no message for the number or its conversion failed.
    return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace zarvo::systemfile
