// The model's window tree: dialogs built from their templates and their controls, the default procedures, showing,
// placing and destroying windows, and the headless answers of a view that is not there.
#include <algorithm>
#include <cstring>

#include "codepage.h"
#include "model.h"

namespace zarvo::standin {

namespace {

// Headless stand-ins for what a display would report: one 1920 by 1080 screen with a 40-pixel taskbar.
int headlessMetric(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CYCAPTION: return 22;
    case SM_CXFIXEDFRAME: return 3;
    case SM_CYMENU: return 20;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // A maximised window's sizing borders hang off the work area's edges.
    case SM_CXMAXIMIZED: return 1920 + 16;
    case SM_CYMAXIMIZED: return 1040 + 16;
    default: return 0;
    }
}

std::optional<ControlKind> kindOfClass(const std::string& className) {
    if (className == "BUTTON") return ControlKind::Button;
    if (className == "EDIT") return ControlKind::Edit;
    if (className == "STATIC") return ControlKind::Static;
    return std::nullopt;
}

}  // namespace

// ---- What the model is told when no view stands around it ----

bool Peer::waitForInput() { return model().idleHook && model().idleHook(); }

BaseUnits Peer::dialogBaseUnits(int points) {
    if (points <= 0) return {8, 16};  // the system font
    // 8-point MS Sans Serif at 96 dots per inch gives 6 by 13; other sizes scale with it.
    return {std::max(1, mulDiv(6, points, 8)), std::max(1, mulDiv(13, points, 8))};
}

FrameSize Peer::frameSize(DWORD style, bool menuBar) {
    Model& model = Model::get();
    int border = model.systemMetric(SM_CXFIXEDFRAME);
    int caption = (style & WS_CAPTION) == WS_CAPTION ? model.systemMetric(SM_CYCAPTION) : 0;
    return {border, border + caption + (menuBar ? model.systemMetric(SM_CYMENU) : 0), border, border};
}

RECT Peer::workArea() {
    Model& model = Model::get();
    return {0, 0, model.systemMetric(SM_CXSCREEN), model.systemMetric(SM_CYSCREEN) - 40};
}

bool Peer::textFits(const Window& edit, const std::string& text) {
    Window* dialog = model().find(edit.parent);
    int charWidth = dialog ? std::max(1, dialog->dialog().base.x) : 6;
    // The border and the edit's own margins take three pixels on each side.
    return static_cast<int>(text.size()) * charWidth <= (edit.rect.right - edit.rect.left) - 6;
}

void Peer::modalStarted(ModalLoop& loop) {
    if (model().modalHook) model().modalHook(loop);
}

// ---- The model ----

Model& Model::get() {
    static Model model;
    return model;
}

Model::Model() : headless_(std::make_unique<Peer>()) { peer_ = headless_.get(); }

void Model::setPeer(Peer* peer) { peer_ = peer ? peer : headless_.get(); }

void Model::reset() {
    // A fresh process: nothing is told, everything is simply gone. Handles go on counting, so old ones stay dead.
    std::uintptr_t nextHandle = nextHandle_;
    *this = Model();
    nextHandle_ = nextHandle;
}

int Model::systemMetric(int index) {
    if (auto found = metricOverrides.find(index); found != metricOverrides.end()) return found->second;
    return peer_->systemMetric(index).value_or(headlessMetric(index));
}

Window* Model::find(HWND handle) {
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

Window* Model::topLevelOf(HWND handle) {
    Window* w = find(handle);
    return w && !w->topLevel() ? find(w->parent) : w;
}

std::vector<HWND> Model::topLevelWindows() const {
    std::vector<HWND> result;
    for (const auto& [handle, window] : windows_) {
        if (window->topLevel()) result.push_back(handle);
    }
    return result;
}

bool Model::isDescendant(HWND ancestor, HWND handle) {
    Window* w = find(handle);
    return w && !w->topLevel() && w->parent == ancestor;
}

HWND Model::dialogItem(HWND dialog, int id) {
    Window* d = find(dialog);
    if (!d) return nullptr;
    for (HWND child : d->children) {
        if (find(child)->id == id) return child;
    }
    return nullptr;
}

RECT Model::mapDialogRect(HWND dialog, RECT units) {
    Window* d = topLevelOf(dialog);
    BaseUnits base = d ? d->dialog().base : BaseUnits{};
    return {mulDiv(units.left, base.x, 4), mulDiv(units.top, base.y, 8), mulDiv(units.right, base.x, 4), mulDiv(units.bottom, base.y, 8)};
}

// ---- Creating and destroying ----

HWND Model::createDialog(const rc::DialogTemplate& t, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    // A control that cannot be made fails the whole dialog.
    if (std::any_of(t.controls.begin(), t.controls.end(), [](const rc::ControlTemplate& c) { return !kindOfClass(c.className); })) return nullptr;
    if (t.menu && !rc::programResources().menus.count(t.menu)) return nullptr;
    Window& d = addDialog(t, owner, dialogProc);
    HWND handle = d.handle;
    for (const rc::ControlTemplate& c : t.controls) addControl(d, c);
    notify(handle, Change::Created);

    LRESULT focusDefault = send(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(nextTabStop(handle, nullptr, false)), initParam);
    Window* w = find(handle);
    if (!w || w->destroying) return nullptr;
    // TRUE from WM_INITDIALOG leaves the focus to the dialog manager, which looks for it only now that the procedure
    // has set the controls: the first tab stop (the checked button of a radio group), its text selected.
    HWND firstTab = focusDefault ? nextTabStop(handle, nullptr, false) : nullptr;
    if (firstTab) {
        w->dialog().focus = firstTab;
        w->dialog().selectOnActivate = true;
        notify(handle, Change::Focus);
    }
    if (t.style & WS_VISIBLE) showWindow(handle, SW_SHOWNORMAL);
    return find(handle) ? handle : nullptr;
}

Window& Model::addDialog(const rc::DialogTemplate& t, HWND owner, DLGPROC dialogProc) {
    auto window = std::make_unique<Window>();
    Window& d = *window;
    d.handle = newHandle<HWND>();
    d.kind = ControlKind::Dialog;
    d.text = t.caption;
    d.style = t.style & ~(WS_VISIBLE | WS_CHILD);  // shown at the end, when the template asks for it
    d.exStyle = t.exStyle;
    Window* ownerWindow = owner ? topLevelOf(owner) : nullptr;
    d.owner = ownerWindow ? ownerWindow->handle : nullptr;
    d.units = {t.x, t.y, t.x + t.cx, t.y + t.cy};
    DialogState& state = d.state.emplace<DialogState>();
    state.procedure = dialogProc;
    if (t.style & DS_SETFONT) state.fontPoints = t.fontPoints;
    state.base = peer_->dialogBaseUnits(state.fontPoints);
    if (t.menu) {
        state.menu = loadMenu(rc::programResources().menus.at(t.menu));
        findMenu(state.menu)->window = d.handle;
    }
    placeDialog(d, t, ownerWindow);
    windows_.emplace(d.handle, std::move(window));
    return d;
}

void Model::placeDialog(Window& d, const rc::DialogTemplate& t, Window* owner) {
    DialogState& state = d.dialog();
    state.client = {mulDiv(t.cx, state.base.x, 4), mulDiv(t.cy, state.base.y, 8)};
    FrameSize frame = peer_->frameSize(d.style, state.menu != nullptr);
    state.clientOffset = {frame.left, frame.top};
    int width = state.client.cx + frame.left + frame.right, height = state.client.cy + frame.top + frame.bottom;
    RECT work = peer_->workArea();
    int x, y;
    if (t.style & DS_CENTER) {
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else {
        // The template's corner counts from the owner's client area.
        POINT origin = owner ? clientOrigin(owner->handle) : POINT{0, 0};
        x = origin.x + mulDiv(t.x, state.base.x, 4);
        y = origin.y + mulDiv(t.y, state.base.y, 8);
    }
    // A new dialog is kept on the work area where it fits.
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
    d.rect = {x, y, x + width, y + height};
}

void Model::addControl(Window& dialog, const rc::ControlTemplate& c) {
    auto window = std::make_unique<Window>();
    Window& w = *window;
    w.handle = newHandle<HWND>();
    w.kind = *kindOfClass(c.className);
    w.id = c.id;
    w.style = c.style | WS_CHILD;
    w.exStyle = c.exStyle;
    w.parent = dialog.handle;
    w.units = {c.x, c.y, c.x + c.cx, c.y + c.cy};
    // As Windows creates it: the corner and the size each turned into pixels on their own.
    RECT corner = mapDialogRect(dialog.handle, {c.x, c.y, c.cx, c.cy});
    w.rect = {corner.left, corner.top, corner.left + corner.right, corner.top + corner.bottom};
    w.text = c.text;
    if (w.kind == ControlKind::Edit && (w.style & ES_UPPERCASE)) w.text = codepage::upperCase(w.text);
    if (w.kind == ControlKind::Button) w.state.emplace<ButtonState>();
    dialog.children.push_back(w.handle);
    windows_.emplace(w.handle, std::move(window));
}

void Model::sendDestroy(HWND handle) {
    Window* w = find(handle);
    if (!w) return;
    w->destroying = true;
    send(handle, WM_DESTROY, 0, 0);
    w = find(handle);
    if (!w) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children) sendDestroy(child);
}

// The program destroys, shows and hides its dialogs, never a control on its own.
bool Model::destroyWindow(HWND handle) {
    Window* w = find(handle);
    if (!w || !w->topLevel() || w->destroying) return false;
    for (HWND other : topLevelWindows()) {  // owned windows go first
        if (Window* o = find(other); o && o->owner == handle) destroyWindow(other);
    }
    if (find(handle) && find(handle)->visibleFlag()) showWindow(handle, SW_HIDE);
    // WM_DESTROY reaches the window first and then its controls, which all still exist meanwhile.
    sendDestroy(handle);
    if (!find(handle)) return true;
    notify(handle, Change::Destroyed);
    destroyTree(handle);
    // Messages still queued for a window that is gone are dropped with it.
    std::erase_if(posted_, [this](const MSG& m) { return m.hwnd && !find(m.hwnd); });
    return true;
}

void Model::destroyTree(HWND handle) {
    Window* w = find(handle);
    for (HWND child : w->children) destroyTree(child);
    if (w->topLevel()) {
        destroyMenu(w->dialog().menu);
        destroyMenu(w->dialog().systemMenu);
    }
    if (active_ == handle) active_ = nullptr;
    auto found = windows_.find(handle);
    graveyard_.push_back(std::move(found->second));
    windows_.erase(found);
}

void Model::sweep() { graveyard_.clear(); }

// ---- Default procedures ----

LRESULT Model::dialogProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = 0;
    if (DLGPROC procedure = find(handle)->dialog().procedure) {
        ++callDepth_;
        handled = procedure(handle, message, wParam, lParam);
        --callDepth_;
    }
    if (message == WM_INITDIALOG) return handled;
    if (handled || !find(handle)) return 0;
    if (message == WM_CLOSE) {
        // Closing a dialog is its Cancel command, delivered through the queue.
        post(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(dialogItem(handle, IDCANCEL)));
        return 0;
    }
    return defaultProcedure(handle, message, wParam, lParam);
}

LRESULT Model::defaultProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    Window* top = topLevelOf(handle);
    switch (message) {
    case WM_SETTEXT:
        setText(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) return 0;
        std::size_t count = std::min(w->text.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_SETICON: {
        if (!w->topLevel()) return 0;
        HICON& slot = wParam == ICON_BIG ? w->dialog().bigIcon : w->dialog().smallIcon;
        return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HICON>(lParam)));
    }
    case WM_SYSCOMMAND:  // a control's is its dialog's
        systemCommand(top->handle, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the key was typed in, Alt+Space opens its system menu.
        if (wParam == VK_F4 && (lParam & (1 << 29))) send(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (wParam == VK_SPACE && (lParam & (1 << 29))) send(top->handle, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_CONTEXTMENU:
        // A control passes the request on to its dialog. Linux window managers keep the title bar, and its menu, to
        // themselves: a right-click anywhere on the window opens the window's own system menu.
        if (!w->topLevel()) {
            send(top->handle, message, wParam, lParam);
        } else if (w->dialog().systemMenu || systemMenu(handle)) {
            refreshSystemMenu(handle);
            peer_->showSystemMenu(handle, lParam == -1 ? clientOrigin(handle) : POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        }
        return 0;
    default:
        return 0;
    }
}

void Model::systemCommand(HWND handle, WPARAM command, LPARAM lParam) {
    switch (command & 0xFFF0) {
    case SC_CLOSE: send(handle, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE:
        if (find(handle)->style & WS_MINIMIZEBOX) showWindow(handle, SW_MINIMIZE);
        break;
    case SC_RESTORE: showWindow(handle, SW_RESTORE); break;
    case SC_MOVE: peer_->startMove(handle); break;
    case SC_KEYMENU:
        if (lParam == ' ') {
            refreshSystemMenu(handle);
            // From the keyboard: where Windows puts it, at the top-left corner of the client area.
            peer_->showSystemMenu(handle, clientOrigin(handle));
        }
        break;
    default: break;  // the program's own items, and the ones a fixed-size window has no use for
    }
}

void Model::setText(HWND handle, const std::string& text) {
    Window* w = find(handle);
    if (!w) return;
    w->text = w->kind == ControlKind::Edit && (w->style & ES_UPPERCASE) ? codepage::upperCase(text) : text;
    notify(handle, Change::Text);
}

bool Model::describe(HWND control, const std::string& name, HWND describedBy) {
    Window* w = find(control);
    if (!w || w->topLevel()) return false;
    if (w->accessibleName != name || w->describedBy != describedBy) {
        w->accessibleName = name;
        w->describedBy = describedBy;
        notify(control, Change::Accessible);
    }
    return true;
}

void Model::notifyParent(HWND control, WORD code) {
    Window* w = find(control);
    if (w && w->parent) send(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

// ---- Showing and placing ----

bool Model::showWindow(HWND handle, int command) {
    Window* w = find(handle);
    if (!w || !w->topLevel()) return false;
    bool wasVisible = w->visibleFlag();
    auto set = [&](DWORD flag, bool on, Change change) {
        if (((w->style & flag) != 0) == on) return;
        w->style = on ? (w->style | flag) : (w->style & ~flag);
        notify(handle, change);
    };
    bool show = command != SW_HIDE;
    bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
    if (show && command != SW_SHOW) set(WS_MINIMIZE, minimize, Change::Minimized);
    set(WS_VISIBLE, show, Change::Visible);
    if (!show || minimize) {
        if (active_ == handle) activateNext(handle);
    } else {
        activate(handle);
    }
    return wasVisible;
}

// The program places and raises its dialogs, never a control on its own.
bool Model::setWindowPos(HWND handle, HWND insertAfter, int x, int y, UINT flags) {
    Window* w = find(handle);
    if (!w || !w->topLevel()) return false;
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        DWORD exStyle = insertAfter == HWND_TOPMOST ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~WS_EX_TOPMOST);
        if (std::exchange(w->exStyle, exStyle) != exStyle) notify(handle, Change::Topmost);
    }
    // Every window here has the size of its template: only the corner moves, from where the window is now.
    if (!(flags & SWP_NOMOVE)) {
        RECT current;
        windowRect(handle, current);
        w->rect = {x, y, x + (current.right - current.left), y + (current.bottom - current.top)};
        notify(handle, Change::Geometry);
    }
    return true;
}

POINT Model::clientOrigin(HWND window) {
    Window* w = find(window);
    RECT outer;
    POINT origin;
    if (peer_->windowRect(window, outer, origin)) return origin;
    return {w->rect.left + w->dialog().clientOffset.x, w->rect.top + w->dialog().clientOffset.y};
}

bool Model::windowRect(HWND handle, RECT& rect) {
    Window* w = find(handle);
    if (!w) return false;
    POINT origin;
    if (w->topLevel()) {
        if (!peer_->windowRect(handle, rect, origin)) rect = w->rect;
        return true;
    }
    // Controls sit directly in the dialog's client area.
    origin = clientOrigin(w->parent);
    rect = {origin.x + w->rect.left, origin.y + w->rect.top, origin.x + w->rect.right, origin.y + w->rect.bottom};
    return true;
}

bool Model::isVisible(HWND handle) {
    Window* w = find(handle);
    return w && w->visibleFlag() && (w->topLevel() || find(w->parent)->visibleFlag());
}

bool Model::isEnabled(HWND handle) {
    Window* w = find(handle);
    return w && w->enabledFlag();
}

// Only dialogs are switched off and on here: the owner of a modal box while it runs.
bool Model::enableWindow(HWND handle, bool enable) {
    Window* w = find(handle);
    if (!w || !w->topLevel()) return false;
    bool wasDisabled = !w->enabledFlag();
    if (wasDisabled == !enable) return wasDisabled;
    w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    notify(handle, Change::Enabled);
    return wasDisabled;
}

void Model::userMinimized(HWND window, bool minimized) {
    Window* w = find(window);
    if (!w || w->minimized() == minimized) return;
    w->style = minimized ? (w->style | WS_MINIMIZE) : (w->style & ~WS_MINIMIZE);
    if (minimized && active_ == window) activateNext(window);
    if (!minimized) activate(window);
}

}  // namespace zarvo::standin

using zarvo::standin::model;

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    const zarvo::standin::rc::DialogTemplate* dialog = zarvo::standin::rc::findDialog(instance, templateName);
    if (!dialog || (parent && !model().find(parent))) return nullptr;
    return model().createDialog(*dialog, parent, dialogProc, initParam);
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) { return model().showWindow(window, showCommand); }

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int /*cx*/, int /*cy*/, UINT flags) {
    return model().setWindowPos(window, insertAfter, x, y, flags | SWP_NOSIZE);
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) { return rect && model().windowRect(window, *rect); }

BOOL WINAPI DestroyWindow(HWND window) { return model().destroyWindow(window); }

BOOL WINAPI IsWindowVisible(HWND window) { return model().isVisible(window); }

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = '\0';
    HWND item = model().dialogItem(dialog, id);
    return item ? static_cast<UINT>(model().send(item, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer))) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = model().dialogItem(dialog, id);
    if (item) model().send(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return item != nullptr;
}

int WINAPI GetSystemMetrics(int index) { return model().systemMetric(index); }

BOOL describeDialogItem(HWND dialog, int id, LPCSTR name, int descriptionId) {
    HWND control = model().dialogItem(dialog, id);
    return control && model().describe(control, name ? name : "", descriptionId ? model().dialogItem(dialog, descriptionId) : nullptr);
}

}  // extern "C"
