// Writing labels in any of the four formats, converted to the format's addresses.
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "labels/label_file.h"
#include "labels/names.h"
#include "labels/text.h"

namespace zarvo::labels {

namespace {

using namespace text;

std::string_view formatTitle(Format format) {
    switch (format) {
    case Format::Wla: return "WLA-DX";
    case Format::Nocash: return "no$sns";
    case Format::Mlb: return ".mlb";
    case Format::Asar: return "asar";
    }
    return "";
}

// A label as it will be written: where in the target's addresses, and its fitted name.
struct Carried {
    bool kept = false;
    // An .mlb target: the area above bit 32 and the offset below; otherwise the CPU address.
    std::uint64_t at = 0;
    std::uint32_t end = 0;
    std::string name;
};

std::uint64_t mlbKey(Area area, std::uint32_t offset) { return (std::uint64_t{static_cast<std::uint8_t>(area)} << 32) | offset; }
Place placeOfKey(std::uint64_t key) { return {static_cast<Area>(key >> 32), static_cast<std::uint32_t>(key)}; }

class Writer {
public:
    Writer(const std::vector<Label>& labels, const AddressMap& map, const Target& target, std::vector<Problem>& problems)
        : labels_(labels), map_(map), target_(target), rule_(nameRuleOf(target.format)), problems_(problems) {}

    void carry();
    void dropRepeats();
    void write(std::string& text) const;

private:
    bool toMlb() const { return target_.format == Format::Mlb; }
    void problem(const Label& label, std::string reason) {
        problems_.push_back({label.source, label.line, std::move(reason)});
    }
    void conflict(std::size_t later, std::size_t first, std::string reason) {
        problems_.push_back({labels_[later].source, labels_[later].line, std::move(reason), labels_[first].source,
                             labels_[first].line});
        carried_[later].kept = false;
    }
    bool carryAddress(const Label& label, Carried& c);
    std::string where(const Carried& c) const { return toMlb() ? placeText(placeOfKey(c.at)) : cpuText(static_cast<std::uint32_t>(c.at)); }
    bool foreign(std::size_t i) const { return !labels_[i].foreignLine.empty(); }
    bool sameLabel(std::uint32_t a, std::uint32_t b) const;

    void writeMlb(std::string& text, const Label& label, const Carried& c) const;
    void writeCpu(std::string& text, const Label& label, const Carried& c) const;

    const std::vector<Label>& labels_;
    const AddressMap& map_;
    const Target& target_;
    const NameRule rule_;
    std::vector<Problem>& problems_;
    std::vector<Carried> carried_;
};

bool Writer::carryAddress(const Label& label, Carried& c) {
    if (toMlb()) {
        if (!label.cpu) {
            c.at = mlbKey(label.area, label.address);
            c.end = label.end;
            return true;
        }
        const auto place = map_.placeOf(label.address);
        if (!place) {
            problem(label, cpuText(label.address) + " has no ROM, RAM or register behind it in this map");
            return false;
        }
        if (!mlbTypeOf(place->area)) {
            problem(label, cpuText(label.address) + " is " + placeText(*place) + ", which .mlb files have no memory type for");
            return false;
        }
        c.at = mlbKey(place->area, place->offset);
        c.end = place->offset;
        return true;
    }
    if (label.cpu) {
        c.at = c.end = label.address;
        return true;
    }
    const Place start{label.area, label.address};
    const auto address = map_.cpuAddressOf(start, target_.romMirror);
    if (!address) {
        problem(label, placeText(start) + " has no CPU address in this map");
        return false;
    }
    c.at = c.end = *address;
    return true;
}

void Writer::carry() {
    carried_.resize(labels_.size());
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const Label& label = labels_[i];
        Carried& c = carried_[i];
        if (!label.foreignLine.empty()) {
            const std::string_view type = std::string_view(label.foreignLine).substr(0, label.foreignLine.find(':'));
            if (toMlb())
                c.kept = true;
            else
                problem(label, "a label of the memory type " + quoted(type) + " has no SNES CPU address; only .mlb files keep it");
            continue;
        }
        if (label.name.empty() && !toMlb()) {
            problem(label, "a comment without a label, which " + std::string(formatTitle(target_.format)) +
                               " files have no place for");
            continue;
        }
        if (!carryAddress(label, c)) continue;
        c.name = fittedName(label.name, rule_);
        if (!label.name.empty() && !isValidName(c.name, rule_)) {
            problem(label, "the name " + quoted(c.name) + " cannot be a label in " +
                               std::string(formatTitle(target_.format)) + " files: it starts with a digit");
            continue;
        }
        c.kept = true;
    }
}

bool Writer::sameLabel(std::uint32_t a, std::uint32_t b) const {
    const Carried& x = carried_[a];
    const Carried& y = carried_[b];
    return x.at == y.at && x.end == y.end && x.name == y.name && labels_[a].comment == labels_[b].comment;
}

// A label read twice, by the same line in two files or by a mirror, is written once. Where
// the target holds one label an address (.mlb) or one address a name (.mlb, asar), the first
// label read keeps it and each other one is a problem.
void Writer::dropRepeats() {
    const bool onePerPlace = toMlb();
    const bool onePerName = toMlb() || target_.format == Format::Asar;
    std::unordered_map<std::uint64_t, std::uint32_t> byPlace;
    std::unordered_map<std::string_view, std::uint32_t> byName;
    const auto hash = [&](std::uint32_t i) {
        return std::hash<std::string_view>()(carried_[i].name) ^ (carried_[i].at * 0x9E3779B97F4A7C15u);
    };
    const auto equal = [&](std::uint32_t a, std::uint32_t b) { return sameLabel(a, b); };
    std::unordered_set<std::uint32_t, decltype(hash), decltype(equal)> seen(0, hash, equal);
    if (onePerPlace) byPlace.reserve(carried_.size());
    if (onePerName) byName.reserve(carried_.size());
    if (!onePerPlace && !onePerName) seen.reserve(carried_.size());

    for (std::uint32_t i = 0; i < carried_.size(); ++i) {
        Carried& c = carried_[i];
        if (!c.kept || foreign(i)) continue;
        if (!onePerPlace && !onePerName) {
            if (!seen.insert(i).second) c.kept = false;
            continue;
        }
        if (onePerPlace) {
            if (const auto first = byPlace.find(c.at); first != byPlace.end()) {
                const Carried& f = carried_[first->second];
                if (sameLabel(i, first->second))
                    c.kept = false;
                else
                    conflict(i, first->second,
                             where(f) + (f.name.empty() ? " already has a comment" : " already has the label " + quoted(f.name)));
                continue;
            }
        }
        // Comments without a label share the empty name and are no repeat of each other.
        if (onePerName && !c.name.empty()) {
            if (const auto first = byName.find(c.name); first != byName.end()) {
                if (sameLabel(i, first->second))
                    c.kept = false;
                else
                    conflict(i, first->second, "the name " + quoted(c.name) + " is already given to " + where(carried_[first->second]));
                continue;
            }
        }
        if (onePerPlace) byPlace.emplace(c.at, i);
        if (onePerName && !c.name.empty()) byName.emplace(c.name, i);
    }
}

void Writer::writeMlb(std::string& text, const Label& label, const Carried& c) const {
    if (!label.foreignLine.empty()) {
        text.append(label.foreignLine).append("\n");
        return;
    }
    const Place place = placeOfKey(c.at);
    const MlbType* type = mlbTypeOf(place.area);
    text.append(target_.mlbShortTypes ? type->shortName : type->longName).append(":");
    appendHex(text, place.offset, 4);
    if (c.end != place.offset) {
        text += '-';
        appendHex(text, c.end, 4);
    }
    text.append(":").append(c.name);
    if (!label.comment.empty()) {
        text += ':';
        const std::string& comment = label.comment;
        for (std::size_t i = 0; i < comment.size(); ++i) {
            if (comment[i] == '\r') {
                if (i + 1 < comment.size() && comment[i + 1] == '\n') ++i;
                text += "\\n";
            } else if (comment[i] == '\n') {
                text += "\\n";
            } else {
                text += comment[i];
            }
        }
    }
    text += '\n';
}

void Writer::writeCpu(std::string& text, const Label& label, const Carried& c) const {
    // A comment goes before its label, one comment line for each of its lines.
    for (std::string_view rest = label.comment; !rest.empty();) {
        const std::size_t lineEnd = rest.find_first_of("\r\n");
        text.append("; ").append(rest.substr(0, lineEnd)).append("\n");
        if (lineEnd == std::string_view::npos) break;
        rest.remove_prefix(lineEnd + (rest.substr(lineEnd, 2) == "\r\n" ? 2 : 1));
    }
    const auto address = static_cast<std::uint32_t>(c.at);
    switch (target_.format) {
    case Format::Wla:
        appendHex(text, address >> 16, 2, true);
        text += ':';
        appendHex(text, address & 0xFFFF, 4, true);
        text.append(" ").append(c.name);
        break;
    case Format::Nocash:
        appendHex(text, address, 8);
        text.append(" ").append(c.name);
        break;
    case Format::Asar:
        text.append(c.name).append(" = $");
        appendHex(text, address, 6);
        break;
    case Format::Mlb: break;
    }
    text += '\n';
}

void Writer::write(std::string& text) const {
    switch (target_.format) {
    case Format::Wla: text.append("; wla symbolic information file\n; written by Zarvo Address\n\n[labels]\n"); break;
    case Format::Nocash: text.append("; no$sns symbolic information file\n; written by Zarvo Address\n"); break;
    case Format::Asar: text.append("; labels for asar (incsrc this file), written by Zarvo Address\n"); break;
    case Format::Mlb: break;  // the format has no comment lines
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (!carried_[i].kept) continue;
        if (toMlb())
            writeMlb(text, labels_[i], carried_[i]);
        else
            writeCpu(text, labels_[i], carried_[i]);
    }
}

}  // namespace

void writeLabels(const std::vector<Label>& labels, const AddressMap& map, const Target& target, std::string& text,
                 std::vector<Problem>& problems) {
    Writer writer(labels, map, target, problems);
    writer.carry();
    writer.dropRepeats();
    writer.write(text);
}

}  // namespace zarvo::labels
