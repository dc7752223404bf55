// The window system on Windows: the real Win32 headers.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>

// The longest path the system's ANSI file calls take, NUL included.
#define ZARVO_PATH_LIMIT MAX_PATH

// What screen readers are told about a control of a dialog. On Linux the stand-in passes it on to the desktop's
// accessibility service; on Windows the program adds nothing to what the screen reader finds by itself.
inline BOOL describeDialogItem(HWND, int, LPCSTR, int) { return TRUE; }
