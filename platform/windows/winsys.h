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
