#!/usr/bin/python3
"""Writes the tag fixtures of the tag reader tests into the folder given.

Every tag is written by mutagen, or assembled from frame bodies that mutagen
encodes where mutagen cannot write the layout itself (ID3v2.2, unsynchronised,
compressed and extended-header tags); each file is read back with mutagen
before the tests use it. Raw picture bytes are written beside the fixtures so
that the tests compare against the bytes given to mutagen.
"""

import os
import struct
import sys
import zlib

from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL
from mutagen.id3 import (APIC, COM, COMM, Encoding, ID3, PIC, POPM, RVA, RVA2, SLT, SYLT, TAL,
                         TALB, TCM, TCMP, TCO, TCOM, TCON, TDRC, TIT2, TLEN, TP1, TPE1, TPE2,
                         TPOS, TRCK, TRK, TT2, TXXX, TYE, TYER, ULT, USLT)
from mutagen.id3._id3v1 import MakeID3v1, ParseID3v1
from mutagen.id3._util import BitPaddedInt, ID3SaveConfig, unsynch

OUT = sys.argv[1]
BASE = b"\x55" * 512  # stands in for audio data

PNG = b"\x89PNG\r\n\x1a\n" + bytes((i * 7 + 3) & 0xFF for i in range(300))
JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes((i * 13 + 1) & 0xFF for i in range(400)) + b"\xff"
BACK = bytes((i * 5 + 11) & 0xFF for i in range(200))

SMPB = " 00000000 00000840 000001CA 00000000003F31F6 " + " ".join(["00000000"] * 8)
NORM = " 00000A00 00000500 " + " ".join(["00000000"] * 8)


def path(name):
    return os.path.join(OUT, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def synchsafe(n):
    return BitPaddedInt.to_str(n, width=4)


def body(frame):
    return frame._writeData(ID3SaveConfig(4))


def frame24(fid, data, flags=0):
    return fid + synchsafe(len(data)) + struct.pack(">H", flags) + data


def frame23(fid, data, flags=0):
    return fid + struct.pack(">IH", len(data), flags) + data


def frame22(fid, data):
    return fid + struct.pack(">I", len(data))[1:] + data


def tag(version, frames, flags=0, ext=b"", padding=16):
    data = ext + frames + b"\x00" * padding
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(data)) + data


def save_id3(name, frames, version, v1=0):
    write(name, BASE)
    t = ID3()
    for fr in frames:
        t.add(fr)
    t.save(path(name), v2_version=version, v1=v1, padding=lambda info: 32)
    return ID3(path(name), translate=False)


def check(cond, what):
    if not cond:
        raise SystemExit("fixture check failed: " + what)


def v1_block(title, artist, album, year, track, genre, comment):
    block = bytearray(MakeID3v1({
        "TIT2": TIT2(text=[title]), "TPE1": TPE1(text=[artist]), "TALB": TALB(text=[album]),
        "TDRC": TDRC(text=[year]), "TRCK": TRCK(text=[track]), "TCON": TCON(text=[genre]),
        "COMM": COMM(text=[comment])}))
    parsed = ParseID3v1(bytes(block))
    check(str(parsed["TIT2"]) == title and parsed["TCON"].genres[0] == genre, "v1 " + title)
    return bytes(block)


# ---- ID3v1 -------------------------------------------------------------------------------------

write("v1.bin", BASE + v1_block("Title One", "Artist One", "Album One", "1999", "7", "Rock",
                                "A comment"))

# ---- ID3v2.3: UTF-16 and ISO-8859-1 texts, comments, lyrics, rating, picture --------------------

t = save_id3("v23.bin", [
    TIT2(encoding=Encoding.UTF16, text=["T\u00edtulo \u2603"]),
    TPE1(encoding=Encoding.LATIN1, text=["Artist Latin \u00e9"]),
    TPE2(encoding=Encoding.UTF16, text=["Band"]),
    TALB(encoding=Encoding.LATIN1, text=["Album"]),
    TCOM(encoding=Encoding.UTF16, text=["Composer"]),
    TRCK(encoding=Encoding.LATIN1, text=["3/12"]),
    TPOS(encoding=Encoding.LATIN1, text=["1/2"]),
    TCON(encoding=Encoding.LATIN1, text=["(17)"]),
    TYER(encoding=Encoding.LATIN1, text=["2001"]),
    TCMP(encoding=Encoding.LATIN1, text=["1"]),
    TLEN(encoding=Encoding.LATIN1, text=["215000"]),
    TXXX(encoding=Encoding.UTF16, desc="REPLAYGAIN_TRACK_GAIN", text=["-6.50 dB"]),
    TXXX(encoding=Encoding.LATIN1, desc="replaygain_album_gain", text=["70 dB"]),
    COMM(encoding=Encoding.LATIN1, lang="eng", desc="", text=["Plain comment"]),
    COMM(encoding=Encoding.UTF16, lang="eng", desc="iTunSMPB", text=[SMPB]),
    COMM(encoding=Encoding.LATIN1, lang="eng", desc="iTunPGAP", text=["1"]),
    COMM(encoding=Encoding.LATIN1, lang="eng", desc="iTunes_CDDB_IDs", text=["dropped"]),
    COMM(encoding=Encoding.UTF16, lang="eng", desc="Notes", text=["Second \u2603"]),
    USLT(encoding=Encoding.UTF16, lang="eng", desc="", text="Line one\nLine two \u2603"),
    POPM(email="MusicBee", rating=196, count=3),
    APIC(encoding=Encoding.LATIN1, mime="image/png", type=3, desc="Cover", data=PNG),
], 3, v1=2)
check(t.version == (2, 3, 0) and "TYER" in t and str(t["TCON"]) == "(17)", "v23")
check(t["APIC:Cover"].data == PNG and t["POPM:MusicBee"].rating == 196, "v23 picture, rating")

# ---- ID3v2.4: UTF-8 texts, gains, synchronised lyrics, pictures --------------------------------

t = save_id3("v24.bin", [
    TIT2(encoding=Encoding.UTF8, text=["Titel \u00fc \U0001D11E"]),
    TPE1(encoding=Encoding.UTF8, text=["Art"]),
    TDRC(encoding=Encoding.UTF8, text=["2010-05-01"]),
    TCON(encoding=Encoding.UTF8, text=["Jazz"]),
    TXXX(encoding=Encoding.UTF8, desc="REPLAYGAIN_ALBUM_GAIN", text=["-3.20 dB"]),
    RVA2(desc="RADIO", channel=1, gain=-6.0, peak=0.5),
    USLT(encoding=Encoding.UTF8, lang="deu", desc="x", text="Lyrics \u00fc"),
    SYLT(encoding=Encoding.UTF16, lang="eng", format=2, type=1, desc="d",
         text=[("First\nline", 3723456), ("Second", 1000)]),
    POPM(email="foo@example.org", rating=196, count=0),
    APIC(encoding=Encoding.LATIN1, mime="image/jpeg", type=17, desc="fish", data=JPEG),
    APIC(encoding=Encoding.UTF16, mime="image/jpeg", type=25, desc="odd",
         data=b"\x00\x00" + JPEG),
], 4)
check(t.version == (2, 4, 0) and t["RVA2:RADIO"].gain == -6.0, "v24")
check(t["APIC:odd"].data == b"\x00\x00" + JPEG and t["APIC:odd"].type == 25, "v24 picture")
# Lists: several values in one frame, each ended by a zero (UTF-16 ones with
# a byte-order mark each), as mutagen and TagLib write several artists.
t = save_id3("v24_lists.bin", [
    TPE1(encoding=Encoding.UTF8, text=["First Artist", "Second Artist"]),
    TCOM(encoding=Encoding.UTF16, text=["Kom \u00f6", "Pos"]),
    TALB(encoding=Encoding.UTF8, text=["One Album"]),
], 4)
check(t["TPE1"].text == ["First Artist", "Second Artist"] and
      t["TCOM"].text == ["Kom \u00f6", "Pos"], "v24 lists")
write("jpeg.raw", JPEG)
write("png.raw", PNG)
write("back.raw", BACK)

# ---- ID3v2.2, assembled from mutagen's frame bodies ---------------------------------------------

frames = b"".join([
    frame22(b"TT2", body(TT2(encoding=Encoding.UTF16, text=["Two Two"]))),
    frame22(b"TP1", body(TP1(encoding=Encoding.LATIN1, text=["Artist22"]))),
    frame22(b"TAL", body(TAL(encoding=Encoding.LATIN1, text=["Album22"]))),
    frame22(b"TRK", body(TRK(encoding=Encoding.LATIN1, text=["5"]))),
    frame22(b"TCO", body(TCO(encoding=Encoding.LATIN1, text=["(17)Rock"]))),
    frame22(b"TYE", body(TYE(encoding=Encoding.LATIN1, text=["1990"]))),
    frame22(b"COM", body(COM(encoding=Encoding.LATIN1, lang="eng", desc="iTunNORM",
                             text=[NORM]))),
    frame22(b"ULT", body(ULT(encoding=Encoding.LATIN1, lang="eng", desc="", text="Lyric 22"))),
    frame22(b"SLT", body(SLT(encoding=Encoding.LATIN1, lang="eng", format=1, type=1, desc="",
                             text=[("A", 10), ("B", 20)]))),
    frame22(b"PIC", body(PIC(encoding=Encoding.LATIN1, mime="PNG", type=4, desc="", data=PNG))),
])
write("v22.bin", tag(2, frames) + BASE)
t = ID3(path("v22.bin"), translate=False)
check(t.version == (2, 2, 0) and str(t["TIT2"]) == "Two Two" and t["APIC:"].data == PNG, "v22")

frames = b"".join([
    frame22(b"TT2", body(TT2(encoding=Encoding.LATIN1, text=["Gain"]))),
    frame22(b"RVA", body(RVA(adjustments=[1000, -2000]))),
])
write("v22_rva.bin", tag(2, frames) + BASE)
t = ID3(path("v22_rva.bin"), translate=False)
check(t["RVAD"].adjustments[:2] == [1000, -2000], "v22 rva")

# ---- ID3v2.4 with unsynchronised frames (and data length indicators) ---------------------------

title = body(TIT2(encoding=Encoding.LATIN1, text=["\u00ff\u00e0Z"]))
picture = body(APIC(encoding=Encoding.LATIN1, mime="image/jpeg", type=3, desc="", data=JPEG))
frames = b"".join([
    frame24(b"TIT2", synchsafe(len(title)) + unsynch.encode(title), 0x0003),
    frame24(b"APIC", synchsafe(len(picture)) + unsynch.encode(picture), 0x0003),
    frame24(b"TPE1", body(TPE1(encoding=Encoding.LATIN1, text=["After"]))),
])
check(unsynch.encode(title) != title, "the title needs unsynchronisation")
write("v24_unsync.bin", tag(4, frames) + BASE)
t = ID3(path("v24_unsync.bin"))
check(str(t["TIT2"]) == "\u00ff\u00e0Z" and t["APIC:"].data == JPEG and str(t["TPE1"]) == "After",
      "v24 unsync")

# ---- ID3v2.4 with a compressed frame before a plain one ------------------------------------------

title = body(TIT2(encoding=Encoding.LATIN1, text=["Packed title"]))
frames = b"".join([
    frame24(b"TIT2", synchsafe(len(title)) + zlib.compress(title), 0x0009),
    frame24(b"TPE1", body(TPE1(encoding=Encoding.LATIN1, text=["Plain artist"]))),
])
write("v24_compressed.bin", tag(4, frames) + BASE)
t = ID3(path("v24_compressed.bin"))
check(str(t["TIT2"]) == "Packed title" and str(t["TPE1"]) == "Plain artist", "v24 compressed")

# ---- extended headers -----------------------------------------------------------------------------

frames = frame23(b"TIT2", body(TIT2(encoding=Encoding.LATIN1, text=["Ext 23"])))
ext = struct.pack(">IHI", 10, 0x8000, 16) + struct.pack(">I", zlib.crc32(frames))
write("v23_ext.bin", tag(3, frames, flags=0x40, ext=ext) + BASE)
check(str(ID3(path("v23_ext.bin"))["TIT2"]) == "Ext 23", "v23 extended header")

frames = frame24(b"TIT2", body(TIT2(encoding=Encoding.LATIN1, text=["Ext 24"])))
ext = synchsafe(6) + b"\x01\x00"
write("v24_ext.bin", tag(4, frames, flags=0x40, ext=ext) + BASE)
check(str(ID3(path("v24_ext.bin"))["TIT2"]) == "Ext 24", "v24 extended header")

# ---- a 2.2 id padded with a zero byte inside a 2.3 tag ------------------------------------------

frames = frame23(b"TT2\x00", body(TT2(encoding=Encoding.LATIN1, text=["Old Title"])))
write("v23_tt2.bin", tag(3, frames) + BASE)

# ---- APEv2 ----------------------------------------------------------------------------------------


def save_ape(name, items, prefix=BASE):
    write(name, prefix)
    tags = APEv2()
    for key, value in items:
        tags[key] = value
    tags.save(path(name))
    return APEv2(path(name))


APE_ITEMS = [
    ("tItLe", "Ape Title"),
    ("Artist", APEValue("http://example.org/a", EXTERNAL)),
    ("Album Artist", "AA"),
    ("Album", "Ape Album"),
    ("Year", "2003"),
    ("Track", "4"),
    ("Genre", "Pop"),
    ("Discnumber", "2"),
    ("Cuesheet", "FILE x"),
    ("Compilation", "1"),
    ("Comment", "Ape comment"),
    ("Lyrics", "la la"),
    ("Composer", ["A", "B"]),
    ("REPLAYGAIN_TRACK_GAIN", "-7.20 dB"),
    ("replaygain_album_gain", "80 dB"),
    ("Cover Art (Front)", APEValue(b"cover.JPEG\x00" + JPEG, BINARY)),
    ("Cover Art (Back)", APEValue(b"back\x00" + BACK, BINARY)),
    ("Unknown Key", "skipped"),
]
a = save_ape("ape.bin", APE_ITEMS)
check(str(a["title"]) == "Ape Title" and a["Cover Art (Front)"].value.endswith(JPEG), "ape")

a = save_ape("ape_v1.bin", [("Title", "Before v1"), ("Replay Gain (album)", "-1.5 dB")])
with open(path("ape_v1.bin"), "ab") as f:
    f.write(v1_block("V1 Title", "", "", "", "", "Rock", ""))
check(str(APEv2(path("ape_v1.bin"))["Title"]) == "Before v1", "ape before v1")

# ---- all three tags in one file -----------------------------------------------------------------

save_id3("both.bin", [
    TIT2(encoding=Encoding.LATIN1, text=["Id3 Title"]),
    TXXX(encoding=Encoding.LATIN1, desc="REPLAYGAIN_TRACK_GAIN", text=["-2.00 dB"]),
    COMM(encoding=Encoding.LATIN1, lang="eng", desc="iTunSMPB", text=[SMPB]),
    TLEN(encoding=Encoding.LATIN1, text=["1234"]),
], 4)
tags = APEv2()
tags["Title"] = "Ape Title"
tags["REPLAYGAIN_ALBUM_GAIN"] = "-4.00 dB"
tags.save(path("both.bin"))
with open(path("both.bin"), "ab") as f:
    f.write(v1_block("V1 Title", "", "", "", "", "Rock", ""))
check(str(ID3(path("both.bin"))["TIT2"]) == "Id3 Title", "both id3")
check(str(APEv2(path("both.bin"))["Title"]) == "Ape Title", "both ape")

# ---- an ID3v2 tag cut inside a frame header, followed by ID3v1 ------------------------------------

v1 = v1_block("V1 Title", "V1 Artist", "", "", "", "Rock", "")
head = b"".join([
    frame23(b"TIT2", body(TIT2(encoding=Encoding.LATIN1, text=["Kept Title"]))),
    frame23(b"COMM", body(COMM(encoding=Encoding.LATIN1, lang="eng", desc="iTunSMPB",
                               text=[SMPB]))),
])
# A private frame runs up to 5 bytes before the end of the file, so the next
# frame header can only be read short; the ID3v1 block lies inside it.
tail = BASE + v1
frames = head + b"PRIV" + struct.pack(">IH", len(tail) - 5, 0)
data = b"ID3\x03\x00\x00" + synchsafe(len(frames) + len(tail) + 1000) + frames + tail
write("broken.bin", data)

# ---- the published genre list, for the genre-name table ------------------------------------------

from mutagen._constants import GENRES  # noqa: E402

with open(path("genres.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(GENRES[:148]) + "\n")
