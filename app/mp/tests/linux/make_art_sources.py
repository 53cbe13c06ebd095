#!/usr/bin/env python3
"""The music of the album-art run tests: one song a folder, each carrying
its picture the way one kind of file does, drawn with a pattern of its own
(so that a picture shown upside down, mirrored or cut shows as such).

  OUT/music/1 flac/song.flac    a FLAC PICTURE block (metaflac), front cover
  OUT/music/2 mp3/song.mp3      an ID3 APIC frame (ffmpeg)
  OUT/music/3 m4a/song.m4a      an MP4 covr atom (mutagen)
  OUT/music/4 opus/song.opus    a METADATA_BLOCK_PICTURE comment (mutagen)
  OUT/music/5 folder/song.flac  no picture; folder.jpg and back.jpg beside it
  OUT/music/6 none/song.flac    no picture anywhere
  OUT/music/7 damaged/song.flac a PICTURE block whose PNG breaks off after
                                its header
  OUT/music/8 huge/song.flac    a PICTURE block of 8000 x 5000 pixels

The titles are "1 flac" ... "8 huge", the album of each its folder's name.

usage: make_art_sources.py OUT
"""
import base64
import os
import subprocess
import sys

from mutagen.flac import Picture
from mutagen.mp4 import MP4, MP4Cover
from mutagen.oggopus import OggOpus
from PIL import Image, ImageDraw

SECONDS = "60"


def pattern(size, hue):
    """Four quadrants of different colours, a diagonal bar and a ring."""
    w, h = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    r, g, b = hue
    quads = [(r, g, b), (255 - r, g, b), (r, 255 - g, b), (r, g, 255 - b)]
    draw.rectangle([0, 0, w // 2, h // 2], fill=quads[0])
    draw.rectangle([w // 2, 0, w, h // 2], fill=quads[1])
    draw.rectangle([0, h // 2, w // 2, h], fill=quads[2])
    draw.rectangle([w // 2, h // 2, w, h], fill=quads[3])
    draw.polygon([(0, h // 8), (w // 8, 0), (w, h - h // 8), (w - w // 8, h)], fill=(250, 250, 250))
    draw.ellipse([w // 4, h // 4, w * 3 // 4, h * 3 // 4], outline=(10, 10, 10), width=max(4, w // 25))
    return image


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(path, title, album):
    run("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "trim", "0", SECONDS)
    run("metaflac", "--set-tag=TITLE=" + title, "--set-tag=ALBUM=" + album,
        "--set-tag=ARTIST=Art Tester", path)


def encoded(wav, path, title, album, *codec):
    run("ffmpeg", "-nostdin", "-y", "-i", wav, *codec, "-metadata", "title=" + title, "-metadata",
        "album=" + album, "-metadata", "artist=Art Tester", path)


def main():
    out = sys.argv[1]
    music = os.path.join(out, "music")
    folders = ["1 flac", "2 mp3", "3 m4a", "4 opus", "5 folder", "6 none", "7 damaged", "8 huge"]
    for f in folders:
        os.makedirs(os.path.join(music, f), exist_ok=True)
    pictures = os.path.join(out, "pictures")
    os.makedirs(pictures, exist_ok=True)
    wav = os.path.join(out, "tone.wav")
    run("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "trim", "0", SECONDS)

    # FLAC: a PNG front cover.
    flac = os.path.join(music, "1 flac", "song.flac")
    tone(flac, "1 flac", "1 flac")
    png = os.path.join(pictures, "flac.png")
    pattern((400, 400), (220, 40, 40)).save(png)
    run("metaflac", "--import-picture-from=3|image/png|||" + png, flac)

    # MP3: a JPEG in an APIC frame.
    jpg = os.path.join(pictures, "mp3.jpg")
    pattern((360, 360), (40, 200, 60)).save(jpg, quality=95)
    mp3 = os.path.join(music, "2 mp3", "song.mp3")
    run("ffmpeg", "-nostdin", "-y", "-i", wav, "-i", jpg, "-map", "0:a", "-map", "1:v", "-c:a",
        "libmp3lame", "-b:a", "32k", "-c:v", "copy", "-id3v2_version", "3", "-disposition:v",
        "attached_pic", "-metadata:s:v", "comment=Cover (front)", "-metadata", "title=2 mp3",
        "-metadata", "album=2 mp3", "-metadata", "artist=Art Tester", mp3)

    # M4A: a JPEG in the covr atom.
    jpg = os.path.join(pictures, "m4a.jpg")
    pattern((320, 320), (40, 60, 210)).save(jpg, quality=95)
    m4a = os.path.join(music, "3 m4a", "song.m4a")
    encoded(wav, m4a, "3 m4a", "3 m4a", "-c:a", "aac", "-b:a", "32k")
    tags = MP4(m4a)
    with open(jpg, "rb") as f:
        tags["covr"] = [MP4Cover(f.read(), imageformat=MP4Cover.FORMAT_JPEG)]
    tags.save()

    # Opus: a PNG in a METADATA_BLOCK_PICTURE comment.
    png = os.path.join(pictures, "opus.png")
    pattern((300, 300), (200, 180, 30)).save(png)
    opus = os.path.join(music, "4 opus", "song.opus")
    encoded(wav, opus, "4 opus", "4 opus", "-c:a", "libopus", "-b:a", "16k")
    picture = Picture()
    picture.type = 3
    picture.mime = "image/png"
    picture.width = picture.height = 300
    picture.depth = 24
    with open(png, "rb") as f:
        picture.data = f.read()
    tags = OggOpus(opus)
    tags["METADATA_BLOCK_PICTURE"] = [base64.b64encode(picture.write()).decode("ascii")]
    tags.save()

    # A folder image, beside a back cover the folder's own scores below it.
    tone(os.path.join(music, "5 folder", "song.flac"), "5 folder", "5 folder")
    pattern((300, 300), (150, 40, 200)).save(os.path.join(music, "5 folder", "folder.jpg"),
                                             quality=95)
    Image.new("RGB", (300, 300), (40, 200, 200)).save(os.path.join(music, "5 folder",
                                                                   "back.jpg"))

    tone(os.path.join(music, "6 none", "song.flac"), "6 none", "6 none")

    # A PNG whose header reads and whose pixel data breaks off.
    damaged = os.path.join(music, "7 damaged", "song.flac")
    tone(damaged, "7 damaged", "7 damaged")
    whole = os.path.join(pictures, "whole.png")
    pattern((300, 300), (90, 90, 90)).save(whole)
    with open(whole, "rb") as f:
        data = f.read()
    broken = os.path.join(pictures, "broken.png")
    with open(broken, "wb") as f:
        f.write(data[:len(data) // 3])
    run("metaflac", "--import-picture-from=3|image/png||300x300x24|" + broken, damaged)

    # 40 megapixels.
    huge = os.path.join(music, "8 huge", "song.flac")
    tone(huge, "8 huge", "8 huge")
    big = os.path.join(pictures, "huge.png")
    pattern((8000, 5000), (230, 120, 20)).save(big)
    run("metaflac", "--import-picture-from=3|image/png|||" + big, huge)
    os.remove(wav)


if __name__ == "__main__":
    main()
