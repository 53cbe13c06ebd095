#!/usr/bin/env python3
"""Reference measurements of the stereo stages' renders (numpy, scipy).

    stereo_reference.py lag RATE FILE.f32
        prints the lag in samples (parabolic peak of the cross-correlation)
        of channel 1 behind channel 0.
    stereo_reference.py level FILE.f32 CHANNEL
        prints the level of CHANNEL against channel 0 in dB (RMS ratio).
    stereo_reference.py transfer RATE SOURCE.f32 RENDER.f32 REFERENCE.f32 CHANNEL LOW HIGH
        prints the largest difference in dB, between LOW and HIGH Hz, of
        the H1 transfer source -> render and source -> reference (Welch
        estimates) on CHANNEL.
"""
import sys

import numpy as np
from scipy import signal


def load(path):
    data = np.fromfile(path, dtype="<f4").astype(np.float64)
    return data[: len(data) // 2 * 2].reshape(-1, 2)


def lag(rate, path):
    s = load(path)
    a, b = s[:, 0], s[:, 1]
    c = signal.correlate(b, a, mode="full", method="fft")
    lags = signal.correlation_lags(len(b), len(a), mode="full")
    i = int(np.argmax(c))
    y0, y1, y2 = c[i - 1], c[i], c[i + 1]
    shift = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) if (y0 - 2 * y1 + y2) != 0 else 0.0
    return lags[i] + shift


def level(path, channel):
    s = load(path)
    return 20 * np.log10(np.sqrt(np.mean(s[:, channel] ** 2)) / np.sqrt(np.mean(s[:, 0] ** 2)))


def h1(rate, x, y):
    f, pxy = signal.csd(x, y, fs=rate, nperseg=8192)
    _, pxx = signal.welch(x, fs=rate, nperseg=8192)
    return f, 20 * np.log10(np.abs(pxy / pxx))


def transfer(rate, source, render, reference, channel, low, high):
    x = load(source)[:, channel]
    y = load(render)[:, channel]
    r = load(reference)[:, channel]
    n = min(len(x), len(y), len(r))
    f, hy = h1(rate, x[:n], y[:n])
    _, hr = h1(rate, x[:n], r[:n])
    band = (f >= low) & (f <= high)
    return float(np.max(np.abs(hy[band] - hr[band])))


def main(argv):
    if argv[1] == "lag":
        print("%.4f" % lag(float(argv[2]), argv[3]))
    elif argv[1] == "level":
        print("%.4f" % level(argv[2], int(argv[3])))
    elif argv[1] == "transfer":
        print("%.4f" % transfer(float(argv[2]), argv[3], argv[4], argv[5], int(argv[6]),
                                float(argv[7]), float(argv[8])))
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
