#!/usr/bin/python3
"""Writes the tag editor's fixtures into OUT: one short track of every tag
kind the editor takes, made and tagged by the Debian tools (sox, lame, flac
and metaflac, oggenc, speexenc, wavpack, jmac, ffmpeg) and mutagen, each
with all seven editable fields set and keys beside them that an edit must
keep (a picture, replay gain, a custom key).

usage: make_tag_fixtures.py OUT
"""
import os
import subprocess
import sys

from mutagen.apev2 import APEv2
from mutagen.id3 import (APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK,
                         TXXX)
from mutagen.wave import WAVE

TITLE = "Original title"
FIELDS = {
    "title": TITLE,
    "album": "Original album",
    "artist": "Original artist",
    "genre": "Jazz",
    "comment": "Original comment",
    "track": "3",
    "year": "1999",
}


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)


def id3_frames(tags):
    tags.add(TIT2(encoding=3, text=FIELDS["title"]))
    tags.add(TALB(encoding=3, text=FIELDS["album"]))
    tags.add(TPE1(encoding=3, text=FIELDS["artist"]))
    tags.add(TCON(encoding=3, text=FIELDS["genre"]))
    tags.add(COMM(encoding=3, lang="eng", desc="", text=FIELDS["comment"]))
    tags.add(TRCK(encoding=3, text=FIELDS["track"]))
    tags.add(TDRC(encoding=3, text=FIELDS["year"]))
    tags.add(TXXX(encoding=3, desc="replaygain_track_gain", text="-6.50 dB"))
    tags.add(TXXX(encoding=3, desc="KESTROV_KEEP", text="kept"))


def make(out):
    os.makedirs(out, exist_ok=True)
    wav = os.path.join(out, "source.wav")
    # Two seconds of a two-tone signal, so every encoder has frames to write.
    run("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2",
        "sine", "440", "sine", "660", "gain", "-6")
    picture = os.path.join(out, "picture.png")
    run("ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
        "color=c=red:s=16x16", "-frames:v", "1", picture)
    with open(picture, "rb") as f:
        png = f.read()
    p = lambda name: os.path.join(out, name)

    # MP3: ID3v2.3 with ID3v1, ID3v2.4 alone, no tag at all.
    for name, version, v1 in (("v23.mp3", 3, 2), ("v24.mp3", 4, 0)):
        run("lame", "--quiet", "-b", "128", wav, p(name))
        tags = ID3()
        id3_frames(tags)
        tags.add(APIC(encoding=3, mime="image/png", type=3, desc="cover", data=png))
        tags.save(p(name), v2_version=version, v1=v1)
    run("lame", "--quiet", "-b", "128", wav, p("notag.mp3"))

    # FLAC with Vorbis comments and a picture, with and without padding.
    comments = ["TITLE=" + FIELDS["title"], "ALBUM=" + FIELDS["album"],
                "ARTIST=" + FIELDS["artist"], "GENRE=" + FIELDS["genre"],
                "COMMENT=" + FIELDS["comment"], "TRACKNUMBER=" + FIELDS["track"],
                "DATE=" + FIELDS["year"], "REPLAYGAIN_TRACK_GAIN=-6.50 dB",
                "KESTROV_KEEP=kept"]
    for name, padding in (("padded.flac", True), ("unpadded.flac", False)):
        run("flac", "--silent", "-f", "-o", p(name), wav,
            *([] if padding else ["--no-padding"]))
        run("metaflac", *["--set-tag=" + c for c in comments],
            "--import-picture-from=3||cover||" + picture,
            *([] if padding else ["--dont-use-padding"]), p(name))
        if not padding:
            run("metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding", p(name))

    # Ogg Vorbis, its comment packet ending 10 bytes before the end of a full
    # page (255 lacing values), so that a small edit moves the page boundary.
    tag_args = []
    for c in comments:
        tag_args += ["-c", c]
    fill = 4000
    for _ in range(2):
        run("oggenc", "-Q", "-q", "2", *tag_args, "-c", "KESTROV_FILL=" + "f" * fill, "-o",
            p("vorbis.ogg"), wav)
        fill += 255 * 255 - 10 - second_packet_length(p("vorbis.ogg"))

    # Speex carries its comments in its second packet as Vorbis does.
    spx_args = []
    for c in comments:
        spx_args += ["--comment", c]
    subprocess.run(["speexenc", "--quiet", *spx_args, wav, p("speex.spx")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # WAV: a RIFF INFO list (sox), and an "id3 " chunk (mutagen).
    run("sox", "-D", wav, p("info.wav"))
    write_info_list(p("info.wav"))
    run("sox", "-D", wav, p("id3.wav"))
    wave = WAVE(p("id3.wav"))
    wave.add_tags()
    id3_frames(wave.tags)
    wave.save()

    # WavPack and Monkey's Audio with APEv2.
    run("wavpack", "-q", "-y", wav, "-o", p("wavpack.wv"))
    run("java", "-jar", "/usr/share/java/jmac.jar", "c2", wav, p("monkey.ape"))
    for name in ("wavpack.wv", "monkey.ape"):
        ape = APEv2()
        for key, value in (("Title", "title"), ("Album", "album"), ("Artist", "artist"),
                           ("Genre", "genre"), ("Comment", "comment"), ("Track", "track"),
                           ("Year", "year")):
            ape[key] = FIELDS[value]
        ape["REPLAYGAIN_TRACK_GAIN"] = "-6.50 dB"
        ape["KESTROV_KEEP"] = "kept"
        ape.save(p(name))

    # MP4 (AAC), the movie atom before and after the media data.
    meta = []
    for key, value in (("title", "title"), ("album", "album"), ("artist", "artist"),
                       ("genre", "genre"), ("comment", "comment"), ("track", "track"),
                       ("date", "year")):
        meta += ["-metadata", key + "=" + FIELDS[value]]
    for name, flags in (("front.m4a", ["-movflags", "+faststart"]), ("end.m4a", [])):
        run("ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", wav, "-c:a",
            "aac", "-b:a", "96k", *meta, *flags, p(name))
    os.remove(wav)
    os.remove(picture)


def second_packet_length(path):
    """The length of an Ogg file's second packet (the comment header)."""
    with open(path, "rb") as f:
        data = f.read()
    at, packet, length = 0, 0, 0
    while at < len(data):
        count = data[at + 26]
        lacing = data[at + 27:at + 27 + count]
        for value in lacing:
            if packet == 1:
                length += value
            if value < 255:
                packet += 1
                if packet == 2:
                    return length
        at += 27 + count + sum(lacing)
    raise ValueError("no second packet in " + path)


def write_info_list(path):
    """Appends a LIST INFO chunk to a plain WAV (sox writes none)."""
    def sub(key, text):
        data = text.encode("utf-8") + b"\0"
        if len(data) % 2:
            data += b"\0"
        return key + len(data).to_bytes(4, "little") + data
    body = b"INFO" + b"".join(
        sub(k, FIELDS[v]) for k, v in ((b"INAM", "title"), (b"IPRD", "album"),
                                       (b"IART", "artist"), (b"IGNR", "genre"),
                                       (b"ICMT", "comment"), (b"IPRT", "track"),
                                       (b"ICRD", "year")))
    chunk = b"LIST" + len(body).to_bytes(4, "little") + body
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data += chunk
    data[4:8] = (len(data) - 8).to_bytes(4, "little")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    make(sys.argv[1])
