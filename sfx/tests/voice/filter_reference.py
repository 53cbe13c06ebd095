#!/usr/bin/env python3
"""Reference biquads for the filter-utility tests.

Coefficients follow the Audio EQ Cookbook (R. Bristow-Johnson), computed here
with numpy in double precision, with the engine's documented departures:
the frequency is held within 0 and rate/2 - 20 Hz (and never closer than
4 Hz to half the rate), the width is at least 1e-6, the non-shelf kinds
scale their numerator by the gain factor, a normalised coefficient of
subnormal size becomes 0, and a set with a non-finite value becomes the
identity. Magnitude responses come from scipy.signal.freqz.

Usage: filter_reference.py CASE...   with CASE = kind,freq,form,width,gain,rate,stages
Prints one line per case: the five coefficients b0 b1 b2 -a1 -a2 and then
the response in dB at 20, 100, 1000, 5000 and 15000 Hz.
"""
import math
import os
import sys

import numpy as np
from scipy import signal

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "filter"))
from biquad_cookbook import cookbook_alpha, cookbook_section  # noqa: E402

F32 = np.float32
TINY = 2.2250738585072014e-308
FREQS = [20.0, 100.0, 1000.0, 5000.0, 15000.0]


def design(kind, freq, form, width, gain, rate):
    if kind in (2, 5):
        kind -= 1
    f = F32(freq)
    if rate != 0:
        f = min(max(f, F32(0)), F32(rate // 2 - 20))
    w = max(F32(width), F32(1e-6))
    f = float(f)
    w = float(w)
    g = float(F32(gain))
    if f + 4.0 > rate * 0.5:
        f = rate * 0.5 - 4.0
    form = form if form in (1, 2) else 0
    quarter = form == 2 or kind in (11, 12, 13)
    A = 10.0 ** (g / 40.0) if quarter else 10.0 ** (g / 20.0)
    with np.errstate(all="ignore"):
        w0 = 2.0 * math.pi * f / rate if rate else math.inf
        s, c = (math.sin(w0), math.cos(w0)) if math.isfinite(w0) else (math.nan, math.nan)
        alpha = cookbook_alpha(form, s, w0, w, A) if s == s else math.nan
        try:
            b, a = cookbook_section(kind, A, c, alpha)
        except ValueError:
            raise SystemExit("kind %d has no cookbook design" % kind)
        coeffs = [b[0] / a[0], b[1] / a[0], b[2] / a[0], -a[1] / a[0], -a[2] / a[0]]
    coeffs = [0.0 if abs(v) < TINY else v for v in coeffs]
    if not all(math.isfinite(v) for v in coeffs):
        coeffs = [1.0, 0.0, 0.0, 0.0, 0.0]
    return coeffs


def main():
    for case in sys.argv[1:]:
        kind, freq, form, width, gain, rate, stages = case.split(",")
        kind, form, rate, stages = int(kind), int(form), int(rate), int(stages)
        coeffs = design(kind, float(freq), form, float(width), float(gain), rate)
        m = max(stages, 1)
        f = F32(freq)
        top = F32(rate // 2 - 20)
        f = top if f > top else f
        stage = design(kind, float(f), form, float(width), float(F32(gain) / F32(m)), rate)
        b = stage[:3]
        a = [1.0, -stage[3], -stage[4]]
        if rate == 0:
            db = [math.nan] * len(FREQS)
        else:
            _, h = signal.freqz(b, a, worN=FREQS, fs=rate)
            db = [m * 20.0 * math.log10(abs(x)) if abs(x) > 0 else math.nan for x in h]
        print(" ".join("%.17g" % v for v in coeffs + db))


if __name__ == "__main__":
    main()
