#!/usr/bin/python3
"""Times mutagen's save() of one title edit on a copy of SOURCE at TARGET:
the median of 20 saves, in seconds, on standard output. "in-place" changes
the title to another of the same length each time; "growing" copies SOURCE
afresh before each save (not timed) and grows the title by 3,000 bytes.

usage: mutagen_save.py SOURCE TARGET in-place|growing
"""
import shutil
import statistics
import sys
import time

import mutagen
from mutagen.id3 import TIT2
from mutagen.mp4 import MP4


def set_title(f, title):
    if f.tags is None:
        f.add_tags()
    if isinstance(f, MP4):
        f.tags["\xa9nam"] = [title]
    elif hasattr(f.tags, "setall"):
        f.tags.setall("TIT2", [TIT2(encoding=3, text=title)])
    else:
        # Vorbis comments and APEv2 keys ignore case.
        f.tags["Title"] = title


def main(source, target, mode):
    growing = mode == "growing"
    times = []
    shutil.copyfile(source, target)
    for i in range(20):
        if growing:
            shutil.copyfile(source, target)
        title = ("Original title" + "x" * 3000) if growing else ("Changed title " + "AB"[i % 2])
        start = time.perf_counter()
        f = mutagen.File(target)
        set_title(f, title)
        f.save()
        times.append(time.perf_counter() - start)
    print(statistics.median(times))


if __name__ == "__main__":
    main(*sys.argv[1:4])
