#!/usr/bin/python3
"""Makes the seed corpus of colour_tags_fuzz.cpp in OUT: visible texts with
whole, cut and malformed colour tags, in UTF-16 (low byte first). Seeds
already made are kept."""
import os
import sys

# The seed writer every fuzz area shares (its bytecode kept out of the tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../testing/fuzz"))
import seed_corpus  # noqa: E402

corpus = seed_corpus.open_corpus("utf-16-le", "surrogatepass")

corpus.seed("whole", "|c|FFFFCCFF|e|Heading\n|c|9B9AA0FF|e|grey |c|DADEF3FF|e|light")
corpus.seed("cut", "text |c|FF")
corpus.seed("cut_at_end", "|c|FFFFCCFF|e")
corpus.seed("not_hex", "|c|GGGGGGGG|e|kept")
corpus.seed("nested", "|c||c|00000000|e|FFFFFF|e|")
corpus.seed("wide", "Ωμέγα |c|12345678|e|東京 \ud800")
corpus.seed("empty", "")
corpus.close()
