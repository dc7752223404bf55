// Runs the built zarvo-address-cli as a subprocess: outputs, streams, options and ROM detection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/rom/cartridge_image.h"

namespace {

using namespace zarvo::clitest;

TEST_F(Cli, plainOutputIsFieldAndBothPanelsSeparatedByTabs) {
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
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Cli, jsonGivesExactlyTheSixKeysWithPanelsEscaped) {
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
    r = run({"--json", "--aliases", "--map", "ram", "400000"});
    EXPECT_EQ(r.out.substr(r.out.find("\"arrow\"")), "\"arrow\":\">\",\"aliases\":[]}\n");
    // Work RAM's first 8 KiB: every system bank and bank $7E, longer than the smallest output buffer.
    r = run({"--json", "--aliases", "001FFF"});
    const std::string list = r.out.substr(r.out.find("\"aliases\":[") + 10);
    EXPECT_EQ(std::count(list.begin(), list.end(), '$'), 129);
    EXPECT_EQ(list.rfind("[\"$00:1FFF\",\"$01:1FFF\",", 0), 0u) << list;
    EXPECT_NE(list.find(",\"$3F:1FFF\",\"$7E:1FFF\",\"$80:1FFF\","), std::string::npos) << list;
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
    const std::string rest =
        "\",\"direction\":\"snes-to-pc\",\"field\":\"000C25\",\"snesPanel\":\"SNES RAM\\r\\n$7E:0012\","
        "\"pcPanel\":\"ZSNES ZST\\r\\n$00:0C25\",\"arrow\":\">\"}\n";
    for (const Case& c : cases) {
        // The same text as an argument and as a line of standard input.
        const std::string text = "12" + c.input;
        const std::string expected = "{\"input\":\"12" + c.escaped + rest;
        const Outcome fromArgument = run({"--json", text});
        EXPECT_EQ(fromArgument.out, expected) << c.escaped;
        const Outcome fromInput = run({"--json"}, text + "\n");
        EXPECT_EQ(fromInput.out, expected) << c.escaped;
    }
    const Outcome withNul = run({"--json"}, std::string("1\0" "2\n", 4));
    EXPECT_EQ(withNul.out, "{\"input\":\"1\\u00002" + rest);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

std::string jsonInputOf(const std::string& line) {
    const std::size_t end = line.find("\",\"direction\"");
    return end == std::string::npos ? std::string("?") : line.substr(10, end - 10);
}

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
    EXPECT_EQ(run({}, "").out, "");
    EXPECT_EQ(jsonInputOf(run({"--json"}, "\r\n").out), "");
}

TEST_F(Cli, linesLongerThanAnyBufferKeepTheirFirstCharactersAndFullInput) {
    // Multi-byte characters at every alignment, so that some fall across a buffer boundary.
    const std::size_t kLong = 5u << 20;
    std::string twoByte = "80:8000 ";
    while (twoByte.size() < kLong) twoByte += "\xC3\xA9";
    std::string fourByte = "x" + std::string(19, ' ');
    while (fourByte.size() < kLong) fourByte += "\xF0\x9F\x98\x80";

    const std::string input = twoByte + "\r\n" + "c" + twoByte + "\n" + fourByte + "\n" + "zz" + fourByte + "\n" +
                              "7E0000\n" + std::string(kLong, 'z') + "808000";
    const Outcome r = run({"--json"}, input);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(jsonInputOf(lines[0]), twoByte);
    EXPECT_EQ(jsonFieldOf(lines[0]), "000000");
    EXPECT_EQ(jsonInputOf(lines[1]), "c" + twoByte);
    EXPECT_EQ(jsonFieldOf(lines[1]), "240800");  // $C8:0800
    EXPECT_EQ(jsonInputOf(lines[2]), fourByte);
    EXPECT_EQ(jsonFieldOf(lines[2]), "000C13");
    EXPECT_EQ(jsonInputOf(lines[3]), "zz" + fourByte);
    EXPECT_EQ(jsonFieldOf(lines[4]), "000C13");
    EXPECT_EQ(jsonInputOf(lines[5]).size(), kLong + 6);
    EXPECT_EQ(jsonFieldOf(lines[5]), "000C13");  // the digits come after the first 18 characters

    const Outcome plain = run({}, std::string(kLong, '8') + "\n808000\n");
    EXPECT_EQ(plain.out,
              "040888\tSNES LoROM $88:8888\tPC File Address $04:0888\n"
              "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\n");
}

TEST_F(Cli, aCarriageReturnAtTheEndOfAFullBufferStillPairsWithItsLineFeed) {
    // Standard input is a file here, so the first read fills the buffer exactly.
    for (std::size_t buffer : {std::size_t{1} << 16, std::size_t{1} << 20}) {
        const std::string dashes(buffer - 1, '-');
        const Outcome r = run({"--json"}, dashes + "\r\n" + dashes + "\rx\n");
        const std::vector<std::string> lines = linesOf(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(jsonInputOf(lines[0]), dashes);
        EXPECT_EQ(jsonInputOf(lines[1]), dashes + "\\rx");
    }
}

// The first 18 characters count, not the first 18 bytes: nine two-byte letters are nine.
TEST_F(Cli, theFirstEighteenCharactersOfUtf8Count) {
    const std::string e9 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string ram12 = "000C25\tSNES RAM $7E:0012\tZSNES ZST $00:0C25\n";
    EXPECT_EQ(run({e9 + "12"}).out, ram12);
    EXPECT_EQ(run({"?????????12"}).out, ram12);
    EXPECT_EQ(run({}, e9 + "12\n" + std::string(16, '\xFF') + "12\n" + std::string(17, '\xFF') + "12\n").out,
              ram12 + ram12 + "000C14\tSNES RAM $7E:0001\tZSNES ZST $00:0C14\n");
    EXPECT_NE(run({"--help"}).out.find("first 18 characters of a text count (characters of UTF-8;"), std::string::npos);
}

TEST_F(Cli, helpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: zarvo-address-cli [--map MODE]", 0), 0u);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zarvo-address-cli 1.03\n");
}

TEST_F(Cli, usageErrorsSayWhatIsWrongAndExitWithTwo) {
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
        const Outcome r = run(c.args, "808000\n");
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
}

TEST_F(Cli, anOutputThatCannotBeWrittenIsAFailure) {
    const Outcome r = run({"808000"}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the output: No space left on device"), std::string::npos);
}

// Lines of many kinds, about size bytes: both line ends, junk, NUL, invalid UTF-8, a line of
// two megabytes (longer than any buffer), and no line end at the very end.
std::string oddLines(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += i % 3 == 0 ? "808000\r\n" : i % 3 == 1 ? "$7E:0000\n" : "x\xFF\xC3\xA9 C0:1234\n";
        if (i % 1000 == 7) text += std::string("ab\0cd\n", 6);
        if (i == 50000) text += std::string(2 << 20, '\xE2') + "\n";
    }
    return text + "7FFFFF";
}

TEST_F(Cli, aLargeFileConvertsTheSameOnOneThreadAndOnMany) {
    // A name beyond ASCII in a folder with a long name.
    const std::string folder = dir_ + "/" + std::string(200, 'd') + "-\xC3\xBC";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string input = folder + "/addr\xC3\xA8sses \xE2\x9C\x93.txt";
    writeFile(input, oddLines(6 << 20));
    for (const std::string options : {"", "--json --pc --map exhirom --header --format"}) {
        const std::string run = "\"$CLI\" " + options + " < \"" + input + "\"";
        const Outcome one = shell(run + " --jobs 1 > one");
        const Outcome many = shell(run + " > many && " + run + " --jobs 3 > three");
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(many.status, 0) << many.err;
        const std::string expected = readFile(dir_ + "/one");
        EXPECT_GT(expected.size(), 10u << 20);
        EXPECT_TRUE(readFile(dir_ + "/many") == expected) << options;
        EXPECT_TRUE(readFile(dir_ + "/three") == expected) << options;
    }
    for (const char* name : {"/one", "/many", "/three"}) std::remove((dir_ + name).c_str());
    std::remove(input.c_str());
    rmdir(folder.c_str());
}

TEST_F(Cli, aFailedWriteEndsTheRunAtOnceWithStatusOne) {
    writeFile(dir_ + "/big", oddLines(8 << 20));
    files_.push_back(dir_ + "/big");
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        // Endless input: a full disk, and a reader that went away while SIGPIPE is ignored.
        {"yes 808000 | \"$CLI\" > /dev/full", "No space left on device"},
        {"trap \"\" PIPE; yes 808000 | { \"$CLI\"; echo $? > status; } | head -n 1 > /dev/null; exit $(cat status)",
         "Broken pipe"},
        // A large file, converted on one thread and on many.
        {"\"$CLI\" --jobs 1 < big > /dev/full", "No space left on device"},
        {"\"$CLI\" < big > /dev/full", "No space left on device"},
        {"trap \"\" PIPE; { \"$CLI\" --json < big; echo $? > status; } | head -c 1 > /dev/null; exit $(cat status)",
         "Broken pipe"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = shell(c.script);
        EXPECT_EQ(r.status, 1) << c.script << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot write the output: " + c.message), std::string::npos) << c.script << "\n" << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.script;
    }
    std::remove((dir_ + "/status").c_str());
}

TEST_F(Cli, eachLineTypedIsAnsweredBeforeTheNextIsRead) {
    int toCli[2], fromCli[2];
    ASSERT_EQ(pipe(toCli), 0);
    ASSERT_EQ(pipe(fromCli), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toCli[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromCli[1], 1);
    for (int fd : {toCli[0], toCli[1], fromCli[0], fromCli[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = ZARVO_CLI_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(toCli[0]);
    close(fromCli[1]);

    // The answer to each line arrives while standard input is still open.
    for (const char* line : {"808000\n", "7E0000\n"}) {
        ASSERT_EQ(write(toCli[1], line, 7), 7);
        pollfd ready{fromCli[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 10000), 1) << "no answer to " << line;
        char answer[256];
        const ssize_t n = read(fromCli[0], answer, sizeof answer);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(answer, static_cast<std::size_t>(n)).substr(0, 7), line[0] == '8' ? "000000\t" : "000C13\t");
    }
    close(toCli[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fromCli[0]);
}

// Starts the program on the arguments with the given standard input and output, the stop
// signals at their default action and let through, as a shell starts a command.
pid_t spawnCli(const std::vector<std::string>& args, int input, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = ZARVO_CLI_PATH;
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One run, its input from a file or, written by a thread, through a pipe; signal (when not 0)
// is sent after the delay. Gives the wait status.
int runAndSignal(const std::vector<std::string>& args, const std::string& inPath, bool throughPipe,
                 const std::string& outPath, int signal, std::chrono::microseconds delay) {
    int fds[2] = {-1, -1};
    // Neither end of the pipe may stay open in the program, or its input never ends.
    if (throughPipe ? pipe2(fds, O_CLOEXEC) != 0 : (fds[0] = open(inPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return -1;
    const pid_t pid = spawnCli(args, fds[0], outPath);
    close(fds[0]);
    std::thread feeder;
    if (throughPipe)
        feeder = std::thread([&, in = fds[1]] {
            const std::string bytes = readFile(inPath);
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(in, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1 << 16));
                if (n <= 0) break;  // the program has ended
                done += static_cast<std::size_t>(n);
            }
            close(in);
        });
    if (signal != 0 && pid > 0) {
        std::this_thread::sleep_for(delay);
        kill(pid, signal);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    if (feeder.joinable()) feeder.join();
    return status;
}

// Lines of the usual kinds, and now and then a register whose 128 aliases make a long result.
std::string linesToInterrupt(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char line[32];
        if (i % 50 == 7)
            std::snprintf(line, sizeof line, "00:21%02zX\n", i % 0x40);
        else
            std::snprintf(line, sizeof line, "%06zX\n", i * 2654435761u % 0x1000000);
        text += line;
    }
    return text;
}

TEST_F(Cli, aSignalEndsTheRunAfterAWholeLineAndWithTheSignalsStatus) {
    // SIGPIPE comes as the signal of a reader that went away; the output here is a file.
    const struct sigaction ignore = [] {
        struct sigaction a {};
        a.sa_handler = SIG_IGN;
        return a;
    }();
    struct sigaction before {};
    sigaction(SIGPIPE, &ignore, &before);  // the feeding thread writes to a pipe that may close

    const std::string inPath = file("lines.txt", linesToInterrupt(200000));  // 1.4 MB: the parallel path
    const std::string outPath = dir_ + "/interrupted";
    files_.push_back(outPath);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int signals[] = {SIGINT, SIGTERM, SIGPIPE};
    const struct Way {
        std::vector<std::string> args;
        bool throughPipe;
    } ways[] = {
        {{"--json", "--aliases"}, false}, {{"--jobs", "1", "--json", "--aliases"}, false},
        {{"--aliases"}, true},            {{}, false},
    };
    int cut = 0;
    for (const Way& way : ways) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(runAndSignal(way.args, inPath, way.throughPipe, outPath, 0, {}), 0);
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::string whole = readFile(outPath);
        for (int k = 0; k < 6; ++k) {
            const int signal = signals[random() % std::size(signals)];
            const std::chrono::microseconds delay(random() % (took.count() + 1));
            const int status = runAndSignal(way.args, inPath, way.throughPipe, outPath, signal, delay);
            const std::string out = readFile(outPath);
            const std::string what = (way.args.empty() ? "" : way.args[0]) + ", signal " + std::to_string(signal) +
                                     " after " + std::to_string(delay.count()) + " us";
            // A run may end before the signal comes.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && out == whole)) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what << ": status " << status;
                ++cut;
            }
            EXPECT_TRUE(out.empty() || out.back() == '\n') << what;
            EXPECT_TRUE(out.size() <= whole.size() && whole.compare(0, out.size(), out) == 0) << what;
        }
    }
    EXPECT_GT(cut, 0);
    sigaction(SIGPIPE, &before, nullptr);

    // A reader that goes away ends the run as SIGPIPE does, without a word, on one thread and on many.
    for (const std::string jobs : {"1", "4"}) {
        const Outcome r = shell("{ \"$CLI\" --jobs " + jobs +
                                " < lines.txt; echo $? > status; } | head -c 1 > /dev/null; exit $(cat status)");
        EXPECT_EQ(r.status, 128 + SIGPIPE) << jobs;
        EXPECT_EQ(r.err, "") << jobs;
    }
    std::remove((dir_ + "/status").c_str());
}

// A ROM image with a valid internal header (checksum and complement) at base, after header bytes.
std::string romImage(std::size_t romSize, std::size_t base, unsigned char mapMode, bool copierHeader) {
    std::string rom(romSize + (copierHeader ? 0x200 : 0), '\0');
    const std::size_t at = (copierHeader ? 0x200 : 0) + base;
    rom[at + 0x15] = static_cast<char>(mapMode);
    const unsigned char pair[4] = {0x34, 0x12, 0xCB, 0xED};  // complement, then checksum $1234
    for (int i = 0; i < 4; ++i) rom[at + 0x1C + i] = static_cast<char>(pair[i]);
    return rom;
}

TEST_F(Cli, detectPrintsTheMapAndTheCopierHeader) {
    const std::string loRom = file("lo.sfc", romImage(0x8000, 0x7FC0, 0x30, false));
    const std::string hiRom = file("hi \"q\".smc", romImage(0x10000, 0xFFC0, 0x21, true));
    const std::string exHiRom = file("exhi.smc", romImage(0x10000, 0xFFC0, 0x35, false));

    // The window's map and copier header come first; what the header says follows.
    Outcome r = run({"--detect", loRom});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("map: lorom80\ncopier header: no\ntitle:\n", 0), 0u) << r.out;
    r = run({"--detect=" + hiRom});
    EXPECT_EQ(r.out.rfind("map: hirom\ncopier header: yes\n", 0), 0u) << r.out;
    r = run({"--json", "--detect", exHiRom});
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + exHiRom + "\",\"copierHeader\":false,\"map\":\"exhirom\",", 0), 0u);
    r = run({"--detect", hiRom, "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + dir_ + "/hi \\\"q\\\".smc\",\"copierHeader\":true,\"map\":\"hirom\",", 0),
              0u);
}

std::string bytes(const std::vector<std::uint8_t>& image) { return {image.begin(), image.end()}; }

TEST_F(Cli, detectTellsWhatTheHeaderSaysAndTheMapToUse) {
    using namespace zarvo::testimage;
    // Katakana "SUPER" and a quote in the title; 3 MiB, so the checksum mirrors the last 1 MiB.
    const std::vector<std::uint8_t> title = {0xBD, 0xB0, 0xCA, 0xDF, 0xB0, ' ', '"', 'Q', '"'};
    const std::vector<std::uint8_t> image = cartridgeImage({3 * kMiB, 0x200, 0xFFC0, 0x23, 0x35, title});
    const std::string sa1 = file("\xE3\x82\xB9\xE3\x83\xBC\xE3\x83\x91\xE3\x83\xBC sa1.sfc", bytes(image));
    const std::string kana = "\xEF\xBD\xBD\xEF\xBD\xB0\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xB0";
    char checksum[5], complement[5];
    const unsigned sum = zarvo::testimage::sum(expanded(image.data() + 0x200, 3 * kMiB));
    std::snprintf(checksum, sizeof checksum, "%04X", sum);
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
    EXPECT_EQ(r.out, "{\"file\":\"" + sa1 + "\",\"copierHeader\":true,\"map\":\"hirom\",\"title\":\"" + kana +
                         " \\\"Q\\\"\",\"mapMode\":35,\"cartridgeType\":53,\"chip\":\"ROM+SA-1+RAM+battery\","
                         "\"romSize\":4194304,\"sramSize\":8192,\"region\":\"USA\",\"version\":2,\"checksum\":\"" +
                         checksum + "\",\"complement\":\"" + complement +
                         "\",\"checksumValid\":true,\"fileSize\":3146240,\"suggestedMap\":\"sa1\"}\n");

    Cartridge fx{kMiB, 0, 0x7FC0, 0x20, 0x15, padded("STAR FX", ' ')};
    fx.validChecksum = false;
    r = run({"--detect", file("fx.sfc", bytes(cartridgeImage(fx)))});
    EXPECT_NE(r.out.find("\nchip: ROM+Super FX+RAM+battery\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nchecksum valid: no\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nsuggested map: superfx\nnote: no window mode maps a Super FX cartridge; convert with "
                         "--map superfx\n"),
              std::string::npos);
    // A board the window can map needs no note.
    r = run({"--detect", file("plain.sfc", bytes(cartridgeImage({2 * kMiB, 0, 0x7FC0, 0x30, 0x02, padded("P", 0)})))});
    EXPECT_NE(r.out.find("\ntitle: P\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.find("checksum valid")), "checksum valid: yes\nfile size: 2097152 bytes\nsuggested map: lorom80\n");
}

// The window finds an ExHiROM image by the pair at $FFC0; what the header says is read where the
// console reads it, at $40FFC0.
TEST_F(Cli, detectReadsAnExHiRomHeaderInTheSecondFourMiB) {
    using namespace zarvo::testimage;
    std::vector<std::uint8_t> rom = cartridgeImage({6 * kMiB, 0, 0x40FFC0, 0x35, 0x02, padded("EXHIROM GAME", ' ')});
    std::fill_n(rom.data() + 0x7FDC, 4, 0);
    rom[0xFFD5] = 0x35;
    rom[0xFFDC] = 0xFF, rom[0xFFDD] = 0xFF, rom[0xFFDE] = 0x00, rom[0xFFDF] = 0x00;
    storeChecksum(rom, 0x40FFC0);
    const Outcome r = run({"--detect", file("exhi.smc", bytes(rom))});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("map: exhirom\ncopier header: no\ntitle: EXHIROM GAME\nmap mode: $35\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nchecksum valid: yes\n"), std::string::npos) << r.out;
}

TEST_F(Cli, detectFailuresGoToStandardErrorWithStatusOne) {
    const std::string blank = file("blank.smc", std::string(0x10200, '\0'));
    Outcome r = run({"--detect", blank});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zarvo-address-cli: " + blank + ": Cannot determine ROM memory map type.\n");
    r = run({"--detect", blank, "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"file\":\"" + blank +
                         "\",\"copierHeader\":true,\"map\":null,\"title\":null,\"mapMode\":null,\"cartridgeType\":null,"
                         "\"chip\":null,\"romSize\":null,\"sramSize\":null,\"region\":null,\"version\":null,"
                         "\"checksum\":null,\"complement\":null,\"checksumValid\":null,\"fileSize\":66048,"
                         "\"suggestedMap\":null}\n");
}

TEST_F(Cli, detectSaysWhyAFileCouldNotBeRead) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    files_.push_back(fifo);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_ + "/missing.smc", "No such file or directory"},
        {dir_, "Is a directory"},
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
        // A file that opens but whose reads fail: this one takes only whole 8-byte entries.
        {"/proc/self/pagemap", "Invalid argument"},
    };
    for (const Case& c : cases)
        for (bool json : {false, true}) {
            const Outcome r = json ? run({"--json", "--detect", c.path}) : run({"--detect", c.path});
            EXPECT_EQ(r.status, 1) << c.path;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "zarvo-address-cli: " + c.path + ": Could not access ROM! (" + c.reason + ")\n");
        }
    if (geteuid() != 0) {  // root reads whatever the permissions say
        const std::string locked = file("locked.smc", "x");
        chmod(locked.c_str(), 0);
        EXPECT_NE(run({"--detect", locked}).err.find("Could not access ROM! (Permission denied)"), std::string::npos);
    }
}

TEST_F(Cli, detectShowsControlCharactersInNamesAsEscapes) {
    // An escape sequence and C1 controls (raw and as UTF-8) are shown, not sent to the terminal;
    // the rest of a UTF-8 name stays as it is.
    const std::string name = "rom \x1B[2J\x9B\xC2\x9B\x7F\t\xC3\xA9.smc";
    const std::string shown = "rom \\x1B[2J\\x9B\\xC2\\x9B\\x7F\\x09\xC3\xA9.smc";
    const std::string blank = file(name, std::string(0x8000, '\0'));
    Outcome r = run({"--detect", blank});
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/" + shown + ": Cannot determine ROM memory map type.\n");
    r = run({"--detect", dir_ + "/missing \x1B]0;title\x07"});
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/missing \\x1B]0;title\\x07: Could not access ROM! (No such file or directory)\n");
}

TEST_F(Cli, cheatCodesAndPatchesThroughTheirOptions) {
    // A pasted code is an address unless --cheat says it is a code.
    EXPECT_EQ(run({"DD64-A7D7"}).out, "2EE4A7\tSNES LoROM $DD:64A7\tPC File Address $2E:E4A7\n");
    const std::string line = "DD64-A7D7\tGame Genie\t$00:8F2C=00\tSNES LoROM $00:8F2C\tPC File Address $00:0F2C\t$00:8F2C $80:8F2C\n";
    Outcome r = run({"--cheat", "DD64-A7D7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(run({"--cheat"}, "DD64-A7D7\r\n").out, line);
    EXPECT_EQ(run({"--to-game-genie", "$00:8F2C=00", "00F37F=0D"}).out, "DD64-A7D7\nD2E5-A7AD\n");

    const std::string ips = dir_ + "/codes.ips";
    files_.push_back(ips);
    r = run({"--cheat", "--header", "--cheat-patch", ips, "DD64-A7D7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(ips), std::string("PATCH\x00\x11\x2C\x00\x01\x00" "EOF", 14));
    // --header and --no-header hold for the patches after them.
    r = run({"--patch", ips, "--header", "--patch", ips, "--no-header", "--patch=" + ips});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("patch\t" + ips + "\tIPS\tno copier header\t1 record\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("writes\t" + ips + "\t$00:8F2C-$00:8F2C\tSNES LoROM\tfile 00112C-00112C\t1 byte\n"), std::string::npos);
    EXPECT_NE(r.out.find("writes\t" + ips + "\t$00:912C-$00:912C\tSNES LoROM\tfile 00112C-00112C\t1 byte\n"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 * 3 + 1) << r.out;  // the first and last clash
    r = run({"--patch", dir_ + "/missing.ips"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/missing.ips: cannot read the patch: No such file or directory\n");
}

TEST_F(Cli, cheatAndPatchOptionsThatDoNotGoTogether) {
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
        EXPECT_EQ(r.err, "zarvo-address-cli: " + c.message + "\nTry 'zarvo-address-cli --help'.\n");
    }
}

}  // namespace
