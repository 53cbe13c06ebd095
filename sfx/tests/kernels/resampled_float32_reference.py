#!/usr/bin/env python3
"""Expected values of resampled_float32_test.cpp, computed with exact rationals.

Every step of the 32-bit build's float-source resampling kernels is done on
Fractions and rounded to binary32 directly (never through a double): a
product or a sum is rounded on its own, a fused multiply-add once. Each
canary is printed with the value the kernel would give with its rule
switched off, to show that the canary tells the two apart.

Signs of zero are outside what Fractions hold; their derivation is in the
test's comments.
Run: python3 resampled_float32_reference.py  (prints the values the test holds).
"""
from fractions import Fraction as F
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32  # noqa: E402


def fma(a, b, c):
    return f32(a * b + c)


def mul(a, b):
    return f32(a * b)


def add(a, b):
    return f32(a + b)


def hexf(x):
    """x as a C++ hexadecimal floating literal (x a dyadic rational)."""
    x = F(x)
    if x == 0:
        return "0.0"
    sign = "-" if x < 0 else ""
    a = abs(x)
    e = 0
    while a >= 2:
        a /= 2
        e += 1
    while a < 1:
        a *= 2
        e -= 1
    m = a - 1
    digits = ""
    while m != 0:
        m *= 16
        d = int(m)
        digits += "%x" % d
        m -= d
    return "%s0x1%sp%d" % (sign, ("." + digits) if digits else "", e)


ULP12 = F(1, 2 ** 12)
ULP11 = F(1, 2 ** 11)


def fused_term_canary():
    """One fused term onto -(1 + 2^-11): (1 + 2^-12)^2 - (1 + 2^-11) = 2^-24
    when fused; the rounded product ties to 1 + 2^-11 (even) and cancels."""
    g = 1 + ULP12
    r = 1 + ULP12
    acc = -(1 + ULP11)
    return fma(g, r, acc), add(mul(g, r), acc)


def premix_canary():
    """Per-channel mix-down, one bus channel: M(0,0) x0 rounded, then
    fma(M(0,1), x1, that), x = (1, 1 + 2^-12), M(0,.) = (-(1 + 2^-11), 1 + 2^-12)."""
    x = [F(1), 1 + ULP12]
    m = [-(1 + ULP11), 1 + ULP12]
    acc = mul(m[0], x[0])
    return fma(m[1], x[1], acc), add(mul(m[1], x[1]), acc)


def order_canary():
    """Two source channels spread onto a bus sample of 1: terms 2^-12 x 2^-12
    and -1 x 1, source channel 0 first (1 + 2^-24 ties to 1, then 0), against
    the reverse order (0, then 2^-24)."""
    bus = F(1)
    ascending = fma(F(-1), F(1), fma(ULP12, ULP12, bus))
    descending = fma(ULP12, ULP12, fma(F(-1), F(1), bus))
    return ascending, descending


def zero_row_bus():
    """Six channels on a stereo bus through the gain mode's paired
    mix-down: samples -(c + 1), gains 1.5, row 0 weights 2^-(c+1), row 1 all
    zero. Lane 0 per frame k (sample scaled by k + 1); bus 0 starts at -0."""
    out = []
    for k in range(3):
        x = [-F(c + 1) * (k + 1) for c in range(6)]
        y = [mul(F(3, 2), v) for v in x]
        lane = mul(F(1, 2), y[0])
        for c in range(1, 6):
            lane = add(lane, mul(F(1, 2 ** (c + 1)), y[c]))
        out.append(add(0, lane))
    return out


def main():
    fused, unfused = fused_term_canary()
    print("// fused spread term: %s (unfused %s)" % (hexf(fused), hexf(unfused)))
    fused, unfused = premix_canary()
    print("// per-channel mix-down: %s (unfused %s)" % (hexf(fused), hexf(unfused)))
    ascending, descending = order_canary()
    print("// spread order: %s (descending %s)" % (hexf(ascending), hexf(descending)))
    print("// zero-weight row, bus 0 per frame: %s" % ", ".join(hexf(v) for v in zero_row_bus()))


if __name__ == "__main__":
    main()
