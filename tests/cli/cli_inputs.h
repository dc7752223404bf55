// Inputs that the command line's tests give the program on every system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zarvo::clitest {

// Lines of many kinds, about size bytes: both line ends, junk, NUL, invalid UTF-8, a line of
// two megabytes (longer than any buffer), and no line end at the very end.
inline std::string oddLines(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += i % 3 == 0 ? "808000\r\n" : i % 3 == 1 ? "$7E:0000\n" : "x\xFF\xC3\xA9 C0:1234\n";
        if (i % 1000 == 7) text += std::string("ab\0cd\n", 6);
        if (i == 50000) text += std::string(2 << 20, '\xE2') + "\n";
    }
    return text + "7FFFFF";
}

// Lines of the usual kinds, and now and then a register whose 128 aliases make a long result.
inline std::string linesToInterrupt(std::size_t count) {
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

// The runs that a stop interrupts: from a file on many threads and on one, through a pipe, and
// the plain results.
struct InterruptedRun {
    std::vector<std::string> args;
    bool throughPipe;  // else from the file
};
inline const InterruptedRun kInterruptedRuns[] = {
    {{"--json", "--aliases"}, false}, {{"--jobs", "1", "--json", "--aliases"}, false},
    {{"--aliases"}, true},            {{}, false},
};

// A ROM image with a valid internal header (checksum and complement) at base, after header bytes.
inline std::string romImage(std::size_t romSize, std::size_t base, unsigned char mapMode, bool copierHeader) {
    std::string rom(romSize + (copierHeader ? 0x200 : 0), '\0');
    const std::size_t at = (copierHeader ? 0x200 : 0) + base;
    rom[at + 0x15] = static_cast<char>(mapMode);
    const unsigned char pair[4] = {0x34, 0x12, 0xCB, 0xED};  // complement, then checksum $1234
    for (int i = 0; i < 4; ++i) rom[at + 0x1C + i] = static_cast<char>(pair[i]);
    return rom;
}

}  // namespace zarvo::clitest
