// The Win32 calls of USER32, COMDLG32 and KERNEL32 that the program makes, carried out on the model.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "model.h"
#include "resources.h"
#include "winsys.h"

using zarvo::standin::Model;
using zarvo::standin::Resources;
using zarvo::standin::Retrieved;
using zarvo::standin::Window;
namespace rc = zarvo::standin::rc;

namespace {

// Carries out the program's Win32 calls on the one shared Model, translating arguments and results
// between Win32's conventions and the model's. Dialogs and icons are named by resource: the name
// and module are checked first, then Resources supplies the data. Messages come out of retrieve
// through GetMessageA or PeekMessageA, and the caller's loop hands them to IsDialogMessageA or to
// TranslateMessage and DispatchMessageA. Text and check marks go through send, so controls answer
// for themselves, while menu items are read in place. Handles are looked up per call, because a
// window or menu may be gone by the next one.
Model& model() { return Model::get(); }

// Stands for COMDLG32.DLL once loaded: only its address is used, as the module handle.
char commonDialogModule = 0;

// A null instance counts as the program's own module here; the icon calls, where null means a
// system icon, rule it out themselves before asking.
bool ourModule(HINSTANCE instance) { return instance == nullptr || instance == zarvo::standin::programModule(); }

const rc::DialogTemplate* dialogTemplate(HINSTANCE instance, LPCSTR name) {
    std::optional<rc::ResourceName> resource = zarvo::standin::resourceName(name);
    // A malformed name, a foreign module and a missing template all end as null, which each caller
    // turns into its own failure value.
    if (!resource || !ourModule(instance)) return nullptr;
    return Resources::get().dialog(*resource);
}

}  // namespace

extern "C" {

// ---- Dialogs and the message loop ----

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    const rc::DialogTemplate* dialog = dialogTemplate(instance, templateName);
    // A null parent is allowed, but a non-null one must be a window the model knows, or no dialog
    // is created.
    if (!dialog || (parent && !model().find(parent))) return nullptr;
    return model().createDialog(*dialog, parent, dialogProc, initParam);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    // The parent is checked before the template because the two failures differ: 0 for a bad
    // parent, -1 for a missing template. With both wrong the result is 0.
    if (parent && !model().find(parent)) return 0;
    const rc::DialogTemplate* dialog = dialogTemplate(instance, templateName);
    if (!dialog) return -1;
    return model().dialogBox(*dialog, parent, dialogProc, initParam);
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) { return model().endDialog(dialog, result); }

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    // BOOL is an int with three outcomes here. A loop that tests for non-zero takes this -1 for a
    // message, so callers have to tell it from TRUE.
    if (!msg) return -1;
    // The last two arguments ask for the message to be removed and for waiting to be allowed;
    // PeekMessageA passes its PM_REMOVE flag and false in their place.
    switch (model().retrieve(*msg, window, filterMin, filterMax, true, true)) {
    case Retrieved::Message:
        return TRUE;
    case Retrieved::Quit:
        return FALSE;
    case Retrieved::Nothing:
        break;
    }
    // No display and no more test input: waiting would never end, so the loop ends as if told to quit.
    ++model().dryWaits;
    *msg = MSG{};
    // The record was zeroed just before, so wParam, the exit code a caller reads from WM_QUIT, is
    // 0.
    msg->message = WM_QUIT;
    return FALSE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    // WM_QUIT makes this TRUE as well, unlike in GetMessageA, where it ends the loop with FALSE.
    return model().retrieve(*msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) != Retrieved::Nothing;
}

// FALSE tells the caller that the message is still to be translated and dispatched.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) { return msg && model().isDialogMessage(dialog, *msg); }

BOOL WINAPI TranslateMessage(const MSG* msg) { return msg && model().translate(*msg); }

LRESULT WINAPI DispatchMessageA(const MSG* msg) { return msg ? model().dispatch(*msg) : 0; }

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return model().post(window, message, wParam, lParam); }

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return model().send(window, message, wParam, lParam); }

void WINAPI PostQuitMessage(int exitCode) { model().postQuit(exitCode); }

// ---- Windows ----

BOOL WINAPI ShowWindow(HWND window, int showCommand) { return model().showWindow(window, showCommand); }

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return model().setWindowPos(window, insertAfter, x, y, cx, cy, flags);
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) { return rect && model().windowRect(window, *rect); }

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) { return rect && model().clientRect(window, *rect); }

BOOL WINAPI DestroyWindow(HWND window) { return model().destroyWindow(window); }

BOOL WINAPI IsWindow(HWND window) { return model().find(window) != nullptr; }

BOOL WINAPI IsWindowVisible(HWND window) { return model().isVisible(window); }

BOOL WINAPI IsWindowEnabled(HWND window) { return model().isEnabled(window); }

BOOL WINAPI EnableWindow(HWND window, BOOL enable) { return model().enableWindow(window, enable != FALSE); }

HWND WINAPI GetDlgItem(HWND dialog, int id) { return model().dialogItem(dialog, id); }

int WINAPI GetDlgCtrlID(HWND control) {
    Window* w = model().find(control);
    return w && !w->topLevel() ? w->id : 0;
}

HWND WINAPI GetParent(HWND window) {
    Window* w = model().find(window);
    if (!w) return nullptr;
    if (!w->topLevel()) return w->parent;
    // Ownership shows through GetParent for WS_POPUP windows alone; any other top-level window
    // gives null even if it has an owner.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    // The buffer holds a valid empty string from here on, whatever happens to the lookup and the
    // message.
    buffer[0] = '\0';
    if (!model().find(window)) return 0;
    return static_cast<int>(model().send(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer)));
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
    if (!model().find(window)) return FALSE;
    // Null text stands for an empty one, so WM_SETTEXT carries a real string in either case.
    model().send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    Window* d = model().find(dialog);
    if (!d) return FALSE;
    // Works on a copy, since a message sent below may run code that changes the list. For the same
    // reason each child is looked up again and skipped if it is gone.
    std::vector<HWND> children = d->children;
    for (HWND child : children) {
        Window* c = model().find(child);
        // Both ends of the range count: with 101, 103 and 102, buttons 101 and 103 are cleared and
        // 102 is checked. A checkId outside the range clears them all.
        if (c && c->id >= firstId && c->id <= lastId) model().send(child, BM_SETCHECK, c->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = model().dialogItem(dialog, id);
    if (!button) return FALSE;
    model().send(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND button = model().dialogItem(dialog, id);
    // 0 for a missing button reads the same as BST_UNCHECKED.
    return button ? static_cast<UINT>(model().send(button, BM_GETCHECK, 0, 0)) : 0;
}

HWND WINAPI GetFocus(void) { return model().focus(); }

HWND WINAPI SetFocus(HWND window) { return model().setFocus(window); }

LONG WINAPI GetWindowLongA(HWND window, int index) {
    Window* w = model().find(window);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    // Gives the id of a top-level window too, where GetDlgCtrlID gives 0.
    case GWL_ID: return w->id;
    default: return 0;
    }
}

// ---- Menus ----

HMENU WINAPI GetMenu(HWND window) {
    Window* w = model().find(window);
    // Controls give null: for them Win32 uses the menu slot for the control's id.
    return w && w->topLevel() ? w->menu : nullptr;
}

HMENU WINAPI GetSystemMenu(HWND window, BOOL revert) { return model().systemMenu(window, revert != FALSE); }

HMENU WINAPI CreatePopupMenu(void) { return model().createMenu(true); }

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) { return model().appendMenu(menu, flags, idOrPopup, text); }

BOOL WINAPI ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    return model().modifyMenu(menu, item, flags, idOrPopup, text);
}

BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    // Records from before hbmpItem was added are accepted too.
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem) || info->cbSize > sizeof(MENUITEMINFOA)) return FALSE;
    // Filled in by findMenuItem with the menu that holds the item, which need not be the one
    // passed in when the search is by id.
    zarvo::standin::Menu* owner = nullptr;
    zarvo::standin::MenuItem* target = model().findMenuItem(menu, item, byPosition != FALSE, &owner);
    if (!target) return FALSE;
    // The new state replaces the old one as a whole: fState 0 both enables and unchecks the item.
    // Bits outside these four are dropped.
    if (info->fMask & MIIM_STATE) target->state = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
    if (info->fMask & MIIM_ID) target->id = info->wID;
    if (info->fMask & MIIM_DATA) target->data = info->dwItemData;
    // Whatever is not a separator is kept as a string item, so the other type bits leave no trace.
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) target->type = (info->fType & MFT_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
    // MIIM_TYPE sets type and text together, but text belongs to string items alone. This must
    // follow the line above, because it tests the type just stored.
    if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && target->type == MFT_STRING)) {
        target->text = info->dwTypeData ? info->dwTypeData : "";
    }
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu && !model().findMenu(info->hSubMenu)) return FALSE;
        // Null is accepted and detaches the popup, leaving a plain item.
        target->popup = info->hSubMenu;
        // The popup's link upwards has to agree with the item that opens it, and so names the menu
        // found above rather than the argument.
        if (info->hSubMenu) model().findMenu(info->hSubMenu)->parent = owner->handle;
    }
    // Reported once, after all the fields are in place, and for the menu that holds the item.
    model().menuChanged(owner->handle);
    return TRUE;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    zarvo::standin::MenuItem* found = model().findMenuItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!found) return static_cast<UINT>(-1);
    UINT state = found->state | (found->type == MFT_SEPARATOR ? MF_SEPARATOR : 0);
    if (found->popup) {
        // A popup reports its item count in the high byte of the low word.
        zarvo::standin::Menu* popup = model().findMenu(found->popup);
        // A popup of 5 items with no state bits gives 0x510: 5 in the high byte and MF_POPUP,
        // 0x10, in the low one. The state is cut to 8 bits to keep it out of the count. A popup
        // handle the model no longer knows counts as 0 items.
        return (static_cast<UINT>(popup ? popup->items.size() : 0) << 8) | (state & 0xFF) | MF_POPUP;
    }
    return state;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    zarvo::standin::Menu* m = model().findMenu(menu);
    // The size is cast to int so that the comparison stays signed, like position.
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
    return m->items[position].popup;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    zarvo::standin::Menu* m = model().findMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
    zarvo::standin::Menu* m = model().findMenu(menu);
    // Items that open a popup have no command id and share -1 with bad positions and unknown
    // menus.
    if (!m || position < 0 || position >= static_cast<int>(m->items.size()) || m->items[position].popup) return static_cast<UINT>(-1);
    return m->items[position].type == MFT_SEPARATOR ? 0 : m->items[position].id;
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int bufferSize, UINT flags) {
    zarvo::standin::MenuItem* found = model().findMenuItem(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!found) return 0;
    // Without a usable buffer the call gives the full length, so a caller can size one, adding 1
    // for the NUL.
    if (!buffer || bufferSize <= 0) return static_cast<int>(found->text.size());
    // Text that is too long is cut, not refused: "Close" with a buffer of 4 becomes "Clo" and
    // gives 3.
    std::size_t count = std::min(found->text.size(), static_cast<std::size_t>(bufferSize) - 1);
    std::memcpy(buffer, found->text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// ---- Icons, metrics, message boxes ----

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    std::optional<rc::ResourceName> resource = zarvo::standin::resourceName(name);
    if (!instance || !ourModule(instance) || !resource) return nullptr;  // the stand-in has no system icons
    // The last argument asks for a shared icon, which LoadImageA does when given LR_SHARED.
    return model().loadIcon(*resource, model().systemMetric(SM_CXICON), model().systemMetric(SM_CYICON), true);
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT loadFlags) {
    std::optional<rc::ResourceName> resource = zarvo::standin::resourceName(name);
    if (type != IMAGE_ICON || !instance || !ourModule(instance) || !resource) return nullptr;
    // Looked up before the size is settled, because the first picture may have to supply it.
    const zarvo::standin::IconFile* icon = Resources::get().icon(*resource);
    if (!icon) return nullptr;
    // A size of 0 takes the system's icon size with LR_DEFAULTSIZE, else the first picture's own.
    if (cx == 0) cx = (loadFlags & LR_DEFAULTSIZE) ? model().systemMetric(SM_CXICON) : icon->images.front().cx;
    // Width and height are settled separately: 16 by 0 with LR_DEFAULTSIZE keeps the 16 and takes
    // SM_CYICON for the height.
    if (cy == 0) cy = (loadFlags & LR_DEFAULTSIZE) ? model().systemMetric(SM_CYICON) : icon->images.front().cy;
    return model().loadIcon(*resource, cx, cy, (loadFlags & LR_SHARED) != 0);
}

int WINAPI GetSystemMetrics(int index) { return model().systemMetric(index); }

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null caption shows as "Error", Win32's own default, while an empty one stays empty.
    return model().messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

// ---- COMDLG32 ----

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA openFileName) { return openFileName && model().openFileName(*openFileName); }

// Reading the code does not clear it, so repeated calls agree until the model sets it anew.
DWORD WINAPI CommDlgExtendedError(void) { return model().commDlgError; }

// ---- Loading a library on demand: the one the program loads is the file dialog's, ours ----

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    // The whole name is compared, in any case: "COMDLG32.DLL" matches, but a name with a path or
    // without the extension gives null.
    return name && strcasecmp(name, "comdlg32.dll") == 0 ? reinterpret_cast<HMODULE>(&commonDialogModule) : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    // The name may be an ordinal, a small number in place of a pointer, which must be ruled out
    // before strcmp reads through it.
    if (module != reinterpret_cast<HMODULE>(&commonDialogModule) || !name || IS_INTRESOURCE(name)) return nullptr;
    // Names of functions match in exact case, unlike the library's name in LoadLibraryA.
    if (std::strcmp(name, "GetOpenFileNameA") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetOpenFileNameA));
    if (std::strcmp(name, "CommDlgExtendedError") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CommDlgExtendedError));
    return nullptr;
}

// ---- KERNEL32 ----

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferSize, LPSTR buffer) {
    std::string directory;
    for (std::size_t size = 256;; size *= 2) {
        directory.resize(size);
        // getcwd fails with ERANGE while the buffer is too small, so the size doubles from 256
        // until the path fits.
        if (getcwd(directory.data(), size)) break;
        // Other errors, such as a directory that has been removed, would not go away with more
        // room and give 0, Win32's failure value.
        if (errno != ERANGE) return 0;
    }
    // Cuts the string back from the size of the buffer to that of the path, which the sums below
    // rely on.
    directory.resize(std::strlen(directory.c_str()));
    // Too small a buffer learns the size it needs, NUL included.
    if (!buffer || bufferSize < directory.size() + 1) return static_cast<DWORD>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    // On success the NUL is not counted: "/tmp" gives 4 with a buffer of 5, but 5 with a buffer of
    // 4. A result greater than bufferSize therefore means that nothing was copied.
    return static_cast<DWORD>(directory.size());
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    std::optional<rc::ResourceName> resource = zarvo::standin::resourceName(name);
    // The type must be a number in pointer form, as RT_DIALOG is; a type named by a string finds
    // nothing.
    if (!ourModule(module) || !resource || !type || !IS_INTRESOURCE(type)) return nullptr;
    int typeId = static_cast<int>(reinterpret_cast<ULONG_PTR>(type));
    if (!Resources::get().exists(typeId, *resource)) return nullptr;
    // Nothing here loads a resource by its handle; it only has to be non-null and tell the type.
    return reinterpret_cast<HRSRC>(static_cast<ULONG_PTR>(0x10000 + typeId));
}

// Null asks for the program itself. A name of any kind gives null, even that of the library
// LoadLibraryA hands out.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : zarvo::standin::programModule(); }

}  // extern "C"
