#!/usr/bin/python3
"""Makes the seed corpus of colour_tags_fuzz.cpp in OUT: visible texts with
whole, cut and malformed colour tags, in UTF-16 (low byte first). Seeds
already made are kept."""
import os
import sys

out = sys.argv[1]
if os.path.exists(os.path.join(out, "done")):
    sys.exit(0)
os.makedirs(out, exist_ok=True)


def seed(name, text):
    with open(os.path.join(out, name), "wb") as f:
        f.write(text.encode("utf-16-le", "surrogatepass"))


seed("whole", "|c|FFFFCCFF|e|Heading\n|c|9B9AA0FF|e|grey |c|DADEF3FF|e|light")
seed("cut", "text |c|FF")
seed("cut_at_end", "|c|FFFFCCFF|e")
seed("not_hex", "|c|GGGGGGGG|e|kept")
seed("nested", "|c||c|00000000|e|FFFFFF|e|")
seed("wide", "Ωμέγα |c|12345678|e|東京 \ud800")
seed("empty", "")
open(os.path.join(out, "done"), "w").close()
