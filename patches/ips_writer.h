// One-byte changes written as an IPS patch, around the one offset an IPS record cannot start at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvo::patches {

// A record that starts at $454F46 would begin with the bytes of "EOF", the end marker; such a
// change goes into a record from the byte before, which then keeps the value it has.
inline constexpr std::uint32_t kIpsEndMarkerOffset = 0x454F46;
// IPS offsets are 3 bytes.
inline constexpr std::uint32_t kIpsOffsetLimit = 0x1000000;

struct ByteChange {
    std::uint32_t offset = 0;
    std::uint8_t value = 0;
};

enum class IpsWriteProblem : std::uint8_t {
    None,
    OffsetTooLarge,      // beyond a 3-byte offset
    EndMarkerOffset,     // at $454F46, and the byte before it is not known
};

struct IpsWriteResult {
    IpsWriteProblem problem = IpsWriteProblem::None;
    std::size_t change = 0;  // the index of the change that cannot be written

    bool ok() const { return problem == IpsWriteProblem::None; }
};

// "PATCH", one record per change in the order given (a later change of the same byte wins, as
// when the patch is applied), "EOF". A change at $454F46 is written from $454F45 with the value
// an earlier change gave that byte, or else byteBeforeEndMarker: the file's own byte there.
IpsWriteResult writeIpsPatch(std::span<const ByteChange> changes, std::optional<std::uint8_t> byteBeforeEndMarker,
                             std::vector<std::uint8_t>& patch);

}  // namespace zarvo::patches
