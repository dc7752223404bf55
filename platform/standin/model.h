// The headless model behind the stand-in: what the program observes of its windows (the window tree, texts, check
// states, menus, focus, modal loops, the message queue and the dialog manager's keys). A view (the Qt one, or none in
// the tests) mirrors it through Peer, owns what a toolkit does (editing inside a field, the clipboard, undo, focus
// cues, accessibility) and hands the model one call per user action. The model's rooms: windows.cpp (the window
// tree), queue.cpp (messages), edit.cpp, button.cpp, dialog_manager.cpp, modal.cpp, menu.cpp.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "resources.h"
#include "winsys.h"

namespace zarvo::standin {

enum class ControlKind { Dialog, Edit, Button, Static };

struct BaseUnits {
    int x = 6, y = 13;  // pixels per 4 horizontal and per 8 vertical dialog units
};

// Win32's MulDiv: a * b / c, rounded half away from zero; dialog units become pixels by it.
inline int mulDiv(int a, int b, int c) {
    long long product = static_cast<long long>(a) * b;
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

// What a dialog, a top-level window, holds besides what every window has.
struct DialogState {
    DLGPROC procedure = nullptr;
    SIZE client{};
    POINT clientOffset{};  // the client area's top-left from the outer top-left
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;
    HWND focus = nullptr;  // the control that holds, or gets back, the keyboard focus
    bool selectOnActivate = false;
    // Whether the focused control shows that it has the focus. As Windows' dialogs do, a new one hides it until
    // the user moves the focus with the keyboard (Tab, the arrow keys); from then on it shows.
    bool focusShown = false;
    int fontPoints = 0;  // of the template's font, whose face stands for the desktop's (0: the system font)
    BaseUnits base;
    bool ended = false;  // by EndDialog
    INT_PTR result = 0;
    HWND disabledOwner = nullptr;  // the owner a modal loop disabled, enabled again at its end
};

struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
};

// One window: a dialog or one of its controls. The view reads these fields.
struct Window {
    HWND handle = nullptr;
    ControlKind kind = ControlKind::Static;
    int id = 0;
    std::string text;
    DWORD style = 0;  // WS_VISIBLE, WS_DISABLED and WS_MINIMIZE follow the window's state
    DWORD exStyle = 0;  // WS_EX_TOPMOST follows SetWindowPos
    HWND parent = nullptr;  // of a control
    HWND owner = nullptr;  // of a dialog
    std::vector<HWND> children;  // in template order, which is the tab order
    RECT rect{};  // control: in the parent's client area; dialog: the outer rectangle on the screen
    RECT units{};  // the template's rectangle in dialog units
    // What screen readers are told besides the text: a name, and the control whose text describes this one.
    std::string accessibleName;
    HWND describedBy = nullptr;
    bool destroying = false;
    std::variant<std::monostate, DialogState, ButtonState> state;

    bool topLevel() const { return kind == ControlKind::Dialog; }
    bool visibleFlag() const { return (style & WS_VISIBLE) != 0; }
    bool enabledFlag() const { return (style & WS_DISABLED) == 0; }
    bool minimized() const { return (style & WS_MINIMIZE) != 0; }
    UINT buttonType() const { return kind == ControlKind::Button ? style & BS_TYPEMASK : ~0u; }
    bool pushButton() const { return buttonType() == BS_PUSHBUTTON; }
    bool radioButton() const { return buttonType() == BS_AUTORADIOBUTTON; }
    bool checkBox() const { return buttonType() == BS_AUTOCHECKBOX; }
    bool groupBox() const { return buttonType() == BS_GROUPBOX; }
    DialogState& dialog() { return std::get<DialogState>(state); }
    const DialogState& dialog() const { return std::get<DialogState>(state); }
    ButtonState& button() { return std::get<ButtonState>(state); }
    const ButtonState& button() const { return std::get<ButtonState>(state); }
};

struct MenuItem {
    UINT id = 0;
    UINT type = MFT_STRING;  // MFT_STRING or MFT_SEPARATOR
    UINT state = 0;  // MFS_CHECKED, MFS_GRAYED, MFS_DEFAULT
    std::string text;
    HMENU popup = nullptr;
};

struct Menu {
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
    HMENU parent = nullptr;  // the menu this one is a popup of
    HWND window = nullptr;  // the window whose menu bar or system menu this is (the root only)
};

// What changed, for the view.
// SelectAll: an edit takes the focus from the keyboard, or first comes up with it, and shows its whole text selected.
enum class Change { Created, Destroyed, Text, Check, Pushed, Enabled, Visible, Geometry, Focus, SelectAll, Topmost, MenuBar, Minimized, Activated, Accessible };

struct FrameSize {
    int left = 0, top = 0, right = 0, bottom = 0;  // top includes the caption and the menu bar
};

// A request for the file-open dialog, read out of an OPENFILENAMEA: the parts the program fills in. It sets no title
// (the dialog's own, "Open") and no filter index (the first filter).
struct FileDialogRequest {
    HWND owner = nullptr;
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns ("*.smc;*.sfc")
    std::string initialDir;
    std::string initialFile;  // lpstrFile as it came in
    std::string defaultExtension;
    DWORD flags = 0;
};

// A modal loop that has started: the About box (DialogBox), a message box or the file dialog.
enum class ModalKind { DialogBox, MessageBox, FileDialog };
struct ModalLoop {
    ModalKind kind = ModalKind::DialogBox;
    HWND window = nullptr;  // the dialog or message box window (none for the file dialog)
    HWND owner = nullptr;
    std::string title;  // window caption
    std::string text;  // message box text
    UINT flags = 0;  // message box MB_ flags
    const FileDialogRequest* fileDialog = nullptr;
    std::optional<std::string> chosenFile;  // a test's answer to the file dialog; none cancels
};

// The model's link to what stands around it: the Qt view, or the headless defaults (windows.cpp).
class Peer {
public:
    virtual ~Peer() = default;
    virtual void changed(HWND /*window*/, Change /*what*/) {}
    // Waits until input may have arrived. False when nothing can ever arrive.
    virtual bool waitForInput();
    virtual BaseUnits dialogBaseUnits(int points);
    virtual FrameSize frameSize(DWORD style, bool menuBar);
    virtual std::optional<int> systemMetric(int /*index*/) { return std::nullopt; }  // headless: the model's own
    virtual RECT workArea();
    // Whether a text fits the width of an edit (no field here scrolls its text: none has ES_AUTOHSCROLL).
    virtual bool textFits(const Window& edit, const std::string& text);
    // The live outer rectangle and client origin of a shown top-level window, when the platform can tell them.
    virtual bool windowRect(HWND /*window*/, RECT& /*outer*/, POINT& /*clientOrigin*/) { return false; }
    virtual void modalStarted(ModalLoop& loop);
    // The file-open dialog; nothing when cancelled.
    virtual std::optional<std::string> openFileDialog(const FileDialogRequest& request);
    // The window's system menu, opened at a point on the screen; a choice comes back as WM_SYSCOMMAND input.
    virtual void showSystemMenu(HWND /*window*/, POINT /*at*/) {}
    virtual void startMove(HWND /*window*/) {}
};

// Input as the platform delivers it: keys go to whatever has the focus then, mouse and menu input to its window.
struct InputEvent {
    // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_LBUTTONDOWN, WM_CONTEXTMENU, WM_COMMAND, WM_SYSCOMMAND,
    // BM_CLICK or kTyped
    UINT message = 0;
    HWND target = nullptr;  // none for keys: the focus at delivery
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    unsigned modifiers = 0;
    bool focusTarget = false;  // the target takes the focus first, as a click into it would give it
};
inline constexpr unsigned kShift = 1, kControl = 2, kAlt = 4;
// Typing, as the tests do it, a message to the edit: the character in wParam ('\b' for Backspace, 0 for none) added
// at the end of its text, or with lParam TRUE in place of the whole text, as the view's field would hand it on.
inline constexpr UINT kTyped = 0x8000;

enum class Retrieved { Message, Quit, Nothing };

class Model {
public:
    static Model& get();
    void reset();
    void setPeer(Peer* peer);  // nullptr: the headless defaults
    Peer& peer() { return *peer_; }
    int systemMetric(int index);

    // ---- The window tree (windows.cpp) ----
    Window* find(HWND handle);
    Window* topLevelOf(HWND handle);
    std::vector<HWND> topLevelWindows() const;
    bool isDescendant(HWND ancestor, HWND handle);
    HWND dialogItem(HWND dialog, int id);
    RECT mapDialogRect(HWND dialog, RECT units);
    HWND createDialog(const rc::DialogTemplate& dialog, HWND owner, DLGPROC dialogProc, LPARAM initParam);
    bool destroyWindow(HWND handle);
    bool showWindow(HWND handle, int command);
    bool setWindowPos(HWND handle, HWND insertAfter, int x, int y, UINT flags);
    bool windowRect(HWND handle, RECT& rect);
    POINT clientOrigin(HWND window);  // of a top-level window, on the screen
    bool isVisible(HWND handle);
    bool isEnabled(HWND handle);
    bool enableWindow(HWND handle, bool enable);  // gives whether it was disabled before
    void setText(HWND handle, const std::string& text);
    void userMinimized(HWND window, bool minimized);
    bool describe(HWND control, const std::string& name, HWND describedBy);

    // ---- Messages and the queue (queue.cpp) ----
    LRESULT send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    bool post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    void postQuit(int code) { quit_ = code; }
    void postInput(const InputEvent& event) { input_.push_back(event); }
    // The next message, removed from the queue; with wait, waits for input while there is none.
    Retrieved retrieve(MSG& msg, bool wait);
    LRESULT dispatch(const MSG& msg);
    bool hasPendingMessages() const { return !posted_.empty() || !input_.empty() || quit_; }

    // ---- Edit controls (edit.cpp) ----
    // What a field keeps of a text the user put between before and after (its text around the caret): one line
    // without control characters, in upper case with ES_UPPERCASE, and no more than fits the field's width.
    std::string keptText(const Window& edit, std::string_view text, const std::string& before = {}, const std::string& after = {});
    // The field's whole text as the user left it (typing, pasting, undoing, assistive technology), kept to those
    // rules; it is set, and the field reports EN_CHANGE, unless it is what the field holds already.
    void userEdited(HWND edit, const std::string& text);

    // ---- The dialog manager (dialog_manager.cpp) ----
    HWND focus();
    HWND setFocus(HWND handle);
    HWND activeWindow() const { return active_; }
    bool isDialogMessage(HWND dialog, const MSG& msg);
    // Makes a shown, enabled top-level window the active one, as the user's click on it does.
    void activate(HWND window);

    // ---- Modal loops (modal.cpp) ----
    // Runs a dialog box modally; loop tells the view and the tests what kind of box it is.
    INT_PTR dialogBox(const rc::DialogTemplate& dialog, HWND owner, DLGPROC dialogProc, LPARAM initParam, ModalLoop loop = {});
    bool endDialog(HWND dialog, INT_PTR result);
    int messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags);
    bool openFileName(OPENFILENAMEA& request);
    // Why the last file dialog failed: 0 for a cancel (CommDlgExtendedError).
    DWORD commDlgError = 0;

    // ---- Menus (menu.cpp) ----
    Menu* findMenu(HMENU handle);
    HMENU createMenu();
    HMENU systemMenu(HWND window);
    void refreshSystemMenu(HWND window);
    // The item by command (searching popups) or by position; its menu in *owner.
    MenuItem* findMenuItem(HMENU menu, UINT item, bool byPosition, Menu** owner = nullptr);
    bool appendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, const char* text);
    bool modifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR idOrPopup, const char* text);
    void menuChanged(HMENU menu);

    // ---- Test support and records ----
    std::function<void(ModalLoop&)> modalHook;
    std::function<bool()> idleHook;
    std::map<int, int> metricOverrides;
    int dryWaits = 0;  // GetMessageA found nothing to wait for
    int dryModalLoops = 0;  // a modal loop ran out of input and was closed as cancelled

private:
    Model();
    template <typename T>
    T newHandle() {
        nextHandle_ += 4;
        return reinterpret_cast<T>(nextHandle_);
    }
    void notify(HWND handle, Change what) { peer_->changed(handle, what); }
    Window& addDialog(const rc::DialogTemplate& t, HWND owner, DLGPROC dialogProc);
    void addControl(Window& dialog, const rc::ControlTemplate& c);
    void placeDialog(Window& dialog, const rc::DialogTemplate& t, Window* owner);
    void sendDestroy(HWND handle);
    void destroyTree(HWND handle);
    void sweep();
    LRESULT dialogProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT defaultProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    void systemCommand(HWND handle, WPARAM command, LPARAM lParam);
    void notifyParent(HWND control, WORD code);
    bool resolveInput(const InputEvent& event, MSG& msg);
    // edit.cpp
    LRESULT editProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    // button.cpp
    LRESULT buttonProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    void setPushed(HWND button, bool pushed);
    void clickButton(HWND button);
    // dialog_manager.cpp
    void activateNext(HWND leaving);
    HWND nextTabStop(HWND dialog, HWND from, bool backward);
    std::vector<HWND> groupOf(HWND control);
    void focusControl(HWND control);
    void moveInGroup(HWND dialog, bool forward);
    void showFocus(HWND dialog);
    bool pressDialogKey(HWND dialog, const MSG& msg);
    // menu.cpp
    HMENU loadMenu(const std::vector<rc::MenuTemplateItem>& items);
    void destroyMenu(HMENU handle);

    Peer* peer_;
    std::unique_ptr<Peer> headless_;
    std::map<HWND, std::unique_ptr<Window>> windows_;
    std::vector<std::unique_ptr<Window>> graveyard_;  // destroyed while a procedure may still hold them
    std::map<HMENU, std::unique_ptr<Menu>> menus_;
    std::uintptr_t nextHandle_ = 0x10000;
    HWND active_ = nullptr;
    std::deque<MSG> posted_;
    std::deque<InputEvent> input_;
    std::optional<int> quit_;  // the code of a WM_QUIT to come
    unsigned modifiers_ = 0;
    int callDepth_ = 0;
};

// The one model of the process, for the Win32 calls.
inline Model& model() { return Model::get(); }

}  // namespace zarvo::standin
