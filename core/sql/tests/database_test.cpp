// The SQLite database kind below the device: statements, stored and row-by-row results, the
// database lock, asynchronous queues with their worker, static transactions and exec marks.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "database_sqlite.h"
#include "result_impl.h"
#include "sql_test_support.h"

namespace {

using ovix::sql::DatabaseSQLite;
using ovix::sql::IDatabase;
using ovix::sql::Query;
using ovix::sql::Result;
using ovix::sql::ResultUse;
using ovix::sql::Statement;
using ovix::sql::StaticTransaction;

constexpr int kReadWriteCreate = DatabaseSQLite::kReadWrite | DatabaseSQLite::kCreate;

Statement Text(const char* t) { return Statement{t, 0, nullptr}; }

// Upper-case hex digits of the bytes, as SQLite's hex() writes them.
std::string UpperHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// True when another thread can take the database lock now.
bool LockIsFree(IDatabase& db) {
    bool free = false;
    std::thread t([&] {
        free = db.Lock().try_lock();
        if (free) db.Lock().unlock();
    });
    t.join();
    return free;
}

std::int64_t Count(IDatabase& db, const char* sql) {
    auto* r = new Result();
    EXPECT_TRUE(db.SelectStore(Text(sql), r));
    const std::int64_t n = r->GetRow(0)[0].AsInt64();
    r->Release();
    return n;
}

class SqlSqliteDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<DatabaseSQLite>(0, false);
        ASSERT_TRUE(db_->IsReady());
        ASSERT_TRUE(db_->Open(":memory:", kReadWriteCreate));
        ASSERT_TRUE(
            db_->Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT UNIQUE, n INT)", false));
    }
    void TearDown() override {
        if (db_) db_->Close();
    }
    std::unique_ptr<DatabaseSQLite> db_;
};

TEST_F(SqlSqliteDatabase, ExecuteRunsEveryStatementAndReportsErrors) {
    EXPECT_TRUE(db_->Execute("CREATE TABLE u(x); INSERT INTO u VALUES(1)", false));
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM u"), 1);
    EXPECT_FALSE(db_->Execute("SELEC nonsense", false));
    std::int32_t code = 0;
    ovix::sql::CString text;
    db_->GetLastError(&code, &text);
    EXPECT_EQ(code, 1);
    EXPECT_NE(std::string(text.GetText()).find("syntax error"), std::string::npos);
    EXPECT_FALSE(db_->Execute(Statement{nullptr, 0, nullptr}, false));
}

TEST_F(SqlSqliteDatabase, BoundValuesTravelWithTheStatement) {
    Query q;
    q.Set("INSERT INTO t(v, n) VALUES(?, ?)").Bind("x'); DROP TABLE t; --").Bind(std::int64_t(-5));
    ASSERT_TRUE(db_->Execute(Statement::Of(q), false));
    Query sel;
    sel.Set("SELECT n FROM t WHERE v = ?").Bind("x'); DROP TABLE t; --");
    auto* r = new Result();
    ASSERT_TRUE(db_->SelectStore(Statement::Of(sel), r));
    EXPECT_EQ(r->GetRow(0)[0].AsInt32(), -5);
    r->Release();

    // Values that do not match the parameters, and several statements with values, are
    // refused rather than guessed at.
    Query wrong;
    wrong.Set("INSERT INTO t(v, n) VALUES(?, ?)").Bind("only one");
    EXPECT_FALSE(db_->Execute(Statement::Of(wrong), false));
    EXPECT_EQ(db_->GetLastErrorCode(), 25);  // SQLITE_RANGE
    Query two;
    two.Set("INSERT INTO t(v) VALUES(?); DELETE FROM t").Bind("a");
    EXPECT_FALSE(db_->Execute(Statement::Of(two), false));
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 1);
}

// Bytes that are not UTF-8, as tags and file names hold them: a text binding
// stores UTF-8 (each bad stretch as U+FFFD, where Python's decoder puts it),
// a bytes binding keeps them, as a blob only when they are not UTF-8, and a
// lookup with the same bytes finds the row. The sqlite3 tool reads back.
TEST(SqlSqliteText, TextIsStoredAsUtf8AndBytesAsTheyAre) {
    const std::vector<std::string> cases = {
        "plain",
        "caf\xc3\xa9",
        "\xf0\x9f\x8e\xb5 note",
        "Fl\x80"
        "ac",                   // a stray continuation byte
        "Cut \xe2\x82",         // a sequence cut by the end
        "a\xe2\x82z",           // and inside
        "Sur\xed\xa0\x80gate",  // an encoded surrogate
        "Over\xc0\xaflong",     // an overlong form
        "Five \xf8\x88\x80\x80\x80",
        "Big \xf4\x90\x80\x80",  // above U+10FFFF
        "\xff\xfe",
        "song\xff\xfe.flac",
    };
    std::string hex_lines;
    for (const std::string& c : cases) hex_lines += UpperHex(c) + '\n';
    kestrov::testing::Bytes reference;
    ASSERT_TRUE(kestrov::testing::RunPythonReference(
        "core/sql/tests/utf8_reference.py", "replace",
        kestrov::testing::Bytes(hex_lines.begin(), hex_lines.end()), {}, reference));
    std::vector<std::string> expected;
    std::string line;
    for (std::uint8_t b : reference) {
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        expected.push_back(line);
        line.clear();
    }
    ASSERT_EQ(expected.size(), cases.size());

    sqltest::TempDir dir;
    const std::string path = dir.File("text.db");
    {
        DatabaseSQLite db(0, false);
        ASSERT_TRUE(db.Open(path.c_str(), kReadWriteCreate));
        ASSERT_TRUE(db.Execute("CREATE TABLE u(id INTEGER PRIMARY KEY, v TEXT, w TEXT)", false));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Query q;
            q.Set("INSERT INTO u(id, v, w) VALUES(?, ?, ?)")
                .Bind(static_cast<std::int64_t>(i))
                .Bind(cases[i].data(), cases[i].size())
                .BindBytes(cases[i].data(), cases[i].size());
            ASSERT_TRUE(db.Execute(Statement::Of(q), false)) << i;
            Query find;
            find.Set("SELECT id FROM u WHERE w = ?").BindBytes(cases[i].data(), cases[i].size());
            auto* r = new Result();
            ASSERT_TRUE(db.SelectStore(Statement::Of(find), r));
            ASSERT_EQ(r->GetRowCount(), 1u) << i;
            EXPECT_EQ(r->GetRow(0)[0].AsInt64(), static_cast<std::int64_t>(i));
            // A text field reads a blob's bytes as they are.
            Query read;
            read.Set("SELECT w FROM u WHERE id = ?").Bind(static_cast<std::int64_t>(i));
            auto* w = new Result();
            ASSERT_TRUE(db.SelectStore(Statement::Of(read), w));
            EXPECT_EQ(std::string(w->GetRow(0)[0].GetText(), w->GetRow(0)[0].GetLength()),
                      cases[i]);
            r->Release();
            w->Release();
        }
        db.Close();
    }
    const std::string rows =
        sqltest::Cli(path, "SELECT typeof(v), hex(v), typeof(w), hex(w) FROM u ORDER BY id;");
    std::vector<std::string> got;
    std::size_t start = 0;
    for (std::size_t end; (end = rows.find('\n', start)) != std::string::npos; start = end + 1)
        got.push_back(rows.substr(start, end - start));
    ASSERT_EQ(got.size(), cases.size()) << rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const bool valid = expected[i][0] == '1';
        std::string stored = got[i].substr(0, got[i].find('|', 5));
        ASSERT_EQ(stored.rfind("text|", 0), 0u) << i << ": " << got[i];
        stored = stored.substr(5);
        // One replacement for each bad stretch, as the reference writes it.
        for (std::size_t at; (at = stored.find("EFBFBDEFBFBD")) != std::string::npos;)
            stored.erase(at, 6);
        EXPECT_EQ(stored, expected[i].substr(2)) << i;
        const std::string bytes_column = got[i].substr(got[i].find('|', 5) + 1);
        EXPECT_EQ(bytes_column, std::string(valid ? "text|" : "blob|") + UpperHex(cases[i])) << i;
    }
}

TEST_F(SqlSqliteDatabase, SelectStoreShapes) {
    // A statement without result columns runs once and leaves the result unfilled.
    auto* r = new Result();
    ASSERT_TRUE(db_->SelectStore(Text("INSERT INTO t(v, n) VALUES('a', 1)"), r));
    EXPECT_FALSE(r->IsFilled());
    EXPECT_TRUE(r->IsEmpty());
    r->Release();
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 1);

    r = new Result();
    ASSERT_TRUE(db_->SelectStore(Text("SELECT v FROM t WHERE n = 99"), r));
    EXPECT_TRUE(r->IsFilled());
    EXPECT_TRUE(r->IsEmpty());
    EXPECT_EQ(r->GetFieldCount(), 1u);
    r->Release();

    r = new Result();
    ASSERT_TRUE(db_->SelectStore(Text("SELECT NULL AS empty_value"), r)) << db_->GetLastErrorCode();
    ASSERT_EQ(r->GetRowCount(), 1u);
    EXPECT_STREQ(r->GetRow(0)[0].GetText(), "");
    EXPECT_EQ(r->GetRow(0)[0].GetKind(), ovix::sql::kKindNull);
    EXPECT_FALSE(r->GetRow(0)[0].IsNull());
    EXPECT_STREQ(r->Columns()[0].name.c_str(), "empty_value");
    r->Release();

    // A constraint failure while stepping is reported with its own error.
    r = new Result();
    EXPECT_FALSE(db_->SelectStore(Text("INSERT INTO t(v) VALUES('a')"), r));
    EXPECT_EQ(db_->GetLastErrorCode() & 0xFF, 19);  // SQLITE_CONSTRAINT
    r->Release();
}

TEST_F(SqlSqliteDatabase, ReturningRunsOnceThroughEitherResult) {
    auto* use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("INSERT INTO t(v, n) VALUES('r1', 7) RETURNING id, n"), use));
    EXPECT_FALSE(use->IsEmpty());
    const ovix::sql::Row& row = use->Fetch();
    ASSERT_TRUE(row.IsValid());
    EXPECT_EQ(row[1].AsInt32(), 7);
    EXPECT_FALSE(use->Fetch().IsValid());
    use->Release();
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 1);

    auto* store = new Result();
    ASSERT_TRUE(db_->SelectStore(Text("INSERT INTO t(v, n) VALUES('r2', 8) RETURNING n"), store));
    EXPECT_EQ(store->GetRowCount(), 1u);
    store->Release();
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 2);
}

TEST_F(SqlSqliteDatabase, RowByRowHoldsTheLockUntilDone) {
    ASSERT_TRUE(db_->Execute("INSERT INTO t(v, n) VALUES('a', 1), ('b', 2), ('c', 3)", false));
    auto* use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("SELECT v, n FROM t ORDER BY n"), use));
    EXPECT_EQ(use->GetFieldCount(), 2u);
    EXPECT_FALSE(LockIsFree(*db_));
    // The holding thread may still run statements (the lock is recursive).
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 3);
    std::string seen;
    for (const ovix::sql::Row* row = &use->Fetch(); row->IsValid(); row = &use->Fetch())
        seen += (*row)[0].GetText();
    EXPECT_EQ(seen, "abc");
    EXPECT_TRUE(LockIsFree(*db_));
    use->Release();

    // Released in the middle: the statement is finished and the lock given back.
    use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("SELECT v FROM t"), use));
    EXPECT_TRUE(use->Fetch().IsValid());
    use->Release();
    EXPECT_TRUE(LockIsFree(*db_));

    // Free with skip-rest reads the rest away.
    use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("SELECT v FROM t"), use));
    use->Free(true);
    EXPECT_TRUE(LockIsFree(*db_));
    EXPECT_FALSE(use->Fetch().IsValid());
    use->Release();

    // No rows: empty, and the first fetch gives the lock back.
    use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("SELECT v FROM t WHERE n > 100"), use));
    EXPECT_TRUE(use->IsEmpty());
    EXPECT_FALSE(use->Fetch().IsValid());
    EXPECT_TRUE(LockIsFree(*db_));
    use->Release();

    // A failing query answers false and keeps nothing locked.
    use = new ResultUse();
    EXPECT_FALSE(db_->SelectUse(Text("SELECT nope FROM t"), use));
    EXPECT_TRUE(LockIsFree(*db_));
    use->Release();
}

TEST_F(SqlSqliteDatabase, CloseWithAnOpenResultLetsTheResultFinishIt) {
    ASSERT_TRUE(db_->Execute("INSERT INTO t(v) VALUES('a'), ('b')", false));
    auto* use = new ResultUse();
    ASSERT_TRUE(db_->SelectUse(Text("SELECT v FROM t"), use));
    ASSERT_TRUE(use->Fetch().IsValid());
    db_->Close();  // returns at once; the connection goes with the result's statement
    EXPECT_FALSE(db_->IsOpen());
    use->Release();
    EXPECT_TRUE(LockIsFree(*db_));
    EXPECT_EQ(db_->KeepAlive(), (std::uint64_t{1} << 32) | 1u);
}

TEST_F(SqlSqliteDatabase, StaticTransactionNestingAndFailure) {
    StaticTransaction& t = db_->GetStaticTransaction(ovix::sql::CurrentThreadId());
    EXPECT_EQ(t.End(false), -1);  // none open
    ASSERT_TRUE(t.Begin());
    ASSERT_TRUE(t.Begin());
    t.Add(Text("INSERT INTO t(v) VALUES('x')"));
    EXPECT_EQ(t.End(false), 1);
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 0);
    EXPECT_EQ(t.End(false), 0);
    EXPECT_EQ(t.GetState(), StaticTransaction::kCommitted);
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 1);
    EXPECT_FALSE(t.Begin());  // holds its outcome until reset
    t.Reset();

    // Five statements, the third fails: all run, then everything rolls back.
    ASSERT_TRUE(t.Begin());
    t.Add(Text("INSERT INTO t(v) VALUES('1')"));
    t.Add(Text("INSERT INTO t(v) VALUES('2')"));
    t.Add(Text("INSERT INTO t(v) VALUES('x')"));  // duplicate
    t.Add(Text("INSERT INTO t(v) VALUES('4')"));
    t.Add(Text("INSERT INTO t(v) VALUES('5')"));
    EXPECT_EQ(t.End(false), -1);
    EXPECT_EQ(t.GetState(), StaticTransaction::kFailed);
    EXPECT_EQ(Count(*db_, "SELECT count(*) FROM t"), 1);
    EXPECT_FALSE(t.Begin());
    t.Reset();
}

TEST_F(SqlSqliteDatabase, ExecMarks) {
    // With no mark registered the marker text is plain SQL (and fails there).
    EXPECT_FALSE(db_->Execute("SQLPP_EXEC_MARK:one", false));
    struct Seen {
        int calls = 0;
        std::string name;
        std::uint64_t value = 0;
    } seen;
    db_->AddExecMark("one", 77, &seen,
                     [](std::uint32_t event, void* user, const char* name, std::uint64_t value) {
                         auto* s = static_cast<Seen*>(user);
                         EXPECT_EQ(event, 1u);
                         ++s->calls;
                         s->name = name;
                         s->value = value;
                     });
    EXPECT_FALSE(db_->Execute("SQLPP_EXEC_MARK", false));         // 15 characters: SQL
    EXPECT_TRUE(db_->Execute("SQLPP_EXEC_MARK:unknown", false));  // counts as done, runs nothing
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(db_->Execute("SQLPP_EXEC_MARK:one", false));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.name, "one");
    EXPECT_EQ(seen.value, 77u);
    EXPECT_FALSE(db_->Execute("SQLPP_EXEC_MARK:one", false));  // fired once, then gone
}

TEST(SqlAsync, WorkerRunsEachThreadsStatementsInOrder) {
    sqltest::TempDir dir;
    const std::string path = dir.File("async.db");
    DatabaseSQLite db(0, false);
    db.EnableAsync();
    ASSERT_TRUE(db.Open(path.c_str(), kReadWriteCreate));
    ASSERT_NE(db.GetCompanion(), nullptr);
    ASSERT_TRUE(db.GetCompanion()->HasWorker());
    ASSERT_TRUE(db.Execute("CREATE TABLE q(seq INTEGER PRIMARY KEY, who INT, k INT)", false));

    std::atomic<int> fired{0};
    auto worker = [&](int who) {
        for (int k = 0; k < 50; ++k) {
            Query q;
            q.Set("INSERT INTO q(who, k) VALUES(?, ?)").Bind(who).Bind(k);
            EXPECT_TRUE(db.Execute(Statement::Of(q), true));
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    // A mark queued after them fires once the worker reached it.
    db.AddExecMark("done", 1, &fired, [](std::uint32_t, void* user, const char*, std::uint64_t) {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
    });
    EXPECT_TRUE(db.Execute("SQLPP_EXEC_MARK:done", true));
    db.Close();  // stops the worker and runs whatever is still queued
    EXPECT_EQ(fired.load(), 1);

    const std::string out = sqltest::Cli(path, "SELECT who, k FROM q ORDER BY seq;");
    int last[3] = {-1, -1, -1};
    int rows = 0;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const int who = std::stoi(line.substr(0, line.find('|')));
        const int k = std::stoi(line.substr(line.find('|') + 1));
        EXPECT_EQ(k, last[who] + 1) << "thread " << who;
        last[who] = k;
        ++rows;
    }
    EXPECT_EQ(rows, 100);
}

TEST(SqlBusy, ExecuteFailsAtOnceAndStepsWaitForTheLock) {
    sqltest::TempDir dir;
    const std::string path = dir.File("busy.db");
    DatabaseSQLite a(0, false), b(0, false);
    ASSERT_TRUE(a.Open(path.c_str(), kReadWriteCreate));
    ASSERT_TRUE(b.Open(path.c_str(), kReadWriteCreate));
    ASSERT_TRUE(a.Execute("CREATE TABLE w(x); INSERT INTO w VALUES(1)", false));
    ASSERT_TRUE(b.Execute("BEGIN EXCLUSIVE; INSERT INTO w VALUES(2)", false));
    // A plain statement is not retried: SQLite's busy code comes back at once.
    EXPECT_FALSE(a.Execute("INSERT INTO w VALUES(3)", false));
    EXPECT_EQ(a.GetLastErrorCode(), 5);  // SQLITE_BUSY
    // A query steps again while the other connection holds its lock, and reads once it
    // committed.
    std::thread committer([&] {
        oxa::threads::sleep(50);
        EXPECT_TRUE(b.Execute("COMMIT", false));
    });
    EXPECT_EQ(Count(a, "SELECT count(*) FROM w"), 2);
    committer.join();
    a.Close();
    b.Close();
}

TEST(SqlAsync, WithoutWorkerAsyncStatementsRunAtOnce) {
    DatabaseSQLite db(IDatabase::kOptionNoWorker, false);
    db.EnableAsync();
    ASSERT_TRUE(db.Open(":memory:", kReadWriteCreate));
    // ":memory:" opened twice gives two databases; the companion's statements run on it.
    ASSERT_NE(db.GetCompanion(), nullptr);
    EXPECT_FALSE(db.GetCompanion()->HasWorker());
    ASSERT_TRUE(db.GetCompanion()->Execute("CREATE TABLE z(x)", false));
    db.GetCompanion()->ExecuteAsync(Text("INSERT INTO z VALUES(1)"));
    EXPECT_EQ(db.GetCompanion()->GetPendingCount(), 0);
    EXPECT_EQ(Count(*db.GetCompanion(), "SELECT count(*) FROM z"), 1);
    db.Close();
}

TEST(SqlSqliteSetup, FirstUseConfiguresOnceAndLaterDatabasesWork) {
    for (int i = 0; i < 3; ++i) {
        DatabaseSQLite db(0, false);
        ASSERT_TRUE(db.IsReady());
        ASSERT_TRUE(db.Open(":memory:", kReadWriteCreate));
        EXPECT_TRUE(db.Execute("CREATE TABLE a(x)", false));
        EXPECT_EQ(db.KeepAlive(), 0u);
        db.Close();
    }
    DatabaseSQLite missing(0, false);
    sqltest::TempDir dir;
    EXPECT_FALSE(missing.Open(dir.File("none/at/all.db").c_str(), kReadWriteCreate));
    EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
