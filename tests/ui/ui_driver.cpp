// The platform-neutral half of the window driver: plain Win32 calls both platforms provide.
#include "tests/ui/ui_driver.h"

#include <cstring>

#include "rom/rom_probe.h"
#include "settings/options.h"
#include "ui/app.h"
#include "ui/commands.h"
#include "ui/resource.h"

namespace zarvo::uitest {

namespace {

// Works the main window from outside: it sets texts, sends or posts messages, and reads controls,
// menus and styles back for comparison with g_state. Posted input takes effect when pump empties
// the queue, and pump also catches the quit code kept here. The quit code, modal watch and modal
// count are shared by the whole test program, so they last from one case to the next unless reset.
// Helpers look controls up through g_mainWindow, so a window has to be open before input is sent.
std::optional<WPARAM> g_quitCode;
ModalWatch g_modalWatch;
int g_modalsShown = 0;

// Bit 29 of a key message's lParam: the Alt key is down.
constexpr LPARAM kAltDown = LPARAM(1) << 29;

HWND control(int controlId) { return g_mainWindow ? GetDlgItem(g_mainWindow, controlId) : nullptr; }

// Gives three answers: checked, unchecked, or empty when there is no menu or no such item.
// GetMenuState reports a missing item as -1, which has every bit set, so it must be ruled out
// before MF_CHECKED is tested or the item would count as checked.
std::optional<bool> itemChecked(HMENU menu, UINT id) {
    if (!menu) return std::nullopt;
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1)) return std::nullopt;
    return (state & MF_CHECKED) != 0;
}

// SetUp installs this in g_chooseRomFile. A test that reaches the file dialog without replacing it
// fails at once instead of waiting for a user.
UINT_PTR unexpectedFileDialog(HWND, char*, const char*, const char*) {
    ADD_FAILURE() << "the file dialog was opened";
    return 0;
}

constexpr int kTextControls[] = {IDE_LEFT, IDE_RIGHT, IDT_ARROW, IDT_LEFTPANEL, IDT_RIGHTPANEL};
constexpr int kCheckControls[] = {IDX_HEADER,  IDX_TOPMOST,  IDX_FORMAT,    IDX_PCLEFT,   IDR_LOROM00, IDR_LOROM80,
                                  IDR_HIROM,   IDR_EXLOROM,  IDR_EXHIROM,   IDR_ZSNESRAM, IDR_ZSNESVRAM};
// expectIndicatorsFollowState indexes this array with the layout number, so the order must run
// from SmallMode to ExpandedMode.
constexpr UINT kLayoutItems[] = {SYSID(CMD_SMALL), SYSID(CMD_MEDIUM), SYSID(CMD_LARGE), SYSID(CMD_EXPANDED)};

}  // namespace

// The reset comes before the copy so that it cannot wipe the given state, and the side controls
// are assigned before the window is created. It does not destroy an earlier window itself, so
// loops destroy theirs at the end of each pass. Returns null if creation fails.
HWND openMainWindow(const ConversionState& state) {
    resetProgramState();
    g_state = state;
    assignSideControls();
    g_instance = GetModuleHandleA(nullptr);
    if (!createMainWindow()) return nullptr;
    pump();
    return g_mainWindow;
}

ModalWatch& modalWatch() { return g_modalWatch; }

void countModalShown() { ++g_modalsShown; }

// There is a single watch, so a second call before a dialog appears replaces the first check and
// the way of closing.
void onNextModal(std::function<void(const ModalWindow&)> check, ModalClose close) {
    g_modalWatch.check = std::move(check);
    g_modalWatch.close = close;
    g_modalWatch.armed = true;
}

int modalsShown() { return g_modalsShown; }

void forgetModals() { g_modalsShown = 0; }

// Returns as soon as the queue is empty instead of waiting for more input. WM_QUIT is recorded and
// not passed on, and the loop carries on with whatever is still queued.
void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            g_quitCode = message.wParam;
            continue;
        }
        processMessage(message);
    }
}

std::optional<WPARAM> quitCode() { return g_quitCode; }

// For tests that run several cases in one body, where a quit code or modal count from one case
// would otherwise be seen by the next.
void beginCase() {
    g_quitCode.reset();
    forgetModals();
}

// A null window gives an empty string, so textOf cannot tell a missing control from an empty one;
// hasControl can. Texts are cut at 1023 characters.
std::string windowText(HWND window) {
    char buffer[1024] = {};
    if (window) GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

std::string textOf(int controlId) { return windowText(control(controlId)); }

// Replaces the whole text in one step, and the edit control reports the change to its parent as it
// does for typing. If the field is missing, the assertion leaves this helper only; the calling
// test goes on.
void typeInto(int controlId, const char* text) {
    HWND field = control(controlId);
    ASSERT_NE(field, nullptr) << "no field " << controlId;
    SetWindowTextA(field, text);
}

void overwrite(int staticId, const char* text) {
    HWND label = control(staticId);
    ASSERT_NE(label, nullptr) << "no control " << staticId;
    SetWindowTextA(label, text);
}

bool hasControl(int controlId) { return control(controlId) != nullptr; }

void click(int controlId) {
    HWND button = control(controlId);
    ASSERT_NE(button, nullptr) << "no control " << controlId;
    // BM_CLICK is sent, not posted, so the button's handler has finished on return. Messages it
    // posted still wait for pump.
    SendMessageA(button, BM_CLICK, 0, 0);
}

// The zero high word and zero lParam make this look like a menu choice rather than a notification
// from a control.
void sendCommand(WORD command) { SendMessageA(g_mainWindow, WM_COMMAND, command, 0); }

void pressKey(int controlId, WPARAM virtualKey) {
    HWND target = control(controlId);
    ASSERT_NE(target, nullptr) << "no control " << controlId;
    // The keyboard delivers to the focus, and the dialog manager decides by it.
    SetFocus(target);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1);
    pump();
}

void pressAltKey(int controlId, WPARAM virtualKey) {
    HWND target = control(controlId);
    ASSERT_NE(target, nullptr) << "no control " << controlId;
    SetFocus(target);
    // The value is 1 for the repeat count plus bit 29, 0x20000001 in all.
    PostMessageA(target, WM_SYSKEYDOWN, virtualKey, 1 | kAltDown);
    pump();
}

void pressKeyOnFocus(WPARAM virtualKey) {
    HWND target = GetFocus();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1);
    // The key-up is needed because a button clicks on the release of Space, not on the press. In
    // the lParam, bits 31 and 30 mark a release of a key that was down, and the low 1 is the
    // repeat count.
    PostMessageA(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    pump();
}

void chooseSystemMenuItem(WPARAM id) {
    PostMessageA(g_mainWindow, WM_SYSCOMMAND, id, 0);
    pump();
}

bool isButtonChecked(int controlId) {
    return g_mainWindow && IsDlgButtonChecked(g_mainWindow, controlId) == BST_CHECKED;
}

std::optional<bool> menuBarChecked(UINT command) { return itemChecked(g_mainWindow ? GetMenu(g_mainWindow) : nullptr, command); }

std::optional<bool> systemMenuChecked(UINT id) {
    // FALSE fetches the window's current system menu. TRUE would restore the default one and
    // discard the program's own items.
    return itemChecked(g_mainWindow ? GetSystemMenu(g_mainWindow, FALSE) : nullptr, id);
}

bool isTopMost() { return g_mainWindow && (GetWindowLongA(g_mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

bool isMinimised() { return g_mainWindow && (GetWindowLongA(g_mainWindow, GWL_STYLE) & WS_MINIMIZE) != 0; }

RECT windowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE clientSize(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Walks the menu by position and calls itself for popups, which get id -1 because they have no
// command of their own. GetMenuItemCount returns -1 for an invalid menu, so the loop does not run
// and the list is empty.
std::vector<MenuEntry> menuEntries(HMENU menu) {
    std::vector<MenuEntry> entries;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MenuEntry entry;
        char text[256] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        entry.text = text;
        if (HMENU popup = GetSubMenu(menu, i)) {
            entry.id = -1;
            entry.popup = menuEntries(popup);
        } else {
            entry.id = static_cast<int>(GetMenuItemID(menu, i));
        }
        entries.push_back(entry);
    }
    return entries;
}

void expectMenu(const std::vector<MenuEntry>& actual, const std::vector<MenuEntry>& expected) {
    // The sizes must agree before both lists are indexed together below. In a popup, a mismatch
    // ends just that level and the outer items are still compared.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i) + " \"" + expected[i].text + "\"");
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].text, expected[i].text);
        expectMenu(actual[i].popup, expected[i].popup);
    }
}

// Overrides the start-up values that tests depend on: LoRom00, Expanded layout, options off, SNES
// on the left. The empty text and the -1 coordinates mean no saved text or position.
ConversionState plainState() {
    ConversionState state = startupState();
    state.mapType = LoRom00;
    state.layoutMode = ExpandedMode;
    state.copierHeader = false;
    state.formatResults = false;
    state.topMost = false;
    state.pcOnLeft = false;
    state.lastEditedPc = 0;
    state.windowX = -1;
    state.windowY = -1;
    std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    return state;
}

// plainState has no saved text, so the window opens centred and its corner can be read. Call it
// before opening the window under test, since it replaces g_state and clears g_mainWindow. A
// failed opening gives 0, 0.
POINT centredCorner(LayoutMode layout) {
    ConversionState state = plainState();
    state.layoutMode = layout;
    POINT corner = {};
    if (openMainWindow(state)) {
        RECT rect = windowRect(g_mainWindow);
        corner = POINT{rect.left, rect.top};
        DestroyWindow(g_mainWindow);
        g_mainWindow = nullptr;
    }
    return corner;
}

// The values are positional: SNES field, SNES panel, PC field, PC panel. They must keep the order
// in which Sides declares its members.
Sides sidesFor(bool pcOnLeft) {
    if (pcOnLeft) return Sides{IDE_RIGHT, IDT_RIGHTPANEL, IDE_LEFT, IDT_LEFTPANEL};
    return Sides{IDE_LEFT, IDT_LEFTPANEL, IDE_RIGHT, IDT_RIGHTPANEL};
}

WindowSnapshot snapshot() {
    WindowSnapshot shot;
    shot.window = g_mainWindow;
    shot.mapType = g_state.mapType;
    shot.layoutMode = g_state.layoutMode;
    shot.copierHeader = g_state.copierHeader;
    shot.formatResults = g_state.formatResults;
    shot.topMost = g_state.topMost;
    shot.pcOnLeft = g_state.pcOnLeft;
    shot.lastEditedPc = g_state.lastEditedPc;
    for (int id : kTextControls) shot.texts.push_back(textOf(id));
    for (int id : kCheckControls) shot.checks.push_back(isButtonChecked(id));
    // Two entries per command, menu bar first and then system menu. A missing menu or item is
    // stored as an empty value, so positions stay the same in layouts without a menu bar.
    for (std::uint16_t command : kCheckedItems) {
        shot.menuChecks.push_back(menuBarChecked(command));
        shot.menuChecks.push_back(systemMenuChecked(SYSID(command)));
    }
    for (UINT id : kLayoutItems) shot.menuChecks.push_back(systemMenuChecked(id));
    // Read from the window's style, so a window that disagrees with g_state.topMost shows up in
    // the snapshot.
    shot.menuChecks.push_back(std::optional<bool>(isTopMost()));
    return shot;
}

// Checks the places where an option is shown against g_state. The system menu is checked in every
// layout, the buttons and the menu bar just where they exist.
void expectIndicatorsFollowState() {
    struct Indicator {
        const char* name;
        UINT command;
        int control;  // its radio button or check box in the Expanded layout
        bool checked;
    };
    const ConversionState& s = g_state;
    const Indicator indicators[] = {
        {"LoROM 00", CMD_LOROM00, IDR_LOROM00, s.mapType == LoRom00},
        {"LoROM 80", CMD_LOROM80, IDR_LOROM80, s.mapType == LoRom80},
        {"HiROM", CMD_HIROM, IDR_HIROM, s.mapType == HiRom},
        {"ExLoROM", CMD_EXLOROM, IDR_EXLOROM, s.mapType == ExLoRom},
        {"ExHiROM", CMD_EXHIROM, IDR_EXHIROM, s.mapType == ExHiRom},
        {"RAM", CMD_ZSNESRAM, IDR_ZSNESRAM, s.mapType == ZsnesRam},
        {"VRAM", CMD_ZSNESVRAM, IDR_ZSNESVRAM, s.mapType == ZsnesVram},
        {"copier header", CMD_HEADER, IDX_HEADER, s.copierHeader},
        {"top most", CMD_TOPMOST, IDX_TOPMOST, s.topMost},
        {"format results", CMD_FORMAT, IDX_FORMAT, s.formatResults},
        {"PC on left", CMD_PCLEFT, IDX_PCLEFT, s.pcOnLeft},
    };
    // One mode button stands for the whole set of buttons and check boxes of the Expanded layout.
    bool expanded = hasControl(IDR_LOROM00);
    bool menuBar = g_mainWindow && GetMenu(g_mainWindow) != nullptr;
    for (const Indicator& i : indicators) {
        SCOPED_TRACE(i.name);
        if (expanded) {
            EXPECT_EQ(isButtonChecked(i.control), i.checked);
        }
        if (menuBar) {
            EXPECT_EQ(menuBarChecked(i.command), std::optional<bool>(i.checked));
        }
        EXPECT_EQ(systemMenuChecked(SYSID(i.command)), std::optional<bool>(i.checked));
    }
    // These commands carry no state. Comparing with false instead of an empty value also demands
    // that the item exists.
    EXPECT_EQ(systemMenuChecked(SYSID(CMD_AUTODETECT)), std::optional<bool>(false));
    EXPECT_EQ(systemMenuChecked(SYSID(CMD_ABOUT)), std::optional<bool>(false));
    if (menuBar) {
        EXPECT_EQ(menuBarChecked(CMD_AUTODETECT), std::optional<bool>(false));
        EXPECT_EQ(menuBarChecked(CMD_EXIT), std::optional<bool>(false));
        EXPECT_EQ(menuBarChecked(CMD_ABOUT), std::optional<bool>(false));
    }
    // Exactly one layout item may be checked, the one whose number equals the current layout.
    for (int layout = SmallMode; layout <= ExpandedMode; ++layout)
        EXPECT_EQ(systemMenuChecked(kLayoutItems[layout]), std::optional<bool>(s.layoutMode == layout)) << "layout " << layout;
    EXPECT_EQ(isTopMost(), s.topMost);
}

void MainWindowTest::SetUp() {
    setUpPlatform();
    g_quitCode.reset();
    resetProgramState();
    g_instance = GetModuleHandleA(nullptr);
    g_chooseRomFile = unexpectedFileDialog;
}

void MainWindowTest::TearDown() {
    // Tests often destroy their window themselves, so IsWindow guards against a handle that is no
    // longer valid.
    if (g_mainWindow && IsWindow(g_mainWindow)) DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    // Drains what closing the window left in the queue, a WM_QUIT included, so the next test does
    // not receive it.
    pump();
    tearDownPlatform();
    g_chooseRomFile = chooseRomFile;
    resetProgramState();
}

}  // namespace zarvo::uitest
