#!/usr/bin/python3
"""Makes the seed corpus of path_fuzz.cpp in OUT: client path arguments that
climb, fold back slashes, name drive roots and dot names. Seeds already made
are kept."""
import os
import sys

# The seed writer every fuzz area shares (its bytecode kept out of the tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../testing/fuzz"))
import seed_corpus  # noqa: E402

corpus = seed_corpus.open_corpus("utf-8", "surrogateescape")

corpus.seed("climb", "/../../etc/passwd")
corpus.seed("back_slashes", "\\..\\..\\windows")
corpus.seed("drive", "/c:/../../x")
corpus.seed("dots", "/a/./b/../../..a/.../c/.")
corpus.seed("slashes", "//a///b////")
corpus.seed("relative", "../x/./y/..")
corpus.seed("long", "/a" * 600)
corpus.seed("utf8", "/Ünïcødé/Søng #1 100% pure.flac")
corpus.seed("nul", "/a\0/../b")
corpus.close()
