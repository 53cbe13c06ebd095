// The real program's backup and restore, driven by its script as a remote
// console would call them, in one start while a track plays: the backup
// archive is checked by unzip (its listing and its test) and its name, and
// hostile restore archives built by Python's zipfile are refused with a log
// line naming entry and reason, create nothing outside the restore folder,
// leave the library's files as they were (sha256sum) and restore nothing;
// then options changed after the backup are put back by restoring its
// archive: sqlite3 finds the backup's settings rows, the platform hears
// "SETTINGS_RESTORED" once, and the options in effect are the archive's (a
// hostile archive handed over while it waited to apply refused, leaving it).
// Archives no backup makes (a database of random bytes, names a backup
// never writes, ZIP64, declared sizes past the limit) are refused in a
// later start, whose library database sqlite3 then dumps as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv[0];
    return out;
}

TEST(BackupRun, BackupWhilePlayingAndHostileRestoresRefused) {
    ProgramSandbox box("backup-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "6", "sine", "440", "gain", "-12"}));
    const std::string out = box.root.File("backups");
    const std::string hostile = box.root.File("hostile");
    fs::create_directories(hostile);
    const std::vector<std::string> names = {"/x", "../x", "a/../../x", "C:x"};
    std::vector<std::string> python = {"-c", R"(
import os, sys, zipfile
for i, name in enumerate(sys.argv[2:]):
    with zipfile.ZipFile(os.path.join(sys.argv[1], 'h%d.zip' % i), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('kestrovpx.db', b'not a database')
        z.writestr(zipfile.ZipInfo(name), b'escaped')
)",
                                       hostile};
    python.insert(python.end(), names.begin(), names.end());
    ASSERT_TRUE(kt::RunPython(python));

    // The library's files (the database aside: the player writes it as it
    // plays) before and after the refused restores.
    const std::string script = box.root.File("steps.txt");
    const std::string hashes = box.root.File("hashes");
    std::string steps = "frames 60\nbackup " + ScriptWord(out) + "\nframes 10\n";
    for (size_t i = 0; i < names.size(); ++i)
        steps += "restore " + ScriptWord(hostile + "/h" + std::to_string(i) + ".zip") + "\n";
    // Then the good road: the loop button twice (looping on through the
    // list, then once through it), the archive just made restored, and one
    // more press once it applied: from the restored "looping off" that is
    // looping on through the list; from the options before the restore it
    // would be "Track". A hostile archive handed over while the good one
    // waits to apply is refused and leaves the good one whole.
    // Between them the music folder goes (moved away once the log shows the
    // marker step) and the availability check (command 32 with b = -1)
    // disables its source; the folder comes back once the second backup is
    // written, so that the source's state after the restore is the archive's
    // alone. A second backup shows the options and the source changed
    // before the restore.
    const std::string changed = box.root.File("changed");
    const std::string gone_mark = "frames 31";
    steps += "frames 30\ncmd 38 1 0 0 0\ncmd 38 1 0 0 0\n" + gone_mark +
             "\nframes 120\ncmd 32 1 0 -1 0\nframes 60\nbackup " + ScriptWord(changed) +
             "\nframes 120\nrestore " + ScriptWord(out) + "\nrestore " +
             ScriptWord(hostile + "/h0.zip") + "\nframes 240\ncmd 38 1 0 0 0\nframes 60\n";
    WriteText(script, steps);
    // The script's lines of the marker and of the second backup.
    const int gone_line = 3 + static_cast<int>(names.size()) + 4;
    const int changed_line = gone_line + 4;

    // The program in the background; the shell moves the folder as the log
    // reaches each line (a program that ended stops the wait).
    std::vector<std::string> command = {
        "sh",
        "-c",
        R"(log=$1 music=$2 gone=$3 back=$4; shift 4
"$@" & pid=$!
until grep -qF "$gone" "$log" 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
mv "$music" "$music.gone"
until grep -qF "$back" "$log" 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
mv "$music.gone" "$music"
wait $pid)",
        "sh",
        box.Log(),
        music,
        "script line " + std::to_string(gone_line) + ": " + gone_mark,
        "script line " + std::to_string(changed_line) + ": backup written to",
        "env",
        "-i",
        "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    // The run takes no pictures: Mesa draws on the main thread alone, so that
    // a thread-sanitizer build reports the player's threads, not the
    // uninstrumented renderer's.
    command.push_back("LP_NUM_THREADS=0");
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--audio"), "file:" + box.root.File("out.wav"),
          std::string("--loop"), std::string("off"), std::string("--script"), script,
          std::string("--run-ms"), std::string("60000"), std::string("--log"), box.Log(),
          std::string("--music"), music})
        command.push_back(a);
    const bool ran = kt::Run(command);
    const kt::Bytes bytes = kt::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    ASSERT_TRUE(ran) << log;

    // One archive, named by its id and the local time.
    std::vector<std::string> archives;
    if (fs::exists(out))
        for (const auto& e : fs::directory_iterator(out)) archives.push_back(e.path().string());
    ASSERT_EQ(archives.size(), 1u) << log;
    const std::string name = fs::path(archives[0]).filename().string();
    EXPECT_TRUE(kt::MatchesPattern(
        name,
        "backup_[0-9A-F]{16}_[0-3][0-9]_[01][0-9]_20[0-9]{2}-[0-2][0-9]_[0-5][0-9]_"
        "[0-5][0-9]\\.zip"))
        << name;
    EXPECT_NE(log.find("script line 2: backup written to " + archives[0]), std::string::npos)
        << log;

    EXPECT_TRUE(kt::Run({"unzip", "-tq", archives[0]}));
    const std::string listing =
        Capture({"sh", "-c", "unzip -Z1 \"$1\" | LC_ALL=C sort", "sh", archives[0]});
    EXPECT_NE(listing.find("\nkestrovpx.db\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("eq_presets.xml\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("streaming.xml\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("playlists"), std::string::npos) << listing;
    for (const char* left : {"cache", "errors", "logs"}) {
        EXPECT_EQ(kt::FindsPattern(listing, std::string("(^|\n)") + left + "(/|\n)"), false)
            << left << "\n"
            << listing;
    }
    // The archive's database is whole: sqlite3 reads its settings.
    ASSERT_TRUE(kt::Run({"sh", "-c", "cd \"$1\" && unzip -oq \"$2\" kestrovpx.db", "sh",
                         box.root.File("backups"), archives[0]}));
    EXPECT_NE(Sqlite(box.root.File("backups/kestrovpx.db"),
                     "SELECT count(*) FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "0");
    // Playback went on past the backup.
    EXPECT_NE(log.find("script line 3: frames"), std::string::npos) << log;

    // Each hostile archive: its line, nothing outside, nothing restored.
    const std::vector<std::string> reasons = {"absolute path", "climbs out", "climbs out", "drive"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string line = "refused: entry \"" + names[i] + "\": its name " +
                                 (i == 0   ? "is an absolute path"
                                  : i == 3 ? "starts with a drive"
                                           : "climbs out with \"..\"");
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Core line and script line, the first hostile archive twice.
    EXPECT_EQ(CountOf(log, "refused"), (names.size() + 1) * 2) << log;
    EXPECT_FALSE(fs::exists(box.LibraryFolder() + "/restore"));
    EXPECT_EQ(Capture({"find", box.root.path(), "-name", "x"}), "");
    EXPECT_EQ(Capture({"find", box.root.path(), "-name", "*.restoring"}), "");
    // The library database was never replaced: it is not the archive's text.
    EXPECT_NE(Sqlite(box.LibraryFolder() + "/kestrovpx.db", "SELECT count(*) FROM settings"), "0");
    // The XML files as the backup took them, by sha256sum: the refused
    // restores replaced none of them.
    ASSERT_TRUE(kt::Run({"sh", "-c", "mkdir -p \"$1\" && cd \"$1\" && unzip -oq \"$2\"", "sh",
                         hashes, archives[0]}));
    const std::string sums = "cd \"$1\" && sha256sum *.xml $(ls playlists/* 2>/dev/null)";
    EXPECT_EQ(Capture({"sh", "-c", sums, "sh", box.LibraryFolder()}),
              Capture({"sh", "-c", sums, "sh", hashes}));

    // The good restore: applied once, after the hostile ones and before the
    // last press, and the program went on to its script's end.
    EXPECT_EQ(CountOf(log, "SETTINGS_RESTORED"), 1u) << log;
    const size_t applied = log.find("ui message SETTINGS_RESTORED");
    const size_t last_press = log.rfind("command 38 ");
    EXPECT_NE(applied, std::string::npos) << log;
    EXPECT_TRUE(applied != std::string::npos && last_press != std::string::npos &&
                applied < last_press)
        << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(Capture({"find", box.root.path(), "-name", "restore"}), "");

    // The options in effect after the restore are the archive's: the one
    // press after it stepped the restored "looping off" to looping on
    // through the list (not from "ListOnce", the options before it).
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string backed = box.root.File("backups/kestrovpx.db");
    std::vector<std::string> second;
    if (fs::exists(changed))
        for (const auto& e : fs::directory_iterator(changed)) second.push_back(e.path().string());
    ASSERT_EQ(second.size(), 1u) << log;
    ASSERT_TRUE(kt::Run(
        {"sh", "-c", "cd \"$1\" && unzip -oq \"$2\" kestrovpx.db", "sh", changed, second[0]}));
    EXPECT_EQ(Sqlite(changed + "/kestrovpx.db",
                     "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "PbMode:1;PbModeType:4;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;");  // ListOnce
    EXPECT_EQ(Sqlite(backed, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "PbMode:0;PbModeType:0;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;");
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"),
              "PbMode:1;PbModeType:0;Shuffle:0;PlistOnceRewind:1;SequentialRewind:0;")
        << log;
    // Every other row as the backup took it, the rows written at the stop
    // (play list, its position, queue, general options) among them.
    const std::string others =
        "SELECT name, version, data FROM settings WHERE name NOT IN ('SETTING__PLISTBHVR') "
        "ORDER BY name";
    EXPECT_EQ(Sqlite(db, others), Sqlite(backed, others));

    // The source: disabled when the second backup was taken, and after the
    // restore its rows (and its songs') are the first backup's again.
    EXPECT_NE(log.find("command 32 flags 1 a 0 b -1 delay 0"), std::string::npos) << log;
    const std::string sources = "SELECT guid, name, data FROM plist ORDER BY guid";
    EXPECT_NE(Sqlite(changed + "/kestrovpx.db", sources).find("Ignore:1"), std::string::npos)
        << Sqlite(changed + "/kestrovpx.db", sources);
    EXPECT_EQ(Sqlite(backed, sources).find("Ignore:1"), std::string::npos)
        << Sqlite(backed, sources);
    EXPECT_EQ(Sqlite(db, sources), Sqlite(backed, sources));
    const std::string songs = "SELECT count(*) FROM plist_music";
    EXPECT_NE(Sqlite(backed, songs), "0");
    EXPECT_EQ(Sqlite(db, songs), Sqlite(backed, songs));
}

// Writes FOLDER/<case>.zip for the restores a backup never makes; DB is a
// whole library database. Each archive itself is a sound ZIP file.
constexpr char kRefusedArchives[] = R"(
import random, struct, sys, zipfile
folder, db = sys.argv[1], sys.argv[2]
whole = open(db, 'rb').read()
noise = random.Random(3).randbytes(96 << 10)

def central(data, entry):
    at = 0
    while True:
        at = data.index(b'PK\x01\x02', at)
        n = struct.unpack_from('<H', data, at + 28)[0]
        if data[at + 46:at + 46 + n] == entry.encode():
            return at
        at += 4

def write(name, entries, declared={}):
    path = '%s/%s.zip' % (folder, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data)
        for entry, size in declared.items():
            if size >= 0xFFFFFFFF:
                z.getinfo(entry).file_size = size  # the central record takes ZIP64 sizes
    # Sizes that fit 32 bits are declared in place, in the local and the
    # central record alike.
    data = bytearray(open(path, 'rb').read())
    with zipfile.ZipFile(path) as z:
        for entry, size in declared.items():
            if size < 0xFFFFFFFF:
                struct.pack_into('<I', data, z.getinfo(entry).header_offset + 22, size)
                struct.pack_into('<I', data, central(data, entry) + 24, size)
    open(path, 'wb').write(data)

write('noise_db', [('kestrovpx.db', noise), ('kestrovpx.db-copy', noise),
                   ('streaming.xml', b'<stations/>')])
write('huge', [('kestrovpx.db', whole), ('huge.bin', b'hello')], {'huge.bin': 4 << 30})
write('zip64_record', [('kestrovpx.db', whole), ('playlists/a.m3u', b'#EXTM3U\n')],
      {'playlists/a.m3u': 4 << 30})
write('declared', [('kestrovpx.db', whole), ('playlists/a.m3u', b'x'), ('playlists/b.m3u', b'y')],
      {'playlists/a.m3u': 0xFFFFFFF0, 'playlists/b.m3u': 0x10000})
write('stray', [('kestrovpx.db', whole), ('notes.txt', b'not a backup')])
# A settings file of 32 MiB of zeros in some 32 KiB: more than one holds.
write('big_settings', [('kestrovpx.db', whole), ('eq_presets.xml', bytes(32 << 20))])
# Databases of a schema of their own, made by sqlite3 beside the whole one:
# NAME.db as the archive's database and its copy, or (copy_NAME) as the copy
# beside the whole database.
for name in sys.argv[3:]:
    own = open('%s/%s.db' % (folder, name), 'rb').read()
    if name.startswith('copy_'):
        write(name, [('kestrovpx.db', whole), ('kestrovpx.db-copy', own)])
    else:
        write(name, [('kestrovpx.db', own), ('kestrovpx.db-copy', own)])
zipfile.ZIP_FILECOUNT_LIMIT = 0
write('zip64', [('kestrovpx.db', whole)])
)";

// What sqlite3 adds to a copy of the whole library database for the
// archives whose schema holds what the library does not define: the
// listener's trigger that empties the songs at each new one, with a table
// of its own; a view; an index; a column; a table of the library remade
// with a constraint; a trigger in the safety copy alone.
struct SForeignSchema {
    const char* archive;
    const char* sql;
    const char* entry;
    const char* foreign;
};
constexpr SForeignSchema kForeignSchemas[] = {
    {"trigger",
     "CREATE TRIGGER wipe AFTER INSERT ON plist_music_details BEGIN DELETE FROM "
     "plist_music_details; END; CREATE TABLE extra (x); INSERT INTO extra VALUES (1);",
     "kestrovpx.db", "trigger \"wipe\""},
    {"extra_table", "CREATE TABLE extra (x);", "kestrovpx.db", "table \"extra\""},
    {"view", "CREATE VIEW songs AS SELECT title FROM plist_music_details;", "kestrovpx.db",
     "view \"songs\""},
    {"index", "CREATE INDEX by_title ON plist_music_details (title);", "kestrovpx.db",
     "index \"by_title\""},
    {"column", "ALTER TABLE plist ADD COLUMN note TEXT;", "kestrovpx.db", "column \"plist.note\""},
    {"constraint",
     "DROP TABLE plist_stats; CREATE TABLE plist_stats (guid INTEGER UNIQUE,type INTEGER,data "
     "TEXT CHECK (data IS NULL),PRIMARY KEY (guid));",
     "kestrovpx.db", "table \"plist_stats\" defined with CHECK"},
    {"copy_trigger", "CREATE TRIGGER keep_none AFTER INSERT ON plist BEGIN DELETE FROM plist; END;",
     "kestrovpx.db-copy", "trigger \"keep_none\""},
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The program on a script in the sandbox, headless, stopping at the
// script's end, after `wrapper` (a command that runs its arguments) when
// given; true when it ended well.
bool RunScript(const ProgramSandbox& box, const std::string& script, const std::string& music,
               const std::string& log, const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> command = wrapper;
    for (const char* a : {"env", "-i"}) command.push_back(a);
    command.push_back("--chdir=" + box.cwd);
    for (const std::string& e : box.Environment()) command.push_back(e);
    command.push_back("LP_NUM_THREADS=0");
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--audio"), "file:" + box.root.File("out.wav"),
          std::string("--script"), script, std::string("--run-ms"),
          std::to_string(kScriptRunBudgetMs), std::string("--log"), log, std::string("--music"),
          music})
        command.push_back(a);
    return kt::Run(command);
}

// The library database as sqlite3 dumps it, but for the played part of the
// song in the stored resume points: a start that plays keeps there how far
// the song got, which moves with the run's own play, not with a restore.
std::string DumpBesidesPlayedPart(const std::string& db) {
    return kt::Pattern("EPRGR:[0-9]+").ReplaceAll(Sqlite(db, ".dump"), "EPRGR:played");
}

// A library made by two starts, then a third whose script hands over
// archives that no backup makes (among them databases of a schema of their
// own and a settings file far past any settings file's size): each is
// refused with the log naming its entry and why, and the library database is
// the second start's to the last row (sqlite3's dump; after the first,
// starts without restores leave the same dump), with nothing set aside,
// unpacked or announced.
TEST(BackupRun, RefusedRestoresLeaveTheLibraryDatabaseAsItWas) {
    ProgramSandbox box("restore-refused-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "3", "sine", "440", "gain", "-12"}));
    // The first start makes the library and the second settles what a
    // start changes after the first.
    const std::string first = box.root.File("first.txt");
    WriteText(first, "frames 30\n");
    for (const char* log : {"first.log", "again.log"})
        ASSERT_TRUE(RunScript(box, first, music, box.root.File(log))) << log;
    const std::string library = box.LibraryFolder();
    const std::string db = library + "/kestrovpx.db";
    ASSERT_TRUE(fs::exists(db));
    const std::string dump = DumpBesidesPlayedPart(db);
    ASSERT_NE(dump.find("CREATE TABLE plist_music"), std::string::npos) << dump;
    ASSERT_NE(Sqlite(db, "SELECT count(*) FROM plist_music"), "0");

    const std::string bad = box.root.File("bad");
    fs::create_directories(bad);
    fs::copy_file(db, bad + "/whole.db");
    std::vector<std::string> python = {"-c", kRefusedArchives, bad, bad + "/whole.db"};
    std::vector<std::string> foreignWhy;
    for (const SForeignSchema& f : kForeignSchemas) {
        const std::string own = bad + "/" + f.archive + ".db";
        fs::copy_file(db, own);
        Sqlite(own, f.sql);
        ASSERT_EQ(Sqlite(own, "PRAGMA integrity_check"), "ok") << f.archive;
        python.push_back(f.archive);
        foreignWhy.push_back(std::string("its schema holds what the library does not define: ") +
                             f.foreign);
    }
    ASSERT_TRUE(kt::RunPython(python));
    struct SRefusal {
        const char* archive;
        const char* entries;  // the entry named, or those that may be, between '|'
        const char* why;
    };
    std::vector<SRefusal> refusals = {
        {"noise_db", "kestrovpx.db", "its integrity check fails: file is not a database"},
        {"huge", "huge.bin", "no backup holds such an entry"},
        {"zip64_record", "playlists/a.m3u", "its record is in the ZIP64 format"},
        {"declared", "playlists/a.m3u",
         "it declares 4294967280 bytes, more than the 67108864 a saved play list may hold"},
        {"stray", "notes.txt", "no backup holds such an entry"},
        {"big_settings", "eq_presets.xml",
         "it declares 33554432 bytes, more than the 16777216 a settings file may hold"},
        {"zip64", "", "it is a ZIP64 archive"},
    };
    for (size_t i = 0; i < std::size(kForeignSchemas); ++i)
        refusals.push_back(
            {kForeignSchemas[i].archive, kForeignSchemas[i].entry, foreignWhy[i].c_str()});
    std::string steps = "frames 30\n";
    for (const SRefusal& r : refusals) {
        const std::string archive = bad + "/" + r.archive + ".zip";
        EXPECT_TRUE(kt::Run({"unzip", "-tqq", archive})) << r.archive;
        steps += "restore " + ScriptWord(archive) + "\nframes 10\n";
    }
    steps += "frames 60\n";
    const std::string second = box.root.File("second.txt");
    WriteText(second, steps);
    const bool ran = RunScript(box, second, music, box.Log());
    const kt::Bytes bytes = kt::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    for (size_t i = 0; i < refusals.size(); ++i) {
        const SRefusal& r = refusals[i];
        // The declared sizes pass the limit at the first entry or the second,
        // as the free space of this machine's disk has it.
        const std::string start =
            "restore: archive \"" + bad + "/" + r.archive + ".zip\" refused: entry \"";
        const size_t at = log.find(start);
        ASSERT_NE(at, std::string::npos) << start << "\n" << log;
        const std::string line =
            log.substr(at + start.size(), log.find('\n', at) - at - start.size());
        bool named = false;
        for (const std::string& entry : Split(r.entries, '|'))
            named = named || line.rfind(entry + "\": " + r.why, 0) == 0;
        EXPECT_TRUE(named) << line;
        const std::string script_line =
            "script line " + std::to_string(2 + 2 * i) + ": restore refused";
        EXPECT_NE(log.find(script_line), std::string::npos) << script_line << "\n" << log;
    }
    EXPECT_EQ(CountOf(log, "SETTINGS_RESTORED"), 0u) << log;
    EXPECT_EQ(CountOf(log, "restore applied"), 0u) << log;

    EXPECT_EQ(DumpBesidesPlayedPart(db), dump);
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
    for (const char* name : {"huge.bin", "notes.txt", "restore", "*.bak", "*.bad", "*.replaced",
                             "*.restoring", "a.m3u", "b.m3u", "extra"})
        EXPECT_EQ(Capture({"find", box.root.path(), "-name", name, "!", "-path", bad + "/*"}), "")
            << name;
}

// On a data disk of 64 MiB (a tmpfs in a mount namespace of its own), an
// archive of 100 MiB of zeros in 100 KiB (two play lists, each within what
// one may hold) is refused for the sizes it declares, before anything is
// unpacked; the library made on that disk is whole afterwards (sqlite3,
// inside the namespace, before it goes).
TEST(BackupRun, ArchivesPastTheFreeSpaceAreRefusedBeforeWriting) {
    if (!kt::Run({"unshare", "-m", "--propagation", "private", "true"}))
        GTEST_SKIP() << "no mount namespaces here";
    ProgramSandbox box("restore-space-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "3", "sine", "440", "gain", "-12"}));
    const std::string zeros = box.root.File("zeros.zip");
    ASSERT_TRUE(kt::RunPython({"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('kestrovpx.db', b'')
    z.writestr('playlists/zeros.m3u', bytes(50 << 20))
    z.writestr('playlists/zeros2.m3u', bytes(50 << 20))
)",
                               zeros}));
    ASSERT_LT(fs::file_size(zeros), 200u << 10);
    const std::string script = box.root.File("steps.txt");
    WriteText(script, "frames 30\nrestore " + ScriptWord(zeros) + "\nframes 30\n");
    const std::string data = box.root.File("data");
    const std::string after = box.root.File("after.txt");
    fs::create_directories(data);
    // The disk is mounted over the data folder; what is on it is read before
    // the namespace ends.
    const std::vector<std::string> wrapper = {
        "unshare",
        "-m",
        "--propagation",
        "private",
        "sh",
        "-c",
        "data=$1 after=$2; shift 2\n"
        "mount -t tmpfs -o size=64m kestrov-data \"$data\" || exit 1\n"
        "\"$@\"; status=$?\n"
        "db=$(find \"$data\" -name kestrovpx.db)\n"
        "{ sqlite3 -readonly \"$db\" 'PRAGMA integrity_check; SELECT count(*) > 0 FROM settings';"
        "  find \"$data\" -name restore -o -name 'zeros*.m3u'; } > \"$after\"\n"
        "exit $status",
        "sh",
        data,
        after};
    const bool ran = RunScript(box, script, music, box.Log(), wrapper);
    const kt::Bytes bytes = kt::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    ASSERT_TRUE(ran) << log;
    const std::string line = "restore: archive \"" + zeros +
                             "\" refused: entry \"playlists/zeros2.m3u\": the sizes declared up "
                             "to it pass the size limit";
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("script line 2: restore refused"), std::string::npos) << log;
    const kt::Bytes found = kt::ReadFile(after);
    EXPECT_EQ(std::string(found.begin(), found.end()), "ok\n1\n");
}

}  // namespace
}  // namespace ovix::mp::host::testing
