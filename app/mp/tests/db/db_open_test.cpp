// Opening the library database: recovery of damaged files (nothing is ever
// deleted), the safety copy, vacuum requests, the device UDN check, the value
// ciphers, the transaction scope and the syncs a new library is made with.
// Damaged files are made by the test; the sqlite3 program writes and checks
// the reference databases.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Garbage;
using test_support::MakeDatabase;
using test_support::Query;
using test_support::ReadFile;
using test_support::RunSqlite;
using test_support::WriteFile;
namespace fs = std::filesystem;

// Empty: a file of no bytes, which SQLite would open as a new database.
enum class Damage { None, Garbage, Truncated, BadPage, Empty };

struct RecoveryCase {
    const char* name;
    Damage db;
    bool wal;     // garbage "-wal" and "-shm" beside the file
    Damage copy;  // Damage::None: a good copy; absent when !hasCopy
    bool hasCopy;
    bool expectRestored;  // the copy's rows are in the opened database
    bool expectBackup;    // backupPath names a moved file
};

const RecoveryCase kRecoveryCases[] = {
    {"healthy", Damage::None, false, Damage::None, true, false, false},
    {"garbage", Damage::Garbage, false, Damage::None, false, false, true},
    {"garbage_with_copy", Damage::Garbage, false, Damage::None, true, true, false},
    {"garbage_wal", Damage::Garbage, true, Damage::None, false, false, true},
    {"garbage_wal_copy", Damage::Garbage, true, Damage::None, true, true, false},
    {"truncated", Damage::Truncated, false, Damage::None, false, false, true},
    {"truncated_wal_copy", Damage::Truncated, true, Damage::None, true, true, false},
    {"bad_page", Damage::BadPage, false, Damage::None, false, false, true},
    {"bad_page_copy", Damage::BadPage, false, Damage::None, true, true, false},
    {"garbage_and_garbage_copy", Damage::Garbage, false, Damage::Garbage, true, false, true},
    {"empty_with_copy", Damage::Empty, false, Damage::None, true, true, false},
    {"empty", Damage::Empty, false, Damage::None, false, false, false},
};

class DbRecovery : public DbFolderTest {
protected:
    // A database of `rows` rows at `path`, then damaged as asked.
    void Make(const std::string& path, Damage damage, int rows) {
        if (damage == Damage::Garbage) {
            WriteFile(path, Garbage(9000, rows));
            return;
        }
        if (damage == Damage::Empty) {
            WriteFile(path, "");
            return;
        }
        MakeDatabase(dir_, path, rows);
        std::string bytes = ReadFile(path);
        ASSERT_GT(bytes.size(), 8192u);
        if (damage == Damage::Truncated) bytes.resize(bytes.size() / 2 + 100);
        // Page 2 (bytes 4096..8191 with 4096-byte pages) holds the table's
        // first b-tree page.
        if (damage == Damage::BadPage) bytes.replace(4096, 4096, Garbage(4096, 7));
        WriteFile(path, bytes);
    }
};

TEST_F(DbRecovery, EveryEarlierFileSurvivesAndTheResultFollowsTheDamage) {
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host_.library);
        fs::create_directory(host_.library);
        const std::string path = DbPath();
        Make(path, c.db, 300);
        if (c.wal) {
            WriteFile(path + "-wal", Garbage(4000, 11));
            WriteFile(path + "-shm", Garbage(32768, 12));
        }
        if (c.hasCopy) Make(path + "-copy", c.copy, 50);
        // Every file before the open, by content.
        std::map<std::string, std::string> before;
        for (const auto& name : Names()) before[name] = ReadFile(host_.library + "/" + name);

        {
            CDb db;
            ASSERT_TRUE(db.Open());
            for (const auto& [name, bytes] : before) {
                bool kept = false;
                for (const auto& now : Names()) {
                    const bool own = now == name;
                    const bool backup = now.find(".bak") != std::string::npos;
                    // SQLite itself rewrites the write-ahead files it opens, so
                    // those count by name: under their own or a backup name of
                    // the same ending.
                    // A healthy file is opened in place, and so changed;
                    // so is an empty one when no library was there.
                    const bool inPlace =
                        c.db == Damage::None || (c.db == Damage::Empty && !c.hasCopy);
                    const bool walFile = name.ends_with("-wal") || name.ends_with("-shm") ||
                                         (inPlace && name == "kestrovpx.db");
                    const bool sameKind = !walFile || now.ends_with(name.substr(name.size() - 4));
                    if ((own || (backup && sameKind)) &&
                        (walFile || ReadFile(host_.library + "/" + now) == bytes))
                        kept = true;
                }
                EXPECT_TRUE(kept) << name << " lost";
            }
            if (c.expectBackup) {
                ASSERT_FALSE(db.GetBackupPath().empty());
                EXPECT_TRUE(fs::exists(db.GetBackupPath()));
                EXPECT_EQ(db.GetBackupPath().rfind(path + ".", 0), 0u);
                EXPECT_FALSE(db.GetIntegrityMessage().empty());
            } else {
                EXPECT_EQ(db.GetBackupPath(), "");
                EXPECT_EQ(db.GetIntegrityMessage(), "");
            }
            auto rows = sql::Select(db.GetConnection(), "SELECT COUNT(*) FROM t");
            const bool hasRows = rows && !rows->IsEmpty();
            if (c.expectRestored) {
                ASSERT_TRUE(hasRows);
                EXPECT_EQ(rows->Next()[0].AsInt32(), 50);
            } else if (c.db == Damage::None) {
                ASSERT_TRUE(hasRows);
                EXPECT_EQ(rows->Next()[0].AsInt32(), 300);
            } else {
                EXPECT_FALSE(hasRows) << "an empty database was expected";
            }
        }
        // The copy the close made passes the reference's full check.
        EXPECT_EQ(Query(dir_, path + "-copy", "PRAGMA integrity_check"), "ok\n");
        EXPECT_FALSE(fs::exists(path + "-copy.tmp"));
    }
}

// What the open tells of a damage: the message (the line it logs) names the
// files kept aside, the database's before its copy's; a damaged copy is kept
// under its own name and no duplicate of it is left; a healthy file tells
// nothing.
TEST_F(DbRecovery, TheDamageIsToldWithTheFilesKeptAside) {
    struct SCase {
        const char* name;
        Damage db;
        bool copy_damaged;
        const char* message;  // the start of the message; null for none
        size_t kept;
    };
    const SCase cases[] = {
        {"healthy", Damage::None, false, nullptr, 0},
        {"restored", Damage::Garbage, false,
         "the library could not be read; it was restored from its safety copy, the damaged file "
         "is kept as ",
         1},
        {"both_damaged", Damage::Garbage, true,
         "the library could not be read; a new one was started, the old files are kept as ", 2},
        {"emptied", Damage::Empty, false,
         "the library could not be read; it was restored from its safety copy, the damaged file "
         "is kept as ",
         1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host_.library);
        fs::create_directory(host_.library);
        const std::string path = DbPath();
        Make(path, c.db, 30);
        Make(path + "-copy", c.copy_damaged ? Damage::Garbage : Damage::None, 20);
        const std::string copyBytes = ReadFile(path + "-copy");
        const std::string dbBytes = ReadFile(path);

        CDb db;
        ASSERT_TRUE(db.Open());
        const std::vector<std::string>& kept = db.GetDamagedFiles();
        ASSERT_EQ(kept.size(), c.kept);
        if (c.message == nullptr) {
            EXPECT_EQ(db.DamageMessage(), "");
            continue;
        }
        EXPECT_EQ(db.IsDamageRestored(), !c.copy_damaged);
        std::string expected = c.message + kept[0];
        if (c.kept > 1) expected += ", " + kept[1];
        EXPECT_EQ(db.DamageMessage(), expected);
        EXPECT_EQ(kept[0].rfind(path + ".", 0), 0u) << kept[0];
        EXPECT_EQ(ReadFile(kept[0]), dbBytes);
        if (c.kept > 1) {
            EXPECT_EQ(kept[1].rfind(path + "-copy.", 0), 0u) << kept[1];
            EXPECT_EQ(ReadFile(kept[1]), copyBytes);
        }
        // Nothing else was set aside: the kept files are the only backups.
        size_t backups = 0;
        for (const auto& name : Names()) backups += name.ends_with(".bak") ? 1 : 0;
        EXPECT_EQ(backups, c.kept);
    }
}

TEST_F(DbRecovery, BackupNamesSkipEveryUsedName) {
    // A garbage database while "<db>.<secs>.bak" names are taken by a file or
    // only by its "-wal": the move takes the first name free of all three.
    const std::string path = DbPath();
    WriteFile(path, Garbage(5000, 3));
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (std::int64_t s = now; s <= now + 2; ++s) {
        WriteFile(path + "." + std::to_string(s) + ".bak", "older");
        WriteFile(path + "." + std::to_string(s) + ".1.bak-wal", "older");
    }
    CDb db;
    ASSERT_TRUE(db.Open());
    const std::string backup = db.GetBackupPath();
    EXPECT_NE(backup.find(".2.bak"), std::string::npos) << backup;
    EXPECT_EQ(ReadFile(backup), Garbage(5000, 3));
    for (std::int64_t s = now; s <= now + 2; ++s) {
        EXPECT_EQ(ReadFile(path + "." + std::to_string(s) + ".bak"), "older");
        EXPECT_EQ(ReadFile(path + "." + std::to_string(s) + ".1.bak-wal"), "older");
    }
}

TEST_F(DbRecovery, AFileThatCannotBeMovedFailsTheOpenAndStaysInPlace) {
    const std::string path = DbPath();
    WriteFile(path, Garbage(5000, 4));
    ::chmod(host_.library.c_str(), 0555);
    {
        // Root renames in a read-only folder anyway: not while this lives.
        kestrov::testing::PermissionBitsEnforced asUser;
        CDb db;
        EXPECT_FALSE(db.Open());
    }
    ::chmod(host_.library.c_str(), 0755);
    EXPECT_EQ(ReadFile(path), Garbage(5000, 4));
}

TEST_F(DbRecovery, ConnectFailureFallsBackToTheDefaultFolderOnce) {
    host_.library = dir_ + "/missing/lib";
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(db.GetLibraryFolder(), host_.fallback);
        EXPECT_TRUE(fs::exists(host_.fallback + "/kestrovpx.db"));
    }
    host_.fallback = dir_ + "/missing/default";
    CDb db;
    EXPECT_FALSE(db.Open());
}

TEST_F(DbRecovery, AnEmptyFolderMeansTheCurrentFolder) {
    host_.library.clear();
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    {
        CDb db;
        EXPECT_TRUE(db.Open());
        EXPECT_EQ(CDb::DatabasePath(""), "kestrovpx.db");
        db.Close();
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(dir_ + "/kestrovpx.db"));
    EXPECT_EQ(Query(dir_, dir_ + "/kestrovpx.db-copy", "PRAGMA integrity_check"), "ok\n");
}

// SQLite's own file layer with every file's syncs written down, in their
// order, by the file's last name: the default for the test's lifetime.
class CSyncLog {
public:
    CSyncLog() : base_(sqlite3_vfs_find(nullptr)) {
        vfs_ = *base_;
        vfs_.zName = "kestrov-sync-log";
        vfs_.szOsFile = static_cast<int>(sizeof(SFile)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        methods_ = {};
        methods_.iVersion = 3;
        methods_.xClose = [](sqlite3_file* f) {
            const int rc = Real(f)->pMethods->xClose(Real(f));
            Self(f)->name.~basic_string();
            return rc;
        };
        methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xRead(Real(f), b, n, at);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
            return Real(f)->pMethods->xWrite(Real(f), b, n, at);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Real(f)->pMethods->xTruncate(Real(f), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) {
            std::lock_guard<std::mutex> hold(Self(f)->log->mutex_);
            Self(f)->log->syncs_.push_back(Self(f)->name);
            return Real(f)->pMethods->xSync(Real(f), flags);
        };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Real(f)->pMethods->xFileSize(Real(f), size);
        };
        methods_.xLock = [](sqlite3_file* f, int l) {
            return Real(f)->pMethods->xLock(Real(f), l);
        };
        methods_.xUnlock = [](sqlite3_file* f, int l) {
            return Real(f)->pMethods->xUnlock(Real(f), l);
        };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        methods_.xSectorSize = [](sqlite3_file* f) {
            return Real(f)->pMethods->xSectorSize(Real(f));
        };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        methods_.xShmMap = [](sqlite3_file* f, int region, int size, int extend,
                              void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
        };
        methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        methods_.xShmUnmap = [](sqlite3_file* f, int remove) {
            return Real(f)->pMethods->xShmUnmap(Real(f), remove);
        };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), at, n, out);
        };
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), at, p);
        };
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    ~CSyncLog() { sqlite3_vfs_unregister(&vfs_); }
    CSyncLog(const CSyncLog&) = delete;
    CSyncLog& operator=(const CSyncLog&) = delete;

    // The files synced since the last call, in order.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::exchange(syncs_, {});
    }

private:
    struct SFile {
        sqlite3_file base;
        CSyncLog* log;
        std::string name;
    };
    static SFile* Self(sqlite3_file* f) { return reinterpret_cast<SFile*>(f); }
    static sqlite3_file* Real(sqlite3_file* f) {
        return reinterpret_cast<sqlite3_file*>(Self(f) + 1);
    }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
        auto* log = static_cast<CSyncLog*>(vfs->pAppData);
        SFile* self = Self(f);
        self->base.pMethods = nullptr;
        const int rc = log->base_->xOpen(log->base_, name, Real(f), flags, out);
        if (rc != SQLITE_OK || Real(f)->pMethods == nullptr) return rc;
        self->log = log;
        const std::string whole = name != nullptr ? name : "";
        new (&self->name) std::string(whole.substr(whole.find_last_of('/') + 1));
        self->base.pMethods = &log->methods_;
        return rc;
    }

    sqlite3_vfs* base_;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    std::mutex mutex_;
    std::vector<std::string> syncs_;
};

TEST_F(DbRecovery, ANewLibraryIsMadeWithoutSyncsAndItsFirstCheckpointSyncsInOrder) {
    CSyncLog syncs;
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.IsNewDatabase());
        // Nothing of the user's is in the new file: its first page, the
        // write-ahead file and the tables went without a sync.
        EXPECT_EQ(syncs.Take(), std::vector<std::string>{});
        // What comes next is written as in any library.
        const auto mode = sql::Select(db.GetConnection(), "PRAGMA synchronous");
        ASSERT_TRUE(mode && mode->GetRowCount() == 1);
        EXPECT_EQ(mode->GetRow(0)[0].AsInt64(), 1) << "NORMAL";
        ASSERT_TRUE(db.Close());
    }
    // The close's checkpoint makes the write-ahead file whole on the disk
    // before the pages it wrote back are: the file first, the library after.
    const std::vector<std::string> closing = syncs.Take();
    ASSERT_GE(closing.size(), 2u);
    EXPECT_EQ(closing.front(), "kestrovpx.db-wal");
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "kestrovpx.db"), 1);
    EXPECT_EQ(RunSqlite(dir_, DbPath(), "PRAGMA integrity_check;", true), "ok\n");

    // A library that is there keeps its syncs.
    CDb again;
    ASSERT_TRUE(again.Open());
    EXPECT_FALSE(again.IsNewDatabase());
    const auto mode = sql::Select(again.GetConnection(), "PRAGMA synchronous");
    ASSERT_TRUE(mode && mode->GetRowCount() == 1);
    EXPECT_EQ(mode->GetRow(0)[0].AsInt64(), 1) << "NORMAL";
}

TEST_F(DbRecovery, ANewDatabaseIsMarkedOnce) {
    {
        CDb db;
        EXPECT_TRUE(db.IsSettingsUpgradePending());
        ASSERT_TRUE(db.Open());
        EXPECT_TRUE(db.IsNewDatabase());
        EXPECT_FALSE(db.IsSettingsUpgradePending());
        EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA journal_mode"), "wal\n");
    }
    // The new file holds the tables the later layouts carry over too, as
    // sqlite3 reads it; a second open adds none.
    const std::string tables =
        Query(dir_, DbPath(),
              "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
              "WHERE type = 'table' ORDER BY name)");
    std::string words = " " + tables;
    std::replace(words.begin(), words.end(), '\n', ' ');
    for (const char* carried : {"plist_music_ignore_v2", "plist_ext_details_v2",
                                "plist_queue_music_v2", "plist_group_setup_v3"})
        EXPECT_NE(words.find(std::string(" ") + carried + " "), std::string::npos)
            << carried << " in " << tables;
    CDb db;
    ASSERT_TRUE(db.Open());
    EXPECT_FALSE(db.IsNewDatabase());
    EXPECT_EQ(host_.newDatabaseMarks, 1);
    EXPECT_EQ(Query(dir_, DbPath(),
                    "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                    "WHERE type = 'table' ORDER BY name)"),
              tables);
}

TEST_F(DbRecovery, AReaderHoldingTheNewFileIsWaitedForAtTheOpen) {
    // A reader beside the player (sqlite3 here) holds the new, still empty
    // file in a read transaction as the player opens it, and ends it 300 ms
    // later: the open waits for it, and the library gets its write-ahead log
    // and its tables as it does alone.
    WriteFile(DbPath(), "");
    int to[2], from[2];
    ASSERT_EQ(::pipe(to), 0);
    ASSERT_EQ(::pipe(from), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::dup2(to[0], 0);
        ::dup2(from[1], 1);
        for (int fd : {to[0], to[1], from[0], from[1]}) ::close(fd);
        ::execlp("sqlite3", "sqlite3", "-batch", DbPath().c_str(), nullptr);
        ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    const auto say = [&](const std::string& text) {
        return ::write(to[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    ASSERT_TRUE(say("BEGIN;\nSELECT count(*) FROM sqlite_master;\nSELECT 'held';\n"));
    std::string answer;
    for (char c = 0; answer.find("held\n") == std::string::npos && ::read(from[0], &c, 1) == 1;)
        answer += c;
    ASSERT_NE(answer.find("held\n"), std::string::npos) << answer;
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        say("COMMIT;\n.quit\n");
    });
    bool opened = false;
    {
        CDb db;
        opened = db.Open();
    }
    ender.join();
    ::close(to[1]);
    ::close(from[0]);
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT count(*) FROM sqlite_master WHERE name = 'plist'"),
              "1\n");
}

// ---- vacuum -----------------------------------------------------------------------

class DbVacuum : public DbFolderTest {
protected:
    // Pages on the free list after deleting most rows: far more than the
    // open's schema step takes back for its own tables.
    void MakeWithFreePages(const char* requestRow) {
        MakeDatabase(dir_, DbPath(), 10000);
        RunSqlite(dir_, DbPath(), std::string("DELETE FROM t;") + requestRow);
        ASSERT_NE(Query(dir_, DbPath(), "PRAGMA freelist_count"), "0\n");
    }
};

TEST_F(DbVacuum, TheRequestRowRunsOneVacuumWhateverItsValues) {
    const char* const kRows[] = {
        "INSERT INTO settings (name, version) VALUES ('EXECUTE_VACUUM_DB_ON_START', 1);",
        "INSERT INTO settings (name, version, data) VALUES "
        "('EXECUTE_VACUUM_DB_ON_START', 77, 'x:1;');",
    };
    for (const char* row : kRows) {
        SCOPED_TRACE(row);
        fs::remove_all(host_.library);
        fs::create_directory(host_.library);
        MakeWithFreePages(row);
        {
            CDb db;
            ASSERT_TRUE(db.Open());
        }
        EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA freelist_count"), "0\n");
        EXPECT_EQ(Query(dir_, DbPath(),
                        "SELECT COUNT(*) FROM settings WHERE name = "
                        "'EXECUTE_VACUUM_DB_ON_START'"),
                  "0\n");
    }
}

TEST_F(DbVacuum, NoRowNoVacuumAndARequestWaitsForTheNextOpen) {
    MakeWithFreePages("");
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        db.RequestVacuum();
        db.RequestVacuum();
    }
    EXPECT_NE(Query(dir_, DbPath(), "PRAGMA freelist_count"), "0\n");
    EXPECT_EQ(Query(dir_, DbPath(),
                    "SELECT COUNT(*) FROM settings WHERE name = "
                    "'EXECUTE_VACUUM_DB_ON_START'"),
              "1\n");
    {
        CDb db;
        ASSERT_TRUE(db.Open());
    }
    EXPECT_EQ(Query(dir_, DbPath(), "PRAGMA freelist_count"), "0\n");
}

// ---- device UDN -------------------------------------------------------------------

// Standard CRC-32 (reflected 0xEDB88320, initial value and final XOR all ones),
// bit by bit.
std::uint32_t ReferenceCrc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The 16 bytes the database mixes into the check value after the identity.
const std::string kUdnSalt("Kestrov-UDN-crc1", 16);

TEST_F(DbRecovery, AStoredUdnIsKeptOnlyForItsOwnDevice) {
    const std::string udn = "78563412-BC9A-F0DE-0123-456789ABCDEF";
    const std::uint32_t check = ReferenceCrc32(host_.identity + kUdnSalt);
    struct Case {
        const char* name;
        int version;
        std::string data;
        bool kept;
    };
    const Case cases[] = {
        {"matching", 2, "{\"udn\":\"" + udn + "\",\"crc\":" + std::to_string(check) + "}", true},
        {"other device", 2, "{\"udn\":\"" + udn + "\",\"crc\":" + std::to_string(check ^ 1u) + "}",
         false},
        {"old version", 1, "{\"udn\":\"" + udn + "\",\"crc\":" + std::to_string(check) + "}",
         false},
        {"not json", 2, "udn=" + udn, false},
        {"bad udn", 2, "{\"udn\":\"nonsense\",\"crc\":" + std::to_string(check) + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host_.library);
        fs::create_directory(host_.library);
        MakeDatabase(dir_, DbPath(), 1);
        RunSqlite(dir_, DbPath(),
                  "INSERT INTO settings (name, version, data) VALUES ('SETTING__UDN', " +
                      std::to_string(c.version) + ", '" + c.data + "');");
        CDb db;
        ASSERT_TRUE(db.Open());
        if (c.kept) {
            EXPECT_EQ(db.GetDeviceUdn(), udn);
            const std::array<std::uint8_t, 16> raw = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                                      0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67,
                                                      0x89, 0xAB, 0xCD, 0xEF};
            EXPECT_EQ(db.GetDeviceUdnRaw(), raw);
        } else {
            // A new one replaces it, stored with this device's check value.
            const std::string made = db.GetDeviceUdn();
            EXPECT_NE(made, udn);
            EXPECT_EQ(made.size(), 36u);
            EXPECT_EQ(Query(dir_, DbPath(),
                            "SELECT version, json_extract(data, '$.udn'), json_extract(data, "
                            "'$.crc') FROM settings WHERE name = 'SETTING__UDN'"),
                      "2|" + made + "|" + std::to_string(check) + "\n");
        }
    }
}

// ---- ciphers, close and open again ------------------------------------------------

TEST_F(DbRecovery, CloseAndOpenRemakeTheCiphersAndAFreshCopy) {
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    CDb db;
    EXPECT_FALSE(db.SetValueCipherKey(key, 16));
    EXPECT_TRUE(db.SetValueCipherKey(key, sizeof key));
    ASSERT_TRUE(db.Open());
    ASSERT_NE(db.GetWriteCipher(), nullptr);
    ASSERT_NE(db.GetReadCipher(), nullptr);
    ASSERT_TRUE(sql::Execute(db.GetConnection(), "CREATE TABLE t (v TEXT)"));
    db.GetWriteCipher()->SetPlainText("s3cret");
    sql::Query insert;
    insert.Set("INSERT INTO t (v) VALUES (?)").Bind(db.GetWriteCipher()->GetHexText());
    ASSERT_TRUE(sql::ExecuteQuery(db.GetConnection(), insert));
    EXPECT_NE(Query(dir_, DbPath(), "SELECT v FROM t"), "s3cret\n");

    WriteFile(DbPath() + "-copy.tmp", "left over from an interrupted copy");
    db.Close();
    EXPECT_EQ(db.GetWriteCipher(), nullptr);
    EXPECT_EQ(db.GetReadCipher(), nullptr);
    EXPECT_FALSE(fs::exists(DbPath() + "-copy.tmp"));
    EXPECT_EQ(Query(dir_, DbPath() + "-copy", "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Query(dir_, DbPath() + "-copy", "SELECT COUNT(*) FROM t"), "1\n");

    ASSERT_TRUE(db.Open());
    ASSERT_NE(db.GetReadCipher(), nullptr);
    auto rows = sql::Select(db.GetConnection(), "SELECT v FROM t");
    ASSERT_TRUE(rows && !rows->IsEmpty());
    db.GetReadCipher()->SetCipherText(rows->Next()[0]);
    EXPECT_STREQ(db.GetReadCipher()->GetPlainText(), "s3cret");
    ASSERT_TRUE(sql::Execute(db.GetConnection(), "INSERT INTO t (v) VALUES ('second')"));
    db.Close();
    EXPECT_EQ(Query(dir_, DbPath() + "-copy", "SELECT COUNT(*) FROM t"), "2\n");
}

TEST_F(DbRecovery, WithoutAKeyNoCipherIsMade) {
    CDb db;
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetWriteCipher(), nullptr);
    EXPECT_EQ(db.GetReadCipher(), nullptr);
}

// ---- transaction scope ------------------------------------------------------------

TEST_F(DbRecovery, AScopeCommitsItsStatementsOnceOrNoneOfThem) {
    CDb db;
    ASSERT_TRUE(db.Open());
    sql::IDevice* c = db.GetConnection();
    ASSERT_TRUE(sql::Execute(c, "CREATE TABLE s (v INTEGER UNIQUE)"));
    {
        CDb::TransactionScope scope(c);
        EXPECT_EQ(scope.GetStatus(), 0u);
        sql::Execute(c, "INSERT INTO s VALUES (1)");
        sql::Execute(c, "INSERT INTO s VALUES (2)");
        // Collected, not yet written.
        EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM s"), "0\n");
        EXPECT_EQ(scope.End(), 0u);
        EXPECT_EQ(scope.End(), 0u);
    }
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM s"), "2\n");
    {
        // Leaving early still ends the scope: a duplicate rolls all back.
        CDb::TransactionScope scope(c);
        sql::Execute(c, "INSERT INTO s VALUES (3)");
        sql::Execute(c, "INSERT INTO s VALUES (1)");
    }
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM s"), "2\n");
    {
        // The layer refuses the begin right after a failure (and resets):
        // statements then run at once and nothing is ended.
        CDb::TransactionScope scope(c);
        EXPECT_NE(scope.GetStatus(), 0u);
        sql::Execute(c, "INSERT INTO s VALUES (4)");
        EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM s"), "3\n");
    }
    {
        CDb::TransactionScope scope(c);
        EXPECT_EQ(scope.GetStatus(), 0u);
        sql::Execute(c, "INSERT INTO s VALUES (5)");
    }
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM s"), "4\n");
}

}  // namespace
}  // namespace ovix::mp
