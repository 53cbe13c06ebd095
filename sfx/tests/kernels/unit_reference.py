#!/usr/bin/env python3
"""Reference for the unit-step mix kernels, in exact arithmetic.

Reads cases from argv[1] and writes the expected outcome of each to argv[2].
argv[3] names the build's bus precision: "binary64" (the default) or
"binary32". Every value is a Fraction and every operation is formed exactly
and rounded once to that format by exact_binary (binary32 directly, never
through a double); a fused multiply-add is one such rounding.

Input, one case per block of lines (values as hex doubles, each exactly a
value of the build's bus type unless it is a sample):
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
import os
import sys
from fractions import Fraction

sys.dont_write_bytecode = True  # leave no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from exact_binary import f32, f64  # noqa: E402

# Power-of-two units of the families; the 32-bit build keeps the top 24 bits
# of a 32-bit sample (s >> 8) at 2^-23.
UNIT = {
    "binary64": {"int16": -15, "int24": -23, "int32": -31, "float": 0, "double": 0},
    "binary32": {"int16": -15, "int24": -23, "int32": -23, "float": 0, "double": 0},
}
ROUND = {"binary64": f64, "binary32": f32}


def hexf(x):
    """A value of either format as a hex double (exact: binary32 fits)."""
    return float(x).hex()


def run(case, precision):
    rnd = ROUND[precision]

    def fma(a, b, c):
        return rnd(a * b + c)

    family, mode, S, B, F, pos, A = case["head"]
    gain_bit, filter_bit, matrix_bit = mode & 1, mode & 2, mode & 4
    unit = Fraction(2) ** UNIT[precision][family]
    bus = [row[:] for row in case["bus"]]
    filters = [list(f) for f in case["filters"]]
    room = F - pos
    n = A if A < room else room
    end = pos + n
    # The gain is folded into the power-of-two unit first (one rounding:
    # exact unless it falls among the subnormals).
    k = [rnd(unit * case["gains"][s]) if gain_bit else unit for s in range(S)]
    for j in range(max(n, 0)):
        for s in range(S):
            raw = case["samples"][j * S + s]
            if family == "int32" and precision == "binary32":
                raw >>= 8  # the top 24 bits, rounded toward minus infinity
            # The sample in the bus type: exact for the integers and for
            # float; a double source rounds to its nearest float here.
            v = rnd(Fraction(raw))
            if not filter_bit and not matrix_bit:
                bus[s][pos + j] = fma(v, k[s], bus[s][pos + j])
                continue
            u = rnd(v * k[s])
            if filter_bit:
                b0, b1, b2, c1, c2, s1, s2 = filters[s]
                y = fma(b0, u, s1)
                if family == "int24" and S == 1:
                    # A one-channel packed 24-bit source fuses s2 in: one rounding.
                    n1 = fma(c1, y, fma(b1, u, s2))
                else:
                    n1 = rnd(fma(c1, y, rnd(b1 * u)) + s2)
                n2 = fma(c2, y, rnd(b2 * u))
                filters[s][5], filters[s][6] = n1, n2
            else:
                y = u
            if matrix_bit:
                # Source channel s reaches every bus channel before s + 1 does.
                for b in range(B):
                    bus[b][pos + j] = fma(case["matrix"][b * S + s], y, bus[b][pos + j])
            else:
                bus[s][pos + j] = rnd(bus[s][pos + j] + y)
    if end < F:
        result, position = 1, end
    else:
        result, position = 0, 0
    out = ["result %d %d %d %d" % (result, position, n, A - n)]
    for row in bus:
        out.append("bus " + " ".join(hexf(x) for x in row))
    if filter_bit:
        for f in filters:
            out.append("filter %s %s" % (hexf(f[5]), hexf(f[6])))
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
                cur["samples"] = [Fraction(float.fromhex(x)) for x in parts[1:]]
        elif tag == "gains":
            cur["gains"] = [Fraction(float.fromhex(x)) for x in parts[1:]]
        elif tag == "matrix":
            cur["matrix"] = [Fraction(float.fromhex(x)) for x in parts[1:]]
        elif tag == "filter":
            cur["filters"].append([Fraction(float.fromhex(x)) for x in parts[1:]])
        elif tag == "bus":
            cur["bus"].append([Fraction(float.fromhex(x)) for x in parts[1:]])
        elif tag == "end":
            cases.append(cur)
    return cases


def main():
    precision = sys.argv[3] if len(sys.argv) > 3 else "binary64"
    if precision not in ROUND:
        sys.exit("unknown precision " + precision)
    with open(sys.argv[1]) as f:
        cases = parse(f.read().splitlines())
    with open(sys.argv[2], "w") as f:
        for c in cases:
            f.write("\n".join(run(c, precision)) + "\nend\n")


if __name__ == "__main__":
    main()
