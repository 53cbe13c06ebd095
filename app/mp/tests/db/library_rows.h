// What the folder, path and source tests share: an opened library whose rows
// the sqlite3 program writes (the reference writer), a way to run a reader on
// a thread that is not the main thread, and xz's CRC-64 of some bytes (the
// reference for ids computed from paths).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db_test_support.h"
#include "ovixsql/sql.h"

namespace ovix::mp::test_support {

// The id column's text for a 64-bit id (SQLite stores the signed value).
inline std::string Sql(std::uint64_t id) { return std::to_string(static_cast<std::int64_t>(id)); }

// A text literal for the sqlite3 program (quotes doubled).
inline std::string Sql(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// xz's CRC-64 of the bytes: the check value that "xz -C crc64" stores and
// "xz --robot -lvv" lists (the block line's eleventh field, in hex).
inline std::uint64_t XzCrc64(const std::string& dir, const std::string& bytes) {
    const std::string file = dir + "/crc-input";
    WriteFile(file, bytes);
    const std::string command = "xz -C crc64 -k -f -c '" + file + "' > '" + file +
                                ".xz' && xz --robot -lvv '" + file + ".xz'";
    const std::string out = ShellOutput(command);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("block\t", 0) != 0) continue;
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 11 && std::getline(fields, field, '\t'); ++i) {
        }
        return std::stoull(field, nullptr, 16);
    }
    ADD_FAILURE() << "no block line from xz: " << out;
    return 0;
}

// Runs `work` on a thread of its own, which is not the main thread.
inline void OffMainThread(const std::function<void()>& work) {
    std::thread worker([&] {
        work();
        sql::OnThreadExit();
    });
    worker.join();
}

// An open library; the test writes its rows with the sqlite3 program.
class LibraryTest : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        db_.emplace();
        ASSERT_TRUE(db_->Open());
    }
    void TearDown() override {
        db_.reset();
        DbFolderTest::TearDown();
    }
    // Runs statements through the sqlite3 program on the open library;
    // anything it prints is an error.
    void Write(const std::string& statements) {
        EXPECT_EQ(RunSqlite(dir_, DbPath(), statements), "") << statements;
    }
    std::string Read(const std::string& statement) { return Query(dir_, DbPath(), statement); }
    CDb& Db() { return *db_; }

    std::optional<CDb> db_;
};

}  // namespace ovix::mp::test_support
