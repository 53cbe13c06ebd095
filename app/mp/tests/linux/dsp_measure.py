#!/usr/bin/python3
"""Measures what the player wrote (its --audio file:OUT.wav) against the
source it played, for the DSP checks. Every command prints lines of
"KEY VALUE" (numbers), which dsp_tracks.h reads. Files are anything sox
reads; times are in seconds, levels in dB.

  transfer SOURCE OUTPUT REFERENCE [--after S] [--from S] [--to S] [--lo HZ] [--hi HZ]
           [--pairs same|all]
      Finds SOURCE in OUTPUT (cross-correlation of the first channels, the
      best match at or after S seconds of OUTPUT; the output may take the
      source up from a later point) and estimates the
      transfer from SOURCE's channels to OUTPUT's over that stretch, or
      over the source's seconds --from to --to of it (a setting changed
      while the source played applies from then on) (Welch
      cross-spectra; with --pairs all the 2x2 matrix, which needs
      independent source channels). REFERENCE is the same SOURCE through a
      reference tool (sox, ffmpeg), or "-" for a flat unit transfer; it is
      measured alike. Prints "offset S" (where the source begins in OUTPUT,
      negative when OUTPUT begins inside it)
      and for each pair P (LL, RR; with all also LR, left in to right out,
      and RL): "P.gain" (the median of OUTPUT's transfer in dB over the
      band), "P.deviation" (the largest |OUTPUT's - REFERENCE's| in dB over
      the band) and "common.deviation" (the same, largest over the pairs,
      after one gain common to all pairs is taken away: the median
      difference).
  level FILE [--from S] [--seconds D]
      "rms.C" and "peak.C" in dBFS for each channel C (0, 1, ...) of the
      stretch.
  frequency FILE [--from S] [--seconds D]
      "frequency.C": the strongest frequency of each channel (Hann window,
      parabolic interpolation between bins).
  lag FILE_A FILE_B [--cha C] [--chb C]
      "lag": by how many samples channel C of FILE_B lags channel C of
      FILE_A (parabolic interpolation of the cross-correlation's peak);
      "match": the normalised peak (1 for the same signal).
  finite FILE
      "nonfinite": how many samples are NaN or infinite; "frames".

    dsp_measure.py COMMAND ARGUMENTS...
    dsp_measure.py each COMMAND ARGUMENTS... [--and COMMAND ARGUMENTS...]...
      The commands in one run (the interpreter and its libraries start
      once, each file is read once): each command's keys come as "N.KEY",
      N counting the commands from 0.
"""
import argparse
import contextlib
import io
import os
import subprocess
import sys
import tempfile

import numpy
from scipy import signal
from scipy.io import wavfile

SEGMENT = 16384


READ = {}


def read(path):
    """(rate, float64 samples of shape frames x channels), read once a run
    (nothing changes the files while it measures them)."""
    if path not in READ:
        READ[path] = read_through_sox(path)
    return READ[path]


def read_through_sox(path):
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "read.wav")
        subprocess.run(["sox", "-V1", "-D", path, "-e", "floating-point", "-b", "32", wav], check=True)
        rate, data = wavfile.read(wav)
    data = numpy.asarray(data, dtype=numpy.float64)
    if data.ndim == 1:
        data = data[:, None]
    return rate, data


def stretch(data, rate, start, seconds):
    first = int(round(start * rate))
    last = len(data) if seconds is None else first + int(round(seconds * rate))
    return data[first:last]


def find(source, output, after):
    """Where `source` begins in `output`, as a frame of `output` at or after
    `after`: negative when the output begins inside the source (a play that
    went on from a stored place)."""
    tail = output[after:, 0]
    if len(tail) == 0:
        return None
    score = signal.correlate(tail, source[:, 0], mode="full", method="fft")
    lags = signal.correlation_lags(len(tail), len(source), mode="full")
    return after + int(lags[int(numpy.argmax(numpy.abs(score)))])


def transfers(source, output, rate, pairs):
    """{pair: complex transfer} and the frequencies, the two aligned."""
    frames = min(len(source), len(output))
    x, y = source[:frames], output[:frames]

    def csd(a, b):
        return signal.csd(a, b, fs=rate, nperseg=SEGMENT)

    # Each spectrum once: the left input's own gives the frequencies too, and
    # the inputs' cross spectrum one way is the other way's conjugate.
    f, s00 = csd(x[:, 0], x[:, 0])
    if pairs == "same":
        _, s11 = csd(x[:, 1], x[:, 1])
        return f, {"LL": csd(x[:, 0], y[:, 0])[1] / s00, "RR": csd(x[:, 1], y[:, 1])[1] / s11}
    # The 2x2 matrix: S_yx = H S_xx, solved at each frequency.
    sxx = numpy.empty((len(f), 2, 2), dtype=complex)
    syx = numpy.empty((len(f), 2, 2), dtype=complex)
    sxx[:, 0, 0] = s00
    sxx[:, 1, 1] = csd(x[:, 1], x[:, 1])[1]
    sxx[:, 0, 1] = csd(x[:, 1], x[:, 0])[1]
    sxx[:, 1, 0] = numpy.conj(sxx[:, 0, 1])
    for i in range(2):
        for j in range(2):
            syx[:, i, j] = csd(x[:, j], y[:, i])[1]
    h = numpy.linalg.solve(sxx.transpose(0, 2, 1), syx.transpose(0, 2, 1)).transpose(0, 2, 1)
    return f, {"LL": h[:, 0, 0], "RR": h[:, 1, 1], "LR": h[:, 1, 0], "RL": h[:, 0, 1]}


def db(h):
    return 20.0 * numpy.log10(numpy.maximum(numpy.abs(h), 1e-12))


def measured(source, path, rate, after, pairs, first=0.0, last=None):
    out_rate, out = read(path)
    if out_rate != rate:
        sys.exit(f"{path}: rate {out_rate}, the source's is {rate}")
    begin = find(source, out, int(round(after * rate)))
    if begin is None:
        sys.exit(f"{path}: the source is not in it")
    a = int(round(first * rate))
    b = len(source) if last is None else min(len(source), int(round(last * rate)))
    if begin + a < 0:
        # The output took the source up from a later point: from there on.
        a = -begin
    if begin + b > len(out):
        sys.exit(f"{path}: it ends before the source's second {b / rate:.3f}"
                 f" (the source begins at {begin / rate:.3f} s of its {len(out) / rate:.3f} s)")
    f, h = transfers(source[a:b], out[begin + a:begin + b], rate, pairs)
    return begin / rate, f, h


def command_transfer(a):
    rate, source = read(a.source)
    offset, f, got = measured(source, a.output, rate, a.after, a.pairs, a.first, a.last)
    if a.reference == "-":
        want = {p: numpy.ones(len(f)) for p in got}
        if a.pairs == "all":
            want["LR"] = want["RL"] = numpy.full(len(f), 1e-12)
    else:
        _, _, want = measured(source, a.reference, rate, 0.0, a.pairs, a.first, a.last)
    band = (f >= a.lo) & (f <= a.hi)
    print(f"offset {offset:.6f}")
    differences = []
    for p in got:
        difference = db(got[p][band]) - db(want[p][band])
        differences.append(difference)
        print(f"{p}.gain {numpy.median(db(got[p][band])):.4f}")
        print(f"{p}.deviation {numpy.max(numpy.abs(difference)):.4f}")
    common = numpy.median(numpy.concatenate(differences))
    print(f"common.gain {common:.4f}")
    print(f"common.deviation {max(numpy.max(numpy.abs(d - common)) for d in differences):.4f}")


def command_level(a):
    rate, data = read(a.file)
    part = stretch(data, rate, a.start, a.seconds)
    for c in range(part.shape[1]):
        rms = numpy.sqrt(numpy.mean(part[:, c] ** 2))
        print(f"rms.{c} {db(rms):.4f}")
        print(f"peak.{c} {db(numpy.max(numpy.abs(part[:, c]))):.4f}")


def command_frequency(a):
    rate, data = read(a.file)
    part = stretch(data, rate, a.start, a.seconds)
    window = numpy.hanning(len(part))
    for c in range(part.shape[1]):
        spectrum = numpy.abs(numpy.fft.rfft(part[:, c] * window))
        k = int(numpy.argmax(spectrum[1:-1])) + 1
        left, mid, right = numpy.log(spectrum[k - 1:k + 2] + 1e-30)
        shift = 0.5 * (left - right) / (left - 2 * mid + right)
        print(f"frequency.{c} {(k + shift) * rate / len(part):.4f}")


def command_lag(a):
    _, first = read(a.file_a)
    _, second = read(a.file_b)
    x, y = first[:, a.cha], second[:, a.chb]
    score = signal.correlate(y, x, mode="full", method="fft")
    k = int(numpy.argmax(score))
    shift = 0.0
    if 0 < k < len(score) - 1:
        left, mid, right = score[k - 1:k + 2]
        shift = 0.5 * (left - right) / (left - 2 * mid + right)
    print(f"lag {k - (len(x) - 1) + shift:.4f}")
    norm = numpy.sqrt(numpy.sum(x * x) * numpy.sum(y * y))
    print(f"match {score[k] / norm if norm > 0 else 0.0:.6f}")


def command_finite(a):
    # Read as the file holds them: sox would turn a NaN into a number.
    _, data = wavfile.read(a.file)
    data = numpy.asarray(data)
    bad = int(numpy.count_nonzero(~numpy.isfinite(data))) if data.dtype.kind == "f" else 0
    print(f"nonfinite {bad}")
    print(f"frames {len(data)}")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    t = commands.add_parser("transfer")
    t.add_argument("source")
    t.add_argument("output")
    t.add_argument("reference")
    t.add_argument("--after", type=float, default=0.0)
    t.add_argument("--from", dest="first", type=float, default=0.0)
    t.add_argument("--to", dest="last", type=float, default=None)
    t.add_argument("--lo", type=float, default=20.0)
    t.add_argument("--hi", type=float, default=20000.0)
    t.add_argument("--pairs", choices=["same", "all"], default="same")
    t.set_defaults(run=command_transfer)
    for name, run in (("level", command_level), ("frequency", command_frequency)):
        p = commands.add_parser(name)
        p.add_argument("file")
        p.add_argument("--from", dest="start", type=float, default=0.0)
        p.add_argument("--seconds", type=float, default=None)
        p.set_defaults(run=run)
    g = commands.add_parser("lag")
    g.add_argument("file_a")
    g.add_argument("file_b")
    g.add_argument("--cha", type=int, default=0)
    g.add_argument("--chb", type=int, default=0)
    g.set_defaults(run=command_lag)
    n = commands.add_parser("finite")
    n.add_argument("file")
    n.set_defaults(run=command_finite)
    words = sys.argv[1:]
    if not words or words[0] != "each":
        a = parser.parse_args(words)
        a.run(a)
        return
    commands = [[]]
    for word in words[1:]:
        if word == "--and":
            commands.append([])
        else:
            commands[-1].append(word)
    for n, command in enumerate(commands):
        a = parser.parse_args(command)
        lines = io.StringIO()
        with contextlib.redirect_stdout(lines):
            a.run(a)
        for line in lines.getvalue().splitlines():
            print(f"{n}.{line}")


if __name__ == "__main__":
    main()
