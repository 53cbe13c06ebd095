#!/usr/bin/python3
"""The correction presets shipped with the player ("fc_presets_autoeq.xml"):
placeholder presets in the player's preset file format (version 5), one per
line of the small table below, so that the shipped correction list has
entries to show and choose. They are not measurements of any headphone:
each is a gentle low shelf, a mid peak and a high shelf.

    make_autoeq_presets.py OUT_FILE

The file is written beside itself under a temporary name and renamed into
place, so an interrupted build never leaves half a file.
"""

import os
import sys
import tempfile
from xml.sax.saxutils import quoteattr

# name, preamp dB, (low shelf gain, mid peak gain, high shelf gain) dB
PLACEHOLDERS = [
    ("Placeholder Over-Ear A", -3.0, (3.0, -1.5, 2.0)),
    ("Placeholder Over-Ear B", -2.5, (2.5, 1.0, -2.0)),
    ("Placeholder In-Ear A", -4.0, (4.0, -2.0, 3.0)),
    ("Placeholder In-Ear B", -1.5, (1.5, 0.5, -1.0)),
    ("Placeholder Earbud", -2.0, (-1.0, 2.0, 1.5)),
]
FIRST_ID = 1


def float_text(value):
    """The preset file's float text: seven digits in all, cut off."""
    negative = value < 0
    magnitude = abs(value)
    whole = int(magnitude)
    digits = len(str(whole)) if whole else 1
    fraction = max(0, 7 - digits) if whole else 6
    scale = 10 ** fraction
    cut = int(magnitude * scale + 1e-9) / scale
    text = "%.*f" % (fraction, cut)
    return ("-" if negative and cut != 0 else "") + text


def trimmed(value):
    text = float_text(value)
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text if text not in ("", "-") else "0"


def band(kind, gain, freq, form, value):
    return '\t\t<band type="%s" gain="%s" freq="%s" %s="%s" />\n' % (
        kind, trimmed(gain), trimmed(freq), form, trimmed(value))


def document():
    out = ['<?xml version="1.0" encoding="utf-8"?>\n', '<eqp version="5">\n']
    for offset, (name, preamp, (low, mid, high)) in enumerate(PLACEHOLDERS):
        out.append('\t<preset id="%d" name=%s desc="Placeholder" bind="0" lock="0" '
                   'preamp="%s">\n' % (FIRST_ID + offset, quoteattr(name), float_text(preamp)))
        out.append(band("LOWSHELF", low, 105, "Q", 0.7))
        out.append(band("PEAKEQ", mid, 3000, "Q", 1.41))
        out.append(band("HIGHSHELF", high, 10000, "Q", 0.7))
        out.append("\t</preset>\n")
    out.append("</eqp>\n")
    return "".join(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_autoeq_presets.py OUT_FILE\n")
        return 2
    target = argv[1]
    folder = os.path.dirname(os.path.abspath(target))
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".fc_presets.", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as stream:
            stream.write(document())
        os.chmod(temp, 0o644)
        os.replace(temp, target)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
