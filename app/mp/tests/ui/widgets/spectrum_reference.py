#!/ usr / bin / python3
"""Independent references for the spectrum display tests (numpy).

Usage: spectrum_reference.py MODE IN OUT. Text in and out, one case a line.
"""
import sys

import numpy as np

sys.dont_write_bytecode = True  # leave no cache beside the sources


def edges(text):
#in : "bands fft rate limit lowest log" per line.out : per line the
#band edges in bins(float64), before rounding : geometric from the
#lowest frequency(one bin width when it is not above 0) to the top,
# or linear from bin 1 over the top, as numpy spaces them.
    out = []
    for line in text.splitlines():
        n, fft, rate, limit, lowest, log = (int(v) for v in line.split())
        half = fft // 2
        width = np.float32(rate // 2) / np.float32(half)
        top = np.float32(min(np.float32(limit) / np.float32(rate), 1.0)) * (np.float32(rate // 2) - width)
        if log:
            start = (lowest if lowest > 0 else width) / width
            stop = top / width
            if start * stop <= 0:
                e = np.full(n, np.nan)
            else:
                e = np.geomspace(float(start), float(stop), n)
        else:
            e = np.linspace(1.0, 1.0 + float(top) / float(width), n)
        out.append(' '.join(repr(float(v)) for v in e))
    return '\n'.join(out) + '\n'


def columns(text):
#in : "rate width columns mode lowest" per line.out : per line the
#frequency of each pixel column : geometric(mode 1) or linear from the
#bottom(the Nyquist frequency over the whole width, or the lowest
#frequency when positive and smaller) to the Nyquist frequency.
    out = []
    for line in text.splitlines():
        rate, width, n, mode, lowest = line.split()
        rate, n, mode, width, lowest = int(rate), int(n), int(mode), float(width), float(lowest)
        top = rate // 2
        bottom = top / int(width)
        if 0 < lowest < bottom:
            bottom = lowest
        if mode == 1:
            f = np.geomspace(bottom, top, n)
        else:
            f = bottom + top * np.arange(n) / n
        out.append(' '.join(repr(float(v)) for v in f))
    return '\n'.join(out) + '\n'


def levels(text):
#in : line 1 "scale gain a b"; line 2 the bands as "lo hi weight"
#triples; line 3 the magnitude buffer(bin k at element k + 1).out : the
#levels(peak over lo..hi - 1, or lo alone; weight + 10 log10 of the
#scaled peak, times the gain, clipped to 0..60), then the smoothed
#levels of two frames of the same buffer from 0.
    lines = text.splitlines()
    scale, gain, a, b = (float(v) for v in lines[0].split())
    t = [float(v) for v in lines[1].split()]
    bands = [(int(t[i]), int(t[i + 1]), t[i + 2]) for i in range(0, len(t), 3)]
    mags = np.array([float(v) for v in lines[2].split()])
    spectrum = np.concatenate([mags, np.zeros(70000)])[1:]
    lv = []
    prev_lo, prev_w = None, None
    for lo, hi, w in bands:
        m = spectrum[lo] if lo >= hi else spectrum[lo:hi].max()
        if prev_lo is not None and lo == prev_lo:
            w = prev_w
        prev_lo, prev_w = lo, w
        with np.errstate(divide='ignore'):
            v = (w + 10 * np.log10(m * scale)) * gain
        lv.append(np.clip(np.nan_to_num(v, nan=0.0, neginf=0.0), 0, 60))
    lv = np.array(lv)
    s1 = lv * a
    s2 = lv * a + s1 * b
    return ' '.join(repr(float(v)) for v in lv) + '\n' + ' '.join(repr(float(v)) for v in s2) + '\n'


def main():
    mode, path_in, path_out = sys.argv[1:4]
    with open(path_in) as f:
        text = f.read()
    result = {'edges': edges, 'columns': columns, 'levels': levels}[mode](text)
    with open(path_out, 'w') as f:
        f.write(result)


if __name__ == '__main__':
    main()
