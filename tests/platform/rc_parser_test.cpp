// The stand-in's reader of the resource script: the program's own script as built in, and the statements it understands.
#include <gtest/gtest.h>

#include "rc_parser.h"
#include "resources.h"
#include "winsys.h"

namespace zarvo::standin {
namespace {

using rc::ResourceName;

// expectControls adds these bits to each expected style, so the tables list only the rest. The
// parser has to supply them itself, as the rcParser tests show with a CONTROL that names neither.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The check is an EXPECT because a fatal ASSERT needs a function that returns void. After a failed
// load the test therefore goes on, and stops at the caller's own null check on the dialog or menu.
const rc::ResourceScript& programScript() {
    const Resources& resources = Resources::get();
    EXPECT_TRUE(resources.ok()) << resources.error();
    return resources.script();
}

// One expected CONTROL, with position and size in dialog units. A null text leaves the caption
// unchecked, while "" demands an empty one.
struct ControlCase {
    int id;
    const char* className;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    int x, y, cx, cy;
    const char* text;
};

// Compares by position, so a control in the wrong place fails even if its values are right. The
// size check guards the indexing below, but an ASSERT here leaves only this function; the calling
// test runs on.
void expectControls(const rc::DialogTemplate& dialog, const std::vector<ControlCase>& expected) {
    ASSERT_EQ(dialog.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const rc::ControlTemplate& c = dialog.controls[i];
        const ControlCase& e = expected[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1 << ", id " << e.id);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.className, e.className);
        // Equality, not a mask, so a stray extra bit fails too. For a kPush control, BS_CENTER
        // (0x300) and WS_TABSTOP (0x10000) join the child bits to make 0x50010300.
        EXPECT_EQ(c.style, kChild | e.style);
        EXPECT_EQ(c.exStyle, 0u);
        // One comparison of four numbers prints the whole rectangle on failure. The outer
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
        if (e.text) {
            EXPECT_EQ(c.text, e.text);
        }
    }
}

constexpr DWORD kField = WS_BORDER | WS_TABSTOP | ES_UPPERCASE;
// No WS_TABSTOP here: only the first radio button of the group, 150, adds it along with WS_GROUP.
// The group runs up to the next control with WS_GROUP, which is 111, so 150 to 156 exclude one
// another.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | BS_MULTILINE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP;
// BS_PUSHBUTTON is zero and adds no bits, so the comparison rests on the other two.
constexpr DWORD kPush = BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP;

// Template order is what a dialog uses for tabbing and grouping, and it does not follow the ids:
// 303 stands between 201 and 202, and 113 comes last. The \r\n in the expected texts are real line
// breaks, so the parser must have resolved the escapes.
TEST(programScript, expandedTemplateHasItsTwentyOneControlsInTemplateOrder) {
    const rc::DialogTemplate* dialog = programScript().findDialog(ResourceName::number(1000));
    ASSERT_NE(dialog, nullptr);
    expectControls(*dialog, {
        {101, "BUTTON", BS_GROUPBOX | WS_GROUP, 4, 3, 112, 161, "SNES ROM Type"},
        {150, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 14, 96, 16, "LoROM - PC\r\n00:8000 - 6F:FFFF"},
        {151, "BUTTON", kRadio, 12, 33, 96, 16, "LoROM - PC\r\n80:8000 - FF:FFFF"},
        {152, "BUTTON", kRadio, 12, 52, 96, 16, "HiROM - PC\r\nC0:0000 - FF:FFFF"},
        {153, "BUTTON", kRadio, 12, 70, 96, 24, "ExLoROM - PC\r\n80:8000 - FF:FFFF\r\n00:8000 - 7D:FFFF"},
        {154, "BUTTON", kRadio, 12, 96, 96, 24, "ExHiROM - PC\r\nC0:0000 - FF:FFFF\r\n40:0000 - 7D:FFFF"},
        {155, "BUTTON", kRadio, 12, 123, 96, 16, "RAM - ZSNES Savestate\r\n7E:0000 - 7F:FFFF"},
        {156, "BUTTON", kRadio, 12, 143, 100, 16, "VRAM - ZSNES Savestate\r\n0000 - 7FFF"},
        {111, "BUTTON", BS_GROUPBOX | WS_GROUP, 31, 166, 132, 42, ""},
        {1, "BUTTON", kPush, 120, 10, 70, 14, "Auto-Detect Type..."},
        {6, "BUTTON", kPush, 120, 28, 70, 14, "About"},
        {108, "BUTTON", kCheck, 120, 48, 72, 16, "Include $200 Copier Header"},
        {109, "BUTTON", kCheck, 120, 68, 72, 8, "Top Most Window"},
        {110, "BUTTON", kCheck, 120, 80, 72, 8, "Format Results"},
        {201, "EDIT", kField, 35, 174, 56, 13, "8000"},
        {303, "STATIC", SS_CENTER, 93, 176, 8, 12, ">"},
        {202, "EDIT", kField, 103, 174, 56, 13, "000200"},
        {305, "STATIC", SS_LEFT, 103, 188, 56, 18, "PC/ZSNES\r\n$00:0200\r\n..."},
        {304, "STATIC", SS_LEFT, 35, 188, 56, 18, "SNES/VRAM\r\n$00:8000\r\n..."},
        {112, "STATIC", SS_LEFT, 120, 104, 68, 56,
         "You can access the layout mode menu by right-clicking on the window's title bar, or switch the layout by using the F1-F4 keys."},
        {113, "BUTTON", kCheck, 120, 92, 72, 8, "PC on Left Side"},
    });
}

// The same five ids recur in all three templates at different places. Coordinates are expected as
// written, not clipped to the dialog: 1003 is 12 units high, yet its 304 and 305 start at y 17.
TEST(programScript, smallerTemplatesHoldTheFieldsArrowAndPanels) {
    // An empty menu means that the template must not name one, which is checked as strictly as a
    // menu that is there.
    struct Case {
        int id;
        int cx, cy;
        std::optional<int> menu;
        std::vector<ControlCase> controls;
    };
    const Case cases[] = {
        {1003, 86, 12, std::nullopt,
         {{303, "STATIC", SS_CENTER, 40, 2, 6, 12, ">"},
          {304, "STATIC", SS_LEFT, 3, 17, 56, 24, nullptr},
          {305, "STATIC", SS_LEFT, 71, 17, 56, 24, nullptr},
          {201, "EDIT", kField, 0, 0, 40, 13, "8000"},
          {202, "EDIT", kField, 46, 0, 40, 13, "000200"}}},
        {1004, 123, 30, std::nullopt,
         {{303, "STATIC", SS_CENTER, 58, 2, 8, 12, ">"},
          {304, "STATIC", SS_LEFT, 0, 14, 56, 24, nullptr},
          {305, "STATIC", SS_LEFT, 68, 14, 56, 24, nullptr},
          {201, "EDIT", kField, 0, 0, 56, 13, nullptr},
          {202, "EDIT", kField, 68, 0, 56, 13, nullptr}}},
        {1002, 130, 33, 1100,
         {{101, "STATIC", SS_ETCHEDFRAME, 0, 0, 130, 33, ""},
          {303, "STATIC", SS_CENTER, 61, 5, 8, 12, ">"},
          {304, "STATIC", SS_LEFT, 3, 17, 56, 24, nullptr},
          {305, "STATIC", SS_LEFT, 71, 17, 56, 24, nullptr},
          {201, "EDIT", kField, 3, 3, 56, 13, nullptr},
          {202, "EDIT", kField, 71, 3, 56, 13, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const rc::DialogTemplate* dialog = programScript().findDialog(ResourceName::number(static_cast<std::uint16_t>(c.id)));
        // Needed before the dereferences below. It ends the whole test, so the templates after a
        // missing one are not looked at.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->style, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_SETFONT | DS_3DLOOK));
        EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
        EXPECT_EQ(dialog->caption, "Zarvo Address");
        EXPECT_EQ(dialog->fontPoints, 8);
        EXPECT_EQ(dialog->fontFace, "MS Sans Serif");
        EXPECT_EQ(dialog->cx, c.cx);
        EXPECT_EQ(dialog->cy, c.cy);
        if (c.menu) {
            // Reading an empty optional is undefined, so this must stop the test before the next
            // line.
            ASSERT_TRUE(dialog->menu.has_value());
            EXPECT_EQ(*dialog->menu, ResourceName::number(static_cast<std::uint16_t>(*c.menu)));
        } else {
            EXPECT_FALSE(dialog->menu.has_value());
        }
        expectControls(*dialog, c.controls);
    }
}

TEST(programScript, aboutBoxIsAModalPopupWithEightControls) {
    const rc::DialogTemplate* about = programScript().findDialog(ResourceName::number(1001));
    ASSERT_NE(about, nullptr);
    // Compared as a plain number, so this check does not depend on the style constants in
    // winsys.h.
    EXPECT_EQ(about->style, 0x90C800C4u);
    EXPECT_EQ(about->exStyle, 0u);
    EXPECT_EQ(about->caption, "About Zarvo Address");
    // The origin is checked here as well; the test of the smaller templates compares only width
    // and height.
    EXPECT_EQ((std::vector<int>{about->x, about->y, about->cx, about->cy}), (std::vector<int>{0, 0, 233, 134}));
    expectControls(*about, {
        {101, "BUTTON", BS_GROUPBOX | WS_GROUP, 12, 4, 208, 104, "About the Program"},
        {1, "BUTTON", kPush, 92, 116, 50, 14, "OK"},
        {103, "STATIC", SS_CENTER, 20, 95, 192, 8, "Website"},
        {104, "STATIC", SS_CENTER, 20, 85, 192, 10, "Programmer"},
        {105, "STATIC", SS_CENTER, 20, 77, 192, 8, "Date"},
        {106, "STATIC", SS_CENTER, 20, 69, 192, 8, "Version whatever"},
        {107, "STATIC", SS_CENTER, 20, 17, 192, 51, "Information"},
        {157, "STATIC", SS_CENTER, 20, 108, 192, 8, ""},
    });
}

// Checks two levels, the popups of the bar and the items in each. Item ids are command numbers and
// do not rise in menu order: 2014 and 2013 come before 2004.
TEST(programScript, menuBarHasThreePopupsWithTheCommandsAsIds) {
    const rc::MenuTemplate* menu = programScript().findMenu(ResourceName::number(1100));
    ASSERT_NE(menu, nullptr);
    struct Item {
        const char* text;
        unsigned id;  // 0: separator
    };
    const std::vector<std::pair<const char*, std::vector<Item>>> expected = {
        {"&ROM",
         {{"&LoROM - PC (00:8000-6F:FFFF)", 2000}, {"L&oROM - PC (80:8000-FF:FFFF)", 2001}, {"&HiROM - PC (C0:0000-FF:FFFF)", 2002},
          {"E&xLoROM - PC (00:8000-7D:FFFF)", 2014}, {"&ExHiROM - PC (40:0000-7D:FFFF)", 2013}, {"&RAM - ZSNES (7E:0000-7F:FFFF)", 2004},
          {"&VRAM - ZSNES (0000-7FFF)", 2005}, {"", 0}, {"Include $200 Copier &Header", 2006}, {"", 0},
          {"&Auto-Detect ROM Type...", 2007}, {"", 0}, {"E&xit", 2008}}},
        {"&Options", {{"&Top Most Window", 2009}, {"&Format Results", 2010}, {"&PC on Left Side", 2012}}},
        {"&Help", {{"&About", 2011}}},
    };
    ASSERT_EQ(menu->items.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const rc::MenuTemplateItem& popup = menu->items[p];
        EXPECT_EQ(popup.text, expected[p].first);
        // Exact equality, so a popup that is also grayed or disabled would fail.
        EXPECT_EQ(popup.flags, static_cast<unsigned>(MF_POPUP));
        // Guards the inner loop, which runs over the parsed items but indexes the expected ones.
        ASSERT_EQ(popup.items.size(), expected[p].second.size()) << popup.text;
        for (std::size_t i = 0; i < popup.items.size(); ++i) {
            const Item& e = expected[p].second[i];
            EXPECT_EQ(popup.items[i].text, e.text);
            EXPECT_EQ(popup.items[i].id, e.id);
            // The expected flags follow from the id: 2008 for "E&xit" gives 0, and id 0 gives
            // MF_SEPARATOR. A command with id 0 cannot be expressed in this table.
            EXPECT_EQ(popup.items[i].flags, e.id ? 0u : static_cast<unsigned>(MF_SEPARATOR)) << e.text;
        }
    }
}

TEST(programScript, iconAndVersionAreThere) {
    const Resources& resources = Resources::get();
    const IconFile* icon = resources.icon(ResourceName::number(1));
    ASSERT_NE(icon, nullptr);
    std::vector<LONG> widths;
    for (SIZE size : icon->images) widths.push_back(size.cx);
    // With fallback set, the icon only has to exist. Otherwise the file must hold exactly these
    // three sizes, in this order.
    if (!icon->fallback) {
        EXPECT_EQ(widths, (std::vector<LONG>{16, 32, 48}));
    }
    EXPECT_TRUE(resources.exists(16, ResourceName::number(1)));  // RT_VERSION
}

// ---- The statements, on scripts of their own ----

bool parse(const std::string& script, rc::ResourceScript& out, rc::ParseError& error, const std::string& header = "") {
    // ids.h is there in each case, empty unless the test passes a header, so a script may include
    // it freely. Any other include, such as "missing.h", has no entry to be found.
    rc::SourceFiles files{{"test.rc", script}, {"ids.h", header}};
    return rc::parseResourceScript("test.rc", files, out, error);
}

// Sends one script through includes, conditionals, macros, comments and escapes, then checks the
// values that come out the other end.
TEST(rcParser, resolvesSymbolsExpressionsAndStringEscapes) {
    // MY_STYLE runs over a continued line and has no parentheses, so its parts join the expression
    // in the CONTROL directly. TWICE is never used; the parser only has to accept a macro with
    // parameters.
    const std::string header =
        "#ifndef IDS_H\n#define IDS_H\n#define IDD_ONE 7\n#define IDC_TEXT (IDD_ONE + 3)\n"
        "#define MY_STYLE WS_BORDER | \\\n  WS_TABSTOP\n#define TWICE(x) ((x) * 2)\n#endif\n";
    // A raw string, so the backslashes and doubled quotes reach the parser untouched and it has to
    // resolve them itself.
    const std::string script = R"(#include "ids.h"
#include "winsys_rc.h"
#if defined(IDS_H) && IDD_ONE > 5
#define CHOSEN 1
#else
#define CHOSEN 2
#endif
/* a comment
   over two lines */
IDD_ONE DIALOGEX 1, 2, 30, 40 // trailing comment
STYLE DS_SETFONT | WS_POPUP
CAPTION "Say ""hi"":\t\x41\101"
FONT 9, "Some Face", 400, 0, 1
BEGIN
    CONTROL "a\r\nb \"c\"", IDC_TEXT, "edit", MY_STYLE | NOT WS_VISIBLE, 1 + 1, -2, 0x10, CHOSEN, WS_EX_CLIENTEDGE
    CONTROL "", -1, STATIC, SS_LEFT, 0, 0, 1, 1
END
)";
    // The constants come from the stand-in's own header, as the program's script has them.
    rc::SourceFiles files{{"test.rc", script}, {"ids.h", header}, {"winsys_rc.h", embeddedText("winsys_rc.h")}};
    rc::ResourceScript out;
    rc::ParseError error;
    ASSERT_TRUE(rc::parseResourceScript("test.rc", files, out, error)) << error.describe();
    ASSERT_EQ(out.dialogs.size(), 1u);
    const rc::DialogTemplate& d = out.dialogs[0];
    EXPECT_EQ(d.name, ResourceName::number(7));
    // A doubled quote gives one quote, and \x41 (hexadecimal) and \101 (octal) are both 65, the
    // letter A.
    EXPECT_EQ(d.caption, "Say \"hi\":\tAA");
    // STYLE names only the first two bits; the CAPTION statement brings in WS_CAPTION.
    EXPECT_EQ(d.style, static_cast<DWORD>(DS_SETFONT | WS_POPUP | WS_CAPTION));
    EXPECT_EQ(d.fontFace, "Some Face");
    EXPECT_EQ(d.fontPoints, 9);
    EXPECT_EQ(d.fontWeight, 400);
    ASSERT_EQ(d.controls.size(), 2u);
    const rc::ControlTemplate& c = d.controls[0];
    EXPECT_EQ(c.text, "a\r\nb \"c\"");
    // IDC_TEXT expands through IDD_ONE: 7 + 3 = 10.
    EXPECT_EQ(c.id, 10);
    // The script says "edit" in lower case and in quotes. The second control gives STATIC as a
    // bare word, and both end up as upper-case names.
    EXPECT_EQ(c.className, "EDIT");
    EXPECT_EQ(c.style, static_cast<DWORD>(WS_CHILD | WS_BORDER | WS_TABSTOP));  // NOT took WS_VISIBLE away
    EXPECT_EQ(c.exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    // From 1 + 1, -2, 0x10 and CHOSEN, which is 1 because IDD_ONE, 7, is greater than 5.
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{2, -2, 16, 1}));
    // The id stays signed: -1 must not come back as 65535.
    EXPECT_EQ(d.controls[1].id, -1);
    EXPECT_EQ(d.controls[1].className, "STATIC");
}

// Mixes braces with BEGIN and END, which must be interchangeable around a popup. The LANGUAGE line
// after the version block shows that parsing picks up again at the right place once the nested
// blocks are passed.
TEST(rcParser, readsMenusWithOptionsAndSkipsVersionBlocks) {
    const std::string script = R"(
5 MENU DISCARDABLE
BEGIN
    POPUP "&File"
    {
        MENUITEM "&Open\tCtrl+O", 100, CHECKED GRAYED
        MENUITEM SEPARATOR
        POPUP "Sub", INACTIVE
        BEGIN
            MENUITEM "Deep", 101, INACTIVE
        END
    }
END
NAMED ICON "pics/app.ico"
1 VERSIONINFO
FILEVERSION 1, 2, 3, 4
FILEOS 4
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        VALUE "A", "B"
    END
END
LANGUAGE 9, 1
)";
    rc::ResourceScript out;
    rc::ParseError error;
    ASSERT_TRUE(parse(script, out, error)) << error.describe();
    ASSERT_EQ(out.menus.size(), 1u);
    const rc::MenuTemplateItem& file = out.menus[0].items.at(0);
    EXPECT_EQ(file.text, "&File");
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].text, "&Open\tCtrl+O");
    // The two options are separated by a space alone, with no comma, and both must be collected.
    EXPECT_EQ(file.items[0].flags, static_cast<unsigned>(MF_CHECKED | MF_GRAYED));
    EXPECT_EQ(file.items[1].flags, static_cast<unsigned>(MF_SEPARATOR));
    // INACTIVE becomes MF_DISABLED, added to the popup's own flag.
    EXPECT_EQ(file.items[2].flags, static_cast<unsigned>(MF_POPUP | MF_DISABLED));
    EXPECT_EQ(file.items[2].items.at(0).id, 101u);
    ASSERT_EQ(out.icons.size(), 1u);
    // The script writes NAMED in capitals, so names have to match without regard to case.
    EXPECT_EQ(out.icons[0].name, ResourceName::text("named"));
    // The path is kept as written and the icon is not opened: the source files hold no such entry,
    // and parsing still succeeds.
    EXPECT_EQ(out.icons[0].fileName, "pics/app.ico");
    ASSERT_EQ(out.versions.size(), 1u);
    EXPECT_EQ(out.versions[0].fileVersion[3], 4);
}

// Each script must fail with the file, the line counted from 1, and a message that says why.
TEST(rcParser, reportsWhereAScriptGoesWrong) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"1 DIALOGEX 0, 0, 1, 1\nSTYLE NO_SUCH_STYLE\nBEGIN\nEND\n", 2, "undefined symbol 'NO_SUCH_STYLE'"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"x\", 1, 0, 0, 1, 1\nEND\n", 3, "only CONTROL statements"},
        {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND\n", 2, "unterminated string"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  CONTROL \"\", 1, \"EDIT\", 0, 0, 0, 1, 1\n", 3, "END expected"},
        {"#include \"missing.h\"\n", 1, "cannot find 'missing.h'"},
        {"#if 1\n1 MENU BEGIN END\n", 1, "#if without #endif"},
        {"1 ACCELERATORS\nBEGIN\nEND\n", 1, "unsupported resource type ACCELERATORS"},
        {"1 MENU\nBEGIN\n  MENUITEM \"a\" 5\nEND\n", 3, "',' expected"},
        {"1 MENU\nBEGIN\nEND\n1 MENU\nBEGIN\nEND\n", 4, "second menu"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  CONTROL \"\", 1 / 0, \"EDIT\", 0, 0, 0, 1, 1\nEND\n", 3, "division by zero"},
        {"1 DIALOGEX 0, 0, 1, 1 @\n", 1, "unexpected character '@'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Fresh for each case, so nothing left by an earlier script can satisfy the checks or
        // cause a duplicate.
        rc::ResourceScript out;
        rc::ParseError error;
        EXPECT_FALSE(parse(c.script, out, error));
        EXPECT_EQ(error.file, "test.rc");
        EXPECT_EQ(error.line, c.line);
        // Only a fragment has to appear, so the wording around it may change without breaking the
        // test.
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

}  // namespace
}  // namespace zarvo::standin
