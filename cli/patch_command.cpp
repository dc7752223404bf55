// Patches through the CLI: each read (and with --rom applied), then its ranges and the clashes
// between patches written as lines, plain or JSON.
#include "cli/patch_command.h"

#include <optional>
#include <string>
#include <string_view>

#include "cli/files.h"
#include "cli/rom_image.h"
#include "cli/text.h"
#include "patches/conflicts.h"
#include "patches/crc32.h"
#include "patches/patch.h"
#include "patches/snes_ranges.h"

namespace zarvo::cli {

namespace {

using patches::ByteRange;
using patches::PatchFormat;
using patches::PatchInfo;
using patches::SnesRange;

// What one patch turned out to be.
struct PatchReport {
    const PatchFile* file = nullptr;
    MapOptions map;  // the job's map with this patch's copier header
    PatchInfo info;
    // With --rom, UPS and BPS give the bytes that differ; otherwise the ranges written.
    std::vector<ByteRange> ranges;
    bool differs = false;
    // With --rom: the image the patch was applied to and what it made of it.
    bool applied = false;
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t sourceCrc = 0;
};

bool isSourceProblem(patches::PatchProblem p) {
    using patches::PatchProblem;
    return p == PatchProblem::SourceSize || p == PatchProblem::SourceCrc || p == PatchProblem::AlreadyApplied;
}

bool examine(PatchReport& report, const RomImage* rom) {
    const char* path = report.file->path;
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readWholeFile(path, bytes); !why.empty()) {
        reportProblem(path, "cannot read the patch: " + why);
        return false;
    }
    patches::PatchError e;
    std::span<const std::uint8_t> image;
    std::vector<std::uint8_t> target;
    if (rom) {
        if (const std::string why = imageFor(*rom, report.map, image); !why.empty()) {
            reportProblem(path, why);
            return false;
        }
        e = patches::applyPatch(bytes, image, kMaxWholeFileSize, target, report.info);
    } else {
        e = patches::readPatch(bytes, report.info);
    }
    if (!e.ok()) {
        std::string text = "at offset $" + hexText(e.offset, 6) + ": " + patches::describeProblem(e);
        if (isSourceProblem(e.problem))
            text += " (the source: " + terminalSafe(rom->path) +
                    (image.size() < rom->bytes.size() ? ", without its copier header)" : ")");
        reportProblem(path, text);
        return false;
    }
    report.ranges = report.info.written;
    if (rom) {
        report.applied = true;
        report.sourceSize = image.size();
        report.targetSize = target.size();
        report.sourceCrc = patches::crc32(image);
        if (report.info.format != PatchFormat::Ips) {
            report.ranges = patches::differingRanges(image, target);
            report.differs = true;
        }
    }
    return true;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string items(const PatchReport& r) {
    switch (r.info.format) {
    case PatchFormat::Ips: return plural(r.info.itemCount, "record", "records");
    case PatchFormat::Ups: return plural(r.info.itemCount, "hunk", "hunks");
    case PatchFormat::Bps: return plural(r.info.itemCount, "action", "actions");
    }
    return "";
}

std::string sizeChange(std::uint64_t from, std::uint64_t to) {
    if (from == to) return "size " + byteCount(from) + ", unchanged";
    const std::string change = to > from ? "+" + std::to_string(to - from) : "-" + std::to_string(from - to);
    return "size " + std::to_string(from) + " -> " + byteCount(to) + " (" + change + ")";
}

std::string sizeText(const PatchReport& r) {
    if (r.applied) return sizeChange(r.sourceSize, r.targetSize);
    if (r.info.hasSizes) return sizeChange(r.info.sourceSize, r.info.targetSize);
    if (r.info.truncates) return "size cut to " + byteCount(r.info.truncatedSize);
    if (r.info.extent == 0) return "size unchanged";
    return "size unchanged if the file has " + byteCount(r.info.extent) + " or more";
}

std::string crc(std::uint32_t value) { return hexText(value, 8); }

std::string snesAddress(std::uint32_t value) {
    char text[16];
    return std::string(text, putFieldValue(text, value, true));
}

std::string jsonSize(bool known, std::uint64_t value) { return known ? std::to_string(value) : "null"; }
std::string jsonText(bool known, const std::string& value) { return known ? "\"" + value + "\"" : "null"; }

class ReportWriter {
public:
    ReportWriter(Output& out, bool json) : out_(out), json_(json) {}

    void patch(const PatchReport& r);
    void checksums(const PatchReport& r);
    void ranges(const PatchReport& r);
    void conflict(const SnesRange& where, const std::vector<const PatchReport*>& writers, std::uint32_t commonHeader);

private:
    void begin(const char* kind, const char* path) {
        if (json_) {
            out_.put(std::string("{\"kind\":\"") + kind + "\"");
            if (path) {
                out_.put(",\"patch\":\"");
                putJsonEscaped(out_, path, true);
                out_.put("\"");
            }
        } else {
            out_.put(kind);
            if (path) out_.put("\t" + terminalSafe(path));
        }
    }
    void end() { out_.put(json_ ? "}\n" : "\n"); }
    void snesPart(const SnesRange& where);

    Output& out_;
    bool json_;
};

void ReportWriter::patch(const PatchReport& r) {
    const PatchInfo& i = r.info;
    begin("patch", r.file->path);
    if (json_) {
        const bool ips = i.format == PatchFormat::Ips;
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
    begin("checksums", r.file->path);
    const bool ips = i.format == PatchFormat::Ips;
    if (json_) {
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

void ReportWriter::snesPart(const SnesRange& where) {
    if (json_) {
        out_.put(",\"snesFirst\":" + jsonText(where.hasAddress, snesAddress(where.snesFirst)) +
                 ",\"snesLast\":" + jsonText(where.hasAddress, snesAddress(where.snesLast)) + ",\"area\":\"" +
                 std::string(where.area) + "\"");
    } else {
        out_.put(where.hasAddress ? "\t" + snesAddress(where.snesFirst) + "-" + snesAddress(where.snesLast) : "\t-");
        out_.put("\t" + std::string(where.area));
    }
}

void ReportWriter::ranges(const PatchReport& r) {
    std::vector<SnesRange> pieces;
    for (const ByteRange& range : r.ranges) {
        pieces.clear();
        patches::appendSnesRanges(range, r.map, pieces);
        for (const SnesRange& piece : pieces) {
            begin(r.differs ? "differs" : "writes", r.file->path);
            snesPart(piece);
            const std::string first = hexText(piece.fileBegin, 6), last = hexText(piece.fileEnd - 1, 6);
            const std::uint64_t n = piece.fileEnd - piece.fileBegin;
            if (json_)
                out_.put(",\"fileFirst\":\"" + first + "\",\"fileLast\":\"" + last + "\",\"bytes\":" + std::to_string(n));
            else
                out_.put("\tfile " + first + "-" + last + "\t" + byteCount(n));
            end();
        }
    }
}

void ReportWriter::conflict(const SnesRange& where, const std::vector<const PatchReport*>& writers,
                            std::uint32_t commonHeader) {
    begin("conflict", nullptr);
    snesPart(where);
    const std::uint64_t n = where.fileEnd - where.fileBegin;
    out_.put(json_ ? ",\"bytes\":" + std::to_string(n) + ",\"patches\":[" : "\t" + byteCount(n));
    for (std::size_t k = 0; k < writers.size(); ++k) {
        // The same byte at the offset of each patch's own file.
        const std::uint64_t shift = commonHeader - patches::copierHeaderSize(writers[k]->map);
        const std::string first = hexText(where.fileBegin - shift, 6), last = hexText(where.fileEnd - 1 - shift, 6);
        if (json_) {
            out_.put(k > 0 ? ",{\"patch\":\"" : "{\"patch\":\"");
            putJsonEscaped(out_, writers[k]->file->path, true);
            out_.put("\",\"fileFirst\":\"" + first + "\",\"fileLast\":\"" + last + "\"}");
        } else {
            out_.put("\t" + terminalSafe(writers[k]->file->path) + " file " + first + "-" + last);
        }
    }
    if (json_) out_.put("]");
    end();
}

void writeConflicts(ReportWriter& writer, const std::vector<PatchReport>& reports, const MapOptions& map) {
    MapOptions common = map;
    common.copierHeader = true;
    const std::uint32_t commonHeader = patches::copierHeaderSize(common);
    std::vector<patches::PatchWrites> writes;
    for (const PatchReport& r : reports) writes.push_back({r.ranges, patches::copierHeaderSize(r.map)});
    std::vector<SnesRange> pieces;
    std::vector<const PatchReport*> writers;
    for (const patches::Conflict& c : patches::findConflicts(writes, commonHeader)) {
        writers.clear();
        for (const std::size_t k : c.patches) writers.push_back(&reports[k]);
        pieces.clear();
        patches::appendSnesRanges(c.range, common, pieces);
        for (const SnesRange& piece : pieces) writer.conflict(piece, writers, commonHeader);
    }
}

}  // namespace

int runPatches(Output& out, const PatchJob& job) {
    std::optional<RomImage> rom;
    if (job.romPath) {
        rom.emplace();
        rom->path = job.romPath;
        if (const std::string why = readWholeFile(rom->path, rom->bytes); !why.empty()) {
            reportProblem(rom->path, "cannot read the ROM: " + why);
            return 1;
        }
    }
    const MapOptions map = mapOptionsOf(job.settings);
    std::vector<PatchReport> reports(job.patches.size());
    bool usable = true;
    for (std::size_t k = 0; k < job.patches.size(); ++k) {
        PatchReport& r = reports[k];
        r.file = &job.patches[k];
        r.map = map;
        r.map.copierHeader = r.file->copierHeader;
        usable = examine(r, rom ? &*rom : nullptr) && usable;
    }
    if (!usable) return 1;

    ReportWriter writer(out, job.settings.json);
    for (const PatchReport& r : reports) {
        writer.patch(r);
        writer.checksums(r);
        writer.ranges(r);
        if (out.failed()) return 1;
    }
    if (reports.size() >= 2) writeConflicts(writer, reports, map);
    return 0;
}

}  // namespace zarvo::cli
