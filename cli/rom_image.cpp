// Which bytes of a ROM file a patch or a cheat sees.
#include "cli/rom_image.h"

#include "cli/files.h"
#include "patches/examination.h"

namespace zarvo::cli {

std::string readRom(const char* path, RomImage& rom) {
    rom.path = path;
    const std::string why = readWholeFile(path, rom.bytes);
    return why.empty() ? why : "cannot read the ROM: " + why;
}

std::string imageFor(const RomImage& rom, const MapOptions& options, std::span<const std::uint8_t>& image) {
    if (patches::sourceImageFor(rom.bytes, options, image)) return "";
    return "it counts a copier header (--header), but the ROM has none (its size, " + std::to_string(rom.bytes.size()) +
           " bytes, is not 512 bytes past a multiple of 1024)";
}

}  // namespace zarvo::cli
