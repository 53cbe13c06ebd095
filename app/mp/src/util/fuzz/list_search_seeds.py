#!/usr/bin/python3
"""Makes the seed corpus of list_search_fuzz.cpp in OUT: a search text and the
row names after it, one per line, in UTF-16 (low byte first). Seeds already
made are kept."""
import os
import sys

# The seed writer every fuzz area shares (its bytecode kept out of the tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../testing/fuzz"))
import seed_corpus  # noqa: E402

corpus = seed_corpus.open_corpus("utf-16-le", "surrogatepass")


def seed(name, text, rows):
    corpus.seed(name, "\n".join([text] + rows))


seed("words", "rock pop", ["Rock", "Rock and Roll", "Pop Rock", "Jazz"])
seed("runs", "AB", ["AAB", "XAB", "ABAB", ""])
seed("spaces", "  blue   train ", ["Blue Train", "blue", "Train Song"])
seed("wide", "ÉTÉ Ωμέγα 東京", ["été", "ΩΜΈΓΑ", "東京タワー", "\ud800 lone"])
seed("empty", "", ["A", "B"])
seed("no_rows", "abc", [])
corpus.close()
