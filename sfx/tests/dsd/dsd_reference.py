#!/usr/bin/python3
"""Test-time references for the PCM-to-DSD tests (numpy for the spectra and
the tables, plain Python for the modulator loop).

Usage: dsd_reference.py MODE IN OUT [ARGS...]

  snr IN OUT CHANNELS RATE SKIP F0 F1 ...
      IN: interleaved float64 PCM (as `ffmpeg -f f64le` writes it). For each
      channel c with a sine at frequency Fc: the signal-to-noise ratio in
      20 Hz - 20 kHz (everything that is not the sine counts as noise) and the
      sine's level in dBFS, measured under a Kaiser window (beta 30) over the
      longest power-of-two stretch at the end, after the first SKIP samples.
      OUT: float64 pairs (snr, level) per channel.

  modulate IN OUT DITHER
      IN: float64 samples y of one channel. OUT: a uint32 count of the times
      the stability guard cleared the integrators, then uint16 DSD bit words,
      one per started group of 16 samples, of a new fifth-order modulator fed
      y[16f] for frame f (oldest bit in bit 15), with the shared
      two-generator dither when DITHER is 1.

  modulate_pair IN OUT DITHER
      IN: float64 (left, right) pairs. OUT: the guard count, then uint16
      (left, right) words per frame; left lane dither from generators A0/B0,
      right from A1/B1.

  modulate32, modulate_pair32: the same in single precision, as the 32-bit
      build runs the loop: every value rounded to binary32 to nearest, the
      quantiser sum and the two feedback updates as fused multiply-adds.

  frac_table IN OUT
      IN: float64 window parameters p1..p4 and the window exponent for a half
      length of 3. OUT: the finished 12 x 18 fractional-delay table (c0, c1,
      c2 for each of six taps per row) built from 19 normalised windowed-sinc
      rows.
"""
import array
import math
import struct
import sys

C = [0.7918823957443237, 0.3045453727245331, 0.06992965191602707,
     0.009495721198618412, 0.0006068024085834622]
R1 = -0.0004959999932907522
R2 = -0.0017890000017359853
DITHER_SCALE = 9.537034211249123e-07
MUL = 196314165
ADD = 907633515


def snr(args, data):
    import numpy as np
    channels = int(args[0])
    rate = float(args[1])
    skip = int(args[2])
    freqs = [float(f) for f in args[3:3 + channels]]
    x = np.frombuffer(data, dtype='<f8')
    x = x[: (len(x) // channels) * channels].reshape(-1, channels)[skip:]
    # The longest power-of-two stretch at the end.
    n = 1 << (x.shape[0].bit_length() - 1)
    x = x[-n:]
    w = np.kaiser(n, 30.0)
    out = []
    bins = np.arange(n // 2 + 1) * rate / n
    band = (bins >= 20.0) & (bins <= 20000.0)
    for c in range(channels):
        power = np.abs(np.fft.rfft(x[:, c] * w)) ** 2
        k0 = int(round(freqs[c] * n / rate))
        lobe = np.zeros_like(band)
        lobe[max(k0 - 40, 0):k0 + 41] = True
        signal = power[lobe].sum()
        noise = power[band & ~lobe].sum()
        amplitude = math.sqrt(4.0 * signal / (n * float(np.sum(w * w))))
        out += [10.0 * math.log10(signal / max(noise, 1e-300)),
                20.0 * math.log10(max(amplitude, 1e-300))]
    return np.array(out, dtype='<f8').tobytes()


def step(g):
    return (g * MUL + ADD) & 0xFFFFFFFF


def top14(g):
    if g >= 0x80000000:
        g -= 0x100000000
    return g >> 18


def modulate_lanes(y, lanes, dither, gens, previous):
    """y: list of frames, each a list of `lanes` held values. gens: per lane
    [A, B] generator values; previous: per lane last sum. Returns words."""
    s = [[0.0] * 5 for _ in range(lanes)]
    words = []
    guards = 0
    for x in y:
        if not all(-16.0 < s[l][0] < 16.0 for l in range(lanes)):
            s = [[0.0] * 5 for _ in range(lanes)]
            guards += 1
        frame = [0] * lanes
        for b in range(15, -1, -1):
            for l in range(lanes):
                t = s[l]
                q = ((C[2] * t[2] + C[4] * t[4]) + (C[1] * t[1] + C[3] * t[3])) + C[0] * t[0]
                if dither:
                    gens[l][0] = step(gens[l][0])
                    gens[l][1] = step(gens[l][1])
                    r = top14(gens[l][0]) + top14(gens[l][1])
                    q = q + float(r - previous[l]) * DITHER_SCALE
                    previous[l] = r
                if q >= 0.0:
                    v = 1.0
                    frame[l] |= 1 << b
                else:
                    v = -1.0
                t[4] = t[4] + t[3]
                t[3] = (t[3] + t[2]) + R2 * t[4]
                t[2] = t[2] + t[1]
                t[1] = (t[1] + t[0]) + R1 * t[2]
                t[0] = (t[0] + x[l]) - v
        words += frame
    return struct.pack('<I', guards) + array.array('H', words).tobytes()


def f32(v):
    """Rounds a double to the nearest binary32 (ties to even)."""
    return struct.unpack('<f', struct.pack('<f', v))[0]


def next32(r, up):
    """The binary32 neighbour of binary32 r above (up) or below it."""
    if r == 0.0:
        tiny = struct.unpack('<f', struct.pack('<I', 1))[0]
        return tiny if up else -tiny
    bits = struct.unpack('<I', struct.pack('<f', r))[0]
    bits += 1 if (r > 0.0) == up else -1
    return struct.unpack('<f', struct.pack('<I', bits))[0]


def fma32(a, b, c):
    """a * b + c for binary32 a, b, c with one rounding to binary32: a * b is
    exact in double; TwoSum gives the double sum and its exact error, which
    decides a double sum that falls on a binary32 halfway point."""
    p = a * b
    s = p + c
    bb = s - p
    e = (p - (s - bb)) + (c - bb)
    r = f32(s)
    if e != 0.0 and r != s:
        lo, hi = (r, next32(r, True)) if s > r else (next32(r, False), r)
        if s == (lo + hi) / 2.0:
            r = hi if e > 0.0 else lo
    return r


def modulate_lanes32(y, lanes, dither, gens, previous):
    c = [f32(v) for v in C]
    r1, r2, scale = f32(R1), f32(R2), f32(DITHER_SCALE)
    s = [[0.0] * 5 for _ in range(lanes)]
    words = []
    guards = 0
    for x in y:
        x = [f32(v) for v in x]
        if not all(-16.0 < s[l][0] < 16.0 for l in range(lanes)):
            s = [[0.0] * 5 for _ in range(lanes)]
            guards += 1
        frame = [0] * lanes
        for b in range(15, -1, -1):
            for l in range(lanes):
                t = s[l]
                q = f32(c[0] * t[0])
                for k in range(1, 5):
                    q = fma32(c[k], t[k], q)
                if dither:
                    gens[l][0] = step(gens[l][0])
                    gens[l][1] = step(gens[l][1])
                    r = top14(gens[l][0]) + top14(gens[l][1])
                    q = f32(q + f32(float(r - previous[l]) * scale))
                    previous[l] = r
                if q >= 0.0:
                    v = 1.0
                    frame[l] |= 1 << b
                else:
                    v = -1.0
                t[4] = f32(t[4] + t[3])
                t[3] = fma32(r2, t[4], f32(t[3] + t[2]))
                t[2] = f32(t[2] + t[1])
                t[1] = fma32(r1, t[2], f32(t[1] + t[0]))
                t[0] = f32(f32(t[0] - v) + x[l])
        words += frame
    return struct.pack('<I', guards) + array.array('H', words).tobytes()


def modulate32(args, data):
    y = array.array('d', data)
    held = [[y[i]] for i in range(0, len(y), 16)]
    return modulate_lanes32(held, 1, args[0] == '1', [[22222, 5555555]], [0])


def modulate_pair32(args, data):
    y = array.array('d', data)
    held = [[y[i], y[i + 1]] for i in range(0, len(y), 32)]
    return modulate_lanes32(held, 2, args[0] == '1', [[22222, 5555555], [22223, 5555556]],
                            [0, 0])


def modulate(args, data):
    y = array.array('d', data)
    held = [[y[i]] for i in range(0, len(y), 16)]
    return modulate_lanes(held, 1, args[0] == '1', [[22222, 5555555]], [0])


def modulate_pair(args, data):
    y = array.array('d', data)
    held = [[y[i], y[i + 1]] for i in range(0, len(y), 32)]
    return modulate_lanes(held, 2, args[0] == '1', [[22222, 5555555], [22223, 5555556]],
                          [0, 0])


def frac_table(args, data):
    import numpy as np
    params = np.frombuffer(data, dtype='<f8')
    p, power = params[:4], params[4]
    half = 3
    raw = np.zeros((19, 6))
    for r in range(19):
        delta = (14 - r) * 0.09090909090909091
        t = np.arange(-half, half)
        x = t + delta
        # The window at x: the product of four raised cosines with exponents
        # 1, 2, 4 and 8.
        wnd = np.ones(6)
        for i, e in enumerate((1, 2, 4, 8)):
            wnd *= ((1.0 + np.cos(math.pi * p[i] * x / half)) * 0.5) ** e
        wp = np.sign(wnd) * np.abs(wnd) ** power if power >= 0 else wnd
        centre = 2 if 0.9999999999999 <= delta <= 1.0000000000001 else 3
        taps = np.empty(6)
        for k in range(6):
            if k == centre and abs(x[k]) <= 1e-13:
                taps[k] = wp[k]
            else:
                sign = -1.0 if (t[k] & 1) else 1.0
                taps[k] = sign * math.sin(math.pi * delta) * wp[k] / (math.pi * x[k])
        if delta - half < -half:
            taps[0] = 0.0
        if delta + half - 1 > half:
            taps[5] = 0.0
        raw[r] = taps / taps.sum()
    table = np.zeros((12, 18))
    for r in range(12):
        y = raw[r:r + 8]
        table[r, 0::3] = y[3]
        table[r, 1::3] = (61 * (y[4] - y[2]) + 16 * (y[1] - y[5]) + 3 * (y[6] - y[0])) / 76.0
        table[r, 2::3] = (6 * y[0] - 167 * y[3] + 106 * (y[2] + y[4]) + 10 * y[6]
                          - 29 * (y[1] + y[5]) - 3 * y[7]) / 76.0
    return table.astype('<f8').tobytes()


def main():
    mode, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(src, 'rb') as f:
        data = f.read()
    handlers = {'snr': snr, 'modulate': modulate, 'modulate_pair': modulate_pair,
                'modulate32': modulate32, 'modulate_pair32': modulate_pair32,
                'frac_table': frac_table}
    result = handlers[mode](sys.argv[4:], data)
    with open(dst, 'wb') as f:
        f.write(result)


if __name__ == '__main__':
    main()
