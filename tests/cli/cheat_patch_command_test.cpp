// The CLI's cheat and patch commands in-process: their lines, the IPS they write, and every refusal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cheat_command.h"
#include "cli/patch_command.h"
#include "tests/cli/memory_streams.h"
#include "patches/crc32.h"
#include "tests/patches/patch_builder.h"

namespace zarvo::cli {
namespace {

using patches::patchtest::Bytes;
using patches::patchtest::BpsBuilder;
using patches::patchtest::IpsBuilder;

// Pads with zeros to the given number of digits and prints A-F in upper case, as the commands do.
// The digits are a minimum: a wider value is printed whole, and 24 characters hold the 16 digits
// of any 64-bit value with the closing NUL.
std::string hexOf(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// The patch's own CRC32, as its last four bytes hold it.
std::string patchCrcOf(const Bytes& patch) { return hexOf(patches::crc32(std::span(patch).first(patch.size() - 4)), 8); }

// What one run of a command left behind. The status starts at -1, so a run that never set it
// passes for neither of the expected results, 0 and 1.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Sets formatResults and pcOnLeft outright, so that the lines expected below do not hang on the
// defaults of ConverterSettings. Header and JSON are off unless a test asks for them.
ConverterSettings settingsFor(MapType map, bool header = false, bool json = false) {
    ConverterSettings s;
    s.options.copierHeader = header;
    s.options.formatResults = false;
    s.options.pcOnLeft = false;
    s.options.mapType = map;
    s.json = json;
    return s;
}

// Gives each test a fresh folder of its own and runs the two commands in-process, with memory
// streams in place of standard input and output. Standard error is real and is captured around the
// call. Inputs and patches are real files in that folder, since the commands take paths.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal: mkdtemp replaces the X's in place with the
        // name it chose.
        char pattern[] = "/tmp/zarvo-cheat-patch-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the bytes and returns the full path. A name used again is truncated first, which the
    // loops below rely on for old.ips and bad.patch. The unnamed stream is closed at the end of
    // its statement, so the contents are on disk before a command opens the path.
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // A missing file reads as no bytes, the same as an empty one. Tests that need a file to be
    // absent therefore ask std::filesystem::exists instead.
    static Bytes contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        return Bytes(text.begin(), text.end());
    }

    // Runs the cheat command once. The input stands for standard input, which matters when no
    // texts are given.
    Outcome cheats(const CheatJob& job, const std::vector<std::string>& texts, const std::string& input = "") {
        std::vector<const char*> args;
        // The pointers borrow from texts, which the caller's argument keeps alive until the call
        // returns.
        for (const std::string& t : texts) args.push_back(t.c_str());
        fakes::StringSink sink;
        fakes::StringSource source(input);
        Output out(sink);
        Outcome r;
        ::testing::internal::CaptureStderr();
        r.status = runCheats(out, job, args, source);
        // Flushed while standard error is still captured and before sink.written is read, so that
        // neither held-back output nor a message about it is missed.
        out.flush();
        r.err = ::testing::internal::GetCapturedStderr();
        r.out = sink.written;
        return r;
    }

    // Runs the patch command once, in the same order as cheats: capture, run, flush, then read.
    // The method shares its name with the namespace, but a name before :: is looked up among
    // namespaces and types only, so patches::crc32 keeps its meaning in the tests.
    Outcome patches(const PatchJob& job) {
        fakes::StringSink sink;
        Output out(sink);
        Outcome r;
        ::testing::internal::CaptureStderr();
        r.status = runPatches(out, job);
        out.flush();
        r.err = ::testing::internal::GetCapturedStderr();
        r.out = sink.written;
        return r;
    }

    // Set by SetUp, without a slash at the end; file and path add it.
    std::string dir_;
};

// Pins whole output lines, tabs and aliases included. The PC address follows map and header: LoROM
// $00:9E25 is offset $1E25, and a copier header of $200 bytes makes it $2025. Lower-case input
// comes back in upper case.
TEST_F(Commands, eachCodeIsOneLineInTheMapAndHeaderGiven) {
    struct Case {
        MapType map;
        bool header;
        std::string code;
        std::string line;
    } cases[] = {
        {LoRom00, false, "DD64-A7D7",
         "DD64-A7D7\tGame Genie\t$00:8F2C=00\tSNES LoROM $00:8F2C\tPC File Address $00:0F2C\t$00:8F2C $80:8F2C\n"},
        {LoRom00, true, "ddb4-6f07",
         "DDB4-6F07\tGame Genie\t$00:9E25=00\tSNES LoROM $00:9E25\tPC File Address $00:2025\t$00:9E25 $80:9E25\n"},
        {HiRom, false, "D2E5-A7AD",
         "D2E5-A7AD\tGame Genie\t$00:F37F=0D\tSNES HiROM $00:F37F\tPC File Address $00:F37F\t"
         "$00:F37F $40:F37F $80:F37F $C0:F37F\n"},
        {LoRom00, false, "DE22-D4DD",
         "DE22-D4DD\tGame Genie\t$00:D0D8=0F\tSNES LoROM $00:D0D8\tPC File Address $00:50D8\t$00:D0D8 $80:D0D8\n"},
        // Without its hyphen a Game Genie code reads as Pro Action Replay.
        {LoRom00, false, "DD64A7D7",
         "DD64A7D7\tPro Action Replay\t$DD:64A7=D7\tSNES LoROM $DD:64A7\tPC File Address $2E:E4A7\t"
         "$5D:64A7 $5D:E4A7 $DD:64A7 $DD:E4A7\n"},
        {LoRom00, false, "80210080",
         "80210080\tPro Action Replay\t$80:2100=80\tSNES INIDISP $00:2100\tPC N/A $00:0000\t" + [] {
             // Builds the aliases of a register instead of spelling them out: the banks below $C0
             // whose bit $40 is clear, which are $00-$3F and $80-$BF, 128 in all. A space goes
             // before every alias but the first.
             std::string all;
             for (int bank = 0; bank < 0xC0; ++bank)
                 if ((bank & 0x40) == 0) all += (all.empty() ? "$" : " $") + std::string(1, "0123456789ABCDEF"[bank >> 4]) +
                                                "0123456789ABCDEF"[bank & 0xF] + ":2100";
             return all;
         }() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The job's first member picks the direction: false decodes codes, true makes codes from
        // ADDRESS=VALUE. The members left out are the path of the IPS to write and the path of the
        // ROM.
        const Outcome r = cheats({false, settingsFor(c.map, c.header)}, {c.code});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Commands, jsonCodesNameTheirRomOffsetOrNull) {
    const Outcome r = cheats({false, settingsFor(LoRom00, false, true)}, {"dd64-a7d7", "7E0DBE05"});
    EXPECT_EQ(r.status, 0);
    // Takes the first line with its newline, so the comparison also proves that an object ends its
    // line. Without any newline, npos + 1 wraps to 0 and the empty string fails the test.
    const std::string first = r.out.substr(0, r.out.find('\n') + 1);
    EXPECT_EQ(first,
              "{\"input\":\"dd64-a7d7\",\"code\":\"DD64-A7D7\",\"format\":\"game-genie\",\"address\":\"$00:8F2C\","
              "\"value\":\"00\",\"area\":\"SNES LoROM\",\"snesPanel\":\"SNES LoROM\\r\\n$00:8F2C\","
              "\"pcPanel\":\"PC File Address\\r\\n$00:0F2C\",\"romOffset\":\"000F2C\",\"aliases\":[\"$00:8F2C\",\"$80:8F2C\"]}\n");
    // A RAM address has a place in a ZSNES save state but none in the ROM, so romOffset is null.
    // The text searched for stops after the first alias, leaving the rest of the list unchecked.
    EXPECT_NE(r.out.find("\"format\":\"pro-action-replay\",\"address\":\"$7E:0DBE\",\"value\":\"05\",\"area\":\"SNES "
                         "RAM\",\"snesPanel\":\"SNES RAM\\r\\n$7E:0DBE\",\"pcPanel\":\"ZSNES ZST\\r\\n$00:19D1\","
                         "\"romOffset\":null,\"aliases\":[\"$00:0DBE\","),
              std::string::npos)
        << r.out;
}

TEST_F(Commands, codesFromInputLinesAndTextsThatAreNoCodes) {
    // With no texts, the codes come from the input. It mixes a CRLF line, an empty line, one of
    // blanks, a six-digit address that is no code, and a last line without a line end.
    const Outcome r = cheats({false, settingsFor(LoRom00)}, {}, "DD64-A7D7\r\n\n \t\n808000\n7E0DBE05");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 10), "DD64-A7D7\t");
    EXPECT_NE(r.out.find("\n7E0DBE05\t"), std::string::npos);
    // Two codes give two lines. The blank lines are passed over without a message, and the bad
    // text turns the status to 1 without stopping the code after it.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.err,
              "zarvo-address-cli: 808000: not a cheat code: a Game Genie code is XXXX-XXXX, with its hyphen, and a Pro "
              "Action Replay code eight hex digits AAAAAAVV\n");
}

TEST_F(Commands, addressValueTextsBecomeGameGenieCodes) {
    // The dollar sign and the colon are optional: the first two texts name the same byte and give
    // the same code. The bad text costs the status but not the other results.
    Outcome r = cheats({true, settingsFor(LoRom00)}, {"$00:8F2C=00", "008F2C=00", "00:F37F=0D", "xyz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "DD64-A7D7\nDD64-A7D7\nD2E5-A7AD\n");
    EXPECT_NE(r.err.find("zarvo-address-cli: xyz: not ADDRESS=VALUE"), std::string::npos);
    // In JSON the input stays as typed, while the address is written out in full form.
    r = cheats({true, settingsFor(LoRom00, false, true)}, {"00D0D8=0F"});
    EXPECT_EQ(r.out, "{\"input\":\"00D0D8=0F\",\"address\":\"$00:D0D8\",\"value\":\"0F\",\"code\":\"DE22-D4DD\"}\n");
}

TEST_F(Commands, romCodesBecomeOneByteIpsRecords) {
    const std::string ips = path("codes.ips");
    // The job holds a bare pointer into ips, so the string must outlive it. The settings count a
    // copier header, which moves both records by $200: LoROM $00:F37F is offset $737F and becomes
    // $757F.
    CheatJob job{false, settingsFor(LoRom00, true), ips.c_str()};
    const Outcome r = cheats(job, {"DD64-A7D7", "D2E5-A7AD"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // With the copier header: $00:8F2C is file offset $112C.
    EXPECT_EQ(contents(ips), IpsBuilder().record(0x112C, {0x00}).record(0x757F, {0x0D}).end());
}

TEST_F(Commands, aCodeThatIsNotRomWritesNoPatch) {
    // The file holds something recognisable beforehand, so the test can tell a file left alone
    // from one emptied or rewritten.
    const std::string ips = file("codes.ips", {'k', 'e', 'p', 't'});
    // A RAM address, a register and $70:0000, none of them ROM under this map. Each is paired with
    // a good code, to show that one unusable code holds back the whole patch.
    for (const char* code : {"7E0DBE05", "80210080", "70000001"}) {
        SCOPED_TRACE(code);
        const Outcome r = cheats({false, settingsFor(LoRom00), ips.c_str()}, {"DD64-A7D7", code});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);  // both codes are still told
        EXPECT_NE(r.err.find(std::string("zarvo-address-cli: ") + code + ": $"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(", not ROM: a code there cannot become a change of the ROM\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("zarvo-address-cli: " + ips + ": not written\n"), std::string::npos) << r.err;
        EXPECT_EQ(contents(ips), (Bytes{'k', 'e', 'p', 't'}));
    }
    // Nor may a temporary file stay behind next to the target.
    EXPECT_FALSE(std::filesystem::exists(ips + ".partial"));
}

TEST_F(Commands, onlyAnIpsPatchOrAnEmptyFileIsReplaced) {
    const Bytes rom(0x8000, 0x5A);
    const std::string game = file("game.sfc", rom);
    // A ROM's path given where the patch should go, as a slip on the command line might do. The
    // ROM must come through unchanged.
    Outcome r = cheats({false, settingsFor(LoRom00), game.c_str()}, {"DD64-A7D7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zarvo-address-cli: " + game + ": is there already and is not an IPS patch: not replaced\n");
    EXPECT_EQ(contents(game), rom);
    // Both kinds of file that may be replaced. The old patch's record at offset 0 must be gone
    // afterwards: the new patch takes the file's place and is not added to it.
    for (const Bytes& before : {Bytes{}, IpsBuilder().record(0, {1}).end()}) {
        const std::string ips = file("old.ips", before);
        r = cheats({false, settingsFor(LoRom00), ips.c_str()}, {"DD64-A7D7"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(contents(ips), IpsBuilder().record(0x0F2C, {0x00}).end());
    }
    // A folder in the way: the write says why.
    r = cheats({false, settingsFor(LoRom00), dir_.c_str()}, {"DD64-A7D7"});
    EXPECT_EQ(r.status, 1);
    // The system's own reason follows the colon, so the match stops before it.
    EXPECT_NE(r.err.find("zarvo-address-cli: " + dir_ + ": cannot write the patch: "), std::string::npos) << r.err;
}

TEST_F(Commands, theEndMarkersOffsetTakesItsByteBeforeFromTheRom) {
    // ExHiROM maps $45:4F46 to offset $454F46; with the copier header $45:4D46 lies there.
    Bytes romBytes(0x460000, 0x11);
    // The byte before the code's offset $454F46 in a ROM without a header. It differs from the
    // filler $11 and from the $77 below, so the record shows which place was read.
    romBytes[0x454F45] = 0x99;
    romBytes[0x454D45] = 0x77;  // file offset $454F45 behind a copier header
    const std::string rom = file("game.sfc", romBytes);
    const std::string ips = path("codes.ips");
    // The three offset bytes $45 $4F $46 spell "EOF", and a reader of the patch would stop there.
    // Without a ROM the byte before is unknown, so the command must refuse.
    Outcome r = cheats({false, settingsFor(ExHiRom), ips.c_str()}, {"454F4612"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zarvo-address-cli: 454F4612: its ROM offset $454F46 reads as the end marker \"EOF\" of an IPS "
                         "patch, so its record must start a byte earlier with the byte the ROM has there: give the ROM "
                         "with --rom FILE\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(ips));

    // With the ROM the record starts at $454F45 and has two bytes: $99, which the ROM already
    // holds, then the code's $12.
    r = cheats({false, settingsFor(ExHiRom), ips.c_str(), rom.c_str()}, {"454F4612"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(ips), IpsBuilder().record(0x454F45, {0x99, 0x12}).end());

    // A headered ROM taken for a headerless patch is read without its first 512 bytes.
    Bytes headered(0x200 + romBytes.size(), 0);
    // The image moves up by $200 behind zero bytes. File offset $454F45 now holds the $77 from
    // $454D45, so a read that forgot to skip the header would give $77 instead of $99.
    std::copy(romBytes.begin(), romBytes.end(), headered.begin() + 0x200);
    const std::string headeredRom = file("game.smc", headered);
    r = cheats({false, settingsFor(ExHiRom), ips.c_str(), headeredRom.c_str()}, {"454F4612"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(ips), IpsBuilder().record(0x454F45, {0x99, 0x12}).end());
    // Here the patch counts the header too. $45:4D46 is ROM offset $454D46, plus $200 again
    // $454F46, and the byte before it is taken at that file offset: $77.
    r = cheats({false, settingsFor(ExHiRom, true), ips.c_str(), headeredRom.c_str()}, {"454D4612"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(ips), IpsBuilder().record(0x454F45, {0x77, 0x12}).end());
}

TEST_F(Commands, theRomMustHoldEveryCodesOffset) {
    const std::string ips = path("codes.ips");
    const std::string small = file("small.sfc", Bytes(0x8000, 0));
    // The first code's offset $0F2C lies within the 32768 bytes. The second is LoROM bank $C0, the
    // mirror of $40, and $40 times $8000 is $200000, far past the end.
    Outcome r = cheats({false, settingsFor(LoRom00), ips.c_str(), small.c_str()}, {"DD64-A7D7", "C08000FF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zarvo-address-cli: C08000FF: its ROM offset $200000 is past the end of " + small +
                         " (32768 bytes)\n"),
              std::string::npos)
        << r.err;
    // A patch that counts a copier header is not for a ROM without one.
    r = cheats({false, settingsFor(LoRom00, true), ips.c_str(), small.c_str()}, {"DD64-A7D7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it counts a copier header (--header), but the ROM has none"), std::string::npos) << r.err;
    // The temporary string from path lives until the full statement ends, so the pointer holds
    // through the call.
    r = cheats({false, settingsFor(LoRom00), ips.c_str(), path("missing.sfc").c_str()}, {"DD64-A7D7"});
    EXPECT_NE(r.err.find("missing.sfc: cannot read the ROM: No such file or directory\n"), std::string::npos) << r.err;
    // Checked once for the three runs above: each was refused before the patch came into being.
    EXPECT_FALSE(std::filesystem::exists(ips));
}

TEST_F(Commands, anIpsPatchInSnesRanges) {
    // A run-length record over two LoROM banks, a record in the copier header, and a cut.
    const std::string ips =
        file("hack.ips", IpsBuilder().run(0x8100, 0x200, 0xEA).record(0x1F0, Bytes(0x20, 1)).endTruncatingTo(0x100000));
    // The true beside the path says that this patch counts a copier header; the nullptr means no
    // ROM. Less the header, the run at $8100-$82FF covers ROM offsets $7F00-$80FF and is split at
    // $8000, where bank $01 begins. The record at $1F0-$20F is split at $200, where the header
    // ends.
    const Outcome r = patches({settingsFor(LoRom00), nullptr, {{ips.c_str(), true}}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The ranges come in order of file offset, not of the records, since the run stands first in
    // the patch. The header's 16 bytes have no SNES address and show a dash.
    EXPECT_EQ(r.out, "patch\t" + ips + "\tIPS\tcopier header\t2 records\tsize cut to 1048576 bytes\n" +
                         "checksums\t" + ips + "\tnone in IPS\n" +
                         "writes\t" + ips + "\t-\tcopier header\tfile 0001F0-0001FF\t16 bytes\n" +
                         "writes\t" + ips + "\t$00:8000-$00:800F\tSNES LoROM\tfile 000200-00020F\t16 bytes\n" +
                         "writes\t" + ips + "\t$00:FF00-$00:FFFF\tSNES LoROM\tfile 008100-0081FF\t256 bytes\n" +
                         "writes\t" + ips + "\t$01:8000-$01:80FF\tSNES LoROM\tfile 008200-0082FF\t256 bytes\n");
}

TEST_F(Commands, upsAndBpsWithAndWithoutTheRom) {
    Bytes source = patches::patchtest::countingBytes(0x10000);
    Bytes target = source;
    target[0x0F2C] = 0;
    // Flipping every bit changes the byte whatever it held. It adjoins the change at $0F2C, so the
    // two make one hunk; the 256 bytes added below make the second.
    target[0x0F2D] ^= 0xFF;
    target.resize(0x10100, 0xEA);
    const std::string ups = file("hack.ups", patches::patchtest::makeUps(source, target));
    // The BPS rewrites bytes $10-$1F with what they already hold: written, yet not changed.
    Bytes bpsTarget = source;
    bpsTarget[0x20] = 0x42;
    const std::uint32_t bpsTargetCrc = patches::crc32(bpsTarget);
    // The four actions must fill the target exactly: $10 read, $10 rewritten, 1 changed, and the
    // rest, $10000 less the $21 bytes already made.
    const std::string bps = file("hack.bps", BpsBuilder(0x10000, 0x10000)
                                                 .sourceRead(0x10)
                                                 .targetRead(Bytes(source.begin() + 0x10, source.begin() + 0x20))
                                                 .targetRead({0x42})
                                                 .sourceRead(0x10000 - 0x21)
                                                 .finish(source, bpsTarget));
    const std::string rom = file("game.sfc", source);
    const PatchJob job{settingsFor(LoRom00), nullptr, {{ups.c_str(), false}, {bps.c_str(), false}}};
    // Each % marks where the outcome of a CRC check goes, so one text serves the runs with and
    // without the ROM.
    const std::string crcs = hexOf(patches::crc32(source), 8) + "%\ttarget " + hexOf(patches::crc32(target), 8) + "%";
    auto checked = [&](const char* how) {
        std::string text = crcs;
        // Replaces until no % is left, so how must not contain one itself or the loop would not
        // end.
        for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, how);
        return text;
    };
    Outcome r = patches(job);
    EXPECT_EQ(r.status, 0) << r.err;
    // Cuts the output where the second patch begins and compares that part whole, so a stray line
    // would show.
    EXPECT_EQ(r.out.substr(0, r.out.find("patch\t" + bps)),
              "patch\t" + ups + "\tUPS\tno copier header\t2 hunks\tsize 65536 -> 65792 bytes (+256)\n" +
                  "checksums\t" + ups + "\tpatch " + patchCrcOf(contents(ups)) + " ok\tsource " +
                  checked(" not checked (no --rom)") + "\n" +
                  "writes\t" + ups + "\t$00:8F2C-$00:8F2D\tSNES LoROM\tfile 000F2C-000F2D\t2 bytes\n" +
                  "writes\t" + ups + "\t$02:8000-$02:80FF\tSNES LoROM\tfile 010000-0100FF\t256 bytes\n");
    // The second patch rewrites 16 bytes with what they hold and changes one; nothing clashes.
    EXPECT_EQ(r.out.substr(r.out.find("patch\t" + bps)),
              "patch\t" + bps + "\tBPS\tno copier header\t4 actions\tsize 65536 bytes, unchanged\n" +
                  "checksums\t" + bps + "\tpatch " + patchCrcOf(contents(bps)) + " ok\tsource " +
                  hexOf(patches::crc32(source), 8) + " not checked (no --rom)\ttarget " + hexOf(bpsTargetCrc, 8) +
                  " not checked (no --rom)\n" +
                  "writes\t" + bps + "\t$00:8010-$00:8020\tSNES LoROM\tfile 000010-000020\t17 bytes\n");

    PatchJob withRom = job;
    // The pointer borrows from rom. The rest of the job stays as before, so any change in the
    // output comes from the ROM alone.
    withRom.romPath = rom.c_str();
    r = patches(withRom);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("checksums\t" + ups + "\tpatch " + patchCrcOf(contents(ups)) + " ok\tsource " + checked(" ok") +
                         "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("differs\t" + ups + "\t$02:8000-$02:80FF\tSNES LoROM\tfile 010000-0100FF\t256 bytes\n"),
              std::string::npos)
        << r.out;
    // With the ROM, BPS gives the one byte that differs.
    EXPECT_NE(r.out.find("differs\t" + bps + "\t$00:8020-$00:8020\tSNES LoROM\tfile 000020-000020\t1 byte\n"),
              std::string::npos)
        << r.out;
    // With the ROM at hand, lines of what differs take the place of lines of what is written, for
    // both patches.
    EXPECT_EQ(r.out.find("writes"), std::string::npos);
}

TEST_F(Commands, aHeaderedAndAHeaderlessPatchClashOnTheSameRomByte) {
    // $00:8F2C: offset $112C in a file with the copier header, $0F2C in one without.
    const std::string headered = file("a.ips", IpsBuilder().record(0x112C, {0x00}).record(0x2000, {1}).end());
    // The middle byte of the three falls on $0F2C and meets the other patch's $112C less its
    // header. The records at $2000 look alike but lie at ROM offsets $1E00 and $2000, so they must
    // not clash.
    const std::string headerless = file("b.ips", IpsBuilder().record(0x0F2B, {1, 2, 3}).record(0x2000, {1}).end());
    Outcome r = patches({settingsFor(LoRom00), nullptr, {{headered.c_str(), true}, {headerless.c_str(), false}}});
    EXPECT_EQ(r.status, 0) << r.err;
    // Takes everything from the first conflict to the end, so a second conflict would fail the
    // comparison. A clash is told but leaves the status at 0.
    const std::string conflicts = r.out.substr(r.out.find("conflict"));
    EXPECT_EQ(conflicts, "conflict\t$00:8F2C-$00:8F2C\tSNES LoROM\t1 byte\t" + headered + " file 00112C-00112C\t" + headerless +
                             " file 000F2C-000F2C\n");
    r = patches({settingsFor(LoRom00, false, true), nullptr,
                 {{headered.c_str(), true}, {headerless.c_str(), false}}});
    EXPECT_EQ(r.out.substr(r.out.find("{\"kind\":\"conflict\"")),
              "{\"kind\":\"conflict\",\"snesFirst\":\"$00:8F2C\",\"snesLast\":\"$00:8F2C\",\"area\":\"SNES LoROM\","
              "\"bytes\":1,\"patches\":[{\"patch\":\"" + headered + "\",\"fileFirst\":\"00112C\",\"fileLast\":\"00112C\"},"
              "{\"patch\":\"" + headerless + "\",\"fileFirst\":\"000F2C\",\"fileLast\":\"000F2C\"}]}\n");
    // Both without a header: the same offsets are the same bytes.
    r = patches({settingsFor(LoRom00), nullptr, {{headered.c_str(), false}, {headerless.c_str(), false}}});
    // Taken as headerless, $112C no longer meets $0F2B-$0F2D, but the records at $2000 now do.
    // Both write the value 1 and are still reported: what counts is the shared byte, not whether
    // the values differ.
    EXPECT_EQ(r.out.substr(r.out.find("conflict")), "conflict\t$00:A000-$00:A000\tSNES LoROM\t1 byte\t" + headered +
                                                         " file 002000-002000\t" + headerless + " file 002000-002000\n");
}

TEST_F(Commands, aPatchThatCannotBeUsedIsNamedAndNothingIsPrinted) {
    const Bytes source = patches::patchtest::countingBytes(0x100);
    const Bytes target(0x100, 0);
    const std::string rom = file("game.sfc", source);
    Bytes damaged = patches::patchtest::makeUps(source, target);
    // Changes one bit of the body and leaves the footer alone, so the CRC32 stored there no longer
    // fits.
    damaged[8] ^= 1;
    Bytes otherSource = source;
    // Same size, one bit apart: the CRC32 is all that tells this source from the ROM given.
    otherSource[0] ^= 1;
    const Bytes forOther = patches::patchtest::makeUps(otherSource, target);
    // The message is the start of what must follow the patch's path. Its offset points at the
    // fault: in the patch cut short, "PATCH" takes 5 bytes and the record 8, so the end marker
    // starts at $00000D with 2 of its 3 bytes left.
    struct Case {
        const char* what;
        Bytes patch;
        bool withRom;
        std::string message;
    } cases[] = {
        {"cut short", patches::patchtest::withoutLast(IpsBuilder().record(0x10, {1, 2, 3}).end(), 1), false, "at offset $00000D: the patch ends inside a record's offset (3 bytes needed, 2 left)"},
        {"lies about its size", BpsBuilder(0x100, 0x100).sourceRead(0x80).finish(source, target), false,
         "at offset $00000B: the patch makes 128 bytes, short of its target size of 256 bytes"},
        {"writes past the target", patches::patchtest::withFooter(patches::patchtest::upsBody(0x100, 0x100, {{0xFF, {1, 2}}}),
                                                                 source, target),
         false, "at offset $000008: a hunk writes byte $000100, past the end of the target (256 bytes)"},
        {"an offset that overflows", BpsBuilder(0x100, 0x100).sourceCopy(4, -1).finish(source, target), false,
         "at offset $00000A: a SourceCopy's relative offset moves its cursor before the first byte"},
        {"fails its CRC", damaged, false, "at offset $" + hexOf(damaged.size() - 4, 6) + ": the patch's CRC32 is "},
        {"made for another ROM", forOther, true,
         "at offset $" + hexOf(forOther.size() - 12, 6) + ": the patch is for a source with CRC32 " +
             hexOf(patches::crc32(otherSource), 8) + ", this one's is " + hexOf(patches::crc32(source), 8) +
             " (the source: " + rom + ")\n"},
        {"not a patch", Bytes{'h', 'e', 'l', 'l', 'o'}, false,
         "at offset $000000: not an IPS, UPS or BPS patch: it starts with neither \"PATCH\", \"UPS1\" nor \"BPS1\""},
    };
    // Stands before the bad patch in every run. That its lines do not appear either shows that
    // nothing is printed until the last patch has been accepted.
    const std::string good = file("good.ips", IpsBuilder().record(0, {1}).end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = file("bad.patch", c.patch);
        const Outcome r = patches({settingsFor(LoRom00), c.withRom ? rom.c_str() : nullptr,
                               {{good.c_str(), false}, {bad.c_str(), false}}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 matches at the very start or not at all, so no other text may come
        // before the message.
        EXPECT_EQ(r.err.rfind("zarvo-address-cli: " + bad + ": " + c.message, 0), 0u) << r.err;
        // One newline means one message: the refusal is not followed by others that stem from it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const Outcome missing = patches({settingsFor(LoRom00), nullptr, {{path("none.ips").c_str(), false}}});
    EXPECT_EQ(missing.err, "zarvo-address-cli: " + path("none.ips") + ": cannot read the patch: No such file or directory\n");
}

}  // namespace
}  // namespace zarvo::cli
