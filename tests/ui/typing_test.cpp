// Typing into either field converts at once: the other field, both panels and the arrow, in every layout.
#include <string>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using TypingTest = MainWindowTest;

// Types into one field and checks what the program writes elsewhere in the window. A text is first
// reduced to a value: punctuation is skipped, digits after the sixth are ignored and characters
// after the eighteenth are not read. The outputs are rewritten when that value changes, so a test
// that expects new output must type a different value from the one before. The first test runs its
// cases in each of these layouts.
constexpr LayoutMode kLayouts[] = {SmallMode, MediumMode, LargeMode, ExpandedMode};

TEST_F(TypingTest, eitherFieldFillsTheOtherFieldBothPanelsAndTheArrowInEveryLayout) {
    struct Case {
        bool pcOnLeft;
        bool typeSnes;
        const char* typed;
        const char* otherField;
        const char* snesPanel;
        const char* pcPanel;
        const char* arrow;
    };
    // The arrow leads from the typed side to the other: it is ">" when the left field was typed
    // into and "<" when the right one was. Swapping the sides turns the arrow but leaves the
    // converted values as they are.
    const Case cases[] = {
        {false, true, "$80:8000", "000000", "SNES LoROM\r\n$80:8000", "PC File Address\r\n$00:0000", ">"},
        {false, false, "000200", "008200", "SNES LoROM\r\n$00:8200", "PC File Address\r\n$00:0200", "<"},
        {true, true, "$80:8000", "000000", "SNES LoROM\r\n$80:8000", "PC File Address\r\n$00:0000", "<"},
        {true, false, "000200", "008200", "SNES LoROM\r\n$00:8200", "PC File Address\r\n$00:0200", ">"},
    };
    for (LayoutMode layout : kLayouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE("layout " + std::to_string(layout) + (c.pcOnLeft ? ", PC on left" : ", SNES on left") +
                         (c.typeSnes ? ", typing SNES" : ", typing PC"));
            ConversionState state = plainState();
            state.layoutMode = layout;
            state.pcOnLeft = c.pcOnLeft;
            ASSERT_NE(openMainWindow(state), nullptr);
            // Maps SNES and PC to control ids for this arrangement, so the checks below can name
            // the address side instead of left or right.
            Sides sides = sidesFor(c.pcOnLeft);
            int typedField = c.typeSnes ? sides.snesEdit : sides.pcEdit;
            int otherField = c.typeSnes ? sides.pcEdit : sides.snesEdit;

            typeInto(typedField, c.typed);

            EXPECT_EQ(textOf(typedField), c.typed);
            EXPECT_EQ(textOf(otherField), c.otherField);
            EXPECT_EQ(textOf(sides.snesPanel), c.snesPanel);
            EXPECT_EQ(textOf(sides.pcPanel), c.pcPanel);
            EXPECT_EQ(textOf(IDT_ARROW), c.arrow);
            EXPECT_EQ(g_state.lastEditedPc, c.typeSnes ? 0 : 1);
            DestroyWindow(g_mainWindow);
        }
    }
}

TEST_F(TypingTest, theSmallLayoutsHiddenPanelsStillGetTheirTexts) {
    ConversionState state = plainState();
    state.layoutMode = SmallMode;
    ASSERT_NE(openMainWindow(state), nullptr);

    // In LoRom00, bank C0 counts as 40 hex, and 40 times 8000 is 200000, the PC address expected
    // here.
    typeInto(IDE_LEFT, "C08000");

    EXPECT_EQ(textOf(IDE_RIGHT), "200000");
    EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES LoROM\r\n$C0:8000");
    EXPECT_EQ(textOf(IDT_RIGHTPANEL), "PC File Address\r\n$20:0000");
    EXPECT_EQ(textOf(IDT_ARROW), ">");
}

TEST_F(TypingTest, aTextThatDoesNotChangeTheValueWritesNothing) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    typeInto(IDE_LEFT, "808000");
    // The panel and arrow get marker texts because rewriting the same result would otherwise look
    // the same as writing nothing. The other field alone could not show the difference.
    overwrite(IDT_LEFTPANEL, "untouched");
    overwrite(IDT_ARROW, "?");

    // Each text reduces to 808000. In 8080001 the seventh digit is dropped.
    const char* sameValue[] = {"80:8000", "$80:8000", "80 8000", "8080001"};
    for (const char* text : sameValue) {
        SCOPED_TRACE(text);
        typeInto(IDE_LEFT, text);
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "untouched");
        EXPECT_EQ(textOf(IDT_ARROW), "?");
        EXPECT_EQ(textOf(IDE_RIGHT), "000000");
    }
}

TEST_F(TypingTest, onlyTheFirstEighteenCharactersOfAFieldCount) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    // A non-zero value comes first so that the drop to 0 counts as a change and the outputs are
    // written.
    typeInto(IDE_LEFT, "808000");

    // No digit among the first 18 characters: the value is 0, whatever follows.
    const char* text = "ZZZZZZZZZZZZZZZZZZC08000";
    typeInto(IDE_LEFT, text);

    ASSERT_EQ(textOf(IDE_LEFT), text);
    // Value 0 is SNES $00:0000, which the panel shows as its work RAM address $7E:0000. Had the
    // tail been read, C08000 would have given PC 200000.
    EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES RAM\r\n$7E:0000");
    EXPECT_EQ(textOf(IDE_RIGHT), "000C13");
}

}  // namespace
}  // namespace zarvo::uitest
