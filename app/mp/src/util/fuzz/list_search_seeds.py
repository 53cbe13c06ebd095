#!/usr/bin/python3
"""Makes the seed corpus of list_search_fuzz.cpp in OUT: a search text and the
row names after it, one per line, in UTF-16 (low byte first). Seeds already
made are kept."""
import os
import sys

out = sys.argv[1]
if os.path.exists(os.path.join(out, "done")):
    sys.exit(0)
os.makedirs(out, exist_ok=True)


def seed(name, text, rows):
    with open(os.path.join(out, name), "wb") as f:
        f.write("\n".join([text] + rows).encode("utf-16-le", "surrogatepass"))


seed("words", "rock pop", ["Rock", "Rock and Roll", "Pop Rock", "Jazz"])
seed("runs", "AB", ["AAB", "XAB", "ABAB", ""])
seed("spaces", "  blue   train ", ["Blue Train", "blue", "Train Song"])
seed("wide", "ÉTÉ Ωμέγα 東京", ["été", "ΩΜΈΓΑ", "東京タワー", "\ud800 lone"])
seed("empty", "", ["A", "B"])
seed("no_rows", "abc", [])
open(os.path.join(out, "done"), "w").close()
