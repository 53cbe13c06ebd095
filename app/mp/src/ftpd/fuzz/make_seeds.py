#!/usr/bin/python3
"""Makes the seed corpus of path_fuzz.cpp in OUT: client path arguments that
climb, fold back slashes, name drive roots and dot names. Seeds already made
are kept."""
import os
import sys

out = sys.argv[1]
if os.path.exists(os.path.join(out, "done")):
    sys.exit(0)
os.makedirs(out, exist_ok=True)


def seed(name, text):
    with open(os.path.join(out, name), "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape"))


seed("climb", "/../../etc/passwd")
seed("back_slashes", "\\..\\..\\windows")
seed("drive", "/c:/../../x")
seed("dots", "/a/./b/../../..a/.../c/.")
seed("slashes", "//a///b////")
seed("relative", "../x/./y/..")
seed("long", "/a" * 600)
seed("utf8", "/Ünïcødé/Søng #1 100% pure.flac")
seed("nul", "/a\0/../b")
open(os.path.join(out, "done"), "w").close()
