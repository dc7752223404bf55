// The labels of some files by place, for naming any converted address.
#include "labels/label_index.h"

#include <algorithm>

#include "labels/names.h"
#include "labels/text.h"

namespace zarvo::labels {

// Places the named labels of some files in one sorted list per area and answers lookups from those
// lists. The constructor does all the work: it finds each label's place, sorts by place, keeps the
// first label read at each one and fits its name for display. The lists and the names then stay as
// they are, and both find overloads only read them, the second after turning a conversion's
// outcome into a place.
LabelIndex::LabelIndex(const std::vector<Label>& labels, const AddressMap& map, std::vector<Problem>& problems) {
    struct Taken {
        Place place;
        std::uint32_t label;
    };
    std::vector<Taken> taken;
    taken.reserve(labels.size());
    for (std::uint32_t i = 0; i < labels.size(); ++i) {
        const Label& label = labels[i];
        if (!label.foreignLine.empty() || label.name.empty()) continue;
        if (!label.cpu) {
            // An .mlb offset already is a place, so it goes in without being checked against the
            // map.
            taken.push_back({{label.area, label.address}, i});
        } else if (const auto place = map.placeOf(label.address)) {
            taken.push_back({*place, i});
        } else {
            problems.push_back({label.source, label.line,
                                text::cpuText(label.address) + " has no ROM, RAM or register behind it in this map"});
        }
    }
    // The sort must be stable: labels at one place stay in reading order, which decides whose name
    // is kept.
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
        return a.place.area != b.place.area ? a.place.area < b.place.area : a.place.offset < b.place.offset;
    });

    names_.reserve(taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
        const Taken& t = taken[k];
        const Label& label = labels[t.label];
        std::string name = fittedName(label.name, NameRule::Shown);
        auto& area = areas_[static_cast<int>(t.place.area)];
        if (k > 0 && taken[k - 1].place == t.place) {
            // The first label read at a place names it; another name there is a problem.
            const std::string& first = names_[area.back().name];
            // Fitted names are compared, so two names that differ only in characters shown as "_"
            // are no conflict.
            if (name != first) {
                const Label& firstLabel = labels[taken[k - 1].label];
                problems.push_back({label.source, label.line,
                                    text::placeText(t.place) + " already has the label " + text::quoted(first),
                                    firstLabel.source, firstLabel.line});
            }
            // Later labels at the place compare with the first, which stays in taken[k].
            taken[k].label = taken[k - 1].label;
            continue;
        }
        // Entries arrive in rising offset order, one per place, as the binary search in find
        // needs.
        area.push_back({t.place.offset, static_cast<std::uint32_t>(names_.size())});
        names_.push_back(std::move(name));
    }
}

std::optional<LabelIndex::Found> LabelIndex::find(Place place) const {
    const auto& area = areas_[static_cast<int>(place.area)];
    const auto above = std::upper_bound(area.begin(), area.end(), place.offset,
                                        [](std::uint32_t offset, const Entry& e) { return offset < e.offset; });
    // With labels at $100 and $180, offset $192 gives the one at $180 and distance $12; offset $FF
    // lies below both and gives nothing.
    if (above == area.begin()) return std::nullopt;
    const Entry& entry = *(above - 1);
    return Found{names_[entry.name], place.offset - entry.offset};
}

std::optional<LabelIndex::Found> LabelIndex::find(const MappingOutcome& outcome, bool copierHeader) const {
    const auto place = placeOf(outcome, copierHeader);
    return place ? find(*place) : std::nullopt;
}

}  // namespace zarvo::labels
