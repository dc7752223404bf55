// The C interface's label files: reading and writing them, ranges through a map, and naming
// converted values, over the rules of labels/.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cartridge_maps.h"
#include "labels/label_file.h"
#include "labels/label_index.h"
#include "labels/places.h"
#include "libzarvo/boundary.h"
#include "libzarvo/map_options.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

using labels::Area;

// Format numbers are cast straight to labels::Format and back, so the two enums must agree value
// for value. If either is reordered, the build stops here instead of one format being read or
// written as another.
static_assert(ZARVO_LABELS_WLA == static_cast<int>(labels::Format::Wla) &&
              ZARVO_LABELS_NOCASH == static_cast<int>(labels::Format::Nocash) &&
              ZARVO_LABELS_MLB == static_cast<int>(labels::Format::Mlb) &&
              ZARVO_LABELS_ASAR == static_cast<int>(labels::Format::Asar));
// The spaces of areas follow the CPU's in the order of the areas.
static_assert(ZARVO_SPACE_ROM == 1 + static_cast<int>(Area::Rom) &&
              ZARVO_SPACE_WORK_RAM == 1 + static_cast<int>(Area::WorkRam) &&
              ZARVO_SPACE_SRAM == 1 + static_cast<int>(Area::Sram) &&
              ZARVO_SPACE_REGISTER == 1 + static_cast<int>(Area::Register) &&
              ZARVO_SPACE_I_RAM == 1 + static_cast<int>(Area::IRam) &&
              ZARVO_SPACE_BW_RAM == 1 + static_cast<int>(Area::BwRam) &&
              ZARVO_SPACE_GAME_PAK_RAM == 1 + static_cast<int>(Area::GamePakRam) &&
              ZARVO_SPACE_VRAM == 1 + static_cast<int>(Area::Vram) && ZARVO_SPACE_OTHER == 1 + labels::kAreaCount);

// Indexed by format number, so the order must follow the ZARVO_LABELS_ values. The assertion below
// compares only the lengths; two swapped names would still compile.
constexpr const char* kFormatNames[] = {"wla", "nocash", "mlb", "asar"};
// Indexed by space number: the CPU first, then the areas in their own order, then "other".
constexpr const char* kSpaceNames[] = {"cpu",    "rom",          "work-ram", "sram",  "register",
                                       "i-ram",  "bw-ram",       "game-pak-ram", "vram", "other"};
static_assert(std::size(kFormatNames) == ZARVO_LABEL_FORMAT_COUNT && std::size(kSpaceNames) == ZARVO_SPACE_COUNT);

// What zarvo_labels_write accepts. zarvo_label_range takes only ZARVO_LABELS_ROM_MIRROR.
constexpr unsigned kAllFlags = ZARVO_LABELS_MLB_SHORT | ZARVO_LABELS_ROM_MIRROR;

// A null text becomes an empty view, which holds only for length 0. Callers must first refuse a
// null pointer that comes with a length, as the view would otherwise run past the empty literal.
std::string_view viewOf(const char* text, std::size_t length) { return {text != nullptr ? text : "", length}; }

// The order of the tests matters: a kept foreign line wins over the cpu flag, and the area is
// looked at only when neither applies.
std::int32_t spaceOf(const labels::Label& label) {
    if (!label.foreignLine.empty()) return ZARVO_SPACE_OTHER;
    return label.cpu ? ZARVO_SPACE_CPU : 1 + static_cast<std::int32_t>(label.area);
}
// The inverse of the 1 + area in spaceOf. It is valid only for spaces strictly between
// ZARVO_SPACE_CPU and ZARVO_SPACE_OTHER, so the caller has to rule out both ends first.
Area areaOf(int space) { return static_cast<Area>(space - 1); }

// A file as problems name it: its name, or "(file 1)" for the first without one.
std::string fileShown(const std::string& name, std::uint32_t file) {
    return name.empty() ? "(file " + std::to_string(file + 1) + ")" : name;
}

// The problems of one object, as a list and as lines of text, with the names of the files read.
class ProblemList {
public:
    // Call this once for an object that already sits at its final address: the report is appended
    // to, and the view keeps pointers into the members, which a copy or move would leave pointing
    // at the old ones. It is also needed when there are no problems, since it is what gives the
    // view a non-null, empty report.
    void set(std::vector<labels::Problem> problems, const std::vector<std::string>& fileNames) {
        labels::sortProblems(problems);
        // Moved into the member before the loop takes c_str() of the reasons, so that those
        // pointers refer to strings that live as long as this object.
        problems_ = std::move(problems);
        list_.resize(problems_.size());
        for (std::size_t i = 0; i < problems_.size(); ++i) {
            const labels::Problem& p = problems_[i];
            list_[i] = {p.source, p.line, p.firstSource, p.firstLine, p.reason.size(), p.reason.c_str()};
            const auto where = [&](std::uint32_t file, std::uint32_t line) {
                // The file number is used as an index without a check, so fileNames must be the
                // list that the labels' source numbers were given from.
                return fileShown(fileNames[file], file) + ":" + std::to_string(line);
            };
            // Builds lines such as "game.sym:12: reason (first at game.sym:3)". A firstLine of 0
            // means there is no earlier line to point to.
            report_ += where(p.source, p.line) + ": " + p.reason;
            if (p.firstLine != 0) report_ += " (first at " + where(p.firstSource, p.firstLine) + ")";
            report_ += '\n';
        }
        // Taken last, because report_ may move its characters while it grows.
        view_ = {list_.data(), list_.size(), report_.c_str(), report_.size()};
    }

    const zarvo_label_problems* view() const { return &view_; }

    // ZARVO_ERROR_LABEL_LINES with how many and the first, or ZARVO_OK when there are none.
    zarvo_status outcome(zarvo_error* error) const {
        if (problems_.empty()) return succeeded(error);
        // The problems are sorted, so the first line of the report is also the first problem in
        // that order. The line break is left out of the message.
        const std::string first = report_.substr(0, report_.find('\n'));
        const std::string count = problems_.size() == 1 ? "1 line cannot" : std::to_string(problems_.size()) + " lines cannot";
        // The api:: is required: inside this class a plain outcome would find the member function,
        // not the one that fills the error.
        return api::outcome(error, ZARVO_ERROR_LABEL_LINES, count + " be carried over, the first: " + first);
    }

private:
    // Owns the reason texts that the entries of list_ point into, so it must not change once list_
    // is filled.
    std::vector<labels::Problem> problems_;
    std::vector<zarvo_label_problem> list_;
    std::string report_;
    zarvo_label_problems view_{};
};

// The map of options for label addresses, in which the copier header never counts.
zarvo_status readLabelMap(const zarvo_options* options, MapOptions& map, zarvo_error* error) {
    if (const zarvo_status status = readMapOptions(options, map, error); status != ZARVO_OK) return status;
    // Used for writing and for ranges. zarvo_label_index_create calls readMapOptions directly
    // instead, because naming a converted value can take the header into account.
    if (map.copierHeader) return badArgument(error, "the copier header never counts in .mlb offsets: copier_header must be 0");
    return ZARVO_OK;
}

zarvo_status checkFlags(unsigned flags, unsigned allowed, zarvo_error* error) {
    // Only the bits that are not allowed are reported: if both flags are passed where just
    // ZARVO_LABELS_ROM_MIRROR is accepted, the message shows ZARVO_LABELS_MLB_SHORT alone.
    if ((flags & ~allowed) == 0) return ZARVO_OK;
    return badArgument(error, "unknown flags " + hexText(flags & ~allowed));
}

}  // namespace
}  // namespace zarvo::api

using namespace zarvo;
using namespace zarvo::api;

// The result of a read. The entries of list point into the strings of read, so read must stay
// unchanged once list is built. Writing and indexing work from read, and list exists only for C
// callers.
struct zarvo_labels {
    // The position in this list is the source number carried by labels and problems, so files
    // without a name keep an empty entry.
    std::vector<std::string> fileNames;
    std::vector<labels::Label> read;
    std::vector<zarvo_label> list;
    ProblemList problems;
};

struct zarvo_label_output {
    std::string text;
    ProblemList problems;
};

// The map is kept beside the index because zarvo_label_name must convert with the same options the
// index was built with. The index is optional only because the map has to be read before it can be
// constructed; in an object given to a caller it is set.
struct zarvo_label_index {
    MapOptions map;
    std::optional<labels::LabelIndex> index;
    ProblemList problems;
};

namespace {

// Hands an object made in full to the caller.
template <typename Object>
zarvo_status handOver(std::unique_ptr<Object> made, Object** out, zarvo_error* error) {
    // Worked out while the unique_ptr still owns the object, so an exception from building the
    // message cannot leak it. The object is handed over even with ZARVO_ERROR_LABEL_LINES: the
    // caller gets what could be carried over along with the problems, and still has to free it.
    const zarvo_status status = made->problems.outcome(error);
    *out = made.release();
    return status;
}

// Fills an object that the caller drops on any status but ZARVO_OK. Lines that cannot be read do
// not fail here; they are collected as problems, and handOver turns them into a status.
zarvo_status readFiles(const zarvo_label_file* files, std::size_t count, zarvo_labels& made, zarvo_error* error) {
    // No files at all is valid and gives an empty list.
    if (files == nullptr && count > 0) return badArgument(error, "files is NULL with a count");
    std::vector<labels::Problem> problems;
    made.fileNames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const zarvo_label_file& file = files[i];
        if ((file.text == nullptr && file.length > 0) || (file.name == nullptr && file.name_length > 0))
            return badArgument(error, "file " + std::to_string(i) + ": a text or a name is NULL with a length");
        if (file.format < ZARVO_LABELS_DETECT || file.format >= ZARVO_LABEL_FORMAT_COUNT)
            return badArgument(error, "file " + std::to_string(i) + ": unknown label format " + std::to_string(file.format));
        made.fileNames.emplace_back(viewOf(file.name, file.name_length));
        // Left empty for ZARVO_LABELS_DETECT, which leaves the choice of format to readLabelFile.
        std::optional<labels::Format> format;
        if (file.format != ZARVO_LABELS_DETECT) format = static_cast<labels::Format>(file.format);
        // Labels and problems of successive files are added to the same two vectors, with i as
        // their source. One file of unknown format ends the whole read, and the labels of the
        // files before it are dropped too.
        if (!labels::readLabelFile(viewOf(file.text, file.length), format, made.fileNames.back(),
                                   static_cast<std::uint32_t>(i), made.read, problems)) {
            return outcome(error, ZARVO_ERROR_UNKNOWN_FORMAT,
                           fileShown(made.fileNames.back(), static_cast<std::uint32_t>(i)) + ": " +
                               labels::kUnknownFormatText);
        }
    }
    made.list.reserve(made.read.size());
    // A separate pass once all files are read: made.read may move its labels while it grows, and a
    // short string can keep its characters inside itself, so a c_str() taken earlier could dangle.
    for (const labels::Label& label : made.read) {
        made.list.push_back({label.source, label.line, spaceOf(label), label.address, label.end, label.name.size(),
                             label.name.c_str(), label.comment.size(), label.comment.c_str(), label.foreignLine.size(),
                             label.foreignLine.c_str()});
    }
    made.problems.set(std::move(problems), made.fileNames);
    return ZARVO_OK;
}

}  // namespace

extern "C" {

const char* zarvo_label_format_name(int format) { return nameOf(kFormatNames, format); }
const char* zarvo_label_space_name(int space) { return nameOf(kSpaceNames, space); }

zarvo_status zarvo_label_format_from_name(const char* name, size_t length, int32_t* format, zarvo_error* error) {
    return numberOf(kFormatNames, name, length, format, "format", "label format", error);
}

zarvo_status zarvo_label_format_detect(const char* text, size_t length, const char* name, size_t name_length,
                                       int32_t* format, zarvo_error* error) {
    return guarded(error, [&] {
        if ((text == nullptr && length > 0) || (name == nullptr && name_length > 0))
            return badArgument(error, "text or name is NULL with a length");
        if (format == nullptr) return badArgument(error, "format is NULL");
        // The name takes part in the detection as well as the text. When nothing is found, *format
        // is left as it was.
        const auto found = labels::detectFormat(viewOf(text, length), viewOf(name, name_length));
        if (!found) return outcome(error, ZARVO_ERROR_UNKNOWN_FORMAT, labels::kUnknownFormatText);
        *format = static_cast<std::int32_t>(*found);
        return succeeded(error);
    });
}

zarvo_status zarvo_labels_read(const zarvo_label_file* files, size_t count, zarvo_labels** labels, zarvo_error* error) {
    // Cleared before any check, so a failed call leaves NULL. A non-NULL result next to an error
    // therefore means a finished object with problems to read.
    if (labels != nullptr) *labels = nullptr;
    return guarded(error, [&] {
        if (labels == nullptr) return badArgument(error, "labels is NULL");
        auto made = std::make_unique<zarvo_labels>();
        if (const zarvo_status status = readFiles(files, count, *made, error); status != ZARVO_OK) return status;
        return handOver(std::move(made), labels, error);
    });
}

void zarvo_labels_free(zarvo_labels* labels) { delete labels; }

// The array belongs to the labels object and is valid until zarvo_labels_free. For an empty list
// the pointer may be NULL as well, so go by the count.
const zarvo_label* zarvo_labels_list(const zarvo_labels* labels, size_t* count) {
    if (count != nullptr) *count = labels != nullptr ? labels->list.size() : 0;
    return labels != nullptr ? labels->list.data() : nullptr;
}

const zarvo_label_problems* zarvo_labels_problems(const zarvo_labels* labels) {
    return labels != nullptr ? labels->problems.view() : nullptr;
}

zarvo_status zarvo_labels_write(const zarvo_labels* labels, const zarvo_options* options, int format, unsigned flags,
                                zarvo_label_output** output, zarvo_error* error) {
    if (output != nullptr) *output = nullptr;
    return guarded(error, [&] {
        if (labels == nullptr || output == nullptr) return badArgument(error, "labels or output is NULL");
        MapOptions map;
        if (const zarvo_status status = readLabelMap(options, map, error); status != ZARVO_OK) return status;
        // Checked before the cast below, so that only a number with a real format becomes a
        // labels::Format.
        if (format < 0 || format >= ZARVO_LABEL_FORMAT_COUNT)
            return badArgument(error, "unknown label format " + std::to_string(format) + " to write");
        if (const zarvo_status status = checkFlags(flags, kAllFlags, error); status != ZARVO_OK) return status;
        labels::Target target;
        target.format = static_cast<labels::Format>(format);
        target.mlbShortTypes = (flags & ZARVO_LABELS_MLB_SHORT) != 0;
        target.romMirror = (flags & ZARVO_LABELS_ROM_MIRROR) != 0;
        auto made = std::make_unique<zarvo_label_output>();
        std::vector<labels::Problem> problems;
        labels::writeLabels(labels->read, labels::AddressMap(map), target, made->text, problems);
        // The problems carry the source numbers of the labels that were read, so the names come
        // from the labels object and not from the output.
        made->problems.set(std::move(problems), labels->fileNames);
        return handOver(std::move(made), output, error);
    });
}

void zarvo_label_output_free(zarvo_label_output* output) { delete output; }

// The length leaves out the closing NUL. The text belongs to the output object and goes with it.
const char* zarvo_label_output_text(const zarvo_label_output* output, size_t* length) {
    if (length != nullptr) *length = output != nullptr ? output->text.size() : 0;
    return output != nullptr ? output->text.c_str() : nullptr;
}

const zarvo_label_problems* zarvo_label_output_problems(const zarvo_label_output* output) {
    return output != nullptr ? output->problems.view() : nullptr;
}

zarvo_status zarvo_label_range(const zarvo_options* options, int space, uint32_t address, uint32_t end,
                               unsigned flags, zarvo_label_piece* pieces, size_t capacity, size_t* count,
                               zarvo_error* error) {
    return guarded(error, [&] {
        MapOptions map;
        if (const zarvo_status status = readLabelMap(options, map, error); status != ZARVO_OK) return status;
        // ZARVO_SPACE_OTHER is refused along with unknown numbers because it has no area behind
        // it, which also keeps areaOf below within its range.
        if (space < ZARVO_SPACE_CPU || space >= ZARVO_SPACE_OTHER)
            return badArgument(error, "unknown space " + std::to_string(space) + " for a range");
        if (const zarvo_status status = checkFlags(flags, ZARVO_LABELS_ROM_MIRROR, error); status != ZARVO_OK)
            return status;
        // The end is inclusive, so a range with end equal to address is one byte long.
        if (end < address) return badArgument(error, "the range " + hexText(address) + "-" + hexText(end) + " ends before it starts");
        // Checking the end is enough, because the test above has already made sure that address is
        // not greater.
        if (space == ZARVO_SPACE_CPU) {
            if (const zarvo_status status = checkValue(end, error); status != ZARVO_OK) return status;
        }
        if (count == nullptr) return badArgument(error, "count is NULL");
        if (pieces == nullptr && capacity > 0) return badArgument(error, "pieces is NULL with a capacity");

        const labels::AddressMap addresses(map);
        // Counted in 64 bits because the end is inclusive: 0x8000-0x80FF gives 0x100, while
        // 0-0xFFFFFFFF gives 0x100000000, which would wrap to 0 in 32 bits.
        const std::uint64_t length = std::uint64_t{end} - address + 1;
        std::vector<zarvo_label_piece> found;
        if (space == ZARVO_SPACE_CPU) {
            for (const labels::PlacePiece& p : addresses.placePieces(address, length))
                found.push_back({1 + static_cast<std::int32_t>(p.start.area), p.start.offset,
                                 static_cast<std::uint32_t>(p.length), static_cast<std::uint32_t>(p.into)});
        } else {
            // The mirror flag matters only in this direction. It is accepted for a CPU range too,
            // but changes nothing there.
            const bool mirror = (flags & ZARVO_LABELS_ROM_MIRROR) != 0;
            for (const labels::CpuPiece& p : addresses.cpuPieces({areaOf(space), address}, length, mirror))
                found.push_back({ZARVO_SPACE_CPU, p.address, static_cast<std::uint32_t>(p.length),
                                 static_cast<std::uint32_t>(p.into)});
        }
        *count = found.size();
        // The count is the full number found, whatever the capacity: with 5 pieces and room for 2,
        // the first 2 are copied and *count is 5. A call with NULL and capacity 0 can thus ask for
        // the size first.
        const std::size_t written = found.size() < capacity ? found.size() : capacity;
        // Skipped for nothing to copy, since memcpy must not be given null pointers even for 0
        // bytes.
        if (written > 0) std::memcpy(pieces, found.data(), written * sizeof *pieces);
        return listOutcome(error, found.size(), capacity, "pieces");
    });
}

zarvo_status zarvo_label_index_create(const zarvo_labels* labels, const zarvo_options* options,
                                      zarvo_label_index** index, zarvo_error* error) {
    if (index != nullptr) *index = nullptr;
    return guarded(error, [&] {
        if (labels == nullptr || index == nullptr) return badArgument(error, "labels or index is NULL");
        auto made = std::make_unique<zarvo_label_index>();
        if (const zarvo_status status = readMapOptions(options, made->map, error); status != ZARVO_OK) return status;
        std::vector<labels::Problem> problems;
        // Built from the map stored in the object, the same one that later lookups convert with.
        made->index.emplace(labels->read, labels::AddressMap(made->map), problems);
        made->problems.set(std::move(problems), labels->fileNames);
        return handOver(std::move(made), index, error);
    });
}

void zarvo_label_index_free(zarvo_label_index* index) { delete index; }

const zarvo_label_problems* zarvo_label_index_problems(const zarvo_label_index* index) {
    return index != nullptr ? index->problems.view() : nullptr;
}

zarvo_status zarvo_label_name(const zarvo_label_index* index, int side, uint32_t value, char* buffer, size_t capacity,
                              zarvo_label_match* match, zarvo_error* error) {
    return guarded(error, [&] {
        if (index == nullptr || match == nullptr) return badArgument(error, "index or match is NULL");
        if (side != ZARVO_SIDE_SNES && side != ZARVO_SIDE_PC)
            return badArgument(error, "unknown side " + std::to_string(side));
        if (const zarvo_status status = checkValue(value, error); status != ZARVO_OK) return status;
        // NULL with capacity 0 is allowed, as a way to ask for the length.
        if (buffer == nullptr && capacity > 0) return badArgument(error, "buffer is NULL with a capacity");

        const MapOptions& map = index->map;
        // The value is converted first, and the lookup works on the whole outcome, so a name can
        // be found from either side of the conversion.
        const MappingOutcome o = side == ZARVO_SIDE_SNES ? mapSnesToPc(value, map) : mapPcToSnes(value, map);
        const auto found = index->index->find(o, map.copierHeader);
        // No label is an empty text.
        const std::string_view name = found ? found->name : std::string_view();
        char distance[labels::kDistanceTextMax];
        // putDistance returns the end of what it wrote, so the difference is the length. The text
        // is copied by that length and needs no NUL of its own.
        const std::size_t distanceLength =
            found ? static_cast<std::size_t>(labels::putDistance(distance, found->distance) - distance) : 0;
        *match = {};
        // Filled in before the capacity is tested, so a call that fails for lack of room still
        // reports the match and the length needed.
        match->found = found ? 1 : 0;
        match->distance = found ? found->distance : 0;
        match->name_length = name.size();
        match->length = name.size() + distanceLength;
        // Equal is too small as well, because the NUL takes one more byte: a name of 4 and a
        // distance text of 2 make a length of 6 and need a capacity of 7. Without a label the
        // empty text still needs 1. Nothing is written to the buffer on this path.
        if (capacity <= match->length)
            return outcome(error, ZARVO_ERROR_BUFFER_TOO_SMALL,
                           "room for " + std::to_string(capacity) + " bytes, " + std::to_string(match->length + 1) + " needed");
        // With no label the view has a null data pointer, which memcpy must not receive.
        if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
        if (distanceLength > 0) std::memcpy(buffer + name.size(), distance, distanceLength);
        buffer[match->length] = '\0';
        return succeeded(error);
    });
}

}  // extern "C"
