/*
 * libzarvo: the converter of Zarvo Address for other tools.
 *
 * Converts between a 24-bit SNES CPU address ($BB:AAAA) and the byte offset of the same data in
 * a ROM image file, or in a ZSNES savestate, in nine memory maps; lists every address that
 * reaches the same thing; reads a ROM image's internal header; reads Game Genie and Pro Action
 * Replay codes and writes them as IPS patches; tells which SNES addresses an IPS, UPS or BPS
 * patch changes, and where patches clash; and reads, converts and writes the label files of
 * assemblers and debuggers, and names converted addresses from them. The rules are those of the
 * Zarvo Address window and command line, byte for byte.
 *
 * Conventions:
 *   - Every function is safe to call from any thread at any time: the library keeps no state. The
 *     objects of the label functions are made and freed by the caller, and do not change between
 *     those two calls: any number of threads may use one at once, and it is freed once, when no
 *     thread uses it any more.
 *   - Texts are UTF-8. A text passed in has an explicit length and may hold any byte, NUL
 *     included; a text given back has its length beside it and a NUL after it.
 *   - Buffers belong to the caller. A function that fills a caller's array says how much it
 *     needed, and fails with ZARVO_ERROR_BUFFER_TOO_SMALL when the array was too small.
 *   - A function that can fail returns a zarvo_status and, when its last argument error is not
 *     NULL, describes the outcome there: the status again, the system's error number and a
 *     message. No exception leaves the library.
 *   - Enumerations travel as int arguments and as 32-bit integers in structures; a value outside
 *     its enumeration is ZARVO_ERROR_ARGUMENT.
 *   - Windows: link zarvo.dll through its import library, or the static library with
 *     ZARVO_STATIC defined before this header.
 */
#ifndef ZARVO_ZARVO_H
#define ZARVO_ZARVO_H

#include <stddef.h>
#include <stdint.h>

#define ZARVO_VERSION_MAJOR 1
#define ZARVO_VERSION_MINOR 3
#define ZARVO_VERSION_TEXT "1.03"
/* One number that grows with each release: 103 for 1.03. */
#define ZARVO_VERSION (ZARVO_VERSION_MAJOR * 100 + ZARVO_VERSION_MINOR)

#if defined(_WIN32) && !defined(ZARVO_STATIC)
#  if defined(ZARVO_BUILDING_LIBRARY)
#    define ZARVO_API __declspec(dllexport)
#  else
#    define ZARVO_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && defined(ZARVO_BUILDING_LIBRARY)
#  define ZARVO_API __attribute__((visibility("default")))
#else
#  define ZARVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Outcomes ------------------------------------------------------------------------------ */

typedef enum zarvo_status {
    ZARVO_OK = 0,
    ZARVO_ERROR_ARGUMENT = 1,          /* a NULL that must not be, a value outside its range */
    ZARVO_ERROR_BUFFER_TOO_SMALL = 2,  /* the caller's array is too small; the count needed is given */
    ZARVO_ERROR_NO_MEMORY = 3,
    ZARVO_ERROR_CANNOT_OPEN = 4,       /* the path does not open for reading (system_error says why) */
    ZARVO_ERROR_NOT_A_FILE = 5,        /* the path names a FIFO, a device or the like */
    ZARVO_ERROR_READ = 6,              /* a read failed (system_error), or the file became shorter */
    ZARVO_ERROR_UNKNOWN_MAP = 7,       /* neither internal header location holds a valid header */
    ZARVO_ERROR_INTERNAL = 8,          /* a fault of the library itself */
    ZARVO_ERROR_NOT_A_CODE = 9,        /* a text that is not a cheat code */
    ZARVO_ERROR_BAD_PATCH = 10,        /* a patch that is not IPS, UPS or BPS, is cut short, lies about its sizes,
                                          writes past its target, overflows an offset or fails its own CRC32 */
    ZARVO_ERROR_WRONG_SOURCE = 11,     /* the image given is not the one the patch is for */
    ZARVO_ERROR_CANNOT_PATCH = 12,     /* a cheat that cannot become a byte of the ROM */
    ZARVO_ERROR_UNKNOWN_FORMAT = 13,   /* a label file whose format neither its content nor its name tells */
    ZARVO_ERROR_LABEL_LINES = 14       /* lines of label files that cannot be carried over: the object is
                                          made all the same, and lists each of them as a problem */
} zarvo_status;

#define ZARVO_MESSAGE_SIZE 256

typedef struct zarvo_error {
    int32_t status;        /* the zarvo_status the call returned */
    int32_t system_error;  /* errno on POSIX, GetLastError() on Windows; 0 when the system did not fail */
    size_t message_length;
    char message[ZARVO_MESSAGE_SIZE];  /* empty on success; "Could not access ROM! (No such file or directory)" */
} zarvo_error;

/* "ok", "argument", "buffer-too-small", "no-memory", "cannot-open", "not-a-file", "read",
   "unknown-map", "internal", "not-a-code", "bad-patch", "wrong-source", "cannot-patch",
   "unknown-format", "label-lines"; NULL for any other value. */
ZARVO_API const char *zarvo_status_name(int status);

/* ---- Version ------------------------------------------------------------------------------- */

/* ZARVO_VERSION and ZARVO_VERSION_TEXT of the library that runs, which may be newer than the
   header a program was built with. */
ZARVO_API int zarvo_version(void);
ZARVO_API const char *zarvo_version_text(void);

/* ---- Maps and options ---------------------------------------------------------------------- */

typedef enum zarvo_map {
    ZARVO_MAP_NONE = -1,       /* detection only: no valid header */
    ZARVO_MAP_LOROM = 0,       /* LoROM, offsets to banks $00-$6F (and $F0-$FF for the last 512 KiB) */
    ZARVO_MAP_LOROM80 = 1,     /* LoROM, offsets to banks $80-$FF */
    ZARVO_MAP_HIROM = 2,
    ZARVO_MAP_EXLOROM = 3,
    ZARVO_MAP_EXHIROM = 4,
    ZARVO_MAP_ZSNES_RAM = 5,   /* work RAM and its offset in a ZSNES savestate */
    ZARVO_MAP_ZSNES_VRAM = 6,  /* video-RAM words and their offsets in a ZSNES savestate */
    ZARVO_MAP_SA1 = 7,         /* SA-1 cartridges, with the bank registers of zarvo_options */
    ZARVO_MAP_SUPERFX = 8      /* Super FX cartridges */
} zarvo_map;
#define ZARVO_MAP_COUNT 9

/* "lorom", "lorom80", "hirom", "exlorom", "exhirom", "ram", "vram", "sa1", "superfx": the names
   of the command line's --map; NULL for any other value. */
ZARVO_API const char *zarvo_map_name(int map);
/* The map of one of those names, exactly as written. ZARVO_ERROR_ARGUMENT for any other text. */
ZARVO_API zarvo_status zarvo_map_from_name(const char *name, size_t length, int32_t *map, zarvo_error *error);

typedef struct zarvo_options {
    int32_t map;             /* a zarvo_map, ZARVO_MAP_LOROM to ZARVO_MAP_SUPERFX */
    uint8_t copier_header;   /* nonzero: ROM file offsets count a $200-byte copier header */
    uint8_t format_results;  /* nonzero: the other field as $BB:AAAA instead of six digits */
    uint8_t pc_on_left;      /* nonzero: the arrow as a window with its PC field on the left shows it */
    uint8_t sa1_bmaps;       /* ZARVO_MAP_SA1: BMAPS ($2224), the BW-RAM block at $6000-$7FFF, 0 to $1F */
    uint8_t sa1_banks[4];    /* ZARVO_MAP_SA1: CXB, DXB, EXB, FXB ($2220-$2223) */
} zarvo_options;

/* LoROM, no copier header, six plain digits, PC field on the right, the SA-1's registers as at
   reset (banks 00,01,02,03, BMAPS 0). */
#define ZARVO_OPTIONS_INIT {ZARVO_MAP_LOROM, 0, 0, 0, 0, {0x00, 0x01, 0x02, 0x03}}
ZARVO_API void zarvo_options_init(zarvo_options *options);

/* ---- Conversion ---------------------------------------------------------------------------- */

typedef enum zarvo_side {
    ZARVO_SIDE_SNES = 0,  /* a SNES address (a video-RAM word in ZARVO_MAP_ZSNES_VRAM): to its PC offset */
    ZARVO_SIDE_PC = 1     /* a PC offset: to its SNES address */
} zarvo_side;

/* What the address holds. The last three name nothing: an address with nothing behind it
   ("SNES Reserved"), an offset without SNES address ("SNES N/A") and a SNES value that the map
   does not convert ("SNES Invalid", in the savestate modes). */
typedef enum zarvo_area {
    ZARVO_AREA_ROM = 0,
    ZARVO_AREA_WORK_RAM = 1,
    ZARVO_AREA_VRAM = 2,
    ZARVO_AREA_SRAM = 3,
    ZARVO_AREA_BW_RAM = 4,         /* SA-1 */
    ZARVO_AREA_I_RAM = 5,          /* SA-1 */
    ZARVO_AREA_GAME_PAK_RAM = 6,   /* Super FX */
    ZARVO_AREA_CPU_REGISTER = 7,   /* the console's registers, $2100-$437F */
    ZARVO_AREA_SA1_REGISTER = 8,
    ZARVO_AREA_GSU_REGISTER = 9,
    ZARVO_AREA_RESERVED = 10,
    ZARVO_AREA_NOT_APPLICABLE = 11,
    ZARVO_AREA_INVALID = 12
} zarvo_area;
#define ZARVO_AREA_COUNT 13

/* "rom", "work-ram", "vram", "sram", "bw-ram", "i-ram", "game-pak-ram", "cpu-register",
   "sa1-register", "gsu-register", "reserved", "not-applicable", "invalid"; NULL otherwise. */
ZARVO_API const char *zarvo_area_name(int area);

#define ZARVO_FIELD_SIZE 16
#define ZARVO_LABEL_SIZE 32
#define ZARVO_PANEL_SIZE 48

/* What one conversion shows, as a fresh window shows it. */
typedef struct zarvo_result {
    int32_t side;         /* the zarvo_side converted from */
    int32_t area;         /* a zarvo_area */
    uint32_t input;       /* the value the text gave (or the value given) */
    uint32_t snes_value;  /* the SNES panel's value: a mirror is shown where the window shows it */
    uint32_t pc_value;    /* the PC panel's value: an offset, copier header included, or 0 */
    size_t field_length;
    size_t snes_label_length;
    size_t pc_label_length;
    size_t snes_panel_length;
    size_t pc_panel_length;
    char field[ZARVO_FIELD_SIZE];       /* the other field's text: "000200", or "$00:0200" formatted */
    char snes_label[ZARVO_LABEL_SIZE];  /* "SNES LoROM", "SNES RAM", "SNES INIDISP", "SNES N/A" ... */
    char pc_label[ZARVO_LABEL_SIZE];    /* "PC File Address", "ZSNES ZST", "PC N/A" ... */
    char snes_panel[ZARVO_PANEL_SIZE];  /* label, CR LF, $BB:AAAA: "SNES LoROM\r\n$80:8000" */
    char pc_panel[ZARVO_PANEL_SIZE];
    char arrow[2];                      /* ">" or "<": from the field typed in to the field written */
} zarvo_result;

/* Converts text typed on side (a zarvo_side) as if it were typed into a fresh window, as the
   command line does: the first 18 characters count (a well-formed UTF-8 sequence is one
   character, and so is every other byte), every character that is not a hexadecimal digit is
   dropped, and at most six digits are taken. text may be NULL when length is 0. */
ZARVO_API zarvo_status zarvo_convert_text(const zarvo_options *options, int side, const char *text, size_t length,
                                          zarvo_result *result, zarvo_error *error);

/* Converts a value from 0 to $FFFFFF; a larger one is ZARVO_ERROR_ARGUMENT. */
ZARVO_API zarvo_status zarvo_convert_value(const zarvo_options *options, int side, uint32_t value,
                                           zarvo_result *result, zarvo_error *error);

/* The most aliases one address or offset has in any map. */
#define ZARVO_MAX_ALIASES 160

/* Every SNES address that reaches the same thing, in ascending order (the command line's
   --aliases): for an address, those whose conversion shows the same SNES label and PC panel (for
   a register, the same register), the address among them; none for a reserved or invalid one.
   For an offset (ZARVO_SIDE_PC), the addresses that convert to it; none when it has no SNES
   address. count receives the number of aliases; the first min(capacity, count) are written to
   addresses, which may be NULL when capacity is 0, and a capacity below the count is
   ZARVO_ERROR_BUFFER_TOO_SMALL. */
ZARVO_API zarvo_status zarvo_aliases(const zarvo_options *options, int side, uint32_t value,
                                     uint32_t *addresses, size_t capacity, size_t *count, zarvo_error *error);

/* ---- ROM images ---------------------------------------------------------------------------- */

#define ZARVO_TITLE_BYTES 21
#define ZARVO_TITLE_SIZE 64
#define ZARVO_CHIP_SIZE 32
#define ZARVO_REGION_SIZE 16
#define ZARVO_NOTE_SIZE 96

/* A file larger than this (64 MiB, far larger than any SNES image) is not summed: its detection
   tells the header's facts with checksum_checked 0 and the reason in checksum_note. */
#define ZARVO_LARGEST_SUMMED_FILE (64u * 1024u * 1024u)

/* What a ROM image's file size and internal header say. Fields are only ever added at the end,
   so that those before keep their places. */
typedef struct zarvo_detection {
    uint64_t file_size;
    uint64_t rom_size;        /* 1 KiB << the header's ROM size code, when rom_size_known */
    uint64_t sram_size;       /* 1 KiB << the SRAM size code, 0 for code 0, when sram_size_known */
    int32_t map;              /* the window's rule: ZARVO_MAP_LOROM to ZARVO_MAP_EXHIROM, or ZARVO_MAP_NONE */
    int32_t suggested_map;    /* the map to convert with: ZARVO_MAP_SA1 or ZARVO_MAP_SUPERFX for those
                                 boards, otherwise map; ZARVO_MAP_NONE without a header */
    uint32_t header_offset;   /* the file offset of the header below, copier header included */
    uint16_t checksum;
    uint16_t complement;
    uint16_t image_checksum;  /* the sum of the whole image, as the console sees it (see checksum_checked) */
    uint8_t copier_header;    /* bit 9 of the file size, as the window decides it; set even without a header */
    uint8_t has_header;       /* a valid header was found: everything below describes it */
    uint8_t checksum_valid;   /* image_checksum equals checksum (see checksum_checked) */
    uint8_t rom_size_known;
    uint8_t sram_size_known;
    uint8_t map_mode;
    uint8_t cartridge_type;
    uint8_t rom_size_code;
    uint8_t sram_size_code;
    uint8_t country;
    uint8_t developer;
    uint8_t version;
    uint8_t chip_subtype;     /* the byte before the header, which names the chip of a type $Fx */
    uint8_t title_bytes[ZARVO_TITLE_BYTES];  /* as stored */
    size_t title_length;
    size_t chip_length;
    size_t region_length;
    char title[ZARVO_TITLE_SIZE];    /* ASCII as is, katakana as UTF-8, other bytes "?"; trailing blanks dropped */
    char chip[ZARVO_CHIP_SIZE];      /* "ROM", "ROM+SA-1+RAM+battery", "unknown ($XX)" ... */
    char region[ZARVO_REGION_SIZE];  /* "Japan", "USA", "unknown ($XX)" ... */
    uint8_t checksum_checked;  /* with a header: the image was summed, and image_checksum and checksum_valid
                                  tell; 0 for a file larger than ZARVO_LARGEST_SUMMED_FILE, whose bytes are
                                  not read (both are 0 then), and without a header */
    size_t checksum_note_length;
    char checksum_note[ZARVO_NOTE_SIZE];  /* with a header whose image was not summed, why: "the file is larger
                                             than 64 MiB, far larger than any SNES image"; empty otherwise */
} zarvo_detection;

/* Detects the map of an image held in memory (size bytes from bytes; bytes may be NULL when size
   is 0), or of the file at path (UTF-8, length bytes, no NUL inside). The window's rule decides
   map and copier_header; the facts come from the header where it found a valid one (an image it
   maps as ExHiROM from $40FFC0 when that header is valid). When no location holds a valid
   header, detection still tells file_size and copier_header, and the call returns
   ZARVO_ERROR_UNKNOWN_MAP. */
ZARVO_API zarvo_status zarvo_detect_bytes(const void *bytes, size_t size, zarvo_detection *detection,
                                          zarvo_error *error);
ZARVO_API zarvo_status zarvo_detect_file(const char *path, size_t length, zarvo_detection *detection,
                                         zarvo_error *error);

typedef enum zarvo_report_format {
    ZARVO_REPORT_PLAIN = 0,  /* "map: hirom\ncopier header: yes\n..." */
    ZARVO_REPORT_JSON = 1    /* one object and a line feed, with file as its first key */
} zarvo_report_format;

/* The report the command line's --detect prints for a detection, in format (a
   zarvo_report_format): in JSON with the file's name (file_length bytes, any bytes; file may be
   NULL when file_length is 0), or plain, which is empty for a detection without a header.
   length receives the report's size in bytes; when capacity is above it, the report and a NUL
   are written to buffer (which may be NULL when capacity is 0), otherwise
   ZARVO_ERROR_BUFFER_TOO_SMALL and buffer is left as it was. */
ZARVO_API zarvo_status zarvo_detection_report(const zarvo_detection *detection, int format,
                                              const char *file, size_t file_length, char *buffer, size_t capacity,
                                              size_t *length, zarvo_error *error);

/* ---- Cheat codes --------------------------------------------------------------------------- */

typedef enum zarvo_cheat_format {
    ZARVO_CHEAT_GAME_GENIE = 0,        /* XXXX-XXXX, with its hyphen */
    ZARVO_CHEAT_PRO_ACTION_REPLAY = 1  /* AAAAAAVV: the address and the value in eight hex digits */
} zarvo_cheat_format;

/* "game-genie", "pro-action-replay"; NULL for any other value. */
ZARVO_API const char *zarvo_cheat_format_name(int format);

#define ZARVO_CODE_SIZE 16

/* A cheat code: the byte at a 24-bit bus address reads as value. */
typedef struct zarvo_cheat {
    int32_t format;    /* a zarvo_cheat_format */
    uint32_t address;  /* 0 to $FFFFFF */
    uint8_t value;
    size_t code_length;
    char code[ZARVO_CODE_SIZE];  /* the code in upper case: "DD64-A7D7", "7E0DBE05" */
} zarvo_cheat;

/* Reads a cheat code: a Game Genie code XXXX-XXXX with its hyphen, or eight hex digits, a Pro
   Action Replay code AAAAAAVV (which is also what a Game Genie code without its hyphen reads as:
   every Game Genie letter is a hex digit). Either case; spaces, tabs, CR and LF around the code are
   left out. ZARVO_ERROR_NOT_A_CODE for any other text. text may be NULL when length is 0. */
ZARVO_API zarvo_status zarvo_cheat_decode(const char *text, size_t length, zarvo_cheat *cheat, zarvo_error *error);

/* The code of format (a zarvo_cheat_format) for value at address. An address above $FFFFFF or a
   value above $FF is ZARVO_ERROR_ARGUMENT. */
ZARVO_API zarvo_status zarvo_cheat_encode(int format, uint32_t address, uint32_t value, zarvo_cheat *cheat,
                                          zarvo_error *error);

/* The cheats as an IPS patch of the ROM of options' map and copier header: a one-byte record at
   each cheat's ROM offset, in the order given (a later cheat for the same byte wins, as when the
   patch is applied). Only address and value of each cheat count. A cheat whose address is not ROM
   in the map (work RAM, SRAM, a register ...) is a write the device repeats, not a byte of the
   file: ZARVO_ERROR_CANNOT_PATCH, with the cheat's index and address in the message.
   rom, when not NULL, is the ROM file (rom_size bytes; a file with a copier header is taken
   without it when options count none, and a file without one for options that count one is
   ZARVO_ERROR_WRONG_SOURCE): an offset past its end cannot be patched, and the record of an offset
   of $454F46, which no IPS record can start at (its offset reads as the end marker "EOF"), starts
   a byte earlier with the ROM's own byte there. Without rom such a cheat cannot be patched.
   length receives the patch's size in bytes; when capacity is at least that, the patch is
   written to patch (which may be NULL when capacity is 0), otherwise
   ZARVO_ERROR_BUFFER_TOO_SMALL and patch is left as it was. */
ZARVO_API zarvo_status zarvo_cheat_patch(const zarvo_options *options, const zarvo_cheat *cheats, size_t count,
                                         const void *rom, size_t rom_size, void *patch, size_t capacity,
                                         size_t *length, zarvo_error *error);

/* ---- Patches ------------------------------------------------------------------------------- */

typedef enum zarvo_patch_format {
    ZARVO_PATCH_IPS = 0,
    ZARVO_PATCH_UPS = 1,
    ZARVO_PATCH_BPS = 2
} zarvo_patch_format;

/* "ips", "ups", "bps"; NULL for any other value. */
ZARVO_API const char *zarvo_patch_format_name(int format);

/* A result larger than this is refused when a patch is applied (ZARVO_ERROR_BAD_PATCH). */
#define ZARVO_MAX_TARGET_SIZE ((uint64_t)512 << 20)

/* What a patch says about itself, and with a source what it made of it. */
typedef struct zarvo_patch_info {
    int32_t format;            /* a zarvo_patch_format */
    uint8_t has_sizes;         /* UPS, BPS: the patch names the sizes and CRC32s of source and target */
    uint8_t truncates;         /* IPS: the patch cuts the file to truncated_size after its records */
    uint8_t applied;           /* a source was given: the patch applied to it, and every size and CRC32 held */
    uint8_t differs;           /* applied UPS and BPS: the ranges are the bytes that differ from the source,
                                  otherwise the ranges the patch writes */
    uint64_t item_count;       /* IPS records, UPS hunks, BPS actions */
    uint64_t source_size;      /* applied: the source's size, else has_sizes: the patch's */
    uint64_t target_size;      /* applied: the result's size, else has_sizes: the patch's */
    uint64_t extent;           /* IPS: the end of the furthest record */
    uint64_t truncated_size;
    uint64_t metadata_offset;  /* BPS: where its metadata lies in the patch, and its size */
    uint64_t metadata_size;
    uint64_t problem_offset;   /* after ZARVO_ERROR_BAD_PATCH or ZARVO_ERROR_WRONG_SOURCE: the byte of the
                                  patch where the problem shows */
    uint32_t source_crc;       /* has_sizes: the CRC32s the patch names (its own is checked) */
    uint32_t target_crc;
    uint32_t patch_crc;
    uint32_t image_crc;        /* applied: the CRC32 of the source given, which IPS does not name */
} zarvo_patch_info;

/* Bytes of a patch's file that the SNES sees as consecutive addresses of one area (video RAM two
   bytes a word), or that no SNES address reaches. */
typedef struct zarvo_patch_range {
    uint64_t file_first;     /* the first and the last byte, as offsets of the file the patch is for */
    uint64_t file_last;
    uint64_t size;           /* file_last - file_first + 1 */
    uint32_t snes_first;     /* has_address: the SNES addresses of the first and the last byte; else 0 */
    uint32_t snes_last;
    int32_t area;            /* a zarvo_area; ZARVO_AREA_NOT_APPLICABLE where no SNES address reaches */
    uint8_t has_address;
    uint8_t copier_header;   /* bytes of the copier header */
    size_t label_length;
    char label[ZARVO_LABEL_SIZE];  /* the SNES panel's label, "SNES LoROM", "SNES N/A", or "copier header" */
} zarvo_patch_range;

/* Reads an IPS, UPS or BPS patch (patch_size bytes) to its last byte and checks everything the
   patch says about itself, then gives the ranges it changes as SNES ranges of options' map, split
   wherever the map is not contiguous; the patch's offsets count a copier header when options do.
   source, when not NULL, is the file the patch is for (source_size bytes, which may be 0; a file
   with a copier header is taken without it when options count none, and a file without one for
   options that count one is ZARVO_ERROR_WRONG_SOURCE): the patch is applied to it and the source
   and the result are checked against its sizes and CRC32s, and for UPS and BPS the ranges are the
   bytes that differ instead of those written. NULL with a size is ZARVO_ERROR_ARGUMENT. A patch that cannot be used is ZARVO_ERROR_BAD_PATCH, a
   source it was not made for ZARVO_ERROR_WRONG_SOURCE, each with problem_offset and a message
   such as "at offset $00000D: the patch ends inside a record's offset (3 bytes needed, 2 left)".
   info is filled whenever the patch could be used. count receives the number of ranges; the first
   min(capacity, count) are written to ranges (which may be NULL when capacity is 0), and a
   capacity below the count is ZARVO_ERROR_BUFFER_TOO_SMALL. */
ZARVO_API zarvo_status zarvo_patch_read(const zarvo_options *options, const void *patch, size_t patch_size,
                                        const void *source, size_t source_size, zarvo_patch_info *info,
                                        zarvo_patch_range *ranges, size_t capacity, size_t *count,
                                        zarvo_error *error);

/* One patch of several, as zarvo_patch_read takes it. */
typedef struct zarvo_patch_input {
    const void *patch;
    size_t patch_size;
    const void *source;     /* NULL, or the file the patch is for */
    size_t source_size;
    uint8_t copier_header;  /* nonzero: the patch's offsets count a copier header */
} zarvo_patch_input;

/* A SNES range that two patches or more write. */
typedef struct zarvo_conflict {
    zarvo_patch_range range;  /* its file offsets are those of the image with a copier header (in the
                                 savestate modes, which count none, without) */
    size_t first_writer;      /* the patches that write it: writers[first_writer] on, writer_count of them */
    size_t writer_count;
} zarvo_conflict;

typedef struct zarvo_conflict_writer {
    size_t patch;         /* the patch's index in patches */
    uint64_t file_first;  /* the range in that patch's own file */
    uint64_t file_last;
} zarvo_conflict_writer;

/* Every SNES range of options' map that more than one of the patches writes (for one with a source,
   for UPS and BPS, changes), ascending, each patch's copier header taken into account: the same
   SNES byte is one byte whichever header a patch's file has. options' copier_header does not
   count here. A patch that cannot be used fails the call as in zarvo_patch_read, its index in
   the message. conflict_count and writer_count receive the numbers needed; the first of each that
   fit are written (either array may be NULL when its capacity is 0), and a capacity below its
   count is ZARVO_ERROR_BUFFER_TOO_SMALL. */
ZARVO_API zarvo_status zarvo_patch_conflicts(const zarvo_options *options, const zarvo_patch_input *patches,
                                             size_t patch_count, zarvo_conflict *conflicts, size_t conflict_capacity,
                                             size_t *conflict_count, zarvo_conflict_writer *writers,
                                             size_t writer_capacity, size_t *writer_count, zarvo_error *error);

/* ---- Label files --------------------------------------------------------------------------- */

/* The label files of assemblers and debuggers, held in memory, in four formats:
     ZARVO_LABELS_WLA     WLA-DX style symbol files: "BB:AAAA name" lines in a [labels] section
     ZARVO_LABELS_NOCASH  no$sns style symbol files: "00BBAAAA name" lines
     ZARVO_LABELS_MLB     debugger label files: "TYPE:ADDR[-END]:LABEL[:COMMENT]" lines, offsets by
                          memory type: SnesPrgRom (PRG) an offset in the ROM image without its
                          copier header, SnesWorkRam (WORK) in work RAM, SnesSaveRam (SAVE) in
                          SRAM, SnesRegister (REG) a register's address, Sa1InternalRam (IRAM) in
                          the SA-1's I-RAM; lines of other types are kept for .mlb output only
     ZARVO_LABELS_ASAR    asar-style includes: "name = $BBAAAA" lines
   The three assembler formats hold SNES CPU addresses; a map converts between those and the
   offsets of .mlb files, the copier header never counting. A local label (a name starting with
   ".") becomes the global label before it, "_" and the rest of its name. A line that cannot be
   carried over is never dropped unsaid: it is a problem of the object the call makes, and the
   call returns ZARVO_ERROR_LABEL_LINES. */
typedef enum zarvo_label_format {
    ZARVO_LABELS_DETECT = -1,  /* reading only: told from the content, the file name's extension as a hint */
    ZARVO_LABELS_WLA = 0,
    ZARVO_LABELS_NOCASH = 1,
    ZARVO_LABELS_MLB = 2,
    ZARVO_LABELS_ASAR = 3
} zarvo_label_format;
#define ZARVO_LABEL_FORMAT_COUNT 4

/* "wla", "nocash", "mlb", "asar": the names of the command line's --labels-out; NULL otherwise. */
ZARVO_API const char *zarvo_label_format_name(int format);
/* The format of one of those names, exactly as written. ZARVO_ERROR_ARGUMENT for any other text. */
ZARVO_API zarvo_status zarvo_label_format_from_name(const char *name, size_t length, int32_t *format,
                                                    zarvo_error *error);

/* The format a label file's text shows (length bytes; text may be NULL when length is 0), the
   extension of its name (".mlb", ".sym", ".asm", ...; name may be NULL when name_length is 0)
   deciding only what the content leaves open. ZARVO_ERROR_UNKNOWN_FORMAT when neither tells. */
ZARVO_API zarvo_status zarvo_label_format_detect(const char *text, size_t length, const char *name,
                                                 size_t name_length, int32_t *format, zarvo_error *error);

/* Where a label's address lies: the SNES CPU's address space, or an area behind it. Labels read
   from files are CPU addresses, one of the five .mlb memory types, or OTHER; ranges convert to
   and from every area. */
typedef enum zarvo_label_space {
    ZARVO_SPACE_CPU = 0,           /* a 24-bit SNES CPU address */
    ZARVO_SPACE_ROM = 1,           /* SnesPrgRom: an offset in the ROM image without copier header */
    ZARVO_SPACE_WORK_RAM = 2,      /* SnesWorkRam: 0 to $1FFFF */
    ZARVO_SPACE_SRAM = 3,          /* SnesSaveRam */
    ZARVO_SPACE_REGISTER = 4,      /* SnesRegister: a register's 16-bit bus address */
    ZARVO_SPACE_I_RAM = 5,         /* Sa1InternalRam */
    ZARVO_SPACE_BW_RAM = 6,        /* the SA-1's BW-RAM: no .mlb type */
    ZARVO_SPACE_GAME_PAK_RAM = 7,  /* the Super FX's Game Pak RAM: no .mlb type */
    ZARVO_SPACE_VRAM = 8,          /* a video-RAM word (ZARVO_MAP_ZSNES_VRAM): no .mlb type */
    ZARVO_SPACE_OTHER = 9          /* an .mlb line of a memory type beyond the SNES CPU's, kept whole */
} zarvo_label_space;
#define ZARVO_SPACE_COUNT 10

/* "cpu", "rom", "work-ram", "sram", "register", "i-ram", "bw-ram", "game-pak-ram", "vram",
   "other"; NULL otherwise. */
ZARVO_API const char *zarvo_label_space_name(int space);

/* One label file in memory. */
typedef struct zarvo_label_file {
    const char *name;    /* the file's name (any bytes; NULL when name_length is 0): problems name it */
    size_t name_length;
    const char *text;    /* the file's bytes; NULL when length is 0 */
    size_t length;
    int32_t format;      /* a zarvo_label_format, or ZARVO_LABELS_DETECT */
} zarvo_label_file;

/* One label as read. Its texts live as long as the labels object and have a NUL after them. */
typedef struct zarvo_label {
    uint32_t file;          /* which of the files read, from 0 */
    uint32_t line;          /* from 1 */
    int32_t space;          /* a zarvo_label_space: CPU, ROM to I_RAM, or OTHER */
    uint32_t address;       /* a CPU address, or the offset in the space */
    uint32_t end;           /* the last byte: address itself but for an .mlb range */
    size_t name_length;
    const char *name;       /* after the local-label rule; empty for an .mlb comment alone */
    size_t comment_length;
    const char *comment;    /* .mlb only, with real line breaks; empty otherwise */
    size_t kept_length;
    const char *kept;       /* ZARVO_SPACE_OTHER: the whole line, written again to .mlb output only */
} zarvo_label;

/* A line that cannot be carried over, and why. */
typedef struct zarvo_label_problem {
    uint32_t file;          /* which of the files read */
    uint32_t line;          /* from 1; 0 for the whole file */
    uint32_t first_file;    /* a conflict with an earlier line: that line's file and line */
    uint32_t first_line;    /* 0 when there is none */
    size_t reason_length;
    const char *reason;     /* "$7E:0000 already has the label 'Counter'" ... */
} zarvo_label_problem;

/* Every problem of an object, in the order of their files and lines, and the same as text: a
   line "FILE:LINE: reason" each, with " (first at FILE:LINE)" after a conflict, FILE being the
   file's name as given (or "(file N)", N from 1, without one). All of it lives as long as the object. */
typedef struct zarvo_label_problems {
    const zarvo_label_problem *problem;
    size_t count;
    const char *report;
    size_t report_length;
} zarvo_label_problems;

/* Labels read from one or more files, in the order of the files and their lines. */
typedef struct zarvo_labels zarvo_labels;

/* Reads count files (files may be NULL when count is 0). A line that is not a label of its
   file's format is a problem (its label is left out); a file of ZARVO_LABELS_DETECT whose format
   cannot be told is ZARVO_ERROR_UNKNOWN_FORMAT, and no object is made, unless it holds nothing
   but blanks. On ZARVO_OK and on ZARVO_ERROR_LABEL_LINES, *labels receives the object, which
   zarvo_labels_free frees; otherwise *labels is set to NULL. */
ZARVO_API zarvo_status zarvo_labels_read(const zarvo_label_file *files, size_t count, zarvo_labels **labels,
                                         zarvo_error *error);
ZARVO_API void zarvo_labels_free(zarvo_labels *labels);
/* The labels read, *count of them; the array lives as long as the object. */
ZARVO_API const zarvo_label *zarvo_labels_list(const zarvo_labels *labels, size_t *count);
ZARVO_API const zarvo_label_problems *zarvo_labels_problems(const zarvo_labels *labels);

/* Flags of writing and of ranges. */
#define ZARVO_LABELS_MLB_SHORT 1u   /* .mlb: the short type names PRG, WORK, SAVE, REG, IRAM */
#define ZARVO_LABELS_ROM_MIRROR 2u  /* a ROM offset to its mirror in banks $80-$FF (or $00-$7D) where
                                       the map has both, not to the address the window gives */

/* Labels written as one file of a format. */
typedef struct zarvo_label_output zarvo_label_output;

/* Writes the labels in format (not ZARVO_LABELS_DETECT), converted through the map of options
   (options->copier_header must be 0: the copier header never counts in .mlb offsets) where the
   formats' addresses differ: a CPU address to the area it reaches, an offset to the address the
   window's PC to SNES conversion gives. An .mlb range stays one in .mlb output, and its first
   byte's address names it in the assembler formats, which hold no ranges (zarvo_label_range gives
   the stretches of a range on the other side). Each label that cannot be
   written is left out as a problem: an address with nothing behind it, an area .mlb files have no
   type for, a name the format cannot hold, a second label at an .mlb address or a second
   address of an asar name. The same label read twice is written once. flags are
   ZARVO_LABELS_MLB_SHORT and ZARVO_LABELS_ROM_MIRROR. On ZARVO_OK and ZARVO_ERROR_LABEL_LINES,
   *output receives the object, which zarvo_label_output_free frees; otherwise NULL. */
ZARVO_API zarvo_status zarvo_labels_write(const zarvo_labels *labels, const zarvo_options *options, int format,
                                          unsigned flags, zarvo_label_output **output, zarvo_error *error);
ZARVO_API void zarvo_label_output_free(zarvo_label_output *output);
/* The file written, *length bytes with a NUL after them; it lives as long as the object. */
ZARVO_API const char *zarvo_label_output_text(const zarvo_label_output *output, size_t *length);
/* The problems of writing; those of reading stay with the labels. */
ZARVO_API const zarvo_label_problems *zarvo_label_output_problems(const zarvo_label_output *output);

/* A stretch of a range that lies in one stretch on the other side: length bytes from address
   in space, starting into bytes into the range. */
typedef struct zarvo_label_piece {
    int32_t space;       /* a zarvo_label_space */
    uint32_t address;
    uint32_t length;
    uint32_t into;
} zarvo_label_piece;

/* Converts the range from address to end (both included) in space through the map of options
   (the copier header never counts): a CPU range to the areas behind it, a range of an area to
   the CPU addresses that show it, split wherever the two sides stop running side by side (a
   LoROM range at the end of a bank). Parts without a counterpart are left out. flags may be
   ZARVO_LABELS_ROM_MIRROR. count receives the number of pieces; the first min(capacity, count)
   go to pieces (which may be NULL when capacity is 0), and a capacity below the count is
   ZARVO_ERROR_BUFFER_TOO_SMALL. */
ZARVO_API zarvo_status zarvo_label_range(const zarvo_options *options, int space, uint32_t address, uint32_t end,
                                         unsigned flags, zarvo_label_piece *pieces, size_t capacity, size_t *count,
                                         zarvo_error *error);

/* Labels by the place they name, for naming converted addresses. */
typedef struct zarvo_label_index zarvo_label_index;

/* Takes every label that has a place in the map of options (with its copier header and SA-1
   registers, which zarvo_label_name converts with); each other label, and each label at a place
   that an earlier label of another name has, is a problem. Labels of ZARVO_SPACE_OTHER and
   comments without a label name nothing and are passed over. On ZARVO_OK and
   ZARVO_ERROR_LABEL_LINES, *index receives the object, which zarvo_label_index_free frees;
   otherwise NULL. */
ZARVO_API zarvo_status zarvo_label_index_create(const zarvo_labels *labels, const zarvo_options *options,
                                                zarvo_label_index **index, zarvo_error *error);
ZARVO_API void zarvo_label_index_free(zarvo_label_index *index);
ZARVO_API const zarvo_label_problems *zarvo_label_index_problems(const zarvo_label_index *index);

/* What names a value. */
typedef struct zarvo_label_match {
    uint8_t found;        /* nonzero when a label applies; the text is empty otherwise */
    uint32_t distance;    /* how far the value's place is above the label's */
    size_t name_length;   /* the label's name, the start of the text */
    size_t length;        /* the text: "Name", or "Name+$12" when distance is not 0 */
} zarvo_label_match;

/* Names value (0 to $FFFFFF) typed on side (a zarvo_side) as the command line's --label does:
   converted in the index's map, the label at the place it reaches or else the nearest one below
   it in the same area, with its distance. When capacity is above match->length, the text and a
   NUL go to buffer (which may be NULL when capacity is 0), otherwise ZARVO_ERROR_BUFFER_TOO_SMALL
   and buffer is left as it was; match is filled either way. */
ZARVO_API zarvo_status zarvo_label_name(const zarvo_label_index *index, int side, uint32_t value, char *buffer,
                                        size_t capacity, zarvo_label_match *match, zarvo_error *error);

#ifdef __cplusplus
}
#endif

#endif /* ZARVO_ZARVO_H */
