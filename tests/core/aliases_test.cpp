// Aliases of addresses and offsets in all nine maps, against the preimage found by converting
// every one of the 2^24 SNES addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/aliases.h"
#include "tests/common/test_threads.h"

namespace zarvo {
namespace {

constexpr std::uint32_t kAddressCount = 1u << 24;
constexpr std::uint32_t kNoKey = 0xFFFFFFFF;
constexpr std::uint32_t kShowsOffset = 0x80000000;  // beside a key: the PC panel shows a ROM or savestate offset
constexpr std::uint32_t kKeyMask = 0xFFFFFF;

// Sanitizer builds check the aliases of a sample of the addresses and offsets.
#ifdef ZARVO_EVERY_ADDRESS_SAMPLED
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

std::vector<std::uint32_t> listed(const AliasList& list) { return {list.address, list.address + list.count}; }

std::string text(const std::vector<std::uint32_t>& addresses) {
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0');
    for (std::uint32_t a : addresses) out << " $" << std::setw(2) << (a >> 16) << ":" << std::setw(4) << (a & 0xFFFF);
    return addresses.empty() ? " (none)" : out.str();
}

std::vector<std::uint32_t> snesAliasesOf(const MapOptions& options, std::uint32_t snes) {
    AliasList list;
    snesAliases(makeAliasMap(options), snes, list);
    return listed(list);
}
std::vector<std::uint32_t> pcAliasesOf(const MapOptions& options, std::uint32_t pc) {
    AliasList list;
    pcAliases(makeAliasMap(options), pc, list);
    return listed(list);
}

MapOptions windowMode(MapType mapType, bool header = false) { return {mapType, header, {}}; }

// Banks first to last at one offset.
std::vector<std::uint32_t> banks(std::uint32_t first, std::uint32_t last, std::uint32_t offset) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t b = first; b <= last; ++b) out.push_back((b << 16) | offset);
    return out;
}
std::vector<std::uint32_t> joined(std::vector<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(aliases, ofOffsets) {
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(pcAliasesOf(windowMode(LoRom00), 0x000000), (V{0x008000, 0x808000}));
    EXPECT_EQ(pcAliasesOf(windowMode(LoRom80), 0x000000), (V{0x008000, 0x808000}));
    EXPECT_EQ(pcAliasesOf(windowMode(HiRom), 0x008000), (V{0x008000, 0x408000, 0x808000, 0xC08000}));
    EXPECT_EQ(pcAliasesOf(windowMode(HiRom), 0x000000), (V{0x400000, 0xC00000}));
    EXPECT_EQ(pcAliasesOf(windowMode(LoRom00), 0x200000), (V{0x400000, 0x408000, 0xC00000, 0xC08000}));
    EXPECT_EQ(pcAliasesOf(windowMode(LoRom00, true), 0x000200), (V{0x008000, 0x808000}));
    EXPECT_EQ(pcAliasesOf(windowMode(LoRom00, true), 0x0001FF), V{});
    EXPECT_EQ(pcAliasesOf(windowMode(ExHiRom), 0x7E8000), (V{0x3E8000, 0xBE8000}));
    EXPECT_EQ(pcAliasesOf(windowMode(ExLoRom), 0x7F0000), V{});
    // A savestate offset gathers the work-RAM addresses, or the video-RAM word, that reach it.
    EXPECT_EQ(pcAliasesOf(windowMode(ZsnesRam), 0x000C13),
              joined({banks(0x00, 0x3F, 0x0000), banks(0x80, 0xBF, 0x0000), {0x7E0000}}));
    EXPECT_EQ(pcAliasesOf(windowMode(ZsnesRam), 0x002C13), (V{0x7E2000}));
    EXPECT_EQ(pcAliasesOf(windowMode(ZsnesVram), 0x020C13), (V{0x000000}));
    EXPECT_EQ(pcAliasesOf(windowMode(ZsnesVram), 0x020C14), (V{0x000000}));
    EXPECT_EQ(pcAliasesOf(windowMode(ZsnesVram), 0x030C13), V{});
    // SA-1 at reset: the first quarter and the first group of high banks share block 0.
    EXPECT_EQ(pcAliasesOf({Sa1, false, {}}, 0x000000), (V{0x008000, 0xC00000}));
    EXPECT_EQ(pcAliasesOf({Sa1, false, {}}, 0x400000), V{});
    EXPECT_EQ(pcAliasesOf({SuperFx, false, {}}, 0x000000), (V{0x008000, 0x400000, 0x808000, 0xC00000}));
}

TEST(aliases, ofAddresses) {
    using V = std::vector<std::uint32_t>;
    const auto systemBanks = [](std::uint32_t offset) {
        return joined({banks(0x00, 0x3F, offset), banks(0x80, 0xBF, offset)});
    };
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x808000), (V{0x008000, 0x808000}));
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x000000), joined({systemBanks(0x0000), {0x7E0000}}));
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x7E0000), joined({systemBanks(0x0000), {0x7E0000}}));
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x7F0000), (V{0x7F0000}));
    EXPECT_EQ(snesAliasesOf(windowMode(HiRom), 0x306000),
              joined({banks(0x30, 0x3F, 0x6000), banks(0xB0, 0xBF, 0x6000), banks(0x70, 0x77, 0x0000)}));
    EXPECT_EQ(snesAliasesOf(windowMode(ExLoRom), 0x708000), (V{0x708000}));
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x002100), systemBanks(0x2100));
    // Reserved and invalid addresses have none.
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x007FFF), V{});
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x002000), V{});
    EXPECT_EQ(snesAliasesOf(windowMode(LoRom00), 0x780000), V{});
    EXPECT_EQ(snesAliasesOf(windowMode(ZsnesRam), 0x008000), V{});
    EXPECT_EQ(snesAliasesOf(windowMode(ZsnesVram), 0x008000), V{});
    EXPECT_EQ(snesAliasesOf(windowMode(ZsnesVram), 0x001234), (V{0x001234}));
    // A register of the SA-1 or the GSU is itself, in every system bank.
    const MapOptions sa1{Sa1, false, {}};
    EXPECT_EQ(snesAliasesOf(sa1, 0x802201), systemBanks(0x2201));
    EXPECT_EQ(snesAliasesOf(sa1, 0x403000), (V{0x403000, 0x443000, 0x483000, 0x4C3000}));
    EXPECT_EQ(snesAliasesOf(sa1, 0x406000), (V{0x406000, 0x446000, 0x486000, 0x4C6000}));
    EXPECT_EQ(snesAliasesOf(sa1, 0x400000),
              joined({systemBanks(0x6000), {0x400000, 0x440000, 0x480000, 0x4C0000}}));
    EXPECT_EQ(snesAliasesOf(sa1, 0x3F37FF), systemBanks(0x37FF));
    EXPECT_EQ(snesAliasesOf({SuperFx, false, {}}, 0x003000), systemBanks(0x3000));
    EXPECT_EQ(snesAliasesOf({SuperFx, false, {}}, 0x006000),
              joined({systemBanks(0x6000), {0x700000, 0xF00000}}));
}

// --- every address ---------------------------------------------------------------------------

// Work in blocks of 4096 values dealt out in turn, so that every thread gets a share of the
// crowded and the empty parts of the map alike.
template <typename F>
void inParallel(F work) {
    constexpr std::uint32_t kBlock = 4096;
    const unsigned threads = std::min(16u, testing_threads::testThreads());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::uint32_t block = t * kBlock; block < kAddressCount; block += threads * kBlock)
                work(t, block, block + kBlock);
        });
    for (auto& thread : pool) thread.join();
}

// What names the thing an address reaches: the PC panel's value, or the register's own
// offset when the PC panel has none. Reserved and invalid addresses name nothing.
std::uint32_t keyValue(const MappingOutcome& o) {
    const std::string_view snes = o.snesLabel;
    if (snes == "SNES Reserved" || snes == "SNES Invalid" || snes == "SNES N/A") return kNoKey;
    return std::string_view(o.pcLabel) == "PC N/A" ? o.snesValue : o.pcValue;
}

bool sameThing(const MappingOutcome& a, const MappingOutcome& b) {
    return std::string_view(a.snesLabel) == b.snesLabel && std::string_view(a.pcLabel) == b.pcLabel;
}

// Every address is converted; their keys are sorted into buckets by a counting sort, so each
// bucket holds, in ascending order, every address whose key is one value. Within a bucket the
// labels tell the things apart. Each address's aliases must be its thing's addresses, and
// each offset's aliases the addresses whose PC panel shows that offset.
void expectAliasesAreThePreimage(const MapOptions& options) {
    const AliasMap map = makeAliasMap(options);
    const bool savestate = options.map == ZsnesRam || options.map == ZsnesVram;
    const std::string_view offsetLabel = savestate ? "ZSNES ZST" : "PC File Address";

    std::vector<std::uint32_t> key(kAddressCount);
    std::vector<std::string> failures(16);
    inParallel([&](unsigned t, std::uint32_t begin, std::uint32_t end) {
        AliasList list;
        for (std::uint32_t a = begin; a < end; ++a) {
            const MappingOutcome outcome = mapSnesToPc(a, options);
            key[a] = keyValue(outcome);
            if (key[a] != kNoKey && outcome.pcLabel == offsetLabel) key[a] |= kShowsOffset;
            if (key[a] != kNoKey || (kSampled && a % 61 != 0)) continue;
            snesAliases(map, a, list);
            if (list.count != 0 && failures[t].empty())
                failures[t] = "reserved " + text({a}) + " has aliases" + text(listed(list));
        }
    });

    // Bucket start for each key value; the addresses of each bucket in ascending order.
    // The offsets some address reaches: both bytes of a video-RAM word reach it.
    const std::uint32_t bytesEach = options.map == ZsnesVram ? 2 : 1;
    std::vector<std::uint32_t> start(kAddressCount + 1, 0);
    std::vector<std::uint8_t> reached(kAddressCount + 1, 0);
    for (std::uint32_t a = 0; a < kAddressCount; ++a) {
        if (key[a] == kNoKey) continue;
        ++start[(key[a] & kKeyMask) + 1];
        if (key[a] & kShowsOffset) std::fill_n(&reached[key[a] & kKeyMask], bytesEach, 1);
    }
    for (std::uint32_t v = 0; v < kAddressCount; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> members(start[kAddressCount]);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t a = 0; a < kAddressCount; ++a)
            if (key[a] != kNoKey) members[next[key[a] & kKeyMask]++] = a;
    }

    inParallel([&](unsigned t, std::uint32_t begin, std::uint32_t end) {
        std::string& failure = failures[t];
        AliasList list;
        std::vector<MappingOutcome> outcomes;
        std::vector<std::uint32_t> thing, offsetPreimage;
        for (std::uint32_t v = begin; v < end && failure.empty(); ++v) {
            const std::uint32_t* first = members.data() + start[v];
            const std::uint32_t* last = members.data() + start[v + 1];
            if (first == last || (kSampled && v % 97 != 0)) continue;
            outcomes.clear();
            for (const std::uint32_t* m = first; m != last; ++m) outcomes.push_back(mapSnesToPc(*m, options));

            for (std::size_t i = 0; i < outcomes.size() && failure.empty(); ++i) {
                thing.clear();
                for (std::size_t j = 0; j < outcomes.size(); ++j)
                    if (sameThing(outcomes[i], outcomes[j])) thing.push_back(first[j]);
                snesAliases(map, first[i], list);
                if (listed(list) != thing)
                    failure = "aliases of" + text({first[i]}) + ":" + text(listed(list)) + ", expected" + text(thing);
            }
            offsetPreimage.clear();
            for (std::size_t i = 0; i < outcomes.size(); ++i)
                if (outcomes[i].pcLabel == offsetLabel) offsetPreimage.push_back(first[i]);
            if (offsetPreimage.empty() || !failure.empty()) continue;
            for (std::uint32_t pc = v; pc < v + bytesEach; ++pc) {
                pcAliases(map, pc, list);
                if (listed(list) != offsetPreimage) {
                    std::ostringstream out;
                    out << "aliases of offset " << std::hex << pc << ":" << text(listed(list)) << ", expected"
                        << text(offsetPreimage);
                    failure = out.str();
                }
            }
        }
    });
    // No SNES address converts to the offsets left: they have none.
    inParallel([&](unsigned t, std::uint32_t begin, std::uint32_t end) {
        AliasList list;
        for (std::uint32_t pc = begin; pc < end && failures[t].empty(); ++pc) {
            if (reached[pc] || (kSampled && pc % 61 != 0)) continue;
            pcAliases(map, pc, list);
            if (list.count != 0) {
                std::ostringstream out;
                out << "offset " << std::hex << pc << " no address reaches has" << text(listed(list));
                failures[t] = out.str();
            }
        }
    });
    for (const std::string& f : failures) EXPECT_EQ(f, "");
}

// One test a map, so that each runs on its own.
TEST(aliasesOfEveryAddress, loRom00) { expectAliasesAreThePreimage(windowMode(LoRom00)); }
TEST(aliasesOfEveryAddress, loRom00Header) { expectAliasesAreThePreimage(windowMode(LoRom00, true)); }
TEST(aliasesOfEveryAddress, loRom80) { expectAliasesAreThePreimage(windowMode(LoRom80)); }
TEST(aliasesOfEveryAddress, loRom80Header) { expectAliasesAreThePreimage(windowMode(LoRom80, true)); }
TEST(aliasesOfEveryAddress, hiRom) { expectAliasesAreThePreimage(windowMode(HiRom)); }
TEST(aliasesOfEveryAddress, hiRomHeader) { expectAliasesAreThePreimage(windowMode(HiRom, true)); }
TEST(aliasesOfEveryAddress, exLoRom) { expectAliasesAreThePreimage(windowMode(ExLoRom)); }
TEST(aliasesOfEveryAddress, exLoRomHeader) { expectAliasesAreThePreimage(windowMode(ExLoRom, true)); }
TEST(aliasesOfEveryAddress, exHiRom) { expectAliasesAreThePreimage(windowMode(ExHiRom)); }
TEST(aliasesOfEveryAddress, exHiRomHeader) { expectAliasesAreThePreimage(windowMode(ExHiRom, true)); }
TEST(aliasesOfEveryAddress, zsnesRam) { expectAliasesAreThePreimage(windowMode(ZsnesRam)); }
TEST(aliasesOfEveryAddress, zsnesRamHeader) { expectAliasesAreThePreimage(windowMode(ZsnesRam, true)); }
TEST(aliasesOfEveryAddress, zsnesVram) { expectAliasesAreThePreimage(windowMode(ZsnesVram)); }
TEST(aliasesOfEveryAddress, zsnesVramHeader) { expectAliasesAreThePreimage(windowMode(ZsnesVram, true)); }
TEST(aliasesOfEveryAddress, sa1) { expectAliasesAreThePreimage({Sa1, false, {}}); }
TEST(aliasesOfEveryAddress, sa1Header) { expectAliasesAreThePreimage({Sa1, true, {}}); }
TEST(aliasesOfEveryAddress, sa1Cxb84) {
    expectAliasesAreThePreimage({Sa1, false, Sa1Registers{{0x84, 0x01, 0x02, 0x03}, 0x00}});
}
// Every quarter and every group of high banks on block 0, the window on the last block of BW-RAM.
TEST(aliasesOfEveryAddress, sa1OneBlockHeader) {
    expectAliasesAreThePreimage({Sa1, true, Sa1Registers{{0x80, 0x80, 0x88, 0x80}, 0x1F}});
}
// The quarters on their own blocks, the high banks on blocks 5, 6, 7 and 0.
TEST(aliasesOfEveryAddress, sa1HighBanksElsewhere) {
    expectAliasesAreThePreimage({Sa1, false, Sa1Registers{{0x05, 0x06, 0x07, 0x00}, 0x05}});
}
TEST(aliasesOfEveryAddress, superFx) { expectAliasesAreThePreimage({SuperFx, false, {}}); }
TEST(aliasesOfEveryAddress, superFxHeader) { expectAliasesAreThePreimage({SuperFx, true, {}}); }

}  // namespace
}  // namespace zarvo
