// Process-wide state of the window program and the entry points between its pieces.
#pragma once

#include "winsys.h"

#include "core/conversion.h"

namespace zarvo {

// The one conversion state; it outlives every window.
extern ConversionState g_state;
extern HINSTANCE g_instance;
// The current main dialog; replaced at every layout switch.
extern HWND g_mainWindow;

// Which control holds which side, by pcOnLeft (assignSideControls).
extern int g_snesEdit;
extern int g_snesPanel;
extern int g_pcEdit;
extern int g_pcPanel;

// A field's text is read through a 19-byte buffer: at most 18 characters count.
inline constexpr int kFieldBufferSize = 19;

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

void syncControls(HWND window);
void assignSideControls();
void captureWindowState(HWND window);
void buildSystemMenu(HWND window);
// Sets the four layout items of the system menu again, checking only that of layout.
void markLayoutItems(HWND window, LayoutMode layout);

// Re-creates the main window in another layout; nothing when it is the one in use.
void setLayout(HWND window, LayoutMode layout);
// Creates (or replaces) the main window from the template of g_state.layoutMode,
// fills it with one conversion and shows it.
bool createMainWindow();

// The executable's own resources that the program cannot run without.
bool resourcesPresent();

// Start-up up to the first window (settings, sides, integrity check, creation);
// false when the first window could not be created.
bool startProgram(int showCommand);
// One turn of the message loop: F1-F4, then the dialog manager or ordinary dispatch.
void processMessage(MSG& message);
// Saves the settings after the loop has ended.
void finishProgram();

// Resets the process-wide state to what a fresh process holds (for tests).
void resetProgramState();

}  // namespace zarvo
