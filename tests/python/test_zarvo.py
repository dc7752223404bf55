"""The Python module against the command line, which is proven on every value: a broad sample of
texts and numbers in every map, their aliases, the detection of synthetic images, cheat codes,
patches and the failures; then what only the module adds (types, exceptions)."""

import json
import os
import pathlib
import random
import subprocess
import tempfile
import threading
import unittest
import zlib

import zarvo
from patch_formats import bps, ips, ups

CLI = os.environ["ZARVO_CLI"]

BOARDS = [
    ("lorom", [], {}), ("lorom80", [], {}), ("hirom", [], {}), ("exlorom", [], {}), ("exhirom", [], {}),
    ("ram", [], {}), ("vram", [], {}), ("sa1", [], {}),
    ("sa1", ["--sa1-banks", "84,85,06,87", "--bmaps", "1F"], {"sa1_banks": (0x84, 0x85, 0x06, 0x87), "bmaps": 0x1F}),
    ("superfx", [], {}),
]


def cli(*arguments, stdin=b""):
    return subprocess.run([CLI, *arguments], input=stdin, capture_output=True, check=False)


def in_threads(work, count=8):
    """work(0) to work(count - 1), each on a thread of its own, all at once."""
    threads = [threading.Thread(target=work, args=(s,)) for s in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def bank_form(address):
    return f"${address >> 16:02X}:{address & 0xFFFF:04X}"


def sample_values():
    values = [0x0001FF, 0x000200, 0x000C12, 0x000C13, 0x020C12, 0x020C13, 0x030C12, 0x030C13, 0x37FFFF, 0x380000,
              0x3FFFFF, 0x400000, 0x4001FF, 0x400200, 0x700000, 0x708000, 0x7E8000, 0x7F0000, 0x7FFFFF, 0xFFFFFF]
    values += [bank << 16 | offset for bank in range(0, 0x100, 3) for offset in (0x0000, 0x2100, 0x3000, 0x6000, 0x8000)]
    generator = random.Random(16)
    return values + [generator.randrange(0x1000000) for _ in range(300)]


def text_forms(value, i):
    return [f"{value:06X}", f"${value >> 16:02X}:{value & 0xFFFF:04X}", f"0x{value:x}",
            "\u00e9" * 9 + f"{value:06X}", "\u00e9" * 17 + f"{value:06X}"][i % 5]


# ---- Synthetic ROM images: noise with an internal header and a checksum that matches ---------

def noise(size, seed=7):
    out = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = x >> 24
    return out


def expanded_sum(rom):
    size = len(rom)
    if size == 0 or size & (size - 1) == 0:
        return sum(rom)
    lower = 1 << (size.bit_length() - 1)
    rest_size = size - lower
    rest_filled = 1 << (rest_size - 1).bit_length() if rest_size & (rest_size - 1) else rest_size
    return sum(rom[:lower]) + expanded_sum(rom[lower:]) * (lower // rest_filled)


def cartridge(rom_size, base, map_mode, cartridge_type, title, copier_header=0):
    rom = noise(rom_size)
    if base == 0xFFC0:
        rom[0x7FDC:0x7FE0] = bytes(4)
    rom[base:base + 32] = bytes(32)
    rom[base:base + len(title)] = title
    rom[base + 0x15:base + 0x1C] = bytes([map_mode, cartridge_type, 0x0C, 0x03, 0x01, 0x33, 0x02])
    rom[base + 0x1C:base + 0x20] = bytes([0xFF, 0xFF, 0x00, 0x00])
    checksum = expanded_sum(rom) & 0xFFFF
    rom[base + 0x1C:base + 0x20] = (checksum ^ 0xFFFF).to_bytes(2, "little") + checksum.to_bytes(2, "little")
    return bytes([0xEE]) * copier_header + bytes(rom)


def bps_metadata_only(source, metadata):
    """A BPS patch that makes its source as it is, with metadata."""
    return bps(source, source, [("read", len(source))], metadata)


class AgainstTheCommandLine(unittest.TestCase):
    def test_a_broad_sample_in_every_map_converts_as_the_command_line_does(self):
        values = sample_values()
        texts = [text_forms(v, i) for i, v in enumerate(values)]
        stdin = "".join(t + "\n" for t in texts).encode()
        for name, cli_options, options in BOARDS:
            for header in (False, True):
                for pc in (False, True):
                    arguments = ["--map", name, *cli_options, "--json", "--aliases"] + ["--header"] * header + ["--pc"] * pc
                    lines = cli(*arguments, stdin=stdin).stdout.decode().splitlines()
                    self.assertEqual(len(lines), len(texts), arguments)
                    convert = zarvo.to_snes if pc else zarvo.to_pc
                    for text, value, line in zip(texts, values, lines):
                        expected = json.loads(line)
                        for given in (text, value) if text == f"{value:06X}" else (text,):
                            got = convert(given, map=name, header=header, **options)
                            found = [bank_form(a) for a in zarvo.aliases(given, map=name, header=header, pc=pc, **options)]
                            self.assertEqual(
                                (got.direction, got.field, got.snes_panel, got.pc_panel, got.arrow, found),
                                (expected["direction"], expected["field"], expected["snesPanel"], expected["pcPanel"],
                                 expected["arrow"], expected["aliases"]),
                                f"{arguments} {given!r}")

    def test_formatted_fields_and_the_map_as_an_enumeration(self):
        lines = cli("--map", "exhirom", "--format", "--json", stdin=b"7E8000\n3F8000\n").stdout.decode().splitlines()
        for text, line in zip(("7E8000", "3F8000"), lines):
            got = zarvo.to_pc(text, map=zarvo.Map.EXHIROM, format=True)
            self.assertEqual(got.field, json.loads(line)["field"])

    def test_detection_reports_what_the_command_line_prints(self):
        images = {
            "lorom.sfc": cartridge(0x100000, 0x7FC0, 0x30, 0x02, b"PLAIN LOROM"),
            "hirom header.smc": cartridge(0x100000, 0xFFC0, 0x21, 0x00, b"HI \"Q\"", copier_header=0x200),
            "sa1 \u30b9.sfc": cartridge(0x300000, 0xFFC0, 0x23, 0x35, bytes([0xBD, 0xB0, 0xCA, 0xDF, 0xB0])),
            "fx.sfc": cartridge(0x100000, 0x7FC0, 0x20, 0x15, b"STAR FX"),
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, image in images.items():
                path = os.path.join(folder, name)
                with open(path, "wb") as out:
                    out.write(image)
                found = zarvo.detect(path)
                self.assertEqual(found, zarvo.detect(image), name)
                plain = cli("--detect", path)
                self.assertEqual((plain.returncode, found.report()), (0, plain.stdout.decode()), name)
                as_json = cli("--detect", path, "--json").stdout.decode()
                self.assertEqual(found.report(json=True, file=path), as_json, name)
                facts = json.loads(as_json)
                self.assertEqual((found.map.name.lower(), found.title, found.chip, found.rom_size, found.checksum_valid,
                                  found.checksum_note, found.suggested_map.name.lower(), found.file_size),
                                 (facts["map"], facts["title"], facts["chip"], facts["romSize"], facts["checksumValid"],
                                  facts["checksumNote"], facts["suggestedMap"], facts["fileSize"]), name)
            # A file far larger than any image is not summed: its checksum is neither valid nor not.
            large = os.path.join(folder, "large.sfc")
            with open(large, "wb") as out:
                out.write(cartridge(0x100000, 0x7FC0, 0x30, 0x02, b"LARGE"))
                out.truncate((64 << 20) + 1)
            found = zarvo.detect(large)
            note = "the file is larger than 64 MiB, far larger than any SNES image"
            self.assertEqual((found.title, found.image_checksum, found.checksum_valid, found.checksum_note),
                             ("LARGE", None, None, note))
            self.assertEqual(found.report(), cli("--detect", large).stdout.decode())
            self.assertEqual(found.report(json=True, file=large), cli("--detect", large, "--json").stdout.decode())
            self.assertIn("\nchecksum valid: not checked (" + note + ")\n", found.report())
            self.assertEqual(json.loads(found.report(json=True, file=large))["checksumNote"], note)

    def test_failures_say_what_the_command_line_says(self):
        with tempfile.TemporaryDirectory() as folder:
            blank = os.path.join(folder, "blank.smc")
            with open(blank, "wb") as out:
                out.write(bytes(0x10200))
            missing = os.path.join(folder, "missing.smc")
            for path, kind in ((blank, zarvo.UnknownMapError), (missing, zarvo.FileError), (folder, zarvo.FileError)):
                shown = cli("--detect", path)
                with self.assertRaises(kind) as raised:
                    zarvo.detect(path)
                self.assertEqual(shown.returncode, 1)
                self.assertEqual(shown.stderr.decode(), f"zarvo-address-cli: {path}: {raised.exception}\n")
            with self.assertRaises(zarvo.UnknownMapError) as raised:
                zarvo.detect(blank)
            self.assertEqual(raised.exception.detection.report(json=True, file=blank), cli("--detect", blank, "--json").stdout.decode())
            self.assertTrue(raised.exception.detection.copier_header)


    def test_cheat_codes_read_as_the_command_line_reads_them(self):
        generator = random.Random(19)
        letters = "DF4709156BC8A23E"
        codes = ["DDB4-6F07", "DD64-A7D7", "D2E5-A7AD", "DE22-D4DD", "7E0DBE05", "dd64a7d7", "C08000FF"]
        for _ in range(200):
            text = "".join(generator.choice(letters) for _ in range(8))
            codes += [text[:4] + "-" + text[4:], f"{generator.randrange(1 << 32):08X}"]
        for name, header in (("lorom", True), ("hirom", False), ("exhirom", False), ("sa1", True)):
            arguments = ["--cheat", "--json", "--map", name] + ["--header"] * header
            lines = cli(*arguments, stdin="".join(c + "\n" for c in codes).encode()).stdout.decode().splitlines()
            self.assertEqual(len(lines), len(codes))
            for code, line in zip(codes, lines):
                expected = json.loads(line)
                cheat = zarvo.decode_cheat(code)
                where = zarvo.to_pc(cheat.address, map=name, header=header)
                self.assertEqual(
                    (cheat.code, cheat.format.name.lower().replace("_", "-"), bank_form(cheat.address),
                     f"{cheat.value:02X}", where.snes_label,
                     f"{where.pc_value:06X}" if where.area == zarvo.Area.ROM else None),
                    (expected["code"], expected["format"], expected["address"], expected["value"], expected["area"],
                     expected["romOffset"]), code)
                self.assertEqual(zarvo.encode_cheat(cheat.address, cheat.value, cheat.format), cheat)

    def test_a_cheat_patch_is_the_command_lines(self):
        codes = ["DD64-A7D7", "D2E5-A7AD", "DD64-A7D7", "C0800012"]
        with tempfile.TemporaryDirectory() as folder:
            for header in (False, True):
                path = os.path.join(folder, f"cheats {header}.ips")
                shown = cli("--cheat", "--cheat-patch", path, *(["--header"] * header), *codes)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                with open(path, "rb") as written:
                    self.assertEqual(zarvo.cheat_patch(codes, header=header), written.read())
            self.assertEqual(zarvo.cheat_patch([zarvo.decode_cheat(c) for c in codes]), zarvo.cheat_patch(codes))

    def test_patches_read_as_the_command_line_reads_them(self):
        source = bytes(random.Random(5).randrange(256) for _ in range(0x20000))
        target = bytearray(source)
        target[0x0F2C] ^= 0xFF
        target[0x7FF0:0x8010] = bytes(0x20)
        target += b"\xEE" * 0x10
        patches = {
            "fix.ips": (ips([(0x112C, b"\x01"), (0x81F0, bytes(0x20)), (0x100, b"\x02" * 0x200)]), True),
            "hack.ups": (ups(source, bytes(target)), False),
            "meta.bps": (bps_metadata_only(source, b"<meta/>"), False),
        }
        # The ROM with a copier header, which the headerless patches see without it.
        rom_file = bytes(0x200) + source
        with tempfile.TemporaryDirectory() as folder:
            rom = os.path.join(folder, "game.smc")
            with open(rom, "wb") as out:
                out.write(rom_file)
            arguments = ["--json", "--map", "lorom"]
            for name, (data, header) in patches.items():
                path = os.path.join(folder, name)
                with open(path, "wb") as out:
                    out.write(data)
                arguments += ["--header" if header else "--no-header", "--patch", path]
            for with_rom in (False, True):
                shown = cli(*arguments, *(["--rom", rom] if with_rom else []))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                lines = [json.loads(line) for line in shown.stdout.decode().splitlines()]
                for name, (data, header) in patches.items():
                    got = zarvo.read_patch(data, map="lorom", header=header, source=rom_file if with_rom else None)
                    mine = [line for line in lines if line.get("patch", "").endswith(name)]
                    facts = mine[0]
                    self.assertEqual((got.format.name.lower(), got.items, got.source_size, got.extent),
                                     (facts["format"], facts["items"], facts["sourceSize"], facts["extent"]), name)
                    self.assertEqual(
                        [("differs" if got.differs else "writes", r.snes_first and bank_form(r.snes_first),
                          r.snes_last and bank_form(r.snes_last), r.label, f"{r.file_first:06X}", f"{r.file_last:06X}",
                          r.size) for r in got.ranges],
                        [(line["kind"], line["snesFirst"], line["snesLast"], line["area"], line["fileFirst"],
                          line["fileLast"], line["bytes"]) for line in mine if line["kind"] in ("writes", "differs")],
                        name)
                conflicts = zarvo.patch_conflicts([d for d, _ in patches.values()], map="lorom",
                                                  header=[h for _, h in patches.values()],
                                                  source=rom_file if with_rom else None)
                names = list(patches)
                self.assertEqual(
                    [(bank_form(c.range.snes_first), bank_form(c.range.snes_last), c.range.label, c.range.size,
                      [(names[w.patch], f"{w.file_first:06X}", f"{w.file_last:06X}") for w in c.writers])
                     for c in conflicts],
                    [(line["snesFirst"], line["snesLast"], line["area"], line["bytes"],
                      [(os.path.basename(p["patch"]), p["fileFirst"], p["fileLast"]) for p in line["patches"]])
                     for line in lines if line["kind"] == "conflict"])
                self.assertTrue(conflicts, "the headered and the headerless patch both write $00:8F2C")


class WhatTheModuleAdds(unittest.TestCase):
    def test_results_have_fields(self):
        got = zarvo.to_pc("80:8000", map="lorom", header=False)
        self.assertEqual((got.input, got.field, got.snes_value, got.pc_value, got.area), (0x808000, "000000", 0x808000, 0, zarvo.Area.ROM))
        got = zarvo.to_snes(0x200, map="hirom", header=True)
        self.assertEqual((got.field, got.snes_label, got.arrow), ("C00000", "SNES HiROM", "<"))
        self.assertEqual(zarvo.to_pc(0x2100).area, zarvo.Area.CPU_REGISTER)
        self.assertEqual(zarvo.to_pc(b"\xff" * 17 + b"12").input, 1, "bytes count as the command line counts them")
        self.assertEqual(zarvo.to_pc("8\x0008000").input, 0x808000, "a NUL is a character")

    def test_errors_are_exceptions_with_the_message(self):
        cases = [
            (lambda: zarvo.to_pc("0", map="LoROM"), zarvo.ArgumentError, "unknown map name 'LoROM'"),
            (lambda: zarvo.to_pc(0x1000000), zarvo.ArgumentError, "value $1000000 is above $FFFFFF"),
            (lambda: zarvo.to_pc(1 << 40), zarvo.ArgumentError, "value $10000000000 is above $FFFFFF"),
            (lambda: zarvo.to_pc(-1), zarvo.ArgumentError, "value -1 is below 0"),
            (lambda: zarvo.to_pc(0, map="sa1", bmaps=0x20), zarvo.ArgumentError, "BMAPS $20 is above $1F"),
            (lambda: zarvo.aliases(0x1000000), zarvo.ArgumentError, "value $1000000 is above $FFFFFF"),
        ]
        for call, kind, message in cases:
            with self.assertRaises(kind) as raised:
                call()
            self.assertIsInstance(raised.exception, ValueError)
            self.assertEqual(str(raised.exception), message)
            self.assertEqual(raised.exception.status, "argument")
        for wrong in (1.5, None, True, ["80"]):
            with self.assertRaises(TypeError):
                zarvo.to_pc(wrong)
        with self.assertRaises(TypeError):
            zarvo.to_pc(0, map=3)
        with self.assertRaises(zarvo.FileError) as raised:
            zarvo.detect("/nonexistent-zarvo/rom.smc")
        self.assertEqual((raised.exception.errno, raised.exception.filename), (2, "/nonexistent-zarvo/rom.smc"))
        self.assertIsInstance(raised.exception, OSError)

    def test_cheats_and_patches_fail_with_their_own_exceptions(self):
        with self.assertRaises(zarvo.CodeError) as raised:
            zarvo.decode_cheat("DD64A7D")
        self.assertIsInstance(raised.exception, ValueError)
        self.assertEqual(raised.exception.text, "DD64A7D")
        self.assertTrue(str(raised.exception).startswith("'DD64A7D': not a cheat code: a Game Genie code is XXXX-XXXX"))
        with self.assertRaises(zarvo.CodeError):
            zarvo.decode_cheat("DD64-A7D7\0")
        with self.assertRaises(zarvo.CheatPatchError) as raised:
            zarvo.cheat_patch(["DD64-A7D7", "7E0DBE05"])
        self.assertEqual(str(raised.exception),
                         "cheat 1 ($7E:0DBE): it is SNES RAM, not ROM: a code there cannot become a change of the ROM")
        with self.assertRaises(zarvo.CheatPatchError):
            zarvo.cheat_patch(["C08000FF"], rom=bytes(0x8000))
        cases = [
            (lambda: zarvo.encode_cheat(0x1000000, 0), zarvo.ArgumentError, "address $1000000 is above $FFFFFF"),
            (lambda: zarvo.encode_cheat(0, 0x100), zarvo.ArgumentError, "value $100 is above $FF"),
            (lambda: zarvo.encode_cheat(0, -1), zarvo.ArgumentError, "value -1 is below 0"),
            (lambda: zarvo.read_patch(b"hello"), zarvo.PatchError,
             "at offset $000000: not an IPS, UPS or BPS patch: it starts with neither \"PATCH\", \"UPS1\" nor \"BPS1\""),
            (lambda: zarvo.read_patch(ips([(0x10, b"abc")])[:-1]), zarvo.PatchError,
             "at offset $00000D: the patch ends inside a record's offset (3 bytes needed, 2 left)"),
            (lambda: zarvo.read_patch(ups(b"ab", b"cd"), source=b"xy"), zarvo.WrongSourceError,
             f"at offset $00000A: the patch is for a source with CRC32 {zlib.crc32(b'ab'):08X}, this one's is "
             f"{zlib.crc32(b'xy'):08X}"),
            (lambda: zarvo.read_patch(ips([]), header=True, source=bytes(0x8000)), zarvo.WrongSourceError,
             "the patch counts a copier header, but the source has none (its size, 32768 bytes, is not 512 bytes "
             "past a multiple of 1024)"),
            (lambda: zarvo.patch_conflicts([ips([]), b"UPS1"]), zarvo.PatchError, "patch 1: at offset $000004: "),
            (lambda: zarvo.patch_conflicts([ips([])], header=[True, False]), zarvo.ArgumentError,
             "2 headers for 1 patches"),
            (lambda: zarvo.read_patch(ips([]), map="nes"), zarvo.ArgumentError, "unknown map name 'nes'"),
        ]
        for call, kind, message in cases:
            with self.assertRaises(kind) as raised:
                call()
            self.assertIsInstance(raised.exception, ValueError)
            self.assertTrue(str(raised.exception).startswith(message), str(raised.exception))
        with self.assertRaises(zarvo.PatchError) as raised:
            zarvo.read_patch(ips([(0x10, b"abc")])[:-1])
        self.assertEqual((raised.exception.offset, raised.exception.status), (0x0D, "bad-patch"))
        for wrong in (lambda: zarvo.read_patch("PATCHEOF"), lambda: zarvo.decode_cheat(b"DD64-A7D7"),
                      lambda: zarvo.cheat_patch([0x8F2C]), lambda: zarvo.encode_cheat("8F2C", 0)):
            with self.assertRaises(TypeError):
                wrong()

    def test_patches_have_fields(self):
        many = ips([(0x10000 + 4 * i, b"\x01") for i in range(1000)], end=(0x20000).to_bytes(3, "big"))
        got = zarvo.read_patch(many, map="hirom", header=True)
        self.assertEqual((got.format, got.items, got.truncated_size, got.extent, got.applied, got.patch_crc),
                         (zarvo.PatchFormat.IPS, 1000, 0x20000, 0x10000 + 4 * 999 + 1, False, None))
        self.assertEqual(len(got.ranges), 1000, "more ranges than the first call has room for")
        self.assertEqual(list(got.ranges), got.ranges)
        self.assertEqual(got.ranges[-1], got.ranges[999])
        self.assertEqual(got.ranges[998:], [got.ranges[998], got.ranges[999]])
        with self.assertRaises(IndexError):
            got.ranges[1000]
        self.assertEqual(got.ranges[1], zarvo.PatchRange(0x10004, 0x10004, 1, 0xC0FE04, 0xC0FE04, zarvo.Area.ROM,
                                                         "SNES HiROM", False))
        header = zarvo.read_patch(ips([(0, b"\x00" * 0x201)]), header=True).ranges
        self.assertEqual([(r.copier_header, r.snes_first, r.area) for r in header],
                         [(True, None, zarvo.Area.NOT_APPLICABLE), (False, 0x008000, zarvo.Area.ROM)])
        source = bytes(range(256)) * 4
        meta = zarvo.read_patch(bps_metadata_only(source, b"<meta/>"), source=bytearray(source))
        self.assertEqual((meta.metadata, meta.differs, meta.ranges, meta.image_crc, meta.target_crc),
                         (b"<meta/>", True, [], zlib.crc32(source), zlib.crc32(source)))
        self.assertEqual(zarvo.patch_conflicts([]), [])
        marker = zarvo.encode_cheat(0x454F46, 0x42)
        rom = bytearray(0x460000)
        rom[0x454F45] = 0x99
        self.assertEqual(zarvo.cheat_patch([marker], map="exhirom", rom=memoryview(rom)),
                         ips([(0x454F45, b"\x99\x42")]))

    def test_threads_convert_at_once(self):
        failures = []

        def work(seed):
            generator = random.Random(seed)
            for _ in range(300):
                value = generator.randrange(0x1000000)
                if zarvo.to_snes(zarvo.to_pc(value, map="hirom").pc_value, map="hirom").pc_value != zarvo.to_pc(value, map="hirom").pc_value:
                    failures.append(value)

        in_threads(work)
        self.assertEqual(failures, [])

    def test_the_library_is_the_one_this_module_was_written_for(self):
        self.assertEqual(zarvo.library_version().split(".")[0], "1")


# ---- Label files ---------------------------------------------------------------------------

MIXED_LABELS = (b"SnesPrgRom:7FF0-800F:Table:a comment\nSnesPrgRom:0000:Reset\nSnesWorkRam:0010:counter\n"
                b"SnesSaveRam:0004:save\nSnesRegister:2100:INIDISP\nSa1InternalRam:0010:iram\n"
                b"SnesPrgRom:200000:.far\nSnesWorkRam:1FFFF:top\nSpcRam:0010:spc\nbad line\n")


class LabelFilesAgainstTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "game.mlb")
        with open(self.path, "wb") as file:
            file.write(MIXED_LABELS)

    def tearDown(self):
        self.dir.cleanup()

    def test_every_map_and_format_converts_and_reports_as_the_command_line_does(self):
        for map, options, keywords in BOARDS:
            for to in ("wla", "nocash", "mlb", "asar"):
                done = cli("--map", map, *options, "--labels-in", self.path, "--labels-out", to)
                text = zarvo.convert_labels(pathlib.Path(self.path), to=to, map=map, strict=False, **keywords)
                self.assertEqual(text.encode(), done.stdout, (map, options, to))
                self.assertEqual("".join(f"{p}\n" for p in text.problems), done.stderr.decode(), (map, options, to))

    def test_names_are_the_command_lines_labels(self):
        values = ["008000", "00FFF5", "018004", "7E0012", "001234", "802100", "400000", "003010", "000200"]
        for map, options, keywords in BOARDS:
            for pc in (False, True):
                done = cli("--map", map, *options, "--header", "--label", self.path, *(["--pc"] if pc else []), *values)
                index = zarvo.read_labels(pathlib.Path(self.path), strict=False).index(
                    map=map, header=True, strict=False, **keywords)
                names = [index.name(v, pc=pc) or "" for v in values]
                self.assertEqual(names, [line.split("\t")[-1] for line in done.stdout.decode().splitlines()], (map, pc))


class WhatTheLabelFunctionsAdd(unittest.TestCase):
    def test_files_as_texts_bytes_paths_and_named_pairs(self):
        labels = zarvo.read_labels("[labels]\n00:8000 Reset\n", (b"x.mlb", b"PRG:10-1F:Table:two\\nlines\n"),
                                   b"\xef\xbb\xbfa = $7E0000\r\n")
        self.assertEqual(list(labels), [
            zarvo.Label("Reset", "cpu", 0x8000, 0x8000, "", "(file 1)", 2, ""),
            zarvo.Label("Table", "rom", 0x10, 0x1F, "two\nlines", "x.mlb", 1, ""),
            zarvo.Label("a", "cpu", 0x7E0000, 0x7E0000, "", "(file 3)", 1, ""),
        ])
        self.assertEqual((len(labels), labels[-1].name, [l.name for l in labels[1:]]), (3, "a", ["Table", "a"]))
        self.assertEqual(labels.problems, [])
        with tempfile.TemporaryDirectory() as directory:
            path = pathlib.Path(directory) / "gämé.sym"
            path.write_bytes(b"00:8000 Reset\nzz:0000 bad\n")
            with self.assertRaises(zarvo.LabelError) as raised:
                zarvo.read_labels(path)
        self.assertEqual(str(raised.exception),
                         f"1 line cannot be carried over, the first: {path}:2: bad hex in the address 'zz:0000'")
        self.assertEqual([str(p) for p in raised.exception.problems], [f"{path}:2: bad hex in the address 'zz:0000'"])
        self.assertEqual([l.name for l in raised.exception.result], ["Reset"], "what was read comes along")
        self.assertIsInstance(raised.exception, ValueError)

    def test_writing_keeps_bytes_beyond_utf8_and_reports_what_it_leaves_out(self):
        labels = zarvo.read_labels(b"SnesPrgRom:0000:Reset:caf\xe9\nSnesPrgRom:0000:Other\nSpcRam:0:spc\n")
        with self.assertRaises(zarvo.LabelError) as raised:
            labels.write("asar")
        self.assertEqual([str(p) for p in raised.exception.problems], [
            "(file 1):3: a label of the memory type 'SpcRam' has no SNES CPU address; only .mlb files keep it"])
        self.assertTrue(raised.exception.result.startswith("; labels for asar"))
        mlb = labels.write("mlb", strict=False)
        self.assertEqual(mlb.encode("utf-8", "surrogateescape"), b"SnesPrgRom:0000:Reset:caf\xe9\nSpcRam:0:spc\n")
        self.assertEqual([str(p) for p in mlb.problems],
                         ["(file 1):2: ROM offset $000000 already has the label 'Reset' (first at (file 1):1)"])
        self.assertEqual(mlb.problems[0].first_line, 1)
        self.assertEqual(labels.write("mlb", mlb_short=True, strict=False), "PRG:0000:Reset:caf\udce9\nSpcRam:0:spc\n")
        self.assertEqual(zarvo.read_labels("PRG:0:Reset\n").write("wla", mirror=True).splitlines()[-1], "80:8000 Reset")

    def test_an_index_names_texts_numbers_and_conversions(self):
        index = zarvo.read_labels("[labels]\n00:8000 Reset\n7e:0010 counter\n").index(map="lorom", header=True)
        self.assertEqual(index.find(0x8010), zarvo.LabelMatch("Reset", 0x10))
        self.assertEqual(index.name("80:8010"), "Reset+$10")
        self.assertEqual(index.name(0x200, pc=True), "Reset")
        self.assertEqual(index.name(zarvo.to_snes(0x210, map="lorom", header=True)), "Reset+$10")
        self.assertEqual(index.name(zarvo.to_pc("7E:0011")), "counter+$1")
        self.assertIsNone(index.find(0x700000))
        with self.assertRaises(zarvo.ArgumentError):
            index.name(0x1000000)
        with self.assertRaises(TypeError):
            index.name(1.5)
        long_name = "L" * 1000
        self.assertEqual(zarvo.read_labels(f"00:8000 {long_name}\n").index().name(0x8001), long_name + "+$1")
        with self.assertRaises(zarvo.LabelError) as raised:
            zarvo.read_labels("00:8000 A\n80:8000 B\n").index()
        self.assertEqual(raised.exception.result.name(0x8000), "A")

    def test_ranges_and_failures(self):
        self.assertEqual(zarvo.label_range(0x7FF0, 0x800F, space="rom"), [
            zarvo.LabelPiece("cpu", 0x00FFF0, 0x10, 0), zarvo.LabelPiece("cpu", 0x018000, 0x10, 0x10)])
        self.assertEqual(zarvo.label_range(0x7FF0, 0x800F, space="rom", mirror=True)[0].address, 0x80FFF0)
        self.assertEqual(zarvo.label_range(0x001FF0, 0x00200F), [
            zarvo.LabelPiece("work-ram", 0x1FF0, 0x10, 0), zarvo.LabelPiece("register", 0x2000, 0x10, 0x10)])
        # LoROM shows 32 KiB a bank, the first 3.5 MiB in banks $00-$6F and the rest in $F0-$FF.
        self.assertEqual(len(zarvo.label_range(0, 0xFFFFFF, space="rom")), 0x70 + 0x10)
        cases = [
            (lambda: zarvo.read_labels("hello\n"), zarvo.LabelFormatError,
             "(file 1): not a label file of a format we know (wla, nocash, mlb or asar)"),
            (lambda: zarvo.read_labels("x", format="sym"), zarvo.ArgumentError,
             "unknown label format 'sym' (use wla, nocash, mlb or asar)"),
            (lambda: zarvo.convert_labels("00:8000 a\n", to="sym"), zarvo.ArgumentError,
             "unknown label format 'sym' (use wla, nocash, mlb or asar)"),
            (lambda: zarvo.label_range(2, 1, space="rom"), zarvo.ArgumentError, "the range $02-$01 ends before it starts"),
            (lambda: zarvo.label_range(0, 1, space="spc"), zarvo.ArgumentError, "unknown space 'spc'"),
        ]
        for call, kind, message in cases:
            with self.assertRaises(kind) as raised:
                call()
            self.assertEqual(str(raised.exception), message)
        self.assertEqual(zarvo.read_labels(" \n", "00:8000 a\n", format=None)[0].file, "(file 2)")
        with self.assertRaises(TypeError):
            zarvo.read_labels(3)

    def test_threads_name_from_one_index_at_once(self):
        index = zarvo.read_labels("".join(f"{b:02x}:8000 Bank{b:02X}\n" for b in range(0x40))).index()
        failures = []

        def work(seed):
            for bank in range(0x40):
                if index.name(bank << 16 | 0x8000 | seed) != f"Bank{bank:02X}" + (f"+${seed:X}" if seed else ""):
                    failures.append((seed, bank))

        in_threads(work)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
