#!/usr/bin/python3
"""Times mutagen's save() of one title edit on a copy of SOURCE at TARGET:
the median of COUNT saves (20 unless given), in seconds, on standard
output. "in-place" changes the title to another of the same length each
time; "growing" copies SOURCE afresh before each save (not timed) and grows
the title by 3,000 bytes; "first" copies SOURCE afresh before each save
(not timed) and makes its title ("Original title") one byte longer.

usage: mutagen_save.py SOURCE TARGET in-place|growing|first [COUNT]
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


def main(source, target, mode, count="20"):
    growing = mode == "growing"
    first = mode == "first"
    times = []
    shutil.copyfile(source, target)
    for i in range(int(count)):
        if growing or first:
            shutil.copyfile(source, target)
        if first:
            title = "Original title!"
        elif growing:
            title = "Original title" + "x" * 3000
        else:
            title = "Changed title " + "AB"[i % 2]
        start = time.perf_counter()
        f = mutagen.File(target)
        set_title(f, title)
        f.save()
        times.append(time.perf_counter() - start)
    print(statistics.median(times))


if __name__ == "__main__":
    main(*sys.argv[1:5])
