// The file-open dialog for a ROM image and the open-detect-close probe with its messages.
#pragma once

#include "winsys.h"

#include "core/conversion.h"

namespace zarvo {

inline constexpr std::size_t kRomPathSize = 260;  // MAX_PATH, the NUL included

// The path of the ROM chosen last; empty at start-up, never saved.
extern char g_romPath[kRomPathSize];

// "SNES ROM Image Files (*.smc)", "*.smc", "All Files (*.*)", "*.*", double NUL.
extern const char kRomFilter[];
inline constexpr const char* kRomDefaultExtension = "smc";

// Shows the file-open dialog. Non-zero when a file was chosen (its path is then in
// path): the file-name offset in the low 16 bits, the extension offset in the high.
UINT_PTR chooseRomFile(HWND owner, char* path, const char* filter, const char* defExt);

// Tests replace the dialog through this pointer.
using ChooseRomFileFn = UINT_PTR (*)(HWND owner, char* path, const char* filter, const char* defExt);
extern ChooseRomFileFn g_chooseRomFile;

// Needs an open ROM file. Sets copierHeader, and mapType when a header is found;
// otherwise shows the "unknown format" box. True when mapType was set.
bool detectMapType(HWND owner, ConversionState& state);

// Opens g_romPath, detects, closes. False only when the file could not be opened
// (after showing the "cannot open" box; the state is then untouched).
bool probeRomFile(HWND owner, ConversionState& state);

}  // namespace zarvo
