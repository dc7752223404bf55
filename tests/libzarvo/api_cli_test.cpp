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
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zarvo/zarvo.h"

namespace {

struct Board {
    int map;
    std::vector<std::string> cliOptions;
    std::uint8_t banks[4];
    std::uint8_t bmaps;
};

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
    std::vector<std::uint32_t> values = {0x0001FF, 0x000200, 0x000C12, 0x000C13, 0x020C12, 0x020C13, 0x030C12,
                                         0x030C13, 0x37FFFF, 0x380000, 0x3FFFFF, 0x400000, 0x4001FF, 0x400200,
                                         0x6FFFFF, 0x700000, 0x708000, 0x7E0000, 0x7E8000, 0x7EFFFF, 0x7F0000,
                                         0x7FFFFF, 0x800000, 0xFFFFFF};
    for (std::uint32_t bank = 0; bank < 0x100; ++bank)
        for (std::uint32_t offset : {0x0000u, 0x2100u, 0x2200u, 0x3000u, 0x6000u, 0x7FFFu, 0x8000u, 0xFFFFu})
            values.push_back(bank << 16 | offset);
    std::mt19937 random(16);
    for (int i = 0; i < 1500; ++i) values.push_back(random() & 0xFFFFFF);

    std::vector<std::string> texts;
    char text[64];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t v = values[i];
        switch (i % 6) {
        case 0: std::snprintf(text, sizeof text, "%06X", v); break;
        case 1: std::snprintf(text, sizeof text, "$%02X:%04X", v >> 16, v & 0xFFFF); break;
        case 2: std::snprintf(text, sizeof text, "0x%x", v); break;
        case 3: std::snprintf(text, sizeof text, "%02x %04x", v >> 16, v & 0xFFFF); break;
        case 4: std::snprintf(text, sizeof text, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9%06X", v); break;
        default: std::snprintf(text, sizeof text, "%02X", v >> 16); break;
        }
        texts.push_back(text);
        if (i % 6 == 5) texts.back() += std::string("\0", 1) + std::to_string(v & 0xFFFF);
    }
    return texts;
}

std::string bankForm(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "$%02X:%04X", v >> 16, v & 0xFFFF);
    return text;
}

std::string escapedPanel(const char* panel, std::size_t length) {
    std::string out(panel, length);
    const std::size_t at = out.find("\r\n");
    return at == std::string::npos ? out : out.replace(at, 2, "\\r\\n");
}

// The command line's JSON after the input and the direction, as the library's result gives it.
std::string libraryLine(const zarvo_options& o, zarvo_side side, const std::string& text) {
    zarvo_result r;
    zarvo_error e;
    if (zarvo_convert_text(&o, side, text.data(), text.size(), &r, &e) != ZARVO_OK) return "error: " + std::string(e.message);
    std::uint32_t aliases[ZARVO_MAX_ALIASES];
    std::size_t count = 0;
    if (zarvo_aliases(&o, side, r.input, aliases, ZARVO_MAX_ALIASES, &count, &e) != ZARVO_OK)
        return "error: " + std::string(e.message);
    std::string line = "\"field\":\"" + std::string(r.field, r.field_length) + "\",\"snesPanel\":\"" +
                       escapedPanel(r.snes_panel, r.snes_panel_length) + "\",\"pcPanel\":\"" +
                       escapedPanel(r.pc_panel, r.pc_panel_length) + "\",\"arrow\":\"" + r.arrow + "\",\"aliases\":[";
    for (std::size_t i = 0; i < count; ++i) line += (i ? ",\"" : "\"") + bankForm(aliases[i]) + "\"";
    return line + "]}";
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> cliLines(const std::vector<std::string>& options, const std::string& inputPath) {
    std::string command = shellQuoted(ZARVO_CLI_PATH);
    for (const std::string& o : options) command += " " + shellQuoted(o);
    command += " --json --aliases < " + shellQuoted(inputPath);
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string all;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
    pclose(pipe);
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(libzarvoAgainstCli, aBroadSampleInEveryMapGivesTheCommandLinesLines) {
    const std::vector<std::string> texts = sampleTexts();
    char inputPath[] = "/tmp/zarvo-api-cli-XXXXXX";
    const int fd = mkstemp(inputPath);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream input(inputPath, std::ios::binary);
        for (const std::string& t : texts) input << t << '\n';
    }
    for (const Board& board : kBoards)
        for (bool header : {false, true})
            for (bool format : {false, true})
                for (zarvo_side side : {ZARVO_SIDE_SNES, ZARVO_SIDE_PC}) {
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
                    ASSERT_EQ(lines.size(), texts.size()) << described;
                    int mismatches = 0;
                    for (std::size_t i = 0; i < texts.size() && mismatches < 3; ++i) {
                        const std::string& line = lines[i];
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
    EXPECT_EQ(zarvo_detect_file(pagemap, std::strlen(pagemap), &d, &e), ZARVO_ERROR_READ);
    EXPECT_EQ(e.system_error, EINVAL);
    EXPECT_EQ(std::string(e.message), "Could not access ROM! (Invalid argument)");
}

}  // namespace
