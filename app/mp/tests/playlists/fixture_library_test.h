// Tests over a copy of the small fixture library, opened as the library the
// play lists read through their host, and asked from outside with sqlite3.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "library_fixture.h"
#include "playlists/lists_host.h"

namespace ovix::mp::testing {

class FixtureLibraryTest : public test_support::DbFolderTest {
protected:
    // Copies the fixture library into the test's folder, opens it and
    // installs `host` (whose `db` then names it) as the lists host.
    template <class Host>
    void OpenFixtureLibrary(Host& host) {
        const std::string fixture = SmallFixtureLibrary();
        ASSERT_FALSE(fixture.empty());
        std::filesystem::copy_file(CDb::DatabasePath(fixture), DbPath());
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        host.db = db_.get();
        SetListsHost(&host);
    }
    void TearDown() override {
        SetListsHost(nullptr);
        db_.reset();
        DbFolderTest::TearDown();
    }
    // The output of one statement, without its last line end.
    std::string Ask(const std::string& statement) {
        std::string out = test_support::Query(dir_, DbPath(), statement);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Runs statements on the library file from outside.
    void Sql(const std::string& statements) {
        ASSERT_EQ(test_support::RunSqlite(dir_, DbPath(), statements), "") << statements;
    }
    std::vector<std::string> AskLines(const std::string& statement) {
        std::vector<std::string> lines;
        std::istringstream in(Ask(statement));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::unique_ptr<CDb> db_;
};

}  // namespace ovix::mp::testing
