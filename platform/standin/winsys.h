// The window system on Linux: our own declarations of the Win32 subset the program calls, with Win32's names and values.
// The calls are carried out by the stand-in (model, resources) in this folder.
#ifndef ZARVO_STANDIN_WINSYS_H
#define ZARVO_STANDIN_WINSYS_H

#include <stddef.h>
#include <limits.h>
#include <stdint.h>

#include "winsys_rc.h"

// ---- Calling conventions: one convention on Linux ----
#define WINAPI
#define CALLBACK

// ---- Basic types (Win32's sizes: LONG and DWORD are 32 bits, pointers are the machine's) ----
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// A fixed-width type, because long is 64 bits on 64-bit Linux and would change structure layouts
// and the wrapping of 32-bit values.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
// As wide as a pointer, since messages carry handles and addresses: createDialog passes the first
// tab stop's HWND here, and WM_SETTEXT's LPARAM is a char pointer.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef INT_PTR (*FARPROC)(void);

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

// The longest path the system's file calls take, NUL included: on Linux PATH_MAX, not
// Windows' 260, as paths of 300 bytes and more are ordinary there.
#define ZARVO_PATH_LIMIT PATH_MAX

// Handles are distinct pointer types, so one kind cannot be passed for another.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef struct HBITMAP__* HBITMAP;
typedef struct HRSRC__* HRSRC;
typedef HINSTANCE HMODULE;

typedef struct tagPOINT {
    LONG x, y;
} POINT;

typedef struct tagSIZE {
    LONG cx, cy;
} SIZE;

// The right and bottom edges lie just outside the rectangle, so width is right - left. addControl
// briefly uses them for a size instead, to have mapDialogRect scale it, and then adds the corner
// back.
typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT, *LPRECT;

// A null hwnd marks a message that belongs to no window. destroyWindow keeps those in the queue
// and drops the ones whose window is gone.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// A nonzero result means the message was handled; zero lets dialogProcedure go on to the default
// handling. For WM_INITDIALOG the result instead says whether createDialog should set the focus.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// fMask names the fields that count; with MIIM_STATE that is fState alone.
typedef struct tagMENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// ---- Macros ----
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xFFFF))
// The result is unsigned, so a signed coordinate needs a cast to short: 0xFFF6 reads as 65526
// here, but as -10 after the cast WM_CONTEXTMENU's handler makes.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xFFFF))
// The high word is widened to DWORD before the shift; as a promoted int, 0x8000 or more would be
// shifted into the sign bit.
#define MAKELONG(low, high) ((LONG)(((WORD)(((DWORD_PTR)(low)) & 0xFFFF)) | ((DWORD)((WORD)(((DWORD_PTR)(high)) & 0xFFFF))) << 16))
// The DWORD cast stops sign extension on 64-bit machines: a high word of 0x8000 would otherwise
// fill the upper half with ones. Control 5 reporting EN_CHANGE gives 0x03000005.
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
// With a 64-bit LPARAM, the packed point (-1, -1) becomes 0xFFFFFFFF, not -1. WM_CONTEXTMENU's
// keyboard case compares with -1, so a sender must pass plain -1 for it.
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))
// The pointer holds a number, not an address, and must not be dereferenced. Only 16 bits survive:
// 65537 becomes 1.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Must be asked before a name is read as a string. A null pointer passes as well, as number 0.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- Window messages ----
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
// wParam is the buffer size with the NUL, the result the length without it: "HELLO" into 4 bytes
// stores "HEL" and returns 3.
#define WM_GETTEXT 0x000D
// Destroys nothing by itself: when the dialog procedure leaves it unhandled, dialogProcedure posts
// an IDCANCEL command.
#define WM_CLOSE 0x0010
#define WM_CONTEXTMENU 0x007B
#define WM_QUIT 0x0012
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Bit 29 of lParam says Alt is down; without it the default procedure ignores F4 and Space.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
// The low four bits of wParam are not part of the command. systemCommand masks them off, so 0xF012
// still acts as SC_MOVE.
#define WM_SYSCOMMAND 0x0112
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202

// Controls: notifications, button messages and states
#define EN_CHANGE 0x0300
// Being zero, it leaves a click's WM_COMMAND wParam equal to the bare control id.
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

// Virtual keys
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73

// Icons
#define ICON_SMALL 0
#define ICON_BIG 1
#define IMAGE_ICON 1

// System commands
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// Menus
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_GRAYED 0x00000001L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
// Zero, so it cannot be tested with &; an item is a string when no other type flag is set.
#define MF_STRING 0x00000000L
#define MF_POPUP 0x00000010L
#define MF_END 0x00000080L
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_GRAYED 0x00000003L
#define MFS_CHECKED MF_CHECKED
#define MFS_DEFAULT 0x00001000L
#define MIIM_STATE 0x00000001

// Message boxes
#define MB_OK 0x00000000L
#define MB_ICONEXCLAMATION 0x00000030L
// The icon is one value within these bits, not separate flags: mask first, then compare.
#define MB_ICONMASK 0x000000F0L

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
// Leaves the minimised state as it is, whereas SW_SHOWNORMAL and SW_RESTORE clear it.
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_RESTORE 9

// SetWindowPos
#define HWND_TOPMOST ((HWND)-1)
// Markers, not windows: never look them up or dereference them. setWindowPos changes WS_EX_TOPMOST
// for these two values and ignores other insertAfter handles.
#define HWND_NOTOPMOST ((HWND)-2)
#define SWP_NOSIZE 0x0001
// Without this flag x and y are applied even when both are 0.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define PM_REMOVE 0x0001

// System metrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXFIXEDFRAME 7
#define SM_CYMENU 15
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62

// File dialog
#define OFN_HIDEREADONLY 0x00000004
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define FNERR_BUFFERTOOSMALL 0x3003

// Resource types
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)

#ifdef __cplusplus
extern "C" {
#endif

// ---- USER32 ----
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam);
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Belongs before TranslateMessage and DispatchMessageA in a loop; a nonzero result means the
// message is already dealt with and must not be dispatched again.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
// Returns whether the window was visible before, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
// Refuses controls and windows already being destroyed. Owned windows go first, and WM_DESTROY
// arrives while the window's controls can still be read.
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
BOOL WINAPI IsWindowVisible(HWND window);
BOOL WINAPI IsWindowEnabled(HWND window);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
HWND WINAPI GetDlgItem(HWND dialog, int id);
int WINAPI GetDlgCtrlID(HWND control);
HWND WINAPI GetParent(HWND window);
int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int bufferSize);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// The buffer is emptied before the lookup, so an unknown id yields an empty string and 0.
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int bufferSize);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
HWND WINAPI GetFocus(void);
HWND WINAPI SetFocus(HWND window);
LONG WINAPI GetWindowLongA(HWND window, int index);
HMENU WINAPI GetMenu(HWND window);
HMENU WINAPI GetSystemMenu(HWND window, BOOL revert);
HMENU WINAPI CreatePopupMenu(void);
BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL WINAPI ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
HMENU WINAPI GetSubMenu(HMENU menu, int position);
int WINAPI GetMenuItemCount(HMENU menu);
UINT WINAPI GetMenuItemID(HMENU menu, int position);
int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int bufferSize, UINT flags);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT loadFlags);
// An override wins over the peer's answer, and that over the headless default, which is 0 for an
// index it does not list.
int WINAPI GetSystemMetrics(int index);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- COMDLG32 ----
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA openFileName);
DWORD WINAPI CommDlgExtendedError(void);

// ---- KERNEL32 ----
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferSize, LPSTR buffer);
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HMODULE WINAPI LoadLibraryA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

// ---- Not Win32: what screen readers are told about a control of a dialog ----
// The name they give it, and the control (by id; 0 for none) whose text they read as its description.
BOOL describeDialogItem(HWND dialog, int id, LPCSTR name, int descriptionId);

// ---- The program's entry point, which the stand-in's main() calls ----
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

#ifdef __cplusplus
}
#endif

#endif
