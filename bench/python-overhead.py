#!/usr/bin/env python3
"""Time per conversion through the Python module next to a plain Python function that does a
LoROM conversion, paired in one run: the rounds alternate between the two, and each round's ratio
is taken on its own, so that a machine that speeds up or slows down does not move the ratio.

    bench/python-overhead.py [path/to/libzarvo.so]   (default: the linux preset's build)
"""
import os
import random
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
library = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "linux", "libzarvo", "libzarvo.so")
os.environ.setdefault("ZARVO_LIBRARY", library)
sys.path.insert(0, os.path.join(root, "python"))
import zarvo  # noqa: E402


def lorom_to_pc(address):
    """What a script writes by hand: the bank without its top bit times $8000, plus the offset
    without its top bit. No RAM, registers, mirrors or header."""
    return ((address & 0x7F0000) >> 1) | (address & 0x7FFF)


CALLS = 20000
ROUNDS = 21
values = [random.Random(1).randrange(0x1000000) for _ in range(CALLS)]
texts = [f"${v >> 16:02X}:{v & 0xFFFF:04X}" for v in values]


def plain():
    for v in values:
        lorom_to_pc(v)


def module_values():
    for v in values:
        zarvo.to_pc(v, map="lorom")


def module_texts():
    for t in texts:
        zarvo.to_pc(t, map="lorom")


def seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def paired(work, baseline):
    """Nanoseconds a call for work and baseline, and work's ratio to baseline: medians of rounds."""
    work(), baseline()  # warm up
    times, base_times, ratios = [], [], []
    for _ in range(ROUNDS):
        t, b = seconds(work), seconds(baseline)
        times.append(t)
        base_times.append(b)
        ratios.append(t / b)
    ns = lambda s: statistics.median(s) / CALLS * 1e9  # noqa: E731
    return ns(times), ns(base_times), statistics.median(ratios), min(ratios), max(ratios)


print(f"libzarvo {zarvo.library_version()} at {os.environ['ZARVO_LIBRARY']}; Python {sys.version.split()[0]}; "
      f"{CALLS} calls a round, {ROUNDS} rounds, median of rounds")
for name, work in (("zarvo.to_pc(int, map=\"lorom\")", module_values), ("zarvo.to_pc(\"$BB:AAAA\", map=\"lorom\")", module_texts)):
    t, b, ratio, low, high = paired(work, plain)
    print(f"{name:40} {t:8.0f} ns a call   plain lorom_to_pc {b:6.0f} ns   ratio {ratio:6.1f} (rounds {low:.1f} to {high:.1f})"
          f"   overhead {t - b:7.0f} ns")
