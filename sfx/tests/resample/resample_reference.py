#!/usr/bin/python3
"""Independent references for the resampling and pitch tests (numpy / scipy).

Usage: resample_reference.py MODE IN OUT. Binary little-endian in and out;
each mode documents its layout.
"""
import os
import struct
import sys

import numpy as np

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32  # noqa: E402


def rfft_packed(data):
    # in: records of (int32 n, n doubles). out: per record n doubles in the
    # packed layout a[0] = R[0], a[1] = R[n/2], a[2k] = R[k],
    # a[2k+1] = +sum x sin (the conjugate of numpy's sign).
    out = []
    pos = 0
    while pos < len(data):
        n, = struct.unpack_from('<i', data, pos)
        x = np.frombuffer(data, dtype='<f8', offset=pos + 4, count=n)
        pos += 4 + 8 * n
        s = np.fft.rfft(x)
        a = np.empty(n)
        a[0] = s[0].real
        a[1] = s[n // 2].real
        a[2::2] = s[1:n // 2].real
        a[3::2] = -s[1:n // 2].imag
        out.append(a.astype('<f8').tobytes())
    return b''.join(out)


def response(data):
    # in: records of (int32 tap count, double pass edge, double stop edge,
    # taps), the edges as fractions of the Nyquist frequency of the taps' rate.
    # out: per record three doubles: the lowest and highest pass-band gain in
    # dB relative to the gain at zero frequency, and the highest stop-band gain
    # in dB relative to it.
    out = []
    pos = 0
    while pos < len(data):
        n, = struct.unpack_from('<i', data, pos)
        pass_edge, stop_edge = struct.unpack_from('<dd', data, pos + 4)
        taps = np.frombuffer(data, dtype='<f8', offset=pos + 20, count=n)
        pos += 20 + 8 * n
        size = 1 << 18
        while size < 64 * n:
            size <<= 1
        h = np.abs(np.fft.rfft(taps, size))
        f = np.arange(h.size) / (h.size - 1)
        db = 20 * np.log10(np.maximum(h / h[0], 1e-300))
        out += [db[f <= pass_edge].min(), db[f <= pass_edge].max(), db[f >= stop_edge].max()]
    return np.array(out, dtype='<f8').tobytes()


def records(data):
    # The records of (double rate, double frequency, int32 count, samples as
    # doubles), one after the other.
    pos = 0
    while pos < len(data):
        rate, f = struct.unpack_from('<dd', data, pos)
        n, = struct.unpack_from('<i', data, pos + 16)
        x = np.frombuffer(data, dtype='<f8', offset=pos + 20, count=n)
        pos += 20 + 8 * n
        yield rate, f, x


def fit_at(rate, f, x):
    # Least-squares fit of a sine, a cosine and a constant at frequency f:
    # f, the amplitude, the phase (of sin) and the residual's SNR in dB.
    t = np.arange(x.size) / rate
    w = 2 * np.pi * f * t
    design = np.column_stack([np.sin(w), np.cos(w), np.ones(x.size)])
    coef, *_ = np.linalg.lstsq(design, x, rcond=None)
    model = design @ coef
    r = model - x
    snr = 10 * np.log10(np.sum(model ** 2) / max(np.sum(r ** 2), 1e-300))
    return [f, np.hypot(coef[0], coef[1]), np.arctan2(coef[1], coef[0]), snr]


def fit_one(rate, f0, x):
    n = x.size
    # The peak of the zero-padded, Hann-windowed spectrum near the expected
    # frequency, refined by a parabola through the log magnitudes around it.
    size = 1 << 18
    while size < 4 * n:
        size <<= 1
    spectrum = np.abs(np.fft.rfft(x * np.hanning(n), size))
    freqs = np.arange(spectrum.size) * rate / size
    lo, hi = np.searchsorted(freqs, [f0 * 0.8, f0 * 1.2])
    i = lo + int(np.argmax(spectrum[lo:hi]))
    a, b, c = np.log(spectrum[i - 1:i + 2])
    f = (i + 0.5 * (a - c) / (a - 2 * b + c)) * rate / size
    return fit_at(rate, f, x)


def sine_fixed(data):
    # As sine_fit, but at exactly the given frequency (a linear fit); the
    # first value returned is that frequency.
    out = []
    for rate, f, x in records(data):
        out += fit_at(rate, f, x)
    return np.array(out, dtype='<f8').tobytes()


def sine_fit(data):
    # in: records of (double rate, double approximate frequency, int32 count,
    # samples as doubles). out: per record four doubles: the fitted frequency,
    # amplitude, phase (of sin) and the residual's SNR in dB.
    out = []
    for rate, f0, x in records(data):
        out += fit_one(rate, f0, x)
    return np.array(out, dtype='<f8').tobytes()


def convolve(data):
    # in: int32 signal count, int32 tap count, signal, taps (doubles).
    # out: the full linear convolution (doubles).
    n, k = struct.unpack_from('<ii', data, 0)
    x = np.frombuffer(data, dtype='<f8', offset=8, count=n)
    h = np.frombuffer(data, dtype='<f8', offset=8 + 8 * n, count=k)
    return np.convolve(x, h).astype('<f8').tobytes()


def interp_exact(data, single):
    """The fractional-delay interpolator from its bank, every step of its
    arithmetic rounded as the engine's loops round it.

    in: int32 L, P, input count n, output count wanted m; double input rate,
    output rate, start fraction; the bank ((P + 1) rows of L taps of c0, c1,
    c2) and n inputs, float32 when single, else float64.
    out: m outputs (float32 when single, else float64). The step is the rate
    quotient in units of 2^-64 rounded up, the start phase the start
    fraction in those units rounded down; output k lies at the start phase
    plus k steps (an integer, never accumulated): w its whole samples, f its
    fraction. Its bank row is trunc(f P) and its place x in the row the
    fraction of f P to 24 bits (single) or 52 bits, truncated. Single: the
    weights are the fused c0 + (c1 + c2 x) x and the output is the product
    for tap 0, then fused multiply-adds in tap order. Else: the weights are
    c0 + x (c1 + x c2), unfused, and the output is the sum of the products
    of the even taps in tap order plus that of the odd taps. The inputs are
    w - (L/2 - 1) .. w + L/2 (zeros before the first input).
    """
    from fractions import Fraction
    from exact_binary import f64
    L, P, n, m = struct.unpack_from('<iiii', data, 0)
    rate_in, rate_out, start = struct.unpack_from('<ddd', data, 16)
    pos = 40
    kind, size = ('<f4', 4) if single else ('<f8', 8)
    bank = np.frombuffer(data, kind, (P + 1) * L * 3, pos).reshape(P + 1, L, 3)
    pos += size * (P + 1) * L * 3
    x = [Fraction(float(v)) for v in np.frombuffer(data, kind, n, pos)]
    rows = [[tuple(Fraction(float(v)) for v in bank[r, t]) for t in range(L)]
            for r in range(P + 1)]
    unit = 1 << 64
    quotient = Fraction(rate_in) / Fraction(rate_out) * unit
    step = -(-quotient.numerator // quotient.denominator)
    phase = Fraction(start) * unit
    phase = phase.numerator // phase.denominator
    rnd = f32 if single else f64
    half = L // 2
    out = []
    for k in range(m):
        w, f = divmod(phase + k * step, unit)
        row, rest = divmod(f * P, unit)
        q = Fraction(rest >> 40, 1 << 24) if single else Fraction(rest >> 12, 1 << 52)
        taps = []
        for t in range(L):
            c0, c1, c2 = rows[row][t]
            if single:
                weight = f32(f32(c2 * q + c1) * q + c0)
            else:
                weight = f64(c0 + f64(q * f64(c1 + f64(q * c2))))
            i = w - (half - 1) + t
            taps.append((weight, x[i] if 0 <= i < n else Fraction(0)))
        if single:
            acc = None
            for weight, s in taps:
                acc = f32(weight * s) if acc is None else f32(weight * s + acc)
        else:
            sums = []
            for parity in (0, 1):
                acc = None
                for weight, s in taps[parity::2]:
                    p = f64(weight * s)
                    acc = p if acc is None else f64(acc + p)
                sums.append(acc)
            acc = f64(sums[0] + sums[1])
        out.append(float(acc))
    return np.array(out, dtype=kind).tobytes()


def interp_single(data):
    return interp_exact(data, True)


def interp_double(data):
    return interp_exact(data, False)


def lowpass_single(data):
    """The single-precision low-pass recursion with every multiply-and-add
    fused: o = b0 x + z1; z1 = (b1 x + z2) + d1 o; z2 = b2 x + d2 o (the
    product b2 x rounded first).

    in: int32 count; float32 b0, b1, b2, d1, d2; count float32 inputs.
    out: count float32 outputs."""
    from fractions import Fraction
    (n,) = struct.unpack_from('<i', data, 0)
    b0, b1, b2, d1, d2 = (Fraction(float(v)) for v in np.frombuffer(data, '<f4', 5, 4))
    x = [Fraction(float(v)) for v in np.frombuffer(data, '<f4', n, 24)]
    z1 = z2 = Fraction(0)
    out = []
    for v in x:
        o = f32(b0 * v + z1)
        z1 = f32(d1 * o + f32(b1 * v + z2))
        z2 = f32(d2 * o + f32(b2 * v))
        out.append(float(o))
    return np.array(out, dtype='<f4').tobytes()


def lowpass_design(data):
    """The DSD converter's channel low-pass design: cut-off F held 4 Hz below
    half the rate R, w0 = 2 pi F / R, alpha = sin w0 x 0.7071067932881648,
    the cookbook low-pass terms in double (amplitude 1), then b0/a0, b1/a0,
    b2/a0, -a1/a0 and -a2/a0 each rounded to binary32.

    in: records of (double rate, double cut-off).
    out: per record five float32 (b0, b1, b2, d1, d2)."""
    import math
    from fractions import Fraction
    out = []
    for pos in range(0, len(data), 16):
        rate, f = struct.unpack_from('<dd', data, pos)
        if f + 4.0 > 0.5 * rate:
            f = 0.5 * rate - 4.0
        w0 = 6.283185307179586 * f / rate
        s, c = math.sin(w0), math.cos(w0)
        alpha = s * 0.7071067932881648
        a0, a1, a2 = 1.0 + alpha, -2.0 * c, 1.0 - alpha
        b1 = 1.0 - c
        b0 = b1 / 2.0
        out += [float(f32(Fraction(v / a0))) for v in (b0, b1, b0, -a1, -a2)]
    return np.array(out, dtype='<f4').tobytes()


MODES = {'rfft': rfft_packed, 'response': response, 'sinefit': sine_fit, 'sinefixed': sine_fixed,
         'convolve': convolve, 'interpsingle': interp_single, 'interpdouble': interp_double,
         'lowpasssingle': lowpass_single, 'lowpassdesign': lowpass_design}

if __name__ == '__main__':
    mode, src, dst = sys.argv[1:4]
    with open(src, 'rb') as f:
        payload = f.read()
    result = MODES[mode](payload)
    with open(dst, 'wb') as f:
        f.write(result)
