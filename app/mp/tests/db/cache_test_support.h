// What the library cache tests share: an opened library database in a
// private folder whose rows the sqlite3 program writes, and a host that
// records the events the caches dispatch and hands them the list orders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp::test_support {

class CacheHost : public TestHost {
public:
    struct SEvent {
        std::string type;
        std::int64_t kind;
        std::int64_t value;
    };
    db::SLibraryOrder order;
    bool playerSettled = true;
    std::vector<SEvent> events;

    db::SLibraryOrder GetLibraryOrder() override { return order; }
    bool MayAnnounceLibraryChanges() override { return playerSettled; }
    void DispatchEvent(const char* type, std::int64_t kind, std::int64_t value) override {
        events.push_back({type, kind, value});
    }
};

class CacheTest : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        InstallHost(host);
        db = std::make_unique<CDb>();
        ASSERT_TRUE(db->Open());
    }
    void TearDown() override {
        db.reset();
        DbFolderTest::TearDown();
    }
    // Runs statements on the open database through the sqlite3 program.
    void Sql(const std::string& statements) {
        const std::string out = RunSqlite(dir_, DbPath(), statements);
        ASSERT_EQ(out, "") << statements;
    }
    // The sqlite3 program's answer, one line per row.
    std::string Ask(const std::string& statement) { return Query(dir_, DbPath(), statement); }
    long AskNumber(const std::string& statement) { return std::stol(Ask(statement)); }
    // Marks library source 1 hidden, with the given folders, albums ... hidden.
    CDb::SHiddenContent& HideSourceOne() {
        CDb::SHiddenContent& hidden = db->HiddenContent();
        hidden.sources.insert(1);
        return hidden;
    }

    CacheHost host;
    std::unique_ptr<CDb> db;
};

// The UTF-8 form of a cache text.
inline std::string Utf8(const std::basic_string<unsigned short>& text) {
    std::string out;
    util::AssignUtf16AsUtf8(out, text.data(), static_cast<int>(text.size()));
    return out;
}

}  // namespace ovix::mp::test_support
