// Fuzzes the nine maps and their aliases over any map, copier header, SA-1 registers and values.
//
// Input: the map (0 to 8), option flags (1 copier header), CXB, DXB, EXB, FXB and BMAPS, then
// the values, three bytes each. For each value as a SNES address and as an offset: the stored
// values stay within 24 bits, an offset with an address leads back to itself, and every alias
// reaches the same thing as the address or offset it was listed for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/aliases.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace zarvo;

constexpr std::uint32_t kLargestValue = 0xFFFFFF;

bool namesNothing(const MappingOutcome& o) {
    return o.snesLabel == "SNES Reserved" || o.snesLabel == "SNES Invalid" || o.snesLabel == "SNES N/A";
}

// Two conversions reach the same thing: the same labels and PC panel, and for a register,
// which has no PC offset, the same register.
bool sameThing(const MappingOutcome& a, const MappingOutcome& b) {
    if (a.snesLabel != b.snesLabel || a.pcLabel != b.pcLabel || a.pcValue != b.pcValue) return false;
    return a.pcLabel != "PC N/A" || a.snesValue == b.snesValue;
}

void checkAscending(const AliasList& list, std::uint32_t value) {
    FUZZ_CHECK(list.count <= kMaxAliases, "%zu aliases of %06X", list.count, value);
    for (std::size_t i = 1; i < list.count; ++i)
        FUZZ_CHECK(list.address[i - 1] < list.address[i], "aliases of %06X out of order at %zu", value, i);
}

void checkAddress(const MapOptions& options, const AliasMap& map, std::uint32_t a) {
    const MappingOutcome o = mapSnesToPc(a, options);
    FUZZ_CHECK(o.snesValue <= kLargestValue && o.pcValue <= kLargestValue, "%06X gave %X, %X", a, o.snesValue,
               o.pcValue);
    AliasList list;
    snesAliases(map, a, list);
    checkAscending(list, a);
    if (namesNothing(o)) {
        FUZZ_CHECK(list.count == 0, "%06X names nothing but has %zu aliases", a, list.count);
        return;
    }
    bool self = false;
    for (std::size_t i = 0; i < list.count; ++i) {
        self = self || list.address[i] == a;
        FUZZ_CHECK(sameThing(mapSnesToPc(list.address[i], options), o), "alias %06X of %06X reaches something else",
                   list.address[i], a);
    }
    FUZZ_CHECK(self, "%06X is not among its own %zu aliases", a, list.count);
}

void checkOffset(const MapOptions& options, const AliasMap& map, std::uint32_t pc) {
    const MappingOutcome there = mapPcToSnes(pc, options);
    FUZZ_CHECK(there.pcValue == pc && there.snesValue <= kLargestValue, "offset %06X gave %X", pc, there.snesValue);
    AliasList list;
    pcAliases(map, pc, list);
    checkAscending(list, pc);
    if (there.snesLabel == "SNES N/A") {
        FUZZ_CHECK(list.count == 0 && there.snesValue == 0, "offset %06X without address has %zu aliases", pc,
                   list.count);
        return;
    }
    // A video-RAM word leads back to its first byte.
    const MappingOutcome back = mapSnesToPc(there.snesValue, options);
    const std::uint32_t expected = options.map == ZsnesVram ? pc - ((pc - 0x20C13) & 1) : pc;
    FUZZ_CHECK(back.pcValue == expected && back.snesLabel == there.snesLabel, "offset %06X -> %06X -> %06X", pc,
               there.snesValue, back.pcValue);
    bool found = false;
    for (std::size_t i = 0; i < list.count; ++i) {
        const MappingOutcome alias = mapSnesToPc(list.address[i], options);
        found = found || list.address[i] == there.snesValue;
        FUZZ_CHECK(alias.pcLabel == there.pcLabel && alias.pcValue == expected, "alias %06X of offset %06X gives %06X",
                   list.address[i], pc, alias.pcValue);
    }
    FUZZ_CHECK(found, "offset %06X: its address %06X is not among its aliases", pc, there.snesValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    MapOptions options;
    options.map = static_cast<MapType>(in.ConsumeIntegralInRange(0, kMapTypeCount - 1));
    options.copierHeader = in.ConsumeIntegral<std::uint8_t>() & 1;
    for (std::uint8_t& reg : options.sa1.romBlock) reg = in.ConsumeIntegral<std::uint8_t>();
    options.sa1.bmaps = in.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> values = in.ConsumeRemainingBytes<std::uint8_t>();

    const AliasMap map = makeAliasMap(options);
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(values[i] << 16 | values[i + 1] << 8 | values[i + 2]);
        checkAddress(options, map, v);
        checkOffset(options, map, v);
    }
    return 0;
}
