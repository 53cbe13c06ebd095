// Backup and restore in this process on a started core: the archive's name
// for a known time, the names a backup holds, a backup taken on a thread of
// its own (checked by unzip; stray files of the library left out), then a
// changed settings row put back by the restore (sqlite3 compares the rows
// with the archive's), "SETTINGS_RESTORED" sent once, an entry under
// "plugins" left out; an archive above the lowered size limit refused with
// the library's files unchanged (sha256sum), and a copy failing midway
// leaving the library as it was. Archives a backup never makes (databases of
// random bytes or of another program, names no backup writes, ZIP64) are
// refused before anything of the library changes, and a restored database
// that the open has to set aside gives the library its own files back.
#include "player/core/backup_restore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app_start_support.h"
#include "db/db.h"
#include "db/install.h"
#include "kestrov/testing.h"
#include "player/ports/app_entry.h"
#include "player/ports/player_hosts.h"

namespace ovix::mp::backup_restore_test {
namespace {

namespace stdfs = std::filesystem;
namespace kt = kestrov::testing;

std::atomic<int> g_restoredMessages{0};

SPlatformPointerPair OnUiMessage(const char* name, const char*) {
    if (name != nullptr && std::strcmp(name, "SETTINGS_RESTORED") == 0) ++g_restoredMessages;
    return {nullptr, nullptr};
}

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv[0];
    return out;
}

std::string Rows(const std::string& db) {
    return Capture(
        {"sqlite3", "-batch", db, "SELECT name, version, hex(data) FROM settings ORDER BY name"});
}

TEST(BackupNames, DayMonthYearThenTime) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    EXPECT_EQ(BackupArchiveName(0x00AB12CD34EF5678ull, local),
              "backup_00AB12CD34EF5678_03_02_2024-09_05_07.zip");
    EXPECT_EQ(RestoreFolder("/data/lib"), "/data/lib/restore");
    EXPECT_EQ(RestoreFolder("/data/lib/"), "/data/lib/restore");
    EXPECT_EQ(RestoreFolder(""), "restore");
}

TEST(BackupNames, TheEntriesABackupHolds) {
    struct SCase {
        const char* name;
        EBackupEntry kind;
    };
    const SCase cases[] = {
        {"kestrovpx.db", EBackupEntry::kRestored},
        {"kestrovpx.db-copy", EBackupEntry::kRestored},
        {"eq_presets.xml", EBackupEntry::kRestored},
        {"streaming.xml", EBackupEntry::kRestored},
        {"asset_version.ndt", EBackupEntry::kRestored},
        {"playlists", EBackupEntry::kRestored},
        {"playlists/", EBackupEntry::kRestored},
        {"playlists/a.m3u", EBackupEntry::kRestored},
        {"playlists/sub/b.m3u8", EBackupEntry::kRestored},
        {"plugins/libx.so", EBackupEntry::kSkipped},
        {"plugins/", EBackupEntry::kSkipped},
        {"huge.bin", EBackupEntry::kForeign},
        {"kestrovpx.db-wal", EBackupEntry::kForeign},
        {"kestrovpx.db.1767139200.bak", EBackupEntry::kForeign},
        {"eq_presets.xml.7224.bak", EBackupEntry::kForeign},
        {".xml", EBackupEntry::kForeign},
        {"theme.xml/", EBackupEntry::kForeign},
        {"cache/a.xml", EBackupEntry::kForeign},
        {"./kestrovpx.db", EBackupEntry::kForeign},
        {"playlistsx/a.m3u", EBackupEntry::kForeign},
        {"playlists\\a.m3u", EBackupEntry::kForeign},
        {"logs/", EBackupEntry::kForeign},
    };
    for (const SCase& c : cases) EXPECT_EQ(ClassifyBackupEntry(c.name), c.kind) << c.name;
}

TEST(BackupRestore, RestorePutsTheRowsBackOnce) {
    testing::CStartFolders folders;
    g_restoredMessages = 0;
    APP_SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&OnUiMessage));
    ASSERT_EQ(folders.Start(folders.Args()), 1);
    const std::string library = folders.ProductData();
    const std::string db = library + "/kestrovpx.db";
    stdfs::create_directories(library + "/cache/x");
    stdfs::create_directories(library + "/logs");
    // Files no backup holds: a restore would refuse an archive with them.
    ASSERT_TRUE(kt::WriteFile(library + "/notes.txt", std::string("mine")));
    ASSERT_TRUE(kt::WriteFile(library + "/kestrovpx.db.1767139200.bak", std::string("old")));

    std::string archive;
    std::thread([&archive] { archive = BackupUserData(); }).join();
    ASSERT_FALSE(archive.empty());
    EXPECT_TRUE(kt::Run({"unzip", "-tq", archive}));
    const std::string listing = Capture({"unzip", "-Z1", archive});
    EXPECT_NE(listing.find("kestrovpx.db\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("cache"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("logs"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("notes.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".bak"), std::string::npos) << listing;
    EXPECT_NE(listing.find("kestrovpx.db-copy\n"), std::string::npos) << listing;
    const std::string scratch = folders.Root() + "/scratch";
    stdfs::create_directories(scratch);
    ASSERT_TRUE(kt::Run(
        {"sh", "-c", "cd \"$1\" && unzip -oq \"$2\" kestrovpx.db", "sh", scratch, archive}));
    const std::string atBackup = Rows(scratch + "/kestrovpx.db");
    ASSERT_NE(atBackup, "");

    // The archive again, with a planted plug-in.
    const std::string planted = folders.Root() + "/planted.zip";
    ASSERT_TRUE(kt::RunPython({"-c", R"(
import shutil, sys, zipfile
shutil.copy(sys.argv[1], sys.argv[2])
with zipfile.ZipFile(sys.argv[2], 'a') as z:
    z.writestr('plugins/libpluginx.so', b'\x7fELF')
)",
                               archive, planted}));

    // A row changed since and one added (a row no settings area writes, so
    // the save before the restore keeps it): both go with the restore.
    ASSERT_TRUE(
        kt::Run({"sqlite3", db,
                 "UPDATE settings SET data = 'changed' WHERE name = 'SETTING__PLISTBHVR'; "
                 "INSERT INTO settings (name, version, data) VALUES ('TEST__MARK', 1, 'x')"}));
    ASSERT_NE(Rows(db), atBackup);

    bool received = false;
    std::thread([&] { received = ReceiveRestoreArchive(planted); }).join();
    ASSERT_TRUE(received);
    const std::string restore = RestoreFolder(library);
    EXPECT_TRUE(stdfs::exists(restore + "/kestrovpx.db"));
    EXPECT_FALSE(stdfs::exists(restore + "/plugins"));
    // The restore task's body, as the main thread runs it once idle.
    ASSERT_TRUE(ApplyRestore(restore));
    EXPECT_FALSE(stdfs::exists(restore));
    EXPECT_FALSE(stdfs::exists(library + "/plugins"));
    EXPECT_EQ(g_restoredMessages.load(), 1);
    EXPECT_EQ(
        Capture({"sqlite3", db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"}),
        Capture({"sqlite3", scratch + "/kestrovpx.db",
                 "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'"}));

    // Above the lowered limit: refused, nothing replaced, nothing sent.
    db::GetBackupRestore()->SetTestExtractLimit(64 * 1024);
    const std::string bomb = folders.Root() + "/bomb.zip";
    ASSERT_TRUE(kt::RunPython({"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('kestrovpx.db', b'x')
    z.writestr('zeros.bin', bytes(1 << 20))
)",
                               bomb}));
    const std::string sums =
        "cd \"$1\" && find . -type f ! -name 'kestrovpx.db*' | LC_ALL=C sort | xargs sha256sum";
    const std::string before = Capture({"sh", "-c", sums, "sh", library});
    received = true;
    std::thread([&] { received = ReceiveRestoreArchive(bomb); }).join();
    EXPECT_FALSE(received);
    EXPECT_FALSE(stdfs::exists(restore));
    EXPECT_EQ(Capture({"sh", "-c", sums, "sh", library}), before);
    // Without a database file the restore folder is discarded untouched.
    stdfs::create_directories(restore);
    ASSERT_TRUE(kt::WriteFile(restore + "/eq_presets.xml", std::string("<x/>")));
    EXPECT_TRUE(ApplyRestore(restore));
    EXPECT_FALSE(stdfs::exists(restore));
    EXPECT_EQ(Capture({"sh", "-c", sums, "sh", library}), before);
    EXPECT_EQ(g_restoredMessages.load(), 1);
    db::GetBackupRestore()->SetTestExtractLimit(0);

    // A copy that fails midway (a folder where the streaming list's
    // temporary would go): the library keeps its files, its database
    // included (the added row stays), and nothing is sent.
    ASSERT_TRUE(
        kt::Run({"sqlite3", db,
                 "INSERT INTO settings (name, version, data) VALUES ('TEST__MARK', 1, 'x')"}));
    ASSERT_TRUE(kt::WriteFile(library + "/streaming.xml", std::string("<urls/>")));
    stdfs::create_directories(library + "/streaming.xml.restoring/held");
    const std::string kept = Capture({"sh", "-c", sums, "sh", library});
    received = false;
    std::thread([&] { received = ReceiveRestoreArchive(archive); }).join();
    ASSERT_TRUE(received);
    ASSERT_TRUE(kt::WriteFile(restore + "/streaming.xml",
                              std::string("<urls><url>http://other.invalid/</url></urls>")));
    EXPECT_TRUE(ApplyRestore(restore));
    EXPECT_FALSE(stdfs::exists(restore));
    EXPECT_EQ(Capture({"sh", "-c", sums, "sh", library}), kept);
    EXPECT_EQ(Capture({"sqlite3", db, "SELECT data FROM settings WHERE name = 'TEST__MARK'"}),
              "x\n");
    EXPECT_EQ(Capture({"sh", "-c", "find \"$1\" -name '*.restoring' -type f", "sh", library}), "");
    EXPECT_EQ(g_restoredMessages.load(), 1);

    APP_Stop(0);
    APP_SetPlatformCallback(kCallbackPostUiMessage, nullptr);
}

// Writes FOLDER/CASE.zip for each case; DB is a whole library database.
constexpr char kBadArchives[] = R"(
import random, sqlite3, sys, zipfile
folder, db = sys.argv[1], sys.argv[2]
whole = open(db, 'rb').read()
noise = random.Random(7).randbytes(64 << 10)
other = folder + '/other.db'
c = sqlite3.connect(other)
c.execute('CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)')
c.commit()
c.close()
cases = {
    'noise_db': [('kestrovpx.db', noise), ('kestrovpx.db-copy', noise), ('streaming.xml', b'<urls/>')],
    'noise_copy': [('kestrovpx.db', whole), ('kestrovpx.db-copy', noise)],
    'other_program': [('kestrovpx.db', open(other, 'rb').read())],
    'huge': [('kestrovpx.db', whole), ('huge.bin', b'hello')],
    'stray': [('kestrovpx.db', whole), ('notes.txt', b'not mine')],
    'no_db': [('eq_presets.xml', b'<eqp/>')],
}
for name, entries in cases.items():
    with zipfile.ZipFile('%s/%s.zip' % (folder, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data)
        if name == 'huge':
            z.getinfo('huge.bin').file_size = 4 << 30
zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(folder + '/zip64.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('kestrovpx.db', whole)
)";

TEST(BackupRestore, ArchivesNoBackupMakesLeaveTheLibraryAsItWas) {
    testing::CStartFolders folders;
    g_restoredMessages = 0;
    APP_SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&OnUiMessage));
    ASSERT_EQ(folders.Start(folders.Args()), 1);
    const std::string library = folders.ProductData();
    const std::string db = library + "/kestrovpx.db";
    const std::string restore = RestoreFolder(library);

    std::string archive;
    std::thread([&archive] { archive = BackupUserData(); }).join();
    ASSERT_FALSE(archive.empty());
    const std::string bad = folders.Root() + "/bad";
    stdfs::create_directories(bad);
    ASSERT_TRUE(
        kt::Run({"sh", "-c", "cd \"$1\" && unzip -oq \"$2\" kestrovpx.db", "sh", bad, archive}));
    ASSERT_TRUE(kt::RunPython({"-c", kBadArchives, bad, bad + "/kestrovpx.db"}));
    // The bad archives as the reference tools see them: whole ZIP files.
    for (const char* name :
         {"noise_db", "noise_copy", "other_program", "huge", "stray", "no_db", "zip64"})
        EXPECT_TRUE(kt::Run({"unzip", "-tqq", bad + "/" + name + ".zip"})) << name;

    // A row that only this library holds, so that a replaced database shows.
    ASSERT_TRUE(
        kt::Run({"sqlite3", db,
                 "INSERT INTO settings (name, version, data) VALUES ('TEST__MARK', 1, 'x')"}));
    const std::string rows = Rows(db);
    const std::string sums =
        "cd \"$1\" && find . -type f ! -name 'kestrovpx.db*' | LC_ALL=C sort | xargs sha256sum";
    const std::string files = Capture({"sh", "-c", sums, "sh", library});
    const std::string copy = Capture({"sha256sum", library + "/kestrovpx.db-copy"});
    // Everything below the test's root, so that a file written anywhere shows.
    const std::string around =
        Capture({"sh", "-c", "find \"$1\" | LC_ALL=C sort", "sh", folders.Root()});
    for (const char* name :
         {"noise_db", "noise_copy", "other_program", "huge", "stray", "no_db", "zip64"}) {
        SCOPED_TRACE(name);
        bool received = true;
        const std::string path = bad + "/" + name + ".zip";
        std::thread([&] { received = ReceiveRestoreArchive(path); }).join();
        EXPECT_FALSE(received);
        EXPECT_FALSE(stdfs::exists(restore));
        EXPECT_EQ(Rows(db), rows);
        EXPECT_EQ(Capture({"sh", "-c", sums, "sh", library}), files);
        EXPECT_EQ(Capture({"sha256sum", library + "/kestrovpx.db-copy"}), copy);
        EXPECT_EQ(Capture({"sh", "-c", "find \"$1\" | LC_ALL=C sort", "sh", folders.Root()}),
                  around);
    }
    EXPECT_EQ(g_restoredMessages.load(), 0);

    // A restore folder whose database the open cannot use (handed over
    // without the archive's checks): the open sets it aside, so the library
    // gets its own files back, opens them, and nothing is announced. The
    // settings are saved before the library closes, so their rows are what
    // the save wrote; the mark and the sources are the library's own.
    const std::string sources = "SELECT guid, name, data FROM plist ORDER BY guid";
    const std::string sourcesBefore = Capture({"sqlite3", db, sources});
    const std::string noise = folders.Root() + "/noise.db";
    ASSERT_TRUE(
        kt::RunPython({"-c",
                       "import random, sys; "
                       "open(sys.argv[1], 'wb').write(random.Random(11).randbytes(1 << 16))",
                       noise}));
    stdfs::create_directories(restore);
    stdfs::copy_file(noise, restore + "/kestrovpx.db");
    ASSERT_TRUE(kt::WriteFile(restore + "/streaming.xml",
                              std::string("<urls><url>http://other.invalid/</url></urls>")));
    EXPECT_TRUE(ApplyRestore(restore));
    EXPECT_FALSE(stdfs::exists(restore));
    EXPECT_EQ(Capture({"sqlite3", db, "SELECT data FROM settings WHERE name = 'TEST__MARK'"}),
              "x\n");
    EXPECT_EQ(Capture({"sqlite3", db, sources}), sourcesBefore);
    EXPECT_EQ(Capture({"sh", "-c", sums, "sh", library}), files);
    EXPECT_EQ(Capture({"sh", "-c", "find \"$1\" -name '*.replaced'", "sh", library}), "");
    // The file the open set aside is the restored one, not the library's.
    EXPECT_EQ(Capture({"sh", "-c", "cat \"$1\"/kestrovpx.db.*.bak | sha256sum", "sh", library}),
              Capture({"sh", "-c", "sha256sum < \"$1\"", "sh", noise}));
    EXPECT_EQ(g_restoredMessages.load(), 0);
    // The player's connection is open on the library's own file again.
    CDb* database = GetPlayerDatabase();
    ASSERT_NE(database, nullptr);
    ASSERT_NE(database->GetConnection(), nullptr);
    auto marks = sql::Select(database->GetConnection(),
                             "SELECT data FROM settings WHERE name = 'TEST__MARK'");
    ASSERT_TRUE(marks && !marks->IsEmpty());
    EXPECT_STREQ(marks->Next()[0].GetText(), "x");

    APP_Stop(0);
    APP_SetPlatformCallback(kCallbackPostUiMessage, nullptr);
}

}  // namespace
}  // namespace ovix::mp::backup_restore_test
