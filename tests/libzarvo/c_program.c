/* A C program on the library as installed: built as C99 with every warning an error, linked with
   the shared or the static library, it converts, lists aliases and reports, reads a cheat code
   and the patch made of it, converts a label file, and exits with 0 when each gives what the
   command line gives. */
#include <stdio.h>
#include <string.h>

#include <zarvo/zarvo.h>

static int failures = 0;

/* A failed check is printed and counted but does not stop the program, so one run names all that
   fail; main turns the count into the exit code. */
static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "c_program: %s\n", what);
        ++failures;
    }
}

int main(void) {
    zarvo_options options = ZARVO_OPTIONS_INIT;
    zarvo_result result;
    zarvo_error error;
    uint32_t aliases[ZARVO_MAX_ALIASES];
    size_t count = 0;
    /* The one initialiser sets the first byte, and C fills the rest with zeros. */
    const unsigned char image[0x8000] = {0};
    zarvo_detection detection;
    char report[1024];
    size_t length = 0;
    zarvo_cheat cheat;
    unsigned char patch[64];
    zarvo_patch_info info;
    zarvo_patch_range range;

    expect(zarvo_version() == ZARVO_VERSION, "the library's version is the header's");
    options.copier_header = 1;
    /* The length 7 leaves out the NUL. Formatting is not asked for, so the field is the bare
       000200, while the panel still has its $ and colon. */
    expect(zarvo_convert_text(&options, ZARVO_SIDE_SNES, "80:8000", 7, &result, &error) == ZARVO_OK, "convert");
    expect(strcmp(result.field, "000200") == 0 && result.area == ZARVO_AREA_ROM, "80:8000 is 000200");
    expect(strcmp(result.snes_panel, "SNES LoROM\r\n$80:8000") == 0, "the SNES panel");
    expect(zarvo_aliases(&options, ZARVO_SIDE_PC, 0x200, aliases, ZARVO_MAX_ALIASES, &count, &error) == ZARVO_OK &&
               count == 2 && aliases[0] == 0x008000 && aliases[1] == 0x808000,
           "the aliases of 000200");
    options.map = ZARVO_MAP_COUNT;
    expect(zarvo_convert_value(&options, ZARVO_SIDE_SNES, 0, &result, &error) == ZARVO_ERROR_ARGUMENT &&
               strcmp(error.message, "unknown map 9") == 0,
           "a bad map is refused");
    expect(zarvo_detect_bytes(image, sizeof image, &detection, &error) == ZARVO_ERROR_UNKNOWN_MAP &&
               detection.file_size == sizeof image,
           "a blank image has no header");
    /* 52 is the length of the expected start, up to and including the comma after null; the rest
       of the report is not compared. */
    expect(zarvo_detection_report(&detection, ZARVO_REPORT_JSON, "blank.sfc", 9, report, sizeof report, &length,
                                  &error) == ZARVO_OK &&
               strncmp(report, "{\"file\":\"blank.sfc\",\"copierHeader\":false,\"map\":null,", 52) == 0,
           "the report of a blank image");
    expect(zarvo_cheat_decode("DD64-A7D7", 9, &cheat, &error) == ZARVO_OK && cheat.address == 0x008F2C &&
               cheat.value == 0 && strcmp(cheat.code, "DD64-A7D7") == 0,
           "a Game Genie code");
    /* The bad map set above must go, and without a copier header the patch offsets count from the
       first ROM byte. */
    options.map = ZARVO_MAP_LOROM;
    options.copier_header = 0;
    /* The 14 bytes are PATCH (5), the offset 000F2C (3), the size 0001 (2), the value 00 (1) and
       EOF (3). $00:8F2C is offset 0x0F2C in LoROM. EOF is a separate literal because its E is a
       hex digit and would join the \x00 before it. */
    expect(zarvo_cheat_patch(&options, &cheat, 1, NULL, 0, patch, sizeof patch, &length, &error) == ZARVO_OK &&
               length == 14 && memcmp(patch, "PATCH\x00\x0F\x2C\x00\x01\x00" "EOF", 14) == 0,
           "the code as an IPS patch");
    /* Reads back the patch just made, using the length the call above stored; one range is all the
       room it needs. */
    expect(zarvo_patch_read(&options, patch, length, NULL, 0, &info, &range, 1, &count, &error) == ZARVO_OK &&
               count == 1 && range.snes_first == 0x008F2C && range.area == ZARVO_AREA_ROM,
           "the patch's SNES range");
    {
        static const char sym[] = "[labels]\n00:8000 Reset\n";
        const zarvo_label_file file = {"game.sym", 8, sym, sizeof sym - 1, ZARVO_LABELS_DETECT};
        zarvo_labels *labels = NULL;
        zarvo_label_output *output = NULL;
        size_t written = 0;
        zarvo_options_init(&options);
        expect(zarvo_labels_read(&file, 1, &labels, &error) == ZARVO_OK, "read a label file");
        /* The order of the && terms matters: the text is fetched only if the write succeeded, and
           that call sets written before it is compared. $00:8000 is ROM offset 0, hence PRG:0000,
           and 15 counts the line end. */
        expect(zarvo_labels_write(labels, &options, ZARVO_LABELS_MLB, ZARVO_LABELS_MLB_SHORT, &output, &error) ==
                       ZARVO_OK &&
                   strcmp(zarvo_label_output_text(output, &written), "PRG:0000:Reset\n") == 0 && written == 15,
               "write it as .mlb");
        zarvo_label_output_free(output);
        zarvo_labels_free(labels);
    }
    if (failures == 0) printf("c_program: all as the command line gives it\n");
    /* The count itself is not returned: where an exit code keeps only eight bits, 256 failures
       would look like success. */
    return failures == 0 ? 0 : 1;
}
