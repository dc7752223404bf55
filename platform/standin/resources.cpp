// The program's resources, read from the .res file the resource compiler made of ui/zarvo.rc, and the KERNEL32 and
// USER32 calls that find and load them.
#include "resources.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>

#include "codepage.h"

namespace zarvo::standin::rc {

// Written at build time from the compiled resources (embed_file.cmake).
extern const unsigned char kProgramResources[];
extern const std::size_t kProgramResourcesSize;

namespace {

constexpr WORD kIconType = 3, kMenuType = 4, kDialogType = 5, kGroupIconType = 14;

using Bytes = std::span<const unsigned char>;
using Found = std::map<std::pair<WORD, WORD>, Bytes>;  // every resource's data, by type and id

// Little-endian reads over one resource; reading past its end gives 0 and marks the cursor broken.
struct Cursor {
    Bytes data;
    std::size_t at = 0;
    bool ok = true;

    DWORD number(int bytes) {
        DWORD value = 0;
        for (int i = 0; i < bytes; ++i, ++at) value |= static_cast<DWORD>(at < data.size() ? data[at] : 0) << (8 * i);
        ok = ok && at <= data.size();
        return value;
    }
    WORD word() { return static_cast<WORD>(number(2)); }
    DWORD dword() { return number(4); }
    void skip(std::size_t count) {
        at += count;
        ok = ok && at <= data.size();
    }
    void align() { skip((4 - at % 4) % 4); }

    // A NUL-terminated UTF-16 string, in the code page of the A calls that hand it to the program.
    std::string text() {
        std::u16string out;
        for (WORD c = word(); c != 0 && ok; c = word()) out += static_cast<char16_t>(c);
        return codepage::fromUtf16(out);
    }
    // A name or an ordinal (0xFFFF and a number), as resource headers and templates keep them. A name gives 0.
    WORD ordinal(std::string* name = nullptr) {
        if (word() == 0xFFFF) return word();
        at -= 2;
        std::string text = this->text();
        if (name) *name = std::move(text);
        return 0;
    }
};

// The predefined control classes that templates name by ordinal.
std::string className(WORD ordinal, const std::string& name) {
    switch (ordinal) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    default: return codepage::upperCase(name);
    }
}

ControlTemplate readControl(Cursor& in) {
    ControlTemplate c;
    in.align();
    in.dword();  // help id
    c.exStyle = in.dword();
    c.style = in.dword();
    for (int* field : {&c.x, &c.y, &c.cx, &c.cy}) *field = static_cast<short>(in.word());
    c.id = static_cast<int>(in.dword());
    std::string name;
    WORD ordinal = in.ordinal(&name);
    c.className = className(ordinal, name);
    in.ordinal(&c.text);  // an ordinal names an image, which no control here shows
    in.skip(in.word());  // creation data
    return c;
}

// DIALOGEX, the only form the script uses.
bool readDialog(Cursor in, DialogTemplate& d) {
    if (in.word() != 1 || in.word() != 0xFFFF) return false;
    in.dword();  // help id
    d.exStyle = in.dword();
    d.style = in.dword();
    WORD count = in.word();
    for (int* field : {&d.x, &d.y, &d.cx, &d.cy}) *field = static_cast<short>(in.word());
    // A menu named by a string and a dialog class of its own are not in the script.
    std::string menuName, className;
    d.menu = in.ordinal(&menuName);
    if (!menuName.empty() || in.ordinal(&className) != 0 || !className.empty()) return false;
    d.caption = in.text();
    if (d.style & DS_SETFONT) {
        d.fontPoints = in.word();
        in.skip(4);  // weight, italic, character set
        d.fontFace = in.text();
    }
    for (WORD i = 0; i < count && in.ok; ++i) d.controls.push_back(readControl(in));
    return in.ok;
}

// Items up to the one marked MF_END, popups with theirs.
void readMenuItems(Cursor& in, std::vector<MenuTemplateItem>& items, int depth) {
    WORD flags = MF_END;
    do {
        MenuTemplateItem item;
        flags = in.word();
        item.id = (flags & MF_POPUP) ? 0 : in.word();
        item.text = in.text();
        item.flags = flags & (MF_POPUP | MF_CHECKED | MF_GRAYED);
        if (!(flags & MF_POPUP) && item.id == 0 && item.text.empty()) item.flags |= MF_SEPARATOR;
        if ((flags & MF_POPUP) && depth < 8) readMenuItems(in, item.items, depth + 1);
        items.push_back(std::move(item));
    } while (!(flags & MF_END) && in.ok);
}

// A standard menu template, not MENUEX: its version, the size of its header, then the items.
bool readMenu(Cursor in, std::vector<MenuTemplateItem>& items) {
    if (in.word() != 0) return false;
    in.skip(in.word());
    readMenuItems(in, items, 0);
    return in.ok;
}

void put(std::vector<unsigned char>& out, DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An icon group names its images by RT_ICON id; the .ico file holds them after its directory.
bool readIconGroup(Cursor in, const Found& found, IconFile& icon) {
    if (in.word() != 0 || in.word() != 1) return false;
    WORD count = in.word();
    std::vector<unsigned char> directory, bitmaps;
    put(directory, 0, 2);  // reserved
    put(directory, 1, 2);  // icons, not cursors
    put(directory, count, 2);
    for (WORD i = 0; i < count; ++i) {
        // Width, height, colour count and a reserved byte, then planes and bits per pixel: the same in both.
        int width = static_cast<int>(in.number(1)), height = static_cast<int>(in.number(1));
        DWORD sizeAndColours = width | height << 8 | in.word() << 16;
        DWORD planesAndBits = in.dword();
        in.dword();  // the image's byte count, taken from the image itself
        auto image = found.find({kIconType, in.word()});
        if (!in.ok || image == found.end()) return false;
        put(directory, sizeAndColours, 4);
        put(directory, planesAndBits, 4);
        put(directory, static_cast<DWORD>(image->second.size()), 4);
        put(directory, static_cast<DWORD>(6 + 16 * count + bitmaps.size()), 4);  // where the image starts in the file
        bitmaps.insert(bitmaps.end(), image->second.begin(), image->second.end());
        icon.images.push_back({width == 0 ? 256 : width, height == 0 ? 256 : height});  // 0 stands for 256
    }
    icon.bytes = std::move(directory);
    icon.bytes.insert(icon.bytes.end(), bitmaps.begin(), bitmaps.end());
    return count > 0;
}

const HINSTANCE kProgramModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00400000));

// A resource as Win32 names it: MAKEINTRESOURCEA(id) or "#id", in the program's own module (or none, which means it).
WORD resourceId(HINSTANCE module, LPCSTR name) {
    if (!name || (module && module != kProgramModule)) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (name[0] != '#') return 0;
    WORD id = 0;
    auto [end, error] = std::from_chars(name + 1, name + std::strlen(name), id);
    return error == std::errc() && *end == '\0' ? id : 0;
}

// An icon's handle only names it: the view draws the program's icon itself. LoadIconA shares one handle for each
// icon; each LoadImageA gives a new one.
HICON loadIcon(WORD id, bool shared) {
    static std::uintptr_t unshared = 0;
    if (!programResources().icons.count(id)) return nullptr;
    return reinterpret_cast<HICON>(shared ? 0x30000 + 4 * std::uintptr_t{id} : 0x80000 + 4 * ++unshared);
}

}  // namespace

bool readResources(const unsigned char* data, std::size_t size, Resources& out, std::string& error) {
    Found found;
    for (std::size_t at = 0; at < size;) {
        // Each resource: its data size, its header size, type and name, then fields the stand-in has no use for.
        Cursor header{Bytes(data + at, size - at)};
        DWORD dataSize = header.dword(), headerSize = header.dword();
        WORD type = header.ordinal(), id = header.ordinal();
        if (!header.ok || headerSize < header.at || headerSize > size - at || dataSize > size - at - headerSize) {
            error = "damaged resource header at byte " + std::to_string(at);
            return false;
        }
        if (type != 0 && id != 0) found[{type, id}] = Bytes(data + at + headerSize, dataSize);
        at += (headerSize + dataSize + 3) & ~DWORD{3};
    }
    for (const auto& [key, bytes] : found) {
        auto [type, id] = key;
        out.all.insert(key);
        bool ok = true;
        if (type == kDialogType) ok = readDialog(Cursor{bytes}, out.dialogs[id]);
        if (type == kMenuType) ok = readMenu(Cursor{bytes}, out.menus[id]);
        if (type == kGroupIconType) ok = readIconGroup(Cursor{bytes}, found, out.icons[id]);
        if (!ok) {
            error = "damaged resource " + std::to_string(id) + " of type " + std::to_string(type);
            return false;
        }
    }
    return true;
}

const Resources& programResources() {
    static const Resources resources = [] {
        Resources read;
        std::string error;
        if (readResources(kProgramResources, kProgramResourcesSize, read, error)) return read;
        std::fprintf(stderr, "zarvo stand-in: cannot read the program's resources: %s\n", error.c_str());
        return Resources{};
    }();
    return resources;
}

const DialogTemplate* findDialog(HINSTANCE instance, LPCSTR name) {
    auto found = programResources().dialogs.find(resourceId(instance, name));
    return found == programResources().dialogs.end() ? nullptr : &found->second;
}

}  // namespace zarvo::standin::rc

extern "C" {

using namespace zarvo::standin::rc;

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : kProgramModule; }

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    WORD id = resourceId(module, name);
    if (!id || !type || !IS_INTRESOURCE(type)) return nullptr;
    WORD typeId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
    // Nothing here loads a resource by its handle; it only has to be non-null.
    return programResources().all.count({typeId, id}) ? reinterpret_cast<HRSRC>(static_cast<ULONG_PTR>(0x10000 + typeId)) : nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    // The stand-in has no system icons: only the program's own.
    WORD id = instance ? resourceId(instance, name) : 0;
    return id ? loadIcon(id, true) : nullptr;
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int /*cx*/, int /*cy*/, UINT /*loadFlags*/) {
    WORD id = instance && type == IMAGE_ICON ? resourceId(instance, name) : 0;
    return id ? loadIcon(id, false) : nullptr;
}

}  // extern "C"
