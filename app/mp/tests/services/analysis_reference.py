"""Reference measurements of the output analyser's blocks (numpy, scipy).

python3 analysis_reference.py MODE in.bin out.bin [args...]

  meansquare N:L ...  in: float32 samples, runs of L after one another; out:
                      float64 per run, the mean square the ten-millisecond
                      meter of block length N reports after it: the squares
                      of the last 4*floor(N/4) samples of the run, over N.
  spectrum            in: float32, one 512-sample block; out: float64 x 257,
                      the squared magnitudes of the real FFT of the block
                      under a symmetric 4-term Blackman-Harris window.
  window              out: float64, 4 / (sum of that window)^2.
  sine FREQ RATE      in: float32 samples; out: float64, the amplitude of the
                      least-squares sine of FREQ Hz at RATE Hz in them, and
                      the RMS of what is left.
  lowpass RATE FC     out: float64 b0, b1, b2, a1, a2 of scipy's 2nd-order
                      Butterworth low-pass at FC Hz for RATE Hz (a0 = 1).
"""
from scipy.signal import butter
import sys

import numpy as np
from scipy.signal import windows


def main():
    mode, src, dst = sys.argv[1:4]
    args = sys.argv[4:]
    x = np.fromfile(src, dtype=np.float32).astype(np.float64)
    if mode == "meansquare":
        values, at = [], 0
        for arg in args:
            n, length = (int(v) for v in arg.split(":"))
            run = x[at:at + length]
            at += length
            tail = run[-(n // 4 * 4):]
            values.append(np.sum(tail * tail) / n)
        out = np.array(values)
    elif mode == "spectrum":
        w = windows.blackmanharris(512, sym=True)
        out = np.abs(np.fft.rfft(x[:512] * w)) ** 2
    elif mode == "window":
        w = windows.blackmanharris(512, sym=True)
        out = np.array([4.0 / np.sum(w) ** 2])
    elif mode == "sine":
        freq, rate = float(args[0]), float(args[1])
        t = np.arange(len(x)) / rate
        basis = np.stack([np.sin(2 * np.pi * freq * t), np.cos(2 * np.pi * freq * t),
                          np.ones_like(t)], axis=1)
        coef, *_ = np.linalg.lstsq(basis, x, rcond=None)
        rest = x - basis @ coef
        out = np.array([np.hypot(coef[0], coef[1]), np.sqrt(np.mean(rest * rest))])
    elif mode == "lowpass":
        rate, fc = float(args[0]), float(args[1])
        b, a = butter(2, fc / (rate / 2.0))
        out = np.array([b[0], b[1], b[2], a[1], a[2]])
    else:
        raise SystemExit("unknown mode " + mode)
    out.astype(np.float64).tofile(dst)


if __name__ == "__main__":
    main()
