#!/usr/bin/python3
"""Reference model of the resampling mix kernels, written from their rules.

Reads scenarios (whitespace-separated integers; doubles as IEEE-754 bit
patterns) and writes, per scenario, one line with what every kernel call and
every pass must leave behind. A scenario names its sample family: integer
samples (16-bit, packed 24-bit, 32-bit) come as integers and scale by 2^-15,
2^-23 or 2^-31; float and double samples come as the bits of their double
value and scale by 1.

Two arithmetics, one per engine build:
  binary64 (default): Python floats are IEEE doubles with round-to-nearest-even
    for + and *; a fused multiply-add is the exact value a*b+c rounded once,
    computed from an error-free product and math.fsum (checked against exact
    rationals at start-up).
  binary32 (--binary32, the 32-bit build): every value is a binary32 number
    (held exactly in a Python float); every product, sum and fused
    multiply-add is formed exactly with Fractions and rounded once by
    exact_binary.f32, never through a double. Samples load as that build
    loads them: 32-bit integers keep their top 24 bits (s >> 8, unit 2^-23),
    doubles round to the nearest binary32 first; filter coefficients and
    states round to binary32 when a block loads them.

Usage: resampled_reference.py [--binary32] <scenario file> <result file>
"""
import math
import os
import random
import struct
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32  # noqa: E402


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


FLT_MAX = float(Fraction(2 - Fraction(1, 2 ** 23)) * 2 ** 127)


def is_neg(x):
    return math.copysign(1.0, x) < 0


def to32(exact, neg_zero):
    """The rational `exact` rounded once to binary32, as a Python float.
    An exact zero takes the sign IEEE gives the operation (`neg_zero`); a
    nonzero value that rounds to zero keeps its own sign."""
    if exact.numerator == 0:
        return -0.0 if neg_zero else 0.0
    r = f32(exact)
    if r.numerator == 0:
        return -0.0 if exact.numerator < 0 else 0.0
    v = r.numerator / r.denominator  # a binary32 value: exact in a double
    if abs(v) > FLT_MAX:
        raise SystemExit('binary32 overflow in the model')
    return v


class Binary64:
    """The 64-bit build's arithmetic."""

    @staticmethod
    def mul(a, b):
        return a * b

    @staticmethod
    def add(a, b):
        return a + b

    @staticmethod
    def fma(a, b, c):
        return fma(a, b, c)

    @staticmethod
    def real(x):
        return x

    @staticmethod
    def load(family, v):
        return float(v)

    unit = {'int16': 2.0 ** -15, 'int24': 2.0 ** -23, 'int32': 2.0 ** -31, 'float': 1.0,
            'double': 1.0}


class Binary32:
    """The 32-bit build's arithmetic: one binary32 rounding per operation.
    Exact results are formed from the operands' integer ratios (one Fraction
    per operation)."""

    @staticmethod
    def mul(a, b):
        na, da = a.as_integer_ratio()
        nb, db = b.as_integer_ratio()
        return to32(Fraction(na * nb, da * db), is_neg(a) != is_neg(b))

    @staticmethod
    def add(a, b):
        na, da = a.as_integer_ratio()
        nb, db = b.as_integer_ratio()
        return to32(Fraction(na * db + nb * da, da * db), is_neg(a) and is_neg(b))

    @staticmethod
    def fma(a, b, c):
        na, da = a.as_integer_ratio()
        nb, db = b.as_integer_ratio()
        nc, dc = c.as_integer_ratio()
        neg = (na == 0 or nb == 0) and nc == 0 and is_neg(a) != is_neg(b) and is_neg(c)
        return to32(Fraction(na * nb * dc + nc * da * db, da * db * dc), neg)

    @staticmethod
    def real(x):
        """A binary64 value rounded to binary32 (signs of zero kept)."""
        return to32(Fraction(x), is_neg(x)) if x == x else x

    @staticmethod
    def load(family, v):
        if family == 'int32':
            return float(v >> 8)  # the top 24 bits, exact
        if family == 'double':
            return Binary32.real(v)
        if family == 'float' and Binary32.real(v) != v:
            raise SystemExit('a float sample that is not binary32')
        return float(v)

    unit = {'int16': 2.0 ** -15, 'int24': 2.0 ** -23, 'int32': 2.0 ** -23, 'float': 1.0,
            'double': 1.0}


def self_check32():
    """binary32 products of binary32 values are exact in a double, so
    struct's double-to-float packing is an independent rounding to compare
    with; sums and fused terms are checked on exactly rounded examples."""
    rng = random.Random(11)
    for _ in range(5000):
        a = struct.unpack('<f', struct.pack('<f', rng.uniform(-4, 4) * 2.0 ** rng.randint(-60, 60)))[0]
        b = struct.unpack('<f', struct.pack('<f', rng.uniform(-4, 4) * 2.0 ** rng.randint(-60, 60)))[0]
        want = struct.unpack('<f', struct.pack('<f', a * b))[0]
        if Binary32.mul(a, b) != want:
            raise SystemExit('binary32 product differs for %r %r' % (a, b))
    one = 1.0 + 2.0 ** -12
    if Binary32.fma(one, 1.0 - 2.0 ** -23, -(1.0 + 2.0 ** -12 - 2.0 ** -23)) != -2.0 ** -35:
        raise SystemExit('binary32 fused multiply-add lost its exact term')
    if Binary32.add(1.0, 2.0 ** -24) != 1.0 or Binary32.add(1.0, 3 * 2.0 ** -25) != 1.0 + 2.0 ** -23:
        raise SystemExit('binary32 sum does not round to nearest even')
    if not is_neg(Binary32.add(-0.0, -0.0)) or is_neg(Binary32.add(-0.0, 0.0)):
        raise SystemExit('binary32 sum gives the wrong zero')
    if not is_neg(Binary32.mul(-2.0 ** -100, 2.0 ** -100)):
        raise SystemExit('binary32 underflow loses its sign')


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


def biquad_step(ar, f, u, fused_state):
    b0, b1, b2, f1, f2, s1, s2 = f
    y = ar.fma(b0, u, s1)
    if fused_state:
        # One source channel of the packed 24-bit family: b1*u + s2 rounded once.
        n1 = ar.fma(f1, y, ar.fma(b1, u, s2))
    else:
        t1 = ar.mul(b1, u)
        n1 = ar.add(ar.fma(f1, y, t1), s2)
    t2 = ar.mul(b2, u)
    n2 = ar.fma(f2, y, t2)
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
    ar = sc['arith']
    unit = ar.unit[family]
    scale = [ar.mul(unit, sc['gains'][s]) if gain_bit else unit for s in range(S)]
    fused_state = family == 'int24' and S == 1
    wide32 = ar is Binary32
    # Float sources: in the 64-bit build the paired mix-down starts its lanes
    # at +0.0 in the modes with a gain or a filter; in the 32-bit build every
    # later term of a gain mode is added to the pair as a whole, +0.0 in the
    # other lane.
    lanes_from_zero = family == 'float' and not wide32 and (gain_bit or filt_bit)
    lanes_add_zero = family == 'float' and wide32 and gain_bit
    # 32-bit integer sources in the 32-bit build: a wide source on the paired
    # resampler without the matrix stages channels 0 and 1 only.
    first_two_lanes = family == 'int32' and wide32 and wide

    def condition(frame):
        y = []
        for s in range(S):
            u = ar.mul(ar.load(family, frame[s]), scale[s])
            if filt_bit:
                u = biquad_step(ar, sc['filters'][s], u, fused_state)
            y.append(u)
        return y

    def stage(first, count):
        if filt_bit:
            # A block loads the filters in the build's arithmetic.
            sc['filters'] = [[ar.real(x) for x in f] for f in sc['filters']]
        for j in range(count):
            y = condition(block[(first + j) * S:(first + j + 1) * S])
            if wide and matrix_bit and not paired:
                for b in range(B):
                    acc = ar.mul(G[b][0], y[0])
                    for s in range(1, S):
                        acc = ar.fma(G[b][s], y[s], acc)
                    sc['inputs'][b][j] = acc
            elif wide and matrix_bit and paired:
                lane = list(sc['pair_input'][j])
                for b in range(B - 1, -1, -1):
                    first_term = ar.mul(G[b][0], y[0])
                    lane[b % 2] = ar.add(0.0, first_term) if lanes_from_zero else first_term
                for s in range(1, S):
                    for b in range(B - 1, -1, -1):
                        lane[b % 2] = ar.add(lane[b % 2], ar.mul(G[b][s], y[s]))
                        if lanes_add_zero:
                            lane[1 - b % 2] = ar.add(lane[1 - b % 2], 0.0)
                sc['pair_input'][j] = lane
            elif paired and first_two_lanes:
                for s in range(min(S, 2)):
                    sc['pair_input'][j][s] = y[s]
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
                        bus[l][at] = ar.add(bus[l][at], fr[l])
                elif matrix_bit:
                    for s in range(S):
                        for b in range(B - 1, -1, -1):
                            bus[b][at] = ar.fma(G[b][s], fr[s % 2], bus[b][at])
                else:
                    for s in range(S):
                        bus[s][at] = ar.add(bus[s][at], fr[s % 2])
            else:
                if wide:
                    for b in range(B):
                        bus[b][at] = ar.add(bus[b][at], rs.outputs[b][k])
                elif matrix_bit:
                    for s in range(S):
                        for b in range(B - 1, -1, -1):
                            bus[b][at] = ar.fma(G[b][s], rs.outputs[s][k], bus[b][at])
                else:
                    for s in range(S):
                        bus[s][at] = ar.add(bus[s][at], rs.outputs[s][k])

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


def scenario(tok, out, arith):
    sc = {'arith': arith}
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
    args = sys.argv[1:]
    arith = Binary64
    if args and args[0] == '--binary32':
        arith = Binary32
        args = args[1:]
        self_check32()
    else:
        self_check()
    with open(args[0]) as f:
        tok = Tokens(f.read())
    with open(args[1], 'w') as out:
        while tok.at < len(tok.items):
            assert tok.word() == 'scenario'
            scenario(tok, out, arith)


if __name__ == '__main__':
    main()
