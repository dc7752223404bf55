// The program's resources as the stand-in finds them: the embedded resource script, parsed once, and its icon file.
#include "resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "embedded_files.h"

namespace zarvo::standin {

namespace {

std::uint32_t readLittle(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[at + i];
    return value;
}

void putLittle(std::vector<unsigned char>& b, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 32 by 32 true-colour icon in .ico form, for a build that lacked the icon file: a blue tile with a light frame.
std::vector<unsigned char> fallbackIcon() {
    constexpr int kSize = 32;
    std::vector<unsigned char> ico;
    putLittle(ico, 0, 2);  // reserved
    putLittle(ico, 1, 2);  // type: icon
    putLittle(ico, 1, 2);  // one image
    constexpr std::uint32_t kImageBytes = 40 + kSize * kSize * 4 + kSize * 4;
    ico.push_back(kSize);
    ico.push_back(kSize);
    ico.push_back(0);  // colours in palette
    ico.push_back(0);
    putLittle(ico, 1, 2);  // planes
    putLittle(ico, 32, 2);  // bits per pixel
    putLittle(ico, kImageBytes, 4);
    putLittle(ico, 22, 4);  // offset: after the 6-byte header and the one 16-byte entry
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    putLittle(ico, 40, 4);
    putLittle(ico, kSize, 4);
    putLittle(ico, kSize * 2, 4);
    putLittle(ico, 1, 2);
    putLittle(ico, 32, 2);
    for (int i = 0; i < 6; ++i) putLittle(ico, 0, 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            bool frame = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
            ico.push_back(frame ? 0xF0 : 0xB0);  // blue
            ico.push_back(frame ? 0xE0 : 0x60);  // green
            ico.push_back(frame ? 0xD0 : 0x20);  // red
            ico.push_back(0xFF);
        }
    }
    ico.insert(ico.end(), kSize * 4, 0);  // AND mask: all opaque
    return ico;
}

}  // namespace

bool readIconDirectory(const std::vector<unsigned char>& bytes, std::vector<SIZE>& images) {
    images.clear();
    if (bytes.size() < 6 || readLittle(bytes, 0, 2) != 0 || readLittle(bytes, 2, 2) != 1) return false;
    std::uint32_t count = readLittle(bytes, 4, 2);
    if (count == 0 || bytes.size() < 6 + 16 * static_cast<std::size_t>(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * i;
        std::uint32_t size = readLittle(bytes, entry + 8, 4);
        std::uint32_t offset = readLittle(bytes, entry + 12, 4);
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) return false;
        // A width or height byte of 0 means 256.
        LONG width = bytes[entry] == 0 ? 256 : bytes[entry];
        LONG height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
        images.push_back({width, height});
    }
    return true;
}

const Resources& Resources::get() {
    static const Resources resources;
    return resources;
}

Resources::Resources() {
    rc::SourceFiles files;
    for (std::size_t i = 0; i < embedded::kTextCount; ++i) files.emplace(embedded::kTexts[i].name, embedded::kTexts[i].text);
    rc::ParseError parseError;
    if (!rc::parseResourceScript(embedded::kMainScript, files, script_, parseError)) {
        error_ = parseError.describe();
        std::fprintf(stderr, "zarvo stand-in: cannot read the resource script: %s\n", error_.c_str());
        return;
    }
    for (const rc::IconResource& icon : script_.icons) {
        IconFile file;
        std::string_view wanted = icon.fileName;
        if (std::size_t slash = wanted.find_last_of("/\\"); slash != std::string_view::npos) wanted = wanted.substr(slash + 1);
        for (std::size_t i = 0; i < embedded::kBinaryCount; ++i) {
            if (wanted == embedded::kBinaries[i].name) {
                file.bytes.assign(embedded::kBinaries[i].data, embedded::kBinaries[i].data + embedded::kBinaries[i].size);
            }
        }
        if (file.bytes.empty()) {
            file.bytes = fallbackIcon();
            file.fallback = true;
        }
        if (!readIconDirectory(file.bytes, file.images)) {
            error_ = icon.fileName + " is not an icon file";
            std::fprintf(stderr, "zarvo stand-in: %s\n", error_.c_str());
            return;
        }
        iconImages_ += static_cast<int>(file.images.size());
        icons_.emplace_back(icon.name, std::move(file));
    }
    ok_ = true;
}

const rc::DialogTemplate* Resources::dialog(const rc::ResourceName& name) const { return ok_ ? script_.findDialog(name) : nullptr; }

const rc::MenuTemplate* Resources::menu(const rc::ResourceName& name) const { return ok_ ? script_.findMenu(name) : nullptr; }

const IconFile* Resources::icon(const rc::ResourceName& name) const {
    if (!ok_) return nullptr;
    for (const auto& [iconName, file] : icons_) {
        if (iconName == name) return &file;
    }
    return nullptr;
}

bool Resources::exists(int type, const rc::ResourceName& name) const {
    if (!ok_) return false;
    switch (type) {
    case 3:  // RT_ICON: the single images, numbered from 1 across all icon files
        return name.numeric && name.id >= 1 && name.id <= iconImages_;
    case 4:  // RT_MENU
        return menu(name) != nullptr;
    case 5:  // RT_DIALOG
        return dialog(name) != nullptr;
    case 14:  // RT_GROUP_ICON
        return icon(name) != nullptr;
    case 16:  // RT_VERSION
        for (const rc::VersionResource& version : script_.versions) {
            if (version.name == name) return true;
        }
        return false;
    default:
        return false;
    }
}

std::string_view embeddedText(std::string_view name) {
    for (std::size_t i = 0; i < embedded::kTextCount; ++i) {
        if (name == embedded::kTexts[i].name) return embedded::kTexts[i].text;
    }
    return {};
}

std::optional<rc::ResourceName> resourceName(LPCSTR name) {
    if (name == nullptr) return std::nullopt;
    if (IS_INTRESOURCE(name)) return rc::ResourceName::number(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(name)));
    if (name[0] == '#') {
        char* end = nullptr;
        unsigned long id = std::strtoul(name + 1, &end, 10);
        if (end != name + 1 && *end == '\0' && id <= 0xFFFF) return rc::ResourceName::number(static_cast<std::uint16_t>(id));
    }
    return rc::ResourceName::text(name);
}

}  // namespace zarvo::standin
