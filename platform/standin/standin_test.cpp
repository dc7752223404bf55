// What tests may do to the stand-in beyond the Win32 calls (see standin_test.h).
#include "standin_test.h"

#include <algorithm>


namespace zarvo::standin::test {

namespace {

// The key a character comes from on a US keyboard, and whether Shift is held for it.
std::pair<UINT, bool> keyFor(char c) {
    if (c >= 'a' && c <= 'z') return {static_cast<UINT>(std::toupper(c)), false};
    if (c >= 'A' && c <= 'Z') return {static_cast<UINT>(c), true};
    if (c >= '0' && c <= '9') return {static_cast<UINT>(c), false};
    switch (c) {
    case ' ': return {VK_SPACE, false};
    case '\b': return {VK_BACK, false};
    case '$': return {'4', true};
    case ':': return {0xBA, true};
    case ';': return {0xBA, false};
    case '-': return {0xBD, false};
    case '.': return {0xBE, false};
    case ',': return {0xBC, false};
    default: return {0xBA, false};  // some punctuation key; only the character matters
    }
}

void queueKey(HWND target, UINT virtualKey, char character, unsigned modifiers, bool focusTarget, bool selectAll) {
    bool alt = (modifiers & kAlt) && !(modifiers & kControl);
    // Bit 29 of lParam is the context code: Alt was held.
    LPARAM lParam = 1 | (alt ? (1 << 29) : 0);
    InputEvent down;
    down.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    down.target = target;
    down.wParam = virtualKey;
    down.lParam = lParam;
    down.character = character;
    down.modifiers = modifiers;
    down.focusTarget = focusTarget && target;
    down.selectAll = selectAll;
    model().postInput(down);
    InputEvent up = down;
    up.message = alt ? WM_SYSKEYUP : WM_KEYUP;
    up.lParam = lParam | (1 << 30) | (1u << 31);
    up.character = 0;
    up.focusTarget = false;
    up.selectAll = false;
    model().postInput(up);
}

bool chooseMenu(HWND window, HMENU menu, UINT id, UINT message) {
    MenuItem* item = model().findMenuItem(menu, id, false);
    if (!item || (item->state & MFS_GRAYED)) return false;
    InputEvent event;
    event.message = message;
    event.target = window;
    event.wParam = id;
    model().postInput(event);
    return true;
}

}  // namespace

void reset() { model().reset(); }

void typeText(HWND edit, std::string_view text, bool replace) {
    bool first = true;
    if (text.empty() && replace) {
        // Nothing typed: only the focus moves in, with the text selected.
        queueKey(edit, VK_SHIFT, 0, 0, true, true);
        return;
    }
    for (char c : text) {
        auto [virtualKey, shift] = keyFor(c);
        queueKey(edit, virtualKey, c, shift ? kShift : 0, first, first && replace);
        first = false;
    }
}

void click(HWND control) {
    Window* w = model().find(control);
    if (!w) return;
    int x = (w->rect.right - w->rect.left) / 2, y = (w->rect.bottom - w->rect.top) / 2;
    if (w->kind == ControlKind::Edit) x = w->rect.right - w->rect.left - 2;  // at the end of the text
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        InputEvent event;
        event.message = message;
        event.target = control;
        event.lParam = MAKELPARAM(x, y);
        model().postInput(event);
    }
}

void pressKey(HWND control, UINT virtualKey, unsigned modifiers) {
    queueKey(control, virtualKey, characterOfKey(virtualKey, modifiers), modifiers, true, false);
}

void pressKey(UINT virtualKey, unsigned modifiers) { queueKey(nullptr, virtualKey, characterOfKey(virtualKey, modifiers), modifiers, false, false); }

bool chooseSystemMenuItem(HWND window, UINT id) {
    HMENU menu = model().systemMenu(window, false);
    model().refreshSystemMenu(window);
    return menu && chooseMenu(window, menu, id, WM_SYSCOMMAND);
}

bool chooseMenuItem(HWND window, UINT id) {
    Window* w = model().find(window);
    return w && w->topLevel() && chooseMenu(window, w->dialog().menu, id, WM_COMMAND);
}

void pressCloseButton(HWND window) {
    InputEvent event;
    event.message = WM_SYSCOMMAND;
    event.target = window;
    event.wParam = SC_CLOSE;
    model().postInput(event);
}

void rightClick(HWND control) {
    RECT rect;
    if (!model().windowRect(control, rect)) return;
    InputEvent event;
    event.message = WM_CONTEXTMENU;
    event.target = control;
    event.wParam = reinterpret_cast<WPARAM>(control);
    event.lParam = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    model().postInput(event);
}

bool pump(const std::function<void(MSG&)>& handle, WPARAM* quitCode) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            if (quitCode) *quitCode = msg.wParam;
            return false;
        }
        if (handle) {
            handle(msg);
            continue;
        }
        Window* top = model().topLevelOf(msg.hwnd);
        if (!top || !IsDialogMessageA(top->handle, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

void onModal(std::function<void(ModalLoop&)> hook) { model().modalHook = std::move(hook); }
int modalLoopsRunDry() { return model().dryModalLoops; }
const std::vector<MessageBoxRecord>& messageBoxes() { return model().messageBoxes; }
const std::vector<FileDialogRecord>& fileDialogs() { return model().fileDialogs; }
void onIdle(std::function<bool()> hook) { model().idleHook = std::move(hook); }
int waitsRunDry() { return model().dryWaits; }
void onPopupMenu(std::function<UINT(HMENU, HWND)> hook) { model().popupHook = std::move(hook); }

bool isTopmost(HWND window) {
    Window* w = model().find(window);
    return w && (w->exStyle & WS_EX_TOPMOST);
}

bool isMinimized(HWND window) {
    Window* w = model().find(window);
    return w && w->minimized();
}

HWND activeWindow() { return model().activeWindow(); }

bool focusShown(HWND dialog) {
    Window* w = model().topLevelOf(dialog);
    return w && w->dialog().focusShown;
}

std::vector<HWND> topLevelWindows() { return model().topLevelWindows(); }

std::pair<int, int> selection(HWND edit) {
    Window* w = model().find(edit);
    if (!w || w->kind != ControlKind::Edit) return {0, 0};
    return std::minmax(w->edit().anchor, w->edit().caret);
}

RECT dialogUnits(HWND window) {
    Window* w = model().find(window);
    return w ? w->units : RECT{};
}

RECT dialogUnitsToPixels(HWND dialog, RECT units) { return model().mapDialogRect(dialog, units); }

SIZE baseUnits(HWND dialog) {
    Window* w = model().topLevelOf(dialog);
    return w ? SIZE{w->dialog().base.x, w->dialog().base.y} : SIZE{};
}

std::string className(HWND window) {
    Window* w = model().find(window);
    return w ? w->className : std::string();
}

void setSystemMetric(int index, int value) { model().metricOverrides[index] = value; }
std::string clipboardText() { return model().peer().clipboardText(); }
void setClipboardText(const std::string& text) { model().peer().setClipboardText(text); }

}  // namespace zarvo::standin::test
