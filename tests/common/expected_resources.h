// The program's resources as the resource script must give them: the five dialog templates control for control and
// the menu bar item for item. The Windows tests hold the built executable against this table, the stand-in's tests
// the compiled resources the Linux program reads.
#pragma once

#include <string>
#include <vector>

#include "winsys.h"

namespace zarvo::expected {

// Every control has WS_CHILD | WS_VISIBLE besides the styles listed, and no extended style.
inline constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;

struct Control {
    int id;
    const char* className;
    const char* text;
    DWORD style;
    short x, y, cx, cy;  // a width of -1: any rectangle will do
};

struct Dialog {
    int id;
    DWORD style;
    DWORD exStyle;
    const char* caption;
    bool hasMenu;
    short cx, cy;
    std::vector<Control> controls;
};

// The Expanded layout's hint on where the layout mode menu is: on Windows the title bar's; on Linux, where the window
// manager keeps the title bar to itself, the program's own menu on a right-click outside the fields.
inline constexpr const char* kWindowsLayoutHint =
    "You can access the layout mode menu by right-clicking on the window's title bar, or switch the layout by using "
    "the F1-F4 keys.";
inline constexpr const char* kLinuxLayoutHint =
    "You can access the layout mode menu by right-clicking anywhere outside the fields, or switch the layout by using "
    "the F1-F4 keys.";

inline std::vector<Dialog> dialogs(const char* layoutHint) {
    static const char* const kLeftPanel = "SNES/VRAM\r\n$00:8000\r\n...";
    static const char* const kRightPanel = "PC/ZSNES\r\n$00:0200\r\n...";
    constexpr DWORD kField = WS_BORDER | WS_TABSTOP | ES_UPPERCASE;
    constexpr DWORD kRadio = BS_AUTORADIOBUTTON | BS_MULTILINE;
    constexpr DWORD kCheck = BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP;
    constexpr DWORD kButton = BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP;
    constexpr DWORD kMain = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_SETFONT | DS_3DLOOK;
    return {
        {1000, kMain, WS_EX_APPWINDOW, "Zarvo Address", false, 194, 211,
         {
             {101, "BUTTON", "SNES ROM Type", BS_GROUPBOX | WS_GROUP, 4, 3, 112, 161},
             {150, "BUTTON", "LoROM - PC\r\n00:8000 - 6F:FFFF", kRadio | WS_GROUP | WS_TABSTOP, 12, 14, 96, 16},
             {151, "BUTTON", "LoROM - PC\r\n80:8000 - FF:FFFF", kRadio, 12, 33, 96, 16},
             {152, "BUTTON", "HiROM - PC\r\nC0:0000 - FF:FFFF", kRadio, 12, 52, 96, 16},
             {153, "BUTTON", "ExLoROM - PC\r\n80:8000 - FF:FFFF\r\n00:8000 - 7D:FFFF", kRadio, 12, 70, 96, 24},
             {154, "BUTTON", "ExHiROM - PC\r\nC0:0000 - FF:FFFF\r\n40:0000 - 7D:FFFF", kRadio, 12, 96, 96, 24},
             {155, "BUTTON", "RAM - ZSNES Savestate\r\n7E:0000 - 7F:FFFF", kRadio, 12, 123, 96, 16},
             {156, "BUTTON", "VRAM - ZSNES Savestate\r\n0000 - 7FFF", kRadio, 12, 143, 100, 16},
             {111, "BUTTON", "", BS_GROUPBOX | WS_GROUP, 31, 166, 132, 42},
             {1, "BUTTON", "Auto-Detect Type...", kButton, 120, 10, 70, 14},
             {6, "BUTTON", "About", kButton, 120, 28, 70, 14},
             {108, "BUTTON", "Include $200 Copier Header", kCheck, 120, 48, 72, 16},
             {109, "BUTTON", "Top Most Window", kCheck, 120, 68, 72, 8},
             {110, "BUTTON", "Format Results", kCheck, 120, 80, 72, 8},
             {201, "EDIT", "8000", kField, 35, 174, 56, 13},
             {303, "STATIC", ">", SS_CENTER, 93, 176, 8, 12},
             {202, "EDIT", "000200", kField, 103, 174, 56, 13},
             {305, "STATIC", kRightPanel, SS_LEFT, 103, 188, 56, 18},
             {304, "STATIC", kLeftPanel, SS_LEFT, 35, 188, 56, 18},
             {112, "STATIC", layoutHint, SS_LEFT, 120, 104, 68, 56},
             {113, "BUTTON", "PC on Left Side", kCheck, 120, 92, 72, 8},
         }},
        {1001, 0x90C800C4, 0, "About Zarvo Address", false, 233, 134,
         {
             {101, "BUTTON", "About the Program", BS_GROUPBOX | WS_GROUP, 12, 4, 208, 104},
             {1, "BUTTON", "OK", kButton, 92, 116, 50, 14},
             {103, "STATIC", "Website", SS_CENTER, 20, 95, 192, 8},
             {104, "STATIC", "Programmer", SS_CENTER, 20, 85, 192, 10},
             {105, "STATIC", "Date", SS_CENTER, 20, 77, 192, 8},
             {106, "STATIC", "Version whatever", SS_CENTER, 20, 69, 192, 8},
             {107, "STATIC", "Information", SS_CENTER, 20, 17, 192, 51},
             {157, "STATIC", "", SS_CENTER, 20, 108, 192, 8},
         }},
        // The etched frame's rectangle is ours to choose; its place in the order is not.
        {1002, kMain, WS_EX_APPWINDOW, "Zarvo Address", true, 130, 33,
         {
             {101, "STATIC", "", SS_ETCHEDFRAME, -1, -1, -1, -1},
             {303, "STATIC", ">", SS_CENTER, 61, 5, 8, 12},
             {304, "STATIC", kLeftPanel, SS_LEFT, 3, 17, 56, 24},
             {305, "STATIC", kRightPanel, SS_LEFT, 71, 17, 56, 24},
             {201, "EDIT", "8000", kField, 3, 3, 56, 13},
             {202, "EDIT", "000200", kField, 71, 3, 56, 13},
         }},
        {1003, kMain, WS_EX_APPWINDOW, "Zarvo Address", false, 86, 12,
         {
             {303, "STATIC", ">", SS_CENTER, 40, 2, 6, 12},
             {304, "STATIC", kLeftPanel, SS_LEFT, 3, 17, 56, 24},
             {305, "STATIC", kRightPanel, SS_LEFT, 71, 17, 56, 24},
             {201, "EDIT", "8000", kField, 0, 0, 40, 13},
             {202, "EDIT", "000200", kField, 46, 0, 40, 13},
         }},
        {1004, kMain, WS_EX_APPWINDOW, "Zarvo Address", false, 123, 30,
         {
             {303, "STATIC", ">", SS_CENTER, 58, 2, 8, 12},
             {304, "STATIC", kLeftPanel, SS_LEFT, 0, 14, 56, 24},
             {305, "STATIC", kRightPanel, SS_LEFT, 68, 14, 56, 24},
             {201, "EDIT", "8000", kField, 0, 0, 56, 13},
             {202, "EDIT", "000200", kField, 68, 0, 56, 13},
         }},
    };
}

// The menu bar of the Large layout, one line per item: "POPUP text", "id text", "SEPARATOR", "END". Every item
// starts enabled and unchecked.
inline const std::vector<std::string>& menuBar() {
    static const std::vector<std::string> lines = {
        "POPUP &ROM",
        "2000 &LoROM - PC (00:8000-6F:FFFF)",
        "2001 L&oROM - PC (80:8000-FF:FFFF)",
        "2002 &HiROM - PC (C0:0000-FF:FFFF)",
        "2014 E&xLoROM - PC (00:8000-7D:FFFF)",
        "2013 &ExHiROM - PC (40:0000-7D:FFFF)",
        "2004 &RAM - ZSNES (7E:0000-7F:FFFF)",
        "2005 &VRAM - ZSNES (0000-7FFF)",
        "SEPARATOR",
        "2006 Include $200 Copier &Header",
        "SEPARATOR",
        "2007 &Auto-Detect ROM Type...",
        "SEPARATOR",
        "2008 E&xit",
        "END",
        "POPUP &Options",
        "2009 &Top Most Window",
        "2010 &Format Results",
        "2012 &PC on Left Side",
        "END",
        "POPUP &Help",
        "2011 &About",
        "END",
    };
    return lines;
}

}  // namespace zarvo::expected
