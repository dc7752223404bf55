// The file-open dialog for a ROM image and the open-detect-close probe with its messages.
#include "rom/rom_probe.h"

#include <cstring>

#include "rom/detect.h"
#include "rom/rom_file.h"

namespace zarvo {

char g_romPath[kRomPathSize] = {};

const char kRomFilter[] = "SNES ROM Image Files (*.smc)\0*.smc\0All Files (*.*)\0*.*\0";

ChooseRomFileFn g_chooseRomFile = chooseRomFile;

namespace {

// One record for the whole process, zeroed before every use.
OPENFILENAMEA g_openFileName;

// The record as Windows 95/NT 4 knew it: the fields added in Windows 2000 are left out.
constexpr DWORD kOpenFileNameSizeWithoutW2kFields = 76;

void showMessage(HWND owner, const char* text, const char* title) {
    MessageBoxA(owner, text, title, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

UINT_PTR chooseRomFile(HWND owner, char* path, const char* filter, const char* defExt) {
    char initialDir[kRomPathSize] = {};
    GetCurrentDirectoryA(sizeof initialDir, initialDir);

    std::memset(&g_openFileName, 0, sizeof g_openFileName);
    g_openFileName.lStructSize = kOpenFileNameSizeWithoutW2kFields;
    g_openFileName.hwndOwner = owner;
    g_openFileName.lpstrFilter = filter;
    g_openFileName.lpstrFile = path;
    g_openFileName.nMaxFile = kRomPathSize;
    g_openFileName.lpstrInitialDir = initialDir;
    g_openFileName.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    g_openFileName.lpstrDefExt = defExt;

    if (!GetOpenFileNameA(&g_openFileName)) return 0;
    // A chosen file with both offsets 0 must still read as "chosen".
    UINT_PTR offsets = (static_cast<UINT_PTR>(g_openFileName.nFileExtension) << 16) | g_openFileName.nFileOffset;
    return offsets != 0 ? offsets : 1;
}

bool detectMapType(HWND owner, ConversionState& state) {
    DetectionResult found = detectOpenRom();
    state.copierHeader = found.copierHeader;  // kept even when no header is found
    if (!found.mapType) {
        showMessage(owner, kUnknownMapText, kUnknownMapTitle);
        return false;
    }
    state.mapType = *found.mapType;
    return true;
}

bool probeRomFile(HWND owner, ConversionState& state) {
    if (!openRomFile(g_romPath)) {
        showMessage(owner, kOpenFailedText, kOpenFailedTitle);
        return false;
    }
    detectMapType(owner, state);
    closeRomFile();
    return true;
}

}  // namespace zarvo
