"""Audio EQ Cookbook (R. Bristow-Johnson) biquad sections, shared by the
filter and effect reference scripts.

Section kinds: 1 low-pass, 4 high-pass, 7 band-pass (constant 0 dB peak
gain), 9 notch, 11 peaking, 12 low shelf, 13 high shelf. The plain kinds
carry the gain A as a factor on the numerator.

The arithmetic keeps the type of its operands: numpy float64 inputs give
numpy results (inf / nan under the caller's np.errstate), Python floats give
Python results.
"""
import math


def cookbook_alpha(form, sn, w0, width, A, lib=math):
    """The section's alpha from its width: form 1 bandwidth in octaves, form 2
    shelf slope, otherwise Q. `lib` supplies sinh and sqrt (math or numpy)."""
    if form == 1:
        return sn * lib.sinh(math.log(2.0) / 2.0 * width * w0 / sn)
    if form == 2:
        return sn / 2.0 * lib.sqrt((A + 1.0 / A) * (1.0 / width - 1.0) + 2.0)
    return sn / (2.0 * width)


def cookbook_section(kind, A, cs, alpha, sqrt=math.sqrt):
    """Numerator b and denominator a (not normalised) of one section with
    cs = cos(w0)."""
    if kind == 1:
        b = [A * (1 - cs) / 2, A * (1 - cs), A * (1 - cs) / 2]
        a = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 4:
        b = [A * (1 + cs) / 2, -A * (1 + cs), A * (1 + cs) / 2]
        a = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 7:
        b = [A * alpha, 0.0, -A * alpha]
        a = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 9:
        b = [A, -2 * cs * A, A]
        a = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == 11:
        b = [1 + alpha * A, -2 * cs, 1 - alpha * A]
        a = [1 + alpha / A, -2 * cs, 1 - alpha / A]
    elif kind == 12:
        sa = 2 * sqrt(A) * alpha
        b = [A * ((A + 1) - (A - 1) * cs + sa), 2 * A * ((A - 1) - (A + 1) * cs),
             A * ((A + 1) - (A - 1) * cs - sa)]
        a = [(A + 1) + (A - 1) * cs + sa, -2 * ((A - 1) + (A + 1) * cs),
             (A + 1) + (A - 1) * cs - sa]
    elif kind == 13:
        sa = 2 * sqrt(A) * alpha
        b = [A * ((A + 1) + (A - 1) * cs + sa), -2 * A * ((A - 1) + (A + 1) * cs),
             A * ((A + 1) + (A - 1) * cs - sa)]
        a = [(A + 1) - (A - 1) * cs + sa, 2 * ((A - 1) - (A + 1) * cs),
             (A + 1) - (A - 1) * cs - sa]
    else:
        raise ValueError("kind %d has no cookbook design here" % kind)
    return b, a
