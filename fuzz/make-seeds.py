#!/usr/bin/env python3
# Writes the seed corpora under fuzz/corpus/: a few inputs per target that mean something.
#
# The targets read their inputs with libFuzzer's FuzzedDataProvider, which takes strings and
# the remaining bytes from the front and integers from the back (the last byte first). Seed
# builds an input the same way, so that each seed here reads as the script it describes.
import pathlib
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
from patch_formats import bps, ips_record, ips_run, ups  # noqa: E402  (the tests' patch writers)

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the target consumes them

    def integer(self, value, size):
        for i in reversed(range(size)):
            self.back.append((value >> (8 * i)) & 0xFF)
        return self

    def in_range(self, value, low, high):
        span, size = high - low, 0
        while size < 8 and span >> (8 * size):
            size += 1
        return self.integer(value - low, size)

    def string(self, text):
        self.front += text.replace(b"\\", b"\\\\") + b"\\;"
        return self

    def rest(self, data):
        self.front += data
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, name, seed):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(seed.bytes())


# fuzz_conversion: mode byte, option flags (1 header, 2 format, 4 PC on the left, 8 edited
# PC last), then steps: 0 type into the SNES field, 1 into the PC field, 2 a new mode and a
# reconversion, 3 and 4 toggle the header and the format, 5 swap the sides.
def conversion(name, mode, flags, steps):
    seed = Seed().integer(mode, 1).integer(flags, 1)
    for step in steps:
        seed.in_range(step[0], 0, 5)
        if step[0] in (0, 1):
            seed.string(step[1])
        elif step[0] == 2:
            seed.integer(step[1], 1)
    write("fuzz_conversion", name, seed)


conversion("lorom-bank-forms", 0, 0, [(0, b"$80:8000"), (0, b"80:8000"), (0, b"80 8000"), (1, b"000200")])
conversion("prefix-and-long-text", 0, 2, [(0, b"0x8000"), (0, b"0x808000"), (0, b"12345678"),
                                          (0, b"::::::::::::::::::808000")])
conversion("registers-and-ram", 2, 1, [(0, b"002100"), (0, b"804218"), (0, b"7E2100"), (0, b"001234"),
                                       (0, b"7E1234")])
conversion("header-toggle-and-modes", 0, 1, [(0, b"808000"), (3,), (2, 1), (2, 3), (2, 4), (4,), (5,)])
conversion("savestate-offsets", 5, 8, [(1, b"000C13"), (1, b"020C12"), (2, 6), (1, b"030C12"), (1, b"030C13")])
conversion("stored-mode-above-six", 0xFF, 0x0F, [(0, b"808000"), (1, b"123456"), (2, 7), (5,)])
conversion("exhirom-mirrors", 4, 0, [(1, b"7E8000"), (0, b"3E8000"), (0, b"708000"), (1, b"400000")])


# fuzz_cartridge_maps: the map (0 to 8), flags (1 copier header), CXB, DXB, EXB, FXB, BMAPS,
# then values of three bytes each, every one tried as a SNES address and as an offset.
def cartridge(name, map_number, flags, registers, bmaps, values):
    seed = Seed().in_range(map_number, 0, 8).integer(flags, 1)
    for register in registers:
        seed.integer(register, 1)
    seed.integer(bmaps, 1)
    write("fuzz_cartridge_maps", name, seed.rest(b"".join(v.to_bytes(3, "big") for v in values)))


EDGES = [0x000000, 0x001FFF, 0x002200, 0x003000, 0x0037FF, 0x006000, 0x007FFF, 0x008000, 0x3FFFFF, 0x400000,
         0x4FFFFF, 0x708000, 0x7E0000, 0x7FFFFF, 0x808000, 0xC00000, 0xF1FFFF, 0xFFFFFF, 0x000C13, 0x020C14]
cartridge("sa1-at-reset", 7, 0, [0x00, 0x01, 0x02, 0x03], 0x00, EDGES)
cartridge("sa1-banked-with-header", 7, 1, [0x84, 0x01, 0x87, 0x05], 0x1F, EDGES + [0x000200, 0x400200])
cartridge("superfx", 8, 0, [0, 0, 0, 0], 0, EDGES + [0x1FFFFF, 0x200000])
cartridge("exhirom-with-header", 4, 1, [0, 0, 0, 0], 0, EDGES + [0x7E8200, 0x700200])
cartridge("vram", 6, 0, [0, 0, 0, 0], 0, EDGES + [0x030C12, 0x030C13])


# fuzz_rom_detection: the size in memory, the size of the real file, up to four word reads
# of the real file, then the contents. In memory the contents repeat to fill the size, so a
# 64-byte block lands on itself at both header locations (both are 64-byte aligned).
def header_block(map_mode, checksum=0x5A3C):
    block = bytearray(64)
    block[0x15] = map_mode
    complement = checksum ^ 0xFFFF
    block[0x1C:0x20] = bytes([complement & 0xFF, complement >> 8, checksum & 0xFF, checksum >> 8])
    return bytes(block)


def rom(name, memory_size, file_size, contents, probes=()):
    seed = Seed().integer(memory_size, 4).integer(file_size, 4).in_range(len(probes), 0, 4)
    for at in probes:
        seed.integer(at, 4)
    write("fuzz_rom_detection", name, seed.rest(contents))


rom("lorom-2mib", 0x200000, 0x8000, header_block(0x20), [0, 0x7FDC])
rom("fastrom-behind-copier-header", 0x200200, 0x8200, header_block(0x30), [0x81DC])
rom("exlorom-6mib", 0x600000, 0x600000, header_block(0x30))
rom("hirom-exactly-4mib", 0x400000, 0x400000, header_block(0x31))
rom("exhirom-mode-byte", 0x10000, 0x10000, header_block(0x35))
rom("erased-pair-fails", 0x100000, 0x100000, bytes(64))
rom("all-ones-pair-passes", 0x100000, 0x100000, b"\xff" * 64)
rom("empty-file", 0, 0, b"", [0, 0xFFFFFFFF])
rom("one-byte", 1, 1, b"\x20", [0])
rom("ends-before-lorom-checksums", 0x7FDC, 0x7FDC, header_block(0x20), [0x7FDA, 0x7FDC])
rom("largest-32-bit-size", 0xFFFFFFFF, 0xFFFFFF, header_block(0x21), [0xFFFFFFFF])


# fuzz_cli_input: option flags (1 header, 2 format, 4 PC offsets, 8 JSON, 16 also a failing
# output, 32 a failing read at the end, 64 also the parallel path), more flags (1 aliases, 2 also
# runs stopped part way), the map (0 to 8), CXB, DXB, EXB, FXB, BMAPS, the line buffer size, the
# output buffer size, the seed for how reads and writes are cut, where the failing output
# stops, the read that asks for a stop, then standard input.
def cli(name, flags, mode, text, line_buffer=300, output_buffer=1024, cuts=1, fail_at=100, more=0,
        registers=(0, 1, 2, 3), bmaps=0, stop_at=3):
    seed = Seed().integer(flags, 1).integer(more, 1).in_range(mode, 0, 8)
    for register in registers:
        seed.integer(register, 1)
    seed = (seed.in_range(bmaps, 0, 0x1F).in_range(line_buffer, 0, 300).in_range(output_buffer, 0, 4096)
            .integer(cuts, 4).in_range(fail_at, 0, 4096).in_range(stop_at, 1, 64))
    write("fuzz_cli_input", name, seed.rest(text))


cli("plain-lines", 0, 0, b"808000\n$80:8000\r\n\n0x8000\n12345678")
cli("json-escapes", 8, 2, b'x"y\\z\n\t\x01\x7f\n\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n\xff\xc0\xaf\n1\x002\n')
cli("long-line-small-buffer", 8, 0, b"80:8000 " + "\u00e9".encode() * 40 + b"\r\n7E0000\n", line_buffer=32)
cli("carriage-return-at-buffer-end", 8, 0, b"-" * 31 + b"\r\n" + b"-" * 31 + b"\rx\n", line_buffer=32)
cli("pc-offsets-header-format", 1 | 2 | 4, 4, b"7E8000\n000200\n400000\n")
cli("savestate-modes", 4 | 8, 5, b"000C13\n020C12\n")
cli("failing-output", 16 | 8, 0, b"808000\n" * 20, fail_at=150)
cli("failing-read-mid-line", 32 | 8, 0, b"808000\n" + b"z" * 80, line_buffer=40)
cli("failing-read-in-a-long-json-line", 32 | 8, 0, b"808000\n" + b"\x01" * 400, line_buffer=40, output_buffer=0)
cli("parallel-blocks", 64 | 8, 0, b"808000\r\n7E0000\n" * 8 + b"z" * 70 + b"\n\xc3\xa9C0\r\n" * 5 + b"8080", line_buffer=32,
    cuts=7)
# Registers (128 aliases), the start of work RAM (129) and a reserved address (none) in the
# smallest output buffer, and on many threads with no further buffers (cuts 1: 0 spares).
cli("aliases-of-registers-and-work-ram", 8 | 64, 0, b"002100\n$00:1FFF\n007FFF\n" * 6 + b"2100\n", output_buffer=1024,
    line_buffer=64, more=1)
cli("aliases-plain-buffer-not-a-multiple", 64, 2, b"002100\n001FFF\n808000\n" * 5, output_buffer=1700, line_buffer=48,
    more=1, cuts=5)
cli("sa1-banked-aliases", 8 | 1, 7, b"006000\n806000\n408000\n002200\n003000\nC00000\n00FFC0\n", more=1,
    registers=(0x84, 0x85, 0x06, 0x87), bmaps=0x03)
cli("superfx-offsets-with-aliases", 4 | 2, 8, b"000000\n1FFFFF\n200000\n000200\n", more=1)
cli("stopped-part-way", 8 | 64, 0, b"808000\n002100\n" * 30, line_buffer=32, more=1 | 2, stop_at=5, cuts=4)


# fuzz_labels: the map (0 to 8), flags (1 ROM mirror, 2 short .mlb types), CXB, DXB, EXB, FXB,
# BMAPS, a file name, then the label file's bytes.
def labels(name, map_number, flags, file_name, text, registers=(0, 1, 2, 3), bmaps=0):
    seed = Seed().in_range(map_number, 0, 8).integer(flags, 1)
    for register in registers:
        seed.integer(register, 1)
    seed.integer(bmaps, 1)
    write("fuzz_labels", name, seed.string(file_name).rest(text))


labels("wla-sections", 0, 0, b"game.sym",
       b"; wla symbolic information file\n[information]\nversion 2\n[labels]\n00:8000 Reset\n00:8010 .loop\n"
       b"7e:0010 Counter\n80:8000 ResetFast\n[definitions]\n00000010 _sizeof\n")
labels("nocash", 2, 0, b"game.sym", b";no$sns symbolic information file\n00C00000 Reset\n007E2000 Buffer ; note\n")
labels("mlb-types-ranges-comments", 0, 2, b"game.mlb",
       b"SnesPrgRom:7FF0-800F:Table:two\\nlines: colons\nWORK:1FFFF:Last\nSAVE:0010:Save\nREG:2100:INIDISP\n"
       b"SnesWorkRam:00A0::alone\nSpcRam:0020:SpcVar\n")
labels("asar-mirror", 2, 1, b"labels.asm", b"; labels\nReset = $C00000\n.sub = $C00010\nBuffer = $7E2000\n")
labels("sa1-iram-bwram", 7, 0, b"sa1.sym", b"[labels]\n00:3000 Iram\n40:0000 Bw\n00:2200 Ccnt\nc0:0000 Rom\n",
       registers=(0x84, 0x81, 0x02, 0x83), bmaps=3)
labels("bad-lines-crlf-bom", 4, 0, b"x.txt",
       b"\xef\xbb\xbf00:8000 a\r\n00:80zz b\r\n100:8000 c\r\n.x\r\n00:8000 d e\r\n00:9000 a\x00b\r\r\n")
labels("mlb-bad-ranges", 8, 0, b"", b"PRG:8000-8000:a\nPRG:8000-:b\nPRG:123456789:c\nPRG:8000:\n:8000:d\nReset\n")


# fuzz_settings_store: the whole input is the store file of the program's key.
def store(name, settings_lines, program_lines=(), crlf=False):
    lines = ["; HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress and its subkeys.", "",
             "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress]", *program_lines]
    if settings_lines is not None:
        lines += ["", "[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]", *settings_lines]
    text = ("\r\n" if crlf else "\n").join(lines) + ("\r\n" if crlf else "\n")
    folder = CORPUS / "fuzz_settings_store"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(text.encode())


saved = ['"Options"=dword:02300fe3', '"X"=dword:00000064', '"Y"=dword:00000032', '"LastConversion"="C08000"']
store("saved-by-the-program", saved)
store("no-options-yet", ['"X"=dword:00000064', '"LastConversion"=""'])
store("no-settings-key", None)
store("positions-at-and-beyond-the-limits",
      ['"Options"=dword:00000fe7', '"X"=dword:ffffffff', '"Y"=dword:00000400', '"LastConversion"="' + "8" * 300 + '"'])
store("other-types-and-sizes",
      ['"Options"=hex(4):e3,0f', '"X"=hex:64,00,00,00,00', '"Y"="12"', '"LastConversion"=hex(1):41,42'])
store("case-comments-and-crlf", ['# kept', '"options"=dword:ff300000', '"x"=dword:00000000', '@="default"'],
      ['"Other"=dword:00000001'], crlf=True)
store("text-with-quotes-and-escapes", ['"Options"=dword:06000fe0', '"LastConversion"="$80:8000 \\"\\\\"'])
(CORPUS / "fuzz_settings_store" / "not-a-store").write_bytes(b"this is no registry\n")
(CORPUS / "fuzz_settings_store" / "cut-short").write_bytes(
    ("[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings]\n" + saved[0][:-3]).encode())
store("one-bad-value", ['"Options"=dword:02300fe3', '"X"=dword:00000064', '"Y"=dword:32', '"LastConversion"="C08000"'])
(CORPUS / "fuzz_settings_store" / "keys-below-and-beside").write_bytes(
    (CORPUS / "fuzz_settings_store" / "saved-by-the-program").read_bytes() +
    b"\n[HKEY_CURRENT_USER\\Software\\Kestrane\\ZarvoAddress\\Settings\\Backup]\n\"Options\"=dword:00000fe7\n"
    b"\n[HKEY_CURRENT_USER\\Software\\Someone\\Else]\n\"X\"=dword:00000001\n")
(CORPUS / "fuzz_settings_store" / "not-utf-8").write_bytes(
    (CORPUS / "fuzz_settings_store" / "saved-by-the-program").read_bytes() + b"; caf\xe9\n")
(CORPUS / "fuzz_settings_store" / "byte-order-mark").write_bytes(
    b"\xef\xbb\xbf" + (CORPUS / "fuzz_settings_store" / "saved-by-the-program").read_bytes())


# fuzz_ips_patch, fuzz_ups_patch, fuzz_bps_patch: a control byte (the map 0 to 8 in bits 0-3, the
# copier header in bit 4, an IPS source of 256 << n bytes in bits 5-7), then the patch without
# its magic, which the target puts back.
def patch_seed(target, name, control, patch, magic):
    assert patch.startswith(magic)
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes([control]) + patch[len(magic):])


def counting(size):
    return bytes(i * 7 & 0xFF for i in range(size))


patch_seed("fuzz_ips_patch", "records-and-run", 0x20,
           b"PATCH" + ips_record(0x10, b"\1\2\3") + ips_run(0x100, 0x40, 0xEA) + b"EOF", b"PATCH")
patch_seed("fuzz_ips_patch", "cut-to-a-size", 0x40,
           b"PATCH" + ips_record(0x3F0, b"\0" * 16) + b"EOF" + (0x400).to_bytes(3, "big"), b"PATCH")
patch_seed("fuzz_ips_patch", "end-marker-neighbour-exhirom", 0x04,
           b"PATCH" + ips_record(0x454F45, b"\x99\x12") + b"EOF", b"PATCH")
patch_seed("fuzz_ips_patch", "copier-header-lorom", 0x10,
           b"PATCH" + ips_record(0x1F0, b"\1" * 0x20) + ips_record(0x81F0, b"\2" * 0x20) + b"EOF", b"PATCH")

grown = bytearray(counting(0x200)) + bytes(0x60)
grown[0x10] ^= 0xFF
grown[0x230] = 9
patch_seed("fuzz_ups_patch", "grown", 0x00, ups(counting(0x200), bytes(grown)), b"UPS1")
patch_seed("fuzz_ups_patch", "shrunk-hirom", 0x02, ups(counting(0x200), bytes([1]) + counting(0x200)[1:0x100]), b"UPS1")

bps_source = counting(64)
bps_target = (bps_source[:8] + b"\1\2\3" + bps_source[40:45] + b"\1\2\3" + bps_source[40:43] +
              bps_source[25:29] + b"\xaa" * 6 + bps_source[32:40])
patch_seed("fuzz_bps_patch", "every-action", 0x00,
           bps(bps_source, bps_target, [("read", 8), ("literal", b"\1\2\3"), ("copy", 5, 40), ("repeat", 6, 8),
                                        ("copy", 4, -20), ("literal", b"\xaa"), ("repeat", 5, 12), ("copy", 4, 3),
                                        ("read", 4)], b"<test/>"), b"BPS1")
patch_seed("fuzz_bps_patch", "grown-sa1-with-header", 0x17,
           bps(bps_source, bps_source + b"\x55" * 32, [("read", 64), ("literal", b"\x55"), ("repeat", 31, 64)]), b"BPS1")
