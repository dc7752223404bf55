// Creating the main window from the template of a layout, and switching layouts in place.
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo {

namespace {

int templateFor(LayoutMode layout) {
    switch (layout) {
        case SmallMode: return IDD_SMALL;
        case MediumMode: return IDD_MEDIUM;
        case LargeMode: return IDD_LARGE;
        default: return IDD_EXPANDED;  // also for a layout number from an edited setting
    }
}

}  // namespace

void setLayout(HWND window, LayoutMode layout) {
    if (layout == g_state.layoutMode) return;
    g_state.layoutMode = layout;
    markLayoutItems(window, layout);
    createMainWindow();
}

bool createMainWindow() {
    bool restorePcSide = g_state.lastEditedPc != 0;
    HWND oldWindow = g_mainWindow;
    if (oldWindow) captureWindowState(oldWindow);

    // Created hidden; WM_INITDIALOG has set the icons, the system menu and every control.
    HWND window = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(templateFor(g_state.layoutMode)), nullptr,
                                     mainDialogProc, 0);
    if (!window) return false;

    // The first conversion in a new window always runs.
    g_state.snesValue = kNoValue;
    g_state.pcValue = kNoValue;

    if (oldWindow || g_state.lastConversionText[0] != '\0') {
        UINT flags = SWP_NOSIZE | SWP_NOZORDER;
        if (g_state.windowX == -1 || g_state.windowY == -1) flags |= SWP_NOMOVE;  // stay centred
        SetWindowPos(window, nullptr, g_state.windowX, g_state.windowY, 0, 0, flags);
        SetDlgItemTextA(window, restorePcSide ? g_pcEdit : g_snesEdit, g_state.lastConversionText);
    } else {
        // Very first start: the first byte of the ROM, behind the copier header if there is one.
        SetDlgItemTextA(window, g_pcEdit, g_state.copierHeader ? "200" : "0");
    }

    ShowWindow(window, SW_SHOW);
    if (oldWindow) DestroyWindow(oldWindow);
    g_mainWindow = window;
    return true;
}

}  // namespace zarvo
