// Runs the built zarvo-address-cli as a subprocess: outputs, streams, options and ROM detection,
// the same on every system (cli_runner.h); what one system alone has is in cli_posix_test.cpp
// and cli_windows_test.cpp.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cli_inputs.h"
#include "tests/cli/cli_runner.h"
#include "tests/rom/cartridge_image.h"

namespace zarvo::clitest {
namespace {

// Drives the program from outside, by arguments, standard input and files in the fixture's folder,
// and compares what comes back, often byte for byte. The tests go from single conversions in plain
// and JSON form, through long and odd input, usage errors and threads, to ROM detection, cheat
// codes and patches. Most call run(), which starts a new process each time, so no state passes
// between runs except through files; one test holds a Session open to see answers arrive while
// input is still coming. Expected statuses are 0 for success, 1 for a failed job and 2 for wrong
// usage.
TEST_F(Cli, plainOutputIsFieldAndBothPanelsSeparatedByTabs) {
    // The first field is the converted value. PC 123456 lies in LoROM bank 123456 / 8000 = 24 with
    // 3456 left over, and ROM starts at 8000 in a bank, hence $24:B456. A copier header shifts
    // file addresses by 200. VRAM addresses count words, so $7FFF gives 20C13 + 2 * 7FFF = 030C11.
    // SA-1 bank byte 84 selects the fifth MiB, 400000, and BW-RAM block 1F starts at 1F * 2000 =
    // 03E000.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"808000"}, "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\n"},
        {{"--header", "$80:8000"}, "000200\tSNES LoROM $80:8000\tPC File Address $00:0200\n"},
        {{"--map", "hirom", "800000"}, "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n"},
        {{"--map=exhirom", "--pc", "7E8000"}, "3E8000\tSNES ExHiROM $3E:8000\tPC File Address $7E:8000\n"},
        {{"--pc", "--format", "123456"}, "$24:B456\tSNES LoROM $24:B456\tPC File Address $12:3456\n"},
        {{"--map", "lorom80", "--pc", "0"}, "808000\tSNES LoROM $80:8000\tPC File Address $00:0000\n"},
        {{"--map", "exlorom", "708000"}, "780000\tSNES ExLoROM $70:8000\tPC File Address $78:0000\n"},
        {{"--map", "ram", "--pc", "000C12"}, "000000\tSNES N/A $00:0000\tZSNES Invalid $00:0C12\n"},
        {{"--map", "vram", "7FFF"}, "030C11\tSNES VRAM $00:7FFF\tZSNES ZST $03:0C11\n"},
        {{"--map", "sa1", "00FFC0"}, "007FC0\tSNES SA-1 ROM $00:FFC0\tPC File Address $00:7FC0\n"},
        {{"--map=sa1", "--header", "E00000"}, "200200\tSNES SA-1 ROM $E0:0000\tPC File Address $20:0200\n"},
        {{"--map", "sa1", "--sa1-banks", "84,01,02,03", "008000"},
         "400000\tSNES SA-1 ROM $00:8000\tPC File Address $40:0000\n"},
        {{"--sa1-banks=80,81,82,83", "--map", "sa1", "--pc", "100000"},
         "208000\tSNES SA-1 ROM $20:8000\tPC File Address $10:0000\n"},
        {{"--map", "sa1", "--pc", "400000"}, "000000\tSNES N/A $00:0000\tPC Invalid $40:0000\n"},
        {{"--map", "sa1", "--bmaps", "1F", "806000"}, "03E000\tSNES BW-RAM $43:E000\tPC BW-RAM Offset $03:E000\n"},
        {{"--map", "sa1", "--bmaps=a", "441234", "003000", "002200"},
         "001234\tSNES BW-RAM $40:1234\tPC BW-RAM Offset $00:1234\n"
         "000000\tSNES I-RAM $00:3000\tPC I-RAM Offset $00:0000\n"
         "000000\tSNES SA-1 Register $00:2200\tPC N/A $00:0000\n"},
        {{"--map", "superfx", "5FFFFF", "F00000"},
         "1FFFFF\tSNES Super FX ROM $5F:FFFF\tPC File Address $1F:FFFF\n"
         "000000\tSNES Game Pak RAM $70:0000\tPC Game Pak RAM Offset $00:0000\n"},
        {{"--map", "superfx", "--pc", "--format", "200000"}, "$00:0000\tSNES N/A $00:0000\tPC Invalid $20:0000\n"},
        // The aliases: a fourth field, empty for reserved addresses.
        {{"--aliases", "--pc", "000000"}, "008000\tSNES LoROM $00:8000\tPC File Address $00:0000\t$00:8000 $80:8000\n"},
        {{"--aliases", "--map", "hirom", "--pc", "008000"},
         "C08000\tSNES HiROM $C0:8000\tPC File Address $00:8000\t$00:8000 $40:8000 $80:8000 $C0:8000\n"},
        {{"--aliases", "007FFF"}, "000000\tSNES Reserved $00:7FFF\tPC N/A $00:0000\t\n"},
        {{"--aliases", "--map", "superfx", "--header", "400000"},
         "000200\tSNES Super FX ROM $40:0000\tPC File Address $00:0200\t$00:8000 $40:0000 $80:8000 $C0:0000\n"},
        {{"002100", "", "xyz"},
         "000000\tSNES INIDISP $00:2100\tPC N/A $00:0000\n"
         "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n"
         "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n"},
        // After "--" a text may start with a dash; a lone dash is a text anyway.
        {{"--", "-5", "-"},
         "000C18\tSNES RAM $7E:0005\tZSNES ZST $00:0C18\n"
         "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        // Reserved and invalid addresses are answers too: they exit with 0 and leave standard
        // error empty.
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Cli, jsonGivesExactlyTheSixKeysWithPanelsEscaped) {
    // The header's 200 bytes come off first, so file address 000200 is ROM offset 0, which is
    // $00:8000.
    const Outcome r = run({"--json", "--pc", "--header", "000200"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"input\":\"000200\",\"direction\":\"pc-to-snes\",\"field\":\"008000\","
              "\"snesPanel\":\"SNES LoROM\\r\\n$00:8000\",\"pcPanel\":\"PC File Address\\r\\n$00:0200\","
              "\"arrow\":\"<\"}\n");
}

TEST_F(Cli, jsonAliasesAreAListAfterTheArrow) {
    Outcome r = run({"--json", "--aliases", "--map", "sa1", "--pc", "000000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"input\":\"000000\",\"direction\":\"pc-to-snes\",\"field\":\"008000\","
              "\"snesPanel\":\"SNES SA-1 ROM\\r\\n$00:8000\",\"pcPanel\":\"PC File Address\\r\\n$00:0000\","
              "\"arrow\":\"<\",\"aliases\":[\"$00:8000\",\"$C0:0000\"]}\n");
    // An address without aliases keeps the key with an empty list, so a reader of the JSON need
    // not test for it.
    r = run({"--json", "--aliases", "--map", "ram", "400000"});
    EXPECT_EQ(r.out.substr(r.out.find("\"arrow\"")), "\"arrow\":\">\",\"aliases\":[]}\n");
    // Work RAM's first 8 KiB: every system bank and bank $7E, longer than the smallest output buffer.
    r = run({"--json", "--aliases", "001FFF"});
    // Adding 10 skips the quoted key and its colon and lands on the opening bracket.
    const std::string list = r.out.substr(r.out.find("\"aliases\":[") + 10);
    // One dollar sign per alias: 64 banks $00 to $3F, 64 banks $80 to $BF, and $7E make 129.
    EXPECT_EQ(std::count(list.begin(), list.end(), '$'), 129);
    EXPECT_EQ(list.rfind("[\"$00:1FFF\",\"$01:1FFF\",", 0), 0u) << list;
    EXPECT_NE(list.find(",\"$3F:1FFF\",\"$7E:1FFF\",\"$80:1FFF\","), std::string::npos) << list;
    // The last 14 characters hold the final alias and the closing of list, object and line, so
    // nothing may follow bank $BF.
    EXPECT_EQ(list.substr(list.size() - 14), ",\"$BF:1FFF\"]}\n") << list;
}

TEST_F(Cli, jsonInputEscapesEveryByteThatIsNotPrintableValidUtf8) {
    struct Case {
        std::string input;
        std::string escaped;
    } cases[] = {
        {"x\"y\\z", "x\\\"y\\\\z"},
        {"\t\b\f\x01\x1f\x7f", "\\t\\b\\f\\u0001\\u001F\x7f"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xFF\xC0\xAF\x80", "\\u00FF\\u00C0\\u00AF\\u0080"},
        {"\xE0\x80\xAF\xED\xA0\x80", "\\u00E0\\u0080\\u00AF\\u00ED\\u00A0\\u0080"},  // overlong, surrogate
        {"\xF4\x90\x80\x80", "\\u00F4\\u0090\\u0080\\u0080"},                        // above U+10FFFF
        {"zz\xE2\x82", "zz\\u00E2\\u0082"},                                          // cut off at the end
    };
    // The inputs all begin with 12 and add no other hex digit, so the conversion is the same
    // throughout: C13 + 12 = C25. Only the escaped input differs between cases.
    const std::string rest =
        "\",\"direction\":\"snes-to-pc\",\"field\":\"000C25\",\"snesPanel\":\"SNES RAM\\r\\n$7E:0012\","
        "\"pcPanel\":\"ZSNES ZST\\r\\n$00:0C25\",\"arrow\":\">\"}\n";
    for (const Case& c : cases) {
        // The same text as an argument (where the command line carries it) and as a line of
        // standard input.
        const std::string text = "12" + c.input;
        const std::string expected = "{\"input\":\"12" + c.escaped + rest;
        if (commandLineCarries(text)) {
            const Outcome fromArgument = run({"--json", text});
            EXPECT_EQ(fromArgument.out, expected) << c.escaped;
        }
        // Standard input has no code page in between, so this half runs for all cases, also those
        // the command line cannot carry.
        const Outcome fromInput = run({"--json"}, text + "\n");
        EXPECT_EQ(fromInput.out, expected) << c.escaped;
    }
    // An argument ends at a NUL, so this goes through standard input. The length 4 keeps the
    // constructor from stopping at the NUL, and the split literal keeps \0 and 2 from being read
    // as one octal escape. The digits on both sides of the NUL still count as 12.
    const Outcome withNul = run({"--json"}, std::string("1\0" "2\n", 4));
    EXPECT_EQ(withNul.out, "{\"input\":\"1\\u00002" + rest);
}

// A last piece without a line feed counts as a line; empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The value starts after the 10 characters of {"input":" and ends at the next key. Quotes inside
// the input are escaped, so the searched text cannot occur in it. A line of another shape gives
// "?", which fails the comparison instead of throwing.
std::string jsonInputOf(const std::string& line) {
    const std::size_t end = line.find("\",\"direction\"");
    return end == std::string::npos ? std::string("?") : line.substr(10, end - 10);
}

// Skips the 9 characters of the key and takes six digits, which fits the field as long as --format
// is not given.
std::string jsonFieldOf(const std::string& line) {
    const std::size_t at = line.find("\"field\":\"");
    return at == std::string::npos ? std::string("?") : line.substr(at + 9, 6);
}

TEST_F(Cli, standardInputConvertsEveryLineAsAFreshWindow) {
    // CRLF and LF line ends, an empty line, a repeated value, a last line without its end.
    const Outcome r = run({"--map", "hirom"}, "008000\r\n\n008000\n$C0:0000\r\nBF7FFF");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "008000\tSNES HiROM $00:8000\tPC File Address $00:8000\n"
              "000C13\tSNES RAM $7E:0000\tZSNES ZST $00:0C13\n"
              "008000\tSNES HiROM $00:8000\tPC File Address $00:8000\n"
              "000000\tSNES HiROM $C0:0000\tPC File Address $00:0000\n"
              "001FFF\tSNES SRAM $70:1FFF\tPC SRAM Offset $00:1FFF\n");
    // No bytes are no line and give no output, while a lone line end is one empty line and gets an
    // answer.
    EXPECT_EQ(run({}, "").out, "");
    EXPECT_EQ(jsonInputOf(run({"--json"}, "\r\n").out), "");
}

TEST_F(Cli, linesLongerThanAnyBufferKeepTheirFirstCharactersAndFullInput) {
    // Multi-byte characters at every alignment, so that some fall across a buffer boundary.
    const std::size_t kLong = 5u << 20;
    std::string twoByte = "80:8000 ";
    while (twoByte.size() < kLong) twoByte += "\xC3\xA9";
    // One x and 19 spaces push the emoji past the 18 characters that count; without a digit among
    // those the value is zero.
    std::string fourByte = "x" + std::string(19, ' ');
    while (fourByte.size() < kLong) fourByte += "\xF0\x9F\x98\x80";

    // The extra c moves the two-byte letters to odd offsets in their line, and zz moves the
    // four-byte ones by half their length. The last line has no line end and must be answered all
    // the same.
    const std::string input = twoByte + "\r\n" + "c" + twoByte + "\n" + fourByte + "\n" + "zz" + fourByte + "\n" +
                              "7E0000\n" + std::string(kLong, 'z') + "808000";
    const Outcome r = run({"--json"}, input);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = linesOf(r.out);
    // An assertion rather than an expectation, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(jsonInputOf(lines[0]), twoByte);
    EXPECT_EQ(jsonFieldOf(lines[0]), "000000");
    EXPECT_EQ(jsonInputOf(lines[1]), "c" + twoByte);
    // The leading c is a hex digit too, so the first six digits are C80800 instead of 808000. Bank
    // $C8 is the same as $48, and 48 * 8000 + 0800 = 240800.
    EXPECT_EQ(jsonFieldOf(lines[1]), "240800");  // $C8:0800
    EXPECT_EQ(jsonInputOf(lines[2]), fourByte);
    EXPECT_EQ(jsonFieldOf(lines[2]), "000C13");
    EXPECT_EQ(jsonInputOf(lines[3]), "zz" + fourByte);
    EXPECT_EQ(jsonFieldOf(lines[4]), "000C13");
    // The six added characters are the trailing 808000, which is kept in the input even though it
    // does not count.
    EXPECT_EQ(jsonInputOf(lines[5]).size(), kLong + 6);
    EXPECT_EQ(jsonFieldOf(lines[5]), "000C13");  // the digits come after the first 18 characters

    // Only the first six digits of the long line are used: $88:8888 gives 8 * 8000 + 0888 =
    // 040888. The short line after it shows that the rest of the long one was skipped.
    const Outcome plain = run({}, std::string(kLong, '8') + "\n808000\n");
    EXPECT_EQ(plain.out,
              "040888\tSNES LoROM $88:8888\tPC File Address $04:0888\n"
              "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\n");
}

TEST_F(Cli, aCarriageReturnAtTheEndOfAFullBufferStillPairsWithItsLineFeed) {
    // Standard input is a file here, so the first read fills the buffer exactly.
    for (std::size_t buffer : {std::size_t{1} << 16, std::size_t{1} << 20}) {
        // With one byte less than the buffer, the carriage return is byte number 65536 or 1048576
        // and the line feed begins the next read.
        const std::string dashes(buffer - 1, '-');
        const Outcome r = run({"--json"}, dashes + "\r\n" + dashes + "\rx\n");
        const std::vector<std::string> lines = linesOf(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(jsonInputOf(lines[0]), dashes);
        // A carriage return followed by something else belongs to the text and shows up escaped.
        EXPECT_EQ(jsonInputOf(lines[1]), dashes + "\\rx");
    }
}

// The first 18 characters count, not the first 18 bytes: nine two-byte letters are nine.
TEST_F(Cli, theFirstEighteenCharactersOfUtf8Count) {
    // Nine letters take 18 bytes, so counting bytes would cut off the 12 that follows and give
    // 0C13 instead of 0C25.
    const std::string e9 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string ram12 = "000C25\tSNES RAM $7E:0012\tZSNES ZST $00:0C25\n";
    if (commandLineCarries(e9)) {
        EXPECT_EQ(run({e9 + "12"}).out, ram12);
    }
    EXPECT_EQ(run({"?????????12"}).out, ram12);
    // An invalid byte counts as one character. After 16 of them both digits fit into the 18, after
    // 17 only the 1 does, which gives C13 + 1 = C14.
    EXPECT_EQ(run({}, e9 + "12\n" + std::string(16, '\xFF') + "12\n" + std::string(17, '\xFF') + "12\n").out,
              ram12 + ram12 + "000C14\tSNES RAM $7E:0001\tZSNES ZST $00:0C14\n");
    EXPECT_NE(run({"--help"}).out.find("first 18 characters of a text count (characters of UTF-8;"), std::string::npos);
}

TEST_F(Cli, helpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix;
    // later tests use it the same way.
    EXPECT_EQ(help.out.rfind("Usage: zarvo-address-cli [--map MODE]", 0), 0u);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zarvo-address-cli 1.03\n");
}

TEST_F(Cli, usageErrorsSayWhatIsWrongAndExitWithTwo) {
    // The files named here are not created: the arguments are judged before a file is opened,
    // which is why the status is 2 and not 1. The last literal is split because \x9B2 would be
    // read as one longer hex escape.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--map", "snes"}, "unknown map mode 'snes'"},
        {{"--map"}, "--map needs a mode"},
        {{"--map="}, "unknown map mode ''"},
        {{"-x", "808000"}, "unknown option '-x'"},
        {{"--headers"}, "unknown option '--headers'"},
        {{"--detect"}, "--detect needs a file"},
        {{"--detect", "a.smc", "--map", "hirom"}, "--detect takes a file and --json"},
        {{"--detect", "a.smc", "808000"}, "--detect takes a file and --json"},
        {{"--detect=a.smc", "--detect", "b.smc"}, "--detect given twice"},
        {{"--detect", ""}, "--detect needs a file"},
        {{"--detect="}, "--detect needs a file"},
        {{"--detect", "a.smc", "--jobs", "2"}, "--detect takes a file and --json"},
        {{"--jobs"}, "--jobs needs a number of threads from 1 to 256"},
        {{"--jobs", "0"}, "--jobs needs a number of threads from 1 to 256"},
        {{"--jobs=257"}, "--jobs needs a number of threads from 1 to 256"},
        {{"--jobs", "-1"}, "--jobs needs a number of threads from 1 to 256"},
        {{"--jobs", "2x"}, "--jobs needs a number of threads from 1 to 256"},
        {{"--jobs="}, "--jobs needs a number of threads from 1 to 256"},
        // What the user typed is quoted with its control characters made visible.
        {{"--map", "\x1B[31mred"}, "unknown map mode '\\x1B[31mred'"},
        {{"--map", "sa-1"}, "unknown map mode 'sa-1' (use lorom, lorom80, hirom, exlorom, exhirom, ram, vram, sa1 or superfx)"},
        {{"--map", "sa1", "--sa1-banks", "1,2"}, "--sa1-banks needs four hex bytes CXB,DXB,EXB,FXB"},
        {{"--map", "sa1", "--sa1-banks", "00,01,02,03,04"}, "--sa1-banks needs four hex bytes"},
        {{"--map", "sa1", "--sa1-banks", "100,01,02,03"}, "--sa1-banks needs four hex bytes"},
        {{"--map", "sa1", "--sa1-banks", "0x,01,02,03"}, "--sa1-banks needs four hex bytes"},
        {{"--map", "sa1", "--sa1-banks"}, "--sa1-banks needs four hex bytes"},
        {{"--map", "sa1", "--bmaps", "40"}, "--bmaps needs a BW-RAM block, hex 0 to 1F"},
        {{"--map", "sa1", "--bmaps", "20"}, "--bmaps needs a BW-RAM block, hex 0 to 1F"},
        {{"--map", "sa1", "--bmaps="}, "--bmaps needs a BW-RAM block"},
        {{"--bmaps", "1"}, "--sa1-banks and --bmaps need --map sa1"},
        {{"--sa1-banks", "0,1,2,3", "--map", "superfx"}, "--sa1-banks and --bmaps need --map sa1"},
        {{"--detect", "a.smc", "--aliases"}, "--detect takes a file and --json"},
        {{"--\x9B" "2J"}, "unknown option '--\\x9B2J'"},
    };
    for (const Case& c : cases) {
        // Where arguments pass through a code page, a case it would alter is skipped, since the
        // message quotes the text exactly.
        if (!std::all_of(c.args.begin(), c.args.end(), commandLineCarries)) continue;
        // There is a valid line waiting on standard input, so the empty output shows that a wrong
        // option stops the program before it converts anything.
        const Outcome r = run(c.args, "808000\n");
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        // Looks for a part of the message, as some cases list only its beginning.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
}

TEST_F(Cli, anOutputThatCannotBeWrittenIsAFailure) {
    const FullDevice full = fullDevice();
    if (full.path.empty()) GTEST_SKIP() << "no device that is always full";
    // With a path of its own for standard output, run() reads nothing back, and the status and
    // standard error carry the result.
    const Outcome r = run({"808000"}, "", full.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the output: " + full.reason), std::string::npos) << r.err;
}

TEST_F(Cli, aLargeFileConvertsTheSameOnOneThreadAndOnMany) {
    // A name beyond ASCII in a folder with a long name.
    const std::string folder = dir_ + "/" + std::string(200, 'd') + "-\xC3\xBC";
    ASSERT_TRUE(std::filesystem::create_directory(pathOf(folder)));
    const std::string input = folder + "/addr\xC3\xA8sses \xE2\x9C\x93.txt";
    writeFile(input, oddLines(6 << 20));
    // The two sets take different paths: plain text from SNES to PC, and JSON from PC to SNES with
    // a header and formatted fields.
    const std::vector<std::vector<std::string>> optionSets = {{}, {"--json", "--pc", "--map", "exhirom", "--header", "--format"}};
    for (const std::vector<std::string>& options : optionSets) {
        // Puts the thread option after the shared ones; jobs is taken by value because it is
        // changed.
        const auto with = [&](std::vector<std::string> jobs) {
            jobs.insert(jobs.begin(), options.begin(), options.end());
            return runOn(jobs, input);
        };
        const Outcome one = with({"--jobs", "1"});
        // Without --jobs the number of threads is left to the program.
        const Outcome many = with({});
        const Outcome three = with({"--jobs", "3"});
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(many.status, 0) << many.err;
        // Two empty or cut-off outputs would also be equal, so a minimum size is checked as well.
        EXPECT_GT(one.out.size(), 10u << 20);
        // Compared with == inside EXPECT_TRUE, so that a failure does not print megabytes of text.
        EXPECT_TRUE(many.out == one.out) << options.size();
        EXPECT_TRUE(three.out == one.out) << options.size();
    }
}

TEST_F(Cli, eachLineTypedIsAnsweredBeforeTheNextIsRead) {
    // No arguments make the program read its standard input, here a pipe.
    Session session({});
    ASSERT_TRUE(session.started());
    // The answer to each line arrives while standard input is still open.
    for (const std::string line : {"808000\n", "7E0000\n"}) {
        ASSERT_TRUE(session.send(line));
        // A program that held its answers back until the input ended would leave this empty after
        // ten seconds.
        const std::string answer = textOf(session.receive(std::chrono::seconds(10)), "standard output");
        ASSERT_FALSE(answer.empty()) << "no answer to " << line;
        // The first seven characters are the six digits of the field and the tab after it.
        EXPECT_EQ(answer.substr(0, 7), line[0] == '8' ? "000000\t" : "000C13\t");
    }
    // The program reads until its input ends, so the pipe has to be closed before the wait.
    session.closeInput();
    EXPECT_EQ(session.wait(), 0);
}

TEST_F(Cli, detectPrintsTheMapAndTheCopierHeader) {
    // The header lies at 7FC0 in a LoROM image and at FFC0 in the HiROM kinds; the map mode byte
    // then tells lorom80, hirom and exhirom apart.
    const std::string loRom = file("lo.sfc", romImage(0x8000, 0x7FC0, 0x30, false));
    // Quotes (or where names cannot hold them, the folders' backslashes) escaped in JSON.
    const std::string hiRom = file(namesMayHoldQuotes() ? "hi \"q\".smc" : "hi 'q'.smc", romImage(0x10000, 0xFFC0, 0x21, true));
    const std::string exHiRom = file("exhi.smc", romImage(0x10000, 0xFFC0, 0x35, false));

    // The window's map and copier header come first; what the header says follows.
    Outcome r = run({"--detect", loRom});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("map: lorom80\ncopier header: no\ntitle:\n", 0), 0u) << r.out;
    r = run({"--detect=" + hiRom});
    EXPECT_EQ(r.out.rfind("map: hirom\ncopier header: yes\n", 0), 0u) << r.out;
    r = run({"--json", "--detect", exHiRom});
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + jsonText(exHiRom) + "\",\"copierHeader\":false,\"map\":\"exhirom\",", 0), 0u)
        << r.out;
    r = run({"--detect", hiRom, "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + jsonText(hiRom) + "\",\"copierHeader\":true,\"map\":\"hirom\",", 0), 0u) << r.out;
    // Spells out the escaped name by hand, so that the check does not rest on jsonText alone.
    if (namesMayHoldQuotes()) {
        EXPECT_NE(r.out.find("/hi \\\"q\\\".smc\","), std::string::npos) << r.out;
    }
}

// Copies by range, so zero bytes in the image are kept.
std::string bytes(const std::vector<std::uint8_t>& image) { return {image.begin(), image.end()}; }

TEST_F(Cli, detectTellsWhatTheHeaderSaysAndTheMapToUse) {
    using namespace zarvo::testimage;
    // Katakana "SUPER" and a quote in the title; 3 MiB, so the checksum mirrors the last 1 MiB.
    const std::vector<std::uint8_t> title = {0xBD, 0xB0, 0xCA, 0xDF, 0xB0, ' ', '"', 'Q', '"'};
    // The file is 3 MiB plus a 200 hex copier header, 3146240 bytes, while the ROM size expected
    // below is 4194304, the next power of two.
    const std::vector<std::uint8_t> image = cartridgeImage({3 * kMiB, 0x200, 0xFFC0, 0x23, 0x35, title});
    const std::string sa1 = file(nameBeyondAscii() + " sa1.sfc", bytes(image));
    // The title holds one byte per katakana character, and the program has to print three bytes of
    // UTF-8 for each.
    const std::string kana = "\xEF\xBD\xBD\xEF\xBD\xB0\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xB0";
    char checksum[5], complement[5];
    // The copier header is not part of the cartridge, so the sum starts after it, and the image is
    // expanded first because the mirrored part counts too.
    const unsigned sum = zarvo::testimage::sum(expanded(image.data() + 0x200, 3 * kMiB));
    std::snprintf(checksum, sizeof checksum, "%04X", sum);
    // The complement is the checksum with all 16 bits flipped: 1234 goes with EDCB.
    std::snprintf(complement, sizeof complement, "%04X", sum ^ 0xFFFF);
    Outcome r = run({"--detect", sa1});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "map: hirom\ncopier header: yes\ntitle: " + kana +
                  " \"Q\"\nmap mode: $23\ncartridge type: $35\nchip: ROM+SA-1+RAM+battery\n"
                  "ROM size: 4194304 bytes\nSRAM size: 8192 bytes\nregion: USA\nversion: 2\nchecksum: $" + checksum +
                  "\ncomplement: $" + complement + "\nchecksum valid: yes\nfile size: 3146240 bytes\nsuggested map: sa1\n"
                  "note: no window mode maps an SA-1 cartridge; convert with --map sa1\n");
    r = run({"--detect", sa1, "--json"});
    EXPECT_EQ(r.status, 0);
    // JSON has no hex numbers, so mode $23 appears as 35 and type $35 as 53, while the checksums
    // stay hex strings.
    EXPECT_EQ(r.out, "{\"file\":\"" + jsonText(sa1) + "\",\"copierHeader\":true,\"map\":\"hirom\",\"title\":\"" + kana +
                         " \\\"Q\\\"\",\"mapMode\":35,\"cartridgeType\":53,\"chip\":\"ROM+SA-1+RAM+battery\","
                         "\"romSize\":4194304,\"sramSize\":8192,\"region\":\"USA\",\"version\":2,\"checksum\":\"" +
                         checksum + "\",\"complement\":\"" + complement +
                         "\",\"checksumValid\":true,\"checksumNote\":null,\"fileSize\":3146240,\"suggestedMap\":\"sa1\"}\n");

    Cartridge fx{kMiB, 0, 0x7FC0, 0x20, 0x15, padded("STAR FX", ' ')};
    // Has to be set before cartridgeImage builds the bytes; the report must then say no and still
    // name the chip and the map.
    fx.validChecksum = false;
    r = run({"--detect", file("fx.sfc", bytes(cartridgeImage(fx)))});
    EXPECT_NE(r.out.find("\nchip: ROM+Super FX+RAM+battery\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nchecksum valid: no\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nsuggested map: superfx\nnote: no window mode maps a Super FX cartridge; convert with "
                         "--map superfx\n"),
              std::string::npos);
    // A board the window can map needs no note.
    r = run({"--detect", file("plain.sfc", bytes(cartridgeImage({2 * kMiB, 0, 0x7FC0, 0x30, 0x02, padded("P", 0)})))});
    // The zero bytes that pad the title are dropped from the output.
    EXPECT_NE(r.out.find("\ntitle: P\n"), std::string::npos);
    // Comparing everything from here to the end proves that no note follows the suggested map.
    EXPECT_EQ(r.out.substr(r.out.find("checksum valid")), "checksum valid: yes\nfile size: 2097152 bytes\nsuggested map: lorom80\n");
}

// The window finds an ExHiROM image by the pair at $FFC0; what the header says is read where the
// console reads it, at $40FFC0.
TEST_F(Cli, detectReadsAnExHiRomHeaderInTheSecondFourMiB) {
    using namespace zarvo::testimage;
    std::vector<std::uint8_t> rom = cartridgeImage({6 * kMiB, 0, 0x40FFC0, 0x35, 0x02, padded("EXHIROM GAME", ' ')});
    // Clears the checksum pair at the LoROM place. Two zero words are not complements of each
    // other, so no valid pair stands there.
    std::fill_n(rom.data() + 0x7FDC, 4, 0);
    rom[0xFFD5] = 0x35;
    // Complement FFFF and checksum 0000, low byte first, form a valid pair, and this is what
    // points the window to ExHiROM.
    rom[0xFFDC] = 0xFF, rom[0xFFDD] = 0xFF, rom[0xFFDE] = 0x00, rom[0xFFDF] = 0x00;
    // Must come after the edits above, as they change the sum of the image.
    storeChecksum(rom, 0x40FFC0);
    const Outcome r = run({"--detect", file("exhi.smc", bytes(rom))});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("map: exhirom\ncopier header: no\ntitle: EXHIROM GAME\nmap mode: $35\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nchecksum valid: yes\n"), std::string::npos) << r.out;
}

TEST_F(Cli, detectDoesNotSumAFileFarLargerThanAnyImage) {
    // Sparse files with a LoROM header: 64 MiB is summed, a byte more or 4 GiB are not, and
    // everything else is told as ever.
    const std::string path = dir_ + "/large.sfc";
    // The map and the checksum pair in the report come from this small image; the growth adds only
    // zeros behind it.
    const std::string header = romImage(0x8000, 0x7FC0, 0x20, false);
    const std::string note = "the file is larger than 64 MiB, far larger than any SNES image";
    for (const std::uintmax_t size : {std::uintmax_t{64} << 20, (std::uintmax_t{64} << 20) + 1, std::uintmax_t{4} << 30}) {
        // Writing the small image again cuts the file back before it is grown to the next size.
        writeFile(path, header);
        std::filesystem::resize_file(pathOf(path), size);
        // The limit itself is still summed: 67108864 bytes are, 67108865 are not.
        const bool summed = size == std::uintmax_t{64} << 20;
        const Outcome plain = run({"--detect", path});
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(plain.out.rfind("map: exlorom\ncopier header: no\ntitle:\nmap mode: $20\n", 0), 0u) << plain.out;
        // "no" means summed and different, "not checked" means never summed. JSON keeps the two
        // apart as false and null, with the reason in checksumNote.
        EXPECT_NE(plain.out.find("\nchecksum: $EDCB\ncomplement: $1234\nchecksum valid: " +
                                 (summed ? std::string("no") : "not checked (" + note + ")") + "\nfile size: " +
                                 std::to_string(size) + " bytes\nsuggested map: exlorom\n"),
                  std::string::npos)
            << plain.out;
        const Outcome json = run({"--detect", path, "--json"});
        EXPECT_EQ(json.status, 0);
        EXPECT_NE(json.out.find("\"checksum\":\"EDCB\",\"complement\":\"1234\",\"checksumValid\":" +
                                (summed ? std::string("false,\"checksumNote\":null") : "null,\"checksumNote\":\"" + note + "\"") +
                                ",\"fileSize\":" + std::to_string(size) + ","),
                  std::string::npos)
            << json.out;
    }
}

TEST_F(Cli, detectFailuresGoToStandardErrorWithStatusOne) {
    // 10200 hex is 64 KiB plus 512 bytes, 66048 in all. The odd 512 are enough to report a copier
    // header even though no map is found.
    const std::string blank = file("blank.smc", std::string(0x10200, '\0'));
    Outcome r = run({"--detect", blank});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zarvo-address-cli: " + blank + ": Cannot determine ROM memory map type.\n");
    r = run({"--detect", blank, "--json"});
    EXPECT_EQ(r.status, 1);
    // In JSON the report still goes to standard output with all its keys, null where nothing is
    // known, so a script gets one shape for success and failure and tells them apart by the
    // status.
    EXPECT_EQ(r.out, "{\"file\":\"" + jsonText(blank) +
                         "\",\"copierHeader\":true,\"map\":null,\"title\":null,\"mapMode\":null,\"cartridgeType\":null,"
                         "\"chip\":null,\"romSize\":null,\"sramSize\":null,\"region\":null,\"version\":null,"
                         "\"checksum\":null,\"complement\":null,\"checksumValid\":null,\"checksumNote\":null,"
                         "\"fileSize\":66048,"
                         "\"suggestedMap\":null}\n");
}

TEST_F(Cli, cheatCodesAndPatchesThroughTheirOptions) {
    // A pasted code is an address unless --cheat says it is a code.
    EXPECT_EQ(run({"DD64-A7D7"}).out, "2EE4A7\tSNES LoROM $DD:64A7\tPC File Address $2E:E4A7\n");
    // The code decodes to $00:8F2C, which is 8F2C - 8000 = 0F2C in the file. The tests below
    // expect this same line from an argument and from standard input.
    const std::string line = "DD64-A7D7\tGame Genie\t$00:8F2C=00\tSNES LoROM $00:8F2C\tPC File Address $00:0F2C\t$00:8F2C $80:8F2C\n";
    Outcome r = run({"--cheat", "DD64-A7D7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(run({"--cheat"}, "DD64-A7D7\r\n").out, line);
    EXPECT_EQ(run({"--to-game-genie", "$00:8F2C=00", "00F37F=0D"}).out, "DD64-A7D7\nD2E5-A7AD\n");

    const std::string ips = dir_ + "/codes.ips";
    r = run({"--cheat", "--header", "--cheat-patch", ips, "DD64-A7D7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // One record: the three-byte offset 00112C, which is 0F2C plus the header's 200, then the
    // length 1 and the byte 00. The size 14 is given because of the zeros, and EOF is a literal of
    // its own since its E would extend the hex escape.
    EXPECT_EQ(readFile(ips), std::string("PATCH\x00\x11\x2C\x00\x01\x00" "EOF", 14));
    // --header and --no-header hold for the patches after them.
    r = run({"--patch", ips, "--header", "--patch", ips, "--no-header", "--patch=" + ips});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("patch\t" + ips + "\tIPS\tno copier header\t1 record\t"), std::string::npos) << r.out;
    // With the header, 112C - 200 = 0F2C leads back to $00:8F2C; without it, 112C itself is
    // $00:912C, as the next check expects.
    EXPECT_NE(r.out.find("writes\t" + ips + "\t$00:8F2C-$00:8F2C\tSNES LoROM\tfile 00112C-00112C\t1 byte\n"), std::string::npos);
    EXPECT_NE(r.out.find("writes\t" + ips + "\t$00:912C-$00:912C\tSNES LoROM\tfile 00112C-00112C\t1 byte\n"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 * 3 + 1) << r.out;  // the first and last clash
    r = run({"--patch", dir_ + "/missing.ips"});
    // A patch that cannot be read is a failed job, not wrong usage, and the message names the file
    // and the system's reason.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/missing.ips: cannot read the patch: No such file or directory\n");
}

TEST_F(Cli, cheatAndPatchOptionsThatDoNotGoTogether) {
    // None of the files named here is made: the combinations are refused on the arguments alone.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--rom", "game.sfc", "808000"}, "--rom needs --patch or --cheat-patch"},
        {{"--cheat", "--rom", "game.sfc", "DD64-A7D7"}, "--rom needs --patch or --cheat-patch"},
        {{"--patch", "a.ips", "808000"}, "--patch takes no TEXT ('808000'): give each patch with a --patch of its own"},
        {{"--cheat", "--to-game-genie", "x"}, "--to-game-genie does not go with --cheat or --cheat-patch"},
        {{"--cheat-patch", "a.ips", "--to-game-genie", "x"}, "--to-game-genie does not go with --cheat or --cheat-patch"},
        {{"--patch", "a.ips", "--cheat", "x"}, "--patch does not go with --cheat, --to-game-genie or --cheat-patch"},
        {{"--cheat", "--pc", "x"}, "--pc, --format and --jobs go with converting texts, not with --cheat"},
        {{"--format", "--patch", "a.ips"}, "--pc, --format and --jobs go with converting texts, not with --patch"},
        {{"--to-game-genie", "--jobs", "2"}, "--pc, --format and --jobs go with converting texts, not with --to-game-genie"},
        {{"--patch", "a.ips", "--aliases"}, "--aliases does not go with --patch"},
        {{"--detect", "a.smc", "--patch", "b.ips"}, "--detect takes a file and --json, nothing else"},
        {{"--detect", "a.smc", "--cheat"}, "--detect takes a file and --json, nothing else"},
        {{"--patch"}, "--patch needs a file"},
        {{"--patch="}, "--patch needs a file"},
        {{"--cheat-patch", "a.ips", "--cheat-patch", "b.ips"}, "--cheat-patch given twice"},
        {{"--rom"}, "--rom needs a file"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.out, "");
        // Compares the whole of standard error, so the message must be complete and be followed by
        // the hint and nothing else.
        EXPECT_EQ(r.err, "zarvo-address-cli: " + c.message + "\nTry 'zarvo-address-cli --help'.\n");
    }
}

TEST_F(Cli, everyCommandOpensANameBeyondAsciiPastTheOldPathLimit) {
    // Past 260 characters, where the old calls of Windows stop.
    const std::string folder = dir_ + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    ASSERT_TRUE(std::filesystem::create_directories(pathOf(folder)));
    const std::string name = nameBeyondAscii();
    // file() puts dir_ and a slash in front, so both are cut off here; the 1 is the slash.
    const std::string rom = file(folder.substr(dir_.size() + 1) + "/" + name + ".sfc", romImage(0x8000, 0x7FC0, 0x30, false));
    // Makes sure that the path really is long enough for the test to mean anything.
    ASSERT_GT(rom.size(), 260u);
    Outcome r = run({"--detect", rom, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + jsonText(rom) + "\",\"copierHeader\":false,\"map\":\"lorom80\",", 0), 0u) << r.out;
    // The second patch takes the place of the first.
    const std::string ips = folder + "/" + name + " codes.ips";
    // The ROM has no copier header, so the offsets are plain: 8F2C - 8000 = 0F2C and F37F - 8000 =
    // 737F. Both patches are 14 bytes long, so a second one added to the first would show as 28.
    for (const auto& [code, patch] : {std::pair{"DD64-A7D7", std::string("PATCH\x00\x0F\x2C\x00\x01\x00" "EOF", 14)},
                                      std::pair{"D2E5-A7AD", std::string("PATCH\x00\x73\x7F\x00\x01\x0D" "EOF", 14)}}) {
        r = run({"--cheat", "--cheat-patch", ips, "--rom", rom, code});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(ips), patch) << code;
    }
    // Reads back what the second code left, so the address below is $00:F37F and no longer
    // $00:8F2C.
    r = run({"--patch", ips, "--rom", rom});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("patch\t" + ips + "\tIPS\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("writes\t" + ips + "\t$00:F37F-$00:F37F\tSNES LoROM\tfile 00737F-00737F\t1 byte\n"), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace zarvo::clitest
