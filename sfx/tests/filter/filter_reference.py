#!/usr/bin/python3
"""Independent references for the filter tests.

Usage: filter_reference.py MODE INPUT OUTPUT

  biquad   cookbook / scipy designs of biquad set-ups
  cascade  scipy.signal.sosfilt over cascades of sections
  dsd      exact DSD decimator lookup tables from the decimal taps
  exact    cascades over float samples in exact rational arithmetic, every
           step rounded to binary64 and the output to binary32 in a given
           rounding mode (nearest-even or toward zero)

All data is raw little-endian binary, laid out as described per mode.
"""
import math
import os
import sys

import numpy as np

sys.dont_write_bytecode = True  # leave no cache beside the sources
from biquad_cookbook import cookbook_alpha, cookbook_section  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import round_binary  # noqa: E402

PASS = [1.0, 0.0, 0.0, 0.0, 0.0]

# Section kind that serves each filter type id (0..13).
KIND = [14, 1, 1, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13]


def finish(b, a):
    """Normalise, flush subnormals to +0, non-finite -> identity."""
    with np.errstate(all="ignore"):
        a0 = np.float64(a[0])
        c = [np.float64(b[0]) / a0, np.float64(b[1]) / a0, np.float64(b[2]) / a0,
             -np.float64(a[1]) / a0, -np.float64(a[2]) / a0]
    out = []
    for v in c:
        v = float(v)
        if v != 0.0 and abs(v) < sys.float_info.min:
            v = 0.0
        out.append(v)
    if not all(math.isfinite(v) for v in out):
        return PASS
    return out


def design(ftype, freq, wf, width, gain, fs):
    kind = KIND[ftype]
    if kind == 14:
        return PASS
    form = wf if wf in (1, 2) else 0
    f = float(freq)
    if f + 4.0 > fs / 2.0:
        f = fs / 2.0 - 4.0
    q = float(width) if form == 0 else 0.0
    bw = float(width) if form == 1 else 0.0
    slope = float(width) if form == 2 else 0.0
    g = float(gain)
    if form == 2 or kind in (11, 12, 13):
        A = 10.0 ** (g / 40.0)
    else:
        A = 10.0 ** (g / 20.0)

    if kind in (3, 6, 8, 10):
        return butterworth(kind, f, fs, q, bw)

    with np.errstate(all="ignore"):
        w0 = np.float64(2.0 * math.pi) * np.float64(f) / np.float64(fs)
        sn, cs = np.sin(w0), np.cos(w0)
        width = np.float64((q, bw, slope)[form])
        alpha = cookbook_alpha(form, sn, w0, width, A, lib=np)
        b, a = cookbook_section(kind, A, cs, alpha, sqrt=np.sqrt)
    return finish(b, a)


def butterworth(kind, f, fs, q, bw):
    from scipy import signal

    with np.errstate(all="ignore"):
        if kind in (3, 6):
            # Second-order prototype with damping r, bilinear transform
            # prewarped at the corner.
            r = min(max(1.5 - q, 0.0), 1.5) if not math.isnan(q) else 0.0
            wc = 2.0 * fs * math.tan(math.pi * f / fs)
            if kind == 3:
                b, a = signal.bilinear([wc * wc], [1.0, r * wc, wc * wc], fs=fs)
            else:
                b, a = signal.bilinear([1.0, 0.0, 0.0], [1.0, r * wc, wc * wc], fs=fs)
            return finish(list(b), list(a))
        # Band kinds: bandwidth in hertz from octaves or Q.
        if abs(bw) > 1e-8:
            W = (2.0 ** (bw / 2.0) - 2.0 ** (-bw / 2.0)) * f
        elif abs(q) > 1e-8:
            W = f / q
        else:
            return PASS  # zero bandwidth: the design is not finite
        # scipy's peak and notch filters at -3 dB edges are these sections.
        if kind == 8:
            b, a = signal.iirpeak(f, f / W, fs=fs)
        else:
            b, a = signal.iirnotch(f, f / W, fs=fs)
        return finish(list(b), list(a))


def mode_biquad(data):
    rec = np.dtype([("type", "<i4"), ("freq", "<f4"), ("wf", "<i4"), ("width", "<f4"),
                    ("gain", "<f4"), ("fs", "<f8")])
    cases = np.frombuffer(data, dtype=rec)
    out = []
    for c in cases:
        out.extend(design(int(c["type"]), np.float32(c["freq"]), int(c["wf"]),
                          np.float32(c["width"]), np.float32(c["gain"]), float(c["fs"])))
    return np.array(out, dtype="<f8").tobytes()


def mode_cascade(data):
    from scipy import signal

    channels, bands, frames, count = np.frombuffer(data[:16], dtype="<i4")
    pos = 16
    ns = np.frombuffer(data[pos:pos + 4 * count], dtype="<i4")
    pos += 4 * count
    coef = np.frombuffer(data[pos:pos + 8 * channels * bands * 5], dtype="<f8").reshape(
        channels, bands, 5)
    pos += 8 * channels * bands * 5
    state = np.frombuffer(data[pos:pos + 8 * channels * bands * 2], dtype="<f8").reshape(
        channels, bands, 2)
    pos += 8 * channels * bands * 2
    x = np.frombuffer(data[pos:pos + 8 * channels * frames], dtype="<f8").reshape(channels, frames)
    out = []
    for n in ns:
        ys, zs = [], []
        for ch in range(channels):
            c = coef[ch, :n]
            sos = np.column_stack([c[:, 0], c[:, 1], c[:, 2], np.ones(n), -c[:, 3], -c[:, 4]])
            y, zf = signal.sosfilt(sos, x[ch], zi=state[ch, :n].copy())
            ys.append(y)
            zs.append(zf)
        out.append(np.array(ys, dtype="<f8").tobytes())
        out.append(np.array(zs, dtype="<f8").tobytes())
    return b"".join(out)


TAPS = """
0.09950731974056658 0.09562845727714668 0.08819647126516944 0.07782552527068175
0.06534876523171299 0.05172629311427257 0.0379429484910187 0.02490921351762261
0.0133774746265897 0.003883043418804416 -0.003284703416210726 -0.008080250212687497
-0.01067241812471033 -0.01139427235000863 -0.0106813877974587 -0.00900790507876605
-0.006828859761015335 -0.004535184322001496 -0.002425035959059578 -0.0006922187080790708
0.0005700762133516592 0.001353838005269448 0.001713709169690937 0.001742046839472948
0.001545601648013235 0.001226696225277855 0.0008704322683580222 0.000538163620053565
0.000266446345425276 7.002968738383528e-05 -5.279407053811266e-05 -0.0001140625650874684
-0.0001304796361231895 -0.0001189970287491285 -9.396247155265073e-05 -6.577634378272832e-05
-4.07492895872535e-05 -2.17407957554587e-05 -9.163058931391722e-06 -2.017460145032201e-06
1.249721855219005e-06 2.166655190537392e-06 1.930520892991082e-06 1.319400334374195e-06
7.410039764949091e-07 3.423230509967409e-07 1.244182214744588e-07 3.130441005359396e-08
"""


def mode_dsd(_data):
    taps = [float(t) for t in TAPS.split()]
    assert len(taps) == 48
    out = np.zeros((6, 256), dtype="<f4")
    for row in range(6):
        for e in range(256):
            terms = [taps[8 * row + m] * (1.0 if (e >> (7 - m)) & 1 else -1.0) for m in range(8)]
            out[row, e] = np.float32(math.fsum(terms))
    return out.tobytes()


def exact_case(data, pos):
    from fractions import Fraction
    channels, bands, frames, tz = (int(v) for v in np.frombuffer(data[pos:pos + 16], dtype="<i4"))
    pos += 16
    grouped = np.frombuffer(data[pos:pos + 4 * channels], dtype="<i4")
    pos += 4 * channels
    coef = np.frombuffer(data[pos:pos + 8 * channels * bands * 5], dtype="<f8").reshape(
        channels, bands, 5)
    pos += 8 * channels * bands * 5
    state = np.frombuffer(data[pos:pos + 8 * channels * bands * 2], dtype="<f8").reshape(
        channels, bands, 2)
    pos += 8 * channels * bands * 2
    x = np.frombuffer(data[pos:pos + 4 * channels * frames], dtype="<f4").reshape(channels, frames)
    pos += 4 * channels * frames

    def d(v):
        return round_binary(v, 53, -1022, tz)

    ys = np.zeros((channels, frames), dtype="<f4")
    zs = np.zeros((channels, bands, 2), dtype="<f8")
    for ch in range(channels):
        c = [[Fraction(float(v)) for v in coef[ch, k]] for k in range(bands)]
        s = [[Fraction(float(v)) for v in state[ch, k]] for k in range(bands)]
        for i in range(frames):
            u = Fraction(float(x[ch, i]))
            for k in range(bands):
                c0, c1, c2, c3, c4 = c[k]
                y = d(c0 * u + s[k][0])
                if grouped[ch]:
                    s1 = d(c3 * y + d(c1 * u + s[k][1]))
                else:
                    s1 = d(d(c3 * y + d(c1 * u)) + s[k][1])
                s2 = d(c4 * y + d(c2 * u))
                s[k] = [s1, s2]
                u = y
            ys[ch, i] = float(round_binary(u, 24, -126, tz))
        for k in range(bands):
            zs[ch, k] = [float(s[k][0]), float(s[k][1])]
    return pos, ys.tobytes() + zs.tobytes()


def mode_exact(data):
    """A count of cases, then per case: channels, bands, frames, toward-zero
    flag (int32), a grouping flag per channel (int32: 1 for
    s1 = fma(c3, y, fma(c1, u, s2)), 0 for fma(c3, y, c1 u) + s2),
    coefficients [channel][band][5] and states [channel][band][2] (f8),
    samples [channel][frame] (f4). Out per case: samples (f4), states (f8)."""
    (count,) = np.frombuffer(data[:4], dtype="<i4")
    pos = 4
    out = []
    for _ in range(int(count)):
        pos, res = exact_case(data, pos)
        out.append(res)
    return b"".join(out)


def main():
    mode, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        data = f.read()
    result = {"biquad": mode_biquad, "cascade": mode_cascade, "dsd": mode_dsd,
              "exact": mode_exact}[mode](data)
    with open(dst, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
