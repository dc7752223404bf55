// Fuzzes the map-type detection over arbitrary file contents and sizes, in memory and through real files.
//
// Input: a 32-bit file size, a 24-bit size for the real file, then the contents. In memory the
// contents repeat to fill the size, so that small inputs reach both header locations; the
// decision must read only the header fields and follow the header rules. The real file holds
// the contents, stretched with zeros to its size where that is larger, and must detect exactly
// as the same image in memory does.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "rom/detect.h"
#include "rom/header_facts.h"
#include "rom/rom_file.h"

namespace {

using namespace zarvo;

std::string g_romPath;

// The header rules: the copier header from bit 9 of the size, the LoROM location before the
// HiROM one, a pair passes when its OR is $FFFF, then the map-mode byte and the ROM size.
DetectionResult referenceDecision(std::uint32_t size, const RomWordReader& readWord) {
    DetectionResult expected;
    const std::uint32_t h = size & 0x200;
    expected.copierHeader = h == 0x200;
    const std::uint32_t romSize = size - h;
    for (const std::uint32_t base : {0x7FC0u, 0xFFC0u}) {
        if ((readWord(h + base + 0x1E) | readWord(h + base + 0x1C)) != 0xFFFF) continue;
        const unsigned m = readWord(h + base + 0x15) & 0xFF;
        const bool large = romSize > 0x400000;
        if ((m & 0x0F) == 5) expected.mapType = ExHiRom;
        else if ((m & 0x0F) == 3) expected.mapType = HiRom;
        else if ((m & 1) == 0 && large) expected.mapType = ExLoRom;
        else if ((m & 1) == 0) expected.mapType = (m >> 4) >= 3 ? LoRom80 : LoRom00;
        else expected.mapType = large ? ExHiRom : HiRom;
        break;
    }
    return expected;
}

// A file image: the contents, then zeros up to the size, or the contents over and over.
struct Image {
    const std::vector<std::uint8_t>& contents;
    std::uint32_t size;
    bool repeat;

    std::uint8_t byte(std::uint64_t at) const {
        if (at >= size || contents.empty()) return 0;
        if (at < contents.size()) return contents[at];
        return repeat ? contents[at % contents.size()] : 0;
    }
    std::uint16_t word(std::uint32_t at) const {
        return static_cast<std::uint16_t>(byte(at) | byte(static_cast<std::uint64_t>(at) + 1) << 8);
    }
};

void checkDecisionInMemory(std::uint32_t size, const std::vector<std::uint8_t>& contents) {
    const Image image{contents, size, true};
    std::vector<std::uint32_t> reads;
    const DetectionResult result = decideMapType(size, [&](std::uint32_t at) {
        reads.push_back(at);
        return image.word(at);
    });

    const std::uint32_t h = size & 0x200;
    const std::uint32_t lo = h + 0x7FC0, hi = h + 0xFFC0;
    const auto pair = [](std::uint32_t base) { return std::vector<std::uint32_t>{base + 0x1E, base + 0x1C}; };
    const bool loPasses = (image.word(lo + 0x1E) | image.word(lo + 0x1C)) == 0xFFFF;
    const bool hiPasses = (image.word(hi + 0x1E) | image.word(hi + 0x1C)) == 0xFFFF;
    // Exactly these reads: each location's pair in turn, the map mode of the one that passed.
    std::vector<std::uint32_t> named = pair(lo);
    if (loPasses) {
        named.push_back(lo + 0x15);
    } else {
        for (std::uint32_t at : pair(hi)) named.push_back(at);
        if (hiPasses) named.push_back(hi + 0x15);
    }
    std::vector<std::uint32_t> sortedReads = reads, sortedNamed = named;
    std::sort(sortedReads.begin(), sortedReads.end());
    std::sort(sortedNamed.begin(), sortedNamed.end());
    FUZZ_CHECK(sortedReads == sortedNamed, "size %08X: %zu reads, %zu named offsets", size, reads.size(),
               named.size());
    // The map-mode byte is read last, from the location that passed.
    if (loPasses || hiPasses) FUZZ_CHECK(reads.back() == named.back(), "map mode read at %08X", reads.back());

    const DetectionResult expected = referenceDecision(size, [&](std::uint32_t at) { return image.word(at); });
    FUZZ_CHECK(result.copierHeader == expected.copierHeader, "size %08X: copier header %d", size,
               result.copierHeader);
    FUZZ_CHECK(result.mapType == expected.mapType, "size %08X: map %d, the header rules give %d", size,
               result.mapType ? static_cast<int>(*result.mapType) : -1,
               expected.mapType ? static_cast<int>(*expected.mapType) : -1);
}

// The sum of the image as the console sees it, the expansion built out in full.
std::vector<std::uint8_t> expandedImage(const Image& image, std::uint32_t from, std::uint32_t size) {
    std::vector<std::uint8_t> out;
    const bool powerOfTwo = (size & (size - 1)) == 0;
    std::uint32_t lower = 1;
    while (!powerOfTwo && lower * 2 < size) lower *= 2;
    if (powerOfTwo) lower = size;
    for (std::uint32_t i = 0; i < lower; ++i) out.push_back(image.byte(from + i));
    if (powerOfTwo) return out;
    const std::vector<std::uint8_t> rest = expandedImage(image, from + lower, size - lower);
    while (out.size() < 2 * lower) out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// What the header facts must say of the file: the window's decision, the header where it found
// the valid pair, and for images small enough to expand here, the checksum's verdict.
void checkHeaderFacts(RomFile& reader, const Image& image, const DetectionResult& detected) {
    CartridgeFacts facts;
    FUZZ_CHECK(inspectRom(reader, facts), "a readable file failed its inspection");
    FUZZ_CHECK(facts.fileSize == image.size && facts.detection.copierHeader == detected.copierHeader &&
                   facts.detection.mapType == detected.mapType,
               "the inspection decides otherwise than the detection (%u bytes)", image.size);
    FUZZ_CHECK(facts.header.has_value() == detected.mapType.has_value(), "header facts without a map, or no facts");
    if (!facts.header) return;
    const std::uint32_t h = image.size & 0x200;
    const bool lo = (image.word(h + 0x7FDE) | image.word(h + 0x7FDC)) == 0xFFFF;
    // An ExHiROM image keeps the console's header in its second 4 MiB when a pair passes there.
    const bool exHi = detected.mapType == ExHiRom && (image.word(h + 0x40FFDE) | image.word(h + 0x40FFDC)) == 0xFFFF;
    const std::uint32_t base = h + (exHi ? 0x40FFC0 : lo ? 0x7FC0 : 0xFFC0);
    FUZZ_CHECK(facts.header->offset == base, "header read at %X, the pair passed at %X", facts.header->offset, base);
    FUZZ_CHECK(facts.header->mapMode == image.byte(base + 0x15) && facts.header->checksum == image.word(base + 0x1E) &&
                   facts.header->chipSubtype == image.byte(base - 1),
               "header fields not those at %X", base);
    if (image.size > (1u << 20)) return;
    const std::vector<std::uint8_t> expanded = expandedImage(image, h, image.size - h);
    std::uint32_t sum = 0;
    for (std::uint8_t b : expanded) sum += b;
    FUZZ_CHECK(facts.checksumValid == (static_cast<std::uint16_t>(sum) == facts.header->checksum),
               "checksum verdict %d for a sum of %04X and a checksum of %04X (%u bytes)", facts.checksumValid,
               sum & 0xFFFF, facts.header->checksum, image.size);
}

void checkRealFile(std::uint32_t size, const std::vector<std::uint8_t>& contents,
                   const std::vector<std::uint32_t>& probes) {
    const int fd = ::open(g_romPath.c_str(), O_WRONLY | O_TRUNC);
    FUZZ_CHECK(fd >= 0, "cannot rewrite %s", g_romPath.c_str());
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        FUZZ_CHECK(n > 0, "cannot write %s", g_romPath.c_str());
        done += static_cast<std::size_t>(n);
    }
    // A larger size leaves a hole of zeros behind the contents.
    const std::uint32_t fileSize = std::max<std::uint32_t>(size, static_cast<std::uint32_t>(contents.size()));
    FUZZ_CHECK(::ftruncate(fd, fileSize) == 0, "cannot size %s", g_romPath.c_str());
    ::close(fd);

    const Image image{contents, fileSize, false};
    RomFile reader;
    FUZZ_CHECK(reader.open(g_romPath.c_str()), "a regular file did not open");
    FUZZ_CHECK(reader.size() == fileSize, "size %llu, the file has %u", static_cast<unsigned long long>(reader.size()), fileSize);
    for (const std::uint32_t at : probes)
        FUZZ_CHECK(readWord(reader, at) == image.word(at), "word at %08X of a %u-byte file", at, fileSize);
    const DetectionResult fromFile = detectRom(reader);
    checkHeaderFacts(reader, image, fromFile);
    FUZZ_CHECK(reader.close(), "the open file did not close");
    const DetectionResult inMemory = decideMapType(fileSize, [&](std::uint32_t at) { return image.word(at); });
    FUZZ_CHECK(fromFile.copierHeader == inMemory.copierHeader && fromFile.mapType == inMemory.mapType,
               "the file and the same image in memory detect differently (%u bytes)", fileSize);
    FUZZ_CHECK(readWord(reader, 0) == 0 && reader.size() == 0 && !reader.close(), "the closed file still answers");
}

void removeRomFile() { ::unlink(g_romPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo-fuzz-rom-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0, "cannot create %s", pattern.c_str());
    ::close(fd);
    g_romPath = pattern;
    std::atexit(removeRomFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint32_t memorySize = in.ConsumeIntegral<std::uint32_t>();
    // Up to 16 MiB: past the 4 MiB that separates the plain maps from the extended ones.
    const std::uint32_t fileSize = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF;
    std::vector<std::uint32_t> probes;
    const int probeCount = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < probeCount; ++i) probes.push_back(in.ConsumeIntegral<std::uint32_t>());
    const std::vector<std::uint8_t> contents = in.ConsumeRemainingBytes<std::uint8_t>();

    checkDecisionInMemory(memorySize, contents);
    checkRealFile(fileSize, contents, probes);
    return 0;
}
