#!/usr/bin/python3
"""Expected values of resampled_double32_test.cpp's conversion canaries.

A double source sample of the 32-bit build is rounded to its nearest float
before its gain, filter or matrix weight touches it; after that every step
rounds to binary32. The 64-bit build keeps the double and rounds every step
to binary64. A case stages one frame, 1 + 2^-24 (and 0.5 in the second
channel of the paired wide path), through the resampling kernel of one path
and mode and adds the run's output into a bus of +0.0 through a resampler
that hands its input back: gain 3 in the modes with gains; filters b0 = 1,
s1 = 2^-30, everything else 0; matrix weight 3 in mode 4 and 1 in modes 5
to 7 on the diagonal, 0 elsewhere.

Three models of channel 0 are computed from exact rationals:
  parts32 -- what the rule asks: binary32 after every step;
  tmpl32  -- the template of this tree: conversion to float, then every step
             in binary64 and one rounding to binary32 where a value is
             stored (staged input, bus sample);
  off32   -- the same with the conversion left out.
The script checks that parts32 equals tmpl32 (so the canaries hold whichever
precision the template computes in) and that parts32 differs from off32
(each canary fails without the rule) on every path, then prints the test's
table: per mode, what a wide path stages and adds in each build.

Usage: resampled_double32_reference.py
"""
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from exact_binary import f32, f64  # noqa: E402

TIE = 1 + Fraction(1, 2**24)   # halfway between 1 and the next float: rounds to 1
S1 = Fraction(1, 2**30)        # a filter state far below the float ulp of 1
GAIN = Fraction(3)
HALF = Fraction(1, 2)


def model(kind, path, mode, x0):
    """Staged value and bus value of channel 0 under one model."""
    if kind == 'parts32':
        conv, op, store = f32, f32, (lambda v: v)
    elif kind == 'tmpl32':
        conv, op, store = f32, f64, f32
    elif kind == 'off32':
        conv, op, store = (lambda v: v), f64, f32
    else:  # parts64
        conv, op, store = f64, f64, (lambda v: v)
    gain = GAIN if mode & 1 else Fraction(1)
    weight = (Fraction(1) if mode & 1 or mode & 2 else GAIN) if mode & 4 else Fraction(1)
    wide = path in ('PerChannelWide', 'PairedWide')
    xs = [x0, HALF] if path == 'PairedWide' else [x0]
    ys = []
    for x in xs:
        u = conv(x)
        if mode & 1:
            u = op(gain * u)
        if mode & 2:
            u = op(u + S1)  # fma(b0 = 1, u, s1)
        ys.append(u)
    if wide and mode & 4:
        if path == 'PairedWide':
            # Lane 0: w y0 and 0 y1, each product rounded, then their sum.
            staged = store(op(op(weight * ys[0]) + op(0 * ys[1])))
        else:
            staged = store(op(weight * ys[0]))
        bus = store(op(0 + staged))
    else:
        staged = store(ys[0])
        if mode & 4:
            bus = store(op(weight * staged + 0))  # fma(w, out, bus)
        else:
            bus = store(op(0 + staged))
    return staged, bus


def hexf(v):
    return float(v).hex()


PATHS = ('PerChannelWide', 'PairedWide', 'PerChannelNarrow', 'PairedNarrow')


def main():
    # One row per mode: the value a wide path stages and adds. A narrow path
    # stages the value of the mode without its matrix bit and adds, through
    # the weight, the wide path's value; the checks below hold that for every
    # path and model.
    table = {}
    for mode in range(8):
        p32 = model('parts32', 'PerChannelWide', mode, TIE)
        p64 = model('parts64', 'PerChannelWide', mode, TIE)
        table[mode] = (p32[0], p64[0])
    for path in PATHS:
        narrow = path.endswith('Narrow')
        for mode in range(8):
            p32 = model('parts32', path, mode, TIE)
            t32 = model('tmpl32', path, mode, TIE)
            o32 = model('off32', path, mode, TIE)
            p64 = model('parts64', path, mode, TIE)
            assert p32 == t32, (path, mode, p32, t32)
            staged_mode = mode & 3 if narrow else mode
            assert p32 == (table[staged_mode][0], table[mode][0]), (path, mode)
            assert p64 == (table[staged_mode][1], table[mode][1]), (path, mode)
            # A canary wherever the staged value involves arithmetic.
            assert (p32 != o32) == (staged_mode != 0), (path, mode)
    for mode in range(8):
        print('{%d, %s, %s},' % (mode, hexf(table[mode][0]), hexf(table[mode][1])))
    # The subnormal canary: 1.4 x 2^-149 converts to 2^-149, times 3 is
    # 3 x 2^-149; without the conversion 4.2 x 2^-149 rounds to 4 x 2^-149.
    tiny = Fraction(14, 10) * Fraction(1, 2**149)
    assert f32(3 * f32(f64(tiny))) == 3 * Fraction(1, 2**149)
    assert f32(3 * f64(tiny)) == 4 * Fraction(1, 2**149)
    print('subnormal', hexf(f64(tiny)), hexf(f32(3 * f32(f64(tiny)))))


if __name__ == '__main__':
    main()
