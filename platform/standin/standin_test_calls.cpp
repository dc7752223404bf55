// The Win32 calls that only the tests make, on both platforms, to look at windows, controls and menus and to drive
// the queue; the program makes none of them (see standin_test.h for what tests may do beyond Win32).
#include <algorithm>
#include <cstring>

#include "model.h"
#include "winsys.h"

using zarvo::standin::Menu;
using zarvo::standin::MenuItem;
using zarvo::standin::model;
using zarvo::standin::Retrieved;
using zarvo::standin::Window;

namespace {

// Answers the tests' questions about windows and menus from the shared model, and keeps no state
// of its own. Handles are looked up anew on each call, and one the model does not know gives a
// failure value such as FALSE, 0, null or -1. Window text and check marks travel as messages
// through send, so the control's own handling answers, while menu items are read directly. Calls
// by menu position share one bounds check, which accepts 0 up to one less than the item count.
Menu* menuAt(HMENU menu, int position) {
    Menu* m = model().findMenu(menu);
    return m && position >= 0 && position < static_cast<int>(m->items.size()) ? m : nullptr;
}

}  // namespace

extern "C" {

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Window* w = model().find(window);
    if (!w || !rect) return FALSE;
    // A top-level window keeps its client size apart from its outer rectangle; a control's is
    // taken from its rectangle, so (10, 20, 60, 34) gives 50 by 14.
    SIZE size = w->topLevel() ? w->dialog().client : SIZE{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    *rect = {0, 0, size.cx, size.cy};
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return model().find(window) != nullptr; }

HWND WINAPI GetDlgItem(HWND dialog, int id) { return model().dialogItem(dialog, id); }

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    // Ended before the lookup, so that an unknown window leaves an empty string rather than the
    // buffer's old contents.
    buffer[0] = '\0';
    if (!model().find(window)) return 0;
    return static_cast<int>(model().send(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer)));
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    if (!model().find(window)) return FALSE;
    model().send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

BOOL WINAPI IsWindowEnabled(HWND window) { return model().isEnabled(window); }

BOOL WINAPI EnableWindow(HWND window, BOOL enable) { return model().enableWindow(window, enable != FALSE); }

int WINAPI GetDlgCtrlID(HWND control) {
    Window* w = model().find(control);
    return w && !w->topLevel() ? w->id : 0;
}

HWND WINAPI GetParent(HWND window) {
    Window* w = model().find(window);
    if (!w) return nullptr;
    // An owner is reported for WS_POPUP windows alone; an owned top-level window without that
    // style gives null.
    return w->topLevel() ? ((w->style & WS_POPUP) ? w->owner : nullptr) : w->parent;
}

LONG WINAPI GetWindowLongA(HWND window, int index) {
    Window* w = model().find(window);
    if (!w) return 0;
    return static_cast<LONG>(index == GWL_STYLE ? w->style : index == GWL_EXSTYLE ? w->exStyle : 0);
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND button = model().dialogItem(dialog, id);
    // A missing button gives 0, the same value as BST_UNCHECKED, so a test cannot tell the two
    // apart by this call.
    return button ? static_cast<UINT>(model().send(button, BM_GETCHECK, 0, 0)) : 0;
}

HWND WINAPI GetFocus(void) { return model().focus(); }

HWND WINAPI SetFocus(HWND window) { return model().setFocus(window); }

// The tests peek only to take what is there (PM_REMOVE).
BOOL WINAPI PeekMessageA(LPMSG msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/, UINT /*removeFlags*/) {
    // WM_QUIT counts as something retrieved and gives TRUE; the caller has to look at msg->message
    // to notice it.
    return msg && model().retrieve(*msg, false) != Retrieved::Nothing;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* found = model().findMenuItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!found) return static_cast<UINT>(-1);
    UINT state = found->state | (found->type == MFT_SEPARATOR ? MF_SEPARATOR : 0);
    // A popup reports its item count in the high byte of the low word.
    if (Menu* popup = model().findMenu(found->popup)) return static_cast<UINT>(popup->items.size()) << 8 | (state & 0xFF) | MF_POPUP;
    return state;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    Menu* m = menuAt(menu, position);
    return m ? m->items[position].popup : nullptr;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    Menu* m = model().findMenu(menu);
    // -1 sets an unknown menu apart from an empty one, which gives 0.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
    Menu* m = menuAt(menu, position);
    // An item that opens a popup has no command id and gives -1, as a bad position does; a
    // separator gives 0.
    if (!m || m->items[position].popup) return static_cast<UINT>(-1);
    return m->items[position].type == MFT_SEPARATOR ? 0 : m->items[position].id;
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int bufferSize, UINT flags) {
    MenuItem* found = model().findMenuItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!found) return 0;
    if (!buffer || bufferSize <= 0) return static_cast<int>(found->text.size());
    // One byte is kept for the NUL: "Open" with a buffer of 3 becomes "Op" and gives 2. The check
    // above rules out a size of 0, which would wrap around here.
    std::size_t count = std::min(found->text.size(), static_cast<std::size_t>(bufferSize) - 1);
    std::memcpy(buffer, found->text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

}  // extern "C"
