// The program's resources as the stand-in reads them from the compiled script, and its reader of the .res format.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "resources.h"
#include "tests/common/expected_resources.h"
#include "winsys.h"

namespace zarvo::standin {
namespace {

// Checks the program's compiled resources against expected tables and through FindResourceA, then
// runs rc::readResources on resource files built in memory. The program's tests share the one
// Resources object returned here and only read it. For the reader's tests, put writes integers,
// putText and putResource build on it, and dialogEx makes a template body that putResource wraps.
// The resulting bytes go to the reader, which must either fill a Resources object or return false
// with an error text.
const rc::Resources& program() { return rc::programResources(); }

TEST(programResources, dialogTemplatesMatchTheFiveLayoutsControlForControl) {
    for (const expected::Dialog& wanted : expected::dialogs(expected::kLinuxLayoutHint)) {
        SCOPED_TRACE("template " + std::to_string(wanted.id));
        auto found = program().dialogs.find(static_cast<WORD>(wanted.id));
        ASSERT_NE(found, program().dialogs.end());
        const rc::DialogTemplate& dialog = found->second;
        EXPECT_EQ(dialog.style, wanted.style);
        EXPECT_EQ(dialog.exStyle, wanted.exStyle);
        EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}), (std::vector<int>{0, 0, wanted.cx, wanted.cy}));
        EXPECT_EQ(dialog.caption, wanted.caption);
        EXPECT_EQ(dialog.fontPoints, 8);
        EXPECT_EQ(dialog.fontFace, "MS Sans Serif");
        // Only the presence of a menu is compared here; its contents have a test of their own.
        EXPECT_EQ(dialog.menu != 0, wanted.hasMenu);
        // This has to be fatal, since the loop below indexes the template's controls by the
        // expected count.
        ASSERT_EQ(dialog.controls.size(), wanted.controls.size());
        for (std::size_t i = 0; i < wanted.controls.size(); ++i) {
            const rc::ControlTemplate& c = dialog.controls[i];
            const expected::Control& e = wanted.controls[i];
            SCOPED_TRACE(testing::Message() << "control " << i + 1 << ", id " << e.id);
            EXPECT_EQ(c.id, e.id);
            EXPECT_EQ(c.className, e.className);
            EXPECT_EQ(c.text, e.text);
            // The expected tables leave out the style bits in kChildVisible, so they are added
            // before comparing.
            EXPECT_EQ(c.style, e.style | expected::kChildVisible);
            EXPECT_EQ(c.exStyle, 0u);
            // A negative expected width marks a control whose rectangle is not compared.
            if (e.cx >= 0) {
                EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
            }
        }
    }
}

// Flattens a menu depth first, so that nesting can be compared as a plain list: a popup "&File"
// holding item 5 "Open" gives "POPUP &File", "5 Open", "END". Lines are appended, and allPlain is
// only ever cleared, so the caller must start it as true.
void menuLines(const std::vector<rc::MenuTemplateItem>& items, std::vector<std::string>& lines, bool& allPlain) {
    for (const rc::MenuTemplateItem& item : items) {
        allPlain = allPlain && !(item.flags & (MF_CHECKED | MF_GRAYED));
        if (item.flags & MF_POPUP) {
            lines.push_back("POPUP " + item.text);
            menuLines(item.items, lines, allPlain);
            lines.push_back("END");
        } else {
            lines.push_back(item.flags & MF_SEPARATOR ? "SEPARATOR" : std::to_string(item.id) + " " + item.text);
        }
    }
}

TEST(programResources, theMenuBarOfTheLargeLayoutHasEveryItemPlain) {
    // The menu's number comes from the dialog template, so this also checks that the template
    // refers to a menu that exists.
    WORD menuId = program().dialogs.at(1002).menu;
    ASSERT_TRUE(program().menus.count(menuId)) << menuId;
    std::vector<std::string> lines;
    bool allPlain = true;
    menuLines(program().menus.at(menuId), lines, allPlain);
    EXPECT_EQ(lines, expected::menuBar());
    EXPECT_TRUE(allPlain) << "an item starts checked or grayed";
}

// Reads count bytes, at most four, as a little-endian number. It starts at the last byte, so 10 02
// becomes 0x02, then 0x0210. Reading past the end throws, because of at().
DWORD little(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    DWORD value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
    return value;
}

TEST(programResources, theIconIsAnIcoFileOfTrueColourImagesAt16_32And48Pixels) {
    ASSERT_TRUE(program().icons.count(1));
    const rc::IconFile& icon = program().icons.at(1);
    std::vector<LONG> widths;
    for (SIZE size : icon.images) widths.push_back(size.cx);
    EXPECT_EQ(widths, (std::vector<LONG>{16, 32, 48}));
    // The directory names each image by its place in the file, where a 32-bit bitmap header starts.
    const std::vector<unsigned char>& ico = icon.bytes;
    // Six bytes of file header and three directory entries of 16 bytes each, 54 in all, must be
    // there before they are read.
    ASSERT_GE(ico.size(), 6u + 16 * 3);
    // The header's three words: reserved 0, type 1 for icons, and the number of images.
    EXPECT_EQ((std::vector<DWORD>{little(ico, 0, 2), little(ico, 2, 2), little(ico, 4, 2)}), (std::vector<DWORD>{0, 1, 3}));
    for (std::size_t i = 0; i < 3; ++i) {
        // Entries follow the header, so the second starts at 22. Within an entry, the width is at
        // byte 0, the bits per pixel at 6, the data size at 8 and the file offset at 12.
        std::size_t entry = 6 + 16 * i;
        DWORD size = little(ico, entry + 8, 4), offset = little(ico, entry + 12, 4);
        ASSERT_LE(offset + size, ico.size());
        EXPECT_EQ(ico[entry], widths[i]);
        EXPECT_EQ(little(ico, entry + 6, 2), 32u);
        EXPECT_EQ(little(ico, offset, 4), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(little(ico, offset + 4, 4), static_cast<DWORD>(widths[i]));
    }
}

TEST(programResources, areFoundByTypeAndNumberInTheProgramsModuleOnly) {
    // The lookups below pass this handle, except two: a null module must find the program's
    // resources too, and an unrelated handle must find nothing.
    HMODULE module = GetModuleHandleA(nullptr);
    for (int id : {1000, 1001, 1002, 1003, 1004}) EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG), nullptr) << id;
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1100), RT_MENU), nullptr);
    // "#1" is the text form of the number 1, so it must find the same resource as
    // MAKEINTRESOURCEA(1) would.
    EXPECT_NE(FindResourceA(module, "#1", RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_VERSION), nullptr);
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(3), RT_ICON), nullptr);
    // The icon's three images are numbered 1 to 3, so 4 is the first number without one.
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(4), RT_ICON), nullptr);
    // Number 1000 exists as a dialog, which must not satisfy a search for a menu.
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(1000), RT_MENU), nullptr);
    EXPECT_EQ(FindResourceA(module, "IDD_EXPANDED", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEA(1000), RT_DIALOG), nullptr);
}

// ---- The reader on .res files of its own ----

void put(std::vector<unsigned char>& out, DWORD value, int bytes) {
    // Lowest byte first, the reverse of little: 0x409 in two bytes becomes 09 04. bytes must not
    // exceed four, the width of value.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putText(std::vector<unsigned char>& out, std::u16string_view text) {
    // Writes UTF-16 code units and a terminating zero; an empty text is just the terminator.
    for (char16_t c : text) put(out, c, 2);
    put(out, 0, 2);
}

// One resource named by number: its header, then its data padded to four bytes.
void putResource(std::vector<unsigned char>& out, WORD type, WORD id, const std::vector<unsigned char>& data) {
    // The size excludes the padding added at the end.
    put(out, static_cast<DWORD>(data.size()), 4);
    // The header's own length: two sizes (8 bytes), type and name (8), and the remaining fields
    // (16).
    put(out, 32, 4);
    // 0xFFFF announces that a number follows instead of a string, for the type and then for the
    // name.
    put(out, 0xFFFF, 2), put(out, type, 2), put(out, 0xFFFF, 2), put(out, id, 2);
    put(out, 0, 4), put(out, 0x1030, 2), put(out, 0x409, 2), put(out, 0, 4), put(out, 0, 4);
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4) out.push_back(0);
}

// A DIALOGEX template with one control of the named class, or of a predefined class by ordinal.
std::vector<unsigned char> dialogEx(int controls, std::u16string_view className, WORD version = 1) {
    // The controls argument only sets the count in the header. One control is written whatever its
    // value, so passing 2 makes a template that ends too early.
    std::vector<unsigned char> d;
    put(d, version, 2), put(d, 0xFFFF, 2), put(d, 0, 4), put(d, 0, 4), put(d, WS_CAPTION | DS_SETFONT, 4), put(d, controls, 2);
    put(d, 0, 2), put(d, 0, 2), put(d, 100, 2), put(d, 50, 2);
    put(d, 0, 2), put(d, 0, 2);  // no menu, the dialog class
    putText(d, u"T\u00e9st \u2192");
    // Point size, weight, and italic with character set; these and the face name are present
    // because the style has DS_SETFONT.
    put(d, 9, 2), put(d, 400, 2), put(d, 0, 2);
    putText(d, u"Face");
    while (d.size() % 4) d.push_back(0);
    // Each control must start on a four-byte boundary, hence the padding just before.
    put(d, 0, 4), put(d, 0, 4), put(d, WS_CHILD | BS_AUTOCHECKBOX, 4);
    put(d, 1, 2), put(d, 2, 2), put(d, 30, 2), put(d, 10, 2), put(d, 7, 4);
    // An empty className selects the predefined class 0x80, which the reader must report as
    // "BUTTON".
    if (className.empty()) put(d, 0xFFFF, 2), put(d, 0x80, 2);
    else putText(d, className);
    putText(d, u"&Box");
    // No creation data follows the control.
    put(d, 0, 2);
    return d;
}

TEST(resourceReader, readsTemplatesByNumberAndSkipsTheEmptyFirstEntry) {
    std::vector<unsigned char> res;
    putResource(res, 0, 0, {});
    putResource(res, 5, 7, dialogEx(1, u""));
    putResource(res, 5, 8, dialogEx(1, u"edit"));
    rc::Resources read;
    std::string error;
    ASSERT_TRUE(rc::readResources(res.data(), res.size(), read, error)) << error;
    ASSERT_EQ(read.dialogs.size(), 2u);
    const rc::DialogTemplate& d = read.dialogs.at(7);
    // UTF-16 in the file, the code page of the A calls for the model: e acute is E9, the arrow not in it '?'.
    EXPECT_EQ(d.caption, "T\xe9st ?");
    EXPECT_EQ(d.fontFace, "Face");
    EXPECT_EQ(d.fontPoints, 9);
    ASSERT_EQ(d.controls.size(), 1u);
    EXPECT_EQ(d.controls[0].className, "BUTTON");
    EXPECT_EQ(d.controls[0].text, "&Box");
    EXPECT_EQ((std::vector<int>{d.controls[0].id, d.controls[0].x, d.controls[0].cx}), (std::vector<int>{7, 1, 30}));
    // The class was written as "edit"; the reader gives it in upper case.
    EXPECT_EQ(read.dialogs.at(8).controls.at(0).className, "EDIT");
    // Three entries were written, but the empty first one is not kept.
    EXPECT_EQ(read.all.size(), 2u);
}

TEST(resourceReader, refusesWhatIsCutShortOrOfAFormItDoesNotKnow) {
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> make;
    };
    // Each make appends its faulty entry to a file that already holds the empty first one, so the
    // failure comes from that entry alone.
    const Case cases[] = {
        {"data beyond the end", [](auto& res) { putResource(res, 5, 7, dialogEx(1, u"")), res.resize(res.size() - 8); }},
        {"a header cut short", [](auto& res) { put(res, 0, 4), put(res, 32, 4), put(res, 0xFFFF, 2); }},
        {"fewer controls than counted", [](auto& res) { putResource(res, 5, 7, dialogEx(2, u"")); }},
        {"a DIALOG, not a DIALOGEX", [](auto& res) { putResource(res, 5, 7, dialogEx(1, u"", 0)); }},
        {"an icon group without its image", [](auto& res) {
             std::vector<unsigned char> group;
             // One directory entry for a 16 by 16 image: the width and height bytes share the
             // first value, 1 plane and 32 bits the second. It names image 9, which is never
             // added.
             put(group, 0, 2), put(group, 1, 2), put(group, 1, 2), put(group, 16 | 16 << 8, 4), put(group, 1 | 32 << 16, 4), put(group, 40, 4), put(group, 9, 2);
             putResource(res, 14, 1, group);
         }},
        {"a menu that never ends", [](auto& res) {
             std::vector<unsigned char> menu;
             // The popup lacks the MF_END flag and nothing follows its text, so the reader runs
             // out of data looking for its items.
             put(menu, 0, 2), put(menu, 0, 2), put(menu, MF_POPUP, 2);
             putText(menu, u"&File");
             putResource(res, 4, 1, menu);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> res;
        putResource(res, 0, 0, {});
        c.make(res);
        rc::Resources read;
        std::string error;
        EXPECT_FALSE(rc::readResources(res.data(), res.size(), read, error));
        // Returning false is not enough: the error text must also say that the resource is
        // damaged.
        EXPECT_NE(error.find("damaged resource"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace zarvo::standin
