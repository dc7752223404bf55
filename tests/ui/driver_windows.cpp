// The Win32 part of the window driver: finding and closing modal windows from inside their modal loop.
#include <cstring>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"

namespace zarvo::uitest {

namespace {

// A modal loop only dispatches messages, so the watcher works from a thread timer that the
// loop delivers; a CBT hook starts it as soon as an owned dialog is being created.
constexpr UINT kTickMs = 10;
// Ticks a window may take to close after it was asked to, before it is forced shut.
constexpr int kCloseTicks = 300;
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

HHOOK g_hook = nullptr;
UINT_PTR g_timer = 0;
HWND g_handled = nullptr;  // the modal window acted upon, until it is gone
int g_closeTicks = 0;

void stopTimer() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
}

bool isDialogClass(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return std::strcmp(name, "#32770") == 0;
}

struct Search {
    HWND found = nullptr;
};

BOOL CALLBACK findModal(HWND window, LPARAM data) {
    // The main windows have no owner; the About box and message boxes belong to one.
    if (isDialogClass(window) && GetWindow(window, GW_OWNER) != nullptr && IsWindowVisible(window)) {
        reinterpret_cast<Search*>(data)->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND currentModal() {
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), findModal, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct IconSearch {
    HICON icon = nullptr;
};

BOOL CALLBACK findIcon(HWND child, LPARAM data) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        reinterpret_cast<IconSearch*>(data)->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        return FALSE;
    }
    return TRUE;
}

// A message box keeps its flags to itself; its buttons and icon tell them.
UINT messageBoxType(HWND box) {
    UINT type = 0;
    bool ok = GetDlgItem(box, IDOK) != nullptr;
    bool cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    bool yes = GetDlgItem(box, IDYES) != nullptr;
    bool no = GetDlgItem(box, IDNO) != nullptr;
    bool retry = GetDlgItem(box, IDRETRY) != nullptr;
    bool abort = GetDlgItem(box, IDABORT) != nullptr;
    if (ok && cancel) type |= MB_OKCANCEL;
    else if (yes && no && cancel) type |= MB_YESNOCANCEL;
    else if (yes && no) type |= MB_YESNO;
    else if (retry && cancel) type |= MB_RETRYCANCEL;
    else if (abort) type |= MB_ABORTRETRYIGNORE;
    else if (!ok) type |= 0xF;  // no OK button at all: certainly not MB_OK

    IconSearch search;
    EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&search));
    if (search.icon == LoadIconA(nullptr, IDI_EXCLAMATION)) type |= MB_ICONEXCLAMATION;
    else if (search.icon == LoadIconA(nullptr, IDI_HAND)) type |= MB_ICONHAND;
    else if (search.icon == LoadIconA(nullptr, IDI_QUESTION)) type |= MB_ICONQUESTION;
    else if (search.icon == LoadIconA(nullptr, IDI_ASTERISK)) type |= MB_ICONASTERISK;
    else if (search.icon != nullptr) type |= 0xF0;  // an icon of unknown kind
    return type;
}

ModalWindow describe(HWND window) {
    ModalWindow modal;
    modal.window = window;
    modal.owner = GetWindow(window, GW_OWNER);
    modal.title = windowText(window);
    if (HWND text = GetDlgItem(window, kMessageBoxTextId)) {
        modal.messageBox = true;
        modal.text = windowText(text);
        modal.type = messageBoxType(window);
    }
    return modal;
}

void askToClose(HWND window, ModalClose how) {
    switch (how) {
        case ModalClose::OkButton:
            if (HWND ok = GetDlgItem(window, IDOK)) SendMessageA(ok, BM_CLICK, 0, 0);
            break;
        case ModalClose::EscapeKey: {
            HWND focus = GetFocus();
            HWND target = focus && (focus == window || GetParent(focus) == window) ? focus : window;
            PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1);
            break;
        }
        case ModalClose::CloseBox: PostMessageA(window, WM_CLOSE, 0, 0); break;
    }
}

void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_handled) {
        if (!IsWindow(g_handled)) {
            g_handled = nullptr;
            stopTimer();
            return;
        }
        if (++g_closeTicks == kCloseTicks) {
            ADD_FAILURE() << "the modal window \"" << windowText(g_handled) << "\" did not close";
            EndDialog(g_handled, 0);
        }
        return;
    }
    HWND window = currentModal();
    if (!window) return;
    g_handled = window;
    g_closeTicks = 0;
    countModalShown();
    ModalWindow modal = describe(window);
    if (modalWatch().armed) {
        ModalWatch watch = modalWatch();
        modalWatch() = ModalWatch{};
        if (watch.check) watch.check(modal);
        if (IsWindow(window)) askToClose(window, watch.close);
    } else {
        ADD_FAILURE() << "unexpected modal window \"" << modal.title << "\": " << modal.text;
        askToClose(window, ModalClose::CloseBox);
    }
}

LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        if (!(create->style & WS_CHILD) && create->hwndParent != nullptr && !g_timer)
            g_timer = SetTimer(nullptr, 0, kTickMs, onTick);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

void setUpPlatform() {
    modalWatch() = ModalWatch{};
    forgetModals();
    g_handled = nullptr;
    g_hook = SetWindowsHookExA(WH_CBT, onCbt, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
}

void tearDownPlatform() {
    stopTimer();
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    if (modalWatch().armed) ADD_FAILURE() << "an expected modal window never appeared";
    modalWatch() = ModalWatch{};
}

RECT dialogUnitsToPixels(HWND dialog, RECT units) {
    MapDialogRect(dialog, &units);
    return units;
}

}  // namespace zarvo::uitest
