// Which bytes of a ROM file a patch or a cheat sees.
#include "cli/rom_image.h"

#include "core/memory_map.h"
#include "patches/snes_ranges.h"

namespace zarvo::cli {

std::string imageFor(const RomImage& rom, const MapOptions& options, std::span<const std::uint8_t>& image) {
    image = rom.bytes;
    MapOptions withHeader = options;
    withHeader.copierHeader = true;
    // The savestate modes count no copier header, and a savestate has none.
    if (patches::copierHeaderSize(withHeader) == 0) return "";
    const bool romHasHeader = (rom.bytes.size() & snes::kCopierHeaderSize) != 0;
    const bool counted = options.copierHeader;
    if (counted && !romHasHeader)
        return "it counts a copier header (--header), but the ROM has none (its size, " +
               std::to_string(rom.bytes.size()) + " bytes, is not 512 bytes past a multiple of 1024)";
    if (!counted && romHasHeader) image = image.subspan(snes::kCopierHeaderSize);
    return "";
}

}  // namespace zarvo::cli
