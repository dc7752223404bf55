// IPS records of one byte (two around the end marker's offset).
#include "patches/ips_writer.h"


namespace zarvo::patches {

namespace {

// Turns one-byte changes into IPS records between the magic and the end marker. writeIpsPatch
// walks the changes in order, remembers the latest value for the byte before the marker's offset,
// and has putRecord append each record with its offset and size in big-endian order.
void putRecord(std::vector<std::uint8_t>& patch, std::uint32_t offset, std::span<const std::uint8_t> data) {
    const std::uint8_t head[] = {static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 8),
                                 static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(data.size() >> 8),
                                 static_cast<std::uint8_t>(data.size())};
    patch.insert(patch.end(), std::begin(head), std::end(head));
    patch.insert(patch.end(), data.begin(), data.end());
}

}  // namespace

IpsWriteResult writeIpsPatch(std::span<const ByteChange> changes, std::optional<std::uint8_t> byteBeforeEndMarker,
                             std::vector<std::uint8_t>& patch) {
    patch.assign({'P', 'A', 'T', 'C', 'H'});
    std::optional<std::uint8_t> before = byteBeforeEndMarker;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const ByteChange& c = changes[i];
        // A failure leaves patch with the records so far and no end marker.
        if (c.offset >= kIpsOffsetLimit) return {IpsWriteProblem::OffsetTooLarge, i};
        // Noted before the record is written, so 12 at $454F45 followed by 34 at $454F46 gives a
        // second record at $454F45 holding 12 34.
        if (c.offset == kIpsEndMarkerOffset - 1) before = c.value;
        if (c.offset != kIpsEndMarkerOffset) {
            putRecord(patch, c.offset, std::span(&c.value, 1));
            continue;
        }
        if (!before) return {IpsWriteProblem::EndMarkerOffset, i};
        const std::uint8_t pair[] = {*before, c.value};
        putRecord(patch, kIpsEndMarkerOffset - 1, pair);
    }
    patch.insert(patch.end(), {'E', 'O', 'F'});
    return {};
}

}  // namespace zarvo::patches
