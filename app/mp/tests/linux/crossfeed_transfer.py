#!/usr/bin/python3
"""The crossfeed the player wrote, against libbs2b's through ffmpeg.

    crossfeed_transfer.py RENDER.wav SOURCE.flac FCUT FEED FROM TO
        decodes SOURCE with ffmpeg twice, as it is and through
        `bs2b=fcut=FCUT:feed=FEED`, finds RENDER's offset against the
        reference by cross-correlation, and over the source's seconds FROM
        to TO estimates, frequency by frequency, the four transfers of the
        two-input two-output system (left and right in, left and right out;
        the source's channels are independent) of the render and of the
        reference by H1 (S_yx S_xx^-1 with Welch's spectra). Prints the
        largest difference in dB between 30 Hz and 15 kHz after the one
        common gain (the median difference) is taken out, then that gain.
"""
import subprocess
import sys

import numpy as np
from scipy import signal
from scipy.io import wavfile


def decode(path, rate, filters=None):
    cmd = ["ffmpeg", "-v", "error", "-nostdin", "-i", path]
    if filters:
        cmd += ["-af", filters]
    cmd += ["-f", "f64le", "-acodec", "pcm_f64le", "-ar", str(rate), "-ac", "2", "-"]
    raw = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<f8").reshape(-1, 2)


def offset(render, reference):
    # The render's first seconds against the whole reference, on the left.
    n = min(len(render), len(reference))
    c = signal.correlate(render[:n, 0], reference[:n, 0], mode="full", method="fft")
    lags = signal.correlation_lags(n, n, mode="full")
    return int(lags[int(np.argmax(np.abs(c)))])


def mimo(rate, x, y):
    nper = 4096
    sxx = np.empty((nper // 2 + 1, 2, 2), dtype=complex)
    syx = np.empty_like(sxx)
    for a in range(2):
        for b in range(2):
            f, sxx[:, a, b] = signal.csd(x[:, b], x[:, a], fs=rate, nperseg=nper)
            _, syx[:, a, b] = signal.csd(x[:, b], y[:, a], fs=rate, nperseg=nper)
    return f, np.einsum("fij,fjk->fik", syx, np.linalg.inv(sxx))


def main(argv):
    render_path, source, fcut, feed, t0, t1 = argv[1:7]
    rate, render = wavfile.read(render_path)
    render = render.astype(np.float64)
    x = decode(source, rate)
    ref = decode(source, rate, "bs2b=fcut=%s:feed=%s" % (fcut, feed))
    lag = offset(render, ref)
    a, b = int(float(t0) * rate), int(float(t1) * rate)
    if a + lag < 0 or b + lag > len(render) or b > len(x):
        print("the render does not cover the seconds asked for (offset %d)" % lag)
        return 1
    seg = render[a + lag : b + lag]
    f, h_render = mimo(rate, x[a:b], seg)
    _, h_ref = mimo(rate, x[a:b], ref[a:b])
    band = (f >= 30) & (f <= 15000)
    diff = 20 * np.log10(np.abs(h_render[band]) / np.abs(h_ref[band]))
    gain = float(np.median(diff))
    print("%.4f %.4f" % (float(np.max(np.abs(diff - gain))), gain))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
