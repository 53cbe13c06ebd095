#!/usr/bin/env python3
"""Expected values of the 32-bit build's precision rows in
output_convert_test.cpp: exact rationals rounded to binary32 or binary64
directly, toward zero as the output stage runs (round to nearest for the
constants, which the compiler rounds). Prints the C++ rows.
"""
from fractions import Fraction as F
import math
import struct


def round_binary(x, mantissa_bits, toward_zero):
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
    if not toward_zero and (r > F(1, 2) or (r == F(1, 2) and n % 2 == 1)):
        n += 1
    return sign * n * F(2) ** (e - (mantissa_bits - 1))


def n32(x):
    return round_binary(x, 24, False)


def z32(x):
    return round_binary(x, 24, True)


def z64(x):
    return round_binary(x, 53, True)


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


def lcg(v):
    v = (v * 196314165 + 907633515) & 0xFFFFFFFF
    return v


def signed(v):
    return v - (1 << 32) if v & 0x80000000 else v


def first_dither():
    a, b = lcg(22222), lcg(5555555)
    return (signed(a) >> 18) + (signed(b) >> 18) - 0


def main():
    g = n32(F("1.000001"))             # the float gain 0x3F800008
    x = n32(F("0.7"))                  # 0x3F333333
    edge = n32(F(1638399, 100) / 32768)  # just below 16384 / 32768
    print("gain 0x%08X x 0x%08X edge 0x%08X" % (bits32(g), bits32(x), bits32(edge)))
    tol = n32(F(1, 10 ** 6))
    print("gain counts as one:", abs(g - 1) <= tol * g)
    # Float 32, two channels: always multiplied, toward zero.
    print("f32 stereo: 0x%08X" % bits32(z32(x * g)))
    # Integer 16: factor g x 32768 in float (exact), product in float.
    f16 = z32(g * 32768)
    print("s16 edge: %d (unmultiplied %d)" % (math.trunc(z32(edge * f16)),
                                              math.trunc(z32(edge * 32768))))
    # Integer 32: factor and product in double.
    f32 = z64(g * 2 ** 31)
    print("s32 x: %d (float product %d)" % (math.trunc(z64(x * f32)), math.trunc(z32(x * f32))))
    # Plain dither, first draw: d = float(r) x float(1/32767) in float.
    r = first_dither()
    c = n32(F("3.0518509e-5"))
    d = z32(r * c)
    print("first draw %d, d = 0x%08X" % (r, bits32(d)))
    # 16-bit at gain 1: v + d in float crosses 16384 (16383 without dither).
    near = n32(F(1638395, 100) / 32768)
    v16 = z32(near * 32768)
    print("s16 near 0x%08X: %d with dither, %d without" % (bits32(near), math.trunc(z32(v16 + d)),
                                                           math.trunc(v16)))
    v32 = z64(x * f32)
    print("s32 dither: %d (float sum %d)" % (math.trunc(z64(v32 + d)), math.trunc(z32(v32 + d))))
    # Float unity test of a float 64 output, one channel.
    g2 = n32(F("1.000002"))
    print("f64 mono x 1.000002: 0x%08X" % bits32(z32(x * g2)))


if __name__ == "__main__":
    main()
