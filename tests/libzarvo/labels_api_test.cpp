// The C interface's label files at its boundary: texts in memory read into labels, written in
// another format, ranges through a map, names for converted values, and what each call does
// with NULLs, bad numbers, small buffers and many threads. The rules themselves are tested in
// tests/labels; here, that the interface carries them whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zarvo/zarvo.h"

namespace {

// Follows label texts through the C interface: files are read into a labels object, which is then
// written out as text or made into an index that names addresses. Each of these steps hands out an
// object the caller must free, and bad lines do not prevent it: the status reports them while the
// object stays usable, with its problems attached. Small helpers own the objects and copy texts
// out before they are freed. Each test builds its own input, so their order does not matter.
zarvo_options optionsFor(int map, bool header = false) {
    zarvo_options o;
    zarvo_options_init(&o);
    o.map = map;
    o.copier_header = header;
    return o;
}

// The file points into text and name: they must outlast it.
zarvo_label_file fileOf(std::string_view text, std::string_view name = {}, int format = ZARVO_LABELS_DETECT) {
    // A file without a name passes NULL with length 0; messages then call it by its position, as
    // in "(file 1)".
    return {name.empty() ? nullptr : name.data(), name.size(), text.data(), text.size(), format};
}

// One deleter with an overload for each kind of object, so that the three owners below can share
// it. A test that stops at a failed ASSERT still frees what it made.
struct LabelsFree {
    void operator()(zarvo_labels* p) const { zarvo_labels_free(p); }
    void operator()(zarvo_label_output* p) const { zarvo_label_output_free(p); }
    void operator()(zarvo_label_index* p) const { zarvo_label_index_free(p); }
};
using Labels = std::unique_ptr<zarvo_labels, LabelsFree>;
using Output = std::unique_ptr<zarvo_label_output, LabelsFree>;
using Index = std::unique_ptr<zarvo_label_index, LabelsFree>;

// Copies the report by its length, because the text belongs to the object the problems came from
// and goes when that is freed.
std::string reportOf(const zarvo_label_problems* p) { return {p->report, p->report_length}; }

// Takes ownership whatever the status is. With ZARVO_ERROR_LABEL_LINES the object exists and has
// to be freed; after other failures the pointer stays NULL and the owner is empty.
Labels readAll(const std::vector<zarvo_label_file>& files, zarvo_status expected = ZARVO_OK) {
    zarvo_labels* labels = nullptr;
    zarvo_error e;
    EXPECT_EQ(zarvo_labels_read(files.data(), files.size(), &labels, &e), expected) << e.message;
    return Labels(labels);
}

// Returns the text as a string, or "error: " and the message, so that a failed write shows its
// reason in the comparison of the caller.
std::string written(const zarvo_labels* labels, int map, int format, unsigned flags = 0, std::string* problems = nullptr) {
    const zarvo_options o = optionsFor(map);
    zarvo_label_output* output = nullptr;
    zarvo_error e;
    const zarvo_status status = zarvo_labels_write(labels, &o, format, flags, &output, &e);
    // Lines that could not be carried over still leave an output to read; other failures leave
    // none, and going on would read through NULL.
    if (status != ZARVO_OK && status != ZARVO_ERROR_LABEL_LINES) return std::string("error: ") + e.message;
    // Owned from here on. Both the report and the returned text are copied before this owner frees
    // the output at the end of the function.
    const Output owned(output);
    if (problems) *problems = reportOf(zarvo_label_output_problems(output));
    std::size_t length = 0;
    const char* text = zarvo_label_output_text(output, &length);
    EXPECT_EQ(text[length], '\0');
    // Built from pointer and length, so a NUL within the text would not cut it short.
    return {text, length};
}

// The start of each WLA file the library writes; tests put the expected label lines behind it.
constexpr const char* kWlaHead = "; wla symbolic information file\n; written by Zarvo Address\n\n[labels]\n";

TEST(libzarvoLabels, aFileInMemoryIsReadIntoLabelsWithItsProblemsNamedByFileAndLine) {
    // A byte order mark, CRLF, a local label, a bad line, and an .mlb file with a range, a
    // comment with a colon and a memory type beyond the SNES CPU's.
    const std::string sym = "\xEF\xBB\xBF[labels]\r\n00:8000 Reset\r\n00:8010 .loop\r\nzz:8000 Bad\r\n";
    // The middle line has a memory type no SNES CPU address leads to, and the last a comment but
    // no name.
    const std::string mlb = "SnesPrgRom:7FF0-800F:Table:a: comment\nSpcRam:0010:spcVar\nSnesWorkRam:0100::alone\n";
    // The bad line is in the first file, yet the labels after it, in the second file, must all
    // arrive.
    const Labels labels = readAll({fileOf(sym, "game.sym"), fileOf(mlb, "game.mlb")}, ZARVO_ERROR_LABEL_LINES);
    ASSERT_NE(labels, nullptr);

    std::size_t count = 0;
    const zarvo_label* list = zarvo_labels_list(labels.get(), &count);
    ASSERT_EQ(count, 5u);
    struct Expected {
        std::uint32_t file, line;
        int space;
        std::uint32_t address, end;
        const char* name;
        const char* comment;
    } expected[] = {
        {0, 2, ZARVO_SPACE_CPU, 0x008000, 0x008000, "Reset", ""},
        {0, 3, ZARVO_SPACE_CPU, 0x008010, 0x008010, "Reset_loop", ""},
        {1, 1, ZARVO_SPACE_ROM, 0x7FF0, 0x800F, "Table", "a: comment"},
        {1, 2, ZARVO_SPACE_OTHER, 0x0010, 0x0010, "", ""},
        {1, 3, ZARVO_SPACE_WORK_RAM, 0x0100, 0x0100, "", "alone"},
    };
    for (std::size_t i = 0; i < count; ++i) {
        const zarvo_label& l = list[i];
        const Expected& x = expected[i];
        EXPECT_EQ(l.file, x.file) << i;
        EXPECT_EQ(l.line, x.line) << i;
        EXPECT_EQ(l.space, x.space) << i;
        EXPECT_EQ(l.address, x.address) << i;
        EXPECT_EQ(l.end, x.end) << i;
        EXPECT_EQ(std::string(l.name, l.name_length), x.name) << i;
        // Names end with a NUL beyond their counted length, the empty ones included.
        EXPECT_EQ(l.name[l.name_length], '\0');
        EXPECT_EQ(std::string(l.comment, l.comment_length), x.comment) << i;
    }
    // A line that fits no known space is kept word for word instead of being split into name and
    // address, and it does not count as a problem.
    EXPECT_EQ(std::string(list[3].kept, list[3].kept_length), "SpcRam:0010:spcVar");
    EXPECT_STREQ(zarvo_label_space_name(list[3].space), "other");

    const zarvo_label_problems* problems = zarvo_labels_problems(labels.get());
    ASSERT_EQ(problems->count, 1u);
    EXPECT_EQ(problems->problem[0].file, 0u);
    EXPECT_EQ(problems->problem[0].line, 4u);
    EXPECT_EQ(reportOf(problems), "game.sym:4: bad hex in the address 'zz:8000'\n");

    // The status says so, with the first line, even to a caller who reads no list.
    zarvo_labels* again = nullptr;
    zarvo_error e;
    const zarvo_label_file files[] = {fileOf(sym, "game.sym")};
    // The message counts the lines and quotes the first, with the file name taken from the input.
    EXPECT_EQ(zarvo_labels_read(files, 1, &again, &e), ZARVO_ERROR_LABEL_LINES);
    EXPECT_EQ(std::string(e.message),
              "1 line cannot be carried over, the first: game.sym:4: bad hex in the address 'zz:8000'");
    EXPECT_STREQ(zarvo_status_name(e.status), "label-lines");
    // The failing status still handed over an object, so this pointer has to be freed.
    zarvo_labels_free(again);
}

TEST(libzarvoLabels, labelsAreWrittenInEveryFormatThroughTheMap) {
    const std::string sym = "[labels]\n00:8000 Reset\n00:8010 .loop\n7e:0010 counter\n00:2100 INIDISP\n";
    const Labels labels = readAll({fileOf(sym, "game.sym")});
    ASSERT_NE(labels, nullptr);
    // LoROM turns $00:8000 into ROM offset 0 and $7E:0010 into work RAM offset $10, while a
    // register keeps its address.
    EXPECT_EQ(written(labels.get(), ZARVO_MAP_LOROM, ZARVO_LABELS_MLB),
              "SnesPrgRom:0000:Reset\nSnesPrgRom:0010:Reset_loop\nSnesWorkRam:0010:counter\nSnesRegister:2100:INIDISP\n");
    // The same labels through HiROM, where $00:8000 is ROM offset $8000. The flag changes the
    // names of the memory types, not the offsets.
    EXPECT_EQ(written(labels.get(), ZARVO_MAP_HIROM, ZARVO_LABELS_MLB, ZARVO_LABELS_MLB_SHORT),
              "PRG:8000:Reset\nPRG:8010:Reset_loop\nWORK:0010:counter\nREG:2100:INIDISP\n");

    // And back: an offset to the address the window gives, or with the flag to its mirror.
    const std::string mlb = "SnesPrgRom:0000:Reset\nSnesWorkRam:0010:counter\n";
    // No name and no format are given, so the format has to be found from the text.
    const Labels offsets = readAll({fileOf(mlb)});
    EXPECT_EQ(written(offsets.get(), ZARVO_MAP_LOROM, ZARVO_LABELS_WLA),
              std::string(kWlaHead) + "00:8000 Reset\n7e:0010 counter\n");
    // The mirror flag moves the ROM label to bank $80; the work RAM label stays in bank $7E.
    EXPECT_EQ(written(offsets.get(), ZARVO_MAP_LOROM, ZARVO_LABELS_ASAR, ZARVO_LABELS_ROM_MIRROR),
              "; labels for asar (incsrc this file), written by Zarvo Address\nReset = $808000\ncounter = $7E0010\n");
    EXPECT_EQ(written(offsets.get(), ZARVO_MAP_LOROM, ZARVO_LABELS_NOCASH),
              "; no$sns symbolic information file\n; written by Zarvo Address\n00008000 Reset\n007E0010 counter\n");

    // What a format cannot hold is a problem of the output, named by the file it came from.
    std::string problems;
    // This map has video memory and no ROM. All four labels become problems, and the text is
    // empty, without even a header.
    EXPECT_EQ(written(labels.get(), ZARVO_MAP_ZSNES_VRAM, ZARVO_LABELS_MLB, 0, &problems), "");
    EXPECT_EQ(problems,
              "game.sym:2: $00:8000 has no ROM, RAM or register behind it in this map\n"
              "game.sym:3: $00:8010 has no ROM, RAM or register behind it in this map\n"
              "game.sym:4: $7E:0010 has no ROM, RAM or register behind it in this map\n"
              "game.sym:5: $00:2100 is video RAM word $2100, which .mlb files have no memory type for\n");
}

TEST(libzarvoLabels, cpuToMlbAndBackGivesTheSameAddressesInEveryMapWithRom) {
    struct Case {
        int map;
        // The SA-1 bank settings, copied into the options for each case; the second SA-1 case
        // changes them to move the ROM seen from bank $C0 up.
        std::uint8_t banks[4];
        std::vector<std::uint32_t> addresses;
    } cases[] = {
        {ZARVO_MAP_LOROM, {0, 1, 2, 3}, {0x008000, 0x3FFFFF, 0x408000, 0x6FFFFF}},
        {ZARVO_MAP_LOROM80, {0, 1, 2, 3}, {0x808000, 0xBFFFFF, 0xC08000, 0xFFFFFF}},
        {ZARVO_MAP_HIROM, {0, 1, 2, 3}, {0xC00000, 0xFFFFFF}},
        {ZARVO_MAP_EXLOROM, {0, 1, 2, 3}, {0x808000, 0x008000, 0xFFFFFF}},
        {ZARVO_MAP_EXHIROM, {0, 1, 2, 3}, {0xC00000, 0x400000, 0x3E8000}},
        {ZARVO_MAP_SA1, {0, 1, 2, 3}, {0x008000, 0xC10000, 0x003000, 0x002200}},
        {ZARVO_MAP_SA1, {0x84, 0x05, 0x86, 0x87}, {0xC00000, 0xF12345}},
        {ZARVO_MAP_SUPERFX, {0, 1, 2, 3}, {0x400000, 0x5FFFFF, 0x003000}},
    };
    for (const Case& c : cases) {
        // The same options serve the conversions and both writes; a difference between them would
        // make the expected addresses meaningless.
        zarvo_options o = optionsFor(c.map);
        std::memcpy(o.sa1_banks, c.banks, 4);
        // Back comes the address the window's PC to SNES conversion gives for the offset.
        std::string sym = "[labels]\n", expected;
        for (std::size_t i = 0; i < c.addresses.size(); ++i) {
            const std::uint32_t a = c.addresses[i];
            zarvo_result r;
            // Asks the value converter where the address leads, so the expected text comes from a
            // different path than the label writer under test.
            ASSERT_EQ(zarvo_convert_value(&o, ZARVO_SIDE_SNES, a, &r, nullptr), ZARVO_OK);
            std::uint32_t back = a;
            // Several addresses can show one ROM byte, so the round trip may end at another of
            // them than it began with. An address outside ROM, such as $00:3000 in the SA-1 map,
            // must come back unchanged.
            if (r.area == ZARVO_AREA_ROM) {
                ASSERT_EQ(zarvo_convert_value(&o, ZARVO_SIDE_PC, r.pc_value, &r, nullptr), ZARVO_OK);
                back = r.snes_value;
            }
            char line[32];
            // Splits the address into bank and offset: $3FFFFF becomes "3f:ffff". The index added
            // to "L" keeps the names distinct.
            std::snprintf(line, sizeof line, "%02x:%04x L", a >> 16, a & 0xFFFF);
            sym += line + std::to_string(i) + "\n";
            std::snprintf(line, sizeof line, "%02x:%04x L", back >> 16, back & 0xFFFF);
            expected += line + std::to_string(i) + "\n";
        }
        const Labels cpu = readAll({fileOf(sym)});
        zarvo_label_output* mlb = nullptr;
        zarvo_error e;
        // ZARVO_OK here also means that no label was lost as a problem on the way to .mlb.
        ASSERT_EQ(zarvo_labels_write(cpu.get(), &o, ZARVO_LABELS_MLB, 0, &mlb, &e), ZARVO_OK) << c.map << e.message;
        const Output mlbOwned(mlb);
        std::size_t length = 0;
        const char* mlbText = zarvo_label_output_text(mlb, &length);
        // The temporary string lives to the end of this statement while back is used afterwards,
        // so the read has to keep its own copy of the text.
        const Labels back = readAll({fileOf(std::string(mlbText, length))});
        zarvo_label_output* wla = nullptr;
        ASSERT_EQ(zarvo_labels_write(back.get(), &o, ZARVO_LABELS_WLA, 0, &wla, nullptr), ZARVO_OK) << mlbText;
        const Output wlaOwned(wla);
        // Compares the whole text, so the order of the labels must survive both trips as well.
        EXPECT_EQ(std::string(zarvo_label_output_text(wla, &length)), kWlaHead + expected)
            << "map " << c.map << "\n" << mlbText;
    }
}

TEST(libzarvoLabels, rangesSplitWhereTheMapDoes) {
    const zarvo_options lorom = optionsFor(ZARVO_MAP_LOROM);
    zarvo_label_piece pieces[4];
    std::size_t count = 0;
    zarvo_error e;
    // ROM $7FF0-$800F crosses from bank $00 into bank $01.
    ASSERT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_ROM, 0x7FF0, 0x800F, 0, pieces, 4, &count, &e), ZARVO_OK);
    // $7FF0-$7FFF ends bank $00 at $FFFF, and $8000-$800F starts bank $01 at $8000.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pieces[0].space, ZARVO_SPACE_CPU);
    EXPECT_EQ(pieces[0].address, 0x00FFF0u);
    EXPECT_EQ(pieces[0].length, 0x10u);
    EXPECT_EQ(pieces[1].address, 0x018000u);
    // into is the distance from the start of the range asked for, $10 bytes here, which lets a
    // caller match a piece to its part of the label.
    EXPECT_EQ(pieces[1].into, 0x10u);
    ASSERT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_ROM, 0x7FF0, 0x800F, ZARVO_LABELS_ROM_MIRROR, pieces, 4, &count, &e),
              ZARVO_OK);
    EXPECT_EQ(pieces[0].address, 0x80FFF0u);

    // A CPU range across work RAM's mirror, the registers and ROM.
    ASSERT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_CPU, 0x001FF0, 0x00200F, 0, pieces, 4, &count, &e), ZARVO_OK);
    // From the CPU's side the answer is in memory spaces: $1FF0-$1FFF is work RAM, and at $2000
    // the registers begin.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pieces[0].space, ZARVO_SPACE_WORK_RAM);
    EXPECT_EQ(pieces[0].address, 0x1FF0u);
    EXPECT_EQ(pieces[1].space, ZARVO_SPACE_REGISTER);
    EXPECT_EQ(pieces[1].address, 0x2000u);

    // How many pieces, asked for with no room; then too little room.
    ASSERT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_ROM, 0, 0x3FFFF, 0, nullptr, 0, &count, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    // $40000 bytes in LoROM banks of $8000 make eight pieces.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_ROM, 0, 0x3FFFF, 0, pieces, 4, &count, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(e.message), "room for 4 pieces, 8 needed");
    // The first four pieces are stored even though the call fails: the fourth starts at ROM offset
    // $18000, which is $03:8000.
    EXPECT_EQ(pieces[3].address, 0x038000u);

    // Nothing behind a range is no piece, not a failure.
    ASSERT_EQ(zarvo_label_range(&lorom, ZARVO_SPACE_ROM, 0x400000, 0x4FFFFF, 0, pieces, 4, &count, &e), ZARVO_OK);
    // The range starts at 4 MiB, past what LoROM shows. The count was 8 before, so 0 proves that
    // the call wrote it.
    EXPECT_EQ(count, 0u);
}

TEST(libzarvoLabels, anIndexNamesEachValueAsTheCommandLinesLabelDoes) {
    const std::string sym = "[labels]\n00:8000 Reset\n00:8100 Main\n7e:0010 counter\n00:2100 INIDISP\n";
    const Labels labels = readAll({fileOf(sym, "game.sym")});
    const zarvo_options o = optionsFor(ZARVO_MAP_LOROM, true);
    zarvo_label_index* made = nullptr;
    zarvo_error e;
    ASSERT_EQ(zarvo_label_index_create(labels.get(), &o, &made, &e), ZARVO_OK);
    // made stays valid as a plain pointer for the calls below while this owner lives.
    const Index index(made);
    EXPECT_EQ(zarvo_label_index_problems(made)->count, 0u);

    struct Case {
        int side;
        std::uint32_t value;
        const char* text;
        // The distance to the closest label at or before the value in the same memory: $8123 is
        // $23 past Main at $8100, not $123 past Reset. Values are matched by the memory they
        // reach, so $80:8000 finds Reset and $00:0010 finds counter. PC offset $200 is ROM offset
        // 0 behind the header, and $100 lies inside the header.
        std::uint32_t distance;
    } cases[] = {
        {ZARVO_SIDE_SNES, 0x808000, "Reset", 0},       {ZARVO_SIDE_SNES, 0x0080FF, "Reset+$FF", 0xFF},
        {ZARVO_SIDE_SNES, 0x008123, "Main+$23", 0x23}, {ZARVO_SIDE_SNES, 0x000010, "counter", 0},
        {ZARVO_SIDE_SNES, 0x7E0012, "counter+$2", 2},  {ZARVO_SIDE_SNES, 0x802100, "INIDISP", 0},
        {ZARVO_SIDE_PC, 0x000200, "Reset", 0},  // the copier header counts in PC offsets
        {ZARVO_SIDE_PC, 0x000300, "Main", 0},          {ZARVO_SIDE_SNES, 0x700000, "", 0},
        {ZARVO_SIDE_PC, 0x000100, "", 0},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a value without a label must really store an empty text, not
        // just report none.
        char text[64] = "untouched";
        zarvo_label_match m;
        ASSERT_EQ(zarvo_label_name(made, c.side, c.value, text, sizeof text, &m, &e), ZARVO_OK) << e.message;
        EXPECT_EQ(std::string(text), c.text) << std::hex << c.value;
        EXPECT_EQ(m.found != 0, *c.text != '\0');
        EXPECT_EQ(m.distance, c.distance);
        // The length leaves out the NUL, so a buffer needs one byte more than this.
        EXPECT_EQ(m.length, std::strlen(c.text));
    }

    // The text's size, asked for; a buffer too small is left as it was.
    zarvo_label_match m;
    EXPECT_EQ(zarvo_label_name(made, ZARVO_SIDE_SNES, 0x008123, nullptr, 0, &m, &e), ZARVO_ERROR_BUFFER_TOO_SMALL);
    // "Main+$23" has 8 characters, of which the label's own name is the first 4.
    EXPECT_EQ(m.length, 8u);
    EXPECT_EQ(m.name_length, 4u);
    char small[8] = "kept";
    // Eight bytes would hold the characters but not the NUL. The call stores nothing instead of a
    // shortened name.
    EXPECT_EQ(zarvo_label_name(made, ZARVO_SIDE_SNES, 0x008123, small, sizeof small, &m, &e),
              ZARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "kept");
    EXPECT_EQ(std::string(e.message), "room for 8 bytes, 9 needed");
    // No label is an empty text, which needs its NUL too.
    EXPECT_EQ(zarvo_label_name(made, ZARVO_SIDE_SNES, 0x700000, nullptr, 0, &m, &e), ZARVO_ERROR_BUFFER_TOO_SMALL);
    // Finding no label is not an error; the status above comes from having no byte for the NUL.
    EXPECT_EQ(m.found, 0);
    EXPECT_EQ(m.length, 0u);
}

TEST(libzarvoLabels, anIndexTellsOfLabelsItCannotPlaceAndSecondNamesOfAPlace) {
    // In LoROM, $80:8000 and $00:8000 are the same ROM byte, so the second name has no place of
    // its own. Nothing lies at $00:6000.
    const std::string sym = "[labels]\n00:8000 Reset\n80:8000 Start\n00:6000 nothing\n";
    const Labels labels = readAll({fileOf(sym, "a.sym")});
    const zarvo_options o = optionsFor(ZARVO_MAP_LOROM);
    zarvo_label_index* made = nullptr;
    zarvo_error e;
    // Owned by the next line before the check for NULL, as the index exists in spite of the
    // status.
    ASSERT_EQ(zarvo_label_index_create(labels.get(), &o, &made, &e), ZARVO_ERROR_LABEL_LINES);
    const Index index(made);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reportOf(zarvo_label_index_problems(made)),
              "a.sym:3: ROM offset $000000 already has the label 'Reset' (first at a.sym:2)\n"
              "a.sym:4: $00:6000 has no ROM, RAM or register behind it in this map\n");
    const zarvo_label_problem& conflict = zarvo_label_index_problems(made)->problem[0];
    EXPECT_EQ(conflict.first_file, 0u);
    EXPECT_EQ(conflict.first_line, 2u);
    // The index works all the same.
    char text[16];
    zarvo_label_match m;
    ASSERT_EQ(zarvo_label_name(made, ZARVO_SIDE_SNES, 0x808004, text, sizeof text, &m, &e), ZARVO_OK);
    // The first name of the place stays in use, and its mirror in bank $80 reaches it too.
    EXPECT_STREQ(text, "Reset+$4");
}

TEST(libzarvoLabels, formatsByNameAndByContent) {
    // Each format number must lead to a name and back to itself. back starts at -5, which is no
    // format, so a call that stores nothing fails the comparison.
    for (int f = 0; f < ZARVO_LABEL_FORMAT_COUNT; ++f) {
        const char* name = zarvo_label_format_name(f);
        ASSERT_NE(name, nullptr);
        std::int32_t back = -5;
        EXPECT_EQ(zarvo_label_format_from_name(name, std::strlen(name), &back, nullptr), ZARVO_OK);
        EXPECT_EQ(back, f);
    }
    // Detection is a request to the reader and not a format, so it has no name.
    EXPECT_EQ(zarvo_label_format_name(ZARVO_LABELS_DETECT), nullptr);
    EXPECT_EQ(zarvo_label_space_name(ZARVO_SPACE_COUNT), nullptr);
    std::int32_t format = -5;
    zarvo_error e;
    // Format names are matched in lower case.
    EXPECT_EQ(zarvo_label_format_from_name("MLB", 3, &format, &e), ZARVO_ERROR_ARGUMENT);

    // The first four are recognised with the help of their text; the last two have no text, and
    // the ending of the name decides.
    struct Case {
        std::string text, name;
        int format;
    } cases[] = {
        {"00:8000 a\n", "", ZARVO_LABELS_WLA},
        {"; no$sns\n00008000 a\n", "x.sym", ZARVO_LABELS_NOCASH},
        {"PRG:0:a\n", "", ZARVO_LABELS_MLB},
        {"a = $008000\n", "", ZARVO_LABELS_ASAR},
        {"", "x.mlb", ZARVO_LABELS_MLB},
        {"", "x.asm", ZARVO_LABELS_ASAR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zarvo_label_format_detect(c.text.data(), c.text.size(), c.name.data(), c.name.size(), &format, &e),
                  ZARVO_OK)
            << c.text << c.name;
        EXPECT_EQ(format, c.format) << c.text << c.name;
    }
    // Without a hint in text or name there is no default format.
    EXPECT_EQ(zarvo_label_format_detect("hello\n", 6, nullptr, 0, &format, &e), ZARVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_STREQ(zarvo_status_name(e.status), "unknown-format");

    // Reading: a file of unknown format makes no object, and says which file; blanks are no labels.
    zarvo_labels* labels = reinterpret_cast<zarvo_labels*>(&format);
    // A byte order mark and blanks make a file without labels, which needs no format. That is why
    // the error below names the second file and not this one.
    const std::string hello = "hello\n", blank = "\xEF\xBB\xBF \r\n";
    const zarvo_label_file files[] = {fileOf(blank), fileOf(hello)};
    EXPECT_EQ(zarvo_labels_read(files, 2, &labels, &e), ZARVO_ERROR_UNKNOWN_FORMAT);
    // The pointer was set to a non-NULL address beforehand, so NULL here proves that the call
    // cleared it.
    EXPECT_EQ(labels, nullptr);
    EXPECT_EQ(std::string(e.message), "(file 2): not a label file of a format we know (wla, nocash, mlb or asar)");
    // A count of 1 leaves out the file that could not be read.
    ASSERT_EQ(zarvo_labels_read(files, 1, &labels, &e), ZARVO_OK);
    std::size_t count = 5;
    zarvo_labels_list(labels, &count);
    EXPECT_EQ(count, 0u);
    zarvo_labels_free(labels);
    // A format given is taken as it is.
    const zarvo_label_file given[] = {fileOf("00:8000 a\n", "", ZARVO_LABELS_ASAR)};
    // The text would be detected as WLA. With the format given, its line is judged by asar's rules
    // and becomes a problem, and the object still has to be freed.
    ASSERT_EQ(zarvo_labels_read(given, 1, &labels, &e), ZARVO_ERROR_LABEL_LINES);
    EXPECT_EQ(reportOf(zarvo_labels_problems(labels)), "(file 1):1: expected NAME = $BBAAAA, found '00:8000 a'\n");
    zarvo_labels_free(labels);
}

TEST(libzarvoLabels, badArgumentsAreRefusedWithAMessage) {
    zarvo_error e;
    zarvo_labels* labels = nullptr;
    // A size of 4 with no text behind it. The message for a wrong argument counts files from 0.
    const zarvo_label_file nullText = {nullptr, 0, nullptr, 4, ZARVO_LABELS_DETECT};
    EXPECT_EQ(zarvo_labels_read(&nullText, 1, &labels, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "file 0: a text or a name is NULL with a length");
    // One past the last of the four formats.
    const zarvo_label_file badFormat = fileOf("", "", 4);
    EXPECT_EQ(zarvo_labels_read(&badFormat, 1, &labels, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_labels_read(nullptr, 1, &labels, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_labels_read(nullptr, 0, nullptr, &e), ZARVO_ERROR_ARGUMENT);
    // Reading no files succeeds and gives an object without labels, which serves as the valid
    // argument in the calls below.
    ASSERT_EQ(zarvo_labels_read(nullptr, 0, &labels, &e), ZARVO_OK);
    const Labels none(labels);

    zarvo_label_output* output = nullptr;
    zarvo_options o = optionsFor(ZARVO_MAP_LOROM, true);
    EXPECT_EQ(zarvo_labels_write(labels, &o, ZARVO_LABELS_MLB, 0, &output, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "the copier header never counts in .mlb offsets: copier_header must be 0");
    // Each wrong option is put right before the next check, so that a refusal has one possible
    // cause.
    o.copier_header = 0;
    EXPECT_EQ(zarvo_labels_write(labels, &o, ZARVO_LABELS_DETECT, 0, &output, &e), ZARVO_ERROR_ARGUMENT);
    // Flags are bits, and a bit without a meaning is refused, not ignored.
    EXPECT_EQ(zarvo_labels_write(labels, &o, ZARVO_LABELS_MLB, 4, &output, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "unknown flags $04");
    EXPECT_EQ(zarvo_labels_write(nullptr, &o, ZARVO_LABELS_MLB, 0, &output, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_labels_write(labels, nullptr, ZARVO_LABELS_MLB, 0, &output, &e), ZARVO_ERROR_ARGUMENT);
    // None of the refused writes left an object behind, so there is nothing to free.
    EXPECT_EQ(output, nullptr);
    o.map = ZARVO_MAP_COUNT;
    EXPECT_EQ(zarvo_labels_write(labels, &o, ZARVO_LABELS_MLB, 0, &output, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "unknown map 9");
    o.map = ZARVO_MAP_LOROM;

    std::size_t count = 0;
    zarvo_label_piece piece;
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_OTHER, 0, 0, 0, &piece, 1, &count, &e), ZARVO_ERROR_ARGUMENT);
    // Both ends are inclusive, so a range of one byte has equal ends and 2 to 1 is no range.
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_ROM, 2, 1, 0, &piece, 1, &count, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "the range $02-$01 ends before it starts");
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_CPU, 0, 0x1000000, 0, &piece, 1, &count, &e), ZARVO_ERROR_ARGUMENT);
    // The short names concern .mlb text and mean nothing for a range, though the same call accepts
    // the mirror flag.
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_CPU, 0, 0, ZARVO_LABELS_MLB_SHORT, &piece, 1, &count, &e),
              ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_CPU, 0, 0, 0, nullptr, 1, &count, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_label_range(&o, ZARVO_SPACE_CPU, 0, 0, 0, &piece, 1, nullptr, &e), ZARVO_ERROR_ARGUMENT);

    zarvo_label_index* index = nullptr;
    EXPECT_EQ(zarvo_label_index_create(nullptr, &o, &index, &e), ZARVO_ERROR_ARGUMENT);
    // Labels without entries still make a working index, needed for the checks of the lookup
    // itself.
    ASSERT_EQ(zarvo_label_index_create(labels, &o, &index, &e), ZARVO_OK);
    const Index owned(index);
    zarvo_label_match m;
    char text[8];
    EXPECT_EQ(zarvo_label_name(index, 2, 0, text, sizeof text, &m, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_label_name(index, ZARVO_SIDE_SNES, 0x1000000, text, sizeof text, &m, &e), ZARVO_ERROR_ARGUMENT);
    // NULL is fine for asking the length with size 0, but not when a size is claimed. The match is
    // required, as the next checks show.
    EXPECT_EQ(zarvo_label_name(index, ZARVO_SIDE_SNES, 0, nullptr, 1, &m, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_label_name(nullptr, ZARVO_SIDE_SNES, 0, text, sizeof text, &m, &e), ZARVO_ERROR_ARGUMENT);
    EXPECT_EQ(zarvo_label_name(index, ZARVO_SIDE_SNES, 0, text, sizeof text, nullptr, &e), ZARVO_ERROR_ARGUMENT);

    // Freeing nothing does nothing; the getters of nothing give nothing.
    zarvo_labels_free(nullptr);
    zarvo_label_output_free(nullptr);
    zarvo_label_index_free(nullptr);
    // Set to 3 so that the list of nothing has to store the 0.
    count = 3;
    EXPECT_EQ(zarvo_labels_list(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(zarvo_labels_problems(nullptr), nullptr);
    EXPECT_EQ(zarvo_label_output_text(nullptr, &count), nullptr);
}

TEST(libzarvoLabels, textsMayHoldNulsAndLinesOfAMegabyte) {
    // A NUL inside a name is a character no format holds; a line of a megabyte is one label.
    const std::string longName(1 << 20, 'a');
    // The NUL is added as a string of one character, since within a literal it would end the text.
    const std::string sym = "[labels]\n00:8000 bad" + std::string(1, '\0') + "name\n00:8001 " + longName + "\n";
    const Labels labels = readAll({fileOf(sym)});
    std::string problems;
    const std::string mlb = written(labels.get(), ZARVO_MAP_LOROM, ZARVO_LABELS_MLB, 0, &problems);
    EXPECT_EQ(problems, "");
    // The NUL becomes an underscore without counting as a problem, and the long name arrives
    // uncut.
    EXPECT_EQ(mlb, "SnesPrgRom:0000:bad_name\nSnesPrgRom:0001:" + longName + "\n");
}

TEST(libzarvoLabels, manyThreadsNameFromOneIndexAtOnce) {
    std::string sym = "[labels]\n";
    // Gives each bank from $00 to $3F one label at $8000, named after it, as in "Bank05".
    for (int i = 0; i < 256; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%02x:8000 Bank%02X\n", i & 0x3F, i);
        if (i < 0x40) sym += line;
    }
    const Labels labels = readAll({fileOf(sym)});
    const zarvo_options o = optionsFor(ZARVO_MAP_LOROM);
    zarvo_label_index* made = nullptr;
    ASSERT_EQ(zarvo_label_index_create(labels.get(), &o, &made, nullptr), ZARVO_OK);
    const Index index(made);
    // One counter for each thread, all made before the first thread starts, so no two threads
    // write the same element and no lock is needed.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while threads run. The index and the counters
        // are taken by reference and must last until the joins.
        threads.emplace_back([&, t] {
            for (std::uint32_t bank = 0; bank < 0x40; ++bank) {
                char text[32], expected[32];
                zarvo_label_match m;
                // Each thread asks at its own distance from the labels, so an answer mixed up
                // between threads would have the wrong text.
                const std::uint32_t offset = 0x8000u + static_cast<std::uint32_t>(t) * 0x100u;
                if (zarvo_label_name(made, ZARVO_SIDE_SNES, bank << 16 | offset, text, sizeof text, &m, nullptr) != ZARVO_OK)
                    ++wrong[t];
                // For bank 5, thread 3 asks for $05:8300 and expects "Bank05+$300". Thread 0 asks
                // for the label itself; its format has no second number, and snprintf ignores the
                // extra argument.
                std::snprintf(expected, sizeof expected, t == 0 ? "Bank%02X" : "Bank%02X+$%X", bank, t * 0x100);
                if (std::strcmp(text, expected) != 0) ++wrong[t];
            }
        });
    }
    // All threads must end before the counters are read and before the index is freed.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
