#!/usr/bin/env python3
"""Expected mono-fold means of audio_render_test.cpp: the sum in channel
order times 1 / channels, rounded to nearest at each step, in double for the
64-bit build and in binary32 (with the float nearest 1 / channels) for the
32-bit build. The inputs are floats, so both builds start from the same
values. Prints the C++ rows.
"""
from fractions import Fraction as F
import struct


def round_binary(x, mantissa_bits):
    x = F(x)
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    q = a / F(2) ** (e - (mantissa_bits - 1))
    n = q.numerator // q.denominator
    r = q - n
    if r > F(1, 2) or (r == F(1, 2) and n % 2 == 1):
        n += 1
    return sign * n * F(2) ** (e - (mantissa_bits - 1))


def f32(x):
    return round_binary(x, 24)


def f64(x):
    return round_binary(x, 53)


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
