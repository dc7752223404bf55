// Cheat codes through the CLI: what each means in the map given, Game Genie codes written, and
// codes for ROM addresses made into one IPS patch.
#include "cli/cheat_command.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "cheats/cheat_codes.h"
#include "cli/files.h"
#include "cli/process.h"
#include "cli/rom_image.h"
#include "cli/text.h"
#include "patches/ips_writer.h"

namespace zarvo::cli {

namespace {

using cheats::CheatCode;

constexpr const char* kNotACode =
    "not a cheat code: a Game Genie code is XXXX-XXXX, with its hyphen, and a Pro Action Replay code eight hex "
    "digits AAAAAAVV";
constexpr const char* kNotAnAddressValue =
    "not ADDRESS=VALUE: an address such as $00:8F2C or 008F2C, then =, then a value of one or two hex digits";
// Only the start of a line longer than this is kept: no code is that long.
constexpr std::size_t kLongestText = 256;

// What putFieldValue returns marks the end of the text, so the buffer needs no terminating NUL.
std::string address(std::uint32_t value) {
    char text[16];
    return std::string(text, putFieldValue(text, value, true));
}

// The JSON form passes lineBreak as the four characters of the escape \r\n, since a JSON string
// may not hold raw control characters; the text form passes a space, which keeps each answer on
// one line.
std::string panel(std::string_view label, std::uint32_t value, std::string_view lineBreak) {
    char text[64];
    return std::string(text, putPanelText(text, label, lineBreak, value));
}

const char* jsonFormatName(cheats::CheatFormat format) {
    return format == cheats::CheatFormat::GameGenie ? "game-genie" : "pro-action-replay";
}

// Answers each text as it is taken and remembers what the patch needs. Call take for each text,
// then finish once: only finish knows whether every code was good, and it gives the exit status.
// The output and the job are held by reference and must outlive the runner.
class CheatRunner {
public:
    CheatRunner(Output& out, const CheatJob& job)
        : out_(out), job_(job), map_(mapOptionsOf(job.settings)), aliasMap_(makeAliasMap(map_)) {}

    void take(std::string_view text) {
        if (job_.encode)
            encode(text);
        else
            decode(text);
    }
    int finish();

private:
    void decode(std::string_view text);
    void encode(std::string_view text);
    void putInput(std::string_view text);
    void putAliases(std::uint32_t snesAddress);
    void collectChange(std::string_view text, const CheatCode& code, const MappingOutcome& o);
    // A message goes after the lines before it, also where both streams reach one terminal.
    void problem(std::string_view subject, std::string_view text) {
        out_.flush();
        reportProblem(subject, text);
        // Never reset: one bad text makes the exit status 1 and stops the patch, while the texts
        // after it are still answered.
        failed_ = true;
    }

    Output& out_;
    const CheatJob& job_;
    // Must stay declared before aliasMap_, which the constructor builds from it; members are
    // initialised in the order of declaration.
    const MapOptions map_;
    const AliasMap aliasMap_;
    AliasList aliases_;
    bool failed_ = false;
    // Runs parallel to changeTexts_: entry i of both comes from the same code, so that a problem
    // found in finish can name the text the user gave.
    std::vector<patches::ByteChange> changes_;
    std::vector<std::string> changeTexts_;
};

// Leaves the JSON object open; the caller adds further members, each with a leading comma, and the
// closing brace.
void CheatRunner::putInput(std::string_view text) {
    out_.put("{\"input\":\"");
    putJsonEscaped(out_, text, true);
    out_.put("\"");
}

// Begins with its own separator, a comma in JSON and a tab in text, so it must follow other
// output. Without aliases it still writes an empty array or an empty last column.
void CheatRunner::putAliases(std::uint32_t snesAddress) {
    snesAliases(aliasMap_, snesAddress, aliases_);
    std::string list = job_.settings.json ? ",\"aliases\":[" : "\t";
    for (std::size_t i = 0; i < aliases_.count; ++i) {
        if (i > 0) list += job_.settings.json ? "," : " ";
        list += job_.settings.json ? "\"" + address(aliases_.address[i]) + "\"" : address(aliases_.address[i]);
    }
    if (job_.settings.json) list += "]";
    out_.put(list);
}

void CheatRunner::decode(std::string_view text) {
    const auto code = cheats::parseCheatCode(text);
    if (!code) {
        problem(text, kNotACode);
        return;
    }
    const MappingOutcome o = mapSnesToPc(code->address, map_);
    // Written anew from the decoded value, so the answer is trimmed and in upper case: " 7e0dbe05"
    // comes back as "7E0DBE05".
    const std::string codeText(cheats::formatCheatCode(*code).view());
    const std::string value = hexText(code->value, 2);
    const bool rom = o.kind == AreaKind::Rom;
    if (job_.settings.json) {
        putInput(text);
        out_.put(",\"code\":\"" + codeText + "\",\"format\":\"" + jsonFormatName(code->format) + "\",\"address\":\"" +
                 address(code->address) + "\",\"value\":\"" + value + "\",\"area\":\"" + std::string(o.snesLabel) +
                 "\",\"snesPanel\":\"" + panel(o.snesLabel, o.snesValue, "\\r\\n") + "\",\"pcPanel\":\"" +
                 panel(o.pcLabel, o.pcValue, "\\r\\n") + "\",\"romOffset\":" +
                 (rom ? "\"" + hexText(o.pcValue, 6) + "\"" : std::string("null")));
        putAliases(code->address);
        out_.put("}\n");
    } else {
        out_.put(codeText + "\t" + cheats::formatName(code->format) + "\t" + address(code->address) + "=" + value + "\t" +
                 panel(o.snesLabel, o.snesValue, " ") + "\t" + panel(o.pcLabel, o.pcValue, " "));
        putAliases(code->address);
        out_.put("\n");
    }
    // Comes after the answer, so a code for RAM is still explained before it is reported as unfit
    // for the patch.
    if (job_.patchPath) collectChange(text, *code, o);
}

void CheatRunner::encode(std::string_view text) {
    const auto pair = cheats::parseAddressValue(text);
    if (!pair) {
        problem(text, kNotAnAddressValue);
        return;
    }
    // The address is not mapped, so RAM and registers are accepted as well. $00:8F2C=05 gives
    // D964-A7D7.
    const std::string code(cheats::encodeGameGenie(pair->address, pair->value).view());
    if (job_.settings.json) {
        putInput(text);
        out_.put(",\"address\":\"" + address(pair->address) + "\",\"value\":\"" + hexText(pair->value, 2) +
                 "\",\"code\":\"" + code + "\"}\n");
    } else {
        out_.put(code + "\n");
    }
}

// A code becomes a change of the ROM only where the address is ROM: a code for RAM or a
// register is a write the device repeats, not a byte of the file.
void CheatRunner::collectChange(std::string_view text, const CheatCode& code, const MappingOutcome& o) {
    if (o.kind != AreaKind::Rom) {
        problem(text, address(code.address) + " is " + std::string(o.snesLabel) +
                          ", not ROM: a code there cannot become a change of the ROM");
        return;
    }
    changes_.push_back({o.pcValue, code.value});
    changeTexts_.emplace_back(text);
}

int CheatRunner::finish() {
    if (!job_.patchPath) return failed_ ? 1 : 0;
    // Stays empty without a ROM or when the image is too short. The byte is copied out because the
    // ROM is gone by the time the patch is built.
    std::optional<std::uint8_t> byteBeforeMarker;
    if (job_.romPath) {
        RomImage rom;
        if (const std::string why = readRom(job_.romPath, rom); !why.empty()) {
            problem(rom.path, why);
            return 1;
        }
        std::span<const std::uint8_t> image;
        if (const std::string why = imageFor(rom, map_, image); !why.empty()) {
            problem(rom.path, why);
            return 1;
        }
        // Goes on after a problem, so every code past the end is named in one run. An offset equal
        // to the size is already outside: 0x80000 bytes end at offset 0x7FFFF.
        for (std::size_t i = 0; i < changes_.size(); ++i) {
            if (changes_[i].offset < image.size()) continue;
            problem(changeTexts_[i], "its ROM offset $" + hexText(changes_[i].offset, 6) + " is past the end of " +
                                         terminalSafe(rom.path) + " (" + byteCount(image.size()) + ")");
        }
        if (image.size() >= patches::kIpsEndMarkerOffset) byteBeforeMarker = image[patches::kIpsEndMarkerOffset - 1];
    }
    std::vector<std::uint8_t> patch;
    // Skipped after any earlier problem, since the patch would lack the codes that failed.
    if (!failed_) {
        const patches::IpsWriteResult written = patches::writeIpsPatch(changes_, byteBeforeMarker, patch);
        if (!written.ok()) {
            problem(changeTexts_[written.change],
                    written.problem == patches::IpsWriteProblem::EndMarkerOffset
                              ? "its ROM offset $454F46 reads as the end marker \"EOF\" of an IPS patch, so its record "
                                "must start a byte earlier with the byte the ROM has there: give the ROM with --rom FILE"
                              : "its ROM offset is beyond the 3-byte offsets of an IPS patch");
        }
    }
    if (failed_) {
        problem(job_.patchPath, "not written");
        return 1;
    }
    // A mistyped name must not cost a ROM or anything else that is not an IPS patch.
    if (const auto isPatch = fileIsEmptyOrStartsWith(job_.patchPath, "PATCH"); isPatch && !*isPatch) {
        // Reached only when the check gave a definite no; an optional without a value goes on to
        // the write, which reports its own failure.
        problem(job_.patchPath, "is there already and is not an IPS patch: not replaced");
        return 1;
    }
    if (const std::string why = replaceFile(job_.patchPath, patch); !why.empty()) {
        problem(job_.patchPath, "cannot write the patch: " + why);
        return 1;
    }
    return 0;
}

// Lines of input as they come, each answered before the next read, as the converter does.
void takeLines(CheatRunner& runner, Output& out, ByteSource& input, int& readError) {
    // Kept across reads, so a line split between two buffers is joined again.
    std::string line;
    char buffer[4096];
    readError = 0;
    auto takeLine = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are passed over without an answer or a problem.
        if (line.find_first_not_of(" \t") != std::string::npos) runner.take(line);
        line.clear();
    };
    for (;;) {
        // Sends the answers out before a read that may block, so someone typing codes sees each
        // result at once.
        out.flush();
        if (out.failed()) return;
        const long n = input.read(buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A failure with errno 0 becomes EIO, because the caller takes 0 to mean that the
            // input ended normally.
            readError = errno != 0 ? errno : EIO;
            return;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                takeLine();
            } else if (line.size() < kLongestText) {
                // The rest of an overlong line is dropped up to its newline: of 300 characters the
                // first 256 are judged.
                line += buffer[i];
            }
        }
    }
    // The last line may lack its newline.
    if (!line.empty()) takeLine();
}

}  // namespace

int runCheats(Output& out, const CheatJob& job, const std::vector<const char*>& texts, ByteSource& input) {
    CheatRunner runner(out, job);
    if (texts.empty()) {
        int readError = 0;
        takeLines(runner, out, input, readError);
        if (readError != 0) {
            out.flush();
            reportProblem("standard input", "cannot read: " + errorText(readError));
            // Returns without finish, so a list that was only partly read never becomes a patch.
            return 1;
        }
    } else {
        for (const char* text : texts) {
            // Arguments skip the line handling: they are not cut at 256 characters, and an empty
            // one is reported as a problem.
            runner.take(text);
            if (out.failed()) return 0;
        }
    }
    // Failed output also ends the run before finish, so no patch is written; the 0 does not speak
    // for the output, whose failure stays recorded in out.
    if (out.failed()) return 0;
    return runner.finish();
}

}  // namespace zarvo::cli
