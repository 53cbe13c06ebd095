#pragma once
// One SQLite connection to a local file, optionally paired with a companion connection that
// takes the asynchronous writes on its worker thread.
//
// SQLite is set up once per process (the first SQLite database, under a lock) with its memory
// served by the foundation's allocator, in its multi-thread mode (the database lock keeps a
// connection on one thread at a time), and never shut down, so other users of SQLite in the
// process keep working.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

namespace ovix::sql {

struct SqliteCloser {
    // sqlite3_close_v2: a connection whose statements are still open (held by row-by-row
    // results) goes away when the last of them is finalised.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

class DatabaseSQLite final : public IDatabase {
public:
    // Flags of Open, SQLite's own values.
    static constexpr int kReadOnly = SQLITE_OPEN_READONLY;
    static constexpr int kReadWrite = SQLITE_OPEN_READWRITE;
    static constexpr int kCreate = SQLITE_OPEN_CREATE;

    DatabaseSQLite(std::uint32_t option_bits, bool companion);
    ~DatabaseSQLite() override;

    bool Open(const char* path, int flags);

    bool SelectStore(const Statement& s, Result* result) override;
    bool SelectUse(const Statement& s, ResultUse* result) override;
    bool Execute(const Statement& s, bool async) override;
    using IDatabase::Execute;
    bool SelectIntegers(
        const Statement& s,
        const std::function<void(const std::int64_t*, std::uint32_t)>& row) override;
    void Close() override;
    bool IsOpen() override { return GetOpenFlag(); }
    bool ReadColumns(ResultUse* result) override;
    bool FetchRow(ResultUse* result) override;
    void FinishUse(ResultUse* result) override;

    sqlite3* Handle() const noexcept { return handle_.get(); }

    // The step retries on busy / locked: attempts after the first and the pause between them.
    static constexpr int kBusyRetries = 9999;
    static constexpr std::uint32_t kBusySleepMs = 5;

private:
    // Prepares one statement and binds its values; the last error is set on failure.
    // An empty statement gives true with a null statement.
    bool Prepare(const Statement& s, SqliteStatement& out, bool single);
    void SetErrorFromHandle(int rc);
    // Executed statements with bound values (checked to stand alone) are kept prepared for
    // their next use: bulk writes repeat one text. Under the database lock.
    SqliteStatement TakeCached(const Statement& s);
    void Recycle(const Statement& s, SqliteStatement st);

    SqliteHandle handle_;
    struct Cached {
        std::string text;
        SqliteStatement statement;
    };
    static constexpr std::size_t kCacheSize = 16;
    std::vector<Cached> cache_;  // guarded by the database lock; the most recent last
    // The text of the statement last taken from the cache, whose memory the
    // next one put back reuses (a bulk write takes and puts back one text).
    std::string spare_text_;
};

// Configures and initialises SQLite once per process. False when it could not be
// initialised.
bool EnsureSqliteReady();

}  // namespace ovix::sql
