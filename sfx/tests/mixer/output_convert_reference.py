#!/usr/bin/env python3
"""Expected values of the 32-bit build's precision rows in
output_convert_test.cpp: exact rationals rounded to binary32 or binary64
directly, toward zero as the output stage runs (round to nearest for the
constants, which the compiler rounds). Prints the C++ rows.
"""
from fractions import Fraction as F
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32 as n32, z32, z64  # noqa: E402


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
    lanes_case()


def lanes_case():
    """Stereo 16-bit, plain dither, three frames of 16384.5 / 32768 at gain 1:
    frames 0 and 1 take lanes 0 to 3 in sample order, frame 2 the scalar
    generator (left, right)."""
    lane_a = [22222 + k for k in range(4)]
    lane_b = [5555555 + k for k in range(4)]
    lane_prev = [0] * 4
    scalar = [22222, 5555555, 0]

    def draw_lane(k):
        lane_a[k], lane_b[k] = lcg(lane_a[k]), lcg(lane_b[k])
        r = (signed(lane_a[k]) >> 18) + (signed(lane_b[k]) >> 18)
        d = r - lane_prev[k]
        lane_prev[k] = r
        return d

    def draw_scalar():
        scalar[0], scalar[1] = lcg(scalar[0]), lcg(scalar[1])
        r = (signed(scalar[0]) >> 18) + (signed(scalar[1]) >> 18)
        d = r - scalar[2]
        scalar[2] = r
        return d

    c = n32(F("3.0518509e-5"))
    v = z32(n32(F(327689, 20 * 32768)) * 32768)  # 16384.45 in output units
    out = []
    for d in [draw_lane(0), draw_lane(1), draw_lane(2), draw_lane(3), draw_scalar(),
              draw_scalar()]:
        out.append(math.trunc(z32(v + z32(d * c))))
    print("lanes: input bits 0x%08X" % bits32(n32(F(327689, 20 * 32768))))
    print("lanes: out", out)
    print("lanes: laneA", [hex(x) for x in lane_a], "laneB", [hex(x) for x in lane_b])
    print("lanes: lanePrev", lane_prev, "scalar", scalar)


if __name__ == "__main__":
    main()
