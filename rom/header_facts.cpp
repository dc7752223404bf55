// Reading the facts of a ROM image's internal header, and the checksum of the whole image.
#include "rom/header_facts.h"

#include <bit>
#include <iterator>
#include <vector>

#include "rom/internal_header.h"

namespace zarvo {
namespace {

using namespace header;

// JIS X 0201 katakana, $A1-$DF, are the halfwidth forms from U+FF61 on.
constexpr std::uint8_t kFirstKatakana = 0xA1;
constexpr std::uint8_t kLastKatakana = 0xDF;
constexpr char32_t kHalfwidthIdeographicFullStop = 0xFF61;

// A size code counts kibibytes as a power of two; past 53 the size no longer fits 64 bits.
constexpr std::uint8_t kLargestSizeCode = 53;

// Cartridge type: a low nibble of 3 to 6 means a coprocessor, named by the high nibble.
constexpr const char* kCoprocessorBoards[] = {"ROM+%", "ROM+%+RAM", "ROM+%+RAM+battery", "ROM+%+battery"};
constexpr const char* kCoprocessors[] = {"DSP", "Super FX", "OBC1", "SA-1", "S-DD1", "S-RTC"};
constexpr std::uint8_t kSuperFxNibble = 0x1;
constexpr std::uint8_t kSa1Nibble = 0x3;
constexpr std::uint8_t kOtherNibble = 0xE;
constexpr std::uint8_t kCustomNibble = 0xF;  // the byte before the header names the chip

constexpr const char* kRegions[] = {
    "Japan",  "USA",     "Europe", "Sweden",    "Finland",   "Denmark", "France",        "Netherlands", "Spain",
    "Germany", "Italy", "China",  "Indonesia", "Korea",     "International", "Canada", "Brazil", "Australia",
};

constexpr std::size_t kReadBlock = 1024 * 1024;

std::string unknown(std::uint8_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("unknown ($") + kHex[value >> 4] + kHex[value & 0xF] + ")";
}

void putUtf8(std::string& out, char32_t c) {  // three bytes: the halfwidth forms lie below U+10000
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

bool hasCoprocessor(std::uint8_t cartridgeType) {
    const std::uint8_t board = cartridgeType & 0x0F;
    return board >= 3 && board <= 6;
}

// The sum of n bytes modulo 2^16, in 32 sums of 16 bits that wrap as the whole does: a loop
// of a fixed length over them is one that the compiler does in vector registers.
std::uint16_t byteSum(const std::uint8_t* bytes, std::size_t n) {
    constexpr std::size_t kLanes = 32;
    std::uint16_t lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = static_cast<std::uint16_t>(lanes[lane] + bytes[i + lane]);
    std::uint16_t sum = 0;
    for (; i < n; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    for (const std::uint16_t lane : lanes) sum = static_cast<std::uint16_t>(sum + lane);
    return sum;
}

// Sums of an image, a block at a time; the first short read ends it. The checksum keeps the
// low 16 bits of the sum, so every sum here is taken modulo 2^16 and may wrap.
class ImageSum {
public:
    explicit ImageSum(RomImage& image) : image_(image), buffer_(kReadBlock) {}

    bool plain(std::uint64_t offset, std::uint64_t size, std::uint64_t& sum) {
        while (size > 0) {
            const std::size_t n = size < kReadBlock ? static_cast<std::size_t>(size) : kReadBlock;
            if (image_.readBytes(offset, buffer_.data(), n) != n) return false;
            sum += byteSum(buffer_.data(), n);
            offset += n;
            size -= n;
        }
        return true;
    }

    // The sum of a part as it fills a power of two, and that power of two.
    bool mirrored(std::uint64_t offset, std::uint64_t size, std::uint64_t& sum, std::uint64_t& filled) {
        if (std::has_single_bit(size)) {
            filled = size;
            return plain(offset, size, sum);
        }
        const std::uint64_t lower = std::bit_floor(size);
        std::uint64_t lowerSum = 0, restSum = 0, restFilled = 0;
        if (!plain(offset, lower, lowerSum) || !mirrored(offset + lower, size - lower, restSum, restFilled))
            return false;
        sum += lowerSum + restSum * (lower / restFilled);
        filled = 2 * lower;
        return true;
    }

private:
    RomImage& image_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

HeaderFields headerFields(const std::uint8_t* bytes, std::uint8_t byteBefore, std::uint32_t offset) {
    HeaderFields f;
    f.offset = offset;
    for (std::size_t i = 0; i < kTitleSize; ++i) f.title[i] = bytes[kTitle + i];
    f.mapMode = bytes[kMapMode];
    f.cartridgeType = bytes[kCartridgeType];
    f.romSizeCode = bytes[kRomSize];
    f.sramSizeCode = bytes[kSramSize];
    f.country = bytes[kCountry];
    f.developer = bytes[kDeveloper];
    f.version = bytes[kVersion];
    f.complement = static_cast<std::uint16_t>(bytes[kComplement] | bytes[kComplement + 1] << 8);
    f.checksum = static_cast<std::uint16_t>(bytes[kChecksum] | bytes[kChecksum + 1] << 8);
    f.chipSubtype = byteBefore;
    return f;
}

std::string headerTitle(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0')) --n;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x20 && b <= 0x7E)
            out += static_cast<char>(b);
        else if (b >= kFirstKatakana && b <= kLastKatakana)
            putUtf8(out, kHalfwidthIdeographicFullStop + (b - kFirstKatakana));
        else
            out += '?';
    }
    return out;
}

std::string chipName(std::uint8_t cartridgeType, std::uint8_t chipSubtype) {
    switch (cartridgeType) {
    case 0x00: return "ROM";
    case 0x01: return "ROM+RAM";
    case 0x02: return "ROM+RAM+battery";
    default: break;
    }
    if (!hasCoprocessor(cartridgeType)) return unknown(cartridgeType);

    const std::uint8_t nibble = cartridgeType >> 4;
    std::string chip;
    if (nibble < std::size(kCoprocessors)) {
        chip = kCoprocessors[nibble];
    } else if (nibble == kOtherNibble) {
        chip = "other";
    } else if (nibble == kCustomNibble) {
        switch (chipSubtype) {
        case 0x00: chip = "SPC7110"; break;
        case 0x01: chip = "ST010/ST011"; break;
        case 0x02: chip = "ST018"; break;
        case 0x10: chip = "CX4"; break;
        default: chip = "custom"; break;
        }
    } else {
        return unknown(cartridgeType);
    }
    std::string board = kCoprocessorBoards[(cartridgeType & 0x0F) - 3];
    return board.replace(board.find('%'), 1, chip);
}

std::string regionName(std::uint8_t country) {
    if (country < std::size(kRegions)) return kRegions[country];
    return unknown(country);
}

std::optional<std::uint64_t> romSizeBytes(std::uint8_t code) {
    if (code > kLargestSizeCode) return std::nullopt;
    return std::uint64_t{1024} << code;
}

std::optional<std::uint64_t> sramSizeBytes(std::uint8_t code) {
    if (code == 0) return 0;
    return romSizeBytes(code);
}

MapType suggestedMap(std::uint8_t cartridgeType, MapType windowMode) {
    if (hasCoprocessor(cartridgeType)) {
        if ((cartridgeType >> 4) == kSa1Nibble) return Sa1;
        if ((cartridgeType >> 4) == kSuperFxNibble) return SuperFx;
    }
    return windowMode;
}

std::optional<std::uint16_t> romImageChecksum(RomImage& rom, std::uint64_t start, std::uint64_t romSize) {
    if (romSize == 0) return 0;
    ImageSum image(rom);
    std::uint64_t sum = 0, filled = 0;
    if (!image.mirrored(start, romSize, sum, filled)) return std::nullopt;
    return static_cast<std::uint16_t>(sum);
}

std::uint32_t factsHeaderOffset(const DetectionResult& detection, RomWordReader readWord) {
    const std::uint32_t copierHeader = detection.copierHeader ? kCopierHeaderSize : 0;
    if (detection.mapType == ExHiRom && checksumPairPasses(readWord, copierHeader + kExHiRomBase))
        return copierHeader + kExHiRomBase;
    return detection.headerOffset;
}

bool inspectRom(RomImage& image, CartridgeFacts& facts) {
    facts = {};
    facts.fileSize = image.size();
    facts.detection = detectRom(image);
    if (image.error() != 0) return false;
    if (!facts.detection.mapType) return true;

    // Bytes past the end of the file read as 0, as the detection reads them.
    const std::uint32_t offset =
        factsHeaderOffset(facts.detection, [&image](std::uint32_t at) { return readWord(image, at); });
    std::uint8_t bytes[1 + kSize] = {};
    image.readBytes(offset - 1, bytes, sizeof bytes);
    if (image.error() != 0) return false;
    facts.header = headerFields(bytes + 1, bytes[0], offset);
    facts.suggestedMap = suggestedMap(facts.header->cartridgeType, *facts.detection.mapType);
    if (facts.fileSize > kLargestSummedFile) return true;

    const std::uint64_t copierHeader = facts.detection.copierHeader ? kCopierHeaderSize : 0;
    const auto sum = romImageChecksum(image, copierHeader, facts.fileSize - copierHeader);
    if (!sum) return false;
    facts.checksumChecked = true;
    facts.imageChecksum = *sum;
    facts.checksumValid = *sum == facts.header->checksum;
    return true;
}

}  // namespace zarvo
