// Patches through the CLI: each read (and with --rom applied), then its ranges and the clashes
// between patches written as lines, plain or JSON.
#include "cli/patch_command.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cli/files.h"
#include "cli/rom_image.h"
#include "cli/text.h"
#include "patches/conflicts.h"
#include "patches/examination.h"
#include "patches/snes_ranges.h"

namespace zarvo::cli {

namespace {

using patches::ByteRange;
using patches::PatchFormat;
using patches::PatchInfo;
using patches::SnesRange;

// What one patch turned out to be.
struct PatchReport : patches::PatchExamination {
    // Points into the patches of the PatchJob, which must therefore outlive the report and keep
    // its vector unchanged while reports are in use.
    const PatchFile* file = nullptr;
    MapOptions map;  // the job's map with this patch's copier header
};

// Fills the report for one patch. The caller sets file and map first, as the path comes from one
// and the copier header from the other. A null rom means the patch is examined without being
// applied. On failure the reason has already gone to reportProblem, so the caller only has to note
// the false.
bool examine(PatchReport& report, const RomImage* rom) {
    const char* path = report.file->path;
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readWholeFile(path, bytes); !why.empty()) {
        reportProblem(path, "cannot read the patch: " + why);
        return false;
    }
    // Chosen anew for each patch, because report.map carries this patch's own header setting and
    // two patches of one job may differ in it.
    std::span<const std::uint8_t> image;
    if (rom) {
        if (const std::string why = imageFor(*rom, report.map, image); !why.empty()) {
            reportProblem(path, why);
            return false;
        }
    }
    // The report is passed as its PatchExamination base, so the results land directly in the
    // fields that the writer reads later.
    const patches::PatchError e = patches::examinePatch(bytes, rom ? &image : nullptr, kMaxWholeFileSize, report);
    if (!e.ok()) {
        std::string text = "at offset $" + hexText(e.offset, 6) + ": " + patches::describeProblem(e);
        // The message is filed under the patch's path, so a problem that lies in the source has to
        // name the ROM as well. An image shorter than the ROM's bytes means that the copier header
        // was left out of it, which the text then mentions.
        if (patches::isSourceProblem(e.problem))
            text += " (the source: " + terminalSafe(rom->path) +
                    (image.size() < rom->bytes.size() ? ", without its copier header)" : ")");
        reportProblem(path, text);
        return false;
    }
    return true;
}

// Only 1 takes the singular: 0 gives "0 records", 1 gives "1 record".
std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string items(const PatchReport& r) {
    switch (r.info.format) {
    case PatchFormat::Ips: return plural(r.info.itemCount, "record", "records");
    case PatchFormat::Ups: return plural(r.info.itemCount, "hunk", "hunks");
    case PatchFormat::Bps: return plural(r.info.itemCount, "action", "actions");
    }
    // Reached only by a value outside the listed formats. With no default in the switch, compilers
    // that warn about unhandled enumerators can point here when a format is added.
    return "";
}

// The sizes are unsigned, so the smaller is taken from the larger and the sign is written by hand:
// from 1000 to 600 ends in "(-400)", where 600 - 1000 would wrap to a huge number.
std::string sizeChange(std::uint64_t from, std::uint64_t to) {
    if (from == to) return "size " + byteCount(from) + ", unchanged";
    const std::string change = to > from ? "+" + std::to_string(to - from) : "-" + std::to_string(from - to);
    return "size " + std::to_string(from) + " -> " + byteCount(to) + " (" + change + ")";
}

// The order of the tests is the order of preference: sizes from actually applying the patch, then
// those the patch itself states, then a truncation, and last what the extent alone allows to be
// said.
std::string sizeText(const PatchReport& r) {
    if (r.applied) return sizeChange(r.sourceSize, r.targetSize);
    if (r.info.hasSizes) return sizeChange(r.info.sourceSize, r.info.targetSize);
    if (r.info.truncates) return "size cut to " + byteCount(r.info.truncatedSize);
    if (r.info.extent == 0) return "size unchanged";
    return "size unchanged if the file has " + byteCount(r.info.extent) + " or more";
}

std::string crc(std::uint32_t value) { return hexText(value, 8); }

std::string jsonSize(bool known, std::uint64_t value) { return known ? std::to_string(value) : "null"; }
// The value goes between the quotes unescaped, which suits the hex text passed here. Free text has
// to go through jsonEscaped first.
std::string jsonText(bool known, const std::string& value) { return known ? "\"" + value + "\"" : "null"; }

// A text as the inside of a JSON string.
std::string jsonEscaped(std::string_view text) {
    // Collects the output in memory, so that putJsonEscaped, which writes to an Output, can also
    // produce a string. Returning n reports all bytes as taken.
    class StringSink final : public ByteSink {
    public:
        long write(const char* bytes, std::size_t n) override {
            text.append(bytes, n);
            return static_cast<long>(n);
        }
        std::string text;
    } sink;
    Output out(sink, Output::kMinSize);
    putJsonEscaped(out, text, true);
    // The Output buffers what it is given, so without this flush the sink could still lack the end
    // of the text.
    out.flush();
    return sink.text;
}

// Copies without a bounds check or a closing zero and returns the position after the text. The
// caller must have reserved enough room.
char* putText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars cannot run out of
// room here if the caller has reserved that much.
char* putDecimal(char* p, std::uint64_t value) { return std::to_chars(p, p + 20, value).ptr; }

// A range line has at most its kind and path, two addresses, an area label, two offsets of 16
// digits and a count of 20, and the keys.
constexpr std::size_t kLongestRangeTail = 256;

// The lines of the report, one call each; what repeats on every range line is made once.
class ReportWriter {
public:
    ReportWriter(Output& out, bool json) : out_(out), json_(json) {}

    // The patch the following lines are about, or none for the conflicts.
    void about(const char* path) {
        // The field starts with its own separator, a comma or a tab, so begin can append it
        // unconditionally, and an empty one leaves no trace in the line.
        if (!path)
            pathField_.clear();
        else
            pathField_ = json_ ? ",\"patch\":\"" + jsonEscaped(path) + "\"" : "\t" + terminalSafe(path);
    }
    void patch(const PatchReport& r);
    void checksums(const PatchReport& r);
    void ranges(const PatchReport& r);
    void conflict(const SnesRange& where, const std::vector<const PatchReport*>& writers, std::uint32_t commonHeader);

private:
    // Leaves the JSON object open. Later fields must bring their own leading comma, and end must
    // close the line.
    void begin(std::string_view kind) {
        if (json_) {
            out_.put("{\"kind\":\"");
            out_.put(kind);
            out_.put("\"");
        } else {
            out_.put(kind);
        }
        out_.put(pathField_);
    }
    void end() { out_.put(json_ ? "}\n" : "\n"); }
    char* putSnes(char* p, const SnesRange& where) const;
    char* putOffsets(char* p, std::uint64_t first, std::uint64_t last, const char* plainPrefix) const;

    Output& out_;
    bool json_;
    std::string pathField_;
};

void ReportWriter::patch(const PatchReport& r) {
    const PatchInfo& i = r.info;
    begin("patch");
    if (json_) {
        const bool ips = i.format == PatchFormat::Ips;
        // For an IPS patch that was not applied but truncates, this can be false while the target
        // size is still known: sourceSize is then null and targetSize is the truncated size.
        const bool sizes = r.applied || i.hasSizes;
        out_.put(std::string(",\"format\":\"") + (ips ? "ips" : i.format == PatchFormat::Ups ? "ups" : "bps") +
                 "\",\"copierHeader\":" + (r.file->copierHeader ? "true" : "false") +
                 ",\"items\":" + std::to_string(i.itemCount) +
                 ",\"sourceSize\":" + jsonSize(sizes, r.applied ? r.sourceSize : i.sourceSize) +
                 ",\"targetSize\":" +
                 jsonSize(sizes || i.truncates, r.applied ? r.targetSize : i.hasSizes ? i.targetSize : i.truncatedSize) +
                 ",\"extent\":" + jsonSize(ips, i.extent) + ",\"truncatesTo\":" + jsonSize(i.truncates, i.truncatedSize));
    } else {
        out_.put(std::string("\t") + patches::formatName(i.format) +
                 (r.file->copierHeader ? "\tcopier header\t" : "\tno copier header\t") + items(r) + "\t" + sizeText(r));
    }
    end();
}

void ReportWriter::checksums(const PatchReport& r) {
    const PatchInfo& i = r.info;
    begin("checksums");
    const bool ips = i.format == PatchFormat::Ips;
    if (json_) {
        // The patch's stated source and target checksums count as checked only if it was applied.
        // romCrc is separate: it is the checksum of the source used, so it is present for an
        // applied IPS patch too, where the other three are null.
        out_.put(",\"patchCrc\":" + jsonText(!ips, crc(i.patchCrc)) + ",\"sourceCrc\":" + jsonText(!ips, crc(i.sourceCrc)) +
                 ",\"targetCrc\":" + jsonText(!ips, crc(i.targetCrc)) + ",\"patchCrcChecked\":" + (ips ? "false" : "true") +
                 ",\"sourceCrcChecked\":" + (!ips && r.applied ? "true" : "false") +
                 ",\"targetCrcChecked\":" + (!ips && r.applied ? "true" : "false") +
                 ",\"romCrc\":" + jsonText(r.applied, crc(r.sourceCrc)));
    } else if (ips) {
        out_.put("\tnone in IPS");
        if (r.applied) out_.put("\tsource " + crc(r.sourceCrc) + " (not in the patch)");
    } else {
        const char* checked = r.applied ? " ok" : " not checked (no --rom)";
        out_.put("\tpatch " + crc(i.patchCrc) + " ok\tsource " + crc(i.sourceCrc) + checked + "\ttarget " +
                 crc(i.targetCrc) + checked);
    }
    end();
}

// The SNES range, or none, and its area.
char* ReportWriter::putSnes(char* p, const SnesRange& where) const {
    if (json_) {
        if (where.hasAddress()) {
            p = putText(p, ",\"snesFirst\":\"");
            p = putFieldValue(p, where.snesFirst, true);
            p = putText(p, "\",\"snesLast\":\"");
            p = putFieldValue(p, where.snesLast, true);
            p = putText(p, "\",\"area\":\"");
        } else {
            p = putText(p, ",\"snesFirst\":null,\"snesLast\":null,\"area\":\"");
        }
        return putText(putText(p, where.area), "\"");
    }
    if (where.hasAddress()) {
        *p++ = '\t';
        p = putFieldValue(p, where.snesFirst, true);
        *p++ = '-';
        p = putFieldValue(p, where.snesLast, true);
    } else {
        p = putText(p, "\t-");
    }
    *p++ = '\t';
    return putText(p, where.area);
}

// Here last is the offset of the final byte itself, not one past it. plainPrefix matters only in
// plain output, where it separates the offsets from what precedes them.
char* ReportWriter::putOffsets(char* p, std::uint64_t first, std::uint64_t last, const char* plainPrefix) const {
    p = putText(p, json_ ? ",\"fileFirst\":\"" : plainPrefix);
    p = putHexDigits(p, first, 6);
    p = putText(p, json_ ? "\",\"fileLast\":\"" : "-");
    p = putHexDigits(p, last, 6);
    return json_ ? putText(p, "\"") : p;
}

void ReportWriter::ranges(const PatchReport& r) {
    const std::string_view kind = r.differs ? "differs" : "writes";
    std::vector<SnesRange> pieces;
    for (const ByteRange& range : r.ranges) {
        // appendSnesRanges adds to the vector, so pieces of the previous range would be written
        // again without this. One file range can give several lines.
        pieces.clear();
        patches::appendSnesRanges(range, r.map, pieces);
        for (const SnesRange& piece : pieces) {
            begin(kind);
            // The kind and path were already put by begin, since a path has no fixed length. Only
            // the bounded rest of the line is written straight into the reserved room.
            char* p = out_.reserve(kLongestRangeTail);
            p = putSnes(p, piece);
            // fileEnd is one past the last byte: a piece from $200 to fileEnd $210 shows $20F as
            // its last offset and counts 16 bytes.
            p = putOffsets(p, piece.fileBegin, piece.fileEnd - 1, "\tfile ");
            const std::uint64_t n = piece.fileEnd - piece.fileBegin;
            p = putDecimal(putText(p, json_ ? ",\"bytes\":" : "\t"), n);
            if (!json_) p = putText(p, n == 1 ? " byte" : " bytes");
            p = putText(p, json_ ? "}\n" : "\n");
            out_.commit(p);
        }
    }
}

void ReportWriter::conflict(const SnesRange& where, const std::vector<const PatchReport*>& writers,
                            std::uint32_t commonHeader) {
    begin("conflict");
    char* p = putSnes(out_.reserve(kLongestRangeTail), where);
    const std::uint64_t n = where.fileEnd - where.fileBegin;
    // What was written by pointer is committed before the next put, which appends to the same
    // Output.
    out_.commit(p);
    out_.put(json_ ? ",\"bytes\":" + std::to_string(n) + ",\"patches\":[" : "\t" + byteCount(n));
    for (std::size_t k = 0; k < writers.size(); ++k) {
        // The same byte at the offset of each patch's own file.
        const std::uint32_t own = patches::copierHeaderSize(writers[k]->map);
        out_.put(json_ ? (k > 0 ? ",{\"patch\":\"" : "{\"patch\":\"") + jsonEscaped(writers[k]->file->path) + "\""
                       : "\t" + terminalSafe(writers[k]->file->path));
        // The plain prefix is a space rather than a tab, so a patch's path and its offsets stay
        // together in one tab-separated column.
        out_.commit(putOffsets(out_.reserve(kLongestRangeTail), patches::offsetInPatchFile(where.fileBegin, commonHeader, own),
                               patches::offsetInPatchFile(where.fileEnd - 1, commonHeader, own), " file "));
        if (json_) out_.put("}");
    }
    if (json_) out_.put("]");
    end();
}

void writeConflicts(ReportWriter& writer, const std::vector<PatchReport>& reports, const MapOptions& map) {
    std::vector<patches::PatchWrites> writes;
    // Kept in the order of reports, because the conflicts name their patches by index and those
    // indexes are used on reports below.
    for (const PatchReport& r : reports) writes.push_back({r.ranges, patches::copierHeaderSize(r.map)});
    const std::uint32_t commonHeader = patches::commonHeaderSizeOf(map);
    std::vector<const PatchReport*> writers;
    for (const patches::SnesConflict& c : patches::findSnesConflicts(writes, map)) {
        writers.clear();
        for (const std::size_t k : c.patches) writers.push_back(&reports[k]);
        writer.conflict(c.where, writers, commonHeader);
    }
}

}  // namespace

int runPatches(Output& out, const PatchJob& job) {
    std::optional<RomImage> rom;
    if (job.romPath) {
        rom.emplace();
        if (const std::string why = readRom(job.romPath, *rom); !why.empty()) {
            reportProblem(rom->path, why);
            return 1;
        }
    }
    const MapOptions map = mapOptionsOf(job.settings);
    // Sized once and not resized later, so the pointers to reports that writeConflicts collects
    // stay valid.
    std::vector<PatchReport> reports(job.patches.size());
    bool usable = true;
    for (std::size_t k = 0; k < job.patches.size(); ++k) {
        PatchReport& r = reports[k];
        r.file = &job.patches[k];
        r.map = map;
        r.map.copierHeader = r.file->copierHeader;
        // examine stands left of the && so that it still runs after an earlier patch has failed,
        // and one run names all the unusable patches.
        usable = examine(r, rom ? &*rom : nullptr) && usable;
    }
    if (!usable) return 1;

    ReportWriter writer(out, job.settings.json);
    for (const PatchReport& r : reports) {
        writer.about(r.file->path);
        writer.patch(r);
        writer.checksums(r);
        writer.ranges(r);
        if (out.failed()) return 1;
    }
    // Clears the path field, as otherwise the conflict lines would carry the path of the last
    // patch.
    writer.about(nullptr);
    if (reports.size() >= 2) writeConflicts(writer, reports, map);
    return 0;
}

}  // namespace zarvo::cli
