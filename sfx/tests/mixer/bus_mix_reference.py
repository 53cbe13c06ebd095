#!/usr/bin/env python3
"""Expected values of the precision tests in bus_mix_test.cpp.

Every floating-point operation of the routine under test is done on exact
rationals and rounded to the build's format directly (binary32 or binary64,
ties to even); binary32 is never reached through a double. Prints the C++
rows that the test holds.
"""
from fractions import Fraction as F
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32, f64  # noqa: E402


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


def bits64(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def predict64(y):
    # -y0 + 6y1 - 15y2 + 20y3 - 15y4 + 6y5, left to right, products rounded.
    r = f64(-y[0] + f64(6 * y[1]))
    r = f64(r - f64(15 * y[2]))
    r = f64(r + f64(20 * y[3]))
    r = f64(r - f64(15 * y[4]))
    return f64(r + f64(6 * y[5]))


def predict32(y):
    r = f32
    d0, d1, d2 = r(y[0] - y[5]), r(y[1] - y[4]), r(y[2] - y[3])
    e0, e1, e2 = r(y[0] + y[5]), r(y[1] + y[4]), r(y[2] + y[3])

    def lin(a, ka, b, kb, c, kc, nega):
        # (+-(a x ka) + b x kb) +- c x kc, each constant the nearest float,
        # signs folded into the constants kb and kc.
        t = r(a * r(ka))
        if nega:
            t = -t
        t = r(t + r(b * r(kb)))
        return r(t + r(c * r(kc)))

    c5 = lin(d0, F(1, 120), d1, F(1, 24), d2, F(-1, 12), True)
    c4 = lin(e0, F(1, 48), e1, F(-1, 16), e2, F(1, 24), False)
    c3 = lin(d0, F(1, 48), d1, F(-13, 48), d2, F(17, 24), False)
    c2 = lin(e0, F(5, 96), e1, F(13, 32), e2, F(-17, 48), True)
    c1 = lin(d0, F(3, 640), d1, F(25, 384), d2, F(-75, 64), True)
    c0 = lin(e0, F(3, 256), e1, F(-25, 256), e2, F(75, 128), False)
    x = F(7, 2)
    p = c5
    for c in (c4, c3, c2, c1, c0):
        p = r(r(p * x) + c)
    return p


PREDICT = [
    ("line", [F(k) for k in range(6)]),
    ("ramp", [F(k, 1024) for k in range(474, 480)]),
    ("curve", [F(3, 8), F(-13, 16), F(77, 128), F(7, 32), F(-29, 32), F(71, 128)]),
]

SOURCE = [F(5, 16), F(-23, 32), F(35, 64), F(57, 64), F(-29, 128), F(9, 128), F(85, 128),
          F(-57, 128)]


def interpolate(rnd, fused):
    """32000 into 48000 over SOURCE, from a fresh job, until the input ends."""
    step = math.trunc(rnd(rnd(F(32000) * 2 ** 44) / 48000))
    out = []
    pos, frac = 0, 0
    while pos + 1 < len(SOURCE):
        t = rnd(F(frac)) * F(1, 2 ** 44)
        a, b = SOURCE[pos], SOURCE[pos + 1]
        if fused:
            y = rnd(a + t * rnd(b - a))
        else:
            y = rnd(a + rnd(t * rnd(b - a)))
        out.append(y)
        frac += step & (2 ** 44 - 1)
        pos += (step >> 44) + (frac >> 44)
        frac &= 2 ** 44 - 1
    return out


def mode(small, large, rnd, tol):
    r = rnd(F(large) / small)
    f = r - math.floor(r)
    return 2 if f > tol and abs(f - F(1, 2)) > tol else 1


COEFFICIENTS = [("b0", "0.3"), ("b1", "-0.2"), ("b2", "0.1"), ("f1", "0.55"), ("f2", "-0.25")]
FILTER_INPUT = [F(1, 2), F(-3, 4), F(5, 8), F(1, 16), F(-7, 8), F(3, 32)]


def filtered(rnd, coefficient):
    """Transposed direct form II over FILTER_INPUT from zero state:
    y = b0 x + s1; s1 = f1 y + b1 x + s2; s2 = f2 y + b2 x, unfused."""
    c = {k: coefficient(F(v)) for k, v in COEFFICIENTS}
    s1 = s2 = F(0)
    out = []
    for x in FILTER_INPUT:
        y = rnd(rnd(c["b0"] * x) + s1)
        n1 = rnd(rnd(rnd(c["f1"] * y) + rnd(c["b1"] * x)) + s2)
        s2 = rnd(rnd(c["f2"] * y) + rnd(c["b2"] * x))
        s1 = n1
        out.append(y)
    return out


def main():
    print("// Prediction: {name, 64-bit bits, 32-bit bits}")
    for name, y in PREDICT:
        print('        {"%s", 0x%016Xull, 0x%08Xu},' % (name, bits64(predict64(y)),
                                                       bits32(predict32(y))))
    print("// Interpolation 32000 -> 48000: {64-bit bits, 32-bit bits}")
    a = interpolate(f64, False)
    b = interpolate(f32, True)
    for x, y in zip(a, b):
        print("        {0x%016Xull, 0x%08Xu}," % (bits64(x), bits32(y)))
    print("// Filter: {64-bit bits, 32-bit bits} (32-bit: the double coefficients as floats)")
    a = filtered(f64, f64)
    b = filtered(f32, lambda v: f32(f64(v)))
    for x, y in zip(a, b):
        print("        {0x%016Xull, 0x%08Xu}," % (bits64(x), bits32(y)))
    print("// Modes: {from, to, 64-bit mode, 32-bit mode}")
    for small, large in [(1000000, 2000001), (1000000, 2500001), (1000000, 2000003),
                         (1000000, 1000001)]:
        tol64 = f64(F(1, 10 ** 8))
        tol32 = f32(F(1, 10 ** 6))
        print("        {%d, %d, %d, %d}," % (small, large, mode(small, large, f64, tol64),
                                            mode(small, large, f32, tol32)))


if __name__ == "__main__":
    main()
