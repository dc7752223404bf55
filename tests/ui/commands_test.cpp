// Every command of the main window, from every place it comes from, and what is refreshed after it.
#include <string>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using CommandTest = MainWindowTest;

// Where a command comes from, and the layout that offers that route.
enum class Route { MenuBar, SystemMenu, OptionControl };

struct RouteCase {
    Route route;
    LayoutMode layout;
    const char* name;
};
// Tests that loop over this table run the same checks once for each route, in a window whose
// layout offers it. The name goes into the trace, so a failure tells which route broke.
constexpr RouteCase kRoutes[] = {
    {Route::MenuBar, LargeMode, "menu bar"},
    {Route::SystemMenu, SmallMode, "system menu"},
    {Route::OptionControl, ExpandedMode, "option control"},
};

// Callers pass both the command and its control, and the route decides which is used: the menu bar
// takes the command itself, the system menu its SYSID form, and the option control is clicked and
// the command left to follow from that. The click only queues the command, hence the pump; on
// return the command has run for each route.
void deliver(Route route, WORD command, int control) {
    switch (route) {
        case Route::MenuBar: sendCommand(command); break;
        case Route::SystemMenu: chooseSystemMenuItem(SYSID(command)); break;
        case Route::OptionControl:
            click(control);
            pump();
            break;
    }
}

// Opens a fresh window for each pair of route and mode, 21 in all, types a PC address and then
// chooses the mode. The SNES field and panel must show the address as the new mode converts it,
// while the typed PC text stays.
TEST_F(CommandTest, modeCommandsSetTheModeCheckItEverywhereAndReconvert) {
    struct Mode {
        WORD command;
        int radio;
        MapType mapType;
        const char* typedPc;
        const char* snesField;
        const char* snesPanel;
    };
    // The same PC address 000200 tells the ROM modes apart: LoROM places it at 8000 + 200 in bank
    // 00 or 80, HiROM at C00000 + 200. LoRom80 and ExLoRom give the same address, as do HiRom and
    // ExHiRom, so there the panel's heading makes the difference. The RAM and VRAM rows use the
    // addresses that convert to the start of each, 20000 hex apart.
    const Mode modes[] = {
        {CMD_LOROM00, IDR_LOROM00, LoRom00, "000200", "008200", "SNES LoROM\r\n$00:8200"},
        {CMD_LOROM80, IDR_LOROM80, LoRom80, "000200", "808200", "SNES LoROM\r\n$80:8200"},
        {CMD_HIROM, IDR_HIROM, HiRom, "000200", "C00200", "SNES HiROM\r\n$C0:0200"},
        {CMD_EXLOROM, IDR_EXLOROM, ExLoRom, "000200", "808200", "SNES ExLoROM\r\n$80:8200"},
        {CMD_EXHIROM, IDR_EXHIROM, ExHiRom, "000200", "C00200", "SNES ExHiROM\r\n$C0:0200"},
        {CMD_ZSNESRAM, IDR_ZSNESRAM, ZsnesRam, "000C13", "7E0000", "SNES RAM\r\n$7E:0000"},
        {CMD_ZSNESVRAM, IDR_ZSNESVRAM, ZsnesVram, "020C13", "000000", "SNES VRAM\r\n$00:0000"},
    };
    for (const RouteCase& route : kRoutes) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(route.name) + ", command " + std::to_string(mode.command));
            ConversionState state = plainState();
            state.layoutMode = route.layout;
            // The window starts in a mode other than the one chosen, so the command has something
            // to change: ZsnesVram for most rows, LoRom00 for the ZsnesVram row itself.
            state.mapType = mode.mapType == ZsnesVram ? LoRom00 : ZsnesVram;
            ASSERT_NE(openMainWindow(state), nullptr);
            // Typing on the PC side makes the SNES field the result, which the mode change has to
            // rewrite.
            typeInto(IDE_RIGHT, mode.typedPc);

            deliver(route.route, mode.command, mode.radio);

            EXPECT_EQ(g_state.mapType, mode.mapType);
            EXPECT_EQ(textOf(IDE_RIGHT), mode.typedPc);
            EXPECT_EQ(textOf(IDE_LEFT), mode.snesField);
            EXPECT_EQ(textOf(IDT_LEFTPANEL), mode.snesPanel);
            expectIndicatorsFollowState();
            DestroyWindow(g_mainWindow);
        }
    }
}

// The window already is in LoRom00, so the state cannot show whether the command did anything. The
// panels can: they are spoiled first, and only a new conversion puts their texts back.
TEST_F(CommandTest, choosingTheModeInUseRunsTheConversionAgainAndLeavesTheTypedText) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    typeInto(IDE_LEFT, "80:8000");
    // Written over the converted text, so that a panel left alone would still read "stale".
    overwrite(IDT_LEFTPANEL, "stale");
    overwrite(IDT_RIGHTPANEL, "stale");

    sendCommand(CMD_LOROM00);

    EXPECT_EQ(g_state.mapType, LoRom00);
    // The colon stays as typed; a conversion that also rewrote its source field would have lost
    // it.
    EXPECT_EQ(textOf(IDE_LEFT), "80:8000");
    EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES LoROM\r\n$80:8000");
    EXPECT_EQ(textOf(IDT_RIGHTPANEL), "PC File Address\r\n$00:0000");
}

// Each toggle is delivered twice, once to switch it on and once to switch it off, with the
// converted field and the check marks compared after both.
TEST_F(CommandTest, headerAndFormatTogglesRewriteTheOtherFieldAndTheirCheckMarks) {
    struct Toggle {
        WORD command;
        int checkBox;
        // A pointer to member lets one test body read either flag, from g_state or from another
        // ConversionState.
        bool ConversionState::*flag;
        const char* pcBefore;
        const char* pcAfter;
    };
    // 808000 converts to PC 000000. The header moves that up by 200 hex to 000200, while
    // formatting keeps the value and only writes it as $00:0000.
    const Toggle toggles[] = {
        {CMD_HEADER, IDX_HEADER, &ConversionState::copierHeader, "000000", "000200"},
        {CMD_FORMAT, IDX_FORMAT, &ConversionState::formatResults, "000000", "$00:0000"},
    };
    for (const RouteCase& route : kRoutes) {
        for (const Toggle& toggle : toggles) {
            SCOPED_TRACE(std::string(route.name) + ", command " + std::to_string(toggle.command));
            ConversionState state = plainState();
            state.layoutMode = route.layout;
            ASSERT_NE(openMainWindow(state), nullptr);
            typeInto(IDE_LEFT, "808000");
            ASSERT_EQ(textOf(IDE_RIGHT), toggle.pcBefore);

            deliver(route.route, toggle.command, toggle.checkBox);

            EXPECT_TRUE(g_state.*toggle.flag);
            EXPECT_EQ(textOf(IDE_RIGHT), toggle.pcAfter);
            // The field typed into keeps its plain form even with formatting on; only the other
            // field is rewritten.
            EXPECT_EQ(textOf(IDE_LEFT), "808000");
            expectIndicatorsFollowState();

            // The same command again must undo the first, which a command that merely sets the
            // flag would not do.
            deliver(route.route, toggle.command, toggle.checkBox);

            EXPECT_FALSE(g_state.*toggle.flag);
            EXPECT_EQ(textOf(IDE_RIGHT), toggle.pcBefore);
            expectIndicatorsFollowState();
            DestroyWindow(g_mainWindow);
        }
    }
}

// The panel and the arrow are overwritten with texts no conversion would produce. They must
// survive both switches, while the flag, the z-order and the check marks change.
TEST_F(CommandTest, topMostChangesTheZOrderAndCheckMarksButRunsNoConversion) {
    for (const RouteCase& route : kRoutes) {
        SCOPED_TRACE(route.name);
        ConversionState state = plainState();
        state.layoutMode = route.layout;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "808000");
        overwrite(IDT_LEFTPANEL, "stale");
        overwrite(IDT_ARROW, "?");
        // Starting below the topmost windows is what makes the later check prove that the command
        // raised it.
        ASSERT_FALSE(isTopMost());

        deliver(route.route, CMD_TOPMOST, IDX_TOPMOST);

        EXPECT_TRUE(g_state.topMost);
        EXPECT_TRUE(isTopMost());
        expectIndicatorsFollowState();
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "stale");
        EXPECT_EQ(textOf(IDT_ARROW), "?");
        EXPECT_EQ(textOf(IDE_RIGHT), "000000");

        deliver(route.route, CMD_TOPMOST, IDX_TOPMOST);

        EXPECT_FALSE(isTopMost());
        expectIndicatorsFollowState();
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "stale");
        DestroyWindow(g_mainWindow);
    }
}

// Sends numbers that name no command, some right beside ones that do: 2003 follows 2002, which
// selects HiRom, and 2015 follows 2014, which selects ExLoRom. A lookup that took a range instead
// of exact numbers would be caught here.
TEST_F(CommandTest, numbersOutsideTheCommandTableDoNothing) {
    const WORD notCommands[] = {0, 3, 4, 5, 7, 15, 20, 1999, 2003, 2015, 2016, 2100, 3840};
    for (LayoutMode layout : {ExpandedMode, LargeMode}) {
        ConversionState state = plainState();
        state.layoutMode = layout;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "808000");
        // One snapshot serves the whole list, because no number may change anything; a difference
        // therefore also shows up for the numbers after the one that caused it.
        WindowSnapshot before = snapshot();
        for (WORD id : notCommands) {
            SCOPED_TRACE("layout " + std::to_string(layout) + ", id " + std::to_string(id));
            sendCommand(id);
            pump();
            // From 0xF00 on, id * 16 names a standard system command such as SC_SIZE.
            if (id != 0 && id < 0xF00) chooseSystemMenuItem(SYSID(id));
            EXPECT_TRUE(snapshot() == before);
        }
        EXPECT_EQ(modalsShown(), 0);
        EXPECT_FALSE(quitCode().has_value());
        DestroyWindow(g_mainWindow);
    }
}

// Follows a click in two stages. Before the pump only the control itself has changed; after it the
// command has run and g_state agrees with the control.
TEST_F(CommandTest, aClickOnAnOptionControlChecksItAtOnceAndItsCommandRunsWhenDelivered) {
    struct Click {
        int control;
        // Null marks a radio button; the checks below branch on that, and for a check box mapType
        // is not the expected result.
        bool ConversionState::*flag;  // for a check box
        MapType mapType;              // for a radio button
    };
    const Click clicks[] = {
        {IDX_HEADER, &ConversionState::copierHeader, LoRom00},
        {IDX_TOPMOST, &ConversionState::topMost, LoRom00},
        {IDX_FORMAT, &ConversionState::formatResults, LoRom00},
        {IDX_PCLEFT, &ConversionState::pcOnLeft, LoRom00},
        {IDR_LOROM00, nullptr, LoRom00},
        {IDR_LOROM80, nullptr, LoRom80},
        {IDR_HIROM, nullptr, HiRom},
        {IDR_EXLOROM, nullptr, ExLoRom},
        {IDR_EXHIROM, nullptr, ExHiRom},
        {IDR_ZSNESRAM, nullptr, ZsnesRam},
        {IDR_ZSNESVRAM, nullptr, ZsnesVram},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE("control " + std::to_string(c.control));
        ConversionState state = plainState();
        // Check boxes and most radio buttons start in LoRom00. Only the LoRom00 button starts in
        // ZsnesVram, since it would otherwise be checked already and the click would prove
        // nothing.
        state.mapType = c.flag || c.mapType != LoRom00 ? LoRom00 : ZsnesVram;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "808000");
        WindowSnapshot before = snapshot();

        click(c.control);

        // The auto control has changed itself; the program has not run anything yet.
        EXPECT_TRUE(isButtonChecked(c.control));
        EXPECT_EQ(g_state.mapType, before.mapType);
        if (c.flag) {
            // Compared with the state the window was opened with, so this holds whatever value the
            // flag started from.
            EXPECT_EQ(g_state.*c.flag, state.*c.flag);
        }

        pump();

        if (c.flag) {
            EXPECT_NE(g_state.*c.flag, state.*c.flag);
        } else {
            EXPECT_EQ(g_state.mapType, c.mapType);
        }
        expectIndicatorsFollowState();
        DestroyWindow(g_mainWindow);
    }
}

// The notification is sent straight to the window, as a button would send it to its parent,
// because the controls cannot be clicked on screen while hidden.
TEST_F(CommandTest, aClickWhileTheWindowIsHiddenIsDropped) {
    HWND window = openMainWindow(plainState());
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(window));

    for (int control : {IDX_HEADER, IDX_FORMAT, IDR_HIROM}) {
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, control)));
    }
    // Lets a command run if one was posted after all; without this the checks would pass merely
    // because it was still waiting.
    pump();

    EXPECT_FALSE(g_state.copierHeader);
    EXPECT_FALSE(g_state.formatResults);
    EXPECT_EQ(g_state.mapType, LoRom00);
}

// Frames, labels and panels get the same click notification as a button, but have no command to
// look up. The snapshot is compared after a pump, so a wrongly posted command would have run by
// then.
TEST_F(CommandTest, aClickOnAControlWithoutACommandPostsNothing) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    typeInto(IDE_LEFT, "808000");
    WindowSnapshot before = snapshot();

    for (int control : {IDG_FRAME, IDG_FIELDS, IDT_HINT, IDT_ARROW, IDT_LEFTPANEL}) {
        SendMessageA(g_mainWindow, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(g_mainWindow, control)));
    }
    pump();

    EXPECT_TRUE(snapshot() == before);
}

// Dividing drops the low four bits: 32032 and 32037 both give 2002, HiRom. 32208 | 0xF is 32223,
// the last number that still gives 2013, ExHiRom; the next, 32224, already gives 2014, ExLoRom.
TEST_F(CommandTest, aSystemCommandIsPostedBackAsTheCommandItsIdDividedBySixteenNames) {
    struct Forward {
        WPARAM systemCommand;
        MapType mapType;
    };
    // The low four bits belong to the system and are ignored.
    const Forward forwards[] = {
        {32032, HiRom},
        {32032 | 0x5, HiRom},
        {32224, ExLoRom},
        {32208 | 0xF, ExHiRom},
        {32080, ZsnesVram},
    };
    for (const Forward& f : forwards) {
        SCOPED_TRACE("system command " + std::to_string(f.systemCommand));
        ConversionState state = plainState();
        state.layoutMode = MediumMode;
        ASSERT_NE(openMainWindow(state), nullptr);

        // SendMessageA returns only after the window has handled the message, so the mode still
        // being LoRom00 shows that the command was queued and not run on the spot. No row expects
        // LoRom00, so the change after the pump is visible.
        SendMessageA(g_mainWindow, WM_SYSCOMMAND, f.systemCommand, 0);
        EXPECT_EQ(g_state.mapType, LoRom00);  // only posted so far
        pump();

        EXPECT_EQ(g_state.mapType, f.mapType);
        expectIndicatorsFollowState();
        DestroyWindow(g_mainWindow);
    }
}

// The system's own commands take the same message as the program's, but their numbers start at
// 0xF000. Divided by sixteen they name no program command, so they must reach the system and leave
// the snapshot as it was.
TEST_F(CommandTest, moveMinimiseAndRestoreFromTheSystemMenuWorkAndRunNoCommand) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    typeInto(IDE_LEFT, "808000");
    WindowSnapshot before = snapshot();

    // A move from the keyboard runs a loop of its own until a key or button ends it; a
    // button release ends it without meaning anything to the dialog should no loop run.
    PostMessageA(g_mainWindow, WM_SYSCOMMAND, SC_MOVE, 0);
    // Posted before the pump, so it is already waiting in the queue when the move loop starts.
    PostMessageA(g_mainWindow, WM_LBUTTONUP, 0, 0);
    pump();
    chooseSystemMenuItem(SC_MINIMIZE);
    EXPECT_TRUE(isMinimised());
    chooseSystemMenuItem(SC_RESTORE);
    EXPECT_FALSE(isMinimised());

    EXPECT_TRUE(snapshot() == before);
    EXPECT_FALSE(quitCode().has_value());
}

// The state is filled in before the window is opened and no command follows, so the indicators
// checked here were set while the window was created. Each set of options is tried in the four
// layouts.
TEST_F(CommandTest, everyIndicatorFollowsTheStateTheWindowIsCreatedWith) {
    struct Options {
        MapType mapType;
        bool copierHeader;
        bool formatResults;
        bool topMost;
        bool pcOnLeft;
    };
    // 255 comes only from an edited setting: no radio button and no mode item is checked.
    const Options options[] = {
        {HiRom, true, false, true, true},
        {ZsnesRam, false, true, false, false},
        {static_cast<MapType>(255), true, true, false, true},
    };
    for (const Options& o : options) {
        for (LayoutMode layout : {SmallMode, MediumMode, LargeMode, ExpandedMode}) {
            SCOPED_TRACE("mode " + std::to_string(o.mapType) + ", layout " + std::to_string(layout));
            ConversionState state = plainState();
            state.layoutMode = layout;
            state.mapType = o.mapType;
            state.copierHeader = o.copierHeader;
            state.formatResults = o.formatResults;
            state.topMost = o.topMost;
            state.pcOnLeft = o.pcOnLeft;
            ASSERT_NE(openMainWindow(state), nullptr);

            expectIndicatorsFollowState();
            if (o.mapType == 255) {
                // Relies on the radio buttons having consecutive ids from IDR_LOROM00 to
                // IDR_ZSNESVRAM; a new mode's button has to fall inside that range to be covered.
                for (int radio = IDR_LOROM00; radio <= IDR_ZSNESVRAM; ++radio) EXPECT_FALSE(isButtonChecked(radio));
            }
            DestroyWindow(g_mainWindow);
        }
    }
}

}  // namespace
}  // namespace zarvo::uitest
