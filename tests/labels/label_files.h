// Reading and converting label texts inside a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "labels/label_file.h"

namespace zarvo::labels::fixtures {

inline MapOptions mapOf(MapType map, Sa1Registers sa1 = {}) { return {map, false, sa1}; }

inline std::vector<Label> readText(std::string_view text, Format format, std::vector<Problem>& problems,
                                   std::uint32_t source = 0) {
    std::vector<Label> labels;
    readLabels(text, format, source, labels, problems);
    return labels;
}

// One file's text in another format; the problems of both steps in problems.
inline std::string convertText(std::string_view text, Format from, Target to, const MapOptions& map,
                               std::vector<Problem>& problems) {
    const std::vector<Label> labels = readText(text, from, problems);
    std::string out;
    writeLabels(labels, AddressMap(map), to, out, problems);
    sortProblems(problems);
    return out;
}

// "LINE: reason" for each problem, a line each: what a test compares.
inline std::string problemLines(const std::vector<Problem>& problems) {
    std::string s;
    for (const Problem& p : problems) {
        s += std::to_string(p.line) + ": " + p.reason;
        if (p.firstLine != 0) s += " (first at " + std::to_string(p.firstLine) + ")";
        s += "\n";
    }
    return s;
}

// The header lines each assembler format starts with.
inline constexpr std::string_view kWlaHead = "; wla symbolic information file\n; written by Zarvo Address\n\n[labels]\n";
inline constexpr std::string_view kNocashHead = "; no$sns symbolic information file\n; written by Zarvo Address\n";
inline constexpr std::string_view kAsarHead = "; labels for asar (incsrc this file), written by Zarvo Address\n";

}  // namespace zarvo::labels::fixtures
