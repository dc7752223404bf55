// The model's messages: sent ones straight to a window's procedure, posted ones and the user's input through the queue.
#include <algorithm>

#include "model.h"

namespace zarvo::standin {

LRESULT Model::send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    if (!w) return 0;
    switch (w->kind) {
    case ControlKind::Dialog: return dialogProcedure(handle, message, wParam, lParam);
    case ControlKind::Edit: return editProcedure(handle, message, wParam, lParam);
    case ControlKind::Button: return buttonProcedure(handle, message, wParam, lParam);
    case ControlKind::Static: break;
    }
    return defaultProcedure(handle, message, wParam, lParam);
}

bool Model::post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (handle && !find(handle)) return false;
    posted_.push_back(MSG{handle, message, wParam, lParam, 0, {}});
    return true;
}

bool Model::resolveInput(const InputEvent& event, MSG& msg) {
    bool key = event.message == WM_KEYDOWN || event.message == WM_KEYUP || event.message == WM_SYSKEYDOWN || event.message == WM_SYSKEYUP;
    HWND target = event.target || !key ? event.target : focus();
    Window* w = find(target);
    // A disabled window (the owner of an open modal box) takes no input; the mouse none where it cannot be seen.
    if (!w || !topLevelOf(target)->enabledFlag() || !w->enabledFlag() || (!key && !isVisible(target))) return false;
    msg = MSG{target, event.message, event.wParam, event.lParam, 0, {}};
    return true;
}

// The program never filters what it retrieves: posted messages first, then WM_QUIT, then the user's input.
Retrieved Model::retrieve(MSG& msg, bool wait) {
    if (callDepth_ == 0) sweep();
    while (true) {
        if (!posted_.empty()) {
            msg = posted_.front();
            posted_.pop_front();
            return Retrieved::Message;
        }
        if (quit_) {
            msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*quit_), 0, 0, {}};
            quit_.reset();
            return Retrieved::Quit;
        }
        while (!input_.empty()) {
            InputEvent event = std::move(input_.front());
            input_.pop_front();
            if (!resolveInput(event, msg)) continue;  // its window is gone or takes no input now
            if (event.focusTarget) setFocus(event.target);
            if (!find(msg.hwnd)) continue;
            modifiers_ = event.modifiers;
            return Retrieved::Message;
        }
        if (!wait || (!peer_->waitForInput() && !hasPendingMessages())) return Retrieved::Nothing;
    }
}

LRESULT Model::dispatch(const MSG& msg) { return msg.hwnd ? send(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0; }

}  // namespace zarvo::standin

using zarvo::standin::model;
using zarvo::standin::Retrieved;

extern "C" {

BOOL WINAPI GetMessageA(LPMSG msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/) {
    if (!msg) return -1;
    Retrieved got = model().retrieve(*msg, true);
    if (got != Retrieved::Nothing) return got == Retrieved::Message;
    // No display and no more test input: waiting would never end, so the loop ends as if told to quit.
    ++model().dryWaits;
    *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {}};
    return FALSE;
}

// No character is typed through the model: a field's editing is the view's.
BOOL WINAPI TranslateMessage(const MSG* msg) { return msg && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) { return msg ? model().dispatch(*msg) : 0; }

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return model().post(window, message, wParam, lParam); }

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return model().send(window, message, wParam, lParam); }

void WINAPI PostQuitMessage(int exitCode) { model().postQuit(exitCode); }

}  // extern "C"
