"""The magnitude response of a sox effect, for the filter set-up's tests.

python3 sox_filter_response.py sox IN OUT RATE EFFECT...: IN holds the
frequencies (float64), OUT gets |H| in dB at each (float64). sox filters an
impulse of 2^15 samples at RATE in 64-bit floats; the response is the
impulse response's transform evaluated at each frequency.
"""
import subprocess
import sys
import tempfile

import numpy as np


def main():
    mode, src, dst, rate = sys.argv[1:5]
    effect = sys.argv[5:]
    if mode != "sox":
        raise SystemExit("unknown mode " + mode)
    freqs = np.fromfile(src, dtype="<f8")
    rate = int(rate)
    n = 1 << 15
    impulse = np.zeros(n, dtype="<f8")
    # Well under full scale: sox works in 32-bit integers and would clip a
    # boosted unit impulse.
    level = 1.0 / 64
    impulse[0] = level
    with tempfile.TemporaryDirectory() as tmp:
        raw_in, raw_out = tmp + "/in.f64", tmp + "/out.f64"
        impulse.tofile(raw_in)
        fmt = ["-t", "raw", "-e", "floating-point", "-b", "64", "-c", "1", "-r", str(rate)]
        subprocess.run(["sox", "-D", "-V1"] + fmt + [raw_in] + fmt + [raw_out] + effect,
                       check=True)
        h = np.fromfile(raw_out, dtype="<f8") / level
    k = np.arange(len(h))
    out = np.array([20 * np.log10(abs(np.dot(h, np.exp(-2j * np.pi * f * k / rate))))
                    for f in freqs])
    out.astype("<f8").tofile(dst)


if __name__ == "__main__":
    main()
