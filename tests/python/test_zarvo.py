"""The Python module against the command line, which is proven on every value: a broad sample of
texts and numbers in every map, their aliases, the detection of synthetic images and the
failures; then what only the module adds (types, exceptions)."""

import json
import os
import random
import subprocess
import tempfile
import threading
import unittest

import zarvo

CLI = os.environ["ZARVO_CLI"]

BOARDS = [
    ("lorom", [], {}), ("lorom80", [], {}), ("hirom", [], {}), ("exlorom", [], {}), ("exhirom", [], {}),
    ("ram", [], {}), ("vram", [], {}), ("sa1", [], {}),
    ("sa1", ["--sa1-banks", "84,85,06,87", "--bmaps", "1F"], {"sa1_banks": (0x84, 0x85, 0x06, 0x87), "bmaps": 0x1F}),
    ("superfx", [], {}),
]


def cli(*arguments, stdin=b""):
    return subprocess.run([CLI, *arguments], input=stdin, capture_output=True, check=False)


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
                                  found.suggested_map.name.lower(), found.file_size),
                                 (facts["map"], facts["title"], facts["chip"], facts["romSize"], facts["checksumValid"],
                                  facts["suggestedMap"], facts["fileSize"]), name)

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

    def test_threads_convert_at_once(self):
        failures = []

        def work(seed):
            generator = random.Random(seed)
            for _ in range(300):
                value = generator.randrange(0x1000000)
                if zarvo.to_snes(zarvo.to_pc(value, map="hirom").pc_value, map="hirom").pc_value != zarvo.to_pc(value, map="hirom").pc_value:
                    failures.append(value)

        threads = [threading.Thread(target=work, args=(s,)) for s in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])

    def test_the_library_is_the_one_this_module_was_written_for(self):
        self.assertEqual(zarvo.library_version().split(".")[0], "1")


if __name__ == "__main__":
    unittest.main()
