"""Exact rationals rounded to IEEE binary formats, directly: binary32 is
never reached through a double, so a reference built on these leans on no
floating-point arithmetic of its own. Shared by the engine tests' reference
scripts (import it after putting this folder on sys.path)."""
from fractions import Fraction


def round_binary(x, bits, emin, toward_zero=False):
    """The rational x rounded to a binary format of `bits` significand bits
    and least normal exponent `emin` (subnormals below it): to nearest with
    ties to even, or toward zero."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    d = x.denominator
    if d & (d - 1) == 0:
        return _round_dyadic(x.numerator, d.bit_length() - 1, bits, emin, toward_zero)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    e = max(e, emin)
    ulp = Fraction(2) ** (e - bits + 1)
    q, r = divmod(a, ulp)
    if not toward_zero and (2 * r > ulp or (2 * r == ulp and q % 2 == 1)):
        q += 1
    return sign * q * ulp


def _round_dyadic(n, k, bits, emin, toward_zero):
    """round_binary of n / 2^k in integers alone (the reference scripts'
    values are all of this form, and this is several times faster)."""
    sign = -1 if n < 0 else 1
    a = abs(n)
    e = max(a.bit_length() - 1 - k, emin)
    shift = k + e - bits + 1  # a / ulp = a / 2^shift, ulp = 2^(e - bits + 1)
    if shift <= 0:
        return Fraction(n, 1 << k)  # exact already
    q = a >> shift
    r = a - (q << shift)
    half = 1 << (shift - 1)
    if not toward_zero and (r > half or (r == half and q & 1)):
        q += 1
    p = e - bits + 1  # q x 2^p
    return Fraction(sign * q << p) if p >= 0 else Fraction(sign * q, 1 << -p)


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
