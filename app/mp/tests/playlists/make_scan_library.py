#!/usr/bin/python3
"""Writes the generated music library into FOLDER/music.

About 300 files in a nested tree: one-second tones made by sox and encoded by
flac, lame and oggenc, tagged by mutagen; a single-file FLAC with a sheet
beside it, one with its sheet in its tags (metaflac), a sheet of two FILE
sections naming WAV files beside FLAC files; M3U, PLS and XSPF lists; LRC
lyrics, cover.jpg and a covers/ folder; the marker ".metadata_never_index",
"._x.flac", hidden folders, a CP1252 file name, a zero-byte .flac, an
unreadable file, a chain 300 folders deep and a link cycle.

    make_scan_library.py FOLDER [--tracks N]   (N: tracks per album, default 20)
    make_scan_library.py FOLDER --speed ALBUMS TRACKS
    make_scan_library.py FOLDER --tiny FOLDERS FILES

The second form writes only ALBUMS folders of TRACKS one-second tagged FLAC
files (copies of one encoded tone, each tagged on its own), for the scan's
speed. The third writes FOLDERS folders of FILES untagged WAV files of 50 ms
(copies of one tone, under a kilobyte each), named "0001 tone.wav" on through
the tree: many songs on little disk.

Everything depends only on the arguments, so the tree is the same each time.
"""
import concurrent.futures
import os
import subprocess
import sys

import mutagen
from mutagen.easyid3 import EasyID3
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis

ARTISTS = ["Anna Berg", "Bo Lind", "Cleo Marsh", "Dag Ny", "Eira Holm", "Finn Aas"]
GENRES = ["Rock", "Jazz", "Folk", "Ambient"]
ENCODINGS = ["flac", "mp3", "ogg"]
CHAIN_DEPTH = 300
# Levels of the chain that get a track: the scan reaches level 256 (the top
# folder is level 0, "deep" level 1) and no further.
CHAIN_TRACKS = [6, 255, 256, 257, 300]


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(path, seconds=1.0, freq=440, channels=2, rate=44100):
    run("sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path,
        "synth", str(seconds), "sine", str(freq), "vol", "0.3")


def encode(wav, out):
    if out.endswith(".flac"):
        run("flac", "--silent", "-f", "-o", out, wav)
    elif out.endswith(".mp3"):
        run("lame", "--silent", "-b", "128", wav, out)
    elif out.endswith(".ogg"):
        run("oggenc", "--quiet", "-q", "2", "-o", out, wav)
    else:
        os.replace(wav, out)
        return
    os.remove(wav)


def tag(path, tags):
    if path.endswith(".flac"):
        f = FLAC(path)
    elif path.endswith(".ogg"):
        f = OggVorbis(path)
    elif path.endswith(".mp3"):
        try:
            f = EasyID3(path)
        except mutagen.id3.ID3NoHeaderError:
            f = mutagen.File(path, easy=True)
            f.add_tags()
    else:
        return
    for key, value in tags.items():
        f[key] = value
    f.save()


def make_track(job):
    path, seconds, freq, tags = job
    wav = path + ".src.wav"
    tone(wav, seconds, freq)
    encode(wav, path)
    if tags:
        tag(path, tags)


def write(path, data, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        f.write(data)


def speed_library(root, albums, tracks):
    os.makedirs(root)
    source = os.path.join(root, "tone.flac")
    tone(source + ".wav")
    encode(source + ".wav", source)
    data = open(source, "rb").read()
    os.remove(source)
    for a in range(albums):
        artist = ARTISTS[a % len(ARTISTS)]
        folder = os.path.join(root, artist, "Album %d" % (a + 1))
        os.makedirs(folder, exist_ok=True)
        for t in range(tracks):
            path = os.path.join(folder, "%02d Song %d.flac" % (t + 1, t))
            write(path, data, "wb")
            tag(path, {"title": "Song %d" % t, "artist": artist, "album": "Album %d" % (a + 1),
                       "tracknumber": str(t + 1), "genre": GENRES[a % len(GENRES)]})
    return 0


def tiny_library(root, folders, files):
    os.makedirs(root)
    source = os.path.join(root, "tone.wav")
    tone(source, seconds=0.05, channels=1, rate=8000)
    data = open(source, "rb").read()
    os.remove(source)
    # Numbered through the whole tree, so each name is one file (and the
    # scan's order, folder by folder, is the numbers' order).
    for f in range(folders):
        for n in range(files):
            number = f * files + n + 1
            write(os.path.join(root, "Folder %02d" % (f + 1), "%04d tone.wav" % number), data,
                  "wb")
    return 0


def main():
    folder = sys.argv[1]
    if len(sys.argv) == 5 and sys.argv[2] == "--speed":
        return speed_library(os.path.join(folder, "music"), int(sys.argv[3]), int(sys.argv[4]))
    if len(sys.argv) == 5 and sys.argv[2] == "--tiny":
        return tiny_library(os.path.join(folder, "music"), int(sys.argv[3]), int(sys.argv[4]))
    tracks = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == "--tracks" else 20
    root = os.path.join(folder, "music")
    jobs = []

    def track(rel, title=None, artist=None, album=None, number=None, genre=None, seconds=1.0,
              freq=440):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tags = {}
        if title is not None:
            tags["title"] = title
        if artist is not None:
            tags["artist"] = artist
        if album is not None:
            tags["album"] = album
        if number is not None:
            tags["tracknumber"] = str(number)
        if genre is not None:
            tags["genre"] = genre
        jobs.append((path, seconds, freq, tags))

    # Albums: two per artist, each in one encoding.
    for a, artist in enumerate(ARTISTS):
        for b in range(2):
            n = a * 2 + b
            album = "Album %d" % (n + 1)
            ext = ENCODINGS[n % len(ENCODINGS)]
            for t in range(tracks):
                track("%s/%s/%02d Song %d.%s" % (artist, album, t + 1, n * 100 + t, ext),
                      title="Song %d" % (n * 100 + t), artist=artist, album=album, number=t + 1,
                      genre=GENRES[n % len(GENRES)], freq=220 + 20 * t)

    # Art: a cover beside the tracks, a covers/ folder, pictures nobody links.
    cover = os.path.join(root, ARTISTS[0], "Album 1", "cover.jpg")
    os.makedirs(os.path.dirname(cover), exist_ok=True)
    run("ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1", "-y",
        cover)
    jpeg = open(cover, "rb").read()
    write(os.path.join(root, ARTISTS[0], "Album 2", "covers", "front.jpg"), jpeg, "wb")
    write(os.path.join(root, ARTISTS[0], "Album 2", "covers", "back.JPEG"), jpeg, "wb")
    write(os.path.join(root, "Misc", "pictures", "view.jpg"), jpeg, "wb")

    # Lyrics beside their tracks.
    write(os.path.join(root, ARTISTS[0], "Album 1", "01 Song 0.lrc"),
          "[ti:Song 0]\n[ar:%s]\n[al:Album 1]\n[offset:250]\n[00:00.10]la la\n" % ARTISTS[0])
    write(os.path.join(root, ARTISTS[1], "Album 3", "notes.lrc"),
          "\ufeff[ti:Notes]\n[ar:%s]\n[00:00.50]one line\n" % ARTISTS[1], "w")

    # A single-file FLAC with its sheet beside it.
    track("Live/concert.flac", title="Concert", artist="Live Band", album="Live Album",
          seconds=30, freq=330)
    write(os.path.join(root, "Live", "concert.cue"),
          'PERFORMER "Live Band"\nTITLE "Live Album"\nREM GENRE "Rock"\nREM DATE 2001\n'
          'FILE "concert.flac" WAVE\n'
          '  TRACK 01 AUDIO\n    TITLE "Opening"\n    INDEX 01 00:00:00\n'
          '  TRACK 02 AUDIO\n    TITLE "Middle"\n    INDEX 00 00:09:50\n    INDEX 01 00:10:00\n'
          '  TRACK 03 AUDIO\n    TITLE "Closing"\n    INDEX 01 00:20:37\n')
    # A FLAC whose sheet lives in its tags.
    track("Suite/suite.flac", title="Suite", artist="Quartet", album="Suite Album", seconds=20,
          freq=550)
    # Two FILE sections naming WAV files, beside FLAC files the sheet does not name.
    for name in ("side a", "side b"):
        track("Multi/%s.wav" % name, seconds=5, freq=600)
    for i in (1, 2):
        track("Multi/bonus %d.flac" % i, title="Bonus %d" % i, artist="Duo", album="Sides")
    write(os.path.join(root, "Multi", "disc.cue"),
          'PERFORMER "Duo"\nTITLE "Sides"\n'
          'FILE "side a.wav" WAVE\n  TRACK 01 AUDIO\n    TITLE "A1"\n    INDEX 01 00:00:00\n'
          '  TRACK 02 AUDIO\n    TITLE "A2"\n    INDEX 01 00:02:00\n'
          'FILE "side b.wav" WAVE\n  TRACK 03 AUDIO\n    TITLE "B1"\n    INDEX 01 00:00:00\n')

    # Playlists.
    write(os.path.join(root, "Playlists", "mix.m3u"),
          "#EXTM3U\n#EXTINF:1,Anna Berg - Song 0\n../Anna Berg/Album 1/01 Song 0.flac\n"
          "#EXTINF:1,Song 1\n../Anna Berg/Album 1/02 Song 1.flac\n../Live/concert.flac\n")
    write(os.path.join(root, "Playlists", "radio.pls"),
          "[playlist]\nFile1=../Bo Lind/Album 3/01 Song 200.ogg\nTitle1=Song 200\n"
          "File2=../Bo Lind/Album 3/02 Song 201.ogg\nFile3=../Suite/suite.flac\n"
          "File4=../Multi/bonus 1.flac\nNumberOfEntries=4\nVersion=2\n")
    write(os.path.join(root, "Playlists", "best.xspf"),
          '<?xml version="1.0" encoding="UTF-8"?>\n'
          '<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>\n'
          '<track><location>../Anna Berg/Album 1/03 Song 2.flac</location><title>Song 2</title>'
          '</track>\n<track><location>../Live/concert.flac</location></track>\n'
          '</trackList></playlist>\n')

    # Folders the scan leaves out or cannot read.
    track("Private/secret.flac", title="Secret", artist="Nobody", album="Hidden Album")
    write(os.path.join(root, "Private", ".metadata_never_index"), "")
    track(".hidden/ghost.flac", title="Ghost", artist="Nobody", album="Hidden Album")
    track("Misc/.cache/cached.flac", title="Cached", artist="Nobody", album="Hidden Album")
    write(os.path.join(root, "Misc", "._x.flac"),
          b"\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        " + bytes(64), "wb")
    write(os.path.join(root, "Misc", "empty.flac"), "")
    track("Misc/caf\u00e9.flac", title="Caf\u00e9 au lait", artist="Chanteuse", album="Paris")
    track("Misc/locked.flac", title="Locked", artist="Nobody", album="Misc Album")
    write(os.path.join(root, "Misc", "readme.txt"), "not music\n")

    # The chain, with tracks at the levels around the deepest one scanned.
    chain = os.path.join(root, "deep")
    for level in range(2, CHAIN_DEPTH + 1):
        chain = os.path.join(chain, "d")
    os.makedirs(chain)
    for level in CHAIN_TRACKS:
        rel = os.path.join("deep", *(["d"] * (level - 1)), "level %d.flac" % level)
        track(rel, title="Level %d" % level, artist="Chain", album="Depth")

    # A link cycle, and a link to nothing.
    track("Loop/outer.flac", title="Outer", artist="Ring", album="Loop")
    track("Loop/inner/inner.flac", title="Inner", artist="Ring", album="Loop")
    os.symlink("..", os.path.join(root, "Loop", "inner", "up"))
    os.symlink(".", os.path.join(root, "Loop", "self"))
    os.symlink("nowhere.flac", os.path.join(root, "Loop", "gone.flac"))

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(make_track, jobs))

    # After the tracks exist: the embedded sheet, the CP1252 name, the lock.
    suite_dir = os.path.join(root, "Suite")
    sheet = os.path.join(suite_dir, "sheet.txt")
    write(sheet, 'PERFORMER "Quartet"\nTITLE "Suite Album"\nFILE "suite.flac" WAVE\n'
                 '  TRACK 01 AUDIO\n    TITLE "Allegro"\n    INDEX 01 00:00:00\n'
                 '  TRACK 02 AUDIO\n    TITLE "Adagio"\n    INDEX 01 00:07:15\n'
                 '  TRACK 03 AUDIO\n    TITLE "Presto"\n    INDEX 01 00:13:60\n')
    run("metaflac", "--set-tag-from-file=CUESHEET=" + sheet, os.path.join(suite_dir, "suite.flac"))
    os.remove(sheet)
    utf8_name = os.path.join(root, "Misc", "caf\u00e9.flac").encode()
    os.rename(utf8_name, utf8_name.replace("caf\u00e9".encode(), "caf\u00e9".encode("cp1252")))
    os.chmod(os.path.join(root, "Misc", "locked.flac"), 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
