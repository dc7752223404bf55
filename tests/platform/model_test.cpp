// The headless model behind the stand-in: what the program relies on from Win32, driven through the Win32 calls.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "codepage.h"
#include "model.h"
#include "standin_test.h"
#include "winsys.h"

namespace zarvo::standin {
namespace {

// ---- A tiny dialog procedure that records what reaches it ----

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string note;  // what the behaviour saw at that moment
};
std::vector<Received> g_received;
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM, std::string&)> g_behaviour;

INT_PTR CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Received r{message, wParam, lParam, {}};
    INT_PTR result = message == WM_INITDIALOG ? TRUE : FALSE;
    if (g_behaviour) result = g_behaviour(window, message, wParam, lParam, r.note);
    g_received.push_back(r);
    return result;
}

// The About box as the program would run it: OK and Cancel end it.
INT_PTR CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(box, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

std::vector<WORD> commandsReceived(WORD code = BN_CLICKED) {
    std::vector<WORD> ids;
    for (const Received& r : g_received) {
        if (r.message == WM_COMMAND && HIWORD(r.wParam) == code) ids.push_back(LOWORD(r.wParam));
    }
    return ids;
}

std::string textOf(HWND window) {
    char buffer[256];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// What the model tells a view, in order.
std::vector<std::pair<HWND, Change>> g_changes;
struct RecordingPeer : Peer {
    void changed(HWND window, Change what) override { g_changes.emplace_back(window, what); }
};
RecordingPeer g_peer;

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset();
        Model::get().setPeer(&g_peer);
        g_received.clear();
        g_changes.clear();
        g_behaviour = nullptr;
    }
    void TearDown() override {
        g_behaviour = nullptr;
        test::reset();
    }

    HWND open(int templateId, bool show = true) {
        HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr, recordingProc, 0);
        EXPECT_NE(window, nullptr);
        if (window && show) ShowWindow(window, SW_SHOW);
        g_received.clear();
        return window;
    }
};

TEST_F(ModelTest, dialogIsBuiltFromItsTemplateHiddenAndInitialisedInside) {
    std::vector<UINT> seen;
    g_behaviour = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string&) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            // Every control exists, the window is still hidden, and the init parameter arrives.
            EXPECT_NE(GetDlgItem(window, 201), nullptr);
            EXPECT_FALSE(IsWindowVisible(window));
            EXPECT_EQ(lParam, 42);
            EXPECT_EQ(reinterpret_cast<HWND>(wParam), GetDlgItem(window, 150));  // the first tab stop
            return TRUE;
        }
        return FALSE;
    };
    HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1000), nullptr, recordingProc, 42);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received.front().message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(textOf(window), "Zarvo Address");
    EXPECT_EQ(textOf(GetDlgItem(window, 202)), "000200");
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(window, 113)), 113);
    EXPECT_EQ(GetParent(GetDlgItem(window, 113)), window);
    EXPECT_EQ(GetDlgItem(window, 999), nullptr);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & ~WS_VISIBLE,
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_SETFONT | DS_3DLOOK));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), nullptr, recordingProc, 0), nullptr);
}

TEST_F(ModelTest, dialogsAreLaidOutInDialogUnitsOfTheirFontAndCentred) {
    struct Case {
        int id;
        int cx, cy;
    };
    for (const Case& c : {Case{1000, 194, 211}, Case{1002, 130, 33}, Case{1003, 86, 12}, Case{1004, 123, 30}}) {
        SCOPED_TRACE(c.id);
        HWND window = open(c.id, false);
        SIZE base = test::baseUnits(window);
        EXPECT_EQ(base.cx, 6);  // 8-point MS Sans Serif
        EXPECT_EQ(base.cy, 13);
        RECT client, outer;
        ASSERT_TRUE(GetClientRect(window, &client));
        ASSERT_TRUE(GetWindowRect(window, &outer));
        RECT expected = test::dialogUnitsToPixels(window, {0, 0, c.cx, c.cy});
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);
        // DS_CENTER: the middle of the work area (the headless screen less its taskbar).
        int workWidth = GetSystemMetrics(SM_CXSCREEN), workHeight = GetSystemMetrics(SM_CYSCREEN) - 40;
        EXPECT_EQ(outer.left, (workWidth - (outer.right - outer.left)) / 2);
        EXPECT_EQ(outer.top, (workHeight - (outer.bottom - outer.top)) / 2);
        // A control's place is its template rectangle turned into pixels, from the client area's corner.
        HWND field = GetDlgItem(window, 202);
        RECT fieldRect;
        GetWindowRect(field, &fieldRect);
        RECT fieldPixels = test::dialogUnitsToPixels(window, test::dialogUnits(field));
        POINT origin{fieldRect.left - fieldPixels.left, fieldRect.top - fieldPixels.top};
        EXPECT_EQ(fieldRect.right - fieldRect.left, fieldPixels.right - fieldPixels.left);
        EXPECT_EQ(fieldRect.bottom - fieldRect.top, fieldPixels.bottom - fieldPixels.top);
        // The client area sits inside equal left, right and bottom borders, below the caption (and menu bar).
        int left = origin.x - outer.left, right = outer.right - (origin.x + client.right), bottom = outer.bottom - (origin.y + client.bottom);
        EXPECT_GT(left, 0);
        EXPECT_EQ(left, right);
        EXPECT_EQ(left, bottom);
        EXPECT_GT(origin.y - outer.top, left);
        if (c.id == 1000) {
            // The corner and the size are each rounded on their own, as Windows does: the About button at
            // 120, 28 and 70 by 14 units is 105 by 23 pixels, not the 22 that its rounded edges would give.
            RECT about;
            GetWindowRect(GetDlgItem(window, 6), &about);
            EXPECT_EQ((std::vector<LONG>{about.left - origin.x, about.top - origin.y, about.right - about.left, about.bottom - about.top}),
                      (std::vector<LONG>{180, 46, 105, 23}));
        }
        DestroyWindow(window);
    }
}

TEST_F(ModelTest, settingAnEditsTextReportsEnChangeInsideTheCallEvenWhenUnchanged) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 201);
    g_behaviour = [&](HWND, UINT message, WPARAM wParam, LPARAM, std::string& note) -> INT_PTR {
        if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) note = textOf(field);
        return FALSE;
    };
    for (const char* text : {"808000", "808000", "12"}) {
        std::size_t before = g_received.size();
        SetWindowTextA(field, text);
        ASSERT_EQ(g_received.size(), before + 1) << text;
        const Received& r = g_received.back();
        EXPECT_EQ(r.wParam, MAKEWPARAM(201, EN_CHANGE));
        EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), field);
        EXPECT_EQ(r.note, text);  // the new text is in place when the notification comes
    }
    SetWindowTextA(GetDlgItem(window, 303), "<");  // a static says nothing
    EXPECT_EQ(g_received.size(), 3u);
    EXPECT_EQ(textOf(GetDlgItem(window, 303)), "<");
}

TEST_F(ModelTest, autoButtonsChangeTheirCheckBeforeReportingTheClick) {
    HWND window = open(1000);
    CheckRadioButton(window, 150, 156, 150);
    g_behaviour = [&](HWND w, UINT message, WPARAM wParam, LPARAM, std::string& note) -> INT_PTR {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            for (int id : {150, 151, 152, 153, 154, 155, 156, 108}) note += IsDlgButtonChecked(w, id) ? '1' : '0';
        }
        return FALSE;
    };
    struct Case {
        int id;
        bool throughQueue;
        const char* checksAtClick;  // 150..156, then 108
    };
    const Case cases[] = {
        {152, false, "00100000"}, {152, true, "00100000"}, {156, true, "00000010"}, {108, false, "00000011"}, {108, true, "00000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_received.clear();
        HWND control = GetDlgItem(window, c.id);
        if (c.throughQueue) {
            test::click(control);
            EXPECT_TRUE(commandsReceived().empty());  // nothing until the queue is pumped
            test::pump();
        } else {
            SendMessageA(control, BM_CLICK, 0, 0);
        }
        ASSERT_EQ(commandsReceived(), (std::vector<WORD>{static_cast<WORD>(c.id)}));
        EXPECT_EQ(g_received.back().note, c.checksAtClick);
        EXPECT_EQ(GetFocus(), control);  // a click gives the focus
    }
}

TEST_F(ModelTest, anAutoRadioButtonClearsOnlyTheRadioButtonsOfItsOwnGroup) {
    auto radio = [](int id, DWORD extra) {
        rc::ControlTemplate c;
        c.id = id;
        c.className = "BUTTON";
        c.style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | extra;
        c.cx = 40;
        c.cy = 10;
        return c;
    };
    rc::DialogTemplate dialog;
    dialog.style = WS_CAPTION | WS_SYSMENU;
    dialog.cx = 100;
    dialog.cy = 100;
    dialog.controls = {radio(1, WS_GROUP | WS_TABSTOP), radio(2, 0), radio(3, WS_GROUP | WS_TABSTOP), radio(4, 0)};
    HWND window = Model::get().createDialog(dialog, nullptr, recordingProc, 0);
    ShowWindow(window, SW_SHOW);
    for (int id : {1, 3}) SendMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(window, 2), BM_CLICK, 0, 0);
    std::string checks;
    for (int id : {1, 2, 3, 4}) checks += IsDlgButtonChecked(window, id) ? '1' : '0';
    EXPECT_EQ(checks, "0110");
    // Arrow keys move within the group and select as they go.
    test::pressKey(GetDlgItem(window, 2), VK_DOWN);
    test::pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(window, 1));  // around the group's end
    EXPECT_EQ(IsDlgButtonChecked(window, 1), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(window, 3), static_cast<UINT>(BST_CHECKED));
}

TEST_F(ModelTest, checkRadioButtonChecksOneAndClearsTheRestOfTheRange) {
    HWND window = open(1000);
    for (int check : {150, 153, 156, 157, 0}) {
        SCOPED_TRACE(check);
        CheckRadioButton(window, 150, 156, check);
        for (int id = 150; id <= 156; ++id) EXPECT_EQ(IsDlgButtonChecked(window, id), static_cast<UINT>(id == check)) << id;
    }
    EXPECT_TRUE(CheckDlgButton(window, 109, BST_CHECKED));
    EXPECT_EQ(SendMessageA(GetDlgItem(window, 109), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(window, 999, BST_CHECKED));  // the layout lacks it: nothing happens
    EXPECT_EQ(IsDlgButtonChecked(window, 999), 0u);
}

TEST_F(ModelTest, postedMessagesArriveInPostingOrderAndTheQuitAfterThem) {
    HWND window = open(1003);
    for (WPARAM command : {2000, 2001, 19}) PostMessageA(window, WM_COMMAND, command, 0);
    PostQuitMessage(3);
    PostMessageA(window, WM_COMMAND, 2004, 0);
    std::vector<WPARAM> order;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        EXPECT_EQ(msg.hwnd, window);
        order.push_back(msg.wParam);
    }
    EXPECT_EQ(order, (std::vector<WPARAM>{2000, 2001, 19, 2004}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(test::waitsRunDry(), 0);
}

TEST_F(ModelTest, getMessageEndsTheLoopWhenNothingCanEverArrive) {
    HWND window = open(1003);
    int fed = 0;
    test::onIdle([&] {
        if (fed++ > 0) return false;
        PostMessageA(window, WM_COMMAND, 17, 0);
        return true;
    });
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 17u);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(test::waitsRunDry(), 1);
}

TEST_F(ModelTest, theDialogManagerTurnsEnterAndEscIntoCommands) {
    struct Case {
        int focus;
        UINT key;
        WORD command;
    };
    // Enter is command 1 unless a push button has the focus; Esc is command 2.
    const Case cases[] = {{201, VK_RETURN, 1}, {202, VK_RETURN, 1}, {6, VK_RETURN, 6}, {1, VK_RETURN, 1}, {109, VK_RETURN, 1},
                          {201, VK_ESCAPE, 2}, {6, VK_ESCAPE, 2}};
    HWND window = open(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << ", key " << c.key);
        g_received.clear();
        test::pressKey(GetDlgItem(window, c.focus), c.key);
        test::pump();
        EXPECT_EQ(commandsReceived(), (std::vector<WORD>{c.command}));
        EXPECT_EQ(g_received.size(), 1u);  // the command is all the dialog procedure hears of it
        EXPECT_EQ(textOf(GetDlgItem(window, 201)), "8000");  // the key typed nothing
    }
}

TEST_F(ModelTest, tabMovesTheFocusAmongTabStopsInTemplateOrder) {
    HWND window = open(1000);
    // The dialog comes up with the focus on its first tab stop.
    EXPECT_EQ(GetFocus(), GetDlgItem(window, 150));
    const std::vector<int> forward = {1, 6, 108, 109, 110, 201, 202, 113, 150};
    for (int id : forward) {
        test::pressKey(VK_TAB);
        test::pump();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    test::pressKey(VK_TAB, kShift);
    test::pump();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 113);
    test::pressKey(VK_TAB, kShift);
    test::pump();
    HWND field = GetDlgItem(window, 202);
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(g_changes.back(), std::make_pair(field, Change::SelectAll));  // tabbing in selects the whole text
    // Into the radio group: the checked button takes the focus.
    CheckRadioButton(window, 150, 156, 154);
    SetFocus(GetDlgItem(window, 113));
    test::pressKey(VK_TAB);
    test::pump();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 154);
}

TEST_F(ModelTest, keysReachTheFocusedControlThroughTheQueue) {
    HWND window = open(1002);
    HWND field = GetDlgItem(window, 202);
    struct Case {
        unsigned modifiers;
        UINT keyMessage;
    };
    for (const Case& c : {Case{0, WM_KEYDOWN}, Case{kAlt, WM_SYSKEYDOWN}}) {
        test::pressKey(field, VK_F2, c.modifiers);
        std::vector<MSG> seen;
        test::pump([&](MSG& msg) {
            seen.push_back(msg);
            if (!IsDialogMessageA(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        });
        ASSERT_EQ(seen.size(), 2u);  // down and up; an F key types no character
        EXPECT_EQ(seen[0].message, c.keyMessage);
        EXPECT_EQ(seen[0].hwnd, field);
        EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(VK_F2));
        EXPECT_EQ(GetFocus(), field);
    }
    EXPECT_TRUE(IsWindow(window));  // Alt+F2 is no close
}

TEST_F(ModelTest, typingGoesThroughTheQueueAsTheUserTypes) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 201);
    g_behaviour = [&](HWND, UINT message, WPARAM wParam, LPARAM, std::string& note) -> INT_PTR {
        if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) note = textOf(field);
        return FALSE;
    };
    test::typeText(field, "80ab$z");
    EXPECT_EQ(textOf(field), "8000");  // nothing before the messages are delivered
    test::pump();
    EXPECT_EQ(textOf(field), "80AB$Z");  // ES_UPPERCASE; the typed text replaced the selected one
    std::vector<std::string> steps;
    for (const Received& r : g_received) {
        if (r.message == WM_COMMAND && HIWORD(r.wParam) == EN_CHANGE) steps.push_back(r.note);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"8", "80", "80A", "80AB", "80AB$", "80AB$Z"}));
    test::typeText(field, "\b\bC", false);
    test::pump();
    EXPECT_EQ(textOf(field), "80ABC");
}

TEST_F(ModelTest, aFieldWithoutAutoScrollTakesNoMoreThanFitsItsWidth) {
    HWND window = open(1003);
    HWND narrow = GetDlgItem(window, 201);
    test::typeText(narrow, std::string(40, '7'));
    test::pump();
    std::size_t taken = textOf(narrow).size();
    EXPECT_GT(taken, 4u);
    EXPECT_LT(taken, 40u);
    EXPECT_EQ(commandsReceived(EN_CHANGE).size(), taken);  // refused keys change nothing and report nothing
    // A program write is not cut to the width.
    SetWindowTextA(narrow, std::string(30, '1').c_str());
    EXPECT_EQ(textOf(narrow).size(), 30u);
}

// However the user puts a text into a field (typing, pasting, assistive technology): one line, no control characters,
// upper case, and no more than fits its width, also of ten mebibytes; a text that is what the field holds already
// changes nothing.
TEST_F(ModelTest, whatTheUserPutsIntoAFieldIsKeptToItsRules) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 201);
    RECT rect;
    GetWindowRect(field, &rect);
    const std::size_t fitting = static_cast<std::size_t>(rect.right - rect.left - 6) / 6;  // the headless font's 6 pixels a character
    struct Case {
        std::string given;
        std::string kept;
    };
    const Case cases[] = {
        {"c08000", "C08000"},
        {"80\x1B" "80\t00\x7F", "808000"},
        {"$80:8000\r\nsecond line", "$80:8000"},
        {"\x81\x8D\x8F\x90\x9D" "1\xE9", "1\xC9"},  // the five bytes the code page keeps for C1 controls
        {std::string(10 << 20, '7'), std::string(fitting, '7')},
        {"\x1B", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        g_received.clear();
        Model::get().userEdited(field, c.given);
        EXPECT_EQ(textOf(field), c.kept);
        EXPECT_EQ(commandsReceived(EN_CHANGE).size(), 1u);
        Model::get().userEdited(field, c.kept);
        EXPECT_EQ(commandsReceived(EN_CHANGE).size(), 1u);  // the same text again converts nothing
    }
    // The program's own writes are kept as it makes them.
    SetWindowTextA(field, "80\t80");
    EXPECT_EQ(textOf(field), "80\t80");
}

// As Windows' dialog manager does, it looks for the first tab stop once WM_INITDIALOG has returned: in a radio group,
// the button the procedure checked.
TEST_F(ModelTest, aNewDialogsFocusIsTheRadioButtonItsProcedureChecked) {
    g_behaviour = [](HWND window, UINT message, WPARAM, LPARAM, std::string&) -> INT_PTR {
        if (message == WM_INITDIALOG) CheckRadioButton(window, 150, 156, 152);
        return message == WM_INITDIALOG;
    };
    HWND window = open(1000);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 152);
    test::pressKey(VK_DOWN);
    test::pump();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 153);
    EXPECT_EQ(IsDlgButtonChecked(window, 153), static_cast<UINT>(BST_CHECKED));
}

TEST_F(ModelTest, closingTheWindowPostsTheCancelCommand) {
    struct Case {
        const char* how;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"close button", [](HWND w) { test::pressCloseButton(w); }},
        {"system menu Close", [](HWND w) { EXPECT_TRUE(test::chooseSystemMenuItem(w, SC_CLOSE)); }},
        {"Alt+F4", [](HWND w) { test::pressKey(GetDlgItem(w, 201), VK_F4, kAlt); }},
        {"WM_CLOSE", [](HWND w) { SendMessageA(w, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::reset();
        HWND window = open(1000);
        c.close(window);
        test::pump();
        EXPECT_EQ(commandsReceived(), (std::vector<WORD>{IDCANCEL}));
        EXPECT_TRUE(IsWindow(window));  // the program decides what closing means
    }
}

TEST_F(ModelTest, destroyWindowSendsWmDestroyInsideTheCallWhileTheControlsStillExist) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 202);
    SetWindowTextA(field, "C08000");
    g_behaviour = [&](HWND w, UINT message, WPARAM, LPARAM, std::string& note) -> INT_PTR {
        if (message == WM_DESTROY) {
            RECT r;
            note = textOf(GetDlgItem(w, 202)) + (GetWindowRect(w, &r) ? " placed" : "");
        }
        return FALSE;
    };
    PostMessageA(window, WM_COMMAND, 2000, 0);
    g_received.clear();
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(g_received[0].note, "C08000 placed");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(GetFocus(), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // what was queued for it went with it
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(ModelTest, aDialogBoxRunsModallyWithItsOwnerDisabled) {
    struct Case {
        const char* how;
        std::function<void(HWND box)> close;
        INT_PTR result;
    };
    const Case cases[] = {
        {"OK button", [](HWND box) { test::click(GetDlgItem(box, IDOK)); }, IDOK},
        {"Enter", [](HWND) { test::pressKey(VK_RETURN); }, IDOK},
        {"Esc", [](HWND) { test::pressKey(VK_ESCAPE); }, IDCANCEL},
        {"close button", [](HWND box) { test::pressCloseButton(box); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::reset();
        HWND owner = open(1000);
        int loops = 0;
        test::onModal([&](ModalLoop& loop) {
            ++loops;
            EXPECT_EQ(loop.kind, ModalKind::DialogBox);
            EXPECT_EQ(loop.owner, owner);
            EXPECT_EQ(loop.title, "About Zarvo Address");
            EXPECT_FALSE(IsWindowEnabled(owner));
            EXPECT_TRUE(IsWindowVisible(loop.window));
            EXPECT_EQ(GetFocus(), GetDlgItem(loop.window, IDOK));  // the first tab stop
            // Input for the disabled owner is dropped while the box is up.
            test::click(GetDlgItem(owner, 108));
            c.close(loop.window);
        });
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1001), owner, boxProc, 0);
        EXPECT_EQ(loops, 1);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(test::activeWindow(), owner);
        EXPECT_EQ(test::topLevelWindows(), (std::vector<HWND>{owner}));
        EXPECT_EQ(IsDlgButtonChecked(owner, 108), 0u);
        EXPECT_EQ(test::modalLoopsRunDry(), 0);
    }
}

TEST_F(ModelTest, aModalBoxLeftOpenWithNothingToDoIsClosedAsItsCloseBoxWould) {
    HWND owner = open(1000);
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1001), owner, boxProc, 0), IDCANCEL);
    EXPECT_EQ(test::modalLoopsRunDry(), 1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), owner, boxProc, 0), -1);
}

TEST_F(ModelTest, aMessageBoxShowsItsTextTitleAndIconAndEndsWithOk) {
    struct Case {
        const char* how;
        std::function<void(HWND box)> close;
    };
    const Case cases[] = {
        {"OK button", [](HWND box) { test::click(GetDlgItem(box, IDOK)); }},
        {"Enter", [](HWND) { test::pressKey(VK_RETURN); }},
        {"Esc", [](HWND) { test::pressKey(VK_ESCAPE); }},
        {"close button", [](HWND box) { test::pressCloseButton(box); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::reset();
        HWND owner = open(1000);
        test::onModal([&](ModalLoop& loop) {
            EXPECT_EQ(loop.kind, ModalKind::MessageBox);
            EXPECT_EQ(loop.owner, owner);
            EXPECT_EQ(loop.text, "Could not access ROM!");
            EXPECT_EQ(loop.title, "Cannot open ROM!");
            EXPECT_EQ(loop.flags, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
            EXPECT_EQ(textOf(loop.window), "Cannot open ROM!");
            EXPECT_FALSE(IsWindowEnabled(owner));
            c.close(loop.window);
        });
        EXPECT_EQ(MessageBoxA(owner, "Could not access ROM!", "Cannot open ROM!", MB_OK | MB_ICONEXCLAMATION), IDOK);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(test::modalLoopsRunDry(), 0);
    }
}

TEST_F(ModelTest, theFileDialogIsGivenTheRequestAndReturnsTheChoice) {
    HWND owner = open(1000);
    const char filter[] = "SNES ROM Image Files (*.smc)\0*.smc\0All Files (*.*)\0*.*\0";
    struct Case {
        std::optional<std::string> choice;
        DWORD maxFile;
        BOOL result;
        const char* file;  // lpstrFile afterwards
        WORD nameOffset, extensionOffset;
    };
    const Case cases[] = {
        {"/roms/game.sfc", 260, TRUE, "/roms/game.sfc", 6, 11},
        {"/roms/noext", 260, TRUE, "/roms/noext", 6, 11},
        {std::nullopt, 260, FALSE, "/roms/last.smc", 0, 0},
        {"/a/very/long/path/that/does/not/fit.smc", 20, FALSE, nullptr, 0, 0},
    };
    int dialogs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.value_or("cancel"));
        char path[260] = "/roms/last.smc";
        OPENFILENAMEA ofn;
        std::memset(&ofn, 0, sizeof ofn);
        ofn.lStructSize = 76;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = path;
        ofn.nMaxFile = c.maxFile;
        ofn.lpstrInitialDir = "/tmp";
        ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        ofn.lpstrDefExt = "smc";
        test::onModal([&](ModalLoop& loop) {
            ++dialogs;
            ASSERT_EQ(loop.kind, ModalKind::FileDialog);
            ASSERT_NE(loop.fileDialog, nullptr);
            const FileDialogRequest& request = *loop.fileDialog;
            EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"SNES ROM Image Files (*.smc)", "*.smc"},
                                                                                          {"All Files (*.*)", "*.*"}}));
            EXPECT_EQ(request.initialFile, "/roms/last.smc");
            EXPECT_EQ(request.initialDir, "/tmp");
            EXPECT_EQ(request.defaultExtension, "smc");
            EXPECT_EQ(request.flags, 0x00081004u);
            EXPECT_EQ(loop.owner, owner);
            EXPECT_FALSE(IsWindowEnabled(owner));
            loop.chosenFile = c.choice;
        });
        EXPECT_EQ(GetOpenFileNameA(&ofn), c.result);
        if (c.file) {
            EXPECT_STREQ(path, c.file);
        }
        if (c.result) {
            EXPECT_EQ(ofn.nFileOffset, c.nameOffset);
            EXPECT_EQ(ofn.nFileExtension, c.extensionOffset);
        }
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    EXPECT_EQ(dialogs, 4);
}

TEST_F(ModelTest, theMenuBarComesFromTheTemplateAndChecksByCommand) {
    HWND window = open(1002);
    HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenu(open(1000)), nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    char text[64];
    GetMenuStringA(bar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Options");
    HMENU rom = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(rom), 13);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a popup has no id
    EXPECT_EQ(GetMenuItemID(rom, 3), 2014u);
    EXPECT_EQ(GetMenuItemID(rom, 7), 0u);  // a separator
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (13 << 8)));

    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = MFS_CHECKED;
    EXPECT_TRUE(SetMenuItemInfoA(bar, 2012, FALSE, &info));  // found inside the Options popup
    EXPECT_EQ(GetMenuState(bar, 2012, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_FALSE(SetMenuItemInfoA(bar, 2003, FALSE, &info));  // no such item: nothing happens
    info.fState = 0;
    EXPECT_TRUE(SetMenuItemInfoA(bar, 2012, FALSE, &info));
    EXPECT_EQ(GetMenuState(bar, 2012, MF_BYCOMMAND), 0u);
    EXPECT_EQ(GetMenuState(bar, 2003, MF_BYCOMMAND), static_cast<UINT>(-1));

    EXPECT_TRUE(test::chooseMenuItem(window, 2005));
    test::pump();
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received.back().message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(g_received.back().wParam, 2005u);
    EXPECT_FALSE(test::chooseMenuItem(window, 9999));
}

TEST_F(ModelTest, eachWindowHasItsOwnSystemMenuWithTheStandardItems) {
    HWND window = open(1003);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
    EXPECT_NE(GetSystemMenu(open(1004), FALSE), menu);
    const std::vector<UINT> standard = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(standard.size()));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) EXPECT_EQ(GetMenuItemID(menu, i), standard[i]) << i;
    // A fixed-size window without a maximise box offers neither Size nor Maximize; Restore only when minimised.
    EXPECT_TRUE(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);

    // What the program appends comes after them, in call order, and can be checked and changed in place.
    HMENU popup = CreatePopupMenu();
    EXPECT_TRUE(AppendMenuA(popup, MF_STRING | MF_CHECKED, 32000, "&LoROM"));
    EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING | MF_UNCHECKED, 256, "&Small Mode"));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING | MF_CHECKED, 272, "&Medium Mode"));
    EXPECT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&ROM"));
    EXPECT_EQ(GetMenuItemCount(menu), 11);
    EXPECT_EQ(GetSubMenu(menu, 10), popup);
    EXPECT_EQ(GetMenuState(menu, 32000, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(ModifyMenuA(menu, 256, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 256, "&Small Mode"));
    EXPECT_TRUE(ModifyMenuA(menu, 272, MF_BYCOMMAND | MF_STRING | MF_UNCHECKED, 272, "&Medium Mode"));
    EXPECT_EQ(GetMenuItemID(menu, 8), 256u);
    EXPECT_EQ(GetMenuState(menu, 256, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, 272, MF_BYCOMMAND), 0u);
    EXPECT_FALSE(ModifyMenuA(menu, 288, MF_BYCOMMAND | MF_STRING, 288, "&Large Mode"));

    // A choice arrives as WM_SYSCOMMAND with the item's id.
    EXPECT_TRUE(test::chooseSystemMenuItem(window, 256));
    EXPECT_FALSE(test::chooseSystemMenuItem(window, SC_MAXIMIZE));
    test::pump();
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(g_received[0].wParam, 256u);

    // It goes with the window.
    DestroyWindow(window);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetMenuItemCount(popup), -1);
}

TEST_F(ModelTest, minimiseAndRestoreFromTheSystemMenu) {
    HWND window = open(1004);
    EXPECT_TRUE(test::chooseSystemMenuItem(window, SC_MINIMIZE));
    test::pump();
    EXPECT_TRUE(test::isMinimized(window));
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(test::chooseSystemMenuItem(window, SC_RESTORE));
    test::pump();
    EXPECT_FALSE(test::isMinimized(window));
    EXPECT_EQ(test::activeWindow(), window);
}

TEST_F(ModelTest, setWindowPosChangesTheTopmostFlagOrTheCornerAlone) {
    HWND window = open(1004);
    RECT before, after;
    GetWindowRect(window, &before);
    EXPECT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(test::isTopmost(window));
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    GetWindowRect(window, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(SetWindowPos(window, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    GetWindowRect(window, &after);
    EXPECT_EQ((std::vector<LONG>{after.left, after.top, after.right - after.left, after.bottom - after.top}),
              (std::vector<LONG>{100, 50, before.right - before.left, before.bottom - before.top}));
    EXPECT_TRUE(test::isTopmost(window));
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(test::isTopmost(window));
}

TEST_F(ModelTest, inputForADisabledWindowIsDropped) {
    HWND window = open(1000);
    EnableWindow(window, FALSE);
    test::click(GetDlgItem(window, 108));
    test::typeText(GetDlgItem(window, 201), "1");
    test::pump();
    EXPECT_EQ(IsDlgButtonChecked(window, 108), 0u);
    EXPECT_EQ(textOf(GetDlgItem(window, 201)), "8000");
    EXPECT_TRUE(g_received.empty());
    EXPECT_TRUE(EnableWindow(window, TRUE));  // it was disabled
}

TEST_F(ModelTest, systemMetricsHaveHeadlessValuesUntilATestSetsThem) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_GT(GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CXSCREEN));
    test::setSystemMetric(SM_CXMAXIMIZED, 1000);
    EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1000);
    test::reset();
    EXPECT_NE(GetSystemMetrics(SM_CXMAXIMIZED), 1000);
}

TEST_F(ModelTest, resourcesAreFoundByTypeAndTheIconLoads) {
    HMODULE module = GetModuleHandleA(nullptr);
    ASSERT_NE(module, nullptr);
    for (int id : {1000, 1001, 1002, 1003, 1004}) EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG), nullptr) << id;
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1100), RT_MENU), nullptr);
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION), nullptr);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(1005), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(1000), RT_MENU), nullptr);
    HICON big = LoadIconA(module, MAKEINTRESOURCEA(1));
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(1)), big);
    HANDLE small = LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, 0);
    EXPECT_NE(small, nullptr);
    EXPECT_NE(small, big);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(2)), nullptr);
    HWND window = open(1003);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), reinterpret_cast<LRESULT>(big));
}

TEST_F(ModelTest, getWindowTextFillsAtMostTheBufferLessOne) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 201);
    SetWindowTextA(field, "0123456789ABCDEFGHIJ");
    char buffer[19];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetWindowTextA(field, buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, "0123456789ABCDEFGH");
    EXPECT_EQ(GetWindowTextA(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}


// ---- Focus marks and the code page ----

TEST_F(ModelTest, aDialogMarksItsFocusOnceTheKeyboardHasMovedIt) {
    HWND window = open(1000);
    EXPECT_FALSE(test::focusShown(window));
    test::click(GetDlgItem(window, 108));
    test::typeText(GetDlgItem(window, 201), "80");
    test::pump();
    EXPECT_FALSE(test::focusShown(window));  // clicks and typing move the focus unmarked
    test::pressKey(VK_TAB);
    test::pump();
    EXPECT_TRUE(test::focusShown(window));
    test::click(GetDlgItem(window, 108));
    test::pump();
    EXPECT_TRUE(test::focusShown(window));  // and it stays marked
    HWND other = open(1000);
    EXPECT_FALSE(test::focusShown(other));
    test::pressKey(GetDlgItem(other, 151), VK_DOWN);
    test::pump();
    EXPECT_TRUE(test::focusShown(other));
}

TEST_F(ModelTest, textsAreInTheCodePageOneByteACharacterAndUpperCasedByItsRules) {
    HWND window = open(1000);
    HWND field = GetDlgItem(window, 201);
    // e acute, u diaeresis, y diaeresis, s caron, oe, sharp s, micro, division sign
    test::typeText(field, "\xE9\xFC\xFF\x9A\x9C\xDF\xB5\xF7" "ab");
    test::pump();
    EXPECT_EQ(textOf(field), "\xC9\xDC\x9F\x8A\x8C\xDF\xB5\xF7" "AB");
    char buffer[19];
    SetWindowTextA(field, std::string(20, '\xE9').c_str());
    EXPECT_EQ(GetWindowTextA(field, buffer, sizeof buffer), 18);  // eighteen characters
    EXPECT_EQ(std::string(buffer), std::string(18, '\xC9'));
}

TEST(codePage, isWindows1252BothWaysWithAQuestionMarkForWhatItLacks) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(static_cast<unsigned char>(codepage::fromUnicode(codepage::toUnicode(static_cast<unsigned char>(b)))), b);
    }
    EXPECT_EQ(codepage::toUnicode(0x80), U'\u20AC');  // the euro sign
    EXPECT_EQ(codepage::toUnicode(0x9F), U'\u0178');
    EXPECT_EQ(codepage::toUnicode(0xE9), U'\u00E9');
    EXPECT_EQ(codepage::fromUnicode(U'\u2192'), '?');
    EXPECT_EQ(codepage::fromUtf16(u"\u00E9\u20AC\U0001F600\u0101"), "\xE9\x80??");  // one '?' for a surrogate pair
}

}  // namespace
}  // namespace zarvo::standin
