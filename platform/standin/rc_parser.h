// Reads the program's resource script (the same ui/zarvo.rc the Windows build compiles) into dialog and menu templates.
// Understands the subset the script uses: #include/#define/#if*, DIALOG(EX), MENU, ICON, VERSIONINFO, LANGUAGE.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::standin::rc {

// A resource is named by a 16-bit number or by an upper-case string, as Win32 keeps them.
struct ResourceName {
    bool numeric = true;
    std::uint16_t id = 0;
    std::string name;

    static ResourceName number(std::uint16_t id) { return {true, id, {}}; }
    static ResourceName text(std::string_view name);
    bool operator==(const ResourceName& other) const = default;
};

struct ControlTemplate {
    std::string text;
    int id = 0;
    std::string className;  // upper case: "BUTTON", "EDIT", "STATIC", ...
    std::uint32_t style = 0;  // includes the WS_CHILD | WS_VISIBLE that CONTROL adds
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    ResourceName name;
    bool extended = true;  // DIALOGEX
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::string caption;
    std::optional<ResourceName> menu;
    std::string className;  // empty: the standard dialog class
    int fontPoints = 0;  // 0: no FONT statement
    std::string fontFace;
    int fontWeight = 0;
    bool fontItalic = false;
    std::vector<ControlTemplate> controls;
};

struct MenuTemplateItem {
    std::string text;
    unsigned id = 0;
    unsigned flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED, ...
    std::vector<MenuTemplateItem> items;  // of a popup
};

struct MenuTemplate {
    ResourceName name;
    std::vector<MenuTemplateItem> items;
};

struct IconResource {
    ResourceName name;
    std::string fileName;
};

struct VersionResource {
    ResourceName name;
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
};

struct ResourceScript {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<IconResource> icons;
    std::vector<VersionResource> versions;

    const DialogTemplate* findDialog(const ResourceName& name) const;
    const MenuTemplate* findMenu(const ResourceName& name) const;
    const IconResource* findIcon(const ResourceName& name) const;
};

struct ParseError {
    std::string file;
    int line = 0;
    std::string message;
    std::string describe() const;  // "file:line: message"
};

// The texts #include may name, by file name (directories are ignored).
using SourceFiles = std::map<std::string, std::string_view, std::less<>>;

// Parses mainFile (which must be in files). On failure returns false and fills error.
bool parseResourceScript(std::string_view mainFile, const SourceFiles& files, ResourceScript& script, ParseError& error);

}  // namespace zarvo::standin::rc
