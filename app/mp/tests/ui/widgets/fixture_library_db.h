// The small fixture library copied into a folder of a test's own and open
// as the lists' database, with a strings table of one locale: for fixtures
// of the rows and headers that read the library. A fixture takes it as a
// second base and opens it in its SetUp, closes it in its TearDown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/db.h"
#include "db_test_support.h"
#include "library_fixture.h"
#include "playlists/lists_host.h"

namespace ovix::mp::testing {

class FixtureLibraryDb {
protected:
    struct FixtureLists final : public IListsHost {
        CDb* db = nullptr;
        CDb* LibraryDatabase() override { return db; }
    };

    // `pattern` is mkdtemp's ("/tmp/name-XXXXXX").
    void OpenFixtureLibrary(const std::string& pattern) {
        std::string name = pattern;
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
        dbHost.MakeFolders(dir);
        db::SetHost(&dbHost);
        const std::string fixture = SmallFixtureLibrary();
        ASSERT_FALSE(fixture.empty());
        std::filesystem::copy_file(CDb::DatabasePath(fixture), DbPath());
        database = std::make_unique<CDb>();
        ASSERT_TRUE(database->Open());
        lists.db = database.get();
        SetListsHost(&lists);
    }
    // The lists' host and the database go; what the fixture made of the
    // library goes before.
    void CloseFixtureLibrary() {
        SetListsHost(nullptr);
        database.reset();
        db::SetHost(nullptr);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::string DbPath() const { return dbHost.library + "/kestrovpx.db"; }
    // sqlite3's answer to `sql`, without its last line ends.
    std::string Ask(const std::string& sql) {
        std::string out = test_support::Query(dir, DbPath(), sql);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::string dir;
    test_support::TestHost dbHost;
    std::unique_ptr<CDb> database;
    FixtureLists lists;
};

}  // namespace ovix::mp::testing
