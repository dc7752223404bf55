// The headless model behind the stand-in: windows, controls, dialogs, the dialog manager, focus and the queue.
#include "model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "resources.h"

namespace zarvo::standin {

namespace {

// Win32's MulDiv: a * b / c, rounded half away from zero.
int mulDiv(int a, int b, int c) {
    // The product is formed in 64 bits, so large factors do not overflow before the division. Half
    // of c is added away from zero: 7 * 6 / 4 gives (42 + 2) / 4 = 11 for 10.5, and -7 gives -11.
    // This needs a positive c.
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / c);
}

ControlKind kindOfClass(const std::string& className) {
    if (className == "BUTTON") return ControlKind::Button;
    if (className == "EDIT") return ControlKind::Edit;
    if (className == "STATIC") return ControlKind::Static;
    return ControlKind::Other;
}

bool isPushButton(const Window& w) {
    return w.kind == ControlKind::Button && (w.buttonType() == BS_PUSHBUTTON || w.buttonType() == BS_DEFPUSHBUTTON);
}

bool isRadioButton(const Window& w) {
    return w.kind == ControlKind::Button && (w.buttonType() == BS_RADIOBUTTON || w.buttonType() == BS_AUTORADIOBUTTON);
}

bool hasCheckState(const Window& w) {
    if (w.kind != ControlKind::Button) return false;
    switch (w.buttonType()) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return true;
    default:
        return false;
    }
}

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00400000));

// Headless stand-ins for what a display would report: one 1920 by 1080 screen with a 40-pixel taskbar.
int headlessMetric(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return 1920;
    case SM_CYFULLSCREEN: return 1040 - 22;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // A maximised window's sizing borders hang off the work area's edges.
    case SM_CXMAXIMIZED: return 1920 + 16;
    case SM_CYMAXIMIZED: return 1040 + 16;
    default: return 0;
    }
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The model's own message box: its buttons and what Esc or the close box count as.
struct MessageBoxButtons {
    std::vector<std::pair<int, const char*>> buttons;
    int cancelAs = 0;  // 0: Esc does nothing
};

// The table serves twice: messageBox lays out the buttons from it, and messageBoxProc rebuilds it
// from the flags to tell which command ids close the box.
MessageBoxButtons buttonsFor(UINT flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}, 0};
    case MB_YESNOCANCEL: return {{{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    case MB_YESNO: return {{{IDYES, "&Yes"}, {IDNO, "&No"}}, 0};
    case MB_RETRYCANCEL: return {{{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}, IDCANCEL};
    default: return {{{IDOK, "OK"}}, IDOK};  // a box with only OK closes with OK on Esc
    }
}

INT_PTR CALLBACK messageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    Model& model = Model::get();
    if (message == WM_INITDIALOG) {
        // The MB_ flags arrive as the dialog's initParam. They are kept in userData because later
        // messages do not carry them.
        if (Window* w = model.find(box)) w->userData = lParam;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Window* w = model.find(box);
    if (!w) return FALSE;
    MessageBoxButtons buttons = buttonsFor(static_cast<UINT>(w->userData));
    int id = LOWORD(wParam);
    for (const auto& [buttonId, label] : buttons.buttons) {
        if (buttonId == id) {
            model.endDialog(box, id);
            return TRUE;
        }
    }
    // Reached when Esc or the close box sends IDCANCEL and the box has no Cancel button. With only
    // OK it ends as IDOK; with Yes and No, cancelAs is 0 and the box stays open.
    if (id == IDCANCEL && buttons.cancelAs != 0) model.endDialog(box, buttons.cancelAs);
    return TRUE;
}

}  // namespace

HINSTANCE programModule() { return kModule; }

// ---- Headless defaults of the peer ----

BaseUnits Peer::dialogBaseUnits(const std::string& /*face*/, int points) {
    // A size of zero or less means no font was given. Otherwise 10 points, for example, give 8 by
    // 16: 6 * 10 / 8 is 7.5, rounded up, and 13 * 10 / 8 is 16.25. The lower bound of 1 keeps tiny
    // sizes from giving units of zero.
    if (points <= 0) return {8, 16};  // the system font
    // 8-point MS Sans Serif at 96 dots per inch gives 6 by 13; other sizes scale with it.
    return {std::max(1, mulDiv(6, points, 8)), std::max(1, mulDiv(13, points, 8))};
}

FrameSize Peer::frameSize(DWORD style, DWORD exStyle, bool menuBar) {
    auto metric = [](int index) { return Model::get().systemMetric(index); };
    FrameSize frame;
    int border = 0;
    if (style & WS_THICKFRAME) border = metric(SM_CXFIXEDFRAME) + 4;
    else if ((style & (WS_DLGFRAME | WS_BORDER)) || (style & DS_MODALFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) border = metric(SM_CXFIXEDFRAME);
    frame.left = frame.right = frame.bottom = border;
    // The caption test compares the whole mask, because WS_CAPTION includes WS_BORDER and a plain
    // border must not count as a title bar. With the headless metrics a modal frame with caption
    // and menu gets 3 + 22 + 20 = 45 pixels on top.
    frame.top = border + ((style & WS_CAPTION) == WS_CAPTION ? metric(SM_CYCAPTION) : 0) + (menuBar ? metric(SM_CYMENU) : 0);
    return frame;
}

RECT Peer::workArea() {
    Model& model = Model::get();
    return {0, 0, model.systemMetric(SM_CXSCREEN), model.systemMetric(SM_CYSCREEN) - 40};
}

bool Peer::textFits(const Window& edit, const std::string& text) {
    // An estimate that gives each character the dialog's base width. A 60-pixel field at width 6
    // has room for 54 pixels, so nine characters fit and ten do not. editInsert asks this for
    // fields without ES_AUTOHSCROLL.
    int charWidth = 6;
    if (Window* dialog = Model::get().find(edit.parent)) charWidth = std::max(1, dialog->baseX);
    // The border and the edit's own margins take three pixels on each side.
    int room = (edit.rect.right - edit.rect.left) - 6;
    return static_cast<int>(text.size()) * charWidth <= room;
}

// Headless, the answer comes from modalHook, which may set chosenFile in the loop record. Without
// a hook or a choice the result is empty, which openFileName takes as cancelled. The filter index
// of 0 makes it leave the caller's nFilterIndex as it was.
std::optional<FileDialogAnswer> Peer::openFileDialog(const FileDialogRequest& request) {
    Model& model = Model::get();
    ModalLoop loop;
    loop.kind = ModalKind::FileDialog;
    loop.owner = request.owner;
    loop.title = request.title.empty() ? "Open" : request.title;
    loop.fileDialog = &request;
    if (model.modalHook) model.modalHook(loop);
    if (!loop.chosenFile) return std::nullopt;
    return FileDialogAnswer{*loop.chosenFile, 0};
}

namespace {

class HeadlessPeer : public Peer {
public:
    bool waitForInput() override {
        Model& model = Model::get();
        // True makes retrieve look through its queues again. False, or no hook, lets it give up
        // with Nothing once no message is pending, and that closes a modal loop.
        return model.idleHook && model.idleHook();
    }
    std::optional<int> systemMetric(int index) override { return headlessMetric(index); }
    void modalStarted(ModalLoop& loop) override {
        Model& model = Model::get();
        if (model.modalHook) model.modalHook(loop);
    }
};

}  // namespace

// ---- Model ----

Model& Model::get() {
    static Model model;
    return model;
}

Model::Model() : headless_(std::make_unique<HeadlessPeer>()) { peer_ = headless_.get(); }

Peer& Model::headlessPeer() { return *headless_; }

void Model::setPeer(Peer* peer) { peer_ = peer ? peer : headless_.get(); }

// Windows go without WM_DESTROY and without a notice to the peer. nextHandle_ and clock_ run on,
// so a handle from before the reset is not given out again for something new. A peer set with
// setPeer has to be set again afterwards.
void Model::reset() {
    // A fresh process: nothing is told, everything is simply gone.
    windows_.clear();
    graveyard_.clear();
    menus_.clear();
    icons_.clear();
    active_ = nullptr;
    posted_.clear();
    input_.clear();
    quit_ = false;
    quitCode_ = 0;
    modifiers_ = 0;
    lastKeyTime_ = 0;
    lastKeyCharacter_ = 0;
    callDepth_ = 0;
    modalHook = nullptr;
    idleHook = nullptr;
    metricOverrides.clear();
    messageBoxes.clear();
    fileDialogs.clear();
    dryWaits = 0;
    dryModalLoops = 0;
    headless_ = std::make_unique<HeadlessPeer>();
    peer_ = headless_.get();
}

// Overrides win over the peer, and a peer that gives no value falls back to the headless figures,
// which answer 0 for an index they do not know.
int Model::systemMetric(int index) {
    if (auto found = metricOverrides.find(index); found != metricOverrides.end()) return found->second;
    if (std::optional<int> value = peer_->systemMetric(index)) return *value;
    return headlessMetric(index);
}

HWND Model::newWindowHandle() {
    nextHandle_ += 4;
    return reinterpret_cast<HWND>(nextHandle_);
}

void Model::notify(HWND handle, Change what) { peer_->changed(handle, what); }

// The pointer outlives destroyWindow until the next sweep, but does not tell that its window is
// gone. Code that has sent a message therefore looks the window up again by handle before it goes
// on.
Window* Model::find(HWND handle) {
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

Window* Model::topLevelOf(HWND handle) {
    Window* w = find(handle);
    while (w && !w->topLevel()) w = find(w->parent);
    return w;
}

std::vector<HWND> Model::topLevelWindows() const {
    std::vector<HWND> result;
    for (const auto& [handle, window] : windows_) {
        if (window->topLevel()) result.push_back(handle);
    }
    return result;
}

// The walk stops at the first top-level window, so an owned dialog does not count as a descendant
// of its owner, and a window is not its own descendant.
bool Model::isDescendant(HWND ancestor, HWND handle) {
    for (Window* w = find(handle); w && !w->topLevel(); w = find(w->parent)) {
        if (w->parent == ancestor) return true;
    }
    return false;
}

HWND Model::dialogItem(HWND dialog, int id) {
    Window* d = find(dialog);
    if (!d) return nullptr;
    for (HWND child : d->children) {
        if (Window* c = find(child); c && c->id == id) return child;
    }
    return nullptr;
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height. At 6
// by 13 a 50 by 14 button becomes 75 by 23 pixels, as 14 * 13 / 8 is 22.75. An unknown dialog is
// measured with 6 by 13 too.
RECT Model::mapDialogRect(HWND dialog, RECT units) {
    Window* d = find(dialog);
    int bx = d ? d->baseX : 6, by = d ? d->baseY : 13;
    return {mulDiv(units.left, bx, 4), mulDiv(units.top, by, 8), mulDiv(units.right, bx, 4), mulDiv(units.bottom, by, 8)};
}

// Builds the whole dialog before the program hears of it: window, menu, size and position, then
// the controls, then the Created notice and WM_INITDIALOG. It returns null when the template's
// menu cannot be found or when the window is gone by the end.
HWND Model::createDialog(const rc::DialogTemplate& t, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    Window* ownerWindow = owner ? topLevelOf(owner) : nullptr;
    HWND handle = newWindowHandle();
    auto dialog = std::make_unique<Window>();
    Window* d = dialog.get();
    d->handle = handle;
    d->kind = ControlKind::Dialog;
    d->className = t.className.empty() ? "#32770" : t.className;
    d->text = t.caption;
    d->style = t.style & ~(WS_VISIBLE | WS_CHILD);  // shown at the end, when the template asks for it
    d->exStyle = t.exStyle;
    d->owner = ownerWindow ? ownerWindow->handle : nullptr;
    d->dialogProc = dialogProc;
    d->templateName = t.name;
    d->units = {t.x, t.y, t.x + t.cx, t.y + t.cy};
    if (t.style & DS_SETFONT) {
        d->fontFace = t.fontFace;
        d->fontPoints = t.fontPoints;
    }
    BaseUnits units = peer_->dialogBaseUnits(d->fontFace, d->fontPoints);
    d->baseX = units.x;
    d->baseY = units.y;
    if (t.menu) {
        const rc::MenuTemplate* menu = Resources::get().menu(*t.menu);
        // Nothing is in windows_ yet, so giving up here leaves no half-made window behind.
        if (!menu) return nullptr;
        d->menu = loadMenu(*menu);
        // menuChanged finds the window to notify through this link back from the bar.
        findMenu(d->menu)->window = handle;
    }
    d->client = {mulDiv(t.cx, units.x, 4), mulDiv(t.cy, units.y, 8)};
    // The template sizes the client area, so the frame is added around it. This has to come after
    // the menu is loaded, because a menu bar makes the top of the frame higher.
    FrameSize frame = peer_->frameSize(d->style, d->exStyle, d->menu != nullptr);
    d->clientOffset = {frame.left, frame.top};
    int outerWidth = d->client.cx + frame.left + frame.right;
    int outerHeight = d->client.cy + frame.top + frame.bottom;
    RECT work = peer_->workArea();
    int x, y;
    if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
        // Both flags centre the dialog on the work area, not on the owner or the mouse: 300 pixels
        // wide on a 1920-pixel screen, it starts at (1920 - 300) / 2 = 810.
        x = work.left + (work.right - work.left - outerWidth) / 2;
        y = work.top + (work.bottom - work.top - outerHeight) / 2;
    } else {
        x = mulDiv(t.x, units.x, 4);
        y = mulDiv(t.y, units.y, 8);
        // Without an absolute position the template counts from the owner's client area.
        if (ownerWindow && !(t.style & DS_ABSALIGN)) {
            POINT origin = clientOrigin(ownerWindow->handle);
            x += origin.x;
            y += origin.y;
        }
    }
    // A new dialog is kept on the work area where it fits.
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - outerWidth));
    // As for x, the outer max wins when the dialog is larger than the work area: the top left
    // corner stays on it and the far side hangs over.
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - outerHeight));
    d->rect = {x, y, x + outerWidth, y + outerHeight};
    windows_.emplace(handle, std::move(dialog));

    for (const rc::ControlTemplate& c : t.controls) {
        HWND childHandle = newWindowHandle();
        auto child = std::make_unique<Window>();
        child->handle = childHandle;
        child->className = c.className;
        child->kind = kindOfClass(c.className);
        child->id = c.id;
        child->style = c.style | WS_CHILD;
        child->exStyle = c.exStyle;
        child->parent = handle;
        child->units = {c.x, c.y, c.x + c.cx, c.y + c.cy};
        int left = mulDiv(c.x, units.x, 4), top = mulDiv(c.y, units.y, 8);
        // Position and size are scaled separately and then added, so controls of equal size in
        // units come out equal in pixels wherever they stand. Scaling the right edge itself could
        // differ by a pixel through rounding.
        child->rect = {left, top, left + mulDiv(c.cx, units.x, 4), top + mulDiv(c.cy, units.y, 8)};
        child->text = c.text;
        if (child->kind == ControlKind::Edit) {
            if (child->style & ES_UPPERCASE) child->text = upperCase(child->text);
            else if (child->style & ES_LOWERCASE) child->text = lowerCase(child->text);
        }
        // The children keep the template's order, which dialogItem, nextTabStop and groupOf depend
        // on.
        find(handle)->children.push_back(childHandle);
        windows_.emplace(childHandle, std::move(child));
    }
    notify(handle, Change::Created);

    HWND firstTab = firstTabStop(handle);
    LRESULT focusDefault = send(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), initParam);
    // The procedure has run program code and may have destroyed the dialog, so it is looked up
    // again before d is used.
    d = find(handle);
    if (!d || d->destroying) return nullptr;
    // TRUE from WM_INITDIALOG leaves the focus to the dialog manager: the first tab stop, text selected.
    if (focusDefault && firstTab && find(firstTab)) {
        d->focus = firstTab;
        d->selectOnActivate = true;
        notify(handle, Change::Focus);
    }
    if (t.style & WS_VISIBLE) showWindow(handle, SW_SHOWNORMAL);
    return find(handle) ? handle : nullptr;
}

// Sends WM_DESTROY down the tree, a window before its children. The destroying mark is set first,
// so that a handler calling destroyWindow on the same window is turned away and activate no longer
// accepts it. The child list is copied because a handler may change it while the loop runs.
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

// Takes a window down in a fixed order: owned windows, hiding and passing on the activation,
// WM_DESTROY, the Destroyed notice, then removal from windows_. Until that last step the handle
// still works, so handlers and the view can ask about the window. False means an unknown handle or
// one already being destroyed.
bool Model::destroyWindow(HWND handle) {
    Window* w = find(handle);
    if (!w || w->destroying) return false;
    if (w->topLevel()) {
        // Owned windows go first.
        for (HWND other : topLevelWindows()) {
            if (Window* o = find(other); o && o->owner == handle) destroyWindow(other);
        }
        w = find(handle);
        if (!w) return true;
        if (w->visibleFlag()) {
            w->style &= ~WS_VISIBLE;
            notify(handle, Change::Visible);
            // activateNext prefers the owner of the window that leaves, so it has to run while
            // that window can still be looked up.
            if (active_ == handle) activateNext(handle);
        }
    }
    // WM_DESTROY reaches the window first and then its controls, which all still exist meanwhile.
    sendDestroy(handle);
    if (!find(handle)) return true;
    notify(handle, Change::Destroyed);
    HWND parent = find(handle)->parent;
    destroyTree(handle);
    if (Window* p = find(parent)) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), handle), p->children.end());
        // With the stale handle cleared, activate sees that no focus is remembered and picks the
        // first tab stop again.
        if (Window* top = topLevelOf(parent); top && top->focus && !find(top->focus)) top->focus = nullptr;
    }
    // Messages still queued for a window that is gone are dropped with it.
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [this](const MSG& m) { return m.hwnd && !find(m.hwnd); }),
                  posted_.end());
    return true;
}

// Children go before their parent. The loop can go on using w->children because forget moves a
// Window to the graveyard instead of freeing it, and no child list is changed here.
void Model::destroyTree(HWND handle) {
    Window* w = find(handle);
    if (!w) return;
    for (HWND child : w->children) destroyTree(child);
    if (w->menu) destroyMenu(w->menu);
    if (w->systemMenu) destroyMenu(w->systemMenu);
    forget(handle);
}

// The Window is set aside, not freed, because code further up the stack may still hold a pointer
// to it. From here on find no longer knows the handle. The memory goes when retrieve calls sweep
// at call depth 0.
void Model::forget(HWND handle) {
    auto found = windows_.find(handle);
    if (found == windows_.end()) return;
    graveyard_.push_back(std::move(found->second));
    windows_.erase(found);
    if (active_ == handle) active_ = nullptr;
}

void Model::sweep() { graveyard_.clear(); }

// ---- Messages to windows ----

LRESULT Model::send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return callProcedure(handle, message, wParam, lParam);
}

// Routes by kind. As the window is known to exist here, the procedures it calls use their first
// find without a null check, so they should be entered through this method.
LRESULT Model::callProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    if (!w) return 0;
    switch (w->kind) {
    case ControlKind::Dialog: return dialogProcedure(handle, message, wParam, lParam);
    case ControlKind::Edit: return editProcedure(handle, message, wParam, lParam);
    case ControlKind::Button: return buttonProcedure(handle, message, wParam, lParam);
    case ControlKind::Static: return staticProcedure(handle, message, wParam, lParam);
    case ControlKind::Other: break;
    }
    return defaultProcedure(handle, message, wParam, lParam);
}

// The program's procedure is asked first. Its result is passed back just for WM_INITDIALOG; for
// other messages nonzero ends the matter with 0, and zero goes on to the default handling.
// callDepth_ is raised around the call so that a retrieve inside it does not free windows that
// code further up still points to.
LRESULT Model::dialogProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    INT_PTR handled = 0;
    if (w->dialogProc) {
        ++callDepth_;
        handled = w->dialogProc(handle, message, wParam, lParam);
        --callDepth_;
    }
    if (message == WM_INITDIALOG) return handled;
    if (handled || !find(handle)) return 0;
    return defaultDialogProcedure(handle, message, wParam, lParam);
}

LRESULT Model::defaultDialogProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: {
        // Closing a dialog is its Cancel command, delivered through the queue.
        HWND cancel = dialogItem(handle, IDCANCEL);
        if (cancel && !isEnabled(cancel)) {
            peer_->beep();
            return 0;
        }
        // The command arrives after the WM_CLOSE handling has returned. A dialog without a Cancel
        // button gets it as well, with a null control handle.
        post(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        return MAKELONG(defaultButtonId(handle), DC_HASDEFID);
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

LRESULT Model::defaultProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    if (!w) return 0;
    switch (message) {
    case WM_SETTEXT:
        setText(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || lParam == 0) return 0;
        // wParam is the buffer size with the NUL. A size of 4 and the text Hello copy Hel, add the
        // NUL and return 3.
        std::size_t count = std::min(w->text.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
        if (!w->topLevel()) return 0;
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        notify(handle, Change::Icon);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
    case WM_CLOSE:
        if (w->topLevel()) destroyWindow(handle);
        return 0;
    case WM_SYSCOMMAND:
        // A control hands the command to its dialog through send, so the dialog procedure sees it
        // before it has any effect.
        if (w->topLevel()) systemCommand(handle, wParam, lParam);
        else if (Window* top = topLevelOf(handle)) send(top->handle, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the key was typed in.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            // Bit 29 of lParam is set while Alt is down. The close goes out as SC_CLOSE and from
            // there as WM_CLOSE, so the dialog procedure can catch it at either step.
            if (Window* top = topLevelOf(handle)) send(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt+Space opens the system menu.
        if (wParam == ' ') {
            if (Window* top = topLevelOf(handle)) send(top->handle, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        }
        return 0;
    default:
        return 0;
    }
}

void Model::systemCommand(HWND handle, WPARAM command, LPARAM lParam) {
    // Windows keeps the low four bits of the command for itself, so they are masked off before
    // comparing: 0xF012 counts as SC_MOVE, which is 0xF010.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        send(handle, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        if (Window* w = find(handle); w && (w->style & WS_MINIMIZEBOX)) showWindow(handle, SW_MINIMIZE);
        break;
    case SC_RESTORE:
        showWindow(handle, SW_RESTORE);
        break;
    case SC_MOVE:
        peer_->startMove(handle);
        break;
    case SC_KEYMENU:
        if (lParam == ' ') {
            // Brought up to date just before it is shown, so the greyed items match the window's
            // state at this moment. Nothing happens if the window has no system menu yet.
            refreshSystemMenu(handle);
            peer_->showSystemMenu(handle);
        }
        break;
    default:
        break;  // the program's own items, and the ones a fixed-size window has no use for
    }
}

// Replaces the whole text and puts an edit's caret at the start. No EN_CHANGE is sent from here:
// editProcedure adds it for WM_SETTEXT, while a direct call changes the text without the parent
// hearing of it.
void Model::setText(HWND handle, const std::string& text) {
    Window* w = find(handle);
    if (!w) return;
    std::string value = text;
    if (w->kind == ControlKind::Edit) {
        if (w->style & ES_UPPERCASE) value = upperCase(value);
        else if (w->style & ES_LOWERCASE) value = lowerCase(value);
    }
    w->text = value;
    notify(handle, Change::Text);
    if (w->kind == ControlKind::Edit) {
        w->anchor = w->caret = 0;
        w->undoText.clear();
        notify(handle, Change::Selection);
    }
}

// The parent's handler runs before this returns and may destroy the control, so callers do this
// last or look the control up again afterwards.
void Model::notifyParent(HWND control, WORD code) {
    Window* w = find(control);
    if (!w || !w->parent) return;
    send(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

// ---- Edit controls ----

LRESULT Model::editProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    switch (message) {
    case WM_SETTEXT:
        // An edit reports every write of its text, even one that changes nothing.
        setText(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        notifyParent(handle, EN_CHANGE);
        return TRUE;
    case WM_GETDLGCODE:
        // These answers steer the dialog manager: DLGC_WANTARROWS keeps isDialogMessage from using
        // the arrows to move within the group, and DLGC_HASSETSEL lets focusControl and activate
        // select the whole text.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR:
        editChar(handle, static_cast<char>(wParam));
        return 0;
    case WM_KEYDOWN:
        editKey(handle, wParam);
        return 0;
    case WM_LBUTTONDOWN: {
        setFocus(handle);
        w = find(handle);
        if (!w) return 0;
        int charWidth = std::max(1, topLevelOf(handle) ? topLevelOf(handle)->baseX : 6);
        // Half a character is added so that the click picks the nearer gap. At width 6, x = 20
        // gives (20 - 3 + 3) / 6 = 3, the place after the third character. The cast to short keeps
        // points left of the field negative, and the clamp makes them 0.
        int at = std::clamp((static_cast<short>(LOWORD(lParam)) - 3 + charWidth / 2) / charWidth, 0, static_cast<int>(w->text.size()));
        editSetSelection(handle, at, at);
        return 0;
    }
    case EM_GETSEL: {
        DWORD start = static_cast<DWORD>(w->selectionStart()), end = static_cast<DWORD>(w->selectionEnd());
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // The packed result has 16 bits for each end, so a position above 65535 gives -1. The two
        // pointers, where given, have the full values by then.
        return (start > 0xFFFF || end > 0xFFFF) ? -1 : MAKELONG(start, end);
    }
    case EM_SETSEL: {
        int length = static_cast<int>(w->text.size());
        int start = static_cast<int>(static_cast<LONG>(wParam)), end = static_cast<int>(static_cast<LONG>(lParam));
        if (start == -1) {
            editSetSelection(handle, w->caret, w->caret);  // -1 removes the selection
            return 0;
        }
        // A negative end means the end of the text, so 0 and -1 select everything. The start
        // becomes the anchor and the end the caret.
        if (end < 0 || end > length) end = length;
        editSetSelection(handle, std::clamp(start, 0, length), end);
        return 0;
    }
    case EM_REPLACESEL:
        editInsert(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case EM_LIMITTEXT:
        w->textLimit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return w->textLimit;
    case WM_COPY:
        if (w->selectionStart() != w->selectionEnd() && !(w->style & ES_PASSWORD)) {
            peer_->setClipboardText(w->text.substr(w->selectionStart(), w->selectionEnd() - w->selectionStart()));
        }
        return 0;
    case WM_CUT:
        send(handle, WM_COPY, 0, 0);
        [[fallthrough]];
    case WM_CLEAR:
        w = find(handle);
        if (w && !(w->style & ES_READONLY) && w->selectionStart() != w->selectionEnd()) {
            editReplace(handle, w->selectionStart(), w->selectionEnd(), "");
        }
        return 0;
    case WM_PASTE:
        if (!(w->style & ES_READONLY)) editInsert(handle, peer_->clipboardText());
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (w->style & ES_READONLY) return FALSE;
        // Copied, because editReplace overwrites undoText with the present text. That makes undo
        // its own reverse: after ab became abc, one undo gives ab and the next gives abc again.
        std::string previous = w->undoText;
        if (previous == w->text) return FALSE;
        editReplace(handle, 0, static_cast<int>(w->text.size()), previous);
        if (Window* again = find(handle)) editSetSelection(handle, 0, static_cast<int>(again->text.size()));
        return TRUE;
    }
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

void Model::editSetSelection(HWND edit, int anchor, int caret) {
    Window* w = find(edit);
    if (!w) return;
    int length = static_cast<int>(w->text.size());
    w->anchor = std::clamp(anchor, 0, length);
    w->caret = std::clamp(caret, 0, length);
    notify(edit, Change::Selection);
}

// Typing, deleting, pasting and undo change the text through here, so the old text is saved for
// undo in this one place. Both ends must lie in the text, with from not above to; the caret ends
// behind the new part. EN_CHANGE goes last, when text and caret agree again, since the parent's
// handler may read or write the field.
void Model::editReplace(HWND edit, int from, int to, const std::string& with) {
    Window* w = find(edit);
    if (!w) return;
    w->undoText = w->text;
    w->text.replace(from, to - from, with);
    w->anchor = w->caret = from + static_cast<int>(with.size());
    notify(edit, Change::Text);
    notify(edit, Change::Selection);
    notifyParent(edit, EN_CHANGE);
}

// Puts typed or pasted text in place of the selection, cut down to what the field takes: up to the
// first line break, digits under ES_NUMBER, the letter case, the limit, the visible width. False
// means nothing was put in or removed.
bool Model::editInsert(HWND edit, const std::string& typed) {
    Window* w = find(edit);
    if (!w || (w->style & ES_READONLY)) return false;
    std::string text;
    for (char c : typed) {
        if (c == '\r' || c == '\n') break;  // one line: a pasted text ends at its first line break
        // One wrong character refuses the whole text, not just itself: pasting 12a leaves the
        // field as it was, with a beep.
        if (w->style & ES_NUMBER && !std::isdigit(static_cast<unsigned char>(c))) {
            peer_->beep();
            return false;
        }
        text += c;
    }
    if (w->style & ES_UPPERCASE) text = upperCase(text);
    else if (w->style & ES_LOWERCASE) text = lowerCase(text);
    int from = w->selectionStart(), to = w->selectionEnd();
    std::string kept = w->text.substr(0, from) + w->text.substr(to);
    // The selection is about to go, so its characters count as room. With a limit of 5, the text
    // abcd and cd selected, kept is ab and three characters may come in. The comparison comes
    // first because the unsigned subtraction would wrap if the text is already over the limit.
    std::size_t room = w->textLimit > static_cast<int>(kept.size()) ? w->textLimit - kept.size() : 0;
    if (text.size() > room) text.resize(room);
    // Without ES_AUTOHSCROLL a field takes no more than fits in its width.
    if (!(w->style & ES_AUTOHSCROLL)) {
        while (!text.empty() && !peer_->textFits(*w, kept.substr(0, from) + text + kept.substr(from))) text.pop_back();
    }
    // With a selection an empty text still goes through and deletes what is selected, as
    // EM_REPLACESEL with an empty string asks. Without one there is nothing to do, and the beep
    // tells that the typed text was refused.
    if (text.empty() && from == to) {
        if (!typed.empty()) peer_->beep();
        return false;
    }
    editReplace(edit, from, to, text);
    return true;
}

// Ctrl with a letter arrives as a control character, 1 for A to 26 for Z, and some of these become
// messages to the field. Those messages check ES_READONLY where they change text; backspace edits
// directly and so checks it here.
void Model::editChar(HWND edit, char c) {
    Window* w = find(edit);
    if (!w) return;
    switch (c) {
    case 0x01:  // Ctrl+A
        editSetSelection(edit, 0, static_cast<int>(w->text.size()));
        return;
    case 0x03:  // Ctrl+C
        send(edit, WM_COPY, 0, 0);
        return;
    case 0x16:  // Ctrl+V
        send(edit, WM_PASTE, 0, 0);
        return;
    case 0x18:  // Ctrl+X
        send(edit, WM_CUT, 0, 0);
        return;
    case 0x1A:  // Ctrl+Z
        send(edit, WM_UNDO, 0, 0);
        return;
    case '\b':
        if (w->style & ES_READONLY) return;
        if (w->selectionStart() != w->selectionEnd()) editReplace(edit, w->selectionStart(), w->selectionEnd(), "");
        else if (w->caret > 0) editReplace(edit, w->caret - 1, w->caret, "");
        return;
    default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return;
        editInsert(edit, std::string(1, c));
    }
}

void Model::editKey(HWND edit, WPARAM virtualKey) {
    Window* w = find(edit);
    if (!w) return;
    bool shift = modifiers_ & kShift;
    int length = static_cast<int>(w->text.size());
    // With Shift held the anchor stays and the selection grows or shrinks with the caret;
    // otherwise both land on the same place, which clears it.
    auto moveTo = [&](int caret) { editSetSelection(edit, shift ? w->anchor : caret, caret); };
    switch (virtualKey) {
    case VK_DELETE:
        if (w->style & ES_READONLY) return;
        if (shift) send(edit, WM_CUT, 0, 0);
        else if (w->selectionStart() != w->selectionEnd()) editReplace(edit, w->selectionStart(), w->selectionEnd(), "");
        else if (w->caret < length) editReplace(edit, w->caret, w->caret + 1, "");
        return;
    case VK_INSERT:
        if (modifiers_ & kControl) send(edit, WM_COPY, 0, 0);
        else if (shift) send(edit, WM_PASTE, 0, 0);
        return;
    case VK_LEFT:
        // Without Shift, an arrow key first collapses a selection to its edge on that side and
        // does not step any further.
        if (!shift && w->selectionStart() != w->selectionEnd()) moveTo(w->selectionStart());
        else moveTo(std::max(0, w->caret - 1));
        return;
    case VK_RIGHT:
        if (!shift && w->selectionStart() != w->selectionEnd()) moveTo(w->selectionEnd());
        else moveTo(std::min(length, w->caret + 1));
        return;
    case VK_HOME:
        moveTo(0);
        return;
    case VK_END:
        moveTo(length);
        return;
    default:
        return;
    }
}

// ---- Buttons and statics ----

LRESULT Model::buttonProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(handle);
    bool groupBox = w->buttonType() == BS_GROUPBOX;
    switch (message) {
    case WM_GETDLGCODE:
        // Answering as a static keeps moveInGroup from landing on a group box when the arrow keys
        // move the focus.
        if (groupBox) return DLGC_STATIC;
        if (isRadioButton(*w)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (w->buttonType() == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (w->buttonType() == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case BM_GETCHECK:
        return hasCheckState(*w) ? w->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (hasCheckState(*w)) {
            UINT check = static_cast<UINT>(wParam) & 3;
            // Indeterminate exists for the two three-state types; the other buttons take it as
            // checked.
            if (check == BST_INDETERMINATE && w->buttonType() != BS_3STATE && w->buttonType() != BS_AUTO3STATE) check = BST_CHECKED;
            if (w->check != check) {
                w->check = check;
                notify(handle, Change::Check);
            }
        }
        return 0;
    case BM_GETSTATE:
        return (hasCheckState(*w) ? w->check : 0) | (w->pushed ? BST_PUSHED : 0) | (focus() == handle ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if (w->pushed != (wParam != 0)) {
            w->pushed = wParam != 0;
            notify(handle, Change::Pushed);
        }
        return 0;
    case BM_CLICK:
        // As a mouse click would: pressed, released over the button.
        if (!isEnabled(handle) || groupBox) return 0;
        // An lParam of 0 is the point 0, 0, which the test on release finds inside any button with
        // a width and a height, so the pair ends in clickButton.
        send(handle, WM_LBUTTONDOWN, 0, 0);
        send(handle, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (groupBox) return 0;
        setFocus(handle);
        if (Window* again = find(handle); again && !again->pushed) {
            again->pushed = true;
            notify(handle, Change::Pushed);
        }
        return 0;
    case WM_LBUTTONUP: {
        // A release without a press on this button does nothing. The pushed mark is cleared before
        // clickButton, because the parent's handler may run a whole modal loop, and the button
        // would stay down behind it.
        if (!w->pushed) return 0;
        w->pushed = false;
        notify(handle, Change::Pushed);
        int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        // Released outside the button, the press is given up. The casts to short keep points to
        // the left of it or above it negative.
        if (x >= 0 && y >= 0 && x < w->rect.right - w->rect.left && y < w->rect.bottom - w->rect.top) clickButton(handle);
        return 0;
    }
    case WM_KEYDOWN:
        // Space presses on the way down and clicks on the way up. A held key repeats WM_KEYDOWN,
        // and the pushed test ignores the repeats.
        if (wParam == VK_SPACE && !groupBox && !w->pushed) {
            w->pushed = true;
            notify(handle, Change::Pushed);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && w->pushed) {
            w->pushed = false;
            notify(handle, Change::Pushed);
            clickButton(handle);
        }
        return 0;
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

void Model::clickButton(HWND button) {
    Window* w = find(button);
    if (!w) return;
    // An auto button changes its own state first; the parent hears of the click afterwards.
    switch (w->buttonType()) {
    case BS_AUTOCHECKBOX:
        send(button, BM_SETCHECK, w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Goes round from unchecked, 0, to checked, 1, to indeterminate, 2, and back to 0.
        send(button, BM_SETCHECK, (w->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        for (HWND other : groupOf(button)) {
            // The other radio buttons of the group are cleared before this one is set, so the view
            // is not told of two checked at once.
            if (Window* o = find(other); o && other != button && isRadioButton(*o)) send(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        send(button, BM_SETCHECK, BST_CHECKED, 0);
        break;
    default:
        break;
    }
    notifyParent(button, BN_CLICKED);
}

LRESULT Model::staticProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_STATIC;
    return defaultProcedure(handle, message, wParam, lParam);
}

// ---- Focus, activation, visibility, geometry ----

HWND Model::focus() {
    // Each dialog remembers its own focused control, and the one in the active window counts. If
    // there is none, or it is gone, the active window itself is the answer and so gets the keys;
    // with no active window the result is null.
    Window* active = find(active_);
    if (!active) return nullptr;
    if (active->focus && find(active->focus)) return active->focus;
    return active_;
}

// Returns what had the focus before, or null when the target is unknown or disabled. The choice is
// stored in the dialog even if activate turns the window down, for example while it is still
// hidden during WM_INITDIALOG, and counts once the window becomes active.
HWND Model::setFocus(HWND handle) {
    HWND previous = focus();
    if (!handle) {
        if (Window* active = find(active_)) {
            active->focus = nullptr;
            notify(active_, Change::Focus);
        }
        return previous;
    }
    Window* w = find(handle);
    Window* top = topLevelOf(handle);
    if (!w || !top || !w->enabledFlag()) return nullptr;
    if (top->focus != handle) {
        top->focus = handle;
        // An explicit choice of focus calls off a pending select-all, which belongs to a focus the
        // dialog manager picked.
        top->selectOnActivate = false;
        notify(top->handle, Change::Focus);
    }
    if (active_ != top->handle) activate(top->handle);
    return previous;
}

void Model::focusControl(HWND control, bool selectAll) {
    setFocus(control);
    if (selectAll && (dialogCode(control) & DLGC_HASSETSEL)) {
        if (Window* w = find(control)) editSetSelection(control, 0, static_cast<int>(w->text.size()));
    }
}

// Hidden, disabled, minimised and dying windows are turned down, so callers have to show, enable
// or restore a window before they activate it. For the window that is active already nothing
// happens and no notice goes out.
void Model::activate(HWND window) {
    Window* w = find(window);
    if (!w || !w->topLevel() || !w->visibleFlag() || !w->enabledFlag() || w->minimized() || w->destroying) return;
    if (active_ == window) return;
    active_ = window;
    if (!w->focus && w->kind == ControlKind::Dialog) {
        w->focus = firstTabStop(window);
        w->selectOnActivate = true;
    }
    if (w->selectOnActivate) {
        // The first time a dialog comes up, its focused field shows its whole text selected.
        w->selectOnActivate = false;
        if (w->focus && (dialogCode(w->focus) & DLGC_HASSETSEL)) {
            if (Window* f = find(w->focus)) editSetSelection(w->focus, 0, static_cast<int>(f->text.size()));
        }
    }
    notify(window, Change::Activated);
    notify(window, Change::Focus);
}

void Model::reactivate(HWND window) {
    // A box the view drew itself has gone: the view brings its owner forward again.
    if (!window || !find(window)) return;
    if (active_ == window) {
        notify(window, Change::Activated);
        notify(window, Change::Focus);
    } else {
        activate(window);
    }
}

// Finds a successor for a window that hides, minimises or is being destroyed: its owner if that is
// usable, else the last usable one in the order of topLevelWindows. active_ is cleared first, so
// it stays null when there is none.
void Model::activateNext(HWND leaving) {
    if (active_ == leaving) active_ = nullptr;
    Window* w = find(leaving);
    auto usable = [this, leaving](HWND h) {
        Window* c = find(h);
        return c && h != leaving && c->topLevel() && c->visibleFlag() && c->enabledFlag() && !c->minimized() && !c->destroying;
    };
    if (w && w->owner && usable(w->owner)) {
        activate(w->owner);
        return;
    }
    std::vector<HWND> tops = topLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (usable(*it)) {
            activate(*it);
            return;
        }
    }
}

// Returns whether the window was visible before, as ShowWindow does. A control just has its
// visible flag switched; minimising and activation are for top-level windows. A command that
// changes nothing sends no Visible or Minimized notice.
bool Model::showWindow(HWND handle, int command) {
    Window* w = find(handle);
    if (!w) return false;
    bool wasVisible = w->visibleFlag();
    if (!w->topLevel()) {
        bool show = command != SW_HIDE;
        if (show != wasVisible) {
            w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
            notify(handle, Change::Visible);
        }
        return wasVisible;
    }
    auto setMinimized = [&](bool minimized) {
        if (w->minimized() == minimized) return;
        w->style = minimized ? (w->style | WS_MINIMIZE) : (w->style & ~WS_MINIMIZE);
        notify(handle, Change::Minimized);
    };
    auto setVisible = [&](bool visible) {
        if (w->visibleFlag() == visible) return;
        w->style = visible ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
        notify(handle, Change::Visible);
    };
    switch (command) {
    case SW_HIDE:
        if (!wasVisible) return false;
        setVisible(false);
        if (active_ == handle) activateNext(handle);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        setVisible(true);
        setMinimized(true);
        if (active_ == handle) activateNext(handle);
        break;
    case SW_SHOWNA:
        setVisible(true);
        break;
    case SW_SHOWNOACTIVATE:
        setMinimized(false);
        setVisible(true);
        break;
    case SW_SHOW:
        setVisible(true);
        activate(handle);
        break;
    default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED (no window here can be maximised)
        // Restoring and showing come before activate, which refuses a minimised or hidden window.
        setMinimized(false);
        setVisible(true);
        activate(handle);
        break;
    }
    return wasVisible;
}

bool Model::setWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = find(handle);
    if (!w) return false;
    if (!(flags & SWP_NOZORDER) && w->topLevel()) {
        DWORD exStyle = w->exStyle;
        if (insertAfter == HWND_TOPMOST) exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST) exStyle &= ~WS_EX_TOPMOST;
        if (exStyle != w->exStyle) {
            w->exStyle = exStyle;
            notify(handle, Change::Topmost);
        }
    }
    bool moved = false;
    if (!(flags & SWP_NOMOVE)) {
        RECT current;
        windowRect(handle, current);
        // For a top-level window the stored rectangle is first brought up to what the peer
        // reports, so that the move keeps the real size. A control's rectangle is left alone,
        // since windowRect gives screen coordinates and the stored one counts from the dialog's
        // client area.
        if (w->topLevel()) w->rect = current;
        int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = {x, y, x + width, y + height};
        moved = true;
    }
    if (!(flags & SWP_NOSIZE)) {
        int width = std::max(0, cx), height = std::max(0, cy);
        if (w->topLevel()) {
            // The difference between outer and client size is the frame, which stays the same: 306
            // by 325 outside with a client area of 300 by 300, resized to 406 by 425, gives a
            // client area of 400 by 400.
            int frameX = (w->rect.right - w->rect.left) - w->client.cx, frameY = (w->rect.bottom - w->rect.top) - w->client.cy;
            w->client = {std::max(0, width - frameX), std::max(0, height - frameY)};
        }
        w->rect.right = w->rect.left + width;
        w->rect.bottom = w->rect.top + height;
        moved = true;
    }
    if (moved) notify(handle, Change::Geometry);
    if (flags & SWP_SHOWWINDOW) showWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) showWindow(handle, SW_HIDE);
    return true;
}

POINT Model::clientOrigin(HWND window) {
    Window* w = find(window);
    if (!w) return {};
    RECT outer;
    POINT origin;
    // A position the peer can give wins. Otherwise the stored rectangle is used, moved by the
    // frame offset that createDialog worked out.
    if (peer_->windowRect(window, outer, origin)) return origin;
    return {w->rect.left + w->clientOffset.x, w->rect.top + w->clientOffset.y};
}

bool Model::windowRect(HWND handle, RECT& rect) {
    Window* w = find(handle);
    if (!w) return false;
    if (w->topLevel()) {
        POINT origin;
        if (!peer_->windowRect(handle, rect, origin)) rect = w->rect;
        return true;
    }
    // Controls here sit directly in the dialog's client area.
    POINT origin = clientOrigin(topLevelOf(handle)->handle);
    rect = {origin.x + w->rect.left, origin.y + w->rect.top, origin.x + w->rect.right, origin.y + w->rect.bottom};
    return true;
}

bool Model::clientRect(HWND handle, RECT& rect) {
    Window* w = find(handle);
    if (!w) return false;
    if (w->topLevel()) {
        rect = {0, 0, w->client.cx, w->client.cy};
        return true;
    }
    int border = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : (w->style & WS_BORDER) ? 1 : 0;
    rect = {0, 0, std::max(0, static_cast<int>(w->rect.right - w->rect.left) - 2 * border),
            std::max(0, static_cast<int>(w->rect.bottom - w->rect.top) - 2 * border)};
    return true;
}

// Visibility needs the whole chain: a control with its own flag set still counts as invisible in a
// hidden dialog. If the chain breaks before a top-level window is reached, the answer is false.
bool Model::isVisible(HWND handle) {
    for (Window* w = find(handle); w; w = w->topLevel() ? nullptr : find(w->parent)) {
        if (!w->visibleFlag()) return false;
        if (w->topLevel()) return true;
    }
    return false;
}

bool Model::isEnabled(HWND handle) {
    Window* w = find(handle);
    return w && w->enabledFlag();
}

// Returns whether the window was disabled before, as EnableWindow does. Disabling a top-level
// window does not change active_; the activation moves on when another window is shown.
bool Model::enableWindow(HWND handle, bool enable) {
    Window* w = find(handle);
    if (!w) return false;
    bool wasDisabled = !w->enabledFlag();
    if (wasDisabled == !enable) return wasDisabled;
    w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    notify(handle, Change::Enabled);
    if (!enable && !w->topLevel()) {
        // A control that is switched off loses the focus.
        if (Window* top = topLevelOf(handle); top && top->focus == handle) {
            top->focus = nullptr;
            notify(top->handle, Change::Focus);
        }
    }
    return wasDisabled;
}

// ---- Dialog manager ----

UINT Model::dialogCode(HWND control) {
    // Only controls are asked; the dialog's own procedure never sees WM_GETDLGCODE.
    Window* w = find(control);
    if (!w || w->topLevel()) return 0;
    return static_cast<UINT>(send(control, WM_GETDLGCODE, 0, 0));
}

int Model::defaultButtonId(HWND dialog) {
    Window* d = find(dialog);
    if (!d) return IDOK;
    for (HWND child : d->children) {
        if (Window* c = find(child); c && c->kind == ControlKind::Button && c->buttonType() == BS_DEFPUSHBUTTON) return c->id;
    }
    return IDOK;
}

HWND Model::firstTabStop(HWND dialog) { return nextTabStop(dialog, nullptr, false); }

// Works out where Tab goes: collect the usable stops in child order, find the one to count from,
// step with wrap-around, then correct for radio buttons. A null from gives the first stop going
// forward, which firstTabStop uses, and the last one going backward.
HWND Model::nextTabStop(HWND dialog, HWND from, bool backward) {
    Window* d = find(dialog);
    if (!d) return nullptr;
    std::vector<HWND> stops;
    for (HWND child : d->children) {
        Window* c = find(child);
        if (c && (c->style & WS_TABSTOP) && c->visibleFlag() && c->enabledFlag()) stops.push_back(child);
    }
    if (stops.empty()) return nullptr;
    // A control inside a group counts from the group's tab stop.
    HWND anchorStop = from;
    // Take a radio button without WS_TABSTOP whose group has a stop elsewhere: Tab then goes on
    // from that stop instead of starting again at the first one in the dialog.
    if (from && std::find(stops.begin(), stops.end(), from) == stops.end()) {
        for (HWND member : groupOf(from)) {
            if (std::find(stops.begin(), stops.end(), member) != stops.end()) anchorStop = member;
        }
    }
    auto at = std::find(stops.begin(), stops.end(), anchorStop);
    // In the step below the size is added before 1 is taken off, so the index cannot fall below
    // zero: backward from 0 of 3 stops gives (0 + 3 - 1) % 3 = 2.
    std::size_t index;
    if (at == stops.end()) index = backward ? stops.size() - 1 : 0;
    else index = backward ? (at - stops.begin() + stops.size() - 1) % stops.size() : (at - stops.begin() + 1) % stops.size();
    HWND target = stops[index];
    // Tabbing into a group of radio buttons lands on the checked one.
    if (Window* t = find(target); t && isRadioButton(*t)) {
        for (HWND member : groupOf(target)) {
            Window* m = find(member);
            if (m && isRadioButton(*m) && m->check == BST_CHECKED && m->visibleFlag() && m->enabledFlag()) return member;
        }
    }
    return target;
}

// A group runs from a control with WS_GROUP to just before the next one. With marks on children 0
// and 3, child 4 gives 3, 4 and on to the next mark or the end. Without a mark before it, the
// group starts at the first child.
std::vector<HWND> Model::groupOf(HWND control) {
    Window* w = find(control);
    Window* parent = w ? find(w->parent) : nullptr;
    if (!parent) return {};
    const std::vector<HWND>& siblings = parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end()) return {};
    std::size_t start = at - siblings.begin();
    while (start > 0 && !(find(siblings[start])->style & WS_GROUP)) --start;
    std::vector<HWND> group{siblings[start]};
    for (std::size_t i = start + 1; i < siblings.size() && !(find(siblings[i])->style & WS_GROUP); ++i) group.push_back(siblings[i]);
    return group;
}

void Model::moveInGroup(HWND dialog, bool forward) {
    HWND current = focus();
    if (!current || !isDescendant(dialog, current)) return;
    std::vector<HWND> members;
    for (HWND member : groupOf(current)) {
        Window* m = find(member);
        // Statics and group boxes are passed over, but the current control stays in whatever it
        // is, as the step is counted from its place. Hidden and disabled controls are left out.
        if (m && m->visibleFlag() && m->enabledFlag() && (member == current || !(dialogCode(member) & DLGC_STATIC))) members.push_back(member);
    }
    auto at = std::find(members.begin(), members.end(), current);
    if (members.size() < 2 || at == members.end()) return;
    std::size_t index = at - members.begin();
    HWND next = members[forward ? (index + 1) % members.size() : (index + members.size() - 1) % members.size()];
    UINT code = dialogCode(next);
    focusControl(next, (code & DLGC_HASSETSEL) != 0);
    // Arrowing onto an auto radio button selects it.
    if (Window* n = find(next); n && (code & DLGC_RADIOBUTTON) && n->buttonType() == BS_AUTORADIOBUTTON) clickButton(next);
}

// True means the message has been dealt with, and that includes ordinary ones, which are
// translated and dispatched at the end. The caller must not dispatch it a second time. False means
// it belongs to no window of this dialog.
bool Model::isDialogMessage(HWND dialog, const MSG& msg) {
    if (!find(dialog) || !msg.hwnd || (msg.hwnd != dialog && !isDescendant(dialog, msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN) {
        UINT code = dialogCode(msg.hwnd);
        if (!(code & DLGC_WANTALLKEYS)) {
            switch (msg.wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB) break;
                if (HWND next = nextTabStop(dialog, focus(), (modifiers_ & kShift) != 0)) focusControl(next, true);
                return true;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (code & DLGC_WANTARROWS) break;
                moveInGroup(dialog, msg.wParam == VK_RIGHT || msg.wParam == VK_DOWN);
                return true;
            case VK_RETURN: {
                // Enter clicks the focused push button, or else is the default command (IDOK when none is set).
                HWND focused = focus();
                Window* f = find(focused);
                if (f && isDescendant(dialog, focused) && isPushButton(*f)) {
                    send(dialog, WM_COMMAND, MAKEWPARAM(f->id, BN_CLICKED), reinterpret_cast<LPARAM>(focused));
                    return true;
                }
                int id = defaultButtonId(dialog);
                HWND button = dialogItem(dialog, id);
                if (button && !isEnabled(button)) peer_->beep();
                else send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return true;
            }
            case VK_ESCAPE: {
                HWND cancel = dialogItem(dialog, IDCANCEL);
                // Esc works without a Cancel button too, with a null handle in lParam; a disabled
                // button blocks it.
                if (cancel && !isEnabled(cancel)) peer_->beep();
                else send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return true;
            }
            default:
                break;
            }
        }
    }
    translate(msg);
    dispatch(msg);
    return true;
}

// ---- Modal loops ----

INT_PTR Model::dialogBox(const rc::DialogTemplate& dialog, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    ModalLoop loop;
    loop.kind = ModalKind::DialogBox;
    return dialogBoxWith(dialog, owner, dialogProc, initParam, loop);
}

// Creates the dialog, disables the owner, shows the box and runs the loop; -1 means it could not
// be created. The owner is left enabled if WM_INITDIALOG already ended the dialog. It goes into
// disabledOwner only if it was enabled before, so that a nested box does not enable what an outer
// one disabled.
INT_PTR Model::dialogBoxWith(const rc::DialogTemplate& dialog, HWND owner, DLGPROC dialogProc, LPARAM initParam, ModalLoop& loop) {
    Window* ownerWindow = owner ? topLevelOf(owner) : nullptr;
    HWND ownerHandle = ownerWindow ? ownerWindow->handle : nullptr;
    HWND handle = createDialog(dialog, ownerHandle, dialogProc, initParam);
    if (!handle) return -1;
    Window* w = find(handle);
    w->modal = true;
    if (ownerHandle && !w->ended && isEnabled(ownerHandle)) {
        enableWindow(ownerHandle, false);
        w->disabledOwner = ownerHandle;
    }
    if (!w->ended && !w->visibleFlag()) showWindow(handle, SW_SHOWNORMAL);
    loop.window = handle;
    loop.owner = ownerHandle;
    loop.title = find(handle) ? find(handle)->text : std::string();
    return runModalLoop(handle, loop);
}

INT_PTR Model::runModalLoop(HWND dialog, ModalLoop& loop) {
    // Raised for the whole loop so that retrieve does not sweep: code that opened the box may
    // still hold pointers to windows destroyed meanwhile.
    ++callDepth_;
    // The peer is told before the first message is fetched. Headless, this is where modalHook can
    // act, for example by ending the box or queueing input for it.
    if (find(dialog) && !find(dialog)->ended) peer_->modalStarted(loop);
    while (Window* w = find(dialog)) {
        if (w->ended) break;
        MSG msg{};
        Retrieved got = retrieve(msg, nullptr, 0, 0, true, true);
        if (got == Retrieved::Quit) {
            postQuit(static_cast<int>(msg.wParam));  // the outer loop still has to see it
            break;
        }
        if (got == Retrieved::Nothing) {
            // Nothing can arrive any more (no display, no test input): close it as its close box would.
            ++dryModalLoops;
            // The dialog may handle Cancel in its own way first. If it is still open after that,
            // it is ended with IDCANCEL, so that the caller does not hang in a loop without input.
            send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            if (Window* still = find(dialog); still && !still->ended) endDialog(dialog, IDCANCEL);
            break;
        }
        if (!isDialogMessage(dialog, msg)) {
            translate(msg);
            dispatch(msg);
        }
    }
    // Stays 0 if the window was destroyed without passing through here; otherwise the result is
    // read before destroyWindow takes the window away.
    INT_PTR result = 0;
    if (Window* w = find(dialog)) {
        result = w->result;
        // Still set when the loop stopped without endDialog, as after WM_QUIT. The owner has to be
        // enabled before destroyWindow, or activateNext would pass it over.
        if (w->disabledOwner) {
            enableWindow(w->disabledOwner, true);
            w->disabledOwner = nullptr;
        }
        destroyWindow(dialog);
    }
    --callDepth_;
    return result;
}

// Marks the dialog as ended but does not destroy it: runModalLoop sees the mark on its next pass,
// reads the result and destroys the window. A later call replaces the result.
bool Model::endDialog(HWND dialog, INT_PTR result) {
    Window* w = find(dialog);
    if (!w || w->kind != ControlKind::Dialog) return false;
    w->ended = true;
    w->result = result;
    if (w->modal) {
        // The owner comes back before the box goes, so that it is the one activated.
        if (w->disabledOwner) {
            HWND owner = w->disabledOwner;
            w->disabledOwner = nullptr;
            enableWindow(owner, true);
        }
        showWindow(dialog, SW_HIDE);
    }
    return true;
}

int Model::messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags) {
    Window* ownerWindow = owner ? topLevelOf(owner) : nullptr;
    HWND ownerHandle = ownerWindow ? ownerWindow->handle : nullptr;
    bool disable = ownerHandle && isEnabled(ownerHandle);
    // Disabled just while the peer shows a box of its own. If it shows none, the owner has to be
    // enabled again first, so that dialogBoxWith below finds it enabled, disables it and notes
    // that for the end.
    if (disable) enableWindow(ownerHandle, false);
    ++callDepth_;
    std::optional<int> shown = peer_->messageBox(ownerHandle, text, title, flags);
    --callDepth_;
    if (disable && find(ownerHandle)) enableWindow(ownerHandle, true);
    int result;
    if (shown) {
        result = *shown;
        reactivate(ownerHandle);
    } else {
        // The model's own box: a static text and the buttons, in a modal loop like any dialog box.
        MessageBoxButtons buttons = buttonsFor(flags);
        rc::DialogTemplate box;
        box.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
        box.caption = title;
        box.fontFace = "MS Shell Dlg";
        box.fontPoints = 8;
        int lines = 1, longest = 0, current = 0;
        for (char c : text) {
            if (c == '\n') {
                ++lines;
                current = 0;
            } else if (c != '\r') {
                longest = std::max(longest, ++current);
            }
        }
        // A button takes 56 units, 50 wide with a gap of 6. For the text Save? with Yes and No the
        // candidates are 5 * 4 + 24 = 44, 112 + 12 = 124 and 100, so the box is 124 wide and the
        // buttons start at 12 and 68.
        int buttonRow = static_cast<int>(buttons.buttons.size()) * 56;
        box.cx = std::max({longest * 4 + 24, buttonRow + 12, 100});
        box.cy = lines * 8 + 44;
        auto control = [&box](std::string label, int id, const char* className, DWORD style, int x, int y, int cx, int cy) {
            rc::ControlTemplate c;
            c.text = std::move(label);
            c.id = id;
            c.className = className;
            c.style = WS_CHILD | WS_VISIBLE | style;
            c.x = x;
            c.y = y;
            c.cx = cx;
            c.cy = cy;
            box.controls.push_back(std::move(c));
        };
        if (flags & MB_ICONMASK) control("", 20, "STATIC", SS_ICON, 8, 8, 21, 20);
        control(text, 0xFFFF, "STATIC", SS_LEFT | SS_NOPREFIX, 12, 10, box.cx - 24, lines * 8);
        int x = box.cx - buttonRow;
        bool first = true;
        for (const auto& [id, label] : buttons.buttons) {
            // The first button is the default and opens a group, so the arrow keys move among the
            // buttons and do not reach the text.
            control(label, id, "BUTTON", WS_TABSTOP | (first ? (BS_DEFPUSHBUTTON | WS_GROUP) : BS_PUSHBUTTON), x, box.cy - 20, 50, 14);
            x += 56;
            first = false;
        }
        ModalLoop loop;
        loop.kind = ModalKind::MessageBox;
        loop.text = text;
        loop.flags = flags;
        result = static_cast<int>(dialogBoxWith(box, ownerHandle, messageBoxProc, static_cast<LPARAM>(flags), loop));
    }
    // Recorded once the box has closed, so a box opened from within another one comes before it in
    // the list.
    messageBoxes.push_back({ownerHandle, text, title, flags, result});
    return result;
}

// False means an unusable record, a cancelled dialog or a buffer that is too small. Among these
// only the last sets commDlgError, which is cleared at the start so that no earlier failure shows
// through.
bool Model::openFileName(OPENFILENAMEA& ofn) {
    commDlgError = 0;
    // 76 is the record without the fields Windows 2000 added; the rest are then left alone.
    if (ofn.lStructSize < 76 || ofn.lStructSize > sizeof(OPENFILENAMEA) || !ofn.lpstrFile || ofn.nMaxFile == 0) return false;
    FileDialogRequest request;
    Window* ownerWindow = ofn.hwndOwner ? topLevelOf(ofn.hwndOwner) : nullptr;
    request.owner = ownerWindow ? ownerWindow->handle : nullptr;
    if (ofn.lpstrFilter) {
        // Pairs of NUL-terminated strings, ended by an empty one.
        const char* p = ofn.lpstrFilter;
        // Text, NUL, *.txt, NUL, NUL gives one pair. The pointer steps over each string and its
        // NUL, lands on the empty one at the end and stops. A description without patterns is
        // dropped.
        while (*p) {
            std::string description = p;
            p += description.size() + 1;
            if (!*p) break;
            std::string patterns = p;
            p += patterns.size() + 1;
            request.filters.emplace_back(description, patterns);
        }
    }
    request.filterIndex = static_cast<int>(ofn.nFilterIndex);
    request.initialDir = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "";
    // The buffer comes in holding the initial name. strnlen keeps the read within nMaxFile
    // characters even if there is no NUL.
    request.initialFile.assign(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
    request.defaultExtension = ofn.lpstrDefExt ? ofn.lpstrDefExt : "";
    request.title = ofn.lpstrTitle ? ofn.lpstrTitle : "";
    request.flags = ofn.Flags;
    request.structSize = ofn.lStructSize;
    request.maxFile = ofn.nMaxFile;

    bool disable = request.owner && isEnabled(request.owner);
    if (disable) enableWindow(request.owner, false);
    ++callDepth_;
    std::optional<FileDialogAnswer> answer = peer_->openFileDialog(request);
    --callDepth_;
    // Enabled before reactivate, since activate refuses a disabled window. The lookup covers an
    // owner that went away while the dialog was open.
    if (disable && find(request.owner)) enableWindow(request.owner, true);
    reactivate(request.owner);

    FileDialogRecord record{request, answer.has_value(), answer ? answer->path : std::string()};
    fileDialogs.push_back(record);
    if (!answer) return false;
    const std::string& path = answer->path;
    if (path.size() + 1 > ofn.nMaxFile) {
        // Too long for the buffer: its first two bytes tell how much it would need.
        if (ofn.nMaxFile >= 2) {
            // Low byte first: a path of 300 characters needs 301 with its NUL, 0x012D, so the
            // bytes are 0x2D and 0x01.
            ofn.lpstrFile[0] = static_cast<char>((path.size() + 1) & 0xFF);
            ofn.lpstrFile[1] = static_cast<char>(((path.size() + 1) >> 8) & 0xFF);
        }
        commDlgError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
    std::size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.find_last_of('.');
    std::size_t extension = path.size();  // no extension: the terminating NUL
    // For /a/b.txt the name starts at 3 and the extension at 5. A dot at the very end gives 0, and
    // without a dot the offset is that of the NUL. A dot in a folder name lies before nameStart
    // and does not count.
    if (dot != std::string::npos && dot >= nameStart) extension = dot + 1 == path.size() ? 0 : dot + 1;
    ofn.nFileOffset = static_cast<WORD>(nameStart);
    ofn.nFileExtension = static_cast<WORD>(extension);
    if (answer->filterIndex > 0) ofn.nFilterIndex = static_cast<DWORD>(answer->filterIndex);
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        std::string name = path.substr(nameStart);
        std::size_t count = std::min<std::size_t>(name.size(), ofn.nMaxFileTitle - 1);
        std::memcpy(ofn.lpstrFileTitle, name.data(), count);
        ofn.lpstrFileTitle[count] = '\0';
    }
    return true;
}

// ---- Queue ----

bool Model::post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null handle is allowed and makes a message without a window, which dispatch ignores. A
    // handle that is given must exist.
    if (handle && !find(handle)) return false;
    MSG msg{};
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The clock is a counter, not real time, so messages get different numbers; translate relies
    // on that to recognise a typed key.
    msg.time = ++clock_;
    posted_.push_back(msg);
    return true;
}

void Model::postQuit(int code) {
    // Kept as a flag instead of a queued message, so that retrieve can put it behind the posted
    // ones. A second call just replaces the code.
    quit_ = true;
    quitCode_ = code;
}

void Model::postInput(const InputEvent& event) { input_.push_back(event); }

// Turns an event into a message when it is fetched, not when it is queued. A key without a target
// goes to whatever has the focus by then, so an earlier key that moved the focus decides where the
// next one lands. False tells retrieve to drop the event.
bool Model::resolveInput(const InputEvent& event, MSG& msg) {
    bool key = event.message == WM_KEYDOWN || event.message == WM_KEYUP || event.message == WM_SYSKEYDOWN || event.message == WM_SYSKEYUP;
    HWND target = event.target;
    if (!target && key) target = focus();
    Window* w = find(target);
    if (!w) return false;
    // A disabled window (the owner of an open modal box) takes no input.
    Window* top = topLevelOf(target);
    if (!top || !top->enabledFlag() || !w->enabledFlag()) return false;
    if (!key && !isVisible(target)) return false;
    msg = MSG{};
    msg.hwnd = target;
    msg.message = event.message;
    msg.wParam = event.wParam;
    msg.lParam = event.lParam;
    return true;
}

// Looks at posted messages first, then the quit flag, then input. So the WM_CHAR that translate
// posts is handled before the next key is read, and WM_QUIT comes when no posted message matches
// any more. Without wait, Nothing is returned at once; with it, when the peer brings nothing
// further.
Retrieved Model::retrieve(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, bool wait) {
    // While a dialog procedure or a modal loop runs, code above it may point to destroyed windows.
    // At depth 0 neither is running, so they can be freed.
    if (callDepth_ == 0) sweep();
    auto matches = [&](const MSG& m) {
        bool windowMatches = !filter || m.hwnd == filter || isDescendant(filter, m.hwnd);
        bool rangeMatches = (filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax);
        return windowMatches && rangeMatches;
    };
    while (true) {
        for (auto it = posted_.begin(); it != posted_.end(); ++it) {
            if (!matches(*it)) continue;
            msg = *it;
            if (remove) posted_.erase(it);
            return Retrieved::Message;
        }
        if (quit_) {
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(quitCode_);
            msg.time = ++clock_;
            if (remove) quit_ = false;
            return Retrieved::Quit;
        }
        while (!input_.empty()) {
            InputEvent event = input_.front();
            MSG m;
            if (!resolveInput(event, m)) {
                input_.pop_front();  // its window is gone or takes no input now
                continue;
            }
            // Input stays in order: if the first usable event does not match the filter, those
            // behind it are not looked at.
            if (!matches(m)) break;
            // A peek returns before the steps below, so focus and modifiers_ change when the event
            // is really taken.
            if (!remove) {
                msg = m;
                return Retrieved::Message;
            }
            input_.pop_front();
            // An event can name the field it is meant for, and the focus moves there before the
            // message is handed out. With selectAll the text is selected even if the field already
            // had the focus.
            if (event.focusTarget && focus() != event.target) focusControl(event.target, event.selectAll);
            else if (event.selectAll) focusControl(event.target, true);
            if (!find(m.hwnd)) continue;
            modifiers_ = event.modifiers;
            m.time = ++clock_;
            if (event.message == WM_KEYDOWN || event.message == WM_SYSKEYDOWN) {
                // translate compares the message's time with this one to tell a typed key from a
                // posted one, and then uses the character that came with the event.
                lastKeyTime_ = m.time;
                lastKeyCharacter_ = event.character;
            }
            msg = m;
            return Retrieved::Message;
        }
        if (!wait) return Retrieved::Nothing;
        // Even if the peer reports nothing, a message may have been posted during the wait, so the
        // queues are gone through once more in that case.
        if (!peer_->waitForInput() && !hasPendingMessages()) return Retrieved::Nothing;
    }
}

char characterOfKey(WPARAM virtualKey, unsigned modifiers) {
    // Windows' codes for letter and digit keys equal the ASCII capitals and digits, so plain
    // arithmetic does. Ctrl+C gives 'C' - 'A' + 1 = 3, which editChar takes as copy, and Shift+2
    // picks index 2 of the string, @. 0 means the key types nothing; with Alt that goes for all
    // but Space.
    if (modifiers & kAlt) return virtualKey == VK_SPACE ? ' ' : 0;
    bool shift = modifiers & kShift;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (modifiers & kControl) return static_cast<char>(virtualKey - 'A' + 1);
        return static_cast<char>(shift ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (modifiers & kControl) return 0;
    if (virtualKey >= '0' && virtualKey <= '9') return shift ? ")!@#$%^&*("[virtualKey - '0'] : static_cast<char>(virtualKey);
    switch (virtualKey) {
    case VK_SPACE: return ' ';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

bool Model::translate(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return false;
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        // Typed input carries its character; a posted key press types what its key gives.
        char c = msg.time == lastKeyTime_ ? lastKeyCharacter_ : characterOfKey(msg.wParam, modifiers_);
        // The character goes through the queue and comes back from retrieve as a message of its
        // own. The cast to unsigned char keeps characters above 127 from turning into huge values
        // in wParam.
        if (c) post(msg.hwnd, msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<unsigned char>(c), msg.lParam);
    }
    return true;
}

LRESULT Model::dispatch(const MSG& msg) {
    if (!msg.hwnd || !find(msg.hwnd)) return 0;
    return callProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// ---- Input from the view ----

void Model::userSelection(HWND edit, int anchor, int caret) {
    // The view shows this selection already, so it is recorded, clamped to the model's text, and
    // no notice goes back.
    Window* w = find(edit);
    if (!w || w->kind != ControlKind::Edit) return;
    int length = static_cast<int>(w->text.size());
    w->anchor = std::clamp(anchor, 0, length);
    w->caret = std::clamp(caret, 0, length);
}

void Model::userFocus(HWND control) {
    // The test ends the echo when the view reports a focus that the model itself has just set.
    if (focus() != control) setFocus(control);
}

void Model::userActivated(HWND window) {
    Window* w = find(window);
    if (w && active_ != window && w->enabledFlag()) activate(window);
}

void Model::userMinimized(HWND window, bool minimized) {
    Window* w = find(window);
    if (!w || w->minimized() == minimized) return;
    // Changed without a Minimized notice, as the view reports it here. The bit has to be cleared
    // before activate, which refuses a minimised window; the activation itself still sends its
    // notices.
    w->style = minimized ? (w->style | WS_MINIMIZE) : (w->style & ~WS_MINIMIZE);
    if (minimized && active_ == window) activateNext(window);
    if (!minimized) activate(window);
}

// ---- Icons ----

HICON Model::loadIcon(const rc::ResourceName& name, int cx, int cy, bool shared) {
    // Null when the resources have no icon of that name. A handle stands for a name and a size,
    // which iconInfo gives back. A shared request returns the handle that exists for the same
    // pair, if there is one.
    if (!Resources::get().icon(name)) return nullptr;
    if (shared) {
        for (const auto& [handle, icon] : icons_) {
            if (icon.name == name && icon.size.cx == cx && icon.size.cy == cy) return handle;
        }
    }
    nextHandle_ += 4;
    HICON handle = reinterpret_cast<HICON>(nextHandle_);
    icons_[handle] = Icon{name, {cx, cy}};
    return handle;
}

std::optional<std::pair<rc::ResourceName, SIZE>> Model::iconInfo(HICON icon) const {
    auto found = icons_.find(icon);
    if (found == icons_.end()) return std::nullopt;
    return std::make_pair(found->second.name, found->second.size);
}

}  // namespace zarvo::standin
