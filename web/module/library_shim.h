// The converter's entry points in the form of a C library, over the core as it stands: the page's
// module calls only these, so that the library proper can take their place.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The nine maps: the window's seven modes with their stored numbers, then the two boards.
typedef enum zarvo_map {
    ZARVO_MAP_LOROM = 0,
    ZARVO_MAP_LOROM80 = 1,
    ZARVO_MAP_HIROM = 2,
    ZARVO_MAP_EXLOROM = 3,
    ZARVO_MAP_EXHIROM = 4,
    ZARVO_MAP_ZSNES_RAM = 5,
    ZARVO_MAP_ZSNES_VRAM = 6,
    ZARVO_MAP_SA1 = 7,
    ZARVO_MAP_SUPERFX = 8,
} zarvo_map;

typedef enum zarvo_direction { ZARVO_SNES_TO_PC = 0, ZARVO_PC_TO_SNES = 1 } zarvo_direction;

typedef struct zarvo_options {
    zarvo_map map;
    int copier_header;
    int format_results;
    int pc_on_left;
    uint8_t sa1_banks[4];  // CXB, DXB, EXB, FXB ($2220-$2223)
    uint8_t bmaps;         // $2224, 0 to $1F
} zarvo_options;

// What the window shows after one conversion. Texts are NUL-terminated.
typedef struct zarvo_result {
    uint32_t input_value;  // the value parsed from the text
    uint32_t snes_value;
    uint32_t pc_value;
    char field[16];        // the other field's text
    char snes_panel[40];   // label, "\r\n", value
    char pc_panel[40];
    char arrow[2];
} zarvo_result;

enum { ZARVO_OK = 0, ZARVO_ERROR_ARGUMENT = -1, ZARVO_ERROR_OPEN = -2, ZARVO_ERROR_READ = -3, ZARVO_ERROR_UNKNOWN_MAP = -4 };

// A text as if typed into a fresh window: its first 18 characters (UTF-8 code points, an
// invalid byte counting as one) count, and of those only the hexadecimal digits.
int zarvo_convert_text(const zarvo_options* options, zarvo_direction direction, const char* text, size_t length,
                       zarvo_result* out);

// Every SNES address that reaches what the value converts to, ascending. Gives the count, which
// may exceed capacity: then only the first capacity addresses are written.
size_t zarvo_aliases(const zarvo_options* options, zarvo_direction direction, uint32_t value, uint32_t* out,
                     size_t capacity);

// What detection found in a ROM image: the window's rule, the header facts and the checksum.
typedef struct zarvo_rom_facts zarvo_rom_facts;
zarvo_rom_facts* zarvo_rom_facts_new(void);
void zarvo_rom_facts_free(zarvo_rom_facts* facts);

// Reads the image at path a slice at a time. ZARVO_OK; ZARVO_ERROR_UNKNOWN_MAP when neither header
// location passed (the copier header is known all the same); ZARVO_ERROR_OPEN or ZARVO_ERROR_READ
// when the file could not be opened or read to its end.
int zarvo_inspect_path(const char* path, zarvo_rom_facts* facts);

// The detection report as --detect prints it for the file of that name, plain or JSON, with its
// line ends, into out; *length is its length, which may exceed capacity. A plain report is
// empty when the map is unknown.
int zarvo_write_report(const zarvo_rom_facts* facts, const char* file, int json, char* out, size_t capacity,
                       size_t* length);

// The message box of an error code, as the window shows it: its text and its title.
const char* zarvo_error_text(int error);
const char* zarvo_error_title(int error);

#ifdef __cplusplus
}
#endif
