// The first window of a run: what it is filled with, where it stands, and start-up through the saved settings.
#include <cstring>
#include <string>

#include "settings/settings_store.h"
#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using StartupTest = MainWindowTest;

// Opens the window from prepared states and checks its texts, position, focus and show state. Some
// tests hand a state straight to openMainWindow; others write it with saveSettings, reset the
// program and let startProgram read it back. Whether lastConversionText is empty decides between
// the default PC text in a centred window and the restored text at the saved corner. This helper
// clears the whole buffer and copies at most one byte less than its size, so the text stays
// terminated and no old characters remain behind a shorter one.
void setText(ConversionState& state, const char* text) {
    std::memset(state.lastConversionText, 0, sizeof state.lastConversionText);
    std::strncpy(state.lastConversionText, text, sizeof state.lastConversionText - 1);
}

TEST_F(StartupTest, withoutSavedTextThePcFieldShowsZeroOr200AndTheSavedPositionIsNotApplied) {
    struct Case {
        bool copierHeader;
        const char* pcField;
    };
    // A copier header takes 0x200 bytes, so PC 200 with a header and PC 0 without one are the same
    // place in the ROM. Both give SNES $00:8000.
    const Case cases[] = {{false, "0"}, {true, "200"}};
    // Measured before the loop because centredCorner opens and destroys a window of its own,
    // replacing g_state. The layout must match the one under test, as the centred corner depends
    // on the window's size.
    POINT centred = centredCorner(ExpandedMode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcField);
        ConversionState state = plainState();
        state.copierHeader = c.copierHeader;
        state.windowX = 40;
        state.windowY = 50;
        ASSERT_NE(openMainWindow(state), nullptr);

        EXPECT_EQ(textOf(IDE_RIGHT), c.pcField);
        EXPECT_EQ(textOf(IDE_LEFT), "008000");
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES LoROM\r\n$00:8000");
        EXPECT_EQ(textOf(IDT_ARROW), "<");
        // plainState sets this to 0, so the 1 shows that filling the PC field made it the side
        // edited last.
        EXPECT_EQ(g_state.lastEditedPc, 1);
        RECT rect = windowRect(g_mainWindow);
        EXPECT_EQ(rect.left, centred.x);
        EXPECT_EQ(rect.top, centred.y);
        EXPECT_TRUE(IsWindowVisible(g_mainWindow));
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(StartupTest, savedTextGoesIntoTheFieldOfTheSideEditedLast) {
    struct Case {
        bool pcOnLeft;
        bool lastEditedPc;
        int restoredField;
        const char* otherText;
    };
    // The restored field is the left one exactly when both flags are equal. With the PC on the
    // left and the SNES side edited last, the text therefore belongs on the right.
    const Case cases[] = {
        {false, false, IDE_LEFT, "000000"},
        {false, true, IDE_RIGHT, "008000"},
        {true, false, IDE_RIGHT, "000000"},
        {true, true, IDE_LEFT, "008000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pcOnLeft ? "PC on left" : "SNES on left") +
                     (c.lastEditedPc ? ", PC edited last" : ", SNES edited last"));
        ConversionState state = plainState();
        state.pcOnLeft = c.pcOnLeft;
        state.lastEditedPc = c.lastEditedPc;
        // A valid address from either side: SNES $00:0000 is work RAM, PC 0 a LoROM offset.
        setText(state, c.lastEditedPc ? "0" : "$80:8000");
        ASSERT_NE(openMainWindow(state), nullptr);

        // The saved text must return character for character, with its "$" and ":" and without
        // zero padding, while the other field gets the converted value.
        EXPECT_EQ(textOf(c.restoredField), c.lastEditedPc ? "0" : "$80:8000");
        EXPECT_EQ(textOf(c.restoredField == IDE_LEFT ? IDE_RIGHT : IDE_LEFT), c.otherText);
        EXPECT_EQ(g_state.lastEditedPc, c.lastEditedPc ? 1 : 0);
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(StartupTest, withSavedTextTheWindowMovesToTheSavedCornerUnlessACoordinateIsMinusOne) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        bool moved;
    };
    // A -1 in either coordinate cancels the whole move: for -1, 50 the top edge is centred too and
    // the 50 is ignored. Zero is an ordinary coordinate, so 0, 0 does move the window.
    const Case cases[] = {{40, 50, true}, {0, 0, true}, {-1, 50, false}, {40, -1, false}, {-1, -1, false}};
    POINT centred = centredCorner(MediumMode);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ConversionState state = plainState();
        state.layoutMode = MediumMode;
        state.windowX = c.x;
        state.windowY = c.y;
        setText(state, "808000");
        ASSERT_NE(openMainWindow(state), nullptr);

        RECT rect = windowRect(g_mainWindow);
        EXPECT_EQ(rect.left, c.moved ? c.x : centred.x);
        EXPECT_EQ(rect.top, c.moved ? c.y : centred.y);
        EXPECT_EQ(textOf(IDE_RIGHT), "000000");
        DestroyWindow(g_mainWindow);
    }
}

// Takes one run from saved settings to saved settings. The mode is HiRom so that it differs from
// plainState: C08000 gives PC 008000 here, but would give 200000 in LoRom00.
TEST_F(StartupTest, startProgramBuildsTheSavedLayoutAndExitSavesWhatTheWindowShowed) {
    ConversionState saved = plainState();
    saved.layoutMode = SmallMode;
    saved.mapType = HiRom;
    saved.windowX = 30;
    saved.windowY = 40;
    saved.lastEditedPc = 0;
    setText(saved, "C08000");
    ASSERT_TRUE(saveSettings(saved));
    // The reset comes after saving, so the values checked after start-up have to come from the
    // settings.
    resetProgramState();
    g_instance = GetModuleHandleA(nullptr);

    ASSERT_TRUE(startProgram(SW_SHOWNORMAL));

    ASSERT_NE(g_mainWindow, nullptr);
    EXPECT_EQ(g_state.layoutMode, SmallMode);
    EXPECT_EQ(clientSize(g_mainWindow).cx, dialogUnitsToPixels(g_mainWindow, RECT{0, 0, 86, 12}).right);
    EXPECT_EQ(textOf(IDE_LEFT), "C08000");
    EXPECT_EQ(textOf(IDE_RIGHT), "008000");
    RECT rect = windowRect(g_mainWindow);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);

    // SWP_NOSIZE makes the two zero sizes ignored, so the window moves to 70, 80 and keeps its
    // layout's size.
    SetWindowPos(g_mainWindow, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    typeInto(IDE_RIGHT, "000200");
    // Escape in a field ends the program. pressKey pumps the queue, which is where the quit code
    // is caught, and finishProgram is called after that.
    pressKey(IDE_RIGHT, VK_ESCAPE);
    ASSERT_EQ(quitCode(), std::optional<WPARAM>(0));
    finishProgram();

    // Loading starts from plainState, whose layout, mode, edited side, position and text all
    // differ from the values expected below. A field that was not loaded would show up as a
    // mismatch.
    ConversionState loaded = plainState();
    ASSERT_TRUE(loadSettings(loaded));
    EXPECT_EQ(loaded.layoutMode, SmallMode);
    EXPECT_EQ(loaded.mapType, HiRom);
    EXPECT_EQ(loaded.lastEditedPc, 1);
    EXPECT_EQ(loaded.windowX, 70);
    EXPECT_EQ(loaded.windowY, 80);
    EXPECT_STREQ(loaded.lastConversionText, "000200");
}

TEST_F(StartupTest, aMinimisedShowCommandBringsTheFilledWindowUpMinimised) {
    ConversionState saved = plainState();
    saved.layoutMode = MediumMode;
    setText(saved, "808000");
    ASSERT_TRUE(saveSettings(saved));
    resetProgramState();
    g_instance = GetModuleHandleA(nullptr);

    // The window starts minimised, yet its fields must already be filled: 808000 was saved for the
    // SNES side and gives PC 000000.
    ASSERT_TRUE(startProgram(SW_SHOWMINNOACTIVE));
    pump();

    EXPECT_TRUE(isMinimised());
    EXPECT_EQ(textOf(IDE_LEFT), "808000");
    EXPECT_EQ(textOf(IDE_RIGHT), "000000");
}

// As the dialog manager does on Windows: the first focus is looked for once WM_INITDIALOG has checked the mode, so
// the keys act from the checked mode button. Down moves to the next mode and selects it; Space clicks the checked one,
// which changes nothing.
TEST_F(StartupTest, theFirstFocusIsOnTheCheckedModeSoDownAndSpaceActFromIt) {
    struct Case {
        WPARAM key;
        int focusAfter;
        MapType modeAfter;
    };
    const Case cases[] = {{VK_DOWN, IDR_EXLOROM, ExLoRom}, {VK_SPACE, IDR_HIROM, HiRom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // SetUp runs once for the whole test, so the quit code and the modal count are cleared
        // here for each key.
        beginCase();
        ConversionState state = plainState();
        state.mapType = HiRom;
        ASSERT_NE(openMainWindow(state), nullptr);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDR_HIROM);
        pressKeyOnFocus(c.key);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
        EXPECT_EQ(g_state.mapType, c.modeAfter);
        expectIndicatorsFollowState();
        DestroyWindow(g_mainWindow);
    }
}

}  // namespace
}  // namespace zarvo::uitest
