// The file-open dialog for a ROM image and the open-detect-close probe with its messages.
#pragma once

#include "winsys.h"

#include "core/conversion.h"

namespace zarvo {

// The longest path the system takes, the NUL included: 260 on Windows, PATH_MAX on Linux.
inline constexpr std::size_t kRomPathSize = ZARVO_PATH_LIMIT;

// The path of the ROM chosen last; empty at start-up, never saved.
extern char g_romPath[kRomPathSize];

// "SNES ROM Image Files (*.smc)", "*.smc", "All Files (*.*)", "*.*", double NUL.
extern const char kRomFilter[];
inline constexpr const char* kRomDefaultExtension = "smc";

// Shows the file-open dialog. Non-zero when a file was chosen (its path is then in
// path): the file-name offset in the low 16 bits, the extension offset in the high.
// 0 for a cancel; also 0, after the "cannot open" box, when the dialog failed (a chosen path
// longer than the buffer, no file dialog to be had). path is then as it was before.
UINT_PTR chooseRomFile(HWND owner, char* path, const char* filter, const char* defExt);

// Tests replace the dialog through this pointer.
using ChooseRomFileFn = UINT_PTR (*)(HWND owner, char* path, const char* filter, const char* defExt);
extern ChooseRomFileFn g_chooseRomFile;

class RomFile;

// Sets copierHeader, and mapType when a header is found in the open file; otherwise shows the
// "unknown format" box. True when mapType was set.
bool detectMapType(HWND owner, ConversionState& state, RomFile& rom);

// Opens g_romPath, detects, closes. False only when the file could not be opened
// (after showing the "cannot open" box; the state is then untouched).
bool probeRomFile(HWND owner, ConversionState& state);

}  // namespace zarvo
