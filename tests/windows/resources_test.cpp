// The built executable itself: PE format and imports, dialog templates, menu, icon and version.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/expected_resources.h"
#include "tests/windows/program_under_test.h"

namespace zarvo::wintest {
namespace {

// Little-endian reader over a resource or file image; reads past the end give 0 and
// mark the reader as broken, so a truncated template fails the comparison, not the run.
class Reader {
public:
    // Keeps a reference, not a copy, so the vector has to outlive the reader. A start beyond the
    // end is accepted; the first read there returns 0 and clears ok().
    explicit Reader(const std::vector<unsigned char>& bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    // The lowest byte comes first: bytes 34 12 read with width 2 give 0x1234. The width may be at
    // most 4, since a fifth byte would be shifted by the full 32 bits of the result.
    std::uint32_t number(int width) {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return value;
    }
    std::uint16_t word() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t dword() { return number(4); }
    std::int16_t shortValue() { return static_cast<std::int16_t>(word()); }
    // A NUL-terminated UTF-16 string; the templates hold ASCII only.
    std::string wideString() {
        std::string text;
        // Ends at the terminator or as soon as the reader is broken. A character outside ASCII
        // becomes '?', so it shows up as a difference in the comparison.
        for (std::uint16_t c = word(); c != 0 && ok_; c = word()) text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    // A resource name or class: nothing, an ordinal, or a string.
    std::string nameOrOrdinal() {
        std::uint16_t first = word();
        if (first == 0) return "";
        // 0xFFFF announces that the next word is a number: FFFF 0080 becomes "#128". The '#' lets
        // callers tell an ordinal from a name.
        if (first == 0xFFFF) {
            std::string ordinal(1, '#');
            return ordinal.append(std::to_string(word()));
        }
        // The word just read was already the first character of the string, so go back over its
        // two bytes and let wideString read it again.
        at_ -= 2;
        return wideString();
    }
    // Rounds the position up, counted from the start of the vector: for a boundary of 4, 18
    // becomes 20 and 20 stays 20.
    void alignTo(std::size_t boundary) { at_ = (at_ + boundary - 1) / boundary * boundary; }
    // Moves without looking at the end of the data; only a later read out there clears ok().
    void skip(std::size_t count) { at_ += count; }
    std::size_t position() const { return at_; }
    bool ok() const { return ok_; }

private:
    unsigned char byte() {
        // Once cleared, ok_ is not set again, so a single check after the whole parse covers all
        // the reads before it.
        if (at_ >= bytes_.size()) {
            ok_ = false;
            ++at_;
            return 0;
        }
        return bytes_[at_++];
    }
    const std::vector<unsigned char>& bytes_;
    std::size_t at_;
    bool ok_ = true;
};

// The predefined classes of a dialog item may be stored as ordinals.
std::string className(const std::string& stored) {
    // The ordinals are 0x80, 0x81 and 0x82 in decimal, in the form nameOrOrdinal writes them. Any
    // other ordinal passes through unchanged. Names are raised to upper case because Windows
    // compares class names without regard to case.
    if (stored == "#128") return "BUTTON";
    if (stored == "#129") return "EDIT";
    if (stored == "#130") return "STATIC";
    std::string upper = stored;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// The member order matters: the template test fills this as an aggregate from id to cy and leaves
// out exStyle, which then stays 0. An extended style on a control therefore counts as a
// difference.
struct Control {
    int id;
    std::string cls;
    std::string text;
    DWORD style;
    short x, y, cx, cy;
    DWORD exStyle = 0;

    // Compares all members, so one EXPECT_EQ covers the whole control.
    bool operator==(const Control&) const = default;
};

// Lets GoogleTest print both controls when a comparison fails. Styles come out in hexadecimal;
// std::dec then switches back so that the coordinates are decimal.
std::ostream& operator<<(std::ostream& out, const Control& c) {
    return out << "{" << c.id << ", " << c.cls << ", \"" << c.text << "\", style 0x" << std::hex << c.style
               << ", ex 0x" << c.exStyle << std::dec << ", " << c.x << "," << c.y << " " << c.cx << "x" << c.cy << "}";
}

// The defaults describe a template that could not be read. Check extended and complete before
// trusting the other members, because parseDialog can return early or fill them with zeros.
struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;
    std::string windowClass;
    std::string caption;
    int pointSize = 0;
    std::string typeface;
    std::vector<Control> controls;
    bool complete = false;
};

DialogTemplate parseDialog(const std::vector<unsigned char>& bytes) {
    DialogTemplate dialog;
    Reader in(bytes);
    std::uint16_t version = in.word();
    std::uint16_t signature = in.word();
    dialog.extended = version == 1 && signature == 0xFFFF;
    // The older template format has a different field order, so nothing after this point would
    // line up. Both flags are still false on this return, also for an empty resource.
    if (!dialog.extended) return dialog;
    in.dword();  // help id
    dialog.exStyle = in.dword();
    dialog.style = in.dword();
    std::uint16_t count = in.word();
    dialog.x = in.shortValue();
    dialog.y = in.shortValue();
    dialog.cx = in.shortValue();
    dialog.cy = in.shortValue();
    dialog.menu = in.nameOrOrdinal();
    dialog.windowClass = in.nameOrOrdinal();
    dialog.caption = in.wideString();
    // The font fields exist only when the style asks for a font. Reading them regardless would
    // swallow the beginning of the first control.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = in.word();
        in.word();  // weight
        in.skip(2);  // italic, charset
        dialog.typeface = in.wideString();
    }
    for (int i = 0; i < count; ++i) {
        // Each item starts on a 4-byte boundary, while the strings before it can end on any even
        // offset. Without this step the fields after an odd number of words would be read two
        // bytes early.
        in.alignTo(4);
        Control c;
        in.dword();  // help id
        // In the extended format the extended style comes before the style, the reverse of the
        // older item layout.
        DWORD exStyle = in.dword();
        DWORD style = in.dword();
        c.x = in.shortValue();
        c.y = in.shortValue();
        c.cx = in.shortValue();
        c.cy = in.shortValue();
        // The id takes a full 4 bytes here, not the 2 bytes of the older item layout; reading a
        // word would shift the class and text that follow.
        c.id = static_cast<int>(in.dword());
        c.cls = className(in.nameOrOrdinal());
        c.text = in.nameOrOrdinal();
        // The length word is read before the skip moves the position, so the skip starts right
        // behind it. A length of 0 moves nothing.
        in.skip(in.word());  // creation data
        c.style = style;
        c.exStyle = exStyle;
        dialog.controls.push_back(c);
    }
    dialog.complete = in.ok();
    return dialog;
}

// Walks the headers by hand: the word at 0x3C leads to the PE header, that to the optional header
// and the section table, and the import directory to the DLL names. The file is read as raw bytes,
// so each address in memory has to be turned into a file offset first.
TEST(programImage, isA32BitGuiProgramThatImportsOnlyDllsWindowsShips) {
    std::ifstream file(programPath(), std::ios::binary);
    ASSERT_TRUE(file) << programPath();
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    Reader dos(image, 0x3C);
    std::size_t pe = dos.dword();
    Reader header(image, pe);
    ASSERT_EQ(header.dword(), 0x00004550u);  // "PE\0\0"
    EXPECT_EQ(header.word(), IMAGE_FILE_MACHINE_I386);
    std::uint16_t sectionCount = header.word();
    // Time stamp, symbol table pointer and symbol count, 4 bytes each.
    header.skip(12);
    std::uint16_t optionalSize = header.word();
    header.word();  // characteristics
    std::size_t optional = header.position();
    Reader opt(image, optional);
    EXPECT_EQ(opt.word(), IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    Reader subsystem(image, optional + 68);
    EXPECT_EQ(subsystem.word(), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // In the 32-bit optional header the data directories begin at offset 96 and take 8 bytes each.
    // The import entry has index 1, so its address is read at offset 104.
    Reader importDirectory(image, optional + 96 + 8 * IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::uint32_t importRva = importDirectory.dword();
    ASSERT_NE(importRva, 0u);

    struct Section {
        std::uint32_t rva, size, fileOffset;
    };
    std::vector<Section> sections;
    // The section table follows the optional header directly, and the size of that header is taken
    // from the file. An entry is 40 bytes: the 8 for the name, four numbers of 4, and the 16
    // skipped at the end.
    Reader table(image, optional + optionalSize);
    for (int i = 0; i < sectionCount; ++i) {
        table.skip(8);  // name
        std::uint32_t virtualSize = table.dword();
        std::uint32_t rva = table.dword();
        std::uint32_t rawSize = table.dword();
        std::uint32_t rawOffset = table.dword();
        table.skip(16);
        // Either size can be the larger one: the raw size is rounded up to the file alignment,
        // while the virtual size can include a zero-filled tail that the file does not hold.
        sections.push_back({rva, std::max(virtualSize, rawSize), rawOffset});
    }
    // Turns an address relative to the loaded image into a file offset. With a section at 0x3000
    // stored at 0x1800, address 0x3010 becomes 0x1810.
    auto fileOffset = [&](std::uint32_t rva) -> std::size_t {
        for (const Section& s : sections)
            if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.fileOffset;
        // An address outside all sections maps to the end of the file, where a Reader breaks at
        // once and the name loop below does not start.
        return image.size();
    };

    // Present on every Windows since XP; nothing needs to be shipped beside the program.
    const std::vector<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL",    "ADVAPI32.DLL",
                                             "COMDLG32.DLL", "MSVCRT.DLL", "SHELL32.DLL",  "COMCTL32.DLL"};
    std::vector<std::string> imported;
    // Import descriptors are 20 bytes long, with the address of the DLL name at offset 12. The
    // table has no count; an entry with a zero name address ends it, and so does running off the
    // file.
    for (std::size_t entry = fileOffset(importRva);; entry += 20) {
        Reader descriptor(image, entry + 12);
        std::uint32_t nameRva = descriptor.dword();
        if (nameRva == 0 || !descriptor.ok()) break;
        std::string name;
        for (std::size_t at = fileOffset(nameRva); at < image.size() && image[at]; ++at)
            name += static_cast<char>(std::toupper(image[at]));
        imported.push_back(name);
    }
    // With an empty list the loop below would check nothing and pass.
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported)
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << name << " is not part of Windows";
}

TEST(dialogTemplates, matchTheFiveLayoutsControlForControl) {
    ProgramImage image;
    ASSERT_TRUE(image.module()) << programPath();
    for (const expected::Dialog& wanted : expected::dialogs(expected::kWindowsLayoutHint)) {
        SCOPED_TRACE("template " + std::to_string(wanted.id));
        DialogTemplate dialog = parseDialog(image.resource(RT_DIALOG, wanted.id));
        ASSERT_TRUE(dialog.extended);
        // A truncated template yields zeros from the missing part on; stopping here avoids a long
        // list of misleading differences.
        ASSERT_TRUE(dialog.complete);
        EXPECT_EQ(dialog.style, wanted.style);
        EXPECT_EQ(dialog.exStyle, wanted.exStyle);
        EXPECT_EQ(dialog.x, 0);
        EXPECT_EQ(dialog.y, 0);
        EXPECT_EQ(dialog.cx, wanted.cx);
        EXPECT_EQ(dialog.cy, wanted.cy);
        EXPECT_EQ(dialog.caption, wanted.caption);
        EXPECT_EQ(dialog.windowClass, "");
        EXPECT_EQ(dialog.pointSize, 8);
        EXPECT_EQ(dialog.typeface, "MS Sans Serif");
        EXPECT_EQ(!dialog.menu.empty(), wanted.hasMenu);
        // Fatal because the loop indexes both lists with the same i.
        ASSERT_EQ(dialog.controls.size(), wanted.controls.size());
        for (std::size_t i = 0; i < wanted.controls.size(); ++i) {
            const expected::Control& e = wanted.controls[i];
            const Control& got = dialog.controls[i];
            // The expected table leaves out the style bits in kChildVisible, so they are added
            // here.
            Control want{e.id, e.className, e.text, e.style | expected::kChildVisible, e.x, e.y, e.cx, e.cy};
            // A negative width in the table means that place and size are not checked: they are
            // copied from the control found, and only id, class, text and styles are compared.
            if (want.cx < 0) want.x = got.x, want.y = got.y, want.cx = got.cx, want.cy = got.cy;
            EXPECT_EQ(got, want) << "control " << i + 1;
        }
    }
}

// The menu template as one line per item: "POPUP text", "id text", "SEPARATOR", "END".
std::vector<std::string> parseMenu(const std::vector<unsigned char>& bytes, bool* allPlain) {
    // Items are stored depth first, without counts. MF_END marks the last item of a level, so the
    // nesting has to be tracked while reading.
    std::vector<std::string> lines;
    Reader in(bytes);
    if (in.word() != 0) return {"not a standard menu template"};
    // The second header word says how many more bytes lie before the first item.
    in.skip(in.word());
    int depth = 0;
    // One entry for each open popup, telling whether that popup was itself the last item of its
    // level. Its size stays equal to depth.
    std::vector<bool> lastAtLevel;
    do {
        std::uint16_t flags = in.word();
        bool popup = flags & MF_POPUP;
        // A popup has no id word in the template; reading one would eat the first character of its
        // text.
        std::uint16_t id = popup ? 0 : in.word();
        std::string text = in.wideString();
        // Only ever cleared here, so the caller has to start it as true.
        if (flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) *allPlain = false;
        if (popup) {
            lines.push_back("POPUP " + text);
            lastAtLevel.push_back(flags & MF_END);
            ++depth;
            // In a do-while loop this still evaluates in.ok(), so a truncated template ends the
            // loop here too.
            continue;
        }
        lines.push_back(id == 0 && text.empty() ? "SEPARATOR" : std::to_string(id) + " " + text);
        bool last = flags & MF_END;
        // The last item closes its popup, and if that popup was the last of its level, the one
        // around it as well. In a final popup of the bar, the last item adds one "END", then last
        // is true at depth 0 and reading stops. The bar itself gets no "END".
        while (last && depth > 0) {
            lines.push_back("END");
            --depth;
            last = lastAtLevel.back();
            lastAtLevel.pop_back();
        }
        if (last) break;
    } while (in.ok());
    return lines;
}

TEST(menuBar, isTheMenuOfTheLargeLayoutWithEveryItemPlain) {
    ProgramImage image;
    DialogTemplate large = parseDialog(image.resource(RT_DIALOG, 1002));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is fatal because the number behind the '#' is parsed next.
    ASSERT_EQ(large.menu.rfind('#', 0), 0u) << "the menu is named by number: " << large.menu;
    int menuId = std::stoi(large.menu.substr(1));
    bool allPlain = true;
    std::vector<std::string> menu = parseMenu(image.resource(RT_MENU, menuId), &allPlain);
    EXPECT_EQ(menu, expected::menuBar());
    EXPECT_TRUE(allPlain) << "an item starts checked, grayed or disabled";
}

TEST(programIcon, resourceOneHoldsTrueColourImagesOf16_32And48Pixels) {
    ProgramImage image;
    std::vector<unsigned char> group = image.resource(RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), 6u);
    Reader in(group);
    EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.word(), 1);  // icons, not cursors
    std::uint16_t count = in.word();
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        int width = in.number(1);
        int height = in.number(1);
        in.skip(4);  // colour count, reserved, planes
        int bitCount = in.word();
        in.dword();  // bytes
        int iconId = in.word();
        SCOPED_TRACE("image " + std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(width, height);
        EXPECT_EQ(bitCount, 32);
        std::vector<unsigned char> bitmap = image.resource(RT_ICON, iconId);
        // A 40-byte header and 4 bytes for each pixel: 1064 bytes for 16x16. This keeps the alpha
        // loop below inside the data.
        ASSERT_GE(bitmap.size(), 40u + 4u * width * height);
        Reader info(bitmap);
        info.dword();  // header size
        EXPECT_EQ(static_cast<int>(info.dword()), width);
        EXPECT_EQ(static_cast<int>(info.dword()), 2 * height);  // colour rows, then the mask
        info.word();
        EXPECT_EQ(info.word(), 32);
        // An alpha channel in use: some pixels see-through, some solid.
        bool clear = false, solid = false;
        for (int p = 0; p < width * height; ++p) {
            // Pixels are stored as blue, green, red, alpha, so alpha is the fourth byte of each.
            unsigned char alpha = bitmap[40 + 4 * p + 3];
            clear |= alpha == 0;
            solid |= alpha == 255;
        }
        EXPECT_TRUE(clear && solid);
        sizes.push_back(width);
    }
    // The order inside the resource does not matter, but a missing, extra or repeated size fails
    // the comparison.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST(versionResource, saysVersion103) {
    std::string path = programPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first, so this is major 1, minor 3.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(3, 1));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Entry {
        const char* name;
        const char* value;
    };
    const Entry entries[] = {{"FileVersion", "1.03"}, {"ProductVersion", "1.03"}, {"ProductName", "Zarvo Address"},
                             {"OriginalFilename", "ZarvoAddress.exe"}};
    for (const Entry& entry : entries) {
        char* value = nullptr;
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + entry.name;
        // The pointer returned lies inside info, so info has to stay alive and unchanged while
        // value is used.
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << entry.name;
        EXPECT_STREQ(value, entry.value) << entry.name;
    }
}

}  // namespace
}  // namespace zarvo::wintest
