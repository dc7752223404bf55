// The program's resources as the stand-in finds them: the embedded resource script, parsed once, and its icon file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rc_parser.h"
#include "winsys.h"

namespace zarvo::standin {

struct IconFile {
    std::vector<unsigned char> bytes;  // the .ico file
    std::vector<SIZE> images;  // the sizes it holds, in file order
    bool fallback = false;  // the file was missing at build time: a plain picture stands in
};

class Resources {
public:
    static const Resources& get();

    // False when the script could not be read; error() says why (the program then finds no resources).
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const rc::ResourceScript& script() const { return script_; }

    const rc::DialogTemplate* dialog(const rc::ResourceName& name) const;
    const rc::MenuTemplate* menu(const rc::ResourceName& name) const;
    const IconFile* icon(const rc::ResourceName& name) const;
    // FindResourceA: RT_DIALOG, RT_MENU, RT_GROUP_ICON, RT_ICON (images numbered from 1), RT_VERSION.
    bool exists(int type, const rc::ResourceName& name) const;

private:
    Resources();
    bool ok_ = false;
    std::string error_;
    rc::ResourceScript script_;
    std::vector<std::pair<rc::ResourceName, IconFile>> icons_;
    int iconImages_ = 0;
};

// The text of a file built in with the resource script ("zarvo.rc", "resource.h", "winsys_rc.h"); empty if none.
std::string_view embeddedText(std::string_view name);

// A resource name as Win32 passes it: MAKEINTRESOURCEA(id), "#id", or a name. None for a null pointer.
std::optional<rc::ResourceName> resourceName(LPCSTR name);

// Reads the image sizes of an .ico file; false when it is not one.
bool readIconDirectory(const std::vector<unsigned char>& bytes, std::vector<SIZE>& images);

}  // namespace zarvo::standin
