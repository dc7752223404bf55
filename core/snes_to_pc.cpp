// SNES CPU address to ROM file offset or savestate offset, mode by mode.
#include "core/snes_to_pc.h"

#include "core/memory_map.h"
#include "core/registers.h"

namespace zarvo {

namespace {

using namespace snes;

// Cartridge SRAM is shown in bank $70 whichever mirror was typed.
constexpr std::uint32_t kSramBase = 0x700000;
constexpr std::uint32_t kSramWindowStart = 0x6000;  // the 8 KiB window of banks $30-$3F


MappingOutcome sram(std::uint32_t s) { return {AreaKind::Sram, kSramBase + s, s, "SNES SRAM", "PC SRAM Offset"}; }

// Banks $00-$3F and $80-$BF: the system area in the lower half of the bank, with
// either nothing ($00-$2F) or the SRAM window ($30-$3F) at $6000-$7FFF.
std::optional<MappingOutcome> systemArea(std::uint32_t off, bool sramWindow) {
    if (off >= kUpperHalf) return std::nullopt;
    if (off >= 0x6000) return sramWindow ? sram(off - kSramWindowStart) : reservedOutcome(off);
    if (off < 0x2000) return workRamOutcome(kWorkRamBase + off);
    return registerOutcome(off);
}

MappingOutcome invalidInSavestate(std::uint32_t a) { return {AreaKind::Invalid, a, 0, "SNES Invalid", "ZSNES N/A"}; }

}  // namespace

MappingOutcome workRamOutcome(std::uint32_t x) {
    return {AreaKind::WorkRam, x, (x & (kWorkRamSize - 1)) + kZstWorkRamOffset, "SNES RAM", "ZSNES ZST"};
}
MappingOutcome reservedOutcome(std::uint32_t x) { return {AreaKind::Reserved, x, 0, kReservedLabel, "PC N/A"}; }
MappingOutcome registerOutcome(std::uint32_t o) {
    const char* label = registerLabel(o);
    return {label == kReservedLabel ? AreaKind::Reserved : AreaKind::CpuRegister, o, 0, label, "PC N/A"};
}

std::uint32_t loRomOffset(std::uint32_t snesAddress) {
    return ((snesAddress & 0x7F0000) >> 1) | (snesAddress & 0x7FFF);
}

std::optional<MappingOutcome> classifySnesAddress(std::uint32_t a, MapType mapType) {
    const std::uint32_t bank = bankOf(a);
    const std::uint32_t off = offsetOf(a);

    // Banks $80-$BF repeat the system area of banks $00-$3F.
    const bool systemBank = bank < 0x40 || (bank >= 0x80 && bank < 0xC0);
    if (systemBank) return systemArea(off, (bank & 0x7F) >= 0x30);

    if (bank >= 0x70 && bank < 0x80) {
        const bool belowWorkRam = bank < 0x7E;
        if (mapType == ExLoRom && belowWorkRam && off >= kUpperHalf) return std::nullopt;
        if (mapType == ExHiRom && belowWorkRam && (bank >= 0x78 || off >= kUpperHalf)) return std::nullopt;
        if (bank < 0x78) return sram(off);
        if (belowWorkRam) return reservedOutcome(a);
        return workRamOutcome(a);
    }
    return std::nullopt;  // banks $40-$6F and $C0-$FF hold nothing but ROM
}

std::string_view romLabel(MapType mapType) {
    switch (mapType) {
    case HiRom: return "SNES HiROM";
    case ExLoRom: return "SNES ExLoROM";
    case ExHiRom: return "SNES ExHiROM";
    default: return "SNES LoROM";
    }
}

MappingOutcome mapSnesToPc(std::uint32_t a, MapType mapType, bool copierHeader) {
    if (mapType == ZsnesVram) {
        if (a < kVramWords) return {AreaKind::Vram, a, 2 * a + kZstVramOffset, "SNES VRAM", "ZSNES ZST"};
        return invalidInSavestate(a);
    }
    // A mode number no rule of the window exists for (only from an edited setting).
    if (!isWindowMode(mapType)) return noRuleOutcome(a, 0);

    if (auto outcome = classifySnesAddress(a, mapType)) return *outcome;

    std::uint32_t offset;
    switch (mapType) {
    case LoRom00:
    case LoRom80: offset = loRomOffset(a); break;
    case HiRom: offset = a & kHiRomMask; break;
    case ExLoRom: offset = loRomOffset(a) + (a < kUpperBanks ? kExtendedRomBase : 0); break;
    // Banks $80-$BF read the same chip as $00-$3F, so only $C0 and up is the first 4 MiB.
    case ExHiRom: offset = (a & kHiRomMask) + (a < 0xC00000 ? kExtendedRomBase : 0); break;
    default: return invalidInSavestate(a);  // ZsnesRam: work RAM only
    }
    return romOutcome(a, (copierHeader ? kCopierHeaderSize : 0) + offset, romLabel(mapType));
}

}  // namespace zarvo
