#!/usr/bin/python3
"""Checks a library database written by a scan of the generated library.

    check_scan_library.py DATABASE TOP [--no-media] [--playlists] [--lengths FILE]
    check_scan_library.py --lengths-of TOP FILE


What the scan should have found is worked out here from the tree itself, with
the library rules: hidden names (a leading ".", "._" files aside) and folders
below level 256 are left out, a linked folder already on the walk's path is not
entered, with --no-media a folder holding ".metadata_never_index" is skipped,
and of the files a sheet of several FILE sections names only the first listed
is a track. What a track is comes from mutagen (the files it opens), its texts
from mutagen, FLAC and WAV lengths from ffprobe (to the millisecond; for
the later tracks of a numbered album from mutagen's stream info), cue
track starts from cuebreakpoints, playlist entry counts from readers written
here. Prints every difference; prints nothing when the database agrees.

The ffprobe lengths depend on the generated library alone, which tests only
read: --lengths-of writes them for every track ffprobe measures in the whole
tree into FILE, once for every check of a test run (scan_library.cpp keeps
the file with the library), and --lengths FILE takes them from there.
"""
import concurrent.futures
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import mutagen

MAX_DEPTH = 256
AUDIO = {b"flac", b"mp3", b"ogg", b"wav"}
PLAYLISTS = {b"m3u", b"pls", b"xspf"}
LYRICS = {b"lrc", b"txt"}  # every text file is read as lyrics
PICTURES = (b"png", b"jpg", b"jpe", b"jfi", b"jif", b"bmp")
ART_FOLDERS = (b"cover", b"scan", b"art", b"albumthumb")

problems = []


def problem(text):
    problems.append(text)


def crc64(data):
    """CRC-64/XZ, bit by bit (ECMA-182 polynomial, reflected)."""
    crc = 0xFFFFFFFFFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xC96C5795D7870F42 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFFFFFFFFFF


def signed(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def ext(name):
    return name.rsplit(b".", 1)[1].lower() if b"." in name else b""


def hidden(name):
    return name.startswith(b".") and not name.startswith(b"._")


def cue_files(text):
    return [m.group(1) for m in re.finditer(r'^\s*FILE\s+"([^"]*)"', text, re.M)]


class Walk:
    def __init__(self, top, no_media):
        self.no_media = no_media
        self.folders = []  # paths scanned
        self.tracks = []  # full paths
        self.sheets = []  # (folder, sheet path)
        self.playlists = []
        self.lyrics = []
        self.pictures = {}  # folder -> [paths]
        self.art_folder_of = {}  # art folder -> parent folder
        self.visit(top, 0, [])

    def visit(self, folder, depth, path_ids):
        if depth > MAX_DEPTH:
            return
        st = os.stat(folder)
        if (st.st_dev, st.st_ino) in path_ids:
            return
        names = os.listdir(folder)
        if self.no_media and b".metadata_never_index" in names:
            return
        self.folders.append(folder)
        files, subs = [], []
        for name in names:
            if hidden(name):
                continue
            full = os.path.join(folder, name)
            if os.path.isdir(full):
                subs.append(name)
            elif os.path.exists(full):
                files.append(name)
        multi_named = set()
        for name in files:
            full = os.path.join(folder, name)
            e = ext(name)
            if name.startswith(b"._"):
                continue
            if e == b"cue":
                self.sheets.append((folder, full))
                named = sorted(f.encode() for f in cue_files(open(full, errors="replace").read()))
                if len(named) > 1:
                    present = [n for n in named if n in files]
                    multi_named.update(present[1:])
            elif e in PLAYLISTS:
                self.playlists.append(full)
            elif e in LYRICS:
                self.lyrics.append(full)
            elif e[:3] in PICTURES:
                self.pictures.setdefault(folder, []).append(full)
        for name in files:
            full = os.path.join(folder, name)
            if ext(name) in AUDIO or name.startswith(b"._"):
                if name in multi_named or not os.access(full, os.R_OK):
                    continue
                try:
                    if mutagen.File(full) is None:
                        continue
                except Exception:
                    continue
                self.tracks.append(full)
        for name in subs:
            self.visit(os.path.join(folder, name), depth + 1, path_ids + [(st.st_dev, st.st_ino)])


def easy_tags(path):
    f = mutagen.File(path, easy=True)
    tags = f.tags if f is not None and f.tags is not None else {}
    return {k: tags[k][0] for k in ("title", "artist", "album") if k in tags}


def ffprobe_ms(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=nw=1:nk=1", path], capture_output=True, check=True).stdout
    return float(out) * 1000.0


def probed_tracks(walk):
    """The tracks whose lengths come from ffprobe, which is slow to start: the
    first track of every folder and every track outside the numbered albums
    (mutagen measures the rest)."""
    probed, seen = [], set()
    for path in sorted(walk.tracks):
        folder = os.path.dirname(path)
        if folder not in seen or not re.match(rb"\d\d ", os.path.basename(path)):
            probed.append(path)
        seen.add(folder)
    return probed


def probe_lengths(paths):
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        return dict(zip(paths, pool.map(ffprobe_ms, paths)))


def write_lengths(top, out):
    """ffprobe's lengths of the probed tracks of the whole tree (a walk that
    skips folders finds a part of them), as path NUL length NUL records."""
    lengths = probe_lengths(probed_tracks(Walk(os.fsencode(top), False)))
    with open(out, "wb") as f:
        for path, ms in sorted(lengths.items()):
            f.write(path + b"\0" + repr(ms).encode() + b"\0")


def read_lengths(name):
    fields = open(name, "rb").read().split(b"\0")[:-1]
    return {fields[i]: float(fields[i + 1]) for i in range(0, len(fields) - 1, 2)}


def breakpoints(sheet_path):
    out = subprocess.run(["cuebreakpoints", sheet_path], capture_output=True, check=True,
                         text=True).stdout
    starts = [0]
    for m, s, f in re.findall(r"(\d+):(\d+)\.(\d+)", out):
        starts.append((int(m) * 60 + int(s)) * 1000 + int(f) * 1000 // 75)
    return starts


def cue_starts(data):
    fields = data.decode("utf-8", "replace").split("|")[:-1]
    return [int(fields[i + 2]) for i in range(0, len(fields) - 7, 8)]


def cue_lengths(data):
    fields = data.decode("utf-8", "replace").split("|")[:-1]
    return [int(fields[i + 6]) for i in range(0, len(fields) - 7, 8)]


def expected_cue_lengths(starts, file_ms):
    """Each track runs to the next one's start, the last to the file's end."""
    return [b - a for a, b in zip(starts, starts[1:] + [file_ms])]


def check_cue_lengths(what, data, starts, audio_path):
    """The stored lengths of a one-file sheet's tracks against the starts and
    the length mutagen reads from the audio file."""
    file_ms = mutagen.File(audio_path).info.length * 1000.0
    got = cue_lengths(data)
    want = expected_cue_lengths(starts, file_ms)
    if len(got) != len(want) or any(abs(g - w) > 1.0 for g, w in zip(got, want)):
        problem("cue lengths of %r: %r, expected %r" % (what, got, [round(w) for w in want]))


def playlist_entries(path):
    text = open(path, "rb").read().decode("utf-8", "replace")
    if path.endswith(b".m3u"):
        return sum(1 for line in text.splitlines() if line.strip() and not line.startswith("#"))
    if path.endswith(b".pls"):
        return len(re.findall(r"^File\d+=", text, re.M))
    root = ET.fromstring(text)
    return len(root.findall(".//{http://xspf.org/ns/0/}track"))


def main():
    database, top = sys.argv[1], os.fsencode(sys.argv[2])
    walk = Walk(top, "--no-media" in sys.argv)
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    db.text_factory = bytes
    q = db.execute

    # Folders: exactly the walked ones, nothing from skipped folders.
    stored = {row[0] for row in q("SELECT path FROM plist_directory")}
    for f in set(walk.folders) - stored:
        problem("folder not stored: %r" % f)
    for f in stored - set(walk.folders):
        problem("folder stored that the scan must skip: %r" % f)

    # Tracks: each once, under the CRC-64 of its path, with its texts and length.
    rows = {}
    for guid, folder, name, title, artist, album, duration, cue in q(
            "SELECT m.guid, d.path, m.filename, m.title, a.name, al.name, m.duration, m.cue "
            "FROM plist_music_details m JOIN plist_directory d ON d.guid = m.loc "
            "LEFT JOIN plist_artist a ON a.guid = m.artist "
            "LEFT JOIN plist_album al ON al.guid = m.album"):
        path = os.path.join(folder, name)
        if path in rows:
            problem("track stored twice: %r" % path)
        rows[path] = (guid, title, artist, album, duration, cue)
    members = {row[0] for row in q("SELECT guid FROM plist_music")}
    probed = probed_tracks(walk)
    lengths = {}
    if "--lengths" in sys.argv:
        stored = read_lengths(sys.argv[sys.argv.index("--lengths") + 1])
        lengths = {path: stored[path] for path in probed if path in stored}
    lengths.update(probe_lengths([path for path in probed if path not in lengths]))
    for path in walk.tracks:
        if path not in rows:
            problem("track missing: %r" % path)
            continue
        guid, title, artist, album, duration, cue = rows[path]
        if guid != signed(crc64(path)):
            problem("track id of %r is not the CRC-64 of its path" % path)
        if guid not in members:
            problem("track %r is in no source" % path)
        want = easy_tags(path)
        got = {"title": title, "artist": artist, "album": album}
        for key, value in want.items():
            if (got[key] or b"").decode("utf-8", "replace") != value:
                problem("%s of %r: %r, mutagen %r" % (key, path, got[key], value))
        reference = lengths.get(path)
        if reference is None:
            reference = mutagen.File(path).info.length * 1000.0
        lossless = ext(path) in (b"flac", b"wav")
        if abs(duration - reference) > (1.0 if lossless else 60.0):
            problem("length of %r: %d ms, reference %.3f ms" % (path, duration, reference))
    for path in set(rows) - set(walk.tracks):
        problem("track stored that is none or lies in a skipped folder: %r" % path)

    # Cue sheets: beside a track, or in its tags; starts as cuebreakpoints reads them.
    sheets = {guid: (music, data) for guid, music, data in
              q("SELECT guid, music, data FROM plist_music_cue")}
    for folder, sheet in walk.sheets:
        text = open(sheet, errors="replace").read()
        if len(cue_files(text)) > 1:
            continue
        guid = signed(crc64(sheet))
        if guid not in sheets:
            problem("cue sheet not stored: %r" % sheet)
        elif cue_starts(sheets[guid][1]) != breakpoints(sheet):
            problem("cue starts of %r: %r, cuebreakpoints %r" %
                    (sheet, cue_starts(sheets[guid][1]), breakpoints(sheet)))
        else:
            audio = os.path.join(folder, cue_files(text)[0].encode())
            if os.path.exists(audio):
                check_cue_lengths(sheet, sheets[guid][1], breakpoints(sheet), audio)
    for path in walk.tracks:
        if not path.endswith(b".flac"):
            continue
        f = mutagen.File(path)
        if f is None or f.tags is None or "cuesheet" not in f.tags:
            continue
        guid = signed(crc64(path + b".cue"))
        with tempfile.NamedTemporaryFile("w", suffix=".cue") as tmp:
            tmp.write(f.tags["cuesheet"][0])
            tmp.flush()
            reference = breakpoints(tmp.name)
        if guid not in sheets:
            problem("embedded cue sheet of %r not stored" % path)
        elif cue_starts(sheets[guid][1]) != reference:
            problem("embedded cue starts of %r: %r, cuebreakpoints %r" %
                    (path, cue_starts(sheets[guid][1]), reference))
        else:
            check_cue_lengths(path, sheets[guid][1], reference, path)
        if rows.get(path, (0,) * 6)[5] != guid:
            problem("track %r does not name its embedded sheet" % path)

    # Playlists with their entry counts.
    lists = {guid: tracks for guid, tracks in q("SELECT guid, tracks FROM plist_ext_details_v2")}
    if "--playlists" in sys.argv:
        for path in walk.playlists:
            guid = signed(crc64(path))
            if guid not in lists:
                problem("playlist not stored: %r" % path)
            elif lists[guid] != playlist_entries(path):
                problem("entries of %r: %d, expected %d" % (path, lists[guid],
                                                          playlist_entries(path)))
    walked_lists = {signed(crc64(p)) for p in walk.playlists}
    for guid in set(lists) - walked_lists:
        problem("playlist stored that lies in a skipped folder: %d" % guid)

    # Lyrics, under the CRC-64 of their path and of their lower-cased name.
    stored_lyrics = {guid: (loc, name, name_id) for guid, loc, name, name_id in
                     q("SELECT guid, loc, filename, m_filename FROM plist_lyrics")}
    for path in walk.lyrics:
        guid = signed(crc64(path))
        folder, name = os.path.split(path)
        if guid not in stored_lyrics:
            problem("lyrics not stored: %r" % path)
            continue
        loc, stored_name, name_id = stored_lyrics[guid]
        if loc != signed(crc64(folder)) or stored_name != name:
            problem("lyrics %r stored under another folder or name" % path)
        if name_id != signed(crc64(name.rsplit(b".", 1)[0].lower())):
            problem("lyrics %r: the name id is not the CRC-64 of its lower-cased name" % path)
    for guid in set(stored_lyrics) - {signed(crc64(p)) for p in walk.lyrics}:
        problem("lyrics stored that the scan must skip: %r" % (stored_lyrics[guid],))

    # Art: every picture stored; linked to the albums of its folder, or of the
    # folder above for an art folder.
    art = {guid: loc for guid, loc in q("SELECT guid, loc FROM plist_art")}
    links = {}
    for album, picture in q("SELECT album, art FROM plist_album_art"):
        links.setdefault(picture, set()).add(album)
    albums_of = {}
    for folder, album in q("SELECT d.path, m.album FROM plist_music_details m "
                           "JOIN plist_directory d ON d.guid = m.loc"):
        albums_of.setdefault(folder, set()).add(album)
    for folder, pictures in walk.pictures.items():
        owner = folder
        name = os.path.basename(folder).lower()
        if folder not in albums_of and name.startswith(ART_FOLDERS):
            owner = os.path.dirname(folder)
        for picture in pictures:
            guid = signed(crc64(picture))
            if guid not in art:
                problem("picture not stored: %r" % picture)
            want = albums_of.get(owner, set())
            if links.get(guid, set()) != want:
                problem("picture %r linked to %r, expected %r" % (picture, links.get(guid), want))
    if set(art) != {signed(crc64(p)) for ps in walk.pictures.values() for p in ps}:
        problem("pictures stored that the scan must skip")

    for p in problems:
        print(p)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--lengths-of":
        sys.exit(write_lengths(sys.argv[2], sys.argv[3]))
    sys.exit(main())
