#!/usr/bin/env python3
"""Expected lanes of resampled_int3232_test.cpp, computed with exact rationals.

The 32-bit integer family on the paired resampler: five source frames of S
channels are staged (three as a whole block, two as pending input), and the
table holds the two lanes of every frame in both engine builds. Every step
(conversion, gain, the biquad step of the filter modes) is done on Fractions
and rounded to the build's format directly (binary32 by its own rounding,
never through a double), so the table does not lean on the code it checks.

Which source channel a lane carries:
  - the 32-bit build, a source at least as wide as the bus: lane 0 carries
    channel 0 and lane 1 channel 1; further channels are skipped;
  - otherwise (the 64-bit build, or a source narrower than the bus): channel
    c is written into lane c mod 2 in ascending order, so each lane keeps the
    last channel of its parity.

It also prints the filter example of the test's filter case.

Run: python3 resampled_int3232_reference.py  (prints the C++ rows).
"""
from fractions import Fraction as F
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32, f64  # noqa: E402

FRAMES = 5
# The filter of the filter modes, the same for every channel:
# b0 b1 b2 f1 f2 and the states s1 s2.
FILTER = (F(1), F(0), F(1, 1024), F(0), F(0), F(0), F(0))
ROUNDING_GAINS = [f32(F(d)) for d in ("0.1", "-0.3", "0.7", "1.9", "-0.45", "0.013")]
EXACT_GAINS = [F(1, 2), F(-2), F(1, 4), F(4), F(-1, 8), F(8)]

# (S, B, path, mode, gains): mode bit 1 gain, bit 2 filter.
ROWS = [
    (3, 2, "PairedWide", 0, None),
    (6, 2, "PairedWide", 0, None),
    (6, 2, "PairedWide", 1, ROUNDING_GAINS),
    (6, 2, "PairedWide", 2, None),
    (3, 2, "PairedWide", 3, EXACT_GAINS),
    (3, 4, "PairedNarrow", 1, ROUNDING_GAINS),
]


def sample(c, i):
    """The upper 24 bits of source channel c in frame i (the test stores it
    shifted left by 8)."""
    v = (c + 1) * 1000003 + i * 77777
    return -v if (c + i) % 2 else v


def fma(r, a, b, c):
    return r(a * b + c)


def channel_values(c, mode, gains, r):
    """The staged values of channel c, frame after frame, rounded by r."""
    b0, b1, b2, f1, f2, s1, s2 = FILTER
    out = []
    for i in range(FRAMES):
        v = F(sample(c, i))
        x = r(v * r(gains[c] * F(1, 2**23))) if mode & 1 else v * F(1, 2**23)
        if mode & 2:
            y = fma(r, b0, x, s1)
            n1 = r(fma(r, f1, y, r(b1 * x)) + s2)
            s2 = fma(r, f2, y, r(b2 * x))
            s1 = n1
            x = y
        out.append(x)
    return out


def lanes(S, B, mode, gains, narrow_build):
    r = f32 if narrow_build else f64
    values = [channel_values(c, mode, gains, r) for c in range(S)]
    if narrow_build and S >= B:
        carried = [0, 1]
    else:
        carried = [max(c for c in range(S) if c % 2 == lane) for lane in (0, 1)]
    return [[values[carried[lane]][i] for lane in (0, 1)] for i in range(FRAMES)]


def literal(x):
    """A C++ hexadecimal floating literal of the exact value."""
    mantissa, exponent = float(x).hex().split("p")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}p{exponent}"


def filter_example():
    """Five frames of the sample 2^30 (x = 0.5) through b0 0.5, b1 0.25,
    b2 0.125, f1 0.5, f2 -0.25 from zero state: the filtered values and the
    states after the last frame. Every step is exact in either format, so
    the values hold in both builds."""
    b0, b1, b2, f1, f2 = F(1, 2), F(1, 4), F(1, 8), F(1, 2), F(-1, 4)
    s1 = s2 = F(0)
    x = F(2**30 >> 8, 2**23)
    ys = []
    for _ in range(FRAMES):
        y = f32(b0 * x + s1)
        n1 = f32(f32(f1 * y + f32(b1 * x)) + s2)
        s2 = f32(f2 * y + f32(b2 * x))
        s1 = n1
        ys.append(y)
    return ys, (s1, s2)


def main():
    ys, states = filter_example()
    print("// filter example: y " + ", ".join(literal(y) for y in ys) +
          "; s1 s2 " + ", ".join(literal(z) for z in states))
    for S, B, path, mode, gains in ROWS:
        g = gains[:S] if gains else [F(1)] * S
        shown = ", ".join(literal(x) for x in g) if gains else ""
        print(f"    {{{{{S}, {B}, P::{path}, {mode}}}, {{{shown}}},")
        for narrow_build in (True, False):
            frames = lanes(S, B, mode, g, narrow_build)
            body = ", ".join("{" + ", ".join(literal(x) for x in f) + "}" for f in frames)
            print(f"     {{{body}}}" + ("," if narrow_build else "},"))


if __name__ == "__main__":
    main()
