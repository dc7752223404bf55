// The C interface against the command line, which is proven on every value: a broad sample of
// texts in every map, with and without copier header and format, from either side, and the
// aliases of each; then the failures that only POSIX systems have.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zarvo/zarvo.h"

namespace {

// Feeds the same inputs to the C library and to the command-line program and requires the same
// text from both. For conversions, the library's result structs are rebuilt into the program's
// JSON, so key order and punctuation count too. For label files, the output, the problem report
// and the names found are compared in every map. A Board holds one map setup twice, as
// command-line options and as field values, and both forms must describe the same hardware. The
// last test needs no program and checks the errors for devices, missing files and failing reads.
struct Board {
    int map;
    std::vector<std::string> cliOptions;
    std::uint8_t banks[4];
    std::uint8_t bmaps;
};

// Rows without --sa1-banks carry 0, 1, 2, 3 and 0, which must equal what the program assumes when
// the options are absent. The second SA-1 row sets other values on both sides.
const Board kBoards[] = {
    {ZARVO_MAP_LOROM, {"--map", "lorom"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_LOROM80, {"--map", "lorom80"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_HIROM, {"--map", "hirom"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_EXLOROM, {"--map", "exlorom"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_EXHIROM, {"--map", "exhirom"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_ZSNES_RAM, {"--map", "ram"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_ZSNES_VRAM, {"--map", "vram"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_SA1, {"--map", "sa1"}, {0, 1, 2, 3}, 0},
    {ZARVO_MAP_SA1, {"--map", "sa1", "--sa1-banks", "84,85,06,87", "--bmaps", "1F"}, {0x84, 0x85, 0x06, 0x87}, 0x1F},
    {ZARVO_MAP_SUPERFX, {"--map", "superfx"}, {0, 1, 2, 3}, 0},
};

// The edges of every bank and of every map's ranges, then values at random, in the forms people
// type them: six digits, bank form, a 0x prefix, spaced, after nine letters of two bytes, with a NUL.
std::vector<std::string> sampleTexts() {
    // The first values sit on either side of file edges: 0x200 ends the copier header, 0xC13
    // starts work RAM in a ZST file, and 0x20C13 starts video RAM, whose 64 KiB end before
    // 0x30C13.
    std::vector<std::uint32_t> values = {0x0001FF, 0x000200, 0x000C12, 0x000C13, 0x020C12, 0x020C13, 0x030C12,
                                         0x030C13, 0x37FFFF, 0x380000, 0x3FFFFF, 0x400000, 0x4001FF, 0x400200,
                                         0x6FFFFF, 0x700000, 0x708000, 0x7E0000, 0x7E8000, 0x7EFFFF, 0x7F0000,
                                         0x7FFFFF, 0x800000, 0xFFFFFF};
    // This adds 256 * 8 = 2048 values to the 24 above; with the 1500 random ones below, the sample
    // has 3572 texts.
    for (std::uint32_t bank = 0; bank < 0x100; ++bank)
        for (std::uint32_t offset : {0x0000u, 0x2100u, 0x2200u, 0x3000u, 0x6000u, 0x7FFFu, 0x8000u, 0xFFFFu})
            values.push_back(bank << 16 | offset);
    // The fixed seed and the plain mask give the same values on every platform, so a text number
    // in a failure message can be found again.
    std::mt19937 random(16);
    for (int i = 0; i < 1500; ++i) values.push_back(random() & 0xFFFFFF);

    std::vector<std::string> texts;
    char text[64];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t v = values[i];
        // The form depends on the position in the list. A bank adds eight values and 8 mod 6 is 2,
        // so each offset moves on two forms from bank to bank and is seen in three of the six.
        // Inserting a value above shifts the forms of all that follow.
        switch (i % 6) {
        case 0: std::snprintf(text, sizeof text, "%06X", v); break;
        case 1: std::snprintf(text, sizeof text, "$%02X:%04X", v >> 16, v & 0xFFFF); break;
        case 2: std::snprintf(text, sizeof text, "0x%x", v); break;
        case 3: std::snprintf(text, sizeof text, "%02x %04x", v >> 16, v & 0xFFFF); break;
        case 4: std::snprintf(text, sizeof text, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9%06X", v); break;
        default: std::snprintf(text, sizeof text, "%02X", v >> 16); break;
        }
        texts.push_back(text);
        // The one-byte string needs its explicit length, since "\0" alone would count as empty.
        // 0x7E8000 in this form becomes 7E, a NUL and then 32768. No form contains a newline,
        // which keeps one text to one input line.
        if (i % 6 == 5) texts.back() += std::string("\0", 1) + std::to_string(v & 0xFFFF);
    }
    return texts;
}

std::string bankForm(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "$%02X:%04X", v >> 16, v & 0xFFFF);
    return text;
}

// JSON writes the line break as the four characters \r\n, so the real CR LF is replaced by them.
// Only the first pair is replaced, which suits a panel of two lines; text without one passes
// unchanged.
std::string escapedPanel(const char* panel, std::size_t length) {
    std::string out(panel, length);
    const std::size_t at = out.find("\r\n");
    return at == std::string::npos ? out : out.replace(at, 2, "\\r\\n");
}

// The command line's JSON after the input and the direction, as the library's result gives it.
std::string libraryLine(const zarvo_options& o, zarvo_side side, const std::string& text) {
    // The conversion has to come first, because the alias call below takes the value it parsed,
    // r.input. If either call fails, the line is the error message alone, to be compared with the
    // whole line the program prints.
    zarvo_result r;
    zarvo_error e;
    if (zarvo_convert_text(&o, side, text.data(), text.size(), &r, &e) != ZARVO_OK) return "error: " + std::string(e.message);
    std::uint32_t aliases[ZARVO_MAX_ALIASES];
    std::size_t count = 0;
    if (zarvo_aliases(&o, side, r.input, aliases, ZARVO_MAX_ALIASES, &count, &e) != ZARVO_OK)
        return "error: " + std::string(e.message);
    // The pieces follow the program's own key order without spaces, because the comparison is
    // between texts and not between parsed JSON.
    std::string line = "\"field\":\"" + std::string(r.field, r.field_length) + "\",\"snesPanel\":\"" +
                       escapedPanel(r.snes_panel, r.snes_panel_length) + "\",\"pcPanel\":\"" +
                       escapedPanel(r.pc_panel, r.pc_panel_length) + "\",\"arrow\":\"" + r.arrow + "\",\"aliases\":[";
    for (std::size_t i = 0; i < count; ++i) line += (i ? ",\"" : "\"") + bankForm(aliases[i]) + "\"";
    return line + "]}";
}

// Single quotes keep the shell from expanding anything, but s itself must not contain one, as that
// would end the quoting.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// The texts go in through standard input because some hold a NUL, which a command-line argument
// cannot carry. If the program cannot be started the list is empty, and the caller's check of the
// line count fails.
std::vector<std::string> cliLines(const std::vector<std::string>& options, const std::string& inputPath) {
    std::string command = shellQuoted(ZARVO_CLI_PATH);
    for (const std::string& o : options) command += " " + shellQuoted(o);
    command += " --json --aliases < " + shellQuoted(inputPath);
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string all;
    char buffer[1 << 16];
    // Appending by count keeps NUL bytes in the output, where a C string would stop at the first
    // one.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
    pclose(pipe);
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(libzarvoAgainstCli, aBroadSampleInEveryMapGivesTheCommandLinesLines) {
    const std::vector<std::string> texts = sampleTexts();
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char inputPath[] = "/tmp/zarvo-api-cli-XXXXXX";
    const int fd = mkstemp(inputPath);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner block closes the stream, and so flushes it, before the program reads the file.
        std::ofstream input(inputPath, std::ios::binary);
        for (const std::string& t : texts) input << t << '\n';
    }
    // Ten boards, header on or off, format on or off, and two sides make 80 runs of the program,
    // each with all the texts on its input.
    for (const Board& board : kBoards)
        for (bool header : {false, true})
            for (bool format : {false, true})
                for (zarvo_side side : {ZARVO_SIDE_SNES, ZARVO_SIDE_PC}) {
                    // Each setting is made twice, here as an option and below as a field. A new
                    // setting has to be added in both places, or the two sides answer different
                    // questions.
                    std::vector<std::string> options = board.cliOptions;
                    if (header) options.push_back("--header");
                    if (format) options.push_back("--format");
                    if (side == ZARVO_SIDE_PC) options.push_back("--pc");
                    zarvo_options o;
                    zarvo_options_init(&o);
                    o.map = board.map;
                    o.copier_header = header;
                    o.format_results = format;
                    std::copy(board.banks, board.banks + 4, o.sa1_banks);
                    o.sa1_bmaps = board.bmaps;
                    std::string described;
                    for (const std::string& opt : options) described += opt + " ";
                    const std::vector<std::string> lines = cliLines(options, inputPath);
                    // Lines and texts are matched by position, so a differing count must stop the
                    // test before lines[i] is read.
                    ASSERT_EQ(lines.size(), texts.size()) << described;
                    int mismatches = 0;
                    // Stops after three differences per combination, so that one broken rule does
                    // not print thousands of failures.
                    for (std::size_t i = 0; i < texts.size() && mismatches < 3; ++i) {
                        const std::string& line = lines[i];
                        // The program's line begins with the input and the direction, which
                        // libraryLine does not build, so the comparison starts at "field". A line
                        // without this marker is an error line and is compared whole.
                        const std::size_t at = line.find("\",\"direction\":\"");
                        const std::size_t field = line.find("\"field\":", at);
                        const std::string cli = at == std::string::npos ? line : line.substr(field);
                        const std::string library = libraryLine(o, side, texts[i]);
                        if (cli != library) {
                            ++mismatches;
                            ADD_FAILURE() << described << "text " << i << "\n  cli:     " << cli << "\n  library: " << library;
                        }
                    }
                }
    std::remove(inputPath);
}

// What a command prints on standard output and on standard error.
struct Printed {
    std::string out, err;
};
// popen hands over standard output only, so the error stream goes through a file. That file is
// read after pclose, which waits for the program to end, and each run overwrites it.
Printed run(const std::vector<std::string>& arguments, const std::string& errPath) {
    std::string command = shellQuoted(ZARVO_CLI_PATH);
    for (const std::string& a : arguments) command += " " + shellQuoted(a);
    command += " 2> " + shellQuoted(errPath);
    Printed printed;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return printed;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.out.append(buffer, n);
    pclose(pipe);
    std::ifstream err(errPath, std::ios::binary);
    printed.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return printed;
}

// A label file with something of every area, mirrors, a local label, a range, and lines that do
// not carry over in one map or another.
constexpr const char* kMixedLabels =
    "SnesPrgRom:7FF0-800F:Table:a comment\nSnesPrgRom:0000:Reset\nSnesWorkRam:0010:counter\n"
    "SnesSaveRam:0004:save\nSnesRegister:2100:INIDISP\nSa1InternalRam:0010:iram\nSnesPrgRom:200000:.far\n"
    "SnesPrgRom:3FFFF0:LastBank\nSnesWorkRam:1FFFF:top\nSpcRam:0010:spc\n";

TEST(libzarvoAgainstCli, labelFilesConvertAndNameAsTheCommandLineDoesInEveryMap) {
    char dir[] = "/tmp/zarvo-api-labels-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/game.mlb", errPath = std::string(dir) + "/err";
    {
        std::ofstream file(path, std::ios::binary);
        file << kMixedLabels;
    }
    const std::string text = kMixedLabels;
    // The library gets the text itself with the path as its name, while the program opens the same
    // path. Neither is told the format, so both have to detect it.
    const zarvo_label_file files[] = {{path.data(), path.size(), text.data(), text.size(), ZARVO_LABELS_DETECT}};
    zarvo_labels* labels = nullptr;
    // Reading needs no map, so the labels are read once and serve every board; the map comes in
    // with the options when they are written or indexed.
    ASSERT_EQ(zarvo_labels_read(files, 1, &labels, nullptr), ZARVO_OK);
    for (const Board& board : kBoards) {
        zarvo_options o;
        zarvo_options_init(&o);
        o.map = board.map;
        std::copy(board.banks, board.banks + 4, o.sa1_banks);
        o.sa1_bmaps = board.bmaps;
        for (int format = 0; format < ZARVO_LABEL_FORMAT_COUNT; ++format) {
            std::vector<std::string> arguments = board.cliOptions;
            arguments.insert(arguments.end(), {"--labels-in", path, "--labels-out", zarvo_label_format_name(format)});
            const Printed cli = run(arguments, errPath);
            zarvo_label_output* output = nullptr;
            const zarvo_status status = zarvo_labels_write(labels, &o, format, 0, &output, nullptr);
            // An output is expected even when some lines could not be carried over, so the pointer
            // is checked here and the status only later.
            ASSERT_NE(output, nullptr);
            std::size_t length = 0;
            const char* written = zarvo_label_output_text(output, &length);
            EXPECT_EQ(std::string(written, length), cli.out) << board.cliOptions[1] << " " << format;
            const zarvo_label_problems* problems = zarvo_label_output_problems(output);
            EXPECT_EQ(std::string(problems->report, problems->report_length), cli.err)
                << board.cliOptions[1] << " " << format;
            // The status for lines with problems must come exactly when the program prints
            // something on its error stream.
            EXPECT_EQ(status == ZARVO_ERROR_LABEL_LINES, !cli.err.empty());
            zarvo_label_output_free(output);
        }

        // Naming, with the copier header counting in the offsets named.
        o.copier_header = 1;
        zarvo_label_index* index = nullptr;
        zarvo_label_index_create(labels, &o, &index, nullptr);
        ASSERT_NE(index, nullptr);
        for (zarvo_side side : {ZARVO_SIDE_SNES, ZARVO_SIDE_PC}) {
            // In LoROM 0x00FFF5 and 0x018004 are ROM offsets 0x7FF5 and 0x8004, on both sides of
            // the bank edge that the range 7FF0-800F crosses. From the PC side with a header,
            // 0x000200 is ROM offset 0, where Reset is.
            const std::vector<std::uint32_t> values = {0x008000, 0x00FFF5, 0x018004, 0x200200, 0x3FFFF8, 0x7E0012,
                                                       0x001234, 0x702000, 0x802100, 0x213F,   0x003010, 0xC00000,
                                                       0x000200, 0x000210, 0x020C20, 0x400100};
            std::vector<std::string> arguments = board.cliOptions;
            arguments.insert(arguments.end(), {"--header", "--label", path});
            if (side == ZARVO_SIDE_PC) arguments.push_back("--pc");
            std::string expected;
            for (std::uint32_t v : values) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06X", v);
                // All values go into one run of the program, so its lines have to come back in
                // this order to match the expected names.
                arguments.push_back(hex);
                char name[64];
                zarvo_label_match m;
                EXPECT_EQ(zarvo_label_name(index, side, v, name, sizeof name, &m, nullptr), ZARVO_OK);
                expected += std::string(name) + "\n";
            }
            const Printed cli = run(arguments, errPath);
            std::string cliNames;
            std::istringstream lines(cli.out);
            // The name is the last column, after the final tab. In a line without a tab rfind
            // gives npos, and adding 1 wraps it to 0, so the whole line is taken.
            for (std::string line; std::getline(lines, line);) cliNames += line.substr(line.rfind('\t') + 1) + "\n";
            EXPECT_EQ(cliNames, expected) << board.cliOptions[1] << (side == ZARVO_SIDE_PC ? " --pc" : "");
            const zarvo_label_problems* problems = zarvo_label_index_problems(index);
            EXPECT_EQ(std::string(problems->report, problems->report_length), cli.err) << board.cliOptions[1];
        }
        zarvo_label_index_free(index);
    }
    zarvo_labels_free(labels);
    std::remove(path.c_str());
    std::remove(errPath.c_str());
    // rmdir removes only an empty directory, so both files have to be deleted first.
    rmdir(dir);
}

// Three stages of opening a file can fail, and each has its own status. A device is refused for
// its type, so no system error goes with it; the other two pass on errno and its text.
TEST(libzarvoOnPosix, whatIsNotAFileAndReadsThatFail) {
    zarvo_detection d;
    zarvo_error e;
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        EXPECT_EQ(zarvo_detect_file(device, std::strlen(device), &d, &e), ZARVO_ERROR_NOT_A_FILE) << device;
        EXPECT_EQ(std::string(e.message), "Could not access ROM! (not a regular file)");
        EXPECT_EQ(e.system_error, 0);
    }
    const char* missing = "/nonexistent-zarvo/x.smc";
    EXPECT_EQ(zarvo_detect_file(missing, std::strlen(missing), &d, &e), ZARVO_ERROR_CANNOT_OPEN);
    EXPECT_EQ(e.system_error, ENOENT);
    EXPECT_EQ(std::string(e.message), "Could not access ROM! (No such file or directory)");
    // Opens, but takes only whole 8-byte reads.
    const char* pagemap = "/proc/self/pagemap";
    // Being a regular file that opens, this one gets past the two earlier checks and fails only at
    // the read.
    EXPECT_EQ(zarvo_detect_file(pagemap, std::strlen(pagemap), &d, &e), ZARVO_ERROR_READ);
    EXPECT_EQ(e.system_error, EINVAL);
    EXPECT_EQ(std::string(e.message), "Could not access ROM! (Invalid argument)");
}

}  // namespace
