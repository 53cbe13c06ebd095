#!/usr/bin/env python3
"""Inserts the rows the track writer wrote into `source` into `target` (a
library database with the same tables and no tracks) with Python's sqlite3:
one executemany per table, all in one transaction, the connection set up as
the player's (WAL, synchronous NORMAL, the same page cache). Prints the
seconds the inserts and the commit took."""
import sqlite3
import sys
import time

TABLES = [
    "plist_music", "plist_music_details", "plist_artist", "plist_artist_va",
    "plist_composer", "plist_genre", "plist_album", "plist_album_artist",
    "plist_album_composer", "plist_music_details_performer",
    "plist_recently_added", "rating_music",
]


def main(source, target):
    rows = {}
    with sqlite3.connect(source) as src:
        for table in TABLES:
            rows[table] = src.execute(f"SELECT * FROM {table}").fetchall()
    db = sqlite3.connect(target, isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = NORMAL")
    db.execute("PRAGMA cache_size = -131072")
    start = time.perf_counter()
    db.execute("BEGIN")
    for table, values in rows.items():
        if not values:
            continue
        marks = ",".join("?" * len(values[0]))
        db.executemany(f"INSERT OR REPLACE INTO {table} VALUES ({marks})", values)
    db.execute("COMMIT")
    print(f"{time.perf_counter() - start:.6f}")
    db.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
