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

// COMDLG32 is loaded when the dialog is first needed, not at start-up: it brings shell and
// printer libraries along, which would otherwise all load before the window shows.
using GetOpenFileNameFn = BOOL(WINAPI*)(LPOPENFILENAMEA);
using CommDlgExtendedErrorFn = DWORD(WINAPI*)();

struct CommonDialogs {
    GetOpenFileNameFn getOpenFileName = nullptr;
    CommDlgExtendedErrorFn extendedError = nullptr;
};

template <typename Fn>
Fn procedure(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const CommonDialogs& commonDialogs() {
    static CommonDialogs dialogs;
    if (!dialogs.getOpenFileName) {
        if (HMODULE library = LoadLibraryA("comdlg32.dll")) {
            dialogs.extendedError = procedure<CommDlgExtendedErrorFn>(library, "CommDlgExtendedError");
            if (dialogs.extendedError)
                dialogs.getOpenFileName = procedure<GetOpenFileNameFn>(library, "GetOpenFileNameA");
        }
    }
    return dialogs;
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

    const CommonDialogs& dialogs = commonDialogs();
    if (!dialogs.getOpenFileName) {
        showMessage(owner, kOpenFailedText, kOpenFailedTitle);
        return 0;
    }
    // The dialog writes into the buffer even when it fails: a path too long for it leaves the
    // size it needed in the first bytes. Keep the last path for the next dialog.
    char before[kRomPathSize];
    std::memcpy(before, path, kRomPathSize);
    if (!dialogs.getOpenFileName(&g_openFileName)) {
        std::memcpy(path, before, kRomPathSize);
        // 0 is a cancel; anything else is a dialog that failed, and the user must learn of it.
        if (dialogs.extendedError() != 0) showMessage(owner, kOpenFailedText, kOpenFailedTitle);
        return 0;
    }
    // A chosen file with both offsets 0 must still read as "chosen".
    UINT_PTR offsets = (static_cast<UINT_PTR>(g_openFileName.nFileExtension) << 16) | g_openFileName.nFileOffset;
    return offsets != 0 ? offsets : 1;
}

bool detectMapType(HWND owner, ConversionState& state, RomFile& rom) {
    DetectionResult found = detectRom(rom);
    state.copierHeader = found.copierHeader;  // kept even when no header is found
    if (!found.mapType) {
        showMessage(owner, kUnknownMapText, kUnknownMapTitle);
        return false;
    }
    state.mapType = *found.mapType;
    return true;
}

bool probeRomFile(HWND owner, ConversionState& state) {
    RomFile rom;
    if (!rom.open(g_romPath)) {
        showMessage(owner, kOpenFailedText, kOpenFailedTitle);
        return false;
    }
    detectMapType(owner, state, rom);
    rom.close();
    return true;
}

}  // namespace zarvo
