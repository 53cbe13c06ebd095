#!/usr/bin/env python3
"""Expected values of mix_job_test.cpp, computed with exact rationals.

Each floating-point step of the per-sound set-up is done on Fractions and
rounded to the build's format directly (binary32 by its own rounding, never
through a double), so the table does not lean on the code it checks.
Run: python3 mix_job_reference.py  (prints the C++ rows of both tables).
"""
from fractions import Fraction as F
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32, f64  # noqa: E402


def step(t, bits):
    """The fixed-point step of a ratio t already in the build's format."""
    if t == 1:
        return 1, 0
    v = math.trunc(t * 2 ** bits)
    return v >> bits, v & ((1 << bits) - 1)


def ratio(rate, source, bus, rnd):
    """rate x source / bus, each step rounded (rate given as a double)."""
    return rnd(rnd(rnd(rate) * source) / bus)


STEPS = ["1.0", "1.00005", "0.99995", "2.0", "1.5", "0.0"]
# 1 + 2^-14 and 1 + 2^-15 are exact in both formats.
EXACT_STEPS = [F(1) + F(1, 2 ** 14), F(1) + F(1, 2 ** 15)]
RATIOS = [("1.0", 44100, 48000), ("1.0001", 44100, 48000), ("0.5", 96000, 44100),
          ("1.0", 48000, 48000)]


def main():
    print("// Steps: {t, 64-bit integer, fraction, 32-bit integer, fraction}")
    for text in STEPS:
        t = f64(F(text))  # the double the test passes
        i64, fr64 = step(t, 44)
        i32, fr32 = step(f32(t), 14)
        print("        {%s, %d, 0x%Xull, %d, %du}," % (text, i64, fr64, i32, fr32))
    for t in EXACT_STEPS:
        i64, fr64 = step(t, 44)
        i32, fr32 = step(f32(t), 14)
        print("        {1.0 + 0x1p-%d, %d, 0x%Xull, %d, %du}," %
              (int(math.log2(1 / (t - 1))), i64, fr64, i32, fr32))
    print("// Ratios: {rate, source, bus, 64-bit ratio, 32-bit ratio bits}")
    for text, source, bus in RATIOS:
        rate = f64(F(text))
        r64 = ratio(rate, source, bus, f64)
        r32 = ratio(rate, source, bus, f32)
        print("        {%s, %d, %d, %r, 0x%08X}," %
              (text, source, bus, float(r64), bits32(r32)))


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


if __name__ == "__main__":
    main()
