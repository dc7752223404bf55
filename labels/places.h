// Where a label points: a CPU address, or an offset in one of the memories behind the CPU's
// map, and the conversion between the two in any of the nine maps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"

namespace zarvo::labels {

// The memories and register spaces an address can reach. Debugger label files know the first
// five (ROM without copier header, work RAM, SRAM, registers, the SA-1's I-RAM).
enum class Area : std::uint8_t { Rom, WorkRam, Sram, Register, IRam, BwRam, GamePakRam, Vram };
inline constexpr int kAreaCount = 8;

// An offset in an area: in the ROM image without copier header, in work RAM (0-$1FFFF), in
// SRAM, BW-RAM, I-RAM or Game Pak RAM, a video-RAM word, or a register's 16-bit bus address.
struct Place {
    Area area = Area::Rom;
    std::uint32_t offset = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

// What one conversion's outcome reaches; nothing for reserved and invalid addresses and for
// offsets without address. ROM offsets lose the copier header when copierHeader is set.
std::optional<Place> placeOf(const MappingOutcome& outcome, bool copierHeader);

// A stretch of a range that maps to one stretch on the other side: it starts `into` bytes into
// the range. Parts of the range with no counterpart are left out.
struct CpuPiece {
    std::uint32_t address = 0;
    std::uint64_t length = 0;
    std::uint64_t into = 0;
};
struct PlacePiece {
    Place start;
    std::uint64_t length = 0;
    std::uint64_t into = 0;
};

// One map with its options (the copier header never counts here) for converting label
// addresses both ways.
class AddressMap {
public:
    explicit AddressMap(const MapOptions& options);

    const MapOptions& options() const { return aliases_.options; }

    std::optional<Place> placeOf(std::uint32_t cpuAddress) const;

    // The CPU address that the window's PC-to-SNES conversion gives for a ROM offset, and the
    // address the SNES-to-PC conversion shows for the other areas. With romMirror, a ROM
    // offset gets its mirror in the other half of the banks ($80-$FF for an address in
    // $00-$7D and the other way) where the map shows the offset in both.
    std::optional<std::uint32_t> cpuAddressOf(Place place, bool romMirror = false) const;

    // Ranges of length bytes: split wherever the two sides stop running side by side, as a
    // LoROM range does at the end of a bank.
    std::vector<CpuPiece> cpuPieces(Place start, std::uint64_t length, bool romMirror = false) const;
    std::vector<PlacePiece> placePieces(std::uint32_t cpuAddress, std::uint64_t length) const;

private:
    std::optional<std::uint32_t> romMirrorOf(std::uint32_t address, Place place) const;

    AliasMap aliases_;
};

}  // namespace zarvo::labels
