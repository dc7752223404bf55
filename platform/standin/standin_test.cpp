// What tests may do to the stand-in beyond the Win32 calls (see standin_test.h).
#include "standin_test.h"

namespace zarvo::standin::test {

namespace {

// Plays the user for tests by posting InputEvents to the one shared model and reading back its
// state. A key, click, typed text or menu choice merely joins the queue here; it takes effect when
// pump, or another message loop, retrieves it. Menu choices are checked against the menu as it
// stands at the time of the call, so a refused one queues nothing. The hooks and counters for
// modal loops and waits live in the model, which reset clears between tests.
void queueKey(HWND target, UINT virtualKey, unsigned modifiers) {
    // Control together with Alt makes an ordinary key, as on Windows: kAlt alone gives
    // WM_SYSKEYDOWN, kAlt | kControl gives WM_KEYDOWN with bit 29 clear.
    bool alt = (modifiers & kAlt) && !(modifiers & kControl);
    // Bit 29 of lParam is the context code: Alt was held.
    LPARAM lParam = 1 | (alt ? (1 << 29) : 0);
    InputEvent down{static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), target, virtualKey, lParam, modifiers, target != nullptr};
    model().postInput(down);
    InputEvent up = down;
    up.message = alt ? WM_SYSKEYUP : WM_KEYUP;
    // Bits 30 and 31 mark a release of a key that was down: 0xC0000001 for a plain key, 0xE0000001
    // with Alt.
    up.lParam = lParam | (1 << 30) | (1u << 31);
    // The press has asked for the focus already; asking again would undo a move of the focus made
    // in answer to it.
    up.focusTarget = false;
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
    if (text.empty()) model().postInput(InputEvent{kTyped, edit, 0, 0, 0, true});  // only the focus moves in
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps characters above 0x7F from turning negative: '\xE9' goes in as 233.
        // Typing "ab" with replace queues 'a' with lParam 1 and the focus request, then 'b' with
        // neither.
        model().postInput(InputEvent{kTyped, edit, static_cast<unsigned char>(text[i]), replace && i == 0, 0, i == 0});
    }
}

void click(HWND control) {
    Window* w = model().find(control);
    model().postInput(InputEvent{w && w->kind == ControlKind::Edit ? static_cast<UINT>(WM_LBUTTONDOWN) : static_cast<UINT>(BM_CLICK), control, 0, 0, 0, true});
}

void pressKey(HWND control, UINT virtualKey, unsigned modifiers) { queueKey(control, virtualKey, modifiers); }

void pressKey(UINT virtualKey, unsigned modifiers) { queueKey(nullptr, virtualKey, modifiers); }

bool chooseSystemMenuItem(HWND window, UINT id) {
    HMENU menu = model().systemMenu(window);
    // The refresh must precede chooseMenu, which reads the items' grayed state.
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
    // The message carries the middle of the control's rectangle: 100 to 180 across and 40 to 60
    // down gives (140, 50).
    event.lParam = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    model().postInput(event);
}

bool pump(const std::function<void(MSG&)>& handle, WPARAM* quitCode) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PM_REMOVE has taken WM_QUIT off the queue, so a later pump can go on with what
            // follows.
            if (quitCode) *quitCode = msg.wParam;
            return false;
        }
        if (handle) {
            handle(msg);
            continue;
        }
        Window* top = model().topLevelOf(msg.hwnd);
        // What IsDialogMessageA handles must not be dispatched a second time.
        if (!top || !IsDialogMessageA(top->handle, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

void onModal(std::function<void(ModalLoop&)> hook) { model().modalHook = std::move(hook); }
int modalLoopsRunDry() { return model().dryModalLoops; }
void onIdle(std::function<bool()> hook) { model().idleHook = std::move(hook); }
int waitsRunDry() { return model().dryWaits; }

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

RECT dialogUnits(HWND window) {
    Window* w = model().find(window);
    return w ? w->units : RECT{};
}

RECT dialogUnitsToPixels(HWND dialog, RECT units) { return model().mapDialogRect(dialog, units); }

SIZE baseUnits(HWND dialog) {
    Window* w = model().topLevelOf(dialog);
    return w ? SIZE{w->dialog().base.x, w->dialog().base.y} : SIZE{};
}

void setSystemMetric(int index, int value) { model().metricOverrides[index] = value; }

}  // namespace zarvo::standin::test
