// Drives the main window in-process as the platform would: fresh windows, posted messages, keys, clicks, modals.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winsys.h"

#include "core/conversion.h"

namespace zarvo::uitest {

// ---- Implemented once, over the Win32 calls both platforms provide (ui_driver.cpp) ----

// A fresh main window for this state, as start-up would build it: the process state is
// reset, the state installed, the sides assigned and createMainWindow run. Null on failure.
HWND openMainWindow(const ConversionState& state);

// Delivers posted messages through the program's own loop body until none is left.
// A WM_QUIT met on the way is recorded (quitCode) instead of being delivered.
void pump();
std::optional<WPARAM> quitCode();
// For the next case of a table: forgets a recorded WM_QUIT and the modal windows seen.
void beginCase();

// The text of a control of the current main window; empty when the layout lacks it.
std::string textOf(int controlId);
std::string windowText(HWND window);
// Writes a field the way typing does: the edit reports EN_CHANGE inside the write.
void typeInto(int controlId, const char* text);
// Writes a static control's text behind the program's back, to see whether it writes it again.
void overwrite(int staticId, const char* text);
bool hasControl(int controlId);

// BM_CLICK on a control of the main window; posted commands wait for pump().
void click(int controlId);
// A menu-bar item or push button as the platform delivers it: carried out inside the call.
void sendCommand(WORD command);
// WM_KEYDOWN (or WM_SYSKEYDOWN with the Alt flag) posted to a control given the focus, then pump().
void pressKey(int controlId, WPARAM virtualKey);
void pressAltKey(int controlId, WPARAM virtualKey);
// A key pressed and released where the focus is, then pump().
void pressKeyOnFocus(WPARAM virtualKey);
// A system-menu choice: WM_SYSCOMMAND posted to the main window, then pump().
void chooseSystemMenuItem(WPARAM id);

bool isButtonChecked(int controlId);
// Checked state of a menu item found by its id; nullopt when the menu or the item is missing.
std::optional<bool> menuBarChecked(UINT command);
std::optional<bool> systemMenuChecked(UINT id);
bool isTopMost();
bool isMinimised();
RECT windowRect(HWND window);
SIZE clientSize(HWND window);

// The items of a menu, one level: id (or -1 for a popup), text, and the popup's own items.
struct MenuEntry {
    int id = 0;  // 0 for a separator
    std::string text;
    std::vector<MenuEntry> popup;
};
std::vector<MenuEntry> menuEntries(HMENU menu);
// Compares two menus item by item, popups included, naming the first difference.
void expectMenu(const std::vector<MenuEntry>& actual, const std::vector<MenuEntry>& expected);

// ---- The platform's part (driver_windows.cpp or driver_standin.cpp) ----

// Before and after every scenario.
void setUpPlatform();
void tearDownPlatform();

// A modal window the program opened: the About box or a message box.
struct ModalWindow {
    HWND window = nullptr;
    HWND owner = nullptr;
    bool messageBox = false;
    std::string title;
    std::string text;  // a message box's text
    UINT type = 0;     // a message box's MB_ button and icon flags
};

enum class ModalClose {
    OkButton,   // a click on the OK button
    EscapeKey,  // Esc, through the modal loop's dialog manager
    CloseBox,   // WM_CLOSE, as the close box sends it
};

// Runs check when the next modal window has appeared (inside its modal loop), then closes
// it as asked. A modal window that appears without being expected is closed and counted.
void onNextModal(std::function<void(const ModalWindow&)> check, ModalClose close = ModalClose::CloseBox);
// Modal windows seen since the scenario began, expected or not.
int modalsShown();
void forgetModals();

// What the platform drivers share: the expectation onNextModal set, and the count of modal windows.
struct ModalWatch {
    std::function<void(const ModalWindow&)> check;
    ModalClose close = ModalClose::CloseBox;
    bool armed = false;
};
ModalWatch& modalWatch();
void countModalShown();

// Pixels of a dialog-unit rectangle in a dialog's font.
RECT dialogUnitsToPixels(HWND dialog, RECT units);

// ---- Scenario helpers ----

// The start-up state with every option off: LoROM banks $00-$6F, Expanded, no position.
ConversionState plainState();

// Where DS_CENTER puts a window of this layout (found by opening one, which is closed again).
POINT centredCorner(LayoutMode layout);

// Which control holds which side.
struct Sides {
    int snesEdit;
    int snesPanel;
    int pcEdit;
    int pcPanel;
};
Sides sidesFor(bool pcOnLeft);

// Everything a command could change, from the process state and the current window.
struct WindowSnapshot {
    HWND window = nullptr;
    MapType mapType{};
    LayoutMode layoutMode{};
    bool copierHeader = false;
    bool formatResults = false;
    bool topMost = false;
    bool pcOnLeft = false;
    std::int32_t lastEditedPc = 0;
    std::vector<std::string> texts;
    std::vector<bool> checks;
    std::vector<std::optional<bool>> menuChecks;
    bool operator==(const WindowSnapshot&) const = default;
};
WindowSnapshot snapshot();

// Checks every radio button, check box, menu-bar and system-menu check mark and the topmost
// flag of the current window against g_state, as far as the layout has them.
void expectIndicatorsFollowState();

// Every scenario starts with no window and the file dialog replaced by one that fails
// the test when called.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace zarvo::uitest
