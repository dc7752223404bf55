// Writing labels in any of the four formats, converted to the format's addresses.
#include <algorithm>
#include <functional>
#include <utility>

#include "labels/label_file.h"
#include "labels/names.h"
#include "labels/text.h"

namespace zarvo::labels {

namespace {

using namespace text;

// Turns labels into the text of one target format, in three passes over carried_, whose entry i
// belongs to labels_[i]. The first pass works out address and name in the target, the second
// clears kept on repeats and conflicts, and the last prints what is still kept, in the order of
// the input. A label that cannot be carried over or that conflicts with an earlier one is reported
// in problems, while an exact repeat is dropped silently. Each pass reads what the one before left
// in carried_, so their order is fixed.
std::string_view formatTitle(Format format) {
    switch (format) {
    case Format::Wla: return "WLA-DX";
    case Format::Nocash: return "no$sns";
    case Format::Mlb: return ".mlb";
    case Format::Asar: return "asar";
    }
    return "";
}

// A label as it will be written: where in the target's addresses, and its name, the label's
// own or fitted to the target.
struct Carried {
    // Stays false until carry() has got through every check, so an early exit leaves the label out
    // of the output.
    bool kept = false;
    // An .mlb target: the area above bit 32 and the offset below; otherwise the CPU address.
    std::uint64_t at = 0;
    // The last offset of a range in an .mlb target, equal to the offset in at for a single place.
    // For the CPU address formats it is the same as at.
    std::uint32_t end = 0;
    // A view into either the label's own name or fitted below. A short string may keep its
    // characters inside the object, so moving a Carried whose name views fitted could leave the
    // view dangling.
    std::string_view name;
    std::string fitted;
};

std::uint64_t mlbKey(Area area, std::uint32_t offset) { return (std::uint64_t{static_cast<std::uint8_t>(area)} << 32) | offset; }
// Takes the place of a label's index in the keyed list, so it must never be a real index.
constexpr std::uint32_t kRepeat = 0xFFFFFFFF;  // a label already found to repeat another

// The inverse of mlbKey: the shift brings back the area, and the cast to 32 bits cuts it off to
// leave the offset.
Place placeOfKey(std::uint64_t key) { return {static_cast<Area>(key >> 32), static_cast<std::uint32_t>(key)}; }

// Serves one conversion: carry(), then dropRepeats(), then write(). The labels, map, target and
// problem list are held by reference and must outlive it.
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
    // Reports the later label together with the place of the first one, and takes only the later
    // one out of the output.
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

// Fills at and end in the target's addresses. On failure it has already reported the problem and
// returns false, so the caller just skips the label.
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
        // The map can lead to an area that kMlbTypes has no row for. The label has to stop here,
        // because writeMlb uses the type it looks up without testing it for null.
        if (!mlbTypeOf(place->area)) {
            problem(label, cpuText(label.address) + " is " + placeText(*place) + ", which .mlb files have no memory type for");
            return false;
        }
        c.at = mlbKey(place->area, place->offset);
        // A label read with a CPU address names a single place, so end equals the offset and
        // writeMlb prints no range.
        c.end = place->offset;
        return true;
    }
    if (label.cpu) {
        c.at = c.end = label.address;
        return true;
    }
    const Place start{label.area, label.address};
    // Only the start is converted. A range therefore becomes a label at its first address, as end
    // is set to the same value.
    const auto address = map_.cpuAddressOf(start, target_.romMirror);
    if (!address) {
        problem(label, placeText(start) + " has no CPU address in this map");
        return false;
    }
    c.at = c.end = *address;
    return true;
}

void Writer::carry() {
    // Sized once, before any name is set: growing the vector later would move the fitted strings
    // that name may view.
    carried_.resize(labels_.size());
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const Label& label = labels_[i];
        Carried& c = carried_[i];
        if (!label.foreignLine.empty()) {
            // Without a colon, find gives npos and the whole line is taken as the type.
            const std::string_view type = std::string_view(label.foreignLine).substr(0, label.foreignLine.find(':'));
            if (toMlb())
                c.kept = true;
            else
                problem(label, "a label of the memory type " + quoted(type) + " has no SNES CPU address; only .mlb files keep it");
            // A foreign line gets no address or name here; writeMlb copies it out unchanged.
            continue;
        }
        if (label.name.empty() && !toMlb()) {
            problem(label, "a comment without a label, which " + std::string(formatTitle(target_.format)) +
                               " files have no place for");
            continue;
        }
        if (!carryAddress(label, c)) continue;
        if (holdsName(label.name, rule_)) {
            c.name = label.name;
        } else {
            // The fitted text is stored in the entry first, since name only views it.
            c.fitted = fittedName(label.name, rule_);
            c.name = c.fitted;
        }
        // An empty name gets this far only for an .mlb target, where it stands for a comment alone
        // and needs no check.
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

// For each label whose key a label read before it has: onRepeat(later, first). Labels of one
// key are those whose numbers are equal and that same() pairs.
template <class Same, class OnRepeat>
void forEachRepeat(std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed, Same same, OnRepeat onRepeat) {
    // Equal keys end up side by side, and within such a run the lower index comes first, so the
    // label read first is the one that stays.
    std::sort(keyed.begin(), keyed.end());  // by number, then in the order read
    for (std::size_t run = 0; run < keyed.size();) {
        std::size_t runEnd = run + 1;
        while (runEnd < keyed.size() && keyed[runEnd].first == keyed[run].first) ++runEnd;
        for (std::size_t k = run + 1; k < runEnd; ++k) {
            for (std::size_t j = run; j < k; ++j) {
                // Entries already marked are passed over, so each label is compared with survivors
                // only. If labels 4, 7 and 9 share a key and 7 repeats 4, label 9 is compared with
                // 4 alone.
                if (keyed[j].second == kRepeat || !same(keyed[j].second, keyed[k].second)) continue;
                onRepeat(keyed[k].second, keyed[j].second);
                // Marked after the callback, which still needs the real index.
                keyed[k].second = kRepeat;
                break;
            }
        }
        run = runEnd;
    }
}

// A label read twice, by the same line in two files or by a mirror, is written once. Where
// the target holds one label an address (.mlb) or one address a name (asar, which would not
// take a name defined twice), the first label read keeps it and each other one is a problem.
void Writer::dropRepeats() {
    const auto nameHash = [](std::string_view name) { return static_cast<std::uint64_t>(std::hash<std::string_view>()(name)); };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(carried_.size());
    for (std::uint32_t i = 0; i < carried_.size(); ++i) {
        const Carried& c = carried_[i];
        // Foreign labels all have at left at 0, so they would otherwise be taken for repeats of
        // one another.
        if (!c.kept || foreign(i)) continue;
        std::uint64_t key = c.at;
        // Different names may share a hash. The key only brings candidates together, and the
        // comparison passed to forEachRepeat settles it by the names themselves.
        if (target_.format == Format::Asar) key = nameHash(c.name);
        // Exact repeats get equal keys whatever their comments. Mixing in the address keeps one
        // name used at many addresses from forming a long run, which would be compared pair by
        // pair.
        if (target_.format == Format::Wla || target_.format == Format::Nocash)
            key = nameHash(c.name) ^ (c.at * 0x9E3779B97F4A7C15u) ^ c.end;
        keyed.push_back({key, i});
    }
    const auto drop = [&](std::uint32_t later, std::uint32_t) { carried_[later].kept = false; };
    switch (target_.format) {
    case Format::Mlb:
        // The key is the exact area and offset, so an equal key is enough. Labels that differ only
        // in comment or end still count as a conflict.
        forEachRepeat(keyed, [](std::uint32_t, std::uint32_t) { return true; },
                      [&](std::uint32_t later, std::uint32_t first) {
                          const Carried& f = carried_[first];
                          if (sameLabel(later, first))
                              drop(later, first);
                          else
                              conflict(later, first,
                                       where(f) + (f.name.empty() ? " already has a comment"
                                                                  : " already has the label " + quoted(f.name)));
                      });
        break;
    case Format::Asar:
        forEachRepeat(keyed, [&](std::uint32_t a, std::uint32_t b) { return carried_[a].name == carried_[b].name; },
                      [&](std::uint32_t later, std::uint32_t first) {
                          if (sameLabel(later, first))
                              drop(later, first);
                          else
                              conflict(later, first,
                                       "the name " + quoted(carried_[later].name) + " is already given to " + where(carried_[first]));
                      });
        break;
    case Format::Wla:
    case Format::Nocash:
        // Symbol files hold any number of labels an address and of addresses a name.
        forEachRepeat(keyed, [&](std::uint32_t a, std::uint32_t b) { return sameLabel(a, b); }, drop);
        break;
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
    // A range is written with both ends included in the text: offset 0x10 with end 0x1F gives
    // "0010-001F".
    if (c.end != place.offset) {
        text += '-';
        appendHex(text, c.end, 4);
    }
    // The colon is written even for an empty name, so a lone comment at ROM offset 0x1234 becomes
    // "PRG:1234::text" with short types.
    text.append(":").append(c.name);
    if (!label.comment.empty()) {
        text += ':';
        const std::string& comment = label.comment;
        for (std::size_t i = 0; i < comment.size(); ++i) {
            // A label takes one line, so each line break in the comment becomes a backslash and an
            // "n". "\r\n" counts as one break, and a lone "\r" or "\n" as one too.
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
        // With no break left, substr up to npos takes the rest and the loop ends. A break at the
        // very end adds no empty comment line, but an empty line in the middle does.
        const std::size_t lineEnd = rest.find_first_of("\r\n");
        text.append("; ").append(rest.substr(0, lineEnd)).append("\n");
        if (lineEnd == std::string_view::npos) break;
        rest.remove_prefix(lineEnd + (rest.substr(lineEnd, 2) == "\r\n" ? 2 : 1));
    }
    const auto address = static_cast<std::uint32_t>(c.at);
    switch (target_.format) {
    case Format::Wla:
        // Address 0x7E0010 is written here as "7e:0010", for no$sns as "007E0010" and for asar as
        // "$7E0010" after the name.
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
    constexpr std::size_t kTypicalLine = 32;
    // Only an estimate to save reallocations. The output is appended, so whatever text already
    // holds stays in front.
    text.reserve(text.size() + labels.size() * kTypicalLine);
    Writer writer(labels, map, target, problems);
    writer.carry();
    writer.dropRepeats();
    writer.write(text);
}

}  // namespace zarvo::labels
