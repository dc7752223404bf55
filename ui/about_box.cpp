// The modal About box.
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo {

namespace {

// Fills a modal box with fixed texts when it opens, then waits for OK or Cancel and ends with that
// button's id.
constexpr const char* kDisclaimer =
    "This program is not endorsed or supported by the maker of the console, and its author is affiliated with no company.\r\n"
    "It is free software, offered as it is, without any warranty.\r\n"
    "Its author accepts no liability for any use of it.\r\n";
constexpr const char* kCredits = "(c) 2006 the Zarvo Address authors";
constexpr const char* kWebAddress = "https://zarvo-address.example.org/";
constexpr const char* kVersion = "Version 1.03";
constexpr const char* kBuild = "Public Build --- Aug  2 2006";

}  // namespace

// The box runs in the modal loop of DialogBoxParamA, so it must be closed with EndDialog;
// DestroyWindow would not end that loop properly.
INT_PTR CALLBACK aboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextA(box, IDT_INFO, kDisclaimer);
            SetDlgItemTextA(box, IDT_CREDITS, kCredits);
            SetDlgItemTextA(box, IDT_WEBSITE, kWebAddress);
            SetDlgItemTextA(box, IDT_VERSION, kVersion);
            SetDlgItemTextA(box, IDT_BUILD, kBuild);
            return TRUE;  // the system puts the focus on the first tab stop, OK
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: EndDialog(box, IDOK); return TRUE;
                // Esc and the title bar's close button also arrive as IDCANCEL, so this case is
                // needed whatever buttons the box shows.
                case IDCANCEL: EndDialog(box, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

}  // namespace zarvo
