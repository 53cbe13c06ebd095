#!/usr/bin/env python3
"""Reference measurements of the player's DSP renders (numpy, scipy).

    dsp_reference.py response RATE SOURCE.f32 CHANNELS CASE...
        CASE is "RENDER.f32:PREAMP_DB:FREQ/GAIN,FREQ/GAIN,..." with peaking
        bands of one octave. For each case and band, prints
        "case band freq measured expected": the magnitude (dB) of the
        rendered channel 0 against the source at the analysis bin nearest the
        band centre, and the cascade of the published RBJ cookbook peaking
        filters (bandwidth form) plus the preamp at that bin.
    dsp_reference.py cascade RATE SOURCE.f32 CHANNELS RENDER.f32 PREAMP_DB BAND...
        BAND is "KIND/FREQ/GAIN/Q" with KIND PK, LS or HS. For each band,
        prints "band freq measured expected" as above, the expected value
        from the cookbook's peakingEQ, lowShelf and highShelf filters in
        their Q form, cascaded in the given order, plus the preamp.
    dsp_reference.py peak RATE FILE.f32 CHANNELS
        prints the frequency of the strongest spectral peak of channel 0.
    dsp_reference.py band RATE SOURCE.f32 RENDER.f32 CHANNELS LOW HIGH
        prints the power of the render's channel 0 against the source's
        between LOW and HIGH Hz (Welch estimates), in dB.
"""
import sys

import numpy as np
from scipy import signal


def load(path, channels):
    data = np.fromfile(path, dtype="<f4").astype(np.float64)
    return data[: len(data) // channels * channels].reshape(-1, channels)


def rbj_peaking(f0, gain_db, bw_octaves, fs):
    # Robert Bristow-Johnson, "Cookbook formulae for audio EQ biquad filter
    # coefficients": peakingEQ with the bandwidth in octaves.
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * np.pi * f0 / fs
    alpha = np.sin(w0) * np.sinh(np.log(2.0) / 2.0 * bw_octaves * w0 / np.sin(w0))
    b = np.array([1.0 + alpha * a, -2.0 * np.cos(w0), 1.0 - alpha * a])
    den = np.array([1.0 + alpha / a, -2.0 * np.cos(w0), 1.0 - alpha / a])
    return b / den[0], den / den[0]


def rbj_q_form(kind, f0, gain_db, q, fs):
    # The same cookbook, with alpha = sin(w0) / (2 Q) for all three kinds.
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * np.pi * f0 / fs
    cw, alpha = np.cos(w0), np.sin(w0) / (2.0 * q)
    if kind == "PK":
        b = [1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a]
        den = [1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a]
    elif kind == "LS":
        s = 2.0 * np.sqrt(a) * alpha
        b = [a * ((a + 1) - (a - 1) * cw + s), 2 * a * ((a - 1) - (a + 1) * cw),
             a * ((a + 1) - (a - 1) * cw - s)]
        den = [(a + 1) + (a - 1) * cw + s, -2 * ((a - 1) + (a + 1) * cw),
               (a + 1) + (a - 1) * cw - s]
    elif kind == "HS":
        s = 2.0 * np.sqrt(a) * alpha
        b = [a * ((a + 1) + (a - 1) * cw + s), -2 * a * ((a - 1) + (a + 1) * cw),
             a * ((a + 1) + (a - 1) * cw - s)]
        den = [(a + 1) - (a - 1) * cw + s, 2 * ((a - 1) - (a + 1) * cw),
               (a + 1) - (a - 1) * cw - s]
    else:
        raise ValueError(kind)
    b, den = np.array(b), np.array(den)
    return b / den[0], den / den[0]


def transfer(x, y, fs):
    n = min(len(x), len(y))
    f, pxy = signal.csd(x[:n], y[:n], fs=fs, nperseg=16384)
    _, pxx = signal.welch(x[:n], fs=fs, nperseg=16384)
    return f, 20.0 * np.log10(np.abs(pxy) / pxx)


def cascade(args):
    fs = float(args[0])
    channels = int(args[2])
    x = load(args[1], channels)[:, 0]
    y = load(args[3], channels)[:, 0]
    preamp = float(args[4])
    bands = [(k, float(f0), float(g), float(q))
             for k, f0, g, q in (b.split("/") for b in args[5:])]
    f, measured = transfer(x, y, fs)
    for i, (_, f0, _, _) in enumerate(bands):
        at = int(np.argmin(np.abs(f - f0)))
        h = 10.0 ** (preamp / 20.0)
        for kind, fc, g, q in bands:
            b, a = rbj_q_form(kind, fc, g, q, fs)
            _, hw = signal.freqz(b, a, worN=[f[at]], fs=fs)
            h *= np.abs(hw[0])
        print(i, f[at], measured[at], 20.0 * np.log10(h))


def response(args):
    fs = float(args[0])
    channels = int(args[2])
    x = load(args[1], channels)[:, 0]
    nperseg = 16384
    for k, case in enumerate(args[3:]):
        path, preamp, bands = case.split(":")
        bands = [tuple(float(v) for v in b.split("/")) for b in bands.split(",")]
        y = load(path, channels)[:, 0]
        n = min(len(x), len(y))
        f, pxy = signal.csd(x[:n], y[:n], fs=fs, nperseg=nperseg)
        _, pxx = signal.welch(x[:n], fs=fs, nperseg=nperseg)
        measured = 20.0 * np.log10(np.abs(pxy) / pxx)
        for i, (f0, _) in enumerate(bands):
            at = int(np.argmin(np.abs(f - f0)))
            h = 10.0 ** (float(preamp) / 20.0)
            for fc, g in bands:
                b, a = rbj_peaking(fc, g, 1.0, fs)
                _, hw = signal.freqz(b, a, worN=[f[at]], fs=fs)
                h *= np.abs(hw[0])
            print(k, i, f[at], measured[at], 20.0 * np.log10(h))


def peak(args):
    fs = float(args[0])
    x = load(args[1], int(args[2]))[:, 0]
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    at = int(np.argmax(spectrum))
    # Parabolic interpolation of the log magnitude around the peak bin.
    if 0 < at < len(spectrum) - 1:
        l, c, r = np.log(spectrum[at - 1 : at + 2] + 1e-300)
        at = at + 0.5 * (l - r) / (l - 2 * c + r)
    print(at * fs / len(x))


def band(args):
    fs = float(args[0])
    channels = int(args[3])
    x = load(args[1], channels)[:, 0]
    y = load(args[2], channels)[:, 0]
    n = min(len(x), len(y))
    f, pxx = signal.welch(x[:n], fs=fs, nperseg=4096)
    _, pyy = signal.welch(y[:n], fs=fs, nperseg=4096)
    inside = (f >= float(args[4])) & (f <= float(args[5]))
    print(10.0 * np.log10(np.sum(pyy[inside]) / np.sum(pxx[inside])))


if __name__ == "__main__":
    {"response": response, "cascade": cascade, "peak": peak, "band": band}[sys.argv[1]](
        sys.argv[2:])
