// The model's modal loops: dialog boxes such as the About box, message boxes and the file-open dialog, each with its
// owner disabled while it runs.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "model.h"

namespace zarvo::standin {

namespace {

// The model's own message box has one button, OK; Esc and its close box count as OK too.
INT_PTR CALLBACK messageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)) return FALSE;
    model().endDialog(box, IDOK);
    return TRUE;
}

// A message box laid out as Windows does: the icon, the text in lines, the OK button below on the right.
rc::DialogTemplate messageBoxTemplate(const std::string& text, const std::string& title, UINT flags) {
    rc::DialogTemplate box;
    box.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    box.caption = title;
    box.fontPoints = 8;
    int lines = 1, longest = 0, current = 0;
    for (char c : text) {
        current = c == '\n' ? 0 : current + (c != '\r');
        lines += c == '\n';
        longest = std::max(longest, current);
    }
    box.cx = std::max(longest * 4 + 24, 100);
    box.cy = lines * 8 + 44;
    auto control = [&box](std::string label, int id, const char* className, DWORD style, int x, int y, int cx, int cy) {
        box.controls.push_back({std::move(label), id, className, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | style), 0, x, y, cx, cy});
    };
    // The icon static names its picture, as Windows' system icons are named: IDI_HAND 32513, IDI_QUESTION 32514,
    // IDI_EXCLAMATION 32515, IDI_ASTERISK 32516.
    if (UINT icon = (flags & MB_ICONMASK) >> 4; icon >= 1 && icon <= 4) control("#" + std::to_string(32512 + icon), 20, "STATIC", SS_ICON, 8, 8, 21, 20);
    control(text, 0xFFFF, "STATIC", SS_LEFT | SS_NOPREFIX, 12, 10, box.cx - 24, lines * 8);
    control("OK", IDOK, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, box.cx - 56, box.cy - 20, 50, 14);
    return box;
}

}  // namespace

std::optional<std::string> Peer::openFileDialog(const FileDialogRequest& request) {
    // Headless, a test answers it.
    ModalLoop loop;
    loop.kind = ModalKind::FileDialog;
    loop.owner = request.owner;
    loop.title = "Open";
    loop.fileDialog = &request;
    modalStarted(loop);
    return loop.chosenFile;
}

INT_PTR Model::dialogBox(const rc::DialogTemplate& t, HWND owner, DLGPROC dialogProc, LPARAM initParam, ModalLoop loop) {
    Window* ownerWindow = owner ? topLevelOf(owner) : nullptr;
    loop.owner = ownerWindow ? ownerWindow->handle : nullptr;
    HWND dialog = createDialog(t, loop.owner, dialogProc, initParam);
    if (!dialog) return -1;
    DialogState& d = find(dialog)->dialog();
    if (loop.owner && !d.ended && isEnabled(loop.owner)) {
        enableWindow(loop.owner, false);
        d.disabledOwner = loop.owner;
    }
    if (!d.ended && !find(dialog)->visibleFlag()) showWindow(dialog, SW_SHOWNORMAL);
    loop.window = dialog;
    loop.title = find(dialog)->text;
    ++callDepth_;
    if (!find(dialog)->dialog().ended) peer_->modalStarted(loop);
    while (find(dialog) && !find(dialog)->dialog().ended) {
        MSG msg{};
        Retrieved got = retrieve(msg, true);
        if (got == Retrieved::Quit) {
            postQuit(static_cast<int>(msg.wParam));  // the outer loop still has to see it
            break;
        }
        if (got == Retrieved::Nothing) {
            // Nothing can arrive any more (no display, no test input): close it as its close box would.
            ++dryModalLoops;
            send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            if (find(dialog) && !find(dialog)->dialog().ended) endDialog(dialog, IDCANCEL);
            break;
        }
        if (!isDialogMessage(dialog, msg)) dispatch(msg);
    }
    INT_PTR result = 0;
    if (Window* w = find(dialog)) {
        result = w->dialog().result;
        if (HWND owner = std::exchange(w->dialog().disabledOwner, nullptr)) enableWindow(owner, true);
        destroyWindow(dialog);
    }
    --callDepth_;
    return result;
}

bool Model::endDialog(HWND dialog, INT_PTR result) {
    Window* w = find(dialog);
    if (!w || !w->topLevel()) return false;
    DialogState& d = w->dialog();
    d.ended = true;
    d.result = result;
    // The owner comes back before the box goes, so that it is the one activated. (The program ends modal boxes only.)
    if (HWND owner = std::exchange(d.disabledOwner, nullptr)) enableWindow(owner, true);
    showWindow(dialog, SW_HIDE);
    return true;
}

int Model::messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags) {
    // A dialog box of the model's own: the icon, the text and the button, in a modal loop like any dialog box.
    ModalLoop loop;
    loop.kind = ModalKind::MessageBox;
    loop.text = text;
    loop.flags = flags;
    return static_cast<int>(dialogBox(messageBoxTemplate(text, title, flags), owner, messageBoxProc, 0, loop));
}

bool Model::openFileName(OPENFILENAMEA& ofn) {
    commDlgError = 0;
    // 76 is the record without the fields Windows 2000 added; the rest are then left alone.
    if (ofn.lStructSize < 76 || ofn.lStructSize > sizeof(OPENFILENAMEA) || !ofn.lpstrFile || ofn.nMaxFile == 0) return false;
    FileDialogRequest request;
    Window* ownerWindow = ofn.hwndOwner ? topLevelOf(ofn.hwndOwner) : nullptr;
    request.owner = ownerWindow ? ownerWindow->handle : nullptr;
    // The filter: pairs of NUL-terminated strings, ended by an empty one.
    for (const char* p = ofn.lpstrFilter; p && *p && p[std::strlen(p) + 1];) {
        std::string description = p;
        p += description.size() + 1;
        request.filters.emplace_back(description, p);
        p += std::strlen(p) + 1;
    }
    request.initialDir = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "";
    request.initialFile.assign(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
    request.defaultExtension = ofn.lpstrDefExt ? ofn.lpstrDefExt : "";
    request.flags = ofn.Flags;

    // The view draws the dialog itself, with its owner disabled meanwhile and brought forward again afterwards.
    bool disable = request.owner && isEnabled(request.owner);
    if (disable) enableWindow(request.owner, false);
    ++callDepth_;
    std::optional<std::string> chosen = peer_->openFileDialog(request);
    --callDepth_;
    if (disable && find(request.owner)) enableWindow(request.owner, true);
    // The owner comes forward again, as the box the view drew goes.
    if (find(request.owner) && active_ == request.owner) {
        notify(request.owner, Change::Activated);
        notify(request.owner, Change::Focus);
    }
    activate(request.owner);
    if (!chosen) return false;
    if (chosen->size() + 1 > ofn.nMaxFile) {
        // Too long for the buffer: its first two bytes tell how much it would need.
        if (ofn.nMaxFile >= 2) {
            ofn.lpstrFile[0] = static_cast<char>((chosen->size() + 1) & 0xFF);
            ofn.lpstrFile[1] = static_cast<char>(((chosen->size() + 1) >> 8) & 0xFF);
        }
        commDlgError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn.lpstrFile, chosen->c_str(), chosen->size() + 1);
    std::size_t name = chosen->find_last_of('/') + 1;  // 0 without a folder
    std::size_t dot = chosen->find_last_of('.');
    std::size_t extension = chosen->size();  // no extension: the terminating NUL
    if (dot != std::string::npos && dot >= name) extension = dot + 1 == chosen->size() ? 0 : dot + 1;
    ofn.nFileOffset = static_cast<WORD>(name);
    ofn.nFileExtension = static_cast<WORD>(extension);
    return true;
}

}  // namespace zarvo::standin

using zarvo::standin::model;

namespace {

// Stands for COMDLG32.DLL once loaded: only its address is used, as the module handle.
char commonDialogModule = 0;

}  // namespace

extern "C" {

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    if (parent && !model().find(parent)) return 0;
    const zarvo::standin::rc::DialogTemplate* dialog = zarvo::standin::rc::findDialog(instance, templateName);
    return dialog ? model().dialogBox(*dialog, parent, dialogProc, initParam) : -1;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) { return model().endDialog(dialog, result); }

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return model().messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA openFileName) { return openFileName && model().openFileName(*openFileName); }

DWORD WINAPI CommDlgExtendedError(void) { return model().commDlgError; }

// ---- Loading a library on demand: the one the program loads is the file dialog's, ours ----

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    return name && strcasecmp(name, "comdlg32.dll") == 0 ? reinterpret_cast<HMODULE>(&commonDialogModule) : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (module != reinterpret_cast<HMODULE>(&commonDialogModule) || !name || IS_INTRESOURCE(name)) return nullptr;
    if (std::strcmp(name, "GetOpenFileNameA") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetOpenFileNameA));
    if (std::strcmp(name, "CommDlgExtendedError") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CommDlgExtendedError));
    return nullptr;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferSize, LPSTR buffer) {
    std::error_code error;
    std::string directory = std::filesystem::current_path(error).string();
    if (error) return 0;
    // Too small a buffer learns the size it needs, NUL included.
    if (!buffer || bufferSize < directory.size() + 1) return static_cast<DWORD>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<DWORD>(directory.size());
}

}  // extern "C"
