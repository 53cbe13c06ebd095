#!/usr/bin/python3
"""Reads every value of every table of a SQLite database whose storage class
is text, as any reader would, and decodes it strictly as UTF-8. Prints one
line "TABLE.COLUMN HEX" per value that is not UTF-8, then "texts N blobs M"
(how many text and blob values it read).

    text_columns.py DATABASE
"""
import sqlite3
import sys


def main():
    con = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    con.text_factory = bytes
    texts = blobs = 0
    tables = [r[0].decode() for r in
              con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    for table in tables:
        for column in [r[1].decode() for r in con.execute('PRAGMA table_info("%s")' % table)]:
            query = 'SELECT "%s", typeof("%s") FROM "%s"' % (column, column, table)
            for value, kind in con.execute(query):
                if kind == b"blob":
                    blobs += 1
                if kind != b"text":
                    continue
                texts += 1
                try:
                    value.decode("utf-8", "strict")
                except UnicodeDecodeError:
                    print("%s.%s %s" % (table, column, value.hex().upper()))
    print("texts %d blobs %d" % (texts, blobs))


if __name__ == "__main__":
    main()
