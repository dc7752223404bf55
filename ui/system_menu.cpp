// The items the program appends to every main window's system menu.
#include "ui/app.h"
#include "ui/commands.h"
#include "ui/resource.h"

namespace zarvo {

namespace {

// Appends the layout, ROM, option and help commands to a window's system menu and later re-marks
// the layout items. buildSystemMenu runs while a new main window is initialised and takes the
// first check marks from g_state; after that syncControls updates the ROM and option items, and
// markLayoutItems the layouts. All of them address items by SYSID, so the ids must be formed the
// same way everywhere.
struct MenuItem {
    const char* text;  // nullptr: a separator
    std::uint16_t command;
};

// Indexed by LayoutMode.
constexpr MenuItem kLayoutItems[] = {
    {"&Small Mode", CMD_SMALL},
    {"&Medium Mode", CMD_MEDIUM},
    {"&Large Mode", CMD_LARGE},
    {"&Expanded Mode", CMD_EXPANDED},
};

// The system menu spells the ExLoROM item with its mnemonic on the E, unlike the menu bar.
constexpr MenuItem kRomItems[] = {
    {"&LoROM - PC (00:8000-6F:FFFF)", CMD_LOROM00},
    {"L&oROM - PC (80:8000-FF:FFFF)", CMD_LOROM80},
    {"&HiROM - PC (C0:0000-FF:FFFF)", CMD_HIROM},
    {"&ExLoROM - PC (00:8000-7D:FFFF)", CMD_EXLOROM},
    {"&ExHiROM - PC (40:0000-7D:FFFF)", CMD_EXHIROM},
    {"&RAM - ZSNES (7E:0000-7F:FFFF)", CMD_ZSNESRAM},
    {"&VRAM - ZSNES (0000-7FFF)", CMD_ZSNESVRAM},
    {nullptr, 0},
    {"Include $200 Copier &Header", CMD_HEADER},
    {nullptr, 0},
    {"&Auto-Detect ROM Type...", CMD_AUTODETECT},
};

constexpr MenuItem kOptionItems[] = {
    {"&Top Most Window", CMD_TOPMOST},
    {"&Format Results", CMD_FORMAT},
    {"&PC on Left Side", CMD_PCLEFT},
};

constexpr MenuItem kHelpItems[] = {
    {"&About", CMD_ABOUT},
};

UINT checkFlag(bool checked) { return checked ? MF_CHECKED : MF_UNCHECKED; }

template <std::size_t N>
void appendItems(HMENU menu, const MenuItem (&items)[N]) {
    for (const MenuItem& item : items) {
        // A separator has no command, so it is dealt with before the check state and the id are
        // worked out.
        if (!item.text) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // Multiplying by 16 keeps the low four bits clear, which WM_SYSCOMMAND reserves for the
        // system. CMD_HEADER, 2006, becomes 32096 (0x7D60), below the standard items at 0xF000,
        // and the dialog procedure shifts it back to 2006.
        AppendMenuA(menu, MF_STRING | checkFlag(isCommandChecked(g_state, item.command)), SYSID(item.command),
                    item.text);
    }
}

template <std::size_t N>
void appendPopup(HMENU systemMenu, const char* text, const MenuItem (&items)[N]) {
    HMENU popup = CreatePopupMenu();
    appendItems(popup, items);
    // Once attached, the popup belongs to the system menu and is destroyed with it, so no handle
    // is kept.
    AppendMenuA(systemMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
}

}  // namespace

// Call it once per window: it only appends, so a second call would double the items.
void buildSystemMenu(HWND window) {
    HMENU systemMenu = GetSystemMenu(window, FALSE);
    if (!systemMenu) return;
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    // The loop variable is both table index and layout number, so kLayoutItems must follow the
    // order of LayoutMode.
    for (int layout = SmallMode; layout <= ExpandedMode; ++layout) {
        const MenuItem& item = kLayoutItems[layout];
        AppendMenuA(systemMenu, MF_STRING | checkFlag(g_state.layoutMode == layout), SYSID(item.command), item.text);
    }
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    appendPopup(systemMenu, "&ROM", kRomItems);
    appendPopup(systemMenu, "&Options", kOptionItems);
    appendPopup(systemMenu, "&Help", kHelpItems);
}

void markLayoutItems(HWND window, LayoutMode layout) {
    HMENU systemMenu = GetSystemMenu(window, FALSE);
    if (!systemMenu) return;
    for (int mode = SmallMode; mode <= ExpandedMode; ++mode) {
        const MenuItem& item = kLayoutItems[mode];
        UINT id = SYSID(item.command);
        // ModifyMenuA replaces the whole item, so the id and text are passed again; without them
        // the item would lose its command or caption.
        ModifyMenuA(systemMenu, id, MF_BYCOMMAND | MF_STRING | checkFlag(mode == layout), id, item.text);
    }
}

}  // namespace zarvo
