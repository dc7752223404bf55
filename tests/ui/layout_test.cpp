// The four layouts: their templates, and switching with F1-F4 or the system menu in place.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using LayoutTest = MainWindowTest;

// Expected facts of one layout. Sizes stay in dialog units because their pixel equivalent depends
// on the dialog's font; expectTemplate converts them against the live window. The controls list is
// exact: an id in it must exist, and a known id left out of it must be absent.
struct Template {
    LayoutMode layout;
    LONG width;  // client area, dialog units
    LONG height;
    bool menuBar;
    std::vector<int> controls;
};

const std::vector<int> kFieldsOnly = {IDT_ARROW, IDT_LEFTPANEL, IDT_RIGHTPANEL, IDE_LEFT, IDE_RIGHT};

const Template kTemplates[] = {
    {SmallMode, 86, 12, false, kFieldsOnly},
    {MediumMode, 123, 30, false, kFieldsOnly},
    {LargeMode, 130, 33, true, {IDG_FRAME, IDT_ARROW, IDT_LEFTPANEL, IDT_RIGHTPANEL, IDE_LEFT, IDE_RIGHT}},
    {ExpandedMode, 194, 211, false,
     {IDG_FRAME, IDR_LOROM00, IDR_LOROM80, IDR_HIROM, IDR_EXLOROM, IDR_EXHIROM, IDR_ZSNESRAM, IDR_ZSNESVRAM,
      IDG_FIELDS, IDB_AUTODETECT, IDB_ABOUT, IDX_HEADER, IDX_TOPMOST, IDX_FORMAT, IDE_LEFT, IDT_ARROW, IDE_RIGHT,
      IDT_RIGHTPANEL, IDT_LEFTPANEL, IDT_HINT, IDX_PCLEFT}},
};

// The ids expectTemplate asks about. An id absent from this list goes unchecked even if a template
// names it, so a new control belongs in both places. Expanded's row holds the same 21 ids.
const int kEveryControlId[] = {IDB_AUTODETECT, IDB_ABOUT, IDG_FRAME,   IDX_HEADER,  IDX_TOPMOST,  IDX_FORMAT,
                               IDG_FIELDS,     IDT_HINT,  IDX_PCLEFT,  IDR_LOROM00, IDR_LOROM80,  IDR_HIROM,
                               IDR_EXLOROM,    IDR_EXHIROM, IDR_ZSNESRAM, IDR_ZSNESVRAM, IDE_LEFT, IDE_RIGHT,
                               IDT_ARROW,      IDT_LEFTPANEL, IDT_RIGHTPANEL};

// Precondition: the layout has a row in kTemplates, since the search result is dereferenced
// directly.
const Template& templateOf(LayoutMode layout) {
    return *std::find_if(std::begin(kTemplates), std::end(kTemplates),
                         [layout](const Template& t) { return t.layout == layout; });
}

// The current main window is built from the template of this layout.
void expectTemplate(LayoutMode layout) {
    const Template& t = templateOf(layout);
    SCOPED_TRACE("template of layout " + std::to_string(layout));
    RECT pixels = dialogUnitsToPixels(g_mainWindow, RECT{0, 0, t.width, t.height});
    SIZE client = clientSize(g_mainWindow);
    EXPECT_EQ(client.cx, pixels.right - pixels.left);
    EXPECT_EQ(client.cy, pixels.bottom - pixels.top);
    EXPECT_EQ(GetMenu(g_mainWindow) != nullptr, t.menuBar);
    for (int id : kEveryControlId) {
        bool expected = std::find(t.controls.begin(), t.controls.end(), id) != t.controls.end();
        EXPECT_EQ(hasControl(id), expected) << "control " << id;
    }
    EXPECT_EQ(windowText(g_mainWindow), "Zarvo Address");
}

// Key numbers run against size: F1 is the largest layout and F4 the smallest. ExpandedMode falls
// to the default branch.
WPARAM keyOf(LayoutMode layout) {
    switch (layout) {
        case SmallMode: return VK_F4;
        case MediumMode: return VK_F3;
        case LargeMode: return VK_F2;
        default: return VK_F1;
    }
}

// Same cases as keyOf, but giving the id of the system-menu item. SYSID turns the plain command
// into the id used in that menu.
UINT systemItemOf(LayoutMode layout) {
    switch (layout) {
        case SmallMode: return SYSID(CMD_SMALL);
        case MediumMode: return SYSID(CMD_MEDIUM);
        case LargeMode: return SYSID(CMD_LARGE);
        default: return SYSID(CMD_EXPANDED);
    }
}

TEST_F(LayoutTest, everyLayoutIsBuiltFromItsTemplate) {
    for (const Template& t : kTemplates) {
        ConversionState state = plainState();
        state.layoutMode = t.layout;
        ASSERT_NE(openMainWindow(state), nullptr);
        expectTemplate(t.layout);
        expectIndicatorsFollowState();
        EXPECT_TRUE(IsWindowVisible(g_mainWindow));
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(LayoutTest, aSwitchRebuildsTheWindowAtTheSameCornerWithTheLastInput) {
    struct Switch {
        LayoutMode from;
        LayoutMode to;
        bool bySystemMenu;
        int focusField;  // the field the key is pressed in
    };
    // The six key rows and the four system-menu rows each reach all four layouts, and the key rows
    // press from both fields.
    const Switch switches[] = {
        {ExpandedMode, SmallMode, false, IDE_LEFT},  {SmallMode, MediumMode, false, IDE_RIGHT},
        {MediumMode, LargeMode, false, IDE_LEFT},    {LargeMode, ExpandedMode, false, IDE_RIGHT},
        {ExpandedMode, LargeMode, false, IDE_RIGHT}, {SmallMode, ExpandedMode, false, IDE_LEFT},
        {ExpandedMode, SmallMode, true, IDE_LEFT},   {ExpandedMode, MediumMode, true, IDE_LEFT},
        {SmallMode, LargeMode, true, IDE_LEFT},      {LargeMode, ExpandedMode, true, IDE_LEFT},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE("from " + std::to_string(s.from) + " to " + std::to_string(s.to) +
                     (s.bySystemMenu ? " by the system menu" : " by key"));
        ConversionState state = plainState();
        state.layoutMode = s.from;
        HWND old = openMainWindow(state);
        ASSERT_NE(old, nullptr);
        // A known corner for the new window to take over; neither coordinate is -1, which would
        // mean no position. SWP_NOSIZE makes the two zero sizes ignored.
        SetWindowPos(old, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        typeInto(IDE_LEFT, "808000");

        if (s.bySystemMenu) chooseSystemMenuItem(systemItemOf(s.to));
        else pressKey(s.focusField, keyOf(s.to));

        // Fatal, because the checks below read the window behind g_mainWindow and would prove
        // nothing about a rebuild if it were still the old one.
        ASSERT_NE(g_mainWindow, old);
        EXPECT_FALSE(IsWindow(old));
        EXPECT_EQ(g_state.layoutMode, s.to);
        expectTemplate(s.to);
        RECT now = windowRect(g_mainWindow);
        EXPECT_EQ(now.left, 50);
        EXPECT_EQ(now.top, 60);
        EXPECT_TRUE(IsWindowVisible(g_mainWindow));
        // The left field stays the source even when the key was pressed in the right one. LoROM
        // maps $80:8000 to the start of the image: bank $80 without its top bit is 0, and offset
        // $8000 is the first byte of a bank, giving 000000.
        EXPECT_EQ(textOf(IDE_LEFT), "808000");
        EXPECT_EQ(textOf(IDE_RIGHT), "000000");
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES LoROM\r\n$80:8000");
        EXPECT_EQ(textOf(IDT_RIGHTPANEL), "PC File Address\r\n$00:0000");
        EXPECT_EQ(textOf(IDT_ARROW), ">");
        expectIndicatorsFollowState();
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(LayoutTest, aWindowWithAnEdgeAtMinusOneIsRebuiltCentred) {
    // -1 stands for "no position", so a corner that happens to lie there is not taken over.
    const POINT corners[] = {{-1, 60}, {50, -1}};
    // F4 below leads to Small from wherever the window stood, so one expected corner serves both
    // rows.
    POINT centred = centredCorner(SmallMode);
    for (POINT corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + ", " + std::to_string(corner.y));
        HWND old = openMainWindow(plainState());
        ASSERT_NE(old, nullptr);
        SetWindowPos(old, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        typeInto(IDE_LEFT, "808000");

        pressKey(IDE_LEFT, VK_F4);

        ASSERT_NE(g_mainWindow, old);
        RECT now = windowRect(g_mainWindow);
        // Both coordinates must be centred though just one was -1: with {-1, 60} the 60 is dropped
        // too.
        EXPECT_EQ(now.left, centred.x);
        EXPECT_EQ(now.top, centred.y);
        EXPECT_EQ(textOf(IDE_LEFT), "808000");
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(LayoutTest, theKeyOrItemOfTheLayoutInUseDoesNothing) {
    for (const Template& t : kTemplates) {
        SCOPED_TRACE("layout " + std::to_string(t.layout));
        ConversionState state = plainState();
        state.layoutMode = t.layout;
        HWND window = openMainWindow(state);
        ASSERT_NE(window, nullptr);
        typeInto(IDE_LEFT, "808000");
        WindowSnapshot before = snapshot();

        pressKey(IDE_LEFT, keyOf(t.layout));
        chooseSystemMenuItem(systemItemOf(t.layout));

        // A rebuild could restore identical text, so the handle is compared as well.
        EXPECT_EQ(g_mainWindow, window);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_TRUE(snapshot() == before);
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(LayoutTest, aHeldLayoutKeySwitchesOnce) {
    HWND old = openMainWindow(plainState());
    ASSERT_NE(old, nullptr);
    typeInto(IDE_LEFT, "808000");

    // Key repeat: several key-down messages before the first command is delivered.
    for (int i = 0; i < 3; ++i) PostMessageA(GetDlgItem(old, IDE_LEFT), WM_KEYDOWN, VK_F4, 1);
    // All three repeats are addressed to the old window's field; the first makes the switch and
    // the rest must not cause another.
    pump();
    HWND small = g_mainWindow;
    // A further repeat lands in the new window, where F4 names the layout already in use, so the
    // handle must stay the same.
    pressKey(IDE_LEFT, VK_F4);

    EXPECT_NE(small, old);
    EXPECT_EQ(g_mainWindow, small);
    EXPECT_EQ(g_state.layoutMode, SmallMode);
    EXPECT_EQ(textOf(IDE_LEFT), "808000");
}

TEST_F(LayoutTest, altWithALayoutKeySelectsNoLayout) {
    ConversionState state = plainState();
    state.layoutMode = SmallMode;
    HWND window = openMainWindow(state);
    ASSERT_NE(window, nullptr);

    // These are the keys of the three other layouts, so a wrongly accepted one would change the
    // mode. Alt+F4 is not among them: Windows uses it to close a window.
    for (WPARAM key : {VK_F1, VK_F2, VK_F3}) pressAltKey(IDE_LEFT, key);

    EXPECT_EQ(g_mainWindow, window);
    EXPECT_EQ(g_state.layoutMode, SmallMode);
}

TEST_F(LayoutTest, withPcOnTheLeftASwitchKeepsThePcFieldAndItsTextOnTheLeft) {
    ConversionState state = plainState();
    state.pcOnLeft = true;
    ASSERT_NE(openMainWindow(state), nullptr);
    // Read as a PC address, hex 200 lies in LoROM bank 0 at $8000 + $200, hence 008200 on the
    // right. The left field must keep the three digits as typed, while the panel pads them.
    typeInto(IDE_LEFT, "200");

    pressKey(IDE_LEFT, VK_F2);

    EXPECT_EQ(g_state.layoutMode, LargeMode);
    EXPECT_TRUE(g_state.pcOnLeft);
    EXPECT_EQ(textOf(IDE_LEFT), "200");
    EXPECT_EQ(textOf(IDE_RIGHT), "008200");
    EXPECT_EQ(textOf(IDT_LEFTPANEL), "PC File Address\r\n$00:0200");
    EXPECT_EQ(textOf(IDT_ARROW), ">");
    expectIndicatorsFollowState();
}

TEST_F(LayoutTest, topMostAndTheOptionsSurviveASwitch) {
    ConversionState state = plainState();
    state.topMost = true;
    state.copierHeader = true;
    state.mapType = HiRom;
    ASSERT_NE(openMainWindow(state), nullptr);
    typeInto(IDE_LEFT, "C08000");

    pressKey(IDE_LEFT, VK_F3);

    EXPECT_EQ(g_state.layoutMode, MediumMode);
    // Being topmost belongs to a window, not to the program, so the rebuilt window has to be given
    // it again.
    EXPECT_TRUE(isTopMost());
    // HiROM takes $C0:8000 to 008000, and the copier header adds 200.
    EXPECT_EQ(textOf(IDE_RIGHT), "008200");
    expectIndicatorsFollowState();
}

}  // namespace
}  // namespace zarvo::uitest
