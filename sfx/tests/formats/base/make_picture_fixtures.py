#!/usr/bin/python3
"""Writes picture comments as python3-mutagen builds them, for the Vorbis
comment tests: for each picture three lines - "type width height depth mime"
(mime "-" when empty), the picture data in hex, and the METADATA_BLOCK_PICTURE
value (Base64 of the FLAC picture block). Then one COVERART case: the data in
hex and its Base64 text."""
import base64
import random
import sys

from mutagen.flac import Picture

random.seed(5)


def data(n):
    return bytes(random.getrandbits(8) for _ in range(n))


pictures = [
    (3, "image/png", "Cover", 10, 20, 24, 1000),
    (0, "image/jpeg", "", 640, 480, 24, 5000),
    (4, "", "\u00dcn\u00efcode", 1, 1, 1, 1),
    (18, "image/x-" + "m" * 200, "d" * 300, 0, 0, 0, 70000),
]
with open(sys.argv[1], "w") as out:
    for ptype, mime, desc, w, h, d, n in pictures:
        p = Picture()
        p.type, p.mime, p.desc = ptype, mime, desc
        p.width, p.height, p.depth, p.colors = w, h, d, 0
        p.data = data(n)
        out.write(f"{ptype} {w} {h} {d} {mime or '-'}\n")
        out.write(p.data.hex() + "\n")
        out.write(base64.b64encode(p.write()).decode() + "\n")
    cover = data(3000)
    out.write(cover.hex() + "\n")
    out.write(base64.b64encode(cover).decode() + "\n")
