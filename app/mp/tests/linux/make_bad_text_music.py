#!/usr/bin/python3
"""Writes a music folder whose names and tags are not valid UTF-8 into
FOLDER (which must not exist yet):

- "Bad\\xff\\xfe folder/flac \\xff\\xfe.flac": a second of white noise by
  sox (its repeatable random numbers) encoded by flac, so that a player's
  output shows where it holds this file's samples, whose Vorbis comments
  hold invalid UTF-8 (a stray continuation byte, a cut sequence, an encoded
  surrogate, an overlong form, a five-byte form);
- "Bad\\xff\\xfe folder/id3 \\xfe.mp3", a second of sine by sox and lame,
  with an ID3v2.4 tag: frames declared UTF-8 that are not, and UTF-16
  frames with unpaired surrogates;
- "ape \\xff.mp3" (lame) with an APEv2 tag of invalid UTF-8 items;
- "list \\xff.m3u" and "list \\xfe.pls": lists whose titles and entries hold
  invalid bytes, naming the songs above by their byte names.

The tags are written byte by byte here, since the tagging tools refuse text
that is not UTF-8.

    make_bad_text_music.py FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile

FOLDER_NAME = b"Bad\xff\xfe folder"
FLAC_NAME = b"flac \xff\xfe.flac"
ID3_NAME = b"id3 \xfe.mp3"
APE_NAME = b"ape \xff.mp3"

FLAC_COMMENTS = [
    b"TITLE=Fl\x80ac title",
    b"ARTIST=Cut \xe2\x82",
    b"ALBUM=Sur\xed\xa0\x80rogate",
    b"GENRE=Over\xc0\xaflong",
    b"COMMENT=Five \xf8\x88\x80\x80\x80 bytes",
    b"DATE=20\xff19",
]


def synth(path, *kind):
    subprocess.run(["sox", "-R", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path,
                    "synth", "1"] + list(kind), check=True)


def with_vorbis_comments(flac, comments):
    """The FLAC stream with its VORBIS_COMMENT and PADDING blocks replaced by
    one comment block holding `comments` as they stand."""
    assert flac[:4] == b"fLaC"
    at = 4
    kept = []
    while True:
        header = flac[at]
        length = int.from_bytes(flac[at + 1:at + 4], "big")
        kind = header & 0x7F
        if kind not in (1, 4):
            kept.append((kind, flac[at + 4:at + 4 + length]))
        at += 4 + length
        if header & 0x80:
            break
    vendor = b"kestrov test"
    body = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    for c in comments:
        body += struct.pack("<I", len(c)) + c
    kept.append((4, body))
    out = b"fLaC"
    for i, (kind, data) in enumerate(kept):
        last = 0x80 if i == len(kept) - 1 else 0
        out += bytes([last | kind]) + len(data).to_bytes(3, "big") + data
    return out + flac[at:]


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v24(frames):
    body = b""
    for name, data in frames:
        body += name + synchsafe(len(data)) + b"\x00\x00" + data
    return b"ID3\x04\x00\x00" + synchsafe(len(body)) + body


def apev2(items):
    body = b""
    for key, value in items:
        body += struct.pack("<II", len(value), 0) + key + b"\x00" + value
    footer = b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, len(items), 0) + b"\x00" * 8
    return body + footer


def mp3(path, wav):
    subprocess.run(["lame", "--quiet", "-b", "128", wav, path], check=True)


def main():
    root = os.fsencode(sys.argv[1])
    folder = os.path.join(root, FOLDER_NAME)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as work:
        noise = os.path.join(work, "noise.wav")
        synth(noise, "whitenoise", "vol", "0.3")
        plain = os.path.join(work, "plain.flac")
        subprocess.run(["flac", "-s", "-o", plain, noise], check=True)
        wav = os.path.join(work, "sine.wav")
        synth(wav, "sine", "440")
        with open(plain, "rb") as f:
            flac = f.read()
        with open(os.path.join(folder, FLAC_NAME), "wb") as f:
            f.write(with_vorbis_comments(flac, FLAC_COMMENTS))

        encoded = os.path.join(work, "plain.mp3")
        mp3(encoded, wav)
        with open(encoded, "rb") as f:
            audio = f.read()
        utf16 = lambda units: b"\x01\xff\xfe" + b"".join(struct.pack("<H", u) for u in units)
        frames = [
            (b"TIT2", b"\x03Id3 \xff title"),
            (b"TPE1", utf16([0x41, 0xD800, 0x42])),           # a lone high surrogate
            (b"TALB", utf16([0xDC00, 0x41, 0x6C, 0x62])),      # a lone low surrogate
            (b"TCON", b"\x03\xc3(genre"),
            (b"TYER", b"\x03\xf4\x90\x80\x80"),                # above U+10FFFF
        ]
        with open(os.path.join(folder, ID3_NAME), "wb") as f:
            f.write(id3v24(frames) + audio)
        items = [(b"Title", b"Ape \xfe title"), (b"Artist", b"Ape \xe0\x80\x80 artist"),
                 (b"Album", b"Ape album \xc3"), (b"Genre", b"\xff")]
        with open(os.path.join(root, APE_NAME), "wb") as f:
            f.write(audio + apev2(items))

    with open(os.path.join(root, b"list \xff.m3u"), "wb") as f:
        f.write(b"#EXTM3U\n#PLAYLIST:M3u \xff list\n#EXTINF:1,Entry \xfe title\n" +
                FOLDER_NAME + b"/" + FLAC_NAME + b"\n#EXTINF:1,Ape \xc3\n" + APE_NAME + b"\n")
    with open(os.path.join(root, b"list \xfe.pls"), "wb") as f:
        f.write(b"[playlist]\nFile1=" + FOLDER_NAME + b"/" + ID3_NAME + b"\nTitle1=Pls \xff\n" +
                b"NumberOfEntries=1\nVersion=2\n")


if __name__ == "__main__":
    main()
