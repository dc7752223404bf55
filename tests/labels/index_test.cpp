// Naming places from label files: the label at a place or the nearest one below it.
#include <gtest/gtest.h>

#include "labels/label_index.h"
#include "tests/labels/label_files.h"

namespace zarvo::labels {
namespace {

using namespace fixtures;

// Builds an index from label texts and asks it for the name of a place, written as the label plus
// the distance to it in decimal. The label texts are read first, then placed through an address
// map, and both steps add to the same list of problems. A search stays inside its area, so a place
// with no label at or below it there has no name.
std::string shown(const LabelIndex& index, Place place) {
    const auto found = index.find(place);
    if (!found) return "(none)";
    return std::string(found->name) + "+" + std::to_string(found->distance);
}

TEST(labelIndex, namesThePlaceOrTheNearestLabelBelowItInTheSameArea) {
    std::vector<Problem> problems;
    std::vector<Label> labels = readText(
        "00:8100 Main\n00:8000 Reset\n7e:0010 counter\n00:2100 INIDISP\n80:8000 Reset\n", Format::Wla, problems);
    // These labels join the ones from the first text, under source number 1. The SPC line and the
    // line with only a comment raise no problem.
    readLabels("SnesPrgRom:8000-800F:Table\nSpcRam:0000:spc\nSnesWorkRam:0000::a comment alone\n", Format::Mlb, 1,
               labels, problems);
    const LabelIndex index(labels, AddressMap(mapOf(LoRom00)), problems);
    EXPECT_EQ(problemLines(problems), "");
    struct Case {
        Place place;
        const char* shown;
    } cases[] = {
        {{Area::Rom, 0x0000}, "Reset+0"},
        {{Area::Rom, 0x0050}, "Reset+80"},
        {{Area::Rom, 0x0100}, "Main+0"},
        {{Area::Rom, 0x7FFF}, "Main+32511"},
        {{Area::Rom, 0x8005}, "Table+5"},
        {{Area::Rom, 0x3FFFFF}, "Table+4161535"},
        {{Area::WorkRam, 0x000F}, "(none)"},  // nothing below in work RAM; the comment names nothing
        {{Area::WorkRam, 0x0010}, "counter+0"},
        {{Area::Register, 0x2101}, "INIDISP+1"},
        {{Area::Register, 0x2000}, "(none)"},
        {{Area::Sram, 0x0000}, "(none)"},
    };
    // Distances are decimal: ROM offset 0x50 is Reset+80. The end of a range sets no limit, so
    // 0x3FFFFF still belongs to Table at 0x8000, 0x3F7FFF = 4161535 bytes on.
    for (const Case& c : cases) EXPECT_EQ(shown(index, c.place), c.shown) << static_cast<int>(c.place.area) << " " << c.place.offset;
}

TEST(labelIndex, aPlaceWithTwoNamesOrNoPlaceInTheMapIsReported) {
    std::vector<Problem> problems;
    const std::vector<Label> labels =
        readText("00:8000 Reset\n80:8000 ResetFast\n78:0000 nowhere\n00:8000 Reset\n00:8000 Third\n", Format::Wla, problems);
    const LabelIndex index(labels, AddressMap(mapOf(LoRom00)), problems);
    sortProblems(problems);
    EXPECT_EQ(problemLines(problems),
              "2: ROM offset $000000 already has the label 'Reset' (first at 1)\n"
              "3: $78:0000 has no ROM, RAM or register behind it in this map\n"
              "5: ROM offset $000000 already has the label 'Reset' (first at 1)\n");
    EXPECT_EQ(shown(index, {Area::Rom, 0}), "Reset+0");
    // Shown names keep every printable character, and lose control characters.
    problems.clear();
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows.
    const std::vector<Label> odd = readText("SnesPrgRom:0000:Sp\xC3\xA4\xC3\x9F" "e\x01\n", Format::Mlb, problems);
    EXPECT_EQ(shown(LabelIndex(odd, AddressMap(mapOf(HiRom)), problems), {Area::Rom, 1}),
              "Sp\xC3\xA4\xC3\x9F" "e_+1");
}

}  // namespace
}  // namespace zarvo::labels
