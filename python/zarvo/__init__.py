"""SNES address and ROM file offset conversion, aliases, ROM detection, cheat codes, patches and
label files of Zarvo Address.

The rules are the library's (libzarvo), the same as the window's and the command line's:

>>> import zarvo
>>> zarvo.to_pc("80:8000", map="lorom", header=True).field
'000200'
>>> zarvo.to_snes(0x200, map="hirom", header=True).snes_panel
'SNES HiROM\\r\\n$C0:0000'
>>> [f"${a >> 16:02X}:{a & 0xFFFF:04X}" for a in zarvo.aliases(0x200, map="lorom", header=True, pc=True)]
['$00:8000', '$80:8000']

Cheat codes, and what a patch changes in SNES addresses:

>>> zarvo.decode_cheat("DD64-A7D7")
Cheat(code='DD64-A7D7', format=<CheatFormat.GAME_GENIE: 0>, address=36652, value=0)
>>> zarvo.encode_cheat(0x008F2C, 0x00).code
'DD64-A7D7'
>>> patch = zarvo.cheat_patch(["DD64-A7D7"], header=True)
>>> [(r.label, hex(r.snes_first), hex(r.file_first)) for r in zarvo.read_patch(patch, header=True).ranges]
[('SNES LoROM', '0x8f2c', '0x112c')]

Label files of assemblers and debuggers are read, written in another format and used to name
addresses:

>>> labels = zarvo.read_labels("[labels]\\n00:8000 Reset\\n00:8010 .loop\\n")
>>> print(labels.write("mlb", map="hirom"), end="")
SnesPrgRom:8000:Reset
SnesPrgRom:8010:Reset_loop
>>> labels.index(map="lorom").name(0x808004)
'Reset+$4'

A text converts as if typed into a fresh window: its first 18 characters count, every character
that is not a hexadecimal digit is dropped, and at most six digits are taken. A number converts
as it is (0 to 0xFFFFFF). Failures are exceptions: ArgumentError (a ValueError) for what the
library refuses, FileError (an OSError) for a file that cannot be read, UnknownMapError for an
image without a valid internal header, CodeError for a text that is no cheat code, PatchError for
a patch that cannot be used (WrongSourceError when the source is not the one it is for), and
CheatPatchError for a cheat that cannot become a byte of the ROM, LabelFormatError for a label
file of no format known, and LabelError for lines of label files that cannot be carried over;
these five are ValueErrors, as ArgumentError is.

The library is found where ZARVO_LIBRARY names it, else beside this module, else where the
system's loader looks.
"""

import collections.abc
import ctypes
import dataclasses
import enum
import os
import struct
import sys
import threading
import typing
import weakref

__all__ = [
    "Area", "ArgumentError", "Cheat", "CheatFormat", "CheatPatchError", "CodeError", "Conflict", "Conversion",
    "Detection", "Error", "FileError", "Label", "LabelError", "LabelFormatError", "LabelIndex", "LabelMatch",
    "LabelPiece", "LabelProblem", "LabelText", "Labels", "Map", "Patch", "PatchError", "PatchFormat", "PatchRange",
    "UnknownMapError", "WrongSourceError", "Writer", "aliases", "cheat_patch", "convert_labels", "decode_cheat",
    "detect", "encode_cheat", "label_range", "library_version", "patch_conflicts", "read_labels", "read_patch",
    "to_pc", "to_snes",
]


class Map(enum.IntEnum):
    """The nine maps; their names are the command line's --map names."""
    LOROM = 0
    LOROM80 = 1
    HIROM = 2
    EXLOROM = 3
    EXHIROM = 4
    RAM = 5
    VRAM = 6
    SA1 = 7
    SUPERFX = 8


class Area(enum.IntEnum):
    """What an address holds; the last three name nothing."""
    ROM = 0
    WORK_RAM = 1
    VRAM = 2
    SRAM = 3
    BW_RAM = 4
    I_RAM = 5
    GAME_PAK_RAM = 6
    CPU_REGISTER = 7
    SA1_REGISTER = 8
    GSU_REGISTER = 9
    RESERVED = 10
    NOT_APPLICABLE = 11
    INVALID = 12


class CheatFormat(enum.IntEnum):
    """The two kinds of cheat code: XXXX-XXXX, and AAAAAAVV."""
    GAME_GENIE = 0
    PRO_ACTION_REPLAY = 1


class PatchFormat(enum.IntEnum):
    IPS = 0
    UPS = 1
    BPS = 2


class Error(Exception):
    """A failure of the library: status is its name ("argument", "read" ...), system_error the
    system's error number (0 when the system did not fail), message what it says."""

    def __init__(self, message, status, system_error=0):
        super().__init__(message)
        self.message = message
        self.status = status
        self.system_error = system_error


class ArgumentError(Error, ValueError):
    """A value the library refuses: an unknown map, a value above 0xFFFFFF, BMAPS above 0x1F."""


class FileError(Error, OSError):
    """A file that cannot be opened or read; errno and filename as OSError has them."""

    def __init__(self, message, status, system_error=0, filename=None):
        super().__init__(message, status, system_error)
        self.errno = system_error or None
        self.strerror = message
        self.filename = filename

    def __str__(self):
        return self.message


class CodeError(Error, ValueError):
    """A text that is not a cheat code; text is the text."""

    def __init__(self, message, status, text):
        super().__init__(message, status)
        self.text = text

    def __str__(self):
        return f"{self.text!r}: {self.message}"


class PatchError(Error, ValueError):
    """A patch that cannot be used: offset is the byte of the patch where the problem shows, and the
    message says what it is ("at offset $00000D: the patch ends inside a record's offset ...")."""

    def __init__(self, message, status, offset=None):
        super().__init__(message, status)
        self.offset = offset


class WrongSourceError(PatchError):
    """The source given is not the image the patch is for (its size or CRC32)."""


class CheatPatchError(Error, ValueError):
    """A cheat that cannot become a byte of the ROM: its address is not ROM in the map, or its
    offset lies past the ROM's end or cannot be written as IPS."""


class UnknownMapError(Error):
    """No internal header location holds a valid header; detection says what the size does."""

    def __init__(self, message, status, detection):
        super().__init__(message, status)
        self.detection = detection


class LabelFormatError(Error, ValueError):
    """A label file whose format neither its content nor its name tells."""


class LabelError(Error, ValueError):
    """Lines of label files that cannot be carried over. problems lists each of them; result is what
    was made all the same: the Labels read, the text written, or the LabelIndex."""

    def __init__(self, message, status, problems, result):
        super().__init__(message, status)
        self.problems = problems
        self.result = result


# ---- The library's structures, as zarvo.h declares them ----------------------------------------

class _Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("system_error", ctypes.c_int32), ("message_length", ctypes.c_size_t),
                ("message", ctypes.c_char * 256)]


class _Options(ctypes.Structure):
    _fields_ = [("map", ctypes.c_int32), ("copier_header", ctypes.c_uint8), ("format_results", ctypes.c_uint8),
                ("pc_on_left", ctypes.c_uint8), ("sa1_bmaps", ctypes.c_uint8), ("sa1_banks", ctypes.c_uint8 * 4)]


class _Result(ctypes.Structure):
    _fields_ = [("side", ctypes.c_int32), ("area", ctypes.c_int32), ("input", ctypes.c_uint32),
                ("snes_value", ctypes.c_uint32), ("pc_value", ctypes.c_uint32),
                ("field_length", ctypes.c_size_t), ("snes_label_length", ctypes.c_size_t),
                ("pc_label_length", ctypes.c_size_t), ("snes_panel_length", ctypes.c_size_t),
                ("pc_panel_length", ctypes.c_size_t), ("field", ctypes.c_char * 16), ("snes_label", ctypes.c_char * 32),
                ("pc_label", ctypes.c_char * 32), ("snes_panel", ctypes.c_char * 48), ("pc_panel", ctypes.c_char * 48),
                ("arrow", ctypes.c_char * 2)]


class _Detection(ctypes.Structure):
    _fields_ = [("file_size", ctypes.c_uint64), ("rom_size", ctypes.c_uint64), ("sram_size", ctypes.c_uint64),
                ("map", ctypes.c_int32), ("suggested_map", ctypes.c_int32), ("header_offset", ctypes.c_uint32),
                ("checksum", ctypes.c_uint16), ("complement", ctypes.c_uint16), ("image_checksum", ctypes.c_uint16),
                ("copier_header", ctypes.c_uint8), ("has_header", ctypes.c_uint8), ("checksum_valid", ctypes.c_uint8),
                ("rom_size_known", ctypes.c_uint8), ("sram_size_known", ctypes.c_uint8), ("map_mode", ctypes.c_uint8),
                ("cartridge_type", ctypes.c_uint8), ("rom_size_code", ctypes.c_uint8),
                ("sram_size_code", ctypes.c_uint8), ("country", ctypes.c_uint8), ("developer", ctypes.c_uint8),
                ("version", ctypes.c_uint8), ("chip_subtype", ctypes.c_uint8), ("title_bytes", ctypes.c_uint8 * 21),
                ("title_length", ctypes.c_size_t), ("chip_length", ctypes.c_size_t),
                ("region_length", ctypes.c_size_t), ("title", ctypes.c_char * 64), ("chip", ctypes.c_char * 32),
                ("region", ctypes.c_char * 16), ("checksum_checked", ctypes.c_uint8),
                ("checksum_note_length", ctypes.c_size_t), ("checksum_note", ctypes.c_char * 96)]


class _Cheat(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int32), ("address", ctypes.c_uint32), ("value", ctypes.c_uint8),
                ("code_length", ctypes.c_size_t), ("code", ctypes.c_char * 16)]


class _PatchInfo(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int32), ("has_sizes", ctypes.c_uint8), ("truncates", ctypes.c_uint8),
                ("applied", ctypes.c_uint8), ("differs", ctypes.c_uint8), ("item_count", ctypes.c_uint64),
                ("source_size", ctypes.c_uint64), ("target_size", ctypes.c_uint64), ("extent", ctypes.c_uint64),
                ("truncated_size", ctypes.c_uint64), ("metadata_offset", ctypes.c_uint64),
                ("metadata_size", ctypes.c_uint64), ("problem_offset", ctypes.c_uint64),
                ("source_crc", ctypes.c_uint32), ("target_crc", ctypes.c_uint32), ("patch_crc", ctypes.c_uint32),
                ("image_crc", ctypes.c_uint32)]


class _PatchRange(ctypes.Structure):
    _fields_ = [("file_first", ctypes.c_uint64), ("file_last", ctypes.c_uint64), ("size", ctypes.c_uint64),
                ("snes_first", ctypes.c_uint32), ("snes_last", ctypes.c_uint32), ("area", ctypes.c_int32),
                ("has_address", ctypes.c_uint8), ("copier_header", ctypes.c_uint8), ("label_length", ctypes.c_size_t),
                ("label", ctypes.c_char * 32)]


class _PatchInput(ctypes.Structure):
    _fields_ = [("patch", ctypes.c_char_p), ("patch_size", ctypes.c_size_t), ("source", ctypes.c_char_p),
                ("source_size", ctypes.c_size_t), ("copier_header", ctypes.c_uint8)]


class _Conflict(ctypes.Structure):
    _fields_ = [("range", _PatchRange), ("first_writer", ctypes.c_size_t), ("writer_count", ctypes.c_size_t)]


class _ConflictWriter(ctypes.Structure):
    _fields_ = [("patch", ctypes.c_size_t), ("file_first", ctypes.c_uint64), ("file_last", ctypes.c_uint64)]


class _LabelFile(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("name_length", ctypes.c_size_t), ("text", ctypes.c_char_p),
                ("length", ctypes.c_size_t), ("format", ctypes.c_int32)]


class _Label(ctypes.Structure):
    _fields_ = [("file", ctypes.c_uint32), ("line", ctypes.c_uint32), ("space", ctypes.c_int32),
                ("address", ctypes.c_uint32), ("end", ctypes.c_uint32), ("name_length", ctypes.c_size_t),
                ("name", ctypes.c_void_p), ("comment_length", ctypes.c_size_t), ("comment", ctypes.c_void_p),
                ("kept_length", ctypes.c_size_t), ("kept", ctypes.c_void_p)]


class _Problem(ctypes.Structure):
    _fields_ = [("file", ctypes.c_uint32), ("line", ctypes.c_uint32), ("first_file", ctypes.c_uint32),
                ("first_line", ctypes.c_uint32), ("reason_length", ctypes.c_size_t), ("reason", ctypes.c_void_p)]


class _Problems(ctypes.Structure):
    _fields_ = [("problem", ctypes.POINTER(_Problem)), ("count", ctypes.c_size_t), ("report", ctypes.c_void_p),
                ("report_length", ctypes.c_size_t)]


class _Piece(ctypes.Structure):
    _fields_ = [("space", ctypes.c_int32), ("address", ctypes.c_uint32), ("length", ctypes.c_uint32),
                ("into", ctypes.c_uint32)]


class _Match(ctypes.Structure):
    _fields_ = [("found", ctypes.c_uint8), ("distance", ctypes.c_uint32), ("name_length", ctypes.c_size_t),
                ("length", ctypes.c_size_t)]


_SNES, _PC = 0, 1
_OK, _ARGUMENT, _BUFFER_TOO_SMALL, _UNKNOWN_MAP = 0, 1, 2, 7
_NOT_A_CODE, _BAD_PATCH, _WRONG_SOURCE, _CANNOT_PATCH = 9, 10, 11, 12
_UNKNOWN_FORMAT, _LABEL_LINES = 13, 14
_FILE_STATUSES = (4, 5, 6)  # cannot open, not a file, read
_MAX_ALIASES = 160


def _library_names():
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.platform == "win32":
        return [os.path.join(here, "zarvo.dll"), "zarvo.dll"]
    if sys.platform == "darwin":
        return [os.path.join(here, "libzarvo.1.dylib"), "libzarvo.1.dylib"]
    return [os.path.join(here, "libzarvo.so.1"), "libzarvo.so.1"]


def _load():
    explicit = os.environ.get("ZARVO_LIBRARY")
    reasons = []
    for name in [explicit] if explicit else _library_names():
        try:
            library = ctypes.CDLL(name)
        except OSError as failure:
            reasons.append(str(failure))
            continue
        _declare(library)
        if library.zarvo_version() // 100 != 1:
            raise ImportError(f"{name} is libzarvo {library.zarvo_version_text().decode()}, not 1.x")
        return library, ctypes.CDLL(name)
    raise ImportError("libzarvo cannot be loaded: " + "; ".join(reasons))


def _declare(lib):
    P = ctypes.POINTER
    size, status = ctypes.c_size_t, ctypes.c_int
    signatures = {
        "zarvo_version": ([], ctypes.c_int),
        "zarvo_version_text": ([], ctypes.c_char_p),
        "zarvo_status_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_map_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_map_from_name": ([ctypes.c_char_p, size, P(ctypes.c_int32), P(_Error)], status),
        "zarvo_options_init": ([P(_Options)], None),
        "zarvo_convert_text": ([P(_Options), ctypes.c_int, ctypes.c_char_p, size, P(_Result), P(_Error)], status),
        "zarvo_convert_value": ([P(_Options), ctypes.c_int, ctypes.c_uint32, P(_Result), P(_Error)], status),
        "zarvo_aliases": ([P(_Options), ctypes.c_int, ctypes.c_uint32, P(ctypes.c_uint32), size, P(size), P(_Error)],
                          status),
        "zarvo_detect_bytes": ([ctypes.c_char_p, size, P(_Detection), P(_Error)], status),
        "zarvo_detect_file": ([ctypes.c_char_p, size, P(_Detection), P(_Error)], status),
        "zarvo_detection_report": ([P(_Detection), ctypes.c_int, ctypes.c_char_p, size, ctypes.c_char_p, size, P(size),
                                    P(_Error)], status),
        "zarvo_cheat_format_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_cheat_decode": ([ctypes.c_char_p, size, P(_Cheat), P(_Error)], status),
        "zarvo_cheat_encode": ([ctypes.c_int, ctypes.c_uint32, ctypes.c_uint32, P(_Cheat), P(_Error)], status),
        "zarvo_cheat_patch": ([P(_Options), P(_Cheat), size, ctypes.c_char_p, size, ctypes.c_char_p, size, P(size),
                               P(_Error)], status),
        "zarvo_patch_format_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_patch_read": ([P(_Options), ctypes.c_char_p, size, ctypes.c_char_p, size, P(_PatchInfo), P(_PatchRange),
                              size, P(size), P(_Error)], status),
        "zarvo_patch_conflicts": ([P(_Options), P(_PatchInput), size, P(_Conflict), size, P(size), P(_ConflictWriter),
                                   size, P(size), P(_Error)], status),
        "zarvo_label_format_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_label_format_from_name": ([ctypes.c_char_p, size, P(ctypes.c_int32), P(_Error)], status),
        "zarvo_label_format_detect": ([ctypes.c_char_p, size, ctypes.c_char_p, size, P(ctypes.c_int32), P(_Error)],
                                      status),
        "zarvo_label_space_name": ([ctypes.c_int], ctypes.c_char_p),
        "zarvo_labels_read": ([P(_LabelFile), size, P(ctypes.c_void_p), P(_Error)], status),
        "zarvo_labels_free": ([ctypes.c_void_p], None),
        "zarvo_labels_list": ([ctypes.c_void_p, P(size)], P(_Label)),
        "zarvo_labels_problems": ([ctypes.c_void_p], P(_Problems)),
        "zarvo_labels_write": ([ctypes.c_void_p, P(_Options), ctypes.c_int, ctypes.c_uint, P(ctypes.c_void_p),
                                P(_Error)], status),
        "zarvo_label_output_free": ([ctypes.c_void_p], None),
        "zarvo_label_output_text": ([ctypes.c_void_p, P(size)], ctypes.c_void_p),
        "zarvo_label_output_problems": ([ctypes.c_void_p], P(_Problems)),
        "zarvo_label_range": ([P(_Options), ctypes.c_int, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint, P(_Piece),
                               size, P(size), P(_Error)], status),
        "zarvo_label_index_create": ([ctypes.c_void_p, P(_Options), P(ctypes.c_void_p), P(_Error)], status),
        "zarvo_label_index_free": ([ctypes.c_void_p], None),
        "zarvo_label_index_problems": ([ctypes.c_void_p], P(_Problems)),
        "zarvo_label_name": ([ctypes.c_void_p, ctypes.c_int, ctypes.c_uint32, ctypes.c_char_p, size, P(_Match),
                              P(_Error)], status),
    }
    for name, (arguments, result) in signatures.items():
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = result


# Every function declared, for everything but the conversions themselves; those go through a second
# handle without declarations, whose arguments are made ready beforehand (a call through the declared
# one takes three times as long).
_lib, _undeclared = _load()
_convert_value = _undeclared.zarvo_convert_value
_convert_text = _undeclared.zarvo_convert_text


def library_version():
    """The version of the libzarvo that runs, such as "1.03"."""
    return _lib.zarvo_version_text().decode()


def _failure(error, filename=None, detection=None, offset=None, text=None):
    message = error.message[:error.message_length].decode("utf-8", "replace")
    status = _lib.zarvo_status_name(error.status).decode()
    if error.status in _FILE_STATUSES:
        return FileError(message, status, error.system_error, filename)
    if error.status == _UNKNOWN_MAP:
        return UnknownMapError(message, status, detection)
    if error.status == _UNKNOWN_FORMAT:
        return LabelFormatError(message, status)
    if error.status == _ARGUMENT:
        return ArgumentError(message, status)
    if error.status == _NOT_A_CODE:
        return CodeError(message, status, text)
    if error.status in (_BAD_PATCH, _WRONG_SOURCE):
        return (PatchError if error.status == _BAD_PATCH else WrongSourceError)(message, status, offset)
    if error.status == _CANNOT_PATCH:
        return CheatPatchError(message, status)
    return Error(message, status, error.system_error)


# ---- Conversion ----------------------------------------------------------------------------

class Conversion(typing.NamedTuple):
    """What a fresh window shows for one conversion."""
    input: int        # the value the text gave, or the value given
    direction: str    # "snes-to-pc" or "pc-to-snes"
    field: str        # the other field's text: "000200", or "$00:0200" with format
    snes_panel: str   # label, CR LF, $BB:AAAA: "SNES LoROM\r\n$80:8000"
    pc_panel: str
    arrow: str        # ">" or "<": from the field typed in to the field written
    snes_label: str
    pc_label: str
    snes_value: int   # the values the panels show
    pc_value: int
    area: Area


_options_made = {}


def _map_number(map):
    if isinstance(map, Map):
        return int(map)
    if isinstance(map, str):
        number = ctypes.c_int32()
        error = _Error()
        encoded = map.encode("utf-8", "surrogateescape")
        if _lib.zarvo_map_from_name(encoded, len(encoded), ctypes.byref(number), ctypes.byref(error)) != _OK:
            raise _failure(error)
        return number.value
    raise TypeError(f"map must be a name or a zarvo.Map, not {type(map).__name__}")


def _options(map, header, format, sa1_banks, bmaps, pc_on_left):
    """The library's options and a reference to them, made once for each set of arguments."""
    given = (map, header, format, sa1_banks, bmaps, pc_on_left)
    made = _options_made.get(given) if sa1_banks.__hash__ is not None else None
    if made is not None:
        return made
    key = (map, bool(header), bool(format), tuple(sa1_banks), bmaps, bool(pc_on_left))
    made = _options_made.get(key)
    if made is None:
        if len(key[3]) != 4 or not all(isinstance(b, int) and 0 <= b <= 0xFF for b in key[3]):
            raise ArgumentError("sa1_banks must be four bytes (CXB, DXB, EXB, FXB)", "argument")
        if not isinstance(bmaps, int) or not 0 <= bmaps <= 0xFF:
            raise ArgumentError(f"BMAPS must be a byte, not {bmaps!r}", "argument")
        options = _Options(_map_number(map), key[1], key[2], key[5], bmaps, (ctypes.c_uint8 * 4)(*key[3]))
        made = (options, ctypes.byref(options))
    if len(_options_made) < 512:
        _options_made[key] = made
        if sa1_banks.__hash__ is not None:
            _options_made[given] = made
    return made


def _text(record, name):
    return getattr(record, name)[:getattr(record, name + "_length")].decode("utf-8", "replace")


_AREAS = tuple(Area)
_DIRECTIONS = ("snes-to-pc", "pc-to-snes")
_local = threading.local()
_new_tuple = tuple.__new__


def _result_record():
    """This thread's own result record and a reference to it."""
    record = getattr(_local, "result", None)
    if record is None:
        result = _Result()
        record = _local.result = (result, ctypes.byref(result))
    return record


def _check_range(value):
    """What the library takes as a 32-bit number; it refuses what is above $FFFFFF itself."""
    if value < 0:
        raise ArgumentError(f"value {value} is below 0", "argument")
    if value > 0xFFFFFFFF:
        raise ArgumentError(f"value ${value:X} is above $FFFFFF", "argument")


def _convert(side, value, options):
    options, options_ref = options
    result, result_ref = _result_record()
    if isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 0xFFFFFF:
        status = _convert_value(options_ref, side, value, result_ref, None)
    elif isinstance(value, (str, bytes, bytearray)):
        text = value.encode("utf-8", "surrogateescape") if isinstance(value, str) else bytes(value)
        status = _convert_text(options_ref, side, text, ctypes.c_size_t(len(text)), result_ref, None)
    elif isinstance(value, int) and not isinstance(value, bool):
        _check_range(value)
        status = _lib.zarvo_convert_value(options_ref, side, value, result_ref, None)  # refused: above $FFFFFF
    else:
        raise TypeError(f"convert a text or an int, not {type(value).__name__}")
    if status != _OK:
        error = _Error()
        if isinstance(value, int):
            _lib.zarvo_convert_value(options_ref, side, value, result_ref, ctypes.byref(error))
        else:
            _lib.zarvo_convert_text(options_ref, side, text, len(text), result_ref, ctypes.byref(error))
        raise _failure(error)
    # The texts of a conversion are ASCII and hold no NUL.
    return _new_tuple(Conversion, (
        result.input, _DIRECTIONS[side], result.field.decode(), result.snes_panel.decode(), result.pc_panel.decode(),
        result.arrow.decode(), result.snes_label.decode(), result.pc_label.decode(), result.snes_value,
        result.pc_value, _AREAS[result.area]))


def to_pc(address, map="lorom", header=False, format=False, sa1_banks=(0, 1, 2, 3), bmaps=0, pc_on_left=False):
    """The PC offset of a SNES address (a text or an int), as a Conversion."""
    return _convert(_SNES, address, _options(map, header, format, sa1_banks, bmaps, pc_on_left))


def to_snes(offset, map="lorom", header=False, format=False, sa1_banks=(0, 1, 2, 3), bmaps=0, pc_on_left=False):
    """The SNES address of a PC offset (a text or an int), as a Conversion."""
    return _convert(_PC, offset, _options(map, header, format, sa1_banks, bmaps, pc_on_left))


def aliases(value, map="lorom", header=False, pc=False, sa1_banks=(0, 1, 2, 3), bmaps=0):
    """Every SNES address, in ascending order, that reaches what an address reaches (with pc, every
    one that converts to an offset): the command line's --aliases. value is a text or an int."""
    options = _options(map, header, False, sa1_banks, bmaps, False)
    side = _PC if pc else _SNES
    number = _convert(side, value, options).input if not isinstance(value, int) else value
    _check_range(number)
    found = (ctypes.c_uint32 * _MAX_ALIASES)()
    count = ctypes.c_size_t()
    error = _Error()
    if _lib.zarvo_aliases(options[1], side, number, found, _MAX_ALIASES, ctypes.byref(count), ctypes.byref(error)) != _OK:
        raise _failure(error)
    return list(found[:count.value])


# ---- Detection -----------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Detection:
    """What a ROM image's size and internal header say. Without a header (has_header False) the
    header's fields are None. A file larger than 64 MiB, far larger than any SNES image, is not
    summed: image_checksum and checksum_valid are None then, and checksum_note tells why."""
    file_size: int
    copier_header: bool     # bit 9 of the file size, as the window decides it
    map: Map                # the window's rule
    suggested_map: Map      # the map to convert with: SA1 or SUPERFX for those boards, else map
    has_header: bool
    header_offset: int
    title: str
    title_bytes: bytes
    map_mode: int
    cartridge_type: int
    chip: str
    chip_subtype: int
    rom_size: int           # bytes, None when the size code is beyond reason
    sram_size: int
    region: str
    country: int
    developer: int
    version: int
    checksum: int
    complement: int
    image_checksum: int     # the sum of the whole image as the console sees it; None when not summed
    checksum_valid: bool    # None when not summed
    checksum_note: str      # why the image was not summed; None when it was
    _record: _Detection = dataclasses.field(repr=False, compare=False)

    def report(self, json=False, file=""):
        """The command line's --detect report: plain, or one line of JSON with file's name."""
        name = os.fsencode(file) if not isinstance(file, bytes) else file
        length = ctypes.c_size_t()
        error = _Error()
        form = 1 if json else 0
        _lib.zarvo_detection_report(ctypes.byref(self._record), form, name, len(name), None, 0, ctypes.byref(length), None)
        buffer = ctypes.create_string_buffer(length.value + 1)
        if _lib.zarvo_detection_report(ctypes.byref(self._record), form, name, len(name), buffer, len(buffer),
                                       ctypes.byref(length), ctypes.byref(error)) != _OK:
            raise _failure(error)
        return buffer.raw[:length.value].decode("utf-8", "replace")


def _detection(record):
    if not record.has_header:
        none = [None] * 18
        return Detection(record.file_size, bool(record.copier_header), None, None, False, *none, record)
    return Detection(
        record.file_size, bool(record.copier_header), Map(record.map), Map(record.suggested_map), True,
        record.header_offset, _text(record, "title"), bytes(record.title_bytes), record.map_mode, record.cartridge_type,
        _text(record, "chip"), record.chip_subtype, record.rom_size if record.rom_size_known else None,
        record.sram_size if record.sram_size_known else None, _text(record, "region"), record.country,
        record.developer, record.version, record.checksum, record.complement,
        record.image_checksum if record.checksum_checked else None,
        bool(record.checksum_valid) if record.checksum_checked else None,
        None if record.checksum_checked else _text(record, "checksum_note"), record)


def detect(image):
    """Detects the map of a ROM image: a path (str or os.PathLike), or the image's bytes (bytes,
    bytearray, memoryview)."""
    record = _Detection()
    error = _Error()
    if isinstance(image, (bytes, bytearray, memoryview)):
        data = bytes(image)
        outcome = _lib.zarvo_detect_bytes(data, len(data), ctypes.byref(record), ctypes.byref(error))
        path = None
    else:
        path = os.fsencode(image)
        outcome = _lib.zarvo_detect_file(path, len(path), ctypes.byref(record), ctypes.byref(error))
    if outcome != _OK:
        raise _failure(error, os.fsdecode(path) if path is not None else None, _detection(record))
    return _detection(record)


# ---- Cheat codes ---------------------------------------------------------------------------

class Cheat(typing.NamedTuple):
    """A cheat code: the byte at a 24-bit bus address reads as value. Where that is in a ROM file
    is zarvo.to_pc(cheat.address, map=..., header=...)."""
    code: str             # upper case: "DD64-A7D7", "7E0DBE05"
    format: CheatFormat
    address: int
    value: int


def _cheat(record):
    return Cheat(record.code[:record.code_length].decode(), CheatFormat(record.format), record.address, record.value)


def decode_cheat(code):
    """The Cheat of a Game Genie code XXXX-XXXX (with its hyphen) or a Pro Action Replay code
    AAAAAAVV (eight hex digits, also what a Game Genie code without its hyphen reads as)."""
    if not isinstance(code, str):
        raise TypeError(f"a cheat code is a str, not {type(code).__name__}")
    text = code.encode("utf-8", "surrogateescape")
    record = _Cheat()
    error = _Error()
    if _lib.zarvo_cheat_decode(text, len(text), ctypes.byref(record), ctypes.byref(error)) != _OK:
        raise _failure(error, text=code)
    return _cheat(record)


def _integer(value, name, largest):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < 0:
        raise ArgumentError(f"{name} {value} is below 0", "argument")
    if value > largest:
        raise ArgumentError(f"{name} ${value:X} is above ${largest:X}", "argument")
    return value


def encode_cheat(address, value, format=CheatFormat.GAME_GENIE):
    """The Cheat, with its code, for value (0 to 0xFF) at address (0 to 0xFFFFFF)."""
    record = _Cheat()
    error = _Error()
    if _lib.zarvo_cheat_encode(int(CheatFormat(format)), _integer(address, "address", 0xFFFFFF),
                               _integer(value, "value", 0xFF), ctypes.byref(record), ctypes.byref(error)) != _OK:
        raise _failure(error)
    return _cheat(record)


def _image(data, name):
    """The bytes of a patch or an image, or None for None."""
    if data is None:
        return None
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"{name} must be bytes, bytearray or memoryview, not {type(data).__name__}")


def cheat_patch(cheats, map="lorom", header=False, rom=None, sa1_banks=(0, 1, 2, 3), bmaps=0):
    """The cheats (codes as texts, or Cheats) as an IPS patch of the ROM of map and header: one
    one-byte record at each ROM offset, a later cheat for a byte winning. rom, the ROM file's bytes,
    gives the byte before offset 0x454F46, where no IPS record can start, and refuses offsets past
    its end. CheatPatchError for a cheat whose address is not ROM."""
    given = [decode_cheat(c) if isinstance(c, str) else c for c in cheats]
    records = (_Cheat * max(len(given), 1))()
    for record, cheat in zip(records, given):
        if not isinstance(cheat, Cheat):
            raise TypeError(f"a cheat is a code or a zarvo.Cheat, not {type(cheat).__name__}")
        record.format, record.address, record.value = int(cheat.format), cheat.address, cheat.value
    options = _options(map, header, False, sa1_banks, bmaps, False)
    image = _image(rom, "rom")
    size = 8 + 7 * len(given)  # "PATCH", a record of one byte each (two around $454F46), "EOF"
    buffer = ctypes.create_string_buffer(size)
    length = ctypes.c_size_t()
    error = _Error()
    if _lib.zarvo_cheat_patch(options[1], records, len(given), image, len(image) if image is not None else 0, buffer,
                              size, ctypes.byref(length), ctypes.byref(error)) != _OK:
        raise _failure(error)
    return buffer.raw[:length.value]


# ---- Patches -------------------------------------------------------------------------------

class PatchRange(typing.NamedTuple):
    """Bytes of a patch's file that the SNES sees as consecutive addresses of one area, or that no
    SNES address reaches (snes_first and snes_last None)."""
    file_first: int
    file_last: int
    size: int
    snes_first: typing.Optional[int]
    snes_last: typing.Optional[int]
    area: Area             # NOT_APPLICABLE where no SNES address reaches
    label: str             # the SNES panel's label: "SNES LoROM", "SNES N/A", "copier header"
    copier_header: bool


def _range(record):
    address = bool(record.has_address)
    return PatchRange(record.file_first, record.file_last, record.size, record.snes_first if address else None,
                      record.snes_last if address else None, _AREAS[record.area],
                      record.label[:record.label_length].decode(), bool(record.copier_header))


# zarvo_patch_range as the C compiler lays it out, read with struct.
_RANGE_LAYOUT = struct.Struct("@QQQIIiBBN32s")
_labels = {}


def _unpacked(fields):
    first, last, size, snes_first, snes_last, area, address, header, length, label = fields
    text = _labels.get(label)
    if text is None:
        text = _labels[label] = label[:length].decode()
    return _new_tuple(PatchRange, (first, last, size, snes_first if address else None, snes_last if address else None,
                                   _AREAS[area], text, header != 0))


class _Records(collections.abc.Sequence):
    """_count records the library holds, each made a Python value by _item when it is read."""
    __slots__ = ()
    _what = "record"

    def __len__(self):
        return self._count

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(self._count))]
        if index < 0:
            index += self._count
        if not 0 <= index < self._count:
            raise IndexError(f"{self._what} index out of range")
        return self._item(index)


class _Ranges(_Records):
    """A patch's ranges as the library wrote them, each made a PatchRange when it is read: a patch of
    a million ranges is ready at once and takes 80 bytes a range. Equal to a list of the same."""
    __slots__ = ("_raw", "_count")
    _what = "range"

    def __init__(self, records, count):
        self._raw = memoryview(records).cast("B")[:count * _RANGE_LAYOUT.size]
        self._count = count

    def _item(self, index):
        return _unpacked(_RANGE_LAYOUT.unpack_from(self._raw, index * _RANGE_LAYOUT.size))

    def __iter__(self):
        return map(_unpacked, _RANGE_LAYOUT.iter_unpack(self._raw))

    def __eq__(self, other):
        if not isinstance(other, collections.abc.Sequence) or isinstance(other, (str, bytes)):
            return NotImplemented
        return len(self) == len(other) and all(a == b for a, b in zip(self, other))

    def __repr__(self):
        return repr(list(self))


def _ranges(records, count):
    if _RANGE_LAYOUT.size != ctypes.sizeof(_PatchRange):
        return [_range(r) for r in records[:count]]
    return _Ranges(records, count)


@dataclasses.dataclass(frozen=True)
class Patch:
    """What a patch says about itself, and the SNES ranges it changes. With a source (applied True)
    the sizes are the source's and the result's, and for UPS and BPS the ranges are the bytes that
    differ (differs True) instead of those written."""
    format: PatchFormat
    items: int                       # IPS records, UPS hunks, BPS actions
    applied: bool
    differs: bool
    source_size: typing.Optional[int]
    target_size: typing.Optional[int]
    source_crc: typing.Optional[int]  # UPS, BPS: as the patch names them (its own checked)
    target_crc: typing.Optional[int]
    patch_crc: typing.Optional[int]
    image_crc: typing.Optional[int]   # applied: the source's own CRC32
    extent: typing.Optional[int]      # IPS: the end of the furthest record
    truncated_size: typing.Optional[int]  # IPS: the size the file is cut to, if the patch says so
    metadata: typing.Optional[bytes]  # BPS
    ranges: typing.Sequence[PatchRange]


def _patch(info, ranges, data):
    """The Patch of what the library filled in; ranges are PatchRanges."""
    sizes = info.applied or info.has_sizes
    crcs = info.has_sizes
    return Patch(
        PatchFormat(info.format), info.item_count, bool(info.applied), bool(info.differs),
        info.source_size if sizes else None, info.target_size if sizes else None,
        info.source_crc if crcs else None, info.target_crc if crcs else None, info.patch_crc if crcs else None,
        info.image_crc if info.applied else None, info.extent if info.format == PatchFormat.IPS else None,
        info.truncated_size if info.truncates else None,
        data[info.metadata_offset:info.metadata_offset + info.metadata_size] if info.format == PatchFormat.BPS else None,
        ranges)


def _listed(call, kind, capacity=256):
    """Calls call(array, capacity) with room for capacity records of kind, and once more with room
    for all when they did not fit; gives the status, the array and the count."""
    array = (kind * capacity)()
    status, needed = call(array, capacity)
    if status == _BUFFER_TOO_SMALL and needed > capacity:
        array = (kind * needed)()
        status, needed = call(array, needed)
    return status, array, needed


def read_patch(patch, map="lorom", header=False, source=None, sa1_banks=(0, 1, 2, 3), bmaps=0):
    """Reads an IPS, UPS or BPS patch (its bytes) to its last byte and gives a Patch: the ranges it
    changes as SNES ranges of map, split where the map is not contiguous, its offsets counting a
    copier header when header is set. With source (the bytes of the file it is for, taken without
    a copier header the patch does not count) it is applied and checked. PatchError, or
    WrongSourceError, for a patch that cannot be used."""
    data = _image(patch, "patch")
    image = _image(source, "source")
    options = _options(map, header, False, sa1_banks, bmaps, False)
    info = _PatchInfo()
    error = _Error()
    count = ctypes.c_size_t()

    def call(array, capacity):
        status = _lib.zarvo_patch_read(options[1], data, len(data), image, len(image) if image is not None else 0,
                                       ctypes.byref(info), array, capacity, ctypes.byref(count), ctypes.byref(error))
        return status, count.value

    status, ranges, found = _listed(call, _PatchRange)
    if status != _OK:
        raise _failure(error, offset=info.problem_offset)
    return _patch(info, _ranges(ranges, found), data)


class Writer(typing.NamedTuple):
    """One patch that writes a conflict's range: its index, and the range in its own file."""
    patch: int
    file_first: int
    file_last: int


class Conflict(typing.NamedTuple):
    """A SNES range that more than one patch writes; range's file offsets are those of the image
    with a copier header (none in the savestate maps)."""
    range: PatchRange
    writers: typing.List[Writer]


def patch_conflicts(patches, map="lorom", header=False, source=None, sa1_banks=(0, 1, 2, 3), bmaps=0):
    """Every SNES range of map that two or more of the patches (their bytes) write, each patch's
    copier header taken into account: header is one for all, or one for each patch. With source
    each patch is applied to it, and UPS and BPS count the bytes they change."""
    datas = [_image(p, "a patch") for p in patches]
    headers = [header] * len(datas) if isinstance(header, (bool, int)) else list(header)
    if len(headers) != len(datas):
        raise ArgumentError(f"{len(headers)} headers for {len(datas)} patches", "argument")
    image = _image(source, "source")
    inputs = (_PatchInput * max(len(datas), 1))()
    for record, data, own in zip(inputs, datas, headers):
        record.patch, record.patch_size, record.copier_header = data, len(data), bool(own)
        record.source, record.source_size = image, len(image) if image is not None else 0
    options = _options(map, False, False, sa1_banks, bmaps, False)
    error = _Error()
    conflict_count, writer_count = ctypes.c_size_t(), ctypes.c_size_t()
    conflicts = (_Conflict * 64)()
    writers = (_ConflictWriter * 256)()

    def call():
        return _lib.zarvo_patch_conflicts(options[1], inputs, len(datas), conflicts, len(conflicts),
                                          ctypes.byref(conflict_count), writers, len(writers),
                                          ctypes.byref(writer_count), ctypes.byref(error))

    status = call()
    if status == _BUFFER_TOO_SMALL:
        conflicts = (_Conflict * max(conflict_count.value, 1))()
        writers = (_ConflictWriter * max(writer_count.value, 1))()
        status = call()
    if status != _OK:
        raise _failure(error)
    return [Conflict(_range(c.range), [Writer(w.patch, w.file_first, w.file_last)
                                       for w in writers[c.first_writer:c.first_writer + c.writer_count]])
            for c in conflicts[:conflict_count.value]]


# ---- Label files ---------------------------------------------------------------------------

_FORMATS = ("wla", "nocash", "mlb", "asar")
_SPACES = ("cpu", "rom", "work-ram", "sram", "register", "i-ram", "bw-ram", "game-pak-ram", "vram", "other")
_MLB_SHORT, _ROM_MIRROR = 1, 2


class Label(typing.NamedTuple):
    """One label as read from a file."""
    name: str       # after the local-label rule; "" for an .mlb comment alone
    space: str      # "cpu" for a CPU address; "rom", "work-ram", "sram", "register", "i-ram" for an
                    # offset of an .mlb type; "other" for an .mlb line of another memory type
    address: int
    end: int        # the last byte: address itself but for an .mlb range
    comment: str    # .mlb only
    file: str       # the file's name as given, "(file N)" for the Nth without one
    line: int       # from 1
    kept: str       # "other": the whole line, written again to .mlb output only


class LabelProblem(typing.NamedTuple):
    """A line that cannot be carried over; str() gives it as FILE:LINE: reason."""
    file: str
    line: int        # 0 for the whole file
    reason: str
    first_file: str  # a conflict: the file and line that came first; None and 0 otherwise
    first_line: int

    def __str__(self):
        text = f"{self.file}:{self.line}: {self.reason}"
        return text + (f" (first at {self.first_file}:{self.first_line})" if self.first_line else "")


class LabelMatch(typing.NamedTuple):
    """What names a value: the label and how far the value's place is above it."""
    name: str
    distance: int

    def __str__(self):
        return self.name + (f"+${self.distance:X}" if self.distance else "")


class LabelPiece(typing.NamedTuple):
    """A stretch of a range that lies in one stretch on the other side."""
    space: str
    address: int
    length: int
    into: int        # where it starts in the range


def _decoded(pointer, length):
    return ctypes.string_at(pointer, length).decode("utf-8", "surrogateescape") if length else ""


def _encoded(text):
    return text.encode("utf-8", "surrogateescape") if isinstance(text, str) else bytes(text)


def _shown_name(names, file):
    return names[file] or f"(file {file + 1})"


def _problems_of(pointer, names):
    problems = pointer.contents
    found = []
    for i in range(problems.count):
        p = problems.problem[i]
        found.append(LabelProblem(_shown_name(names, p.file), p.line, _decoded(p.reason, p.reason_length),
                                  _shown_name(names, p.first_file) if p.first_line else None, p.first_line))
    return found


def _format_number(format):
    if format is None:
        return -1
    if format in _FORMATS:
        return _FORMATS.index(format)
    raise ArgumentError(f"unknown label format {format!r} (use wla, nocash, mlb or asar)", "argument")


def _label_options(map, header, sa1_banks, bmaps):
    return _options(map, header, False, sa1_banks, bmaps, False)


def _source(source):
    """A file given to read_labels: its name and its bytes."""
    if isinstance(source, tuple) and len(source) == 2:
        name, text = source
        return os.fsdecode(name) if name is not None else "", _encoded(text)
    if isinstance(source, (str, bytes, bytearray, memoryview)):
        return "", _encoded(source)
    if isinstance(source, os.PathLike):
        with open(source, "rb") as file:
            return os.fsdecode(source), file.read()
    raise TypeError(f"a label file is a text, bytes, a path or a (name, text) pair, not {type(source).__name__}")


class Labels(_Records):
    """Labels read from one or more files, in the order of the files and their lines, with the
    problems of the lines that are not labels. Made by read_labels."""
    _what = "label"

    def __init__(self, handle, names):
        self._handle = handle
        self._names = names
        self._finalizer = weakref.finalize(self, _lib.zarvo_labels_free, handle)
        count = ctypes.c_size_t()
        self._list = _lib.zarvo_labels_list(handle, ctypes.byref(count))
        self._count = count.value
        self.problems = _problems_of(_lib.zarvo_labels_problems(handle), names)

    def _item(self, i):
        label = self._list[i]
        return Label(_decoded(label.name, label.name_length), _SPACES[label.space], label.address, label.end,
                     _decoded(label.comment, label.comment_length), _shown_name(self._names, label.file), label.line,
                     _decoded(label.kept, label.kept_length))

    def __repr__(self):
        return f"<zarvo.Labels of {self._count} labels, {len(self.problems)} problems>"

    def write(self, to, map="lorom", sa1_banks=(0, 1, 2, 3), bmaps=0, mlb_short=False, mirror=False, strict=True):
        """The labels as one file of format to ("wla", "nocash", "mlb", "asar"), converted through
        the map: a CPU address to the offset of its memory type, an offset to the address the
        window gives (with mirror, to its mirror in banks $80-$FF or $00-$7D where the map has
        both). A label the format cannot hold is left out as a problem: strict raises LabelError
        with the text as its result; otherwise the problems are in the text's .problems."""
        return _write(self, to, map, sa1_banks, bmaps, mlb_short, mirror, strict)

    def index(self, map="lorom", header=False, sa1_banks=(0, 1, 2, 3), bmaps=0, strict=True):
        """A LabelIndex that names values converted in map (header: PC offsets count a copier
        header). A label with no place in the map, or at a place an earlier label of another name
        has, is a problem: strict raises LabelError with the index as its result."""
        options = _label_options(map, header, sa1_banks, bmaps)
        handle = ctypes.c_void_p()
        error = _Error()
        status = _lib.zarvo_label_index_create(self._handle, options[1], ctypes.byref(handle), ctypes.byref(error))
        if status not in (_OK, _LABEL_LINES):
            raise _failure(error)
        index = LabelIndex(handle.value, self._names)
        if status == _LABEL_LINES and strict:
            raise LabelError(_message(error), "label-lines", index.problems, index)
        return index


class LabelText(str):
    """The text of a label file written, with the problems of the labels left out."""
    problems: list


def _message(error):
    return error.message[:error.message_length].decode("utf-8", "replace")


def _write(labels, to, map, sa1_banks, bmaps, mlb_short, mirror, strict):
    options = _label_options(map, False, sa1_banks, bmaps)
    format = _format_number(to)
    if format < 0:
        raise ArgumentError("a label file is written in wla, nocash, mlb or asar", "argument")
    flags = (_MLB_SHORT if mlb_short else 0) | (_ROM_MIRROR if mirror else 0)
    handle = ctypes.c_void_p()
    error = _Error()
    status = _lib.zarvo_labels_write(labels._handle, options[1], format, flags, ctypes.byref(handle),
                                     ctypes.byref(error))
    if status not in (_OK, _LABEL_LINES):
        raise _failure(error)
    try:
        length = ctypes.c_size_t()
        text = LabelText(_decoded(_lib.zarvo_label_output_text(handle, ctypes.byref(length)), length.value))
        text.problems = _problems_of(_lib.zarvo_label_output_problems(handle), labels._names)
    finally:
        _lib.zarvo_label_output_free(handle)
    if status == _LABEL_LINES and strict:
        raise LabelError(_message(error), "label-lines", text.problems, text)
    return text


def read_labels(*files, format=None, strict=True):
    """Reads label files, each a text (str or bytes), a path (os.PathLike, read here) or a
    (name, text) pair, in their format: format for all of them, or each one's own as its content
    shows it, its name's extension as a hint. A line that is not a label is a problem: strict
    raises LabelError with the Labels as its result; otherwise the problems are in .problems. A
    file of no format known raises LabelFormatError."""
    sources = [_source(f) for f in files]
    names = [name for name, _ in sources]
    encoded_names = [os.fsencode(name) if name else b"" for name in names]
    number = _format_number(format)
    records = (_LabelFile * max(len(sources), 1))()
    for i, (name, text) in enumerate(sources):
        records[i] = _LabelFile(encoded_names[i] or None, len(encoded_names[i]), text or None, len(text), number)
    handle = ctypes.c_void_p()
    error = _Error()
    status = _lib.zarvo_labels_read(records, len(sources), ctypes.byref(handle), ctypes.byref(error))
    if status not in (_OK, _LABEL_LINES):
        raise _failure(error)
    labels = Labels(handle.value, names)
    if status == _LABEL_LINES and strict:
        raise LabelError(_message(error), "label-lines", labels.problems, labels)
    return labels


def convert_labels(*files, to, map="lorom", sa1_banks=(0, 1, 2, 3), bmaps=0, mlb_short=False, mirror=False,
                   format=None, strict=True):
    """Reads label files as read_labels does and writes all their labels as one file of format to,
    as Labels.write does: the command line's --labels-in and --labels-out. The problems of both
    steps are in the text's .problems, in the order of their files and lines; strict raises
    LabelError with them and the text when there are any."""
    labels = read_labels(*files, format=format, strict=False)
    text = _write(labels, to, map, sa1_banks, bmaps, mlb_short, mirror, False)
    order = {name: i for i, name in enumerate(_shown_name(labels._names, k) for k in range(len(labels._names)))}
    text.problems = sorted(labels.problems + text.problems, key=lambda p: (order.get(p.file, 0), p.line))
    if text.problems and strict:
        count = len(text.problems)
        lines = "1 line cannot" if count == 1 else f"{count} lines cannot"
        raise LabelError(f"{lines} be carried over, the first: {text.problems[0]}", "label-lines", text.problems, text)
    return text


class LabelIndex:
    """Labels by the place they name: the command line's --label. Made by Labels.index; it does
    not change, and threads may use one at once."""

    def __init__(self, handle, names):
        self._handle = handle
        self._finalizer = weakref.finalize(self, _lib.zarvo_label_index_free, handle)
        self.problems = _problems_of(_lib.zarvo_label_index_problems(handle), names)
        self._buffer = threading.local()

    def find(self, value, pc=False):
        """The LabelMatch of a value (an address, or with pc an offset; a text, an int, or a
        Conversion, whose input and direction count) in the index's map: the label at the place it
        reaches, or the nearest one below it in the same area; None when no label applies."""
        if isinstance(value, Conversion):
            pc = value.direction == "pc-to-snes"
            value = value.input
        elif not isinstance(value, int) or isinstance(value, bool):
            if not isinstance(value, (str, bytes, bytearray)):
                raise TypeError(f"name a text, an int or a Conversion, not {type(value).__name__}")
            value = to_snes(value).input if pc else to_pc(value).input
        _check_range(value)
        side = _PC if pc else _SNES
        match = _Match()
        error = _Error()
        buffer = getattr(self._buffer, "text", None)
        if buffer is None:
            buffer = self._buffer.text = ctypes.create_string_buffer(256)
        status = _lib.zarvo_label_name(self._handle, side, value, buffer, len(buffer), ctypes.byref(match),
                                       ctypes.byref(error))
        if status == _BUFFER_TOO_SMALL:
            buffer = self._buffer.text = ctypes.create_string_buffer(match.length + 1)
            status = _lib.zarvo_label_name(self._handle, side, value, buffer, len(buffer), ctypes.byref(match),
                                           ctypes.byref(error))
        if status != _OK:
            raise _failure(error)
        if not match.found:
            return None
        return LabelMatch(buffer.raw[:match.name_length].decode("utf-8", "surrogateescape"), match.distance)

    def name(self, value, pc=False):
        """The text the command line's --label shows for a value, "Name" or "Name+$12"; None when
        no label applies."""
        found = self.find(value, pc)
        return None if found is None else str(found)


def label_range(address, end, space="cpu", map="lorom", sa1_banks=(0, 1, 2, 3), bmaps=0, mirror=False):
    """The range from address to end (both included) in space ("cpu", or an area: "rom",
    "work-ram", "sram", "register", "i-ram", "bw-ram", "game-pak-ram", "vram") on the other side
    of the map, as LabelPieces: split wherever the two sides stop running side by side, parts
    without a counterpart left out. mirror: ROM offsets to their mirror in the other half of the
    banks where the map has both."""
    if space not in _SPACES[:-1]:
        raise ArgumentError(f"unknown space {space!r}", "argument")
    for number in (address, end):
        if not isinstance(number, int) or not 0 <= number <= 0xFFFFFFFF:
            raise ArgumentError(f"a range's ends are numbers from 0, not {number!r}", "argument")
    options = _label_options(map, False, sa1_banks, bmaps)
    count = ctypes.c_size_t()
    error = _Error()
    flags = _ROM_MIRROR if mirror else 0
    status = _lib.zarvo_label_range(options[1], _SPACES.index(space), address, end, flags, None, 0,
                                    ctypes.byref(count), ctypes.byref(error))
    if status not in (_OK, _BUFFER_TOO_SMALL):
        raise _failure(error)
    pieces = (_Piece * max(count.value, 1))()
    if _lib.zarvo_label_range(options[1], _SPACES.index(space), address, end, flags, pieces, count.value,
                              ctypes.byref(count), ctypes.byref(error)) != _OK:
        raise _failure(error)
    return [LabelPiece(_SPACES[p.space], p.address, p.length, p.into) for p in pieces[:count.value]]
