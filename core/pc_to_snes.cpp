// ROM file offset or savestate offset to SNES address, mode by mode.
#include "core/pc_to_snes.h"

#include "core/memory_map.h"

namespace zarvo {

namespace {

using namespace snes;

// LoRom00 keeps the last 512 KiB of a 4 MiB image in banks $F0-$FF, out of the way
// of the SRAM and work RAM in banks $70-$7F.
constexpr std::uint32_t kLoRom00HighBanksStart = 0x380000;
constexpr std::uint32_t kRomEnd = 0x400000;           // LoRom00, LoRom80, HiRom
constexpr std::uint32_t kExLoRomEnd = 0x7F0000;       // banks $7E-$7F are work RAM
constexpr std::uint32_t kExHiRomEnd = 0x800000;
constexpr std::uint32_t kHiRomBanks = 0xC00000;       // banks $C0-$FF

constexpr std::uint32_t kZstWorkRamEnd = kZstWorkRamOffset + kWorkRamSize;
constexpr std::uint32_t kZstVramEnd = kZstVramOffset + 2 * kVramWords;

// Each 32 KiB of ROM fills the upper half of one bank, starting at bank $00.
constexpr std::uint32_t loRomForm(std::uint32_t r) {
    return ((r << 1) & 0x7F0000) | kUpperHalf | (r & (kLoRomBankSize - 1));
}

constexpr MappingOutcome notInSavestate(std::uint32_t pc) {
    return {AreaKind::NotApplicable, 0, pc, "SNES N/A", "ZSNES Invalid"};
}

std::optional<std::uint32_t> exHiRomAddress(std::uint32_t r) {
    if (r < kExtendedRomBase) return r | kHiRomBanks;
    if (r < 0x700000) return r;
    if (r < 0x780000) {  // banks $70-$77 show ROM in their upper halves only
        if ((r & 0xFFFF) < kUpperHalf) return std::nullopt;
        return r;
    }
    if (r < 0x7E0000) return r;
    if (r < kExHiRomEnd) {  // banks $7E-$7F are work RAM; their ROM appears in $3E-$3F
        if ((r & 0xFFFF) < kUpperHalf) return std::nullopt;
        return r - kExtendedRomBase;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> romAddressOf(std::uint32_t r, MapType mapType) {
    switch (mapType) {
    case LoRom00:
        if (r < kLoRom00HighBanksStart) return loRomForm(r);
        if (r < kRomEnd) return loRomForm(r) + kUpperBanks;
        return std::nullopt;
    case LoRom80:
        if (r < kRomEnd) return loRomForm(r) + kUpperBanks;
        return std::nullopt;
    case HiRom:
        if (r < kRomEnd) return r | kHiRomBanks;
        return std::nullopt;
    case ExLoRom:
        if (r < kExtendedRomBase) return loRomForm(r) + kUpperBanks;
        if (r < kExLoRomEnd) return loRomForm(r);  // the bank wraps to (r - $400000) / $8000
        return std::nullopt;
    case ExHiRom:
        return exHiRomAddress(r);
    default:
        return std::nullopt;
    }
}

}  // namespace

MappingOutcome mapPcToSnes(std::uint32_t pc, MapType mapType, bool copierHeader) {
    switch (mapType) {
    case ZsnesRam:
        if (pc >= kZstWorkRamOffset && pc < kZstWorkRamEnd)
            return {AreaKind::WorkRam, kWorkRamBase + (pc - kZstWorkRamOffset), pc, "SNES RAM", "ZSNES ZST"};
        return notInSavestate(pc);
    case ZsnesVram:
        // Either byte of a word names that word.
        if (pc >= kZstVramOffset && pc < kZstVramEnd)
            return {AreaKind::Vram, (pc - kZstVramOffset) / 2, pc, "SNES VRAM", "ZSNES ZST"};
        return notInSavestate(pc);
    case LoRom00:
    case LoRom80:
    case HiRom:
    case ExLoRom:
    case ExHiRom: {
        const std::uint32_t h = copierHeader ? kCopierHeaderSize : 0;
        if (pc < h) return notInRomOutcome(pc);
        if (auto snes = romAddressOf(pc - h, mapType)) return romOutcome(*snes, pc, romLabel(mapType));
        return notInRomOutcome(pc);
    }
    default:
        // A mode number no rule of the window exists for (only from an edited setting).
        return noRuleOutcome(0, pc);
    }
}

}  // namespace zarvo
