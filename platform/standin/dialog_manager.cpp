// The model's dialog manager: the active window and the keyboard focus, Tab and the arrow keys among the controls,
// Enter and Esc as commands.
#include <algorithm>

#include "model.h"

namespace zarvo::standin {

HWND Model::focus() {
    Window* active = find(active_);
    if (!active) return nullptr;
    HWND focused = active->dialog().focus;
    return focused && find(focused) ? focused : active_;
}

// Nothing here takes the focus away from every window (SetFocus(NULL)).
HWND Model::setFocus(HWND handle) {
    HWND previous = focus();
    Window* w = find(handle);
    if (!w || !w->enabledFlag()) return nullptr;
    Window& top = *topLevelOf(handle);
    if (top.dialog().focus != handle) {
        top.dialog().focus = handle;
        top.dialog().selectOnActivate = false;
        notify(top.handle, Change::Focus);
    }
    if (active_ != top.handle) activate(top.handle);
    return previous;
}

// The focus moved by the dialog manager: a field that takes it shows its whole text selected.
void Model::focusControl(HWND control) {
    setFocus(control);
    Window* w = find(control);
    if (w && w->kind == ControlKind::Edit) notify(control, Change::SelectAll);
}

void Model::activate(HWND window) {
    Window* w = find(window);
    if (!w || !w->topLevel() || !w->visibleFlag() || !w->enabledFlag() || w->minimized() || w->destroying || active_ == window) return;
    active_ = window;
    DialogState& d = w->dialog();
    if (!d.focus) {
        d.focus = nextTabStop(window, nullptr, false);
        d.selectOnActivate = true;
    }
    // The first time a dialog comes up, its focused field shows its whole text selected.
    if (std::exchange(d.selectOnActivate, false) && d.focus) focusControl(d.focus);
    notify(window, Change::Activated);
    notify(window, Change::Focus);
}

void Model::activateNext(HWND leaving) {
    if (active_ == leaving) active_ = nullptr;
    auto usable = [this, leaving](HWND h) {
        Window* c = find(h);
        return c && h != leaving && c->visibleFlag() && c->enabledFlag() && !c->minimized() && !c->destroying;
    };
    // The owner comes back first, else the newest other window.
    std::vector<HWND> candidates = topLevelWindows();
    if (Window* w = find(leaving); w && w->owner) candidates.push_back(w->owner);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (usable(*it)) return activate(*it);
    }
}

HWND Model::nextTabStop(HWND dialog, HWND from, bool backward) {
    std::vector<HWND> stops;
    for (HWND child : find(dialog)->children) {
        Window* c = find(child);
        if ((c->style & WS_TABSTOP) && c->visibleFlag() && c->enabledFlag()) stops.push_back(child);
    }
    if (stops.empty()) return nullptr;
    // A control inside a group counts from the group's tab stop.
    HWND anchor = from;
    for (HWND member : from && !std::count(stops.begin(), stops.end(), from) ? groupOf(from) : std::vector<HWND>{}) {
        if (std::count(stops.begin(), stops.end(), member)) anchor = member;
    }
    auto at = std::find(stops.begin(), stops.end(), anchor);
    std::size_t count = stops.size(), index = at - stops.begin();
    HWND target = stops[at == stops.end() ? (backward ? count - 1 : 0) : (backward ? index + count - 1 : index + 1) % count];
    // Tabbing into a group of radio buttons lands on the checked one.
    if (find(target)->radioButton()) {
        for (HWND member : groupOf(target)) {
            Window* m = find(member);
            if (m->radioButton() && m->button().check == BST_CHECKED && m->visibleFlag() && m->enabledFlag()) return member;
        }
    }
    return target;
}

std::vector<HWND> Model::groupOf(HWND control) {
    const std::vector<HWND>& siblings = find(find(control)->parent)->children;
    std::size_t start = std::find(siblings.begin(), siblings.end(), control) - siblings.begin();
    while (start > 0 && !(find(siblings[start])->style & WS_GROUP)) --start;
    std::vector<HWND> group{siblings[start]};
    for (std::size_t i = start + 1; i < siblings.size() && !(find(siblings[i])->style & WS_GROUP); ++i) group.push_back(siblings[i]);
    return group;
}

void Model::moveInGroup(HWND dialog, bool forward) {
    HWND current = focus();
    if (!isDescendant(dialog, current)) return;
    std::vector<HWND> members;
    for (HWND member : groupOf(current)) {
        Window* m = find(member);
        bool staticLike = m->kind == ControlKind::Static || m->groupBox();
        if (m->visibleFlag() && m->enabledFlag() && (member == current || !staticLike)) members.push_back(member);
    }
    if (members.size() < 2) return;
    std::size_t index = std::find(members.begin(), members.end(), current) - members.begin();
    HWND next = members[(index + (forward ? 1 : members.size() - 1)) % members.size()];
    focusControl(next);
    // Arrowing onto an auto radio button selects it.
    if (find(next)->radioButton()) clickButton(next);
}

void Model::showFocus(HWND dialog) {
    // The keyboard is in use: from now on the dialog shows where its focus is.
    Window* d = find(dialog);
    if (!d || !d->topLevel() || d->dialog().focusShown) return;
    d->dialog().focusShown = true;
    notify(dialog, Change::Focus);
}

// A key the dialog manager takes for itself; false leaves it to the control.
bool Model::pressDialogKey(HWND dialog, const MSG& msg) {
    Window* focused = find(focus());
    switch (WPARAM key = msg.wParam) {
    case VK_TAB:
        showFocus(dialog);
        if (HWND next = nextTabStop(dialog, focus(), (modifiers_ & kShift) != 0)) focusControl(next);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (find(msg.hwnd)->kind == ControlKind::Edit) return false;  // an edit moves its caret
        showFocus(dialog);
        moveInGroup(dialog, key == VK_RIGHT || key == VK_DOWN);
        return true;
    case VK_RETURN: {
        // Enter clicks the focused push button, or else is the default command IDOK.
        bool push = focused && isDescendant(dialog, focused->handle) && focused->pushButton();
        WORD id = push ? static_cast<WORD>(focused->id) : IDOK;
        send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialogItem(dialog, id)));
        return true;
    }
    case VK_ESCAPE:
        send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(dialogItem(dialog, IDCANCEL)));
        return true;
    default:
        return false;
    }
}

bool Model::isDialogMessage(HWND dialog, const MSG& msg) {
    if (!find(dialog) || !msg.hwnd || (msg.hwnd != dialog && !isDescendant(dialog, msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN && pressDialogKey(dialog, msg)) return true;
    dispatch(msg);
    return true;
}

}  // namespace zarvo::standin

using zarvo::standin::model;

extern "C" {

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) { return msg && model().isDialogMessage(dialog, *msg); }

}  // extern "C"
