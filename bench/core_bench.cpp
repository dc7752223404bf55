// Speed of the parser, the two formatters, the mapping rules, both conversions and the aliases.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "core/pc_to_snes.h"
#include "core/snes_to_pc.h"

namespace {

using namespace zarvo;

// Field texts in the shapes people type: plain digits, bank form, prefixes, junk.
const std::vector<std::string>& sampleTexts() {
    // The list is built once, on the first call, and each benchmark that uses it fetches it before
    // its loop, so building it stays out of the measured time.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        std::uint32_t x = 0x12345;
        for (int i = 0; i < 1024; ++i) {
            // The seed is fixed, so each run measures the same texts. The product wraps modulo
            // 2^32, and the shift below drops the four lowest bits, which repeat soonest in such a
            // generator.
            x = x * 1103515245u + 12345u;
            const std::uint32_t v = (x >> 4) & 0xFFFFFF;
            char buf[32];
            // The shapes alternate, 256 texts of each. For v = 0x00ABCD they are "00ABCD",
            // "$00:ABCD", "0xabcd" without leading zeros, and " 00 abcd junk".
            switch (i % 4) {
            case 0: std::snprintf(buf, sizeof buf, "%06X", v); break;
            case 1: std::snprintf(buf, sizeof buf, "$%02X:%04X", v >> 16, v & 0xFFFF); break;
            case 2: std::snprintf(buf, sizeof buf, "0x%x", v); break;
            default: std::snprintf(buf, sizeof buf, " %02x %04x junk", v >> 16, v & 0xFFFF); break;
            }
            out.emplace_back(buf);
        }
        return out;
    }();
    return texts;
}

void parseFieldValue(benchmark::State& state) {
    const auto& texts = sampleTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask can stand in for a modulo because the list holds 1024 texts, a power of two;
        // the two numbers must change together. The zarvo:: prefix is needed because this function
        // hides the library's function of the same name.
        benchmark::DoNotOptimize(zarvo::parseFieldValue(texts[i++ & 1023]));
    }
}
BENCHMARK(parseFieldValue);

void formatFieldValue(benchmark::State& state) {
    const bool formatResults = state.range(0) != 0;
    char out[16];
    std::uint32_t v = 0;
    for (auto _ : state) {
        zarvo::formatFieldValue(out, v, formatResults);
        benchmark::DoNotOptimize(out);
        // Adds one to each of the three bytes: 0x000000, 0x010101, 0x020202. The step is odd, so
        // all 2^24 values come up before one repeats.
        v = (v + 0x10101) & 0xFFFFFF;
    }
}
BENCHMARK(formatFieldValue)->Arg(0)->Arg(1);

void formatPanelText(benchmark::State& state) {
    char out[40];
    std::uint32_t v = 0;
    for (auto _ : state) {
        zarvo::formatPanelText(out, "PC File Address", v);
        benchmark::DoNotOptimize(out);
        v = (v + 0x10101) & 0xFFFFFF;
    }
}
BENCHMARK(formatPanelText);

// Values spread over the whole 24-bit range, every area of every mode.
void mapSnesToPc(benchmark::State& state) {
    const auto mapType = static_cast<MapType>(state.range(0));
    std::uint32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvo::mapSnesToPc(v, mapType, true));
        // The odd step reaches every 24-bit address before repeating and changes the bank each
        // time: $00:0000, $01:2345, $02:468A.
        v = (v + 0x012345) & 0xFFFFFF;
    }
}
BENCHMARK(mapSnesToPc)->DenseRange(0, 6);

void mapPcToSnes(benchmark::State& state) {
    const auto mapType = static_cast<MapType>(state.range(0));
    std::uint32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvo::mapPcToSnes(v, mapType, true));
        v = (v + 0x012345) & 0x7FFFFF;
    }
}
BENCHMARK(mapPcToSnes)->DenseRange(0, 6);

// One whole conversion as a fresh window runs it: parse, map, three texts.
template <bool FromPc>
void convert(benchmark::State& state) {
    const auto& texts = sampleTexts();
    ConversionState conversion;
    conversion.mapType = static_cast<MapType>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        // Clears what the previous pass left in the state, so each pass starts alike; both
        // assignments are part of the measured time.
        conversion.snesValue = kNoValue;
        conversion.pcValue = kNoValue;
        const auto& text = texts[i++ & 1023];
        benchmark::DoNotOptimize(FromPc ? convertFromPc(conversion, text) : convertFromSnes(conversion, text));
    }
}
void convertFromSnes(benchmark::State& state) { convert<false>(state); }
void convertFromPc(benchmark::State& state) { convert<true>(state); }
BENCHMARK(convertFromSnes)->Arg(LoRom00)->Arg(ExHiRom)->Arg(ZsnesRam);
BENCHMARK(convertFromPc)->Arg(LoRom00)->Arg(ExHiRom)->Arg(ZsnesRam);

// The two coprocessor boards, through the entry that takes every map.
void mapCartridgeSnesToPc(benchmark::State& state) {
    const MapOptions options{static_cast<MapType>(state.range(0)), true, {{0x84, 0x01, 0x82, 0x03}, 0x05}};
    std::uint32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvo::mapSnesToPc(v, options));
        v = (v + 0x012345) & 0xFFFFFF;
    }
}
BENCHMARK(mapCartridgeSnesToPc)->Arg(Sa1)->Arg(SuperFx);

void mapCartridgePcToSnes(benchmark::State& state) {
    const MapOptions options{static_cast<MapType>(state.range(0)), true, {{0x84, 0x01, 0x82, 0x03}, 0x05}};
    std::uint32_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarvo::mapPcToSnes(v, options));
        v = (v + 0x012345) & 0x7FFFFF;
    }
}
BENCHMARK(mapCartridgePcToSnes)->Arg(Sa1)->Arg(SuperFx);

// The aliases of addresses (or offsets) spread over the whole range, in LoROM, ExHiROM and SA-1.
template <bool FromPc>
void aliases(benchmark::State& state) {
    // The map is made and the list set up before the loop, so only the alias lookup is measured,
    // refilling the same list.
    const AliasMap map = makeAliasMap({static_cast<MapType>(state.range(0)), false, {}});
    AliasList list;
    std::uint32_t v = 0;
    for (auto _ : state) {
        if (FromPc)
            pcAliases(map, v, list);
        else
            snesAliases(map, v, list);
        benchmark::DoNotOptimize(list.count);
        // Offsets run over 24 bits here too, beyond the 0x7FFFFF that bounds them in mapPcToSnes.
        v = (v + 0x012345) & 0xFFFFFF;
    }
}
void snesAliases(benchmark::State& state) { aliases<false>(state); }
void pcAliases(benchmark::State& state) { aliases<true>(state); }
BENCHMARK(snesAliases)->Arg(LoRom00)->Arg(ExHiRom)->Arg(Sa1);
BENCHMARK(pcAliases)->Arg(LoRom00)->Arg(ExHiRom)->Arg(Sa1);

// The longest lists: work RAM's first 8 KiB in every system bank.
void snesAliasesOfWorkRam(benchmark::State& state) {
    const AliasMap map = makeAliasMap({LoRom00, false, {}});
    AliasList list;
    std::uint32_t v = 0;
    for (auto _ : state) {
        // The library's function is found through its argument types, since the benchmark of the
        // same name above hides it from ordinary lookup.
        snesAliases(map, v, list);
        benchmark::DoNotOptimize(list.count);
        // The mask keeps banks $00 to $3F and clears offset bits 13 to 15, so v stays in the first
        // 8 KiB: $1C:1FD4 is followed by $1D:00F7, not $1D:20F7.
        v = (v + 0x010123) & 0x3F1FFF;
    }
}
BENCHMARK(snesAliasesOfWorkRam);

}  // namespace
