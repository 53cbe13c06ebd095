// A database file from outside, checked before it may become the library
// database: damaged files fail where the sqlite3 program's own integrity
// check fails (the reference, run on a copy), whole databases of another
// kind, without the library's tables or with a schema of their own
// (triggers, views, tables, indexes, columns, a table kind) are refused by
// name, library databases in every layout pass, and the check writes
// nothing: the file's bytes stay and nothing is left beside it.
#include "db/database_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp::database_check_test {
namespace {

namespace stdfs = std::filesystem;
using test_support::DbFolderTest;
using test_support::Garbage;
using test_support::LayoutFolder;
using test_support::MakeDatabase;
using test_support::ReadFile;
using test_support::RunSqlite;
using test_support::WriteFile;

class LibraryFileCheck : public DbFolderTest {
protected:
    // The names in a case's own folder.
    static std::vector<std::string> NamesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

enum class EMake {
    kGarbage,
    kTruncated,
    kBadPage,
    kEmpty,
    kOtherProgram,
    kLayout,  // a library_layouts.py layout, then the case's statements
};

struct SFileCase {
    const char* name;
    EMake make;
    const char* layout;      // for kLayout
    const char* statements;  // run by sqlite3 on the made file, or null
    const char* why;         // part of the refusal; null: accepted
};

TEST_F(LibraryFileCheck, DamagedAndForeignFilesAreRefusedAndLibrariesPass) {
    ASSERT_FALSE(LayoutFolder().empty());
    CDb database;  // starts the database layer
    const SFileCase cases[] = {
        {"garbage", EMake::kGarbage, nullptr, nullptr, "integrity check fails"},
        {"truncated", EMake::kTruncated, nullptr, nullptr, "integrity check fails"},
        {"bad_page", EMake::kBadPage, nullptr, nullptr, "integrity check fails"},
        {"empty", EMake::kEmpty, nullptr, nullptr, "lacks settings"},
        {"other_program", EMake::kOtherProgram, nullptr, nullptr, "lacks settings"},
        {"no_settings_version", EMake::kLayout, "current_empty",
         "ALTER TABLE settings DROP COLUMN version;", "lacks settings.version"},
        {"no_music", EMake::kLayout, "current_empty", "DROP TABLE plist_music;",
         "lacks plist_music"},
        {"settings_blocked", EMake::kLayout, "settings_blocked", nullptr, "lacks settings"},
        {"current", EMake::kLayout, "current_empty", nullptr, nullptr},
        {"everything_old", EMake::kLayout, "everything_old", nullptr, nullptr},
        {"current_wal", EMake::kLayout, "current_empty", "PRAGMA journal_mode = WAL;", nullptr},
        {"analysed", EMake::kLayout, "current_empty", "ANALYZE;", nullptr},
        {"trigger", EMake::kLayout, "current_empty",
         "CREATE TRIGGER wipe AFTER INSERT ON plist_music_details BEGIN DELETE FROM "
         "plist_music_details; END;",
         "what the library does not define: trigger \"wipe\""},
        {"old_with_trigger", EMake::kLayout, "everything_old",
         "CREATE TRIGGER t AFTER INSERT ON plist_queue_music BEGIN SELECT 1; END;",
         "trigger \"t\""},
        {"view", EMake::kLayout, "current_empty", "CREATE VIEW v AS SELECT name FROM plist;",
         "view \"v\""},
        {"own_table", EMake::kLayout, "current_empty", "CREATE TABLE mine (x);", "table \"mine\""},
        {"own_index", EMake::kLayout, "current_empty", "CREATE INDEX named ON plist (name);",
         "index \"named\""},
        {"own_column", EMake::kLayout, "current_empty", "ALTER TABLE plist ADD COLUMN note TEXT;",
         "column \"plist.note\""},
        {"strict", EMake::kLayout, "current_empty",
         "DROP TABLE profiles; CREATE TABLE profiles (guid INTEGER UNIQUE,name TEXT,data "
         "TEXT,PRIMARY KEY (guid)) STRICT;",
         "table \"profiles\" defined with STRICT"},
    };
    for (const SFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_ + "/" + c.name;
        stdfs::create_directories(folder);
        const std::string path = folder + "/kestrovpx.db";
        switch (c.make) {
            case EMake::kGarbage:
                WriteFile(path, Garbage(9000, 5));
                break;
            case EMake::kEmpty:
                WriteFile(path, "");
                break;
            case EMake::kOtherProgram:
                RunSqlite(dir_, path, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);");
                break;
            case EMake::kTruncated:
            case EMake::kBadPage: {
                MakeDatabase(dir_, path, 400);
                std::string bytes = ReadFile(path);
                ASSERT_GT(bytes.size(), 8192u);
                if (c.make == EMake::kTruncated) bytes.resize(bytes.size() / 2 + 100);
                // Page 2 of 4096-byte pages holds the table's first b-tree page.
                if (c.make == EMake::kBadPage) bytes.replace(4096, 4096, Garbage(4096, 7));
                WriteFile(path, bytes);
                break;
            }
            case EMake::kLayout:
                stdfs::copy_file(LayoutFolder() + "/" + c.layout + ".db", path);
                break;
        }
        if (c.statements != nullptr) RunSqlite(dir_, path, c.statements);
        for (const char* side : {"-wal", "-shm", "-journal"})
            ASSERT_FALSE(stdfs::exists(path + side)) << side;

        // The reference's integrity verdict, on a copy: sqlite3 leaves its
        // own files beside a write-ahead database it reads.
        const std::string reference = dir_ + "/reference.db";
        stdfs::copy_file(path, reference, stdfs::copy_options::overwrite_existing);
        const bool referenceWhole =
            RunSqlite(dir_, reference, "PRAGMA integrity_check;", true) == "ok\n";
        for (const char* side : {"", "-wal", "-shm"}) stdfs::remove(reference + side);

        const std::string bytes = ReadFile(path);
        std::string why;
        EXPECT_EQ(db::CheckLibraryDatabaseFile(path, why), c.why == nullptr) << why;
        if (c.why != nullptr) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        EXPECT_EQ(why.find("integrity check fails") == std::string::npos, referenceWhole) << why;
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"kestrovpx.db"});
    }

    // A path that is no file.
    std::string why;
    EXPECT_FALSE(db::CheckLibraryDatabaseFile(dir_ + "/missing.db", why));
    EXPECT_FALSE(db::CheckLibraryDatabaseFile(dir_, why));
    EXPECT_NE(why.find("no file"), std::string::npos) << why;
}

}  // namespace
}  // namespace ovix::mp::database_check_test
