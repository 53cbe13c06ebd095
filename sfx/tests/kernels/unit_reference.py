#!/usr/bin/env python3
"""Reference for the unit-step mix kernels, in exact arithmetic.

Reads cases from argv[1] and writes the expected outcome of each to argv[2].
Every rounding is explicit: Python floats are IEEE doubles rounded to
nearest, and a fused multiply-add is formed exactly with Fractions and
rounded once (float(Fraction) rounds correctly, ties to even).

Input, one case per block of lines (doubles as float.hex):
  case <family> <mode> <S> <B> <F> <pos> <A>
  samples <A*S values>      integers for int16/int24/int32, hex doubles
                            (the float or double sample widened) otherwise
  gains <S hex>
  matrix <B*S hex>          M(b, s) row by row (bus channel b)
  filter <7 hex>            b0 b1 b2 c1 c2 s1 s2, S lines (filter modes only)
  bus <F hex>               one line per bus channel (max(S, B) lines)
  end
Output per case:
  result <r> <position> <consumed> <left>
  bus <F hex>               one line per bus channel
  filter <s1 hex> <s2 hex>  S lines (filter modes only)
"""
import sys
from fractions import Fraction

UNIT = {"int16": 2.0**-15, "int24": 2.0**-23, "int32": 2.0**-31, "float": 1.0, "double": 1.0}


def fma(a, b, c):
    return float(Fraction(a) * Fraction(b) + Fraction(c))


def run(case):
    family, mode, S, B, F, pos, A = case["head"]
    gain_bit, filter_bit, matrix_bit = mode & 1, mode & 2, mode & 4
    unit = UNIT[family]
    bus = [row[:] for row in case["bus"]]
    filters = [list(f) for f in case["filters"]]
    room = F - pos
    n = A if A < room else room
    end = pos + n
    # The gain is folded into the power-of-two unit first.
    k = [unit * case["gains"][s] if gain_bit else unit for s in range(S)]
    for j in range(max(n, 0)):
        ys = []
        for s in range(S):
            v = float(case["samples"][j * S + s])
            if not filter_bit and not matrix_bit:
                bus[s][pos + j] = fma(v, k[s], bus[s][pos + j])
                continue
            u = v * k[s]
            if filter_bit:
                b0, b1, b2, c1, c2, s1, s2 = filters[s]
                y = fma(b0, u, s1)
                if family == "int24" and S == 1:
                    # A one-channel packed 24-bit source fuses s2 in: one rounding.
                    n1 = fma(c1, y, fma(b1, u, s2))
                else:
                    n1 = fma(c1, y, b1 * u) + s2
                n2 = fma(c2, y, b2 * u)
                filters[s][5], filters[s][6] = n1, n2
            else:
                y = u
            if matrix_bit:
                # Source channel s reaches every bus channel before s + 1 does.
                for b in range(B):
                    bus[b][pos + j] = fma(case["matrix"][b * S + s], y, bus[b][pos + j])
            else:
                bus[s][pos + j] = bus[s][pos + j] + y
    if end < F:
        result, position = 1, end
    else:
        result, position = 0, 0
    out = ["result %d %d %d %d" % (result, position, n, A - n)]
    for row in bus:
        out.append("bus " + " ".join(x.hex() for x in row))
    if filter_bit:
        for f in filters:
            out.append("filter %s %s" % (f[5].hex(), f[6].hex()))
    return out


def parse(lines):
    cases, cur = [], None
    for line in lines:
        parts = line.split()
        if not parts:
            continue
        tag = parts[0]
        if tag == "case":
            cur = {"head": [parts[1]] + [int(x) for x in parts[2:]], "filters": [], "bus": []}
        elif tag == "samples":
            fam = cur["head"][0]
            if fam.startswith("int"):
                cur["samples"] = [int(x) for x in parts[1:]]
            else:
                cur["samples"] = [float.fromhex(x) for x in parts[1:]]
        elif tag == "gains":
            cur["gains"] = [float.fromhex(x) for x in parts[1:]]
        elif tag == "matrix":
            cur["matrix"] = [float.fromhex(x) for x in parts[1:]]
        elif tag == "filter":
            cur["filters"].append([float.fromhex(x) for x in parts[1:]])
        elif tag == "bus":
            cur["bus"].append([float.fromhex(x) for x in parts[1:]])
        elif tag == "end":
            cases.append(cur)
    return cases


def main():
    with open(sys.argv[1]) as f:
        cases = parse(f.read().splitlines())
    with open(sys.argv[2], "w") as f:
        for c in cases:
            f.write("\n".join(run(c)) + "\nend\n")


if __name__ == "__main__":
    main()
