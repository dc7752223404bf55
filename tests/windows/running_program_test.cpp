// The started program: the window of its saved layout, conversion as the user types, the
// layout keys, every way of closing, and settings kept from one run to the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/program_under_test.h"

namespace zarvo::wintest {
namespace {

// The tests run the real program against the real registry key of the current user. Clearing it on
// both sides means that each test begins as a first start, and that nothing stays behind, even
// after a fatal failure.
class RunningProgramTest : public ::testing::Test {
protected:
    void SetUp() override { removeSettings(); }
    void TearDown() override { removeSettings(); }
};

// LoROM in banks $00-$6F, no copier header, plain results, SNES side on the left.
constexpr DWORD kPlainLoRom = 0x00000FE0;
// The layout number sits in the bits from 20 up: layout 3 gives 0x00300000, and together with
// kPlainLoRom 0x00300FE0.
constexpr DWORD layoutBits(int layout) { return static_cast<DWORD>(layout) << 20; }

// Frame and caption included. The rectangle is in screen coordinates, so the size is the
// difference of its edges.
SIZE outerSize(HWND window) {
    RECT outer = {};
    GetWindowRect(window, &outer);
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// A client rectangle starts at 0,0, so its right and bottom edges are already the size.
SIZE clientSize(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

// Compares sizes with a dialog built from the same template on this display, so no pixel sizes are
// fixed in the tests. The fatal check leaves only this helper; the calling test goes on.
void expectTemplate(HWND window, int templateId) {
    TemplateSize expected = templateSize(templateId);
    ASSERT_GT(expected.client.cx, 0) << "template " << templateId << " could not be built";
    SIZE client = clientSize(window);
    SIZE outer = outerSize(window);
    EXPECT_EQ(client.cx, expected.client.cx);
    EXPECT_EQ(client.cy, expected.client.cy);
    EXPECT_EQ(outer.cx, expected.outer.cx);
    EXPECT_EQ(outer.cy, expected.outer.cy);
}

TEST_F(RunningProgramTest, showsTheWindowOfItsSavedLayout) {
    struct Case {
        int layout;
        int templateId;
        bool menuBar;
        bool optionControls;
    };
    // Layout numbers and template ids do not run in parallel: layout 0 is template 1003 and layout
    // 3 is 1000. Only layout 2 has a menu bar, and only layout 3 has the option controls.
    const Case cases[] = {{0, 1003, false, false}, {1, 1004, false, false}, {2, 1002, true, false}, {3, 1000, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        // The previous run wrote its own settings when it closed, so each case starts from a
        // cleared key.
        removeSettings();
        storeDword("Options", kPlainLoRom | layoutBits(c.layout));
        storeText("LastConversion", "808000");
        RunningProgram program;
        ASSERT_TRUE(program.window());
        expectTemplate(program.window(), c.templateId);
        EXPECT_EQ(GetMenu(program.window()) != nullptr, c.menuBar);
        EXPECT_EQ(program.hasControl(150), c.optionControls);
        EXPECT_EQ(program.hasControl(109), c.optionControls);
        // The saved text went back into its field and was converted.
        EXPECT_EQ(program.text(201), "808000");
        // Address $80:8000 is the first byte of the ROM in LoROM, hence file offset 0.
        EXPECT_EQ(program.text(202), "000000");
        // The program saves when it closes, so it has to be gone before the next case clears the
        // key.
        EXPECT_EQ(program.closeAndWait(), 0u);
    }
}

// The field already holds "8000" from its template: writing the same text must still make
// it report the change, or the other field and the panels would keep their placeholders.
TEST_F(RunningProgramTest, savedTextEqualToTheTemplateTextIsStillConverted) {
    // Layout 3, because the test also reads the two panels, 304 and 305.
    storeDword("Options", kPlainLoRom | layoutBits(3));
    storeText("LastConversion", "8000");
    RunningProgram program;
    ASSERT_TRUE(program.window());
    EXPECT_EQ(program.text(201), "8000");
    EXPECT_EQ(program.text(202), "000000");
    EXPECT_EQ(program.text(304), "SNES LoROM\r\n$00:8000");
    EXPECT_EQ(program.text(305), "PC File Address\r\n$00:0000");
    EXPECT_EQ(program.closeAndWait(), 0u);
}

TEST_F(RunningProgramTest, startedMinimisedComesUpMinimisedAndFilled) {
    storeDword("Options", kPlainLoRom | layoutBits(1));
    storeText("LastConversion", "808000");
    RunningProgram program(SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(program.window());
    // Shown by the creation first, then given the show command of the start.
    bool iconic = false;
    // Polls for up to 10 seconds, 500 times 20 ms, and stops as soon as the window is minimised.
    // The assignment inside the condition keeps the last answer for the check below.
    for (int i = 0; i < 500 && !(iconic = IsIconic(program.window())); ++i) Sleep(20);
    EXPECT_TRUE(iconic);
    EXPECT_EQ(program.text(202), "000000");
    EXPECT_EQ(program.text(305), "PC File Address\r\n$00:0000");
    EXPECT_EQ(program.closeAndWait(), 0u);
}

TEST_F(RunningProgramTest, convertsAsTheUserTypesInEitherField) {
    storeDword("Options", kPlainLoRom | layoutBits(3));
    RunningProgram program;
    ASSERT_TRUE(program.window());
    struct Case {
        int field;
        const char* typed;
        int other;
        const char* written;
        const char* leftPanel;
        const char* rightPanel;
        const char* arrow;
    };
    // Field 201 is the SNES side and 202 the PC side, and the arrow points away from the field
    // typed in. Worked through for 123456: 0x123456 / 0x8000 is bank $24 with 0x3456 left over,
    // and LoROM data starts at $8000 in a bank, which gives $24:B456. An address with no
    // counterpart leaves zeros in the other field.
    const Case cases[] = {
        {201, "808000", 202, "000000", "SNES LoROM\r\n$80:8000", "PC File Address\r\n$00:0000", ">"},
        {201, "$7E:0000", 202, "000C13", "SNES RAM\r\n$7E:0000", "ZSNES ZST\r\n$00:0C13", ">"},
        {201, "002100", 202, "000000", "SNES INIDISP\r\n$00:2100", "PC N/A\r\n$00:0000", ">"},
        {202, "123456", 201, "24B456", "SNES LoROM\r\n$24:B456", "PC File Address\r\n$12:3456", "<"},
        {202, "400000", 201, "000000", "SNES N/A\r\n$00:0000", "PC Invalid\r\n$40:0000", "<"},
    };
    // All cases go through one running program, so each also shows that the results of the case
    // before it are fully replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed ") + c.typed + " into " + std::to_string(c.field));
        program.setText(c.field, c.typed);
        EXPECT_EQ(program.text(c.other), c.written);
        EXPECT_EQ(program.text(c.field), c.typed);  // the field typed in is never rewritten
        EXPECT_EQ(program.text(304), c.leftPanel);
        EXPECT_EQ(program.text(305), c.rightPanel);
        EXPECT_EQ(program.text(303), c.arrow);
    }
    EXPECT_EQ(program.closeAndWait(), 0u);
}

TEST_F(RunningProgramTest, optionCommandsReconvertWhatWasTypedLast) {
    storeDword("Options", kPlainLoRom | layoutBits(3));
    RunningProgram program;
    ASSERT_TRUE(program.window());
    program.setText(201, "808000");
    struct Case {
        WORD command;
        const char* pcField;
        int checkedRadio;
    };
    // The commands add up, so the order of the cases matters. The header adds 0x200 to offset 0;
    // formatting then shows it as $00:0200; HiROM moves the offset to 0x8000, or $00:8200 with the
    // header; ExHiROM puts the same address 0x400000 higher.
    const Case cases[] = {
        {2006, "000200", 150},    // copier header on
        {2010, "$00:0200", 150},  // formatted results
        {2002, "$00:8200", 152},  // HiROM: bank $80 mirrors the upper half of bank $C0
        {2013, "$40:8200", 154},  // ExHiROM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        program.command(c.command);
        EXPECT_EQ(program.text(202), c.pcField);
        // Field 201 is the source of the conversion, so it keeps the text as typed even when
        // results are formatted.
        EXPECT_EQ(program.text(201), "808000");
        // Going through the whole group checks that the earlier choice was cleared as well as the
        // new one set.
        for (int radio = 150; radio <= 156; ++radio) EXPECT_EQ(program.isChecked(radio), radio == c.checkedRadio);
    }
    EXPECT_EQ(program.closeAndWait(), 0u);
}

TEST_F(RunningProgramTest, layoutKeysReplaceTheWindowAtTheSamePlaceWithTheTextCarriedOver) {
    storeDword("Options", kPlainLoRom | layoutBits(3));
    RunningProgram program;
    ASSERT_TRUE(program.window());
    program.setText(201, "808000");
    // Moves the window to a known place, so that a replacement put at a default position would be
    // noticed. The two zeros are ignored because of SWP_NOSIZE.
    SetWindowPos(program.window(), nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    struct Case {
        WPARAM key;
        int templateId;
    };
    // Each key asks for a layout other than the current one, starting from layout 3, since the
    // test waits for a new window every time. F1 comes last and returns to layout 3, which the
    // saved options are checked for at the end.
    const Case cases[] = {{VK_F4, 1003}, {VK_F3, 1004}, {VK_F2, 1002}, {VK_F1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key 0x" + std::to_string(c.key));
        // Taken before the key is sent; it is what the wait below uses to tell the new window from
        // the old one.
        HWND old = program.window();
        // As the keyboard delivers it: to the field that has the focus.
        PostMessageA(GetDlgItem(old, 201), WM_KEYDOWN, c.key, 1);
        // The key is only posted, so the switch happens some time later. From here on
        // program.window() has to be the new window, or the checks would ask a destroyed one.
        ASSERT_TRUE(program.waitForNewWindow(old));
        expectTemplate(program.window(), c.templateId);
        RECT outer = {};
        GetWindowRect(program.window(), &outer);
        EXPECT_EQ(outer.left, 120);
        EXPECT_EQ(outer.top, 90);
        EXPECT_EQ(program.text(201), "808000");
        EXPECT_EQ(program.text(202), "000000");
    }
    EXPECT_EQ(program.closeAndWait(), 0u);
    std::optional<StoredValue> options = readValue("Options");
    ASSERT_TRUE(options);
    // Reverses layoutBits: shift down by 20 and keep four bits.
    EXPECT_EQ((options->asDword() >> 20) & 0xF, 3u);
}

TEST_F(RunningProgramTest, everyWayOfClosingSavesThePositionAndTheTextTypedLast) {
    enum class Close { WindowClose, EscKey, ExitCommand, MenuExit };
    struct Case {
        const char* name;
        Close how;
        int layout;
    };
    const Case cases[] = {
        {"close box", Close::WindowClose, 3},
        {"Esc in a field", Close::EscKey, 3},
        {"command 2", Close::ExitCommand, 0},
        {"E&xit of the menu bar", Close::MenuExit, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // X, Y and LastConversion read below can then only come from this run.
        removeSettings();
        storeDword("Options", kPlainLoRom | layoutBits(c.layout));
        RunningProgram program;
        ASSERT_TRUE(program.window());
        program.setText(202, "1234567890ABCDEF0123456789");  // more than a field gives
        SetWindowPos(program.window(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The messages are posted, not sent, so the test is not held up while the program shuts
        // down. Esc goes to the field, as a key press would, and the others go to the main window.
        switch (c.how) {
            case Close::WindowClose: PostMessageA(program.window(), WM_CLOSE, 0, 0); break;
            case Close::EscKey: PostMessageA(GetDlgItem(program.window(), 202), WM_KEYDOWN, VK_ESCAPE, 1); break;
            case Close::ExitCommand: PostMessageA(program.window(), WM_COMMAND, 2, 0); break;
            case Close::MenuExit: PostMessageA(program.window(), WM_COMMAND, 2008, 0); break;
        }
        // A program that did not end gives STILL_ACTIVE, which is not 0, so this also catches a
        // close that was ignored.
        EXPECT_EQ(program.waitForExit(), 0u);
        std::optional<StoredValue> x = readValue("X");
        std::optional<StoredValue> y = readValue("Y");
        std::optional<StoredValue> text = readValue("LastConversion");
        // Fatal because the optionals are dereferenced next.
        ASSERT_TRUE(x && y && text);
        EXPECT_EQ(x->asDword(), 200u);
        EXPECT_EQ(y->asDword(), 150u);
        // The first 18 of the 26 characters written above.
        EXPECT_EQ(text->asText(), "1234567890ABCDEF01");
    }
}

TEST_F(RunningProgramTest, keepsItsSettingsFromOneRunToTheNext) {
    // Declared outside the block because the second run is compared with it after the first has
    // ended.
    RECT placed = {};
    {
        // There are no saved settings yet, so this run has the defaults of a first start, and the
        // toggle commands below work from those.
        RunningProgram first;
        ASSERT_TRUE(first.window());
        first.command(2002);  // HiROM
        first.command(2006);  // copier header off (on at the first start)
        first.command(2010);  // plain results (formatted at the first start)
        first.command(2012);  // PC on the left
        // Read before the layout command, which replaces the window.
        HWND old = first.window();
        first.command(18);  // the Large layout
        ASSERT_TRUE(first.waitForNewWindow(old));
        // With HiROM, bank $C0 is the start of the file, so $C1:2345 is offset 0x012345.
        first.setText(202, "C12345");  // now the SNES field
        EXPECT_EQ(first.text(201), "012345");
        SetWindowPos(first.window(), nullptr, 64, 48, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Reads the place the window really got, so the second run is compared with that and not
        // with the numbers asked for.
        GetWindowRect(first.window(), &placed);
        EXPECT_EQ(first.closeAndWait(), 0u);
    }
    // Starts only after the first run has closed and saved; from here on everything checked has
    // passed through the registry.
    RunningProgram second;
    ASSERT_TRUE(second.window());
    expectTemplate(second.window(), 1002);
    RECT outer = {};
    GetWindowRect(second.window(), &outer);
    EXPECT_EQ(outer.left, placed.left);
    EXPECT_EQ(outer.top, placed.top);
    EXPECT_EQ(second.text(202), "C12345");
    EXPECT_EQ(second.text(201), "012345");
    // Field 202 was typed in last, so the arrow still points from it towards 201 after the
    // restart.
    EXPECT_EQ(second.text(303), "<");
    EXPECT_EQ(second.text(304), "PC File Address\r\n$01:2345");
    EXPECT_TRUE(GetWindowLongA(second.window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(second.closeAndWait(), 0u);
    std::optional<StoredValue> options = readValue("Options");
    ASSERT_TRUE(options);
    // HiROM, Large, PC on the left, topmost; header, formatting and last-edited-PC clear.
    EXPECT_EQ(options->asDword(), 0x02200FF2u);
}

}  // namespace
}  // namespace zarvo::wintest
