// What tests may do to the stand-in beyond the Win32 calls: start afresh, act as the user through the queue,
// answer modal loops, and look at state Win32 has no call for. Headless: no display is needed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "winsys.h"

namespace zarvo::standin::test {

// A fresh process: no windows, menus, queued messages, hooks, records or metric overrides.
void reset();

// ---- The user, through the input queue: nothing happens until the messages are pumped ----

// Types text into an edit, as the view hands typing on: it takes the focus, and each character comes in as the
// field's whole new text, the first replacing what was there (as when Tab selected it) unless replace is false;
// '\b' is Backspace, at the end of the text.
void typeText(HWND edit, std::string_view text, bool replace = true);
// A click on a control, as the view hands it on: it takes the focus, and a button acts (BM_CLICK).
void click(HWND control);
// A key pressed and released on a control, which takes the focus first. modifiers: kShift, kControl, kAlt.
// With Alt the key arrives as WM_SYSKEYDOWN, as on Windows.
void pressKey(HWND control, UINT virtualKey, unsigned modifiers = 0);
// The same for whatever has the focus when the key is delivered.
void pressKey(UINT virtualKey, unsigned modifiers = 0);
// An item of the window's system menu chosen (WM_SYSCOMMAND); false when it has no such enabled item.
bool chooseSystemMenuItem(HWND window, UINT id);
// An item of the window's menu bar chosen (WM_COMMAND); false when it has no such enabled item.
bool chooseMenuItem(HWND window, UINT id);
// The window's close button (WM_SYSCOMMAND with SC_CLOSE).
void pressCloseButton(HWND window);
// A right-click in the middle of a control (WM_CONTEXTMENU).
void rightClick(HWND control);

// Delivers queued messages, one each through handle (or, without one, IsDialogMessageA on the message's
// dialog, else TranslateMessage and DispatchMessageA) until none is left. Gives false when WM_QUIT came
// (which is then consumed; its code in *quitCode).
bool pump(const std::function<void(MSG&)>& handle = nullptr, WPARAM* quitCode = nullptr);

// ---- Modal loops ----

// Called when a modal loop starts: the About box (DialogBoxParamA), a message box, or the file dialog.
// Inside, a test may look at loop.window and loop.owner, end a box with input (click its OK button,
// press Esc, press its close button) or EndDialog, and answer the file dialog by setting loop.chosenFile.
// A box left open when its loop runs out of input is closed as its close box would close it.
void onModal(std::function<void(ModalLoop&)> hook);
// Boxes closed that way since the last reset.
int modalLoopsRunDry();
// Called when GetMessageA would wait; gives true when it queued input. Without one, GetMessageA ends the
// loop (as WM_QUIT would) once nothing is queued; waitsRunDry() counts those times.
void onIdle(std::function<bool()> hook);
int waitsRunDry();

// ---- State Win32 has no call for ----

bool isTopmost(HWND window);
bool isMinimized(HWND window);
HWND activeWindow();
// Whether the dialog shows which control has the focus (only once the keyboard has moved it).
bool focusShown(HWND dialog);
std::vector<HWND> topLevelWindows();  // in creation order
// A window's or control's template rectangle in dialog units, and that of a dialog turned into pixels.
RECT dialogUnits(HWND window);
RECT dialogUnitsToPixels(HWND dialog, RECT units);
// The dialog base units (pixels per 4 horizontal and per 8 vertical dialog units).
SIZE baseUnits(HWND dialog);

// A value GetSystemMetrics gives from now on (until reset).
void setSystemMetric(int index, int value);

}  // namespace zarvo::standin::test
