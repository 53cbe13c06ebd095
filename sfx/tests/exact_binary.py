"""Exact rationals rounded to IEEE binary formats, directly: binary32 is
never reached through a double, so a reference built on these leans on no
floating-point arithmetic of its own. Shared by the engine tests' reference
scripts (import it after putting this folder on sys.path)."""
from fractions import Fraction


def round_binary(x, bits, emin, toward_zero=False):
    """The rational x rounded to a binary format of `bits` significand bits
    and least normal exponent `emin` (subnormals below it): to nearest with
    ties to even, or toward zero. Integer arithmetic throughout (the models
    round every operation through here, so it has to be quick)."""
    if type(x) is not Fraction:
        x = Fraction(x)
    n, d = x.numerator, x.denominator
    if n == 0:
        return Fraction(0)
    sign = -1 if n < 0 else 1
    n = abs(n)
    # e = floor(log2(n / d)), at least emin.
    e = n.bit_length() - d.bit_length()
    if (n < d << e) if e >= 0 else (n << -e < d):
        e -= 1
    e = max(e, emin)
    # q, r = divmod(n / d, 2^k) with k the exponent of one ulp.
    k = e - bits + 1
    num = n << -k if k < 0 else n
    den = d << k if k > 0 else d
    q, r = divmod(num, den)
    if not toward_zero and (2 * r > den or (2 * r == den and q % 2 == 1)):
        q += 1
    return Fraction(sign * q << k) if k >= 0 else Fraction(sign * q, 1 << -k)


def f32(x):
    """Nearest binary32."""
    return round_binary(x, 24, -126)


def f64(x):
    """Nearest binary64."""
    return round_binary(x, 53, -1022)


def z32(x):
    """Binary32 toward zero."""
    return round_binary(x, 24, -126, True)


def z64(x):
    """Binary64 toward zero."""
    return round_binary(x, 53, -1022, True)
