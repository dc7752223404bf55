// The program's resources: ui/zarvo.rc compiled to a .res file by the resource compiler the Windows build uses, built
// into the program and read here from that binary format into dialog templates, menus and icons.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "winsys.h"

namespace zarvo::standin::rc {

struct ControlTemplate {
    std::string text;
    int id = 0;
    std::string className;  // "BUTTON", "EDIT" or "STATIC"
    DWORD style = 0;  // as stored: CONTROL statements carry WS_CHILD | WS_VISIBLE
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    WORD menu = 0;  // the menu bar's resource id; 0: none
    std::string caption;
    int fontPoints = 0;  // with DS_SETFONT
    std::string fontFace;
    std::vector<ControlTemplate> controls;
};

struct MenuTemplateItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED
    std::vector<MenuTemplateItem> items;  // of a popup
};

struct IconFile {
    std::vector<unsigned char> bytes;  // as an .ico file, rebuilt from the icon group and its images
    std::vector<SIZE> images;  // in group order
};

// The resources of one .res file that the stand-in understands, all named by number.
struct Resources {
    std::map<WORD, DialogTemplate> dialogs;  // DIALOGEX templates
    std::map<WORD, std::vector<MenuTemplateItem>> menus;
    std::map<WORD, IconFile> icons;  // icon groups
    std::set<std::pair<WORD, WORD>> all;  // (type, id) of every resource, for FindResourceA
};

// Reads a 32-bit .res file; false, with what is wrong in error, when it is not one or a resource is damaged.
bool readResources(const unsigned char* data, std::size_t size, Resources& out, std::string& error);

// The program's own, built in at build time; empty (and the reason on stderr once) when they cannot be read.
const Resources& programResources();

// The template CreateDialogParamA or DialogBoxParamA names in the program's module; null when there is none.
const DialogTemplate* findDialog(HINSTANCE instance, LPCSTR name);

}  // namespace zarvo::standin::rc
