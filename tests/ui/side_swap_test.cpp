// "PC on Left Side": the two sides change places, the arrow turns round and the typed text stays with its side.
#include <cstring>
#include <string>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using SideSwapTest = MainWindowTest;

// Types an address into one field, swaps the sides and reads back the fields, panels, arrow and
// g_state. Text is tied to its address side, not to a control id, so after a swap the same text is
// expected under the other id. Later conversions rest on plainState, which selects LoRom00 without
// a copier header. The first test opens with the PC side already on the left and types there, so
// PC 000200 must give SNES 008200 and an arrow pointing right.
TEST_F(SideSwapTest, withPcOnTheLeftTypingTheLeftFieldConvertsFromPc) {
    ConversionState state = plainState();
    state.pcOnLeft = true;
    ASSERT_NE(openMainWindow(state), nullptr);

    typeInto(IDE_LEFT, "000200");

    EXPECT_EQ(g_state.lastEditedPc, 1);
    EXPECT_EQ(textOf(IDE_RIGHT), "008200");
    EXPECT_EQ(textOf(IDT_LEFTPANEL), "PC File Address\r\n$00:0200");
    EXPECT_EQ(textOf(IDT_RIGHTPANEL), "SNES LoROM\r\n$00:8200");
    EXPECT_EQ(textOf(IDT_ARROW), ">");
}

TEST_F(SideSwapTest, swappingMovesValuesAndPanelsTurnsTheArrowAndKeepsTheTypedTextWithItsSide) {
    struct Case {
        bool typeSnes;
        const char* typed;
        const char* converted;
        const char* snesPanel;
        const char* pcPanel;
        const char* arrowAfter;  // with the PC side on the left
    };
    // The arrow points from the typed side to the converted one. With 808000 typed on the SNES
    // side, the swap puts that text on the right and 000000 on the left, so the arrow becomes "<".
    // The PC text 200 must come across as typed, without padding to 000200.
    const Case cases[] = {
        {true, "808000", "000000", "SNES LoROM\r\n$80:8000", "PC File Address\r\n$00:0000", "<"},
        {false, "200", "008200", "SNES LoROM\r\n$00:8200", "PC File Address\r\n$00:0200", ">"},
    };
    for (LayoutMode layout : {ExpandedMode, SmallMode}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("layout " + std::to_string(layout) + (c.typeSnes ? ", SNES typed" : ", PC typed"));
            ConversionState state = plainState();
            state.layoutMode = layout;
            ASSERT_NE(openMainWindow(state), nullptr);
            typeInto(c.typeSnes ? IDE_LEFT : IDE_RIGHT, c.typed);

            // The check box is used in the Expanded layout, while the Small layout takes the
            // system menu route to the same command.
            if (layout == ExpandedMode) {
                click(IDX_PCLEFT);
                pump();
            } else {
                chooseSystemMenuItem(SYSID(CMD_PCLEFT));
            }

            EXPECT_TRUE(g_state.pcOnLeft);
            EXPECT_EQ(g_state.lastEditedPc, c.typeSnes ? 0 : 1);
            EXPECT_STREQ(g_state.lastConversionText, c.typed);
            EXPECT_EQ(textOf(IDE_LEFT), c.typeSnes ? c.converted : c.typed);
            EXPECT_EQ(textOf(IDE_RIGHT), c.typeSnes ? c.typed : c.converted);
            EXPECT_EQ(textOf(IDT_LEFTPANEL), c.pcPanel);
            EXPECT_EQ(textOf(IDT_RIGHTPANEL), c.snesPanel);
            EXPECT_EQ(textOf(IDT_ARROW), c.arrowAfter);
            expectIndicatorsFollowState();

            // And back again: the SNES side returns to the left.
            sendCommand(CMD_PCLEFT);

            EXPECT_FALSE(g_state.pcOnLeft);
            EXPECT_EQ(textOf(IDE_LEFT), c.typeSnes ? c.typed : c.converted);
            EXPECT_EQ(textOf(IDE_RIGHT), c.typeSnes ? c.converted : c.typed);
            EXPECT_EQ(textOf(IDT_LEFTPANEL), c.snesPanel);
            EXPECT_EQ(textOf(IDT_RIGHTPANEL), c.pcPanel);
            EXPECT_NE(textOf(IDT_ARROW), c.arrowAfter);
            expectIndicatorsFollowState();
            // The next pass opens its own window, and TearDown destroys just the one g_mainWindow
            // holds at the end.
            DestroyWindow(g_mainWindow);
        }
    }
}

// Eighteen characters of this text are "$80:8000 ; RESET V". The six digits 808000 lie within
// them, so the PC side still shows 000000 after the swap.
TEST_F(SideSwapTest, theTextCarriedAcrossASwapIsAtMostEighteenCharacters) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    const char* typed = "$80:8000 ; RESET VECTOR";
    typeInto(IDE_LEFT, typed);
    // The field holds the whole text before the swap, so the cut seen below comes from the swap
    // and not from a limit on typing.
    ASSERT_EQ(textOf(IDE_LEFT), typed);

    sendCommand(CMD_PCLEFT);

    EXPECT_EQ(std::string(g_state.lastConversionText), std::string(typed, 18));
    EXPECT_EQ(textOf(IDE_RIGHT), std::string(typed, 18));
    EXPECT_EQ(textOf(IDE_LEFT), "000000");
}

}  // namespace
}  // namespace zarvo::uitest
