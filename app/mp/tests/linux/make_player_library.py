#!/usr/bin/python3
"""Writes the small music library the player's end-to-end runs scan into
FOLDER/music: about 40 short tracks, each a sine tone of its own pitch made
by sox and encoded by flac (one by lame), tagged by mutagen.

- artists with several albums (Anna Berg two, Bo Lind three), each album in
  its own folder with numbered tracks, genres and years;
- a compilation: "Summer Hits" by "Various Artists" (album artist and the
  compilation flag), its tracks by six artists;
- a cue sheet: "Live/concert.flac" and "Live/concert.cue" of three tracks;
- singles without an album, a file without any tags, and an MP3;
- an M3U list, "Playlists/road trip.m3u", of five tracks by relative path.

Tempo rows are not in the files: no tag fills them. The tests that need them
write them into the scanned database (player_library.h).

    make_player_library.py FOLDER

Everything depends only on the argument, so the tree is the same each time.
"""
import concurrent.futures
import os
import subprocess
import sys

from mutagen.flac import FLAC
import mutagen

SECONDS = 2.0

# (album artist, album, year, genre, [(title, artist or None), ...])
ALBUMS = [
    ("Anna Berg", "Northern Lights", "2019", "Folk",
     [("Aurora", None), ("Frost Line", None), ("Polar Night", None), ("Thaw", None)]),
    ("Anna Berg", "Quiet Harbour", "2021", "Folk",
     [("Low Tide", None), ("Lanterns", None), ("Mooring", None), ("Gulls", None)]),
    ("Bo Lind", "First Steps", "2015", "Jazz",
     [("Opening Walk", None), ("Blue Corner", None), ("Late Tram", None)]),
    ("Bo Lind", "Second Wind", "2017", "Jazz",
     [("Headway", None), ("Updraft", None), ("Tailwind", None)]),
    ("Bo Lind", "Third Time", "2020", "Jazz",
     [("Charm", None), ("Lucky", None), ("Encore", None)]),
    ("Cleo Marsh", "Static", "2018", "Rock",
     [("Noise Floor", None), ("Feedback", None), ("Hum", None), ("Crackle", None),
      ("Hiss", None), ("Signal", None)]),
    ("Dag Ny", "Dag Ny", "2022", "Electronic",
     [("Pulse", None), ("Grid", None), ("Sync", None)]),
    ("Various Artists", "Summer Hits", "2023", "Pop",
     [("Sunburn", "Anna Berg"), ("Beach Tram", "Bo Lind"), ("Heatwave", "Eira Holm"),
      ("Ice Cream", "Finn Aas"), ("Sandcastle", "Gus Ray"), ("Last Swim", "Hana Lee")]),
]

SINGLES = [
    # (file below music/, title, artist, year, genre)
    ("Singles/Eira Holm - Morning.flac", "Morning", "Eira Holm", "2016", "Pop"),
    ("Singles/Finn Aas - Evening.flac", "Evening", "Finn Aas", "2016", "Pop"),
    ("Singles/Gus Ray - Midnight.flac", "Midnight", "Gus Ray", "2012", "Rock"),
]

CUE = ('PERFORMER "Live Band"\nTITLE "Live at the Hall"\nREM GENRE "Rock"\nREM DATE 2010\n'
       'FILE "concert.flac" WAVE\n'
       '  TRACK 01 AUDIO\n    TITLE "Doors Open"\n    INDEX 01 00:00:00\n'
       '  TRACK 02 AUDIO\n    TITLE "Main Set"\n    INDEX 01 00:03:00\n'
       '  TRACK 03 AUDIO\n    TITLE "Last Call"\n    INDEX 01 00:06:00\n')

M3U = ("#EXTM3U\n"
       "#EXTINF:2,Anna Berg - Aurora\n../Anna Berg/Northern Lights/01 Aurora.flac\n"
       "../Bo Lind/Second Wind/02 Updraft.flac\n"
       "#EXTINF:2,Cleo Marsh - Hum\n../Cleo Marsh/Static/03 Hum.flac\n"
       "../Various Artists/Summer Hits/03 Heatwave.flac\n"
       "../Singles/Gus Ray - Midnight.flac\n")


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_track(job):
    path, seconds, freq, tags = job
    os.makedirs(os.path.dirname(path), exist_ok=True)
    wav = path + ".src.wav"
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds), "sine",
        str(freq), "vol", "0.3")
    if path.endswith(".mp3"):
        run("lame", "--silent", "-b", "128", wav, path)
    else:
        run("flac", "--silent", "-f", "-o", path, wav)
    os.remove(wav)
    if not tags:
        return
    if path.endswith(".mp3"):
        f = mutagen.File(path, easy=True)
        if f.tags is None:
            f.add_tags()
    else:
        f = FLAC(path)
    for key, value in tags.items():
        f[key] = value
    f.save()


def main():
    root = os.path.join(sys.argv[1], "music")
    jobs = []
    freq = 200
    for album_artist, album, year, genre, tracks in ALBUMS:
        for number, (title, artist) in enumerate(tracks, 1):
            path = os.path.join(root, album_artist, album, "%02d %s.flac" % (number, title))
            tags = {"title": title, "artist": artist or album_artist, "album": album,
                    "tracknumber": str(number), "date": year, "genre": genre}
            if album_artist == "Various Artists":
                tags["albumartist"] = album_artist
                tags["compilation"] = "1"
            jobs.append((path, SECONDS, freq, tags))
            freq += 15
    for rel, title, artist, year, genre in SINGLES:
        jobs.append((os.path.join(root, rel), SECONDS, freq,
                     {"title": title, "artist": artist, "date": year, "genre": genre}))
        freq += 15
    # No tags at all: the scan names it after its file.
    jobs.append((os.path.join(root, "Singles", "untitled take.flac"), SECONDS, freq, {}))
    freq += 15
    jobs.append((os.path.join(root, "Singles", "Hana Lee - Radio Edit.mp3"), SECONDS, freq,
                 {"title": "Radio Edit", "artist": "Hana Lee", "date": "2014", "genre": "Pop"}))
    freq += 15
    # One file of three tracks, 3 s each.
    jobs.append((os.path.join(root, "Live", "concert.flac"), 9.0, freq,
                 {"title": "Concert", "artist": "Live Band", "album": "Live at the Hall"}))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(make_track, jobs))
    with open(os.path.join(root, "Live", "concert.cue"), "w") as f:
        f.write(CUE)
    os.makedirs(os.path.join(root, "Playlists"), exist_ok=True)
    with open(os.path.join(root, "Playlists", "road trip.m3u"), "w") as f:
        f.write(M3U)
    return 0


if __name__ == "__main__":
    sys.exit(main())
