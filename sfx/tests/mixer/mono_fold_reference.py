#!/usr/bin/env python3
"""Expected mono-fold means of audio_render_test.cpp: the sum in channel
order times 1 / channels, rounded to nearest at each step, in double for the
64-bit build and in binary32 (with the float nearest 1 / channels) for the
32-bit build. The inputs are floats, so both builds start from the same
values. Prints the C++ rows.
"""
from fractions import Fraction as F
import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32, f64  # noqa: E402


def mean(values, rnd):
    s = values[0]
    for v in values[1:]:
        s = rnd(s + v)
    return rnd(s * rnd(F(1, len(values))))


CASES = [["0.5", "0.1"], ["0.1", "0.2", "0.7"],
         ["0.1", "-0.35", "0.77", "0.01", "-0.6", "0.123", "0.9"]]


def main():
    for case in CASES:
        vals = [f32(F(v)) for v in case]  # the test's float inputs
        m64 = mean(vals, f64)
        m32 = mean(vals, f32)
        d = struct.unpack("<Q", struct.pack("<d", float(m64)))[0]
        f = struct.unpack("<I", struct.pack("<f", float(m32)))[0]
        print("        {{%s}, 0x%016Xull, 0x%08Xu}," % (", ".join(v + "f" for v in case), d, f))


if __name__ == "__main__":
    main()
