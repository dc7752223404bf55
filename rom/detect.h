// Map-type detection from a ROM image's internal header, as a pure function.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/conversion.h"
#include "core/memory_map.h"
#include "rom/rom_image.h"

namespace zarvo {

using snes::kCopierHeaderSize;

// The two texts of the "cannot be opened" message box, and of "no header found".
inline constexpr const char* kOpenFailedText = "Could not access ROM!";
inline constexpr const char* kOpenFailedTitle = "Cannot open ROM!";
inline constexpr const char* kUnknownMapText = "Cannot determine ROM memory map type.";
inline constexpr const char* kUnknownMapTitle = "Unknown ROM format...";

struct DetectionResult {
    bool copierHeader = false;
    std::optional<MapType> mapType;  // empty: neither header location passed
    std::uint32_t headerOffset = 0;  // with a mapType: the file offset of the header that passed
};

// A reference to any callable that gives the little-endian word at a file offset (0 past the
// end). It owns nothing: the callable must outlive the call it is passed to.
class RomWordReader {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RomWordReader>>>
    RomWordReader(F&& read)  // NOLINT(google-explicit-constructor): a lambda passes as it is
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(read)))),
          call_([](void* callable, std::uint32_t offset) -> std::uint16_t {
              return (*static_cast<std::remove_reference_t<F>*>(callable))(offset);
          }) {}
    RomWordReader(std::uint16_t (*read)(std::uint32_t))
        : callable_(reinterpret_cast<void*>(read)), call_([](void* callable, std::uint32_t offset) {
              return reinterpret_cast<std::uint16_t (*)(std::uint32_t)>(callable)(offset);
          }) {}

    std::uint16_t operator()(std::uint32_t offset) const { return call_(callable_, offset); }

private:
    void* callable_;
    std::uint16_t (*call_)(void*, std::uint32_t);
};

// The header test: the checksum and its complement at base (a file offset) together set all
// sixteen bits.
bool checksumPairPasses(RomWordReader readWord, std::uint32_t base);

// Only the checksum pairs and the map-mode word of the two header locations are read;
// the map-mode byte is the low byte of the word at its offset. fileSize is the whole size
// the file system reports, however large.
DetectionResult decideMapType(std::uint64_t fileSize, RomWordReader readWord);

// decideMapType over a RomFile or a RomImage.
template <typename Image>
DetectionResult detectRom(Image& image) {
    return decideMapType(image.size(), [&image](std::uint32_t offset) { return readWord(image, offset); });
}

}  // namespace zarvo
