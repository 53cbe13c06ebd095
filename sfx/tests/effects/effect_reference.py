#!/usr/bin/python3
"""Independent references for the effect tests (numpy / scipy).

Usage: effect_reference.py INPUT OUTPUT

INPUT holds jobs one after the other, each a line of JSON {"mode", "count",
...} followed by `count` raw little-endian float64 samples; OUTPUT receives
for each job its value count (little-endian uint64) and its float64 values.
Modes:

  bands    cascade of audio-EQ-cookbook biquads built from band records
           {fs, records: [[kind, freq, form, width, gain], ...]}; records that
           describe no filter are skipped, kind 0 is the identity
  bandsets one band list per channel: {fs, frames, sets: [records, ...]},
           channels concatenated in the input and in the output
  lfilter  sum of filters: {filters: [{b, a, gain}], dry}: out = dry*x +
           sum(gain * lfilter(b, a, x))
  butter   {order, fc, btype, fs}: scipy.signal.butter as sections, sosfilt
  butter_response  {order, fc, btype, fs, freqs}: 20 log10 |H| at the freqs
  ringmod  {fs, fc, inc, waveform}: cookbook high-pass times a table oscillator
  phaser   {coef, stages, feedback, wet, dry}: all-pass chain with feedback
  echo     {d1, d2, feedback, damp, ga, gb}: two damped combs in series;
           output is the left signal then the right signal
"""
import json
import math
import os
import sys

import numpy as np
from scipy import signal

# The cookbook sections live beside the filter tests' reference script; no
# cache is left beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "filter"))
from biquad_cookbook import cookbook_alpha, cookbook_section  # noqa: E402


def f32(v):
    return float(np.float32(v))


def valid_band(kind, freq, width, gain):
    small = f32(1e-6)
    if kind in (11, 12, 13):
        ok = abs(f32(gain)) > small
    else:
        ok = kind != 0
    return ok and abs(f32(freq)) > small and abs(f32(width)) > small


def cookbook(kind, freq, form, width, gain, fs):
    """Numerator and denominator of one cookbook section."""
    if kind == 0:
        return [1.0, 0.0, 0.0], [1.0, 0.0, 0.0]
    width = f32(width)
    if not width >= f32(1e-6):
        width = f32(1e-6)
    f = f32(freq)
    top = (int(fs) // 2 - 20) & 0xFFFFFFFF
    f = min(max(f, 0.0), f32(top))
    if f + 4.0 > fs / 2.0:
        f = fs / 2.0 - 4.0
    form = form if form in (1, 2) else 0
    quarter = form == 2 or kind in (11, 12, 13)
    A = 10.0 ** (f32(gain) / (40.0 if quarter else 20.0))
    w0 = 2.0 * math.pi * f / fs
    sn, cs = math.sin(w0), math.cos(w0)
    alpha = cookbook_alpha(form, sn, w0, width, A)
    # Kinds 2 and 5 are the low- and high-pass sections of kinds 1 and 4.
    section = {2: 1, 5: 4}.get(kind, kind)
    return cookbook_section(section, A, cs, alpha)


def mode_bands(hdr, x):
    fs = float(hdr["fs"])
    y = x.copy()
    for kind, freq, form, width, gain in hdr["records"]:
        if kind != 0 and not valid_band(kind, freq, width, gain):
            continue
        b, a = cookbook(int(kind), freq, int(form), width, gain, fs)
        y = signal.lfilter(b, a, y)
    return y


def mode_bandsets(hdr, x):
    frames = int(hdr["frames"])
    out = []
    for c, records in enumerate(hdr["sets"]):
        out.append(mode_bands({"fs": hdr["fs"], "records": records},
                              x[c * frames:(c + 1) * frames]))
    return np.concatenate(out)


def mode_lfilter(hdr, x):
    y = float(hdr.get("dry", 0.0)) * x
    for flt in hdr["filters"]:
        y = y + float(flt.get("gain", 1.0)) * signal.lfilter(flt["b"], flt["a"], x)
    return y


def mode_butter(hdr, x):
    sos = signal.butter(int(hdr["order"]), float(hdr["fc"]), btype=hdr["btype"],
                        fs=float(hdr["fs"]), output="sos")
    return signal.sosfilt(sos, x)


def mode_butter_response(hdr, x):
    sos = signal.butter(int(hdr["order"]), float(hdr["fc"]), btype=hdr["btype"],
                        fs=float(hdr["fs"]), output="sos")
    _, h = signal.sosfreqz(sos, worN=np.asarray(hdr["freqs"], dtype=float), fs=float(hdr["fs"]))
    return 20.0 * np.log10(np.abs(h))


def mode_ringmod(hdr, x):
    """High-pass biquad, then times a table oscillator stepped per sample."""
    fs = float(hdr["fs"])
    b, a = cookbook(4, hdr["fc"], 0, f32(0.70710677), 0.0, fs)
    y = signal.lfilter(b, a, x)
    n = 2048
    kind = int(hdr["waveform"])
    i = np.arange(n, dtype=float)
    if kind == 0:
        table = np.sin(i * (2.0 * math.pi / n))
    elif kind == 1:
        table = np.concatenate([i[:512] / 512, 1 - i[:512] / 512, -i[:512] / 512,
                                -1 + i[:512] / 512])
    else:
        table = i / 2047.0
    inc = float(hdr["inc"])
    p = 0.0
    m = np.empty(len(x))
    for k in range(len(x)):
        while p >= n:
            p -= n
        j = int(p)
        j1 = j + 1 if j + 1 < n else 0
        m[k] = table[j] + (table[j1] - table[j]) * (p - j)
        p += inc
    return y * m


def mode_phaser(hdr, x):
    """The chain's response A^N / (1 - fb z^-1 A^N), A = (-a + z^-1) / (1 - a z^-1),
    applied in the frequency domain: evaluating it on the unit circle stays
    well conditioned where the expanded polynomials of many equal stages do
    not. The input is padded far beyond the response's decay."""
    a = float(hdr["coef"])
    n = int(hdr["stages"])
    fb = float(hdr["feedback"])
    size = 1 << 20
    z1 = np.exp(-2j * np.pi * np.fft.rfftfreq(size))
    chain = ((-a + z1) / (1.0 - a * z1)) ** n
    h = chain / (1.0 - fb * z1 * chain)
    y = np.fft.irfft(np.fft.rfft(x, size) * h, size)[:len(x)]
    return float(hdr["wet"]) * y + float(hdr["dry"]) * x


def comb(d, fb, k):
    """Transfer function of one damped feedback comb (output = tap)."""
    c = (1.0 - k) ** 2
    q = np.polymul([1.0, -k], [1.0, -k])
    if d == 0:
        return np.array([1.0]), np.array([1.0])
    b = np.zeros(d + 1)
    b[d] = c
    a = np.zeros(max(len(q), d + 1))
    a[:len(q)] += q
    a[d] -= fb * c
    return b, a


def mode_echo(hdr, x):
    b1, a1 = comb(int(hdr["d1"]), float(hdr["feedback"]), float(hdr["damp"]))
    b2, a2 = comb(int(hdr["d2"]), float(hdr["feedback"]), float(hdr["damp"]))
    t1 = signal.lfilter(b1, a1, x)
    t2 = signal.lfilter(b2, a2, t1)
    ga, gb = float(hdr["ga"]), float(hdr["gb"])
    return np.concatenate([ga * t1 + gb * t2, gb * t1 + ga * t2])


MODES = {
    "bands": mode_bands,
    "bandsets": mode_bandsets,
    "lfilter": mode_lfilter,
    "butter": mode_butter,
    "butter_response": mode_butter_response,
    "ringmod": mode_ringmod,
    "phaser": mode_phaser,
    "echo": mode_echo,
}


def main():
    # argv: the mode ("jobs": every job in one input), input file, output file.
    src, dst = sys.argv[2], sys.argv[3]
    with open(src, "rb") as f:
        raw = f.read()
    out = bytearray()
    pos = 0
    while pos < len(raw):
        cut = raw.index(b"\n", pos)
        hdr = json.loads(raw[pos:cut].decode("utf-8"))
        n = int(hdr["count"])
        x = np.frombuffer(raw[cut + 1:cut + 1 + 8 * n], dtype="<f8").copy()
        pos = cut + 1 + 8 * n
        y = np.asarray(MODES[hdr["mode"]](hdr, x), dtype="<f8")
        out += np.uint64(y.size).tobytes() + y.tobytes()
    with open(dst, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
