// The labels of some files by place, for naming any converted address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"

namespace zarvo::labels {

class LabelIndex {
public:
    // Takes every label that has a place in the map; each other label, and each label at a
    // place that an earlier label of another name has, is a problem. Lines of memory types
    // beyond the SNES CPU's and comments without a label name nothing and are passed over.
    LabelIndex(const std::vector<Label>& labels, const AddressMap& map, std::vector<Problem>& problems);

    struct Found {
        std::string_view name;
        std::uint32_t distance = 0;  // how far the place is above the label
    };
    // The label at the place, or else the nearest one below it in the same area.
    std::optional<Found> find(Place place) const;
    // The same for the place a conversion reaches, its ROM offsets less the copier header when
    // copierHeader is set; nothing for an outcome that reaches no place.
    std::optional<Found> find(const MappingOutcome& outcome, bool copierHeader) const;

    bool empty() const { return names_.empty(); }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t name;
    };
    std::vector<Entry> areas_[kAreaCount];
    std::vector<std::string> names_;
};

// "+$12", how a place's distance above its label follows the name; nothing for 0. Writes at
// most kDistanceTextMax bytes and gives their end.
inline constexpr std::size_t kDistanceTextMax = 10;
inline char* putDistance(char* out, std::uint32_t distance) {
    if (distance == 0) return out;
    constexpr char kDigits[] = "0123456789ABCDEF";
    *out++ = '+';
    *out++ = '$';
    int digits = 1;
    while (digits < 8 && (distance >> (4 * digits)) != 0) ++digits;
    while (digits > 0) *out++ = kDigits[(distance >> (4 * --digits)) & 0xF];
    return out;
}

}  // namespace zarvo::labels
