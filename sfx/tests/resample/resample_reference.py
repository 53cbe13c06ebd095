#!/usr/bin/python3
"""Independent references for the resampling and pitch tests (numpy / scipy).

Usage: resample_reference.py MODE IN OUT. Binary little-endian in and out;
each mode documents its layout.
"""
import struct
import sys

import numpy as np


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
    # in: int32 tap count, double pass edge, double stop edge (both as
    # fractions of the Nyquist frequency of the taps' rate), taps.
    # out: doubles: min and max pass-band gain in dB relative to the gain at
    # zero frequency, and the highest stop-band gain in dB relative to it.
    n, = struct.unpack_from('<i', data, 0)
    pass_edge, stop_edge = struct.unpack_from('<dd', data, 4)
    taps = np.frombuffer(data, dtype='<f8', offset=20, count=n)
    size = 1 << 21
    while size < 8 * n:
        size <<= 1
    h = np.abs(np.fft.rfft(taps, size))
    f = np.arange(h.size) / (h.size - 1)
    db = 20 * np.log10(np.maximum(h / h[0], 1e-300))
    passband = db[f <= pass_edge]
    stopband = db[f >= stop_edge]
    return np.array([passband.min(), passband.max(), stopband.max()], dtype='<f8').tobytes()


def sine_fit(data):
    # in: double rate, double approximate frequency, int32 count, samples (doubles).
    # out: doubles: fitted frequency, amplitude, phase (of sin), residual SNR dB.
    from scipy.optimize import least_squares
    rate, f0 = struct.unpack_from('<dd', data, 0)
    n, = struct.unpack_from('<i', data, 16)
    x = np.frombuffer(data, dtype='<f8', offset=20, count=n)
    t = np.arange(n) / rate
    # Coarse peak of the windowed spectrum near the expected frequency.
    size = 1 << max(20, int(np.ceil(np.log2(n))) + 3)
    spec = np.abs(np.fft.rfft(x * np.hanning(n), size))
    freqs = np.arange(spec.size) * rate / size
    band = (freqs > f0 * 0.8) & (freqs < f0 * 1.2)
    f_start = freqs[band][np.argmax(spec[band])]

    def design(f):
        return np.column_stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t), np.ones(n)])

    def resid(p):
        coef, *_ = np.linalg.lstsq(design(p[0]), x, rcond=None)
        return design(p[0]) @ coef - x

    fit = least_squares(resid, [f_start], x_scale=[rate / n], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    f = fit.x[0]
    coef, *_ = np.linalg.lstsq(design(f), x, rcond=None)
    amp = np.hypot(coef[0], coef[1])
    phase = np.arctan2(coef[1], coef[0])
    r = design(f) @ coef - x
    snr = 10 * np.log10(np.sum((design(f) @ coef) ** 2) / max(np.sum(r ** 2), 1e-300))
    return np.array([f, amp, phase, snr], dtype='<f8').tobytes()


def convolve(data):
    # in: int32 signal count, int32 tap count, signal, taps (doubles).
    # out: the full linear convolution (doubles).
    n, k = struct.unpack_from('<ii', data, 0)
    x = np.frombuffer(data, dtype='<f8', offset=8, count=n)
    h = np.frombuffer(data, dtype='<f8', offset=8 + 8 * n, count=k)
    return np.convolve(x, h).astype('<f8').tobytes()


MODES = {'rfft': rfft_packed, 'response': response, 'sinefit': sine_fit, 'convolve': convolve}

if __name__ == '__main__':
    mode, src, dst = sys.argv[1:4]
    with open(src, 'rb') as f:
        payload = f.read()
    result = MODES[mode](payload)
    with open(dst, 'wb') as f:
        f.write(result)
