// Start-up, one turn of the message loop with the F1-F4 layout keys, and exit.
#include <cstring>

#include "rom/rom_probe.h"
#include "settings/options.h"
#include "settings/settings_store.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo {

namespace {

// F1 gives the largest layout, F4 the smallest.
struct LayoutKey {
    WPARAM virtualKey;
    WPARAM command;
};
constexpr LayoutKey kLayoutKeys[] = {
    {VK_F1, CMD_EXPANDED},
    {VK_F2, CMD_LARGE},
    {VK_F3, CMD_MEDIUM},
    {VK_F4, CMD_SMALL},
};

}  // namespace

bool resourcesPresent() {
    const int dialogs[] = {IDD_EXPANDED, IDD_ABOUT, IDD_LARGE, IDD_SMALL, IDD_MEDIUM};
    for (int id : dialogs)
        if (!FindResourceA(g_instance, MAKEINTRESOURCEA(id), RT_DIALOG)) return false;
    return FindResourceA(g_instance, MAKEINTRESOURCEA(IDR_MAINMENU), RT_MENU) != nullptr &&
           FindResourceA(g_instance, MAKEINTRESOURCEA(IDI_ZARVO), RT_GROUP_ICON) != nullptr;
}

void resetProgramState() {
    g_state = startupState();
    g_mainWindow = nullptr;
    std::memset(g_romPath, 0, sizeof g_romPath);
    assignSideControls();
}

bool startProgram(int showCommand) {
    if (loadSettings(g_state)) assignSideControls();
    if (!resourcesPresent()) return false;
    if (!createMainWindow()) return false;
    ShowWindow(g_mainWindow, showCommand);
    return true;
}

void processMessage(MSG& message) {
    // Looks at the key only, not at the window it is for: the keys work wherever the
    // focus is. The key message itself still goes on to the dialog manager.
    if (message.message == WM_KEYDOWN && g_mainWindow) {
        for (const LayoutKey& key : kLayoutKeys)
            if (message.wParam == key.virtualKey) PostMessageA(g_mainWindow, WM_COMMAND, key.command, 0);
    }
    if (!g_mainWindow || !IsDialogMessageA(g_mainWindow, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void finishProgram() { saveSettings(g_state); }

}  // namespace zarvo
