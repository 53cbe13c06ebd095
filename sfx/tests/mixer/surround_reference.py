#!/usr/bin/env python3
"""Reference of the crosstalk-cancelling stereo stage, written from its
description and run in round-to-nearest double arithmetic with scipy's
biquad filtering for the band sections.

usage: surround_reference.py rate attenuation delay lo hi in.f64 out.f64 [single]
in.f64 holds interleaved stereo doubles; out.f64 receives the stage output.
With "single", the band (centre and width) and the delay placement are
computed in single precision, as the 32-bit engine build does; the filtering
itself stays in double.
"""
import math
import sys

import numpy as np
from scipy.signal import lfilter

RING = 646


def main():
    rate = int(sys.argv[1])
    att = float(np.float32(sys.argv[2]))
    delay = float(np.float32(sys.argv[3]))
    lo = int(sys.argv[4]) & 0xFFFF
    hi = int(sys.argv[5]) & 0xFFFF
    x = np.fromfile(sys.argv[6], dtype='<f8').reshape(-1, 2)

    single = len(sys.argv) > 8 and sys.argv[8] == 'single'
    if single:
        f = np.float32
        product = f(lo) * f(hi)
        q = f(2.0) * product / ((f(hi) - f(lo)) * (f(hi) - f(lo)))
        c = (q + f(1.0)) / q
        octaves = np.log(np.sqrt(c * c - f(1.0)) + c) * f(1.442695)
        bw = float(octaves) * math.log(2.0)
        fc = float(np.sqrt(product))
    else:
        k = 2.0 * lo * hi / ((hi - lo) ** 2)
        d = (k + 1.0) / k
        bw = math.log(d + math.sqrt(d * d - 1.0))
        fc = math.sqrt(lo * hi)
    f0 = fc if fc + 4.0 <= rate / 2.0 else rate / 2.0 - 4.0
    w0 = 2.0 * math.pi * f0 / rate
    alpha = math.sin(w0) * math.sinh(bw / 2.0 * w0 / math.sin(w0))
    a = [1.0 + alpha, -2.0 * math.cos(w0), 1.0 - alpha]
    bp = [alpha, 0.0, -alpha]
    bs = [1.0, -2.0 * math.cos(w0), 1.0]
    bL = lfilter(bp, a, x[:, 0])
    bR = lfilter(bp, a, x[:, 1])
    nL = lfilter(bs, a, x[:, 0])
    nR = lfilter(bs, a, x[:, 1])

    # Single precision as the stage computes it: the exponent is a float
    # product, the power is correctly rounded to single.
    e = float(np.float32(-0.05) * np.float32(abs(att)))
    g = -float(np.float32(10.0 ** e))
    if single:
        D = np.float32(rate) * (np.float32(1e-6) * np.float32(delay))
        p = -D if D >= 0 else np.float32(0.0)
        while p < 0:
            p = np.float32(p + np.float32(RING))
        read = int(p)
        frac = float(np.float32(p - np.float32(read)))
    else:
        D = rate * (1e-6 * delay)
        p = -D if D >= 0 else 0.0
        while p < 0:
            p += RING
        read = int(p)
        frac = p - read

    ringL = [0.0] * RING
    ringR = [0.0] * RING
    w = 0
    r = read
    cL = cR = 0.0
    out = np.zeros_like(x)
    for i in range(len(x)):
        crossL = cR + bL[i]
        crossR = cL + bR[i]
        ringL[w] = g * crossL
        ringR[w] = g * crossR
        w = (w + 1) % RING
        t0L, t0R = ringL[r], ringR[r]
        r = (r + 1) % RING
        t1L, t1R = ringL[r], ringR[r]
        out[i, 0] = crossL + nL[i]
        out[i, 1] = crossR + nR[i]
        cL = t0L + frac * (t1L - t0L)
        cR = t0R + frac * (t1R - t0R)
    out.astype('<f8').tofile(sys.argv[7])


if __name__ == '__main__':
    main()
