// The menus the user sees: the system-menu additions in every layout, and the menu bar of the Large layout.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using MenuTest = MainWindowTest;

const MenuEntry kSeparator = {0, "", {}};

// The menu is split at the separator before Small Mode: items ahead of it are the platform's, and
// those from it on must match the list. The added ids are multiples of 16 because Windows uses the
// low four bits of a WM_SYSCOMMAND id itself; 32016, for example, is 2001 * 16, where 2001 is the
// menu bar's id for the same item. A popup is listed with the id -1.
TEST_F(MenuTest, theSystemMenuOffersEveryLayoutModeAndOptionInEveryLayout) {
    // Appended after the platform's own items; the ExLoROM item has its mnemonic on the E here.
    const std::vector<MenuEntry> additions = {
        kSeparator,
        {256, "&Small Mode", {}},
        {272, "&Medium Mode", {}},
        {288, "&Large Mode", {}},
        {304, "&Expanded Mode", {}},
        kSeparator,
        {-1,
         "&ROM",
         {{32000, "&LoROM - PC (00:8000-6F:FFFF)", {}},
          {32016, "L&oROM - PC (80:8000-FF:FFFF)", {}},
          {32032, "&HiROM - PC (C0:0000-FF:FFFF)", {}},
          {32224, "&ExLoROM - PC (00:8000-7D:FFFF)", {}},
          {32208, "&ExHiROM - PC (40:0000-7D:FFFF)", {}},
          {32064, "&RAM - ZSNES (7E:0000-7F:FFFF)", {}},
          {32080, "&VRAM - ZSNES (0000-7FFF)", {}},
          kSeparator,
          {32096, "Include $200 Copier &Header", {}},
          kSeparator,
          {32112, "&Auto-Detect ROM Type...", {}}}},
        {-1, "&Options", {{32144, "&Top Most Window", {}}, {32160, "&Format Results", {}}, {32192, "&PC on Left Side", {}}}},
        {-1, "&Help", {{32176, "&About", {}}}},
    };
    for (LayoutMode layout : {SmallMode, MediumMode, LargeMode, ExpandedMode}) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        ConversionState state = plainState();
        state.layoutMode = layout;
        ASSERT_NE(openMainWindow(state), nullptr);

        // FALSE fetches the window's own copy of the menu; TRUE would reset it and drop the
        // additions.
        std::vector<MenuEntry> entries = menuEntries(GetSystemMenu(g_mainWindow, FALSE));
        auto first = std::find_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.id == 256; });
        // Both checks must precede the first - 1 below, which needs a found item with at least one
        // entry before it.
        ASSERT_NE(first, entries.end());
        ASSERT_NE(first, entries.begin());
        // Stops short of the separator, which belongs to the additions. The platform's own items
        // are not pinned down, except that Close must be among them.
        std::vector<MenuEntry> standard(entries.begin(), first - 1);
        EXPECT_TRUE(std::any_of(standard.begin(), standard.end(), [](const MenuEntry& e) { return e.id == SC_CLOSE; }));
        // The range runs to the end of the menu, so anything that follows Help is handed to the
        // comparison too.
        expectMenu(std::vector<MenuEntry>(first - 1, entries.end()), additions);
        DestroyWindow(g_mainWindow);
    }
}

// The bar offers the same commands as the system menu's three popups, under their plain ids and
// with Exit added; the layout items are not in it. The mnemonic of ExLoROM is the x here.
TEST_F(MenuTest, onlyTheLargeLayoutHasTheMenuBarWithItsExitItem) {
    const std::vector<MenuEntry> menuBar = {
        {-1,
         "&ROM",
         {{2000, "&LoROM - PC (00:8000-6F:FFFF)", {}},
          {2001, "L&oROM - PC (80:8000-FF:FFFF)", {}},
          {2002, "&HiROM - PC (C0:0000-FF:FFFF)", {}},
          {2014, "E&xLoROM - PC (00:8000-7D:FFFF)", {}},
          {2013, "&ExHiROM - PC (40:0000-7D:FFFF)", {}},
          {2004, "&RAM - ZSNES (7E:0000-7F:FFFF)", {}},
          {2005, "&VRAM - ZSNES (0000-7FFF)", {}},
          kSeparator,
          {2006, "Include $200 Copier &Header", {}},
          kSeparator,
          {2007, "&Auto-Detect ROM Type...", {}},
          kSeparator,
          {2008, "E&xit", {}}}},
        {-1, "&Options", {{2009, "&Top Most Window", {}}, {2010, "&Format Results", {}}, {2012, "&PC on Left Side", {}}}},
        {-1, "&Help", {{2011, "&About", {}}}},
    };
    for (LayoutMode layout : {SmallMode, MediumMode, LargeMode, ExpandedMode}) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        ConversionState state = plainState();
        state.layoutMode = layout;
        ASSERT_NE(openMainWindow(state), nullptr);

        HMENU menu = GetMenu(g_mainWindow);
        if (layout == LargeMode) {
            // Fatal, so that menuEntries is not handed a null menu.
            ASSERT_NE(menu, nullptr);
            expectMenu(menuEntries(menu), menuBar);
        } else {
            // GetMenu gives null for a window that has no menu bar.
            EXPECT_EQ(menu, nullptr);
        }
        DestroyWindow(g_mainWindow);
    }
}

}  // namespace
}  // namespace zarvo::uitest
