#!/usr/bin/env python3
"""Library databases in older layouts, written by Python's sqlite3, and the
checks of what the player's schema step must leave behind.

  library_layouts.py make FOLDER          writes FOLDER/<layout>.db for every layout
  library_layouts.py check LAYOUT=DB ...  checks each DB after the upgrade; exit 0 when all hold

The reference tables below are written from the library's table definitions
(name, columns with type and UNIQUE mark, primary key), not from the player's
code.
"""
import sqlite3
import sys

# table: ([(column, type, unique)], [primary-key columns])
U = True
TABLES = {
    "settings": ([("name", "VARCHAR(64)", U), ("version", "INTEGER", 0), ("data", "TEXT", 0)],
                 ["name"]),
    "plist": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)], ["guid"]),
    "plist_directory": ([("guid", "INTEGER", U), ("parent", "INTEGER", 0), ("path", "TEXT", 0)],
                        ["guid", "parent"]),
    "plist_directory_top_level": ([("guid", "INTEGER", 0), ("plist", "INTEGER", 0),
                                   ("path", "TEXT", 0)], ["guid", "plist"]),
    "plist_directory_ignore": ([("guid", "INTEGER", 0), ("path", "TEXT", 0)], ["guid"]),
    "plist_music": ([("guid", "INTEGER", 0), ("plist", "INTEGER", 0), ("plorder", "INTEGER", 0),
                     ("data", "TEXT", 0)], ["guid", "plist"]),
    "plist_music_ignore_v2": ([("guid", "INTEGER", 0), ("path", "TEXT", 0)], ["guid"]),
    "plist_art": ([("guid", "INTEGER", U), ("loc", "INTEGER", 0), ("path", "TEXT", 0)], ["guid"]),
    "plist_music_details": ([("guid", "INTEGER", U), ("loc", "INTEGER", 0),
                             ("filename", "TEXT", 0), ("format_uid", "TEXT", 0),
                             ("format", "TEXT", 0), ("duration", "INTEGER", 0),
                             ("artist", "INTEGER", 0), ("album", "INTEGER", 0),
                             ("genre", "INTEGER", 0), ("cue", "INTEGER", 0),
                             ("track_nr", "INTEGER", 0), ("title", "TEXT", 0),
                             ("disc_nr", "INTEGER", 0), ("composer", "INTEGER", 0),
                             ("filetime", "INTEGER", 0)], ["guid"]),
    "plist_music_details_performer": ([("guid", "INTEGER", U), ("artist", "INTEGER", 0)],
                                      ["guid"]),
    "plist_music_cue": ([("guid", "INTEGER", U), ("music", "INTEGER", 0),
                         ("artist", "INTEGER", 0), ("album", "INTEGER", 0),
                         ("genre", "INTEGER", 0), ("date", "TEXT", 0), ("tracks", "INTEGER", 0),
                         ("data", "TEXT", 0), ("track_guids", "TEXT", 0), ("rg", "TEXT", 0)],
                        ["guid", "music"]),
    "plist_ext": ([("guid", "INTEGER", 0), ("plist", "INTEGER", 0), ("data", "TEXT", 0)],
                  ["guid", "plist"]),
    "plist_ext_details_v2": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("loc", "INTEGER", 0),
                              ("filename", "TEXT", 0), ("tracks", "INTEGER", 0),
                              ("data", "TEXT", 0)], ["guid"]),
    "plist_ext_ignore": ([("guid", "INTEGER", 0), ("path", "TEXT", 0)], ["guid"]),
    "plist_artist": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)], ["guid"]),
    "plist_artist_va": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)],
                        ["guid"]),
    "plist_composer": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)],
                       ["guid"]),
    "plist_album": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("artist", "INTEGER", 0),
                     ("data", "TEXT", 0)], ["guid"]),
    "plist_album_artist": ([("guid", "INTEGER", 0), ("artist", "INTEGER", 0)],
                           ["guid", "artist"]),
    "plist_album_composer": ([("guid", "INTEGER", 0), ("composer", "INTEGER", 0)],
                             ["guid", "composer"]),
    "plist_album_art": ([("album", "INTEGER", 0), ("art", "INTEGER", 0)], ["album", "art"]),
    "plist_genre_eq": ([("guid", "INTEGER", U), ("preset_id", "INTEGER", 0), ("data", "TEXT", 0)],
                       ["guid"]),
    "plist_album_eq": ([("guid", "INTEGER", U), ("preset_id", "INTEGER", 0), ("data", "TEXT", 0)],
                       ["guid"]),
    "plist_directory_eq": ([("guid", "INTEGER", U), ("preset_id", "INTEGER", 0),
                            ("data", "TEXT", 0)], ["guid"]),
    "plist_genre": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)], ["guid"]),
    "plist_stats": ([("guid", "INTEGER", U), ("type", "INTEGER", 0), ("data", "TEXT", 0)],
                    ["guid"]),
    "plist_queue_music_v2": ([("queue", "INTEGER", 0), ("music", "INTEGER", 0),
                              ("sorder", "INTEGER", 0)], []),
    "plist_music_dsp": ([("guid", "INTEGER", U), ("ngain", "FLOAT", 0), ("dc_off", "FLOAT", 0),
                         ("data", "TEXT", 0)], ["guid"]),
    "plist_music_bpm": ([("guid", "INTEGER", U), ("bpm", "INTEGER", 0), ("data", "TEXT", 0)],
                        ["guid"]),
    "plist_group_setup_v3": ([("guid", "INTEGER", 0), ("type", "INTEGER", 0),
                              ("sorder", "TEXT", 0), ("flags", "INTEGER", 0),
                              ("data", "TEXT", 0)], ["guid", "type"]),
    "normalize_queue": ([("guid", "INTEGER", U), ("fullpath", "TEXT", 0), ("region", "TEXT", 0),
                         ("eq_preset", "TEXT", 0), ("ngain", "TEXT", 0), ("dcoff", "TEXT", 0)],
                        ["guid"]),
    "bpm_analysis_queue": ([("guid", "INTEGER", U), ("fullpath", "TEXT", 0),
                            ("region", "TEXT", 0)], ["guid"]),
    "plist_lyrics": ([("guid", "INTEGER", U), ("loc", "INTEGER", 0), ("filename", "TEXT", 0),
                      ("m_filename", "INTEGER", 0), ("m_title", "INTEGER", 0),
                      ("m_album", "INTEGER", 0), ("m_artist", "INTEGER", 0),
                      ("data", "TEXT", 0)], ["guid"]),
    "plist_lyrics_setup": ([("guid", "INTEGER", U), ("offset", "INTEGER", 0),
                            ("data", "TEXT", 0)], ["guid"]),
    "rating_music": ([("guid", "INTEGER", U), ("user", "INTEGER", 0), ("auto", "INTEGER", 0),
                      ("data", "TEXT", 0)], ["guid"]),
    "plist_recently_added": ([("guid", "INTEGER", U), ("timestamp", "INTEGER", 0),
                              ("data", "TEXT", 0)], ["guid"]),
    "plist_recently_played_v2": ([("guid", "INTEGER", U), ("timestamp", "INTEGER", 0)],
                                 ["guid"]),
    "plist_most_played": ([("guid", "INTEGER", U), ("times_play", "INTEGER", 0)], ["guid"]),
    "plist_progress": ([("guid", "INTEGER", 0), ("type", "INTEGER", 0), ("lguid", "INTEGER", U),
                        ("data", "TEXT", 0), ("shuffle", "TEXT", 0)], ["lguid"]),
    "network": ([("guid", "INTEGER", U), ("address", "TEXT", 0), ("login", "TEXT", 0),
                 ("password", "TEXT", 0), ("auth", "TEXT", 0), ("data", "TEXT", 0),
                 ("desc", "TEXT", 0)], []),
    "audio_devices": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)],
                      ["guid"]),
    "profiles": ([("guid", "INTEGER", U), ("name", "TEXT", 0), ("data", "TEXT", 0)], ["guid"]),
}
assert len(TABLES) == 42


def crc64_xz(data):
    crc = 0xFFFFFFFFFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0xC96C5795D7870F42 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFFFFFFFFFF


assert crc64_xz(b"123456789") == 0x995DC9BBDF1939FA  # the published check value


def signed64(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def path_id(path):
    return signed64(crc64_xz(path.encode("utf-8")))


# The album id of a track whose album text is "-/-": the lower-cased text in
# UTF-16, then the salt with its terminating zero.
UNKNOWN_ALBUM = signed64(crc64_xz("-/-".encode("utf-16-le") + b"TNID__ALBUM\0"))

# Old sort number -> stored sort-mode name (numbers outside 1..13: DEFAULT).
OLD_SORT = {1: "TITLE", 2: "ARTIST", 3: "ALBUM", 4: "YEAR_ALBUM", 5: "ARTIST_YEAR_ALBUM",
            6: "FILEPATH", 7: "RATING", 8: "TRACK_NR", 9: "COMPOSER", 10: "FILETIME",
            11: "TEMPO", 12: "FILENAME", 13: "ARTIST_ALBUM"}

OLD_TABLES = {
    "plist_music_ignore": "CREATE TABLE plist_music_ignore (path TEXT)",
    "plist_music_cue_music": "CREATE TABLE plist_music_cue_music (guid INTEGER, track INTEGER, "
                             "track_nr INTEGER)",
    "plist_ext_details": "CREATE TABLE plist_ext_details (guid INTEGER, name TEXT, loc INTEGER, "
                         "filename TEXT, tracks INTEGER, data TEXT)",
    "plist_queue_music": "CREATE TABLE plist_queue_music (queue INTEGER, music INTEGER, "
                         "sorder INTEGER)",
    "plist_group_setup": "CREATE TABLE plist_group_setup (guid INTEGER, type INTEGER, "
                         "sorder INTEGER, flags INTEGER, data TEXT, PRIMARY KEY (guid, type))",
    "plist_group_setup_v2": "CREATE TABLE plist_group_setup_v2 (guid INTEGER, type INTEGER, "
                            "sorder INTEGER, flags INTEGER, data TEXT, PRIMARY KEY (guid, type))",
    "plist_recently_played": "CREATE TABLE plist_recently_played (guid INTEGER, "
                             "timestamp INTEGER)",
}

BIG = -(1 << 63) + 5  # ids use the whole signed range
IGNORED = ["/music/skip me.flac", "/music/ünïcode/track.mp3"]
EXT_ROWS = [(BIG, "Mix", 11, "mix.m3u", 3, None), (12, "Road", 13, "road.pls", None, "a|b")]
QUEUE_ROWS = [(1, BIG, 0), (1, 44, 1), (2, 44, None)]
GROUP_V1 = [(1, 4, 6, 1, "a"), (2, 4, 14, 0, None)]
GROUP_V2 = [(3, 5, 0, 2, "c"), (4, 5, 13, 3, "d"), (5, 6, 9, None, "")]


def create_current(db, skip=()):
    """The current layout written as the reference reads it (for layouts that
    only lack some tables or columns)."""
    for name, (columns, key) in TABLES.items():
        if name in skip:
            continue
        defs = ",".join(c + " " + t + (" UNIQUE" if u else "") for c, t, u in columns)
        if name == "settings":
            defs = defs.replace("VARCHAR(64) UNIQUE", "VARCHAR(64) NOT NULL UNIQUE")
        if key:
            defs += ",PRIMARY KEY (" + ", ".join(key) + ")"
        db.execute("CREATE TABLE %s (%s)" % (name, defs))


def set_integrity(db, version):
    db.execute("INSERT INTO settings (name, version) VALUES ('SETTING__INTEGRITY', ?)",
               (version,))


def layout_new(db):
    pass


def layout_current_empty(db):
    create_current(db)
    set_integrity(db, 22)


def layout_everything_old(db):
    """Every older layout at once, integrity 21 (only the always-run fix-up)."""
    create_current(db, skip={"plist_music_ignore_v2", "plist_music_details", "plist_music_cue",
                             "plist_ext_details_v2", "plist_queue_music_v2",
                             "plist_group_setup_v3", "plist_progress", "network"})
    set_integrity(db, 21)
    for sql in OLD_TABLES.values():
        db.execute(sql)
    db.executemany("INSERT INTO plist_music_ignore VALUES (?)", [(p,) for p in IGNORED])
    db.execute("CREATE TABLE plist_music_details (guid INTEGER UNIQUE,loc INTEGER,filename TEXT,"
               "format_uid TEXT,format TEXT,duration INTEGER,artist INTEGER,album INTEGER,"
               "genre INTEGER,cue INTEGER,track_nr INTEGER,title TEXT,PRIMARY KEY (guid))")
    db.execute("INSERT INTO plist_music_details (guid, filename, title) VALUES (5, 'a.flac', 'A')")
    db.execute("CREATE TABLE plist_music_cue (guid INTEGER UNIQUE,music INTEGER,artist INTEGER,"
               "album INTEGER,genre INTEGER,date TEXT,tracks INTEGER,data TEXT,"
               "PRIMARY KEY (guid, music))")
    db.executemany("INSERT INTO plist_music_cue (guid, music) VALUES (?, ?)",
                   [(7, 1000), (9, 1001), (10, 1002)])
    db.executemany("INSERT INTO plist_music_cue_music VALUES (?, ?, ?)",
                   [(7, 100, 2), (7, 200, 1), (9, 300, 1)])
    db.executemany("INSERT INTO plist_ext_details VALUES (?, ?, ?, ?, ?, ?)", EXT_ROWS)
    db.executemany("INSERT INTO plist_queue_music VALUES (?, ?, ?)", QUEUE_ROWS)
    db.executemany("INSERT INTO plist_group_setup VALUES (?, ?, ?, ?, ?)", GROUP_V1)
    db.executemany("INSERT INTO plist_group_setup_v2 VALUES (?, ?, ?, ?, ?)", GROUP_V2)
    db.execute("CREATE TABLE plist_progress (guid INTEGER,type INTEGER,lguid INTEGER UNIQUE,"
               "data TEXT,PRIMARY KEY (lguid))")
    db.execute("INSERT INTO plist_progress VALUES (1, 2, 3, 'pos')")
    db.execute("CREATE TABLE network (guid INTEGER UNIQUE,address TEXT,login TEXT,password TEXT,"
               "auth TEXT,data TEXT)")
    db.execute("INSERT INTO network (guid, address) VALUES (8, 'smb://nas')")
    db.executemany("INSERT INTO plist_recently_played VALUES (?, ?)", [(1, 100), (2, 200)])
    db.execute("INSERT INTO plist_recently_played_v2 VALUES (2, 999)")


def layout_group_setup_v1_only(db):
    create_current(db, skip={"plist_group_setup_v3"})
    set_integrity(db, 22)
    db.execute(OLD_TABLES["plist_group_setup"])
    db.executemany("INSERT INTO plist_group_setup VALUES (?, ?, ?, ?, ?)", GROUP_V1)


def layout_ext_details_duplicate(db):
    create_current(db, skip={"plist_ext_details_v2"})
    set_integrity(db, 22)
    db.execute(OLD_TABLES["plist_ext_details"])
    db.executemany("INSERT INTO plist_ext_details VALUES (?, ?, ?, ?, ?, ?)",
                   [(77, "One", 1, "one.m3u", 1, None), (77, "Two", 1, "two.m3u", 2, None)])


def layout_integrity_19(db):
    create_current(db)
    set_integrity(db, 19)
    db.execute("INSERT INTO settings VALUES ('SETTING__MISC', 1, 'TapHideCtrl:1;NetBufferSize:9;')")
    db.executemany("INSERT INTO network (guid, address) VALUES (?, ?)",
                   [(1, "pop3.example.com"), (2, "POP3S://mail"), (3, "imap.example.com")])
    db.executemany("INSERT INTO profiles VALUES (?, ?, NULL)",
                   [(5, "recorder__playback"), (6, "recorder__record")])


def layout_integrity_23(db):
    create_current(db)
    set_integrity(db, 23)
    db.executemany("INSERT INTO network (guid, address) VALUES (?, ?)", [(1, "pop3.example.com")])
    db.executemany("INSERT INTO plist_album_art VALUES (?, ?)", [(UNKNOWN_ALBUM, 1)])


def layout_integrity_7(db):
    create_current(db)
    set_integrity(db, 7)
    db.executemany("INSERT INTO profiles VALUES (?, ?, NULL)",
                   [(5, "recorder__playback"), (6, "recorder__record"), (7, "mine")])
    db.executemany("INSERT INTO plist_album_art VALUES (?, ?)",
                   [(UNKNOWN_ALBUM, 1), (UNKNOWN_ALBUM, 2), (123, 1)])


def layout_recently_played_refused(db):
    """The copy into the current table fails (a trigger refuses the insert)."""
    create_current(db)
    set_integrity(db, 21)
    db.execute(OLD_TABLES["plist_recently_played"])
    db.executemany("INSERT INTO plist_recently_played VALUES (?, ?)", [(1, 100), (2, 200)])
    db.execute("CREATE TRIGGER refuse BEFORE INSERT ON plist_recently_played_v2 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END")


def layout_settings_blocked(db):
    """The settings table is missing and cannot be created: an index holds its name."""
    create_current(db, skip={"settings"})
    db.execute("CREATE INDEX settings ON plist (name)")


LAYOUTS = {name[len("layout_"):]: fn for name, fn in globals().items()
           if name.startswith("layout_")}


def make(folder):
    for name, fn in LAYOUTS.items():
        db = sqlite3.connect("%s/%s.db" % (folder, name))
        fn(db)
        db.commit()
        db.close()


# ---- checks -------------------------------------------------------------------------------

class Check:
    def __init__(self, path):
        self.db = sqlite3.connect(path)
        self.faults = []

    def rows(self, sql, args=()):
        return self.db.execute(sql, args).fetchall()

    def expect(self, what, got, want):
        if got != want:
            self.faults.append("%s: got %r, want %r" % (what, got, want))

    def tables(self):
        return {r[0] for r in self.rows("SELECT name FROM sqlite_master WHERE type = 'table'")}

    def table_shape(self, name):
        cols = self.rows("PRAGMA table_info(%s)" % name)
        unique = set()
        for idx in self.rows("PRAGMA index_list(%s)" % name):
            if idx[2] and idx[3] == "u":
                info = self.rows("PRAGMA index_info(%s)" % idx[1])
                if len(info) == 1:
                    unique.add(info[0][2])
        key = [c[1] for c in sorted((c for c in cols if c[5]), key=lambda c: c[5])]
        # SQLite keeps one index for a column that is both UNIQUE and the whole
        # key (none for an INTEGER key), so uniqueness is compared as it acts.
        if len(key) == 1:
            unique.add(key[0])
        # Columns added later come last; compare them as a set, the key in order.
        shape = sorted((c[1], c[2], c[1] in unique) for c in cols)
        return shape, key

    def schema(self, without=(), extra=()):
        want = (set(TABLES) - set(without)) | set(extra)
        self.expect("tables", sorted(self.tables()), sorted(want))
        for name in set(TABLES) - set(without):
            columns, key = TABLES[name]
            want_shape = sorted((c, t, bool(u) or [c] == key) for c, t, u in columns)
            got_shape, got_key = self.table_shape(name)
            self.expect(name + " columns", got_shape, want_shape)
            self.expect(name + " key", got_key, key)
        if "settings" in without:
            return
        self.expect("settings.name not null",
                    [c[3] for c in self.rows("PRAGMA table_info(settings)") if c[1] == "name"],
                    [1])

    def integrity(self, version=22):
        self.expect("integrity_check", self.rows("PRAGMA integrity_check"), [("ok",)])
        self.expect("integrity version",
                    self.rows("SELECT version, data FROM settings "
                              "WHERE name = 'SETTING__INTEGRITY'"), [(version, None)])


def check(layout, path):
    c = Check(path)
    if layout == "ext_details_duplicate":
        c.schema(without={"plist_ext_details_v2"}, extra={"plist_ext_details"})
        c.expect("old rows", c.rows("SELECT guid, name FROM plist_ext_details ORDER BY name"),
                 [(77, "One"), (77, "Two")])
    elif layout == "settings_blocked":
        c.schema(without={"settings"})
    elif layout == "recently_played_refused":
        c.schema(extra={"plist_recently_played"})
    else:
        c.schema()
    if layout != "settings_blocked":
        c.integrity()
    else:
        c.expect("integrity_check", c.rows("PRAGMA integrity_check"), [("ok",)])

    if layout == "everything_old":
        c.expect("ignore list", c.rows("SELECT guid, path FROM plist_music_ignore_v2 ORDER BY path"),
                 sorted(((path_id(p), p) for p in IGNORED), key=lambda r: r[1]))
        c.expect("details row", c.rows("SELECT guid, filename, title, disc_nr, composer, filetime "
                                       "FROM plist_music_details"),
                 [(5, "a.flac", "A", None, None, None)])
        c.expect("details column order",
                 [r[1] for r in c.rows("PRAGMA table_info(plist_music_details)")][-3:],
                 ["disc_nr", "composer", "filetime"])
        c.expect("cue track lists",
                 c.rows("SELECT guid, track_guids, rg FROM plist_music_cue ORDER BY guid"),
                 [(7, "200|100|", None), (9, "300|", None), (10, None, None)])
        c.expect("external lists", c.rows("SELECT guid, name, loc, filename, tracks, data "
                                          "FROM plist_ext_details_v2 ORDER BY guid"),
                 sorted(EXT_ROWS))
        c.expect("queue", c.rows("SELECT queue, music, sorder FROM plist_queue_music_v2 "
                                 "ORDER BY rowid"), QUEUE_ROWS)
        c.expect("group setup", c.rows("SELECT guid, type, sorder, flags, data "
                                       "FROM plist_group_setup_v3 ORDER BY guid"),
                 [(g, t, OLD_SORT.get(s, "DEFAULT"), f, d) for g, t, s, f, d in GROUP_V1 + GROUP_V2])
        c.expect("progress", c.rows("SELECT guid, type, lguid, data, shuffle FROM plist_progress"),
                 [(1, 2, 3, "pos", None)])
        c.expect("network", c.rows("SELECT guid, address, desc FROM network"),
                 [(8, "smb://nas", None)])
        c.expect("recently played", c.rows("SELECT guid, timestamp FROM plist_recently_played_v2 "
                                           "ORDER BY guid"), [(1, 100), (2, 999)])
    elif layout == "group_setup_v1_only":
        c.expect("group setup", c.rows("SELECT guid, type, sorder, flags, data "
                                       "FROM plist_group_setup_v3 ORDER BY guid"),
                 [(g, t, OLD_SORT.get(s, "DEFAULT"), f, d) for g, t, s, f, d in GROUP_V1])
    elif layout == "integrity_19":
        # Version 19 deletes the pop3 accounts (LIKE ignores ASCII case) but
        # keeps the profile ids, whose fix-up needs 18 or less.
        c.expect("network", c.rows("SELECT guid FROM network ORDER BY guid"), [(3,)])
        c.expect("profiles", c.rows("SELECT guid, name FROM profiles ORDER BY name"),
                 [(5, "recorder__playback"), (6, "recorder__record")])
    elif layout == "integrity_23":
        c.expect("network untouched", c.rows("SELECT guid FROM network"), [(1,)])
        c.expect("album art untouched", c.rows("SELECT album FROM plist_album_art"),
                 [(UNKNOWN_ALBUM,)])
    elif layout == "integrity_7":
        c.expect("profiles", c.rows("SELECT guid, name FROM profiles ORDER BY name"),
                 [(7, "mine"), (-9223372036854775807, "recorder__playback"),
                  (-9223372036854775806, "recorder__record")])
        c.expect("album art", c.rows("SELECT album, art FROM plist_album_art"), [(123, 1)])
    elif layout == "recently_played_refused":
        c.expect("old table kept", c.rows("SELECT guid, timestamp FROM plist_recently_played "
                                          "ORDER BY guid"), [(1, 100), (2, 200)])
        c.expect("nothing copied", c.rows("SELECT count(*) FROM plist_recently_played_v2"), [(0,)])

    for fault in c.faults:
        print("%s: %s" % (layout, fault))
    return not c.faults


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "check":
        results = [check(*pair.split("=", 1)) for pair in sys.argv[2:]]
        sys.exit(0 if all(results) else 1)
    else:
        sys.exit("usage: library_layouts.py make FOLDER | check LAYOUT=DB ...")
