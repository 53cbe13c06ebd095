#!/usr/bin/python3
"""Reference model of the resampling mix kernels, written from their rules.

Reads scenarios (whitespace-separated integers; doubles as IEEE-754 bit
patterns) and writes, per scenario, one line with what every kernel call and
every pass must leave behind. A scenario names its sample family: integer
samples (16-bit, packed 24-bit, 32-bit) come as integers and scale by 2^-15,
2^-23 or 2^-31; float and double samples come as the bits of their double
value and scale by 1. Arithmetic: Python floats are IEEE doubles with
round-to-nearest-even for + and *; a fused multiply-add is the exact value
a*b+c rounded once, computed from an error-free product and math.fsum (checked
against exact rationals at start-up).

Usage: resampled_reference.py <scenario file> <result file>
"""
import math
import random
import struct
import sys
from fractions import Fraction


def bits_to_double(b):
    return struct.unpack('<d', struct.pack('<Q', b))[0]


def double_to_bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def two_product(a, b):
    """p = fl(a*b) and e with a*b = p + e exactly (Veltkamp/Dekker)."""
    p = a * b
    split = 134217729.0  # 2^27 + 1
    t = split * a
    ah = t - (t - a)
    al = a - ah
    t = split * b
    bh = t - (t - b)
    bl = b - bh
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl
    return p, e


def fma(a, b, c):
    p, e = two_product(a, b)
    r = math.fsum([p, e, c])
    if r == 0.0:
        # An exact zero: -0 only when the product and c are both -0.
        prod_neg = (math.copysign(1.0, a) * math.copysign(1.0, b)) < 0
        if p == 0.0 and c == 0.0 and prod_neg and math.copysign(1.0, c) < 0:
            return -0.0
        return 0.0
    return r


def fma_exact(a, b, c):
    return float(Fraction(a) * Fraction(b) + Fraction(c))


def self_check():
    rng = random.Random(7)
    for _ in range(20000):
        a = rng.uniform(-4, 4) * 2.0 ** rng.randint(-20, 20)
        b = rng.uniform(-4, 4) * 2.0 ** rng.randint(-20, 20)
        c = rng.uniform(-4, 4) * 2.0 ** rng.randint(-40, 20)
        if rng.random() < 0.1:
            c = -a * b  # cancellation
        got = fma(a, b, c)
        want = fma_exact(a, b, c)
        if got != want:
            raise SystemExit('fma emulation differs for %r %r %r' % (a, b, c))


class Tokens:
    def __init__(self, text):
        self.items = text.split()
        self.at = 0

    def word(self):
        w = self.items[self.at]
        self.at += 1
        return w

    def int(self):
        return int(self.word())

    def dbl(self):
        return bits_to_double(int(self.word()))

    def dbls(self, n):
        return [self.dbl() for _ in range(n)]


class Resampler:
    """The tests' sample-and-hold resampler: a run of f frames yields
    f*num//den frames, output frame i repeating input frame i*den//num."""

    def __init__(self, paired, channels, n, num, den):
        self.paired = paired
        self.channels = channels
        self.n = n
        self.num = num
        self.den = den
        self.pending_input = 0
        self.output_frames = 0
        self.output_offset = 0
        self.processed = 0
        self.outputs = [[] for _ in range(8)]
        self.pair_output = []

    def process(self, count, inputs, frames):
        produced = frames * self.num // self.den
        if self.paired:
            self.pair_output = [list(inputs[(i * self.den) // self.num]) for i in range(produced)]
        else:
            for c in range(min(count, self.channels)):
                src = inputs[c]
                self.outputs[c] = [src[(i * self.den) // self.num] for i in range(produced)]
        self.processed = count
        return produced


UNIT = {'int16': 2.0 ** -15, 'int24': 2.0 ** -23, 'int32': 2.0 ** -31, 'float': 1.0,
        'double': 1.0}


def biquad_step(f, u, fused_state):
    b0, b1, b2, f1, f2, s1, s2 = f
    y = fma(b0, u, s1)
    if fused_state:
        # One source channel of the packed 24-bit family: b1*u + s2 rounded once.
        n1 = fma(f1, y, fma(b1, u, s2))
    else:
        t1 = b1 * u
        n1 = fma(f1, y, t1) + s2
    t2 = b2 * u
    n2 = fma(f2, y, t2)
    f[5] = n1
    f[6] = n2
    return y


def run_kernel(sc, bus, pos, block):
    """One kernel call; returns (result, new position, consumed, left)."""
    mode, paired, wide = sc['mode'], sc['paired'], sc['wide']
    gain_bit, filt_bit, matrix_bit = mode & 1, mode & 2, mode & 4
    S, B, F = sc['S'], sc['B'], sc['F']
    rs = sc['rs']
    G = sc['G']
    A = len(block) // S
    run_channels = B if wide else S
    family = sc['family']
    unit = UNIT[family]
    scale = [unit * sc['gains'][s] if gain_bit else unit for s in range(S)]
    fused_state = family == 'int24' and S == 1
    # The 32-bit float family's paired mix-down starts its lanes at +0.0 in
    # the modes with a gain or a filter.
    lanes_from_zero = family == 'float' and (gain_bit or filt_bit)

    def condition(frame):
        y = []
        for s in range(S):
            u = float(frame[s]) * scale[s]
            if filt_bit:
                u = biquad_step(sc['filters'][s], u, fused_state)
            y.append(u)
        return y

    def stage(first, count):
        for j in range(count):
            y = condition(block[(first + j) * S:(first + j + 1) * S])
            if wide and matrix_bit and not paired:
                for b in range(B):
                    acc = G[b][0] * y[0]
                    for s in range(1, S):
                        acc = fma(G[b][s], y[s], acc)
                    sc['inputs'][b][j] = acc
            elif wide and matrix_bit and paired:
                lane = list(sc['pair_input'][j])
                for b in range(B - 1, -1, -1):
                    lane[b % 2] = (0.0 + G[b][0] * y[0]) if lanes_from_zero else G[b][0] * y[0]
                for s in range(1, S):
                    for b in range(B - 1, -1, -1):
                        lane[b % 2] = lane[b % 2] + G[b][s] * y[s]
                sc['pair_input'][j] = lane
            elif paired:
                for s in range(S):
                    sc['pair_input'][j][s % 2] = y[s]
            else:
                for s in range(min(S, B)):
                    sc['inputs'][s][j] = y[s]

    def add(offset, n, p, held):
        """Adds n output frames from output frame offset at bus frame p."""
        for i in range(n):
            k = offset + i
            at = p + i
            if paired:
                fr = rs.pair_output[k]
                if wide:
                    for l in range(min(B, 2)):
                        bus[l][at] = bus[l][at] + fr[l]
                elif matrix_bit:
                    for s in range(S):
                        for b in range(B):
                            bus[b][at] = fma(G[b][s], fr[s % 2], bus[b][at])
                else:
                    for s in range(S):
                        bus[s][at] = bus[s][at] + fr[s % 2]
            else:
                if wide:
                    for b in range(B):
                        bus[b][at] = bus[b][at] + rs.outputs[b][k]
                elif matrix_bit:
                    for s in range(S):
                        for b in range(B):
                            bus[b][at] = fma(G[b][s], rs.outputs[s][k], bus[b][at])
                else:
                    for s in range(S):
                        bus[s][at] = bus[s][at] + rs.outputs[s][k]

    def deliver(produced, p):
        if p + produced < F:
            rs.output_frames = 0
            rs.output_offset = 0
            n = produced
        else:
            rs.output_frames = produced
            rs.output_offset = F - p
            n = F - p
        if n >= 1:
            add(0, n, p, False)
            p += n
        return p

    def run(frames):
        inputs = sc['pair_input'] if paired else sc['inputs']
        return rs.process(run_channels, inputs, frames)

    def finish(p, left):
        if p < F:
            return 1, p, A - left, left
        return 0, 0, A - left, left

    p = pos
    if rs.output_frames >= 1:
        if rs.processed < run_channels:
            rs.output_frames = 0
            rs.output_offset = 0
        else:
            o = rs.output_offset
            rest = rs.output_frames - o
            if p + rest < F:
                n = rest
                rs.output_frames = 0
                rs.output_offset = 0
            else:
                n = F - p
                rs.output_offset = o + n
                if p + rest == F:
                    rs.output_frames = 0
                    rs.output_offset = 0
            if n >= 1:
                add(o, n, p, True)
                p += n
            if p >= F:
                return finish(p, A)
    if rs.pending_input >= 1:
        p = deliver(run(rs.pending_input), p)
        rs.pending_input = 0
        if p >= F:
            return finish(p, A)
    n = rs.n
    blocks = A // n if n >= 1 else 0
    left = A
    for i in range(blocks):
        stage(i * n, n)
        p = deliver(run(n), p)
        left -= n
        if p >= F:
            return finish(p, left)
    if 1 <= left < n:
        stage(blocks * n, left)
        rs.pending_input = left
        left = 0
    return finish(p, left)


def scenario(tok, out):
    sc = {}
    sc['family'] = tok.word()
    sc['mode'] = tok.int()
    sc['paired'] = tok.int()
    sc['wide'] = tok.int()
    S = sc['S'] = tok.int()
    B = sc['B'] = tok.int()
    F = sc['F'] = tok.int()
    n = tok.int()
    num = tok.int()
    den = tok.int()
    sc['gains'] = tok.dbls(S)
    sc['G'] = [tok.dbls(S) for _ in range(B)]
    sc['filters'] = [tok.dbls(7) for _ in range(S)]
    if sc['paired']:
        sc['pair_input'] = [tok.dbls(2) for _ in range(n)]
    else:
        sc['inputs'] = [tok.dbls(n) for _ in range(B)]
    total = tok.int()
    if sc['family'].startswith('int'):
        stream = [tok.int() for _ in range(total * S)]
    else:
        stream = [tok.dbl() for _ in range(total * S)]
    sizes = [tok.int() for _ in range(tok.int())]
    passes = tok.int()
    sc['rs'] = Resampler(sc['paired'], B, n, num, den)
    rs = sc['rs']
    res = []
    cursor = 0
    size_at = 0
    for _ in range(passes):
        pos = tok.int()
        bus = [tok.dbls(F) for _ in range(B)]
        for _ in range(64):
            a = min(sizes[size_at % len(sizes)], total - cursor)
            size_at += 1
            block = stream[cursor * S:(cursor + a) * S]
            r, pos, consumed, left = run_kernel(sc, bus, pos, block)
            res += [r, pos, consumed, left, rs.pending_input, rs.output_frames,
                    rs.output_offset, rs.processed]
            cursor += consumed
            if r == 0 or a == 0:
                break
        for b in range(B):
            res += [double_to_bits(x) for x in bus[b]]
    for f in sc['filters']:
        res += [double_to_bits(f[5]), double_to_bits(f[6])]
    if sc['paired']:
        for pr in sc['pair_input']:
            res += [double_to_bits(pr[0]), double_to_bits(pr[1])]
    else:
        for buf in sc['inputs']:
            res += [double_to_bits(x) for x in buf]
    out.write(' '.join(str(v) for v in res) + '\n')


def main():
    self_check()
    with open(sys.argv[1]) as f:
        tok = Tokens(f.read())
    with open(sys.argv[2], 'w') as out:
        while tok.at < len(tok.items):
            assert tok.word() == 'scenario'
            scenario(tok, out)


if __name__ == '__main__':
    main()
