// The modal About box, and every way out of the program: the window goes, its corner and last input are kept.
#include <string>

#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

using AboutTest = MainWindowTest;
using ExitTest = MainWindowTest;

// Counts matches that do not overlap: each search resumes part.size() characters after the last
// hit, so "aaa" holds "aa" once. The part must not be empty, or the search would find the same
// position forever.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The checks on the box run inside the callback, while it is open; those after the switch run once
// it has closed. Comparing the snapshots taken before and after shows that opening and closing
// changed nothing they record.
TEST_F(AboutTest, theAboutBoxIsModalShowsItsTextsAndClosesLeavingEverythingAsItWas) {
    enum class Open { Button, SystemMenu, MenuBar };
    struct Case {
        Open open;
        LayoutMode layout;
        ModalClose close;
    };
    // Each route is paired with a layout that offers it. The last row repeats the first with
    // Escape instead of OK, so the same box is left in two ways.
    const Case cases[] = {
        {Open::Button, ExpandedMode, ModalClose::OkButton},
        {Open::SystemMenu, SmallMode, ModalClose::EscapeKey},
        {Open::MenuBar, LargeMode, ModalClose::CloseBox},
        {Open::Button, ExpandedMode, ModalClose::EscapeKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + ", close " + std::to_string(static_cast<int>(c.close)));
        // modalsShown() is expected to be 1 in each round, so the count has to start afresh here.
        beginCase();
        ConversionState state = plainState();
        state.layoutMode = c.layout;
        state.mapType = HiRom;
        state.topMost = true;
        HWND window = openMainWindow(state);
        ASSERT_NE(window, nullptr);
        // Typed text gives the window something to lose: had the box cleared or reconverted the
        // fields, the snapshots would differ.
        typeInto(IDE_LEFT, "C08000");
        WindowSnapshot before = snapshot();
        int checked = 0;
        // The handler must be in place before the box opens, because a modal box keeps the call
        // that opened it from returning until it is closed.
        onNextModal(
            [&](const ModalWindow& box) {
                // Counts the runs of this callback. Without it the test would pass even if no box
                // appeared and none of the checks below ran.
                ++checked;
                EXPECT_FALSE(box.messageBox);
                EXPECT_EQ(box.owner, window);
                // A modal box disables its owner while it is up; the matching check after the
                // switch asks that the owner is enabled again.
                EXPECT_FALSE(IsWindowEnabled(window));
                EXPECT_EQ(box.title, "About Zarvo Address");
                auto text = [&](int id) { return windowText(GetDlgItem(box.window, id)); };
                EXPECT_EQ(text(IDG_ABOUT), "About the Program");
                EXPECT_EQ(text(IDOK), "OK");
                EXPECT_EQ(text(IDT_VERSION), "Version 1.03");
                EXPECT_EQ(text(IDT_BUILD), "Public Build --- Aug  2 2006");
                EXPECT_EQ(text(IDT_ABOUTEMPTY), "");
                // An empty text alone does not prove that the control is there, so its existence
                // is checked separately.
                ASSERT_NE(GetDlgItem(box.window, IDT_ABOUTEMPTY), nullptr);
                std::string disclaimer = text(IDT_INFO);
                // Three line breaks, one of them at the very end, make three lines that each end
                // in a break.
                EXPECT_EQ(countOf(disclaimer, "\r\n"), 3u);
                EXPECT_EQ(disclaimer.substr(disclaimer.size() - 2), "\r\n");
                EXPECT_FALSE(text(IDT_CREDITS).empty());
                EXPECT_NE(text(IDT_CREDITS), "Programmer");
                EXPECT_FALSE(text(IDT_WEBSITE).empty());
                EXPECT_NE(text(IDT_WEBSITE), "Website");
            },
            c.close);

        switch (c.open) {
            case Open::Button:
                // A click only leaves its command in the queue, so the box opens inside pump().
                click(IDB_ABOUT);
                pump();
                break;
            case Open::SystemMenu: chooseSystemMenuItem(SYSID(CMD_ABOUT)); break;
            case Open::MenuBar: sendCommand(CMD_ABOUT); break;
        }

        EXPECT_EQ(checked, 1);
        EXPECT_EQ(modalsShown(), 1);
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_TRUE(snapshot() == before);
        DestroyWindow(g_mainWindow);
    }
}

// The second pump, after the box has closed, gives a command left in the queue its chance to run.
// Only then do the unchanged window and layout show that the key was swallowed and not merely
// delayed.
TEST_F(AboutTest, aLayoutKeyPressedWhileTheAboutBoxIsOpenDoesNothingAlsoAfterwards) {
    HWND window = openMainWindow(plainState());
    ASSERT_NE(window, nullptr);
    // The key reaches the box's own modal loop; Esc, posted after it, closes the box.
    onNextModal([](const ModalWindow& box) { PostMessageA(GetDlgItem(box.window, IDOK), WM_KEYDOWN, VK_F4, 1); },
                ModalClose::EscapeKey);

    sendCommand(CMD_ABOUT_BUTTON);
    pump();

    EXPECT_EQ(modalsShown(), 1);
    EXPECT_EQ(g_mainWindow, window);
    EXPECT_EQ(g_state.layoutMode, ExpandedMode);
}

// Tab first moves the focus from the detection button to the About button, then Enter is pressed
// there. The title check tells the About box from another modal window.
TEST_F(AboutTest, enterOnTheFocusedAboutButtonClicksItInsteadOfStartingDetection) {
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    int shown = 0;
    onNextModal([&](const ModalWindow& box) {
        ++shown;
        EXPECT_EQ(box.title, "About Zarvo Address");
    });

    // Tab moves the focus as the dialog manager does, which makes the button the default one.
    pressKey(IDB_AUTODETECT, VK_TAB);
    // Enter is meaningful only with the focus here, so the test stops if Tab led elsewhere.
    ASSERT_EQ(GetFocus(), GetDlgItem(g_mainWindow, IDB_ABOUT));
    pressKey(IDB_ABOUT, VK_RETURN);

    EXPECT_EQ(shown, 1);  // and the file dialog, which fails the test when opened, stayed shut
}

// Each case moves the window, types into one field and leaves by one way, then compares what
// g_state kept with what was on screen just before.
TEST_F(ExitTest, everyWayOutDestroysTheWindowKeepsCornerAndLastInputAndQuitsWithZero) {
    enum class Way { EscapeInField, CloseBox, SystemClose, AltF4, MenuBarExit, CommandTwo };
    struct Case {
        Way way;
        LayoutMode layout;
        bool typePc;
    };
    const Case cases[] = {
        {Way::EscapeInField, ExpandedMode, false}, {Way::EscapeInField, SmallMode, true},
        {Way::CloseBox, MediumMode, false},        {Way::SystemClose, ExpandedMode, true},
        {Way::AltF4, SmallMode, false},            {Way::MenuBarExit, LargeMode, true},
        {Way::CommandTwo, LargeMode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("way " + std::to_string(static_cast<int>(c.way)) + ", layout " + std::to_string(c.layout));
        beginCase();
        ConversionState state = plainState();
        state.layoutMode = c.layout;
        HWND window = openMainWindow(state);
        ASSERT_NE(window, nullptr);
        // SWP_NOSIZE makes the two zeros for width and height ignored, so only the corner moves.
        SetWindowPos(window, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Both texts are longer than the 18 characters that are kept: 19 and 23. What remains is
        // "000200 IS THE STAR" or "$80:8000 ; RESET V".
        const std::string typed = c.typePc ? "000200 IS THE START" : "$80:8000 ; RESET VECTOR";
        int field = c.typePc ? IDE_RIGHT : IDE_LEFT;
        typeInto(field, typed.c_str());
        // The field must hold the whole text, so that the shortening checked below can only come
        // from saving it.
        ASSERT_EQ(textOf(field), typed);
        // Read now, since the window no longer exists when the saved corner is compared.
        RECT corner = windowRect(window);

        switch (c.way) {
            case Way::EscapeInField: pressKey(field, VK_ESCAPE); break;
            case Way::CloseBox:
                PostMessageA(window, WM_CLOSE, 0, 0);
                pump();
                break;
            case Way::SystemClose: chooseSystemMenuItem(SC_CLOSE); break;
            case Way::AltF4: pressAltKey(field, VK_F4); break;
            case Way::MenuBarExit: sendCommand(CMD_EXIT); break;
            case Way::CommandTwo: sendCommand(CMD_EXIT_KEY); break;
        }
        pump();

        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(g_mainWindow, nullptr);
        // The optional tells a quit with code zero from no quit at all, which would leave it
        // empty.
        EXPECT_EQ(quitCode(), std::optional<WPARAM>(0));
        EXPECT_EQ(g_state.windowX, corner.left);
        EXPECT_EQ(g_state.windowY, corner.top);
        // Confirms that the move took effect, so the saved corner is not simply the one the window
        // opened with.
        EXPECT_EQ(corner.left, 70);
        EXPECT_EQ(std::string(g_state.lastConversionText), typed.substr(0, 18));
        EXPECT_EQ(modalsShown(), 0);
    }
}

}  // namespace
}  // namespace zarvo::uitest
