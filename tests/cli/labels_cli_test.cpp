// zarvo-address-cli with label files: converting them (--labels-in, --labels-out), naming each
// result (--label), the reports of lines that cannot be carried over, and the failures.
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace zarvo::clitest {
namespace {

// The local label .loop follows Reset, so other formats get it as Reset_loop. The three addresses
// cover ROM twice and work RAM once, the RAM bank in lower-case hex.
constexpr const char* kSym =
    "; wla symbolic information file\n"
    "[labels]\n"
    "00:8000 Reset\n"
    "00:8010 .loop\n"
    "7e:0010 Counter\n";
// Long and short memory type names are mixed on purpose, Table is a range with a two-line comment,
// and Table stands before Reset although its offset is higher: the outputs keep the order of the
// file, not of the addresses. SpcRam is the one label that cannot become an SNES CPU address.
constexpr const char* kMlb =
    "SnesPrgRom:8000-800F:Table:sine\\nand cosine\n"
    "PRG:0000:Reset\n"
    "SpcRam:0020:SoundVar\n";

TEST_F(Cli, labelFilesConvertFromAnyFormatToAnyOther) {
    const std::string sym = file("game.sym", kSym);
    const std::string mlb = file("debugger.txt", kMlb);  // told from its content
    // The same label lands elsewhere with each map: 00:8000 is PRG offset 0 in LoROM but $8000 in
    // HiROM. In the other direction PRG offset $8000 is the start of the second LoROM bank,
    // $01:8000, and --mirror adds $80 to the bank, giving $81:8000. The \n inside Table's comment
    // becomes two comment lines above the label.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom"},
         "SnesPrgRom:0000:Reset\nSnesPrgRom:0010:Reset_loop\nSnesWorkRam:0010:Counter\n"},
        {{"--labels-in=" + sym, "--labels-out=mlb", "--map=hirom", "--mlb-short"},
         "PRG:8000:Reset\nPRG:8010:Reset_loop\nWORK:0010:Counter\n"},
        {{"--map", "lorom", "--labels-out", "asar", "--labels-in", mlb},
         "; labels for asar (incsrc this file), written by Zarvo Address\n"
         "; sine\n; and cosine\nTable = $018000\nReset = $008000\n"},
        {{"--map", "lorom", "--labels-out", "nocash", "--labels-in", mlb, "--mirror"},
         "; no$sns symbolic information file\n; written by Zarvo Address\n"
         "; sine\n; and cosine\n00818000 Table\n00808000 Reset\n"},
        // The first 1 MiB is in banks $20-$3F when DXB maps it there.
        {{"--map", "sa1", "--sa1-banks", "81,80,02,03", "--labels-out", "wla", "--labels-in", mlb},
         "; wla symbolic information file\n; written by Zarvo Address\n\n[labels]\n"
         "; sine\n; and cosine\n21:8000 Table\n20:8000 Reset\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[1];
        // The output format is found by position: argument 3 when the options are spelled apart,
        // argument 1 when joined with "=". A new case needs at least four arguments, and one that
        // writes .mlb must keep its format in one of these places, or it is held to the SpcRam
        // report below.
        if (c.args[3] == "mlb" || c.args[1] == "--labels-out=mlb") {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);  // the sound CPU's label stays behind
            EXPECT_EQ(r.err, mlb + ":3: a label of the memory type 'SpcRam' has no SNES CPU address; only .mlb files keep it\n");
        }
    }
    // Several files, standard input among them, into one; .mlb keeps the other memory types,
    // and a label both files have is written once.
    const Outcome r = run({"--labels-in", sym, "--labels-in", "-", "--labels-out", "mlb", "--map", "lorom"}, kMlb);
    // Reset comes from both files, as 00:8000 and as PRG:0000, which are both ROM offset 0 in
    // LoROM. The same name at the same offset is no conflict, so nothing is reported and the
    // status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "SnesPrgRom:0000:Reset\nSnesPrgRom:0010:Reset_loop\nSnesWorkRam:0010:Counter\n"
              "SnesPrgRom:8000-800F:Table:sine\\nand cosine\nSpcRam:0020:SoundVar\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, everyLineThatCannotBeCarriedOverIsReportedAndTheRestWritten) {
    const std::string a = file("a.sym",
                               "[labels]\n"
                               "00:8000 Start\n"
                               "00:80zz Broken\n"
                               "78:0000 Nowhere\n"
                               "00:9000 1up\n");
    // A control character in a name is shown as an escape (Windows allows none in names, as no quotes).
    const std::string bName = namesMayHoldQuotes() ? "b\x1b[31m.asm" : "b.asm";
    // $80:8000 mirrors a.sym's 00:8000, so both lines mean ROM offset 0. Start repeats the known
    // name and is dropped silently, Other is a second name for a taken offset and is reported, and
    // the last line has no "=" at all.
    const std::string b = file(bName, "Start = $808000\nOther = $808000\nWhat is this\n");
    const Outcome r = run({"--labels-in", a, "--labels-in", b, "--labels-out", "mlb", "--map", "lorom"});
    // Status 1 does not mean that nothing was written: the one sound label still reaches the
    // output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "SnesPrgRom:0000:Start\n");
    const std::string shownB = namesMayHoldQuotes() ? dir_ + "/b\\x1B[31m.asm" : b;
    EXPECT_EQ(r.err,
              a + ":3: bad hex in the address '00:80zz'\n" +
              a + ":4: $78:0000 has no ROM, RAM or register behind it in this map\n" +
              a + ":5: the name '1up' cannot be a label in .mlb files: it starts with a digit\n" +
              shownB + ":2: ROM offset $000000 already has the label 'Start' (first at " + a + ":2)\n" +
              shownB + ":3: expected NAME = $BBAAAA, found 'What is this'\n");
}

TEST_F(Cli, labelFilesThatCannotBeReadOrWrittenLoseNothing) {
    const std::string sym = file("game.sym", kSym);
    // This stands for an earlier result at the output path; the failing runs below must leave it
    // byte for byte as it is.
    const std::string kept = file("kept.mlb", "PRG:0000:Old\n");
    // Neither the extension nor the content tells a format here, so the run has to refuse the file
    // rather than read it as having no labels.
    const std::string strange = file("strange.txt", "hello\nworld\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--labels-in", sym, "--labels-in", dir_ + "/missing.sym"},
         "zarvo-address-cli: " + dir_ + "/missing.sym: cannot read the label file: No such file or directory\n"},
        {{"--labels-in", strange},
         "zarvo-address-cli: " + strange + ": not a label file of a format we know (wla, nocash, mlb or asar)\n"},
    };
    for (const Case& c : cases) {
        // The cases hold only their inputs; the options they share are added to a copy, with the
        // existing file as the output. The first case also names a sound file before the missing
        // one, so one unreadable input is enough to stop the whole run.
        std::vector<std::string> args = c.args;
        for (const char* a : {"--labels-out", "mlb", "--map", "lorom", "--output"}) args.push_back(a);
        args.push_back(kept);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(kept), "PRG:0000:Old\n");
    }
    // A good run replaces the file whole, its line ends those of standard output; an empty file
    // holds no labels.
    const std::string empty = file("empty.mlb", "\xEF\xBB\xBF\r\n");
    Outcome r = run({"--labels-in", sym, "--labels-in", empty, "--labels-out", "mlb", "--map", "lorom", "--output", kept});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(textOf(readFile(kept), "the label file"),
              "SnesPrgRom:0000:Reset\nSnesPrgRom:0010:Reset_loop\nSnesWorkRam:0010:Counter\n");
    // A file converted in place: every input is read before the output is written.
    r = run({"--labels-in", kept, "--labels-out", "mlb", "--mlb-short", "--map", "lorom", "--output", kept});
    // Opening the output first would have emptied the only input and lost all three labels.
    // Reset_loop is already a full name here and passes through unchanged; only the memory types
    // get shorter.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(textOf(readFile(kept), "the label file"), "PRG:0000:Reset\nPRG:0010:Reset_loop\nWORK:0010:Counter\n");
    // A folder that is not there, and a full disk.
    r = run({"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom", "--output", dir_ + "/no/such/folder.mlb"});
    EXPECT_EQ(r.status, 1);
    // Just the start of the message is compared, as the reason after it is left open.
    EXPECT_NE(r.err.find("zarvo-address-cli: " + dir_ + "/no/such/folder.mlb: cannot write the label file: "), std::string::npos)
        << r.err;
    const FullDevice full = fullDevice();
    // Without such a device the test ends here, so checks that do not need it belong above this
    // line.
    if (full.path.empty()) return;
    r = run({"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom"}, "", full.path);
    EXPECT_EQ(r.status, 1);
    // The labels went to standard output, so the message names no file, unlike the one for
    // --output above.
    EXPECT_EQ(r.err, "zarvo-address-cli: cannot write the output: " + full.reason + "\n");
}

TEST_F(Cli, labelOptionsOutOfPlaceAreUsageErrors) {
    const std::string sym = file("game.sym", kSym);
    // Some cases break more than one rule, and the message shows which is reported first:
    // --labels-in alone lacks both the format and the map, but only the format is asked for. "sym"
    // is refused because formats go by their names, not by file extensions. The files x.mlb, a and
    // b are never made, since the arguments fail before any output.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--labels-in", sym}, "--labels-in needs --labels-out FORMAT"},
        {{"--labels-out", "mlb", "--map", "lorom"}, "--labels-out needs a label file: --labels-in FILE"},
        {{"--labels-in", sym, "--labels-out", "mlb"}, "--labels-out needs --map MODE, the map of the labels' addresses"},
        {{"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom", "--header"},
         "--labels-out takes no --header: the copier header never counts in .mlb PRG offsets"},
        {{"--labels-in", sym, "--labels-out", "sym", "--map", "lorom"},
         "unknown label file format 'sym' (use wla, nocash, mlb or asar)"},
        {{"--labels-in", sym, "--labels-out"}, "--labels-out needs a format: wla, nocash, mlb or asar"},
        {{"--labels-in", sym, "--labels-out", "wla", "--map", "lorom", "--mlb-short"}, "--mlb-short needs --labels-out mlb"},
        {{"--labels-in", sym, "--labels-out", "wla", "--map", "lorom", "808000"},
         "--labels-out converts label files and takes only --labels-in, --output, --map, --sa1-banks, --bmaps, "
         "--mlb-short and --mirror"},
        {{"--labels-in", sym, "--labels-out", "wla", "--map", "lorom", "--label", sym},
         "--labels-out converts label files and takes only --labels-in, --output, --map, --sa1-banks, --bmaps, "
         "--mlb-short and --mirror"},
        {{"--output", "x.mlb", "808000"}, "--output, --mlb-short and --mirror need --labels-out"},
        {{"--mirror"}, "--output, --mlb-short and --mirror need --labels-out"},
        {{"--labels-in", sym, "--labels-out", "wla", "--map", "lorom", "--output", "a", "--output", "b"},
         "--output given twice"},
        {{"--label"}, "--label needs a label file"},
        {{"--labels-in="}, "--labels-in needs a label file"},
        {{"--detect", sym, "--label", sym}, "--detect takes a file and --json, nothing else"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        // Status 2 sets a wrong command line apart from status 1, used above for files that cannot
        // be read, written or carried over whole.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zarvo-address-cli: " + c.message + "\nTry 'zarvo-address-cli --help'.\n");
    }
    const Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("the copier header never counts in .mlb PRG offsets"), std::string::npos);
}

TEST_F(Cli, labelNamesEachResultAsALastField) {
    const std::string sym = file("game.sym", kSym);
    const std::string mlb = file("debugger.mlb", kMlb);
    // A result takes the nearest label at or below it: $80:800F is still Reset+$F, while $80:8015
    // lies past $8010 and is Reset_loop+$5. With --header, PC $8205 less the $200 header bytes is
    // ROM offset $8005, so Table+$5; $100 lies inside the header and is invalid. A result without
    // a label keeps its tab and an empty field, in JSON null. RAM labels reach far: $7E:2010 is
    // Counter+$2000.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--label", sym, "808000", "80800F", "808015", "7E0012", "002100"},
         "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\tReset\n"
         "00000F\tSNES LoROM $80:800F\tPC File Address $00:000F\tReset+$F\n"
         "000015\tSNES LoROM $80:8015\tPC File Address $00:0015\tReset_loop+$5\n"
         "000C25\tSNES RAM $7E:0012\tZSNES ZST $00:0C25\tCounter+$2\n"
         "000000\tSNES INIDISP $00:2100\tPC N/A $00:0000\t\n"},
        // Offsets count the copier header; the labels' offsets never do.
        {{"--label", sym, "--label", mlb, "--pc", "--header", "--aliases", "8205", "100"},
         "018005\tSNES LoROM $01:8005\tPC File Address $00:8205\t$01:8005 $81:8005\tTable+$5\n"
         "000000\tSNES N/A $00:0000\tPC Invalid $00:0100\t\t\n"},
        {{"--label", mlb, "--map", "hirom", "C00000"}, "000000\tSNES HiROM $C0:0000\tPC File Address $00:0000\tReset\n"},
        {{"--label", sym, "--json", "--aliases", "7E2010", "807FFF"},
         "{\"input\":\"7E2010\",\"direction\":\"snes-to-pc\",\"field\":\"002C23\",\"snesPanel\":\"SNES RAM\\r\\n$7E:2010\","
         "\"pcPanel\":\"ZSNES ZST\\r\\n$00:2C23\",\"arrow\":\">\",\"aliases\":[\"$7E:2010\"],\"label\":\"Counter+$2000\"}\n"
         "{\"input\":\"807FFF\",\"direction\":\"snes-to-pc\",\"field\":\"000000\",\"snesPanel\":\"SNES Reserved\\r\\n$00:7FFF\","
         "\"pcPanel\":\"PC N/A\\r\\n$00:0000\",\"arrow\":\">\",\"aliases\":[],\"label\":null}\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        // A value with no label, or an invalid one, is still an answer, so the status stays 0.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // Standard input, on several threads, gives what one thread gives.
    std::string input;
    // Two values take turns so that neighbouring lines differ, and a line lost or out of place
    // between threads changes the output.
    for (int i = 0; i < 200000; ++i) input += i % 2 ? "80800F\n" : "7E0013\n";
    const Outcome many = run({"--label", sym, "--jobs", "4"}, input);
    const Outcome one = run({"--label", sym, "--jobs", "1"}, input);
    EXPECT_EQ(many.status, 0);
    // The outputs run to over 11 million characters each; EXPECT_EQ would print both on a failure.
    EXPECT_TRUE(many.out == one.out);
    // The first line is 55 characters with its line break; the last four, "0000", begin the field
    // 00000F of the second line.
    EXPECT_EQ(one.out.substr(0, 59), "000C26\tSNES RAM $7E:0013\tZSNES ZST $00:0C26\tCounter+$3\n0000");
    // A line that names nothing is reported first; the results all follow, with status 1.
    const std::string bad = file("bad.sym", "00:8000 Reset\n78:0000 Nowhere\n");
    const Outcome r = run({"--label", bad, "808001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "000001\tSNES LoROM $80:8001\tPC File Address $00:0001\tReset+$1\n");
    EXPECT_EQ(r.err, bad + ":2: $78:0000 has no ROM, RAM or register behind it in this map\n");
    const Outcome missing = run({"--label", dir_ + "/missing.mlb", "808000"});
    EXPECT_EQ(missing.status, 1);
    // A label file that cannot be read at all stops the run before any result, unlike the bad line
    // above.
    EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace zarvo::clitest
