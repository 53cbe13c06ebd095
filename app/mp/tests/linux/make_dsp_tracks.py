#!/usr/bin/python3
"""Writes the music the DSP checks play into FOLDER/music, every file a
24-bit FLAC at 44100 Hz, stereo, tagged (album "DSP Checks", artist
"Kestrov Test", numbered in the order below), so that a scan lists them in
that order:

- "01 noise.flac": 10 s of white noise at -20 dBFS RMS, the two channels
  independent (numpy, seeds 1 and 2): the input of transfer measurements,
  one per channel pair;
- "02 sine 1k.flac": 10 s of 1 kHz at -12 dBFS, both channels;
- "03 sine 440.flac": 10 s of 440 Hz at -12 dBFS, both channels;
- "04 sweep.flac": 10 s, a logarithmic sweep from 20 Hz to 20 kHz at
  -12 dBFS, both channels;
- "05 quiet gap.flac": 2 s of 1 kHz at -12 dBFS, 3 s of 1 kHz at -60 dBFS,
  2 s of 1 kHz at -12 dBFS;
- "Album/01 first.flac" and "Album/02 second.flac": 4 s of 440 Hz at
  -20 dBFS and 4 s of 1 kHz at -10 dBFS, album "Gain Album", with the
  ReplayGain tags metaflac computes for them as one album.

The tones and the encoding are sox's, undithered. Everything depends only on the
argument, so the tree is the same each time.

    make_dsp_tracks.py FOLDER
"""
import os
import subprocess
import sys
import numpy

RATE = 44100

TONES = [
    # (file, sox synth words after the length, seconds)
    ("02 sine 1k.flac", ["sine", "1000", "gain", "-12"], 10),
    ("03 sine 440.flac", ["sine", "440", "gain", "-12"], 10),
    ("04 sweep.flac", ["sine", "20/20000", "gain", "-12"], 10),
]


def run(*words):
    subprocess.run(words, check=True, stdout=subprocess.DEVNULL)


def tag(path, number, title, album="DSP Checks"):
    run("metaflac", "--remove-all-tags", f"--set-tag=TITLE={title}",
        "--set-tag=ARTIST=Kestrov Test", f"--set-tag=ALBUM={album}",
        f"--set-tag=TRACKNUMBER={number}", path)


def write_noise(path):
    # Uniform noise of amplitude a has an RMS of a / sqrt(3): -20 dBFS RMS.
    amplitude = 0.1 * numpy.sqrt(3.0)
    frames = 10 * RATE
    channels = [numpy.random.default_rng(seed).uniform(-amplitude, amplitude, frames)
                for seed in (1, 2)]
    raw = path + ".f32"
    numpy.stack(channels, axis=1).astype("<f4").tofile(raw)
    run("sox", "-D", "-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32", "-c", "2",
        raw, "-b", "24", path)
    os.remove(raw)


def tone(path, seconds, synth):
    run("sox", "-D", "-n", "-r", str(RATE), "-c", "2", "-b", "24", path, "synth", str(seconds),
        *synth)


def main(folder):
    music = os.path.join(folder, "music")
    album = os.path.join(music, "Album")
    os.makedirs(album, exist_ok=True)
    noise = os.path.join(music, "01 noise.flac")
    write_noise(noise)
    tag(noise, 1, "noise")
    for number, (name, synth, seconds) in enumerate(TONES, start=2):
        path = os.path.join(music, name)
        tone(path, seconds, synth)
        tag(path, number, name[3:-5])
    gap = os.path.join(music, "05 quiet gap.flac")
    parts = []
    for i, (seconds, level) in enumerate([(2, "-12"), (3, "-60"), (2, "-12")]):
        part = gap + f".{i}.flac"
        tone(part, seconds, ["sine", "1000", "gain", level])
        parts.append(part)
    run("sox", "-D", *parts, gap)
    for part in parts:
        os.remove(part)
    tag(gap, 5, "quiet gap")
    tracks = []
    for number, (name, hz, level) in enumerate([("first", 440, -20), ("second", 1000, -10)], 1):
        path = os.path.join(album, f"0{number} {name}.flac")
        tone(path, 4, ["sine", str(hz), "gain", str(level)])
        tag(path, number, name, album="Gain Album")
        tracks.append(path)
    run("metaflac", "--add-replay-gain", *tracks)


if __name__ == "__main__":
    main(sys.argv[1])
