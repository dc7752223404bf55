// The main window's dialog procedure: conversions as the user types, commands, check marks.
#include <cstring>

#include "rom/rom_probe.h"
#include "ui/app.h"
#include "ui/commands.h"
#include "ui/resource.h"

namespace zarvo {

ConversionState g_state;
HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;

// The SNES side stands on the left until the settings say otherwise.
int g_snesEdit = IDE_LEFT;
int g_snesPanel = IDT_LEFTPANEL;
int g_pcEdit = IDE_RIGHT;
int g_pcPanel = IDT_RIGHTPANEL;

namespace {

// Writes a result in a fixed order; the field typed in is never written. Writing the
// opposite field re-enters this procedure with EN_CHANGE, and that conversion finds its
// value unchanged. A control the layout lacks has no window: writing to it does nothing,
// and reading it gives an empty text.
void writeResult(HWND window, const ConversionResult& result) {
    if (result.direction == Direction::SnesToPc) {
        SetDlgItemTextA(window, g_snesPanel, result.snesPanelText);
        SetDlgItemTextA(window, g_pcEdit, result.oppositeFieldText);
        SetDlgItemTextA(window, g_pcPanel, result.pcPanelText);
    } else {
        SetDlgItemTextA(window, g_snesEdit, result.oppositeFieldText);
        SetDlgItemTextA(window, g_snesPanel, result.snesPanelText);
        SetDlgItemTextA(window, g_pcPanel, result.pcPanelText);
    }
    SetDlgItemTextA(window, IDT_ARROW, result.arrowText);
    // Screen readers name the arrow for what it shows.
    describeDialogItem(window, IDT_ARROW,
                       result.direction == Direction::SnesToPc ? "converts to the PC file offset" : "converts to the SNES address", 0);
}

void reconvertInto(HWND window) {
    char snesText[kFieldBufferSize];
    char pcText[kFieldBufferSize];
    GetDlgItemTextA(window, g_snesEdit, snesText, kFieldBufferSize);
    GetDlgItemTextA(window, g_pcEdit, pcText, kFieldBufferSize);
    writeResult(window, reconvert(g_state, snesText, pcText));
}

void setMenuCheck(HMENU menu, UINT item, bool checked) {
    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = checked ? MFS_CHECKED : 0;
    SetMenuItemInfoA(menu, item, FALSE, &info);
}

void autoDetect(HWND window) {
    if (!g_chooseRomFile(window, g_romPath, kRomFilter, kRomDefaultExtension)) return;
    probeRomFile(window, g_state);
    // Also after a failure: the header option may have changed before detection gave up.
    syncControls(window);
    reconvertInto(window);
}

void exitProgram(HWND window) {
    DestroyWindow(window);
    if (g_mainWindow == window) g_mainWindow = nullptr;
    PostQuitMessage(0);
}

void swapSides(HWND window) {
    g_state.snesValue = kNoValue;
    g_state.pcValue = kNoValue;
    char text[kFieldBufferSize];
    GetDlgItemTextA(window, g_state.lastEditedPc ? g_pcEdit : g_snesEdit, text, kFieldBufferSize);
    std::memcpy(g_state.lastConversionText, text, sizeof text);
    g_state.pcOnLeft = !g_state.pcOnLeft;
    assignSideControls();
    syncControls(window);
    // The sentinel makes the conversion from that side run and fill the other side.
    SetDlgItemTextA(window, g_state.lastEditedPc ? g_pcEdit : g_snesEdit, g_state.lastConversionText);
}

void runCommand(HWND window, const CommandEntry& entry) {
    switch (entry.action) {
        case CommandAction::AutoDetect: autoDetect(window); break;
        case CommandAction::Exit: exitProgram(window); break;
        case CommandAction::About:
            DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_ABOUT), window, aboutBoxProc, 0);
            break;
        case CommandAction::Layout: setLayout(window, static_cast<LayoutMode>(entry.argument)); break;
        case CommandAction::MapMode:
            g_state.mapType = static_cast<MapType>(entry.argument);
            syncControls(window);
            reconvertInto(window);
            break;
        case CommandAction::ToggleHeader:
            g_state.copierHeader = !g_state.copierHeader;
            syncControls(window);
            reconvertInto(window);
            break;
        case CommandAction::ToggleTopMost:
            g_state.topMost = !g_state.topMost;
            syncControls(window);
            break;
        case CommandAction::ToggleFormat:
            g_state.formatResults = !g_state.formatResults;
            syncControls(window);
            reconvertInto(window);
            break;
        case CommandAction::SwapSides: swapSides(window); break;
    }
}

void onInitDialog(HWND window) {
    HICON bigIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(IDI_ZARVO));
    HICON smallIcon = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_ZARVO), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    buildSystemMenu(window);
    syncControls(window);
}

INT_PTR onCommand(HWND window, WORD id, WORD code) {
    if (std::optional<CommandEntry> entry = findCommand(id)) {
        runCommand(window, *entry);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        // An auto control has already toggled itself; the posted command sets the state
        // and brings every control back in line with it.
        if (!IsWindowVisible(window)) return TRUE;
        if (WORD command = clickCommand(id)) PostMessageA(window, WM_COMMAND, command, 0);
        return TRUE;
    }
    if (code == EN_CHANGE) {
        char text[kFieldBufferSize];
        if (id == g_snesEdit) {
            GetDlgItemTextA(window, g_snesEdit, text, kFieldBufferSize);
            if (std::optional<ConversionResult> result = convertFromSnes(g_state, text)) writeResult(window, *result);
        } else if (id == g_pcEdit) {
            GetDlgItemTextA(window, g_pcEdit, text, kFieldBufferSize);
            if (std::optional<ConversionResult> result = convertFromPc(g_state, text)) writeResult(window, *result);
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void assignSideControls() {
    if (g_state.pcOnLeft) {
        g_snesEdit = IDE_RIGHT;
        g_snesPanel = IDT_RIGHTPANEL;
        g_pcEdit = IDE_LEFT;
        g_pcPanel = IDT_LEFTPANEL;
    } else {
        g_snesEdit = IDE_LEFT;
        g_snesPanel = IDT_LEFTPANEL;
        g_pcEdit = IDE_RIGHT;
        g_pcPanel = IDT_RIGHTPANEL;
    }
}

void syncControls(HWND window) {
    SetWindowPos(window, g_state.topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CheckRadioButton(window, IDR_LOROM00, IDR_ZSNESVRAM, IDR_LOROM00 + g_state.mapType);
    CheckDlgButton(window, IDX_HEADER, g_state.copierHeader ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDX_TOPMOST, g_state.topMost ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDX_FORMAT, g_state.formatResults ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDX_PCLEFT, g_state.pcOnLeft ? BST_CHECKED : BST_UNCHECKED);
    // Screen readers name each field by the side it holds, and read its panel as the description.
    describeDialogItem(window, g_snesEdit, "SNES address", g_snesPanel);
    describeDialogItem(window, g_pcEdit, "PC file offset", g_pcPanel);

    bool checked[kCheckedItemCount];
    for (int i = 0; i < kCheckedItemCount; ++i) checked[i] = isCommandChecked(g_state, kCheckedItems[i]);

    if (HMENU menuBar = GetMenu(window))
        for (int i = 0; i < kCheckedItemCount; ++i) setMenuCheck(menuBar, kCheckedItems[i], checked[i]);
    if (HMENU systemMenu = GetSystemMenu(window, FALSE))
        for (int i = 0; i < kCheckedItemCount; ++i) setMenuCheck(systemMenu, SYSID(kCheckedItems[i]), checked[i]);
}

void captureWindowState(HWND window) {
    RECT outer = {};
    if (GetWindowRect(window, &outer)) {
        g_state.windowX = outer.left;
        g_state.windowY = outer.top;
    }
    char text[kFieldBufferSize];
    GetDlgItemTextA(window, g_state.lastEditedPc ? g_pcEdit : g_snesEdit, text, kFieldBufferSize);
    std::memset(g_state.lastConversionText, 0, sizeof g_state.lastConversionText);
    std::memcpy(g_state.lastConversionText, text, sizeof text);
}

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG: onInitDialog(window); return TRUE;
        case WM_COMMAND: return onCommand(window, LOWORD(wParam), HIWORD(wParam));
        case WM_SYSCOMMAND: {
            // The low four bits belong to the system. Our items carry command * 16; the
            // standard ones (0xF000 and up) post a command that matches nothing.
            WPARAM command = wParam & 0xFFF0;
            if (command != 0) PostMessageA(window, WM_COMMAND, command >> 4, 0);
            return FALSE;
        }
        case WM_DESTROY: captureWindowState(window); return FALSE;
        default: return FALSE;
    }
}

}  // namespace zarvo
