// The module entries, the device and the statement entry points as callers meet them, with
// the sqlite3 command-line tool as the independent reader and writer of the files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "module_services.h"
#include "sql_test_support.h"

namespace {

using namespace ovix::sql;
using sqltest::Cli;
using sqltest::DeviceRef;
using sqltest::TempDir;

// Spells each byte as two upper-case hex digits, the form SQLite's hex() prints, so the two can be
// compared as text. The unsigned char matters: byte 0xC3 gives the indexes 12 and 3, hence "C3",
// where a signed char would give a negative index.
std::string HexOf(const std::string& s) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += kDigits[c >> 4];
        h += kDigits[c & 15];
    }
    return h;
}

// Takes back starts left over from earlier tests. Close answers 0 for each start it undoes and
// non-zero once none is left, which ends the loop, so the caller begins from a stopped module
// whatever ran before.
void StopModule() {
    while (Close() == 0) {
    }
}

// Collects what the module logs as "level:text" strings. Add is static so that it fits a plain
// callback pointer; the object it appends to travels through the user pointer. The object must
// outlive the module's use of it, so a test that registers one has to stop the module before it
// returns.
struct LogLines {
    std::vector<std::string> lines;
    static void Add(std::int32_t level, const char* text, void* user) {
        static_cast<LogLines*>(user)->lines.push_back(std::to_string(level) + ":" + text);
    }
};

TEST(SqlModule, CountedStartAndStop) {
    StopModule();
    EXPECT_EQ(Close(), 1u);
    SModuleParams p{};
    // Both refusals concern the arguments: a null block is turned down even with a size of 48, and
    // a real block is turned down when its size is given as 47. The Close below then still finds
    // nothing started.
    EXPECT_EQ(Initialize(nullptr, 48), 3u);
    EXPECT_EQ(Initialize(&p, 47), 3u);
    EXPECT_EQ(Close(), 1u);  // the refused starts did not count

    LogLines first, second;
    p.log_callback = &LogLines::Add;
    p.log_user_data = &first;
    EXPECT_EQ(Initialize(&p, sizeof(p)), 0u);
    // The second start succeeds but brings in no new settings. The log lines below must therefore
    // still arrive in first, and second must stay empty.
    p.log_user_data = &second;
    EXPECT_EQ(Initialize(&p, sizeof(p)), 0u);  // only counts
    module::Log(2, "hello %d", 5);
    module::Log(3, "progress notes are dropped");
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0], "2:hello 5");
    EXPECT_TRUE(second.lines.empty());
    // What cannot work says so in the log: an unknown cipher mode. The proxy kind opens.
    QueryCipher unknown("des-ecb", "12345678", 8, nullptr, 0, 1);
    // Opening the proxy kind should add no line of its own. The log must hold exactly two entries
    // afterwards: the greeting from above and the cipher's complaint.
    DeviceRef d;
    sqltest::MakeDevice(d);
    EXPECT_EQ(d->Open("proxy", 0), 0u);
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_NE(first.lines[1].find("2:value cipher: unknown mode name"), std::string::npos);
    // Two starts succeeded, so two closes answer 0 and the third finds nothing to close. After the
    // last one the callback is out of use, which is why the count of lines stays at 2.
    EXPECT_EQ(Close(), 0u);
    EXPECT_EQ(Close(), 0u);
    EXPECT_EQ(Close(), 1u);
    module::Log(2, "after the stop");
    EXPECT_EQ(first.lines.size(), 2u);
}

TEST(SqlModule, TemporaryFolderIsCopiedAndMustExist) {
    StopModule();
    TempDir dir;
    std::string folder = dir.path();
    SModuleParams p{};
    p.temp_folder = folder.c_str();
    ASSERT_EQ(Initialize(&p, sizeof(p)), 0u);
    // A std::string copy, so the comparison after the overwrite does not depend on memory owned by
    // the module or by the test.
    const std::string kept = module::TempFolder();
    EXPECT_EQ(kept, folder);
    // The new text has the same length, so the string keeps its buffer and the pointer given to
    // Initialize now reads as a row of x. A module that had kept just the pointer would show that
    // here.
    folder.assign(folder.size(), 'x');  // the caller's text changes; the module's copy does not
    EXPECT_EQ(module::TempFolder(), kept);
    // The stop is needed before the next part: a start on a running module only counts, and the
    // second folder would never be looked at.
    StopModule();

    // A folder that does not exist does not make the start fail. The module starts and answers an
    // empty folder name instead, so callers have to be ready for that.
    const std::string missing = dir.File("not-there");
    p.temp_folder = missing.c_str();
    ASSERT_EQ(Initialize(&p, sizeof(p)), 0u);
    EXPECT_EQ(module::TempFolder(), "");
    StopModule();
}

TEST(SqlModule, ThreadsCleanUpAfterUsingTheLayer) {
    TempDir dir;
    const std::string path = dir.File("threads.db");
    DeviceRef d;
    sqltest::OpenSqlite(d, path);
    ASSERT_TRUE(Execute(d.get(), "CREATE TABLE t(x)"));
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // A new Query for each pass, so every insert begins without text or bound values from
            // the one before. The worker uses the device opened by the main thread, which waits in
            // join meanwhile, so the two never use it at the same time.
            Query q;
            q.Set("INSERT INTO t VALUES(?)").Bind(i);
            EXPECT_TRUE(ExecuteQuery(d.get(), q));
        }
        // Called as the worker's last step, after its final use of the layer.
        OnThreadExit();
    });
    worker.join();
    // The sum checks the values as well as their number: 0 to 99 add up to 99 * 100 / 2 = 4950, so
    // a lost or repeated insert that left the count right would still show.
    auto r = Select(d.get(), "SELECT count(*), sum(x) FROM t");
    EXPECT_EQ(r->GetRow(0)[0].AsInt32(), 100);
    EXPECT_EQ(r->GetRow(0)[1].AsInt32(), 4950);
}

TEST(SqlModule, CreateInstance) {
    // The record names a class, a version and a module, in that order. The cases below change one
    // part at a time, so each answer can be tied to the part that differs from this valid request.
    const ovix::SIdRecord device{kClassDevice, 1, kModuleId};
    EXPECT_EQ(CreateInstance(&device, nullptr), 4u);
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&device, &out), 0u);
    ASSERT_NE(out, nullptr);
    // Release answers 0, which shows that the new instance was handed over with a single
    // reference. The caller owns that reference and must give it back.
    EXPECT_EQ(static_cast<IDevice*>(out)->Release(), 0u);

    const ovix::SIdRecord proxy{kClassNotAvailable, 1, kModuleId};
    EXPECT_EQ(CreateInstance(&proxy, &out), 2u);
    const ovix::SIdRecord version2{kClassDevice, 2, kModuleId};
    EXPECT_EQ(CreateInstance(&version2, &out), 3u);
    const ovix::SIdRecord other{0x12345678, 1, kModuleId};
    EXPECT_EQ(CreateInstance(&other, &out), 3u);
    // Requests for the core module are answered by the core (8: unknown class there).
    const ovix::SIdRecord core{0x12345678, 1, 0x35c2ab5b};
    EXPECT_EQ(CreateInstance(&core, &out), 8u);
}

TEST(SqlDevice, OpenConnectAndOptions) {
    TempDir dir;
    DeviceRef d;
    sqltest::MakeDevice(d);
    // A refused Open leaves the device without a kind. The calls that follow rely on this: Connect
    // and SetOption answer 9, Flush and Ping answer 13, and the device reports that it is not
    // connected.
    EXPECT_EQ(d->Open(nullptr, 0), 3u);
    EXPECT_EQ(d->Open("mysql", 0), 13u);
    // The paths are kept in named strings because the connection parameters are built from their
    // c_str() pointers and are used again further down.
    const std::string a_db = dir.File("a.db"), none_db = dir.File("none.db");
    const auto params = sqltest::SqliteParams(a_db.c_str());
    EXPECT_EQ(d->Connect(&params, sizeof(params)), 9u);
    EXPECT_EQ(d->SetOption(0, reinterpret_cast<std::uintptr_t>("x")), 9u);
    EXPECT_EQ(d->Flush(), 13u);
    EXPECT_EQ(d->Ping(), 13u);
    EXPECT_FALSE(d->IsConnected());
    // The remote proxy kind: a back-end named "proxy" is refused, a server that cannot be
    // reached fails the connection and leaves the device not connected.
    EXPECT_EQ(d->Open("Proxy", 0), 0u);
    // Starts from a copy whose database is valid, so that the refusals come from the back-end name
    // alone. "PROXY" is refused in capitals too, and so is a null name.
    auto proxy_params = params;
    proxy_params.backend = "PROXY";
    EXPECT_EQ(d->Connect(&proxy_params, sizeof(proxy_params)), 3u);
    proxy_params.backend = nullptr;
    EXPECT_EQ(d->Connect(&proxy_params, sizeof(proxy_params)), 3u);
    // With an acceptable back-end the call gets past the parameter checks. With neither address
    // nor host it then answers 1, the connection failure, instead of the 3 given for bad
    // parameters.
    proxy_params.backend = "sqlite";
    proxy_params.server_address = nullptr;
    proxy_params.server_host = nullptr;
    EXPECT_EQ(d->Connect(&proxy_params, sizeof(proxy_params)), 1u);
    EXPECT_FALSE(d->IsConnected());

    // The same device takes another kind after the failed proxy connections. The kind's name is
    // matched without regard to case.
    EXPECT_EQ(d->Open("SQLite", 0), 0u);
    EXPECT_EQ(d->Connect(&params, 103), 3u);
    EXPECT_EQ(d->Connect(nullptr, sizeof(params)), 3u);
    auto empty = sqltest::SqliteParams("");
    EXPECT_EQ(d->Connect(&empty, sizeof(empty)), 3u);
    // The file does not exist and the parameters do not ask for it to be created, so connecting
    // has to fail instead of leaving an empty database behind.
    auto read_only = sqltest::SqliteParams(none_db.c_str(), false, false);
    EXPECT_EQ(d->Connect(&read_only, sizeof(read_only)), 1u);
    EXPECT_EQ(d->SetOption(0, 0), 3u);
    // Option 0 takes a text passed as a pointer inside an integer, so 0 means a null text and is
    // refused with 3. Options 1 and 2 take plain numbers, and option 3 is not accepted.
    EXPECT_EQ(d->SetOption(0, reinterpret_cast<std::uintptr_t>("library")), 0u);
    EXPECT_EQ(d->SetOption(1, 1), 0u);
    EXPECT_EQ(d->SetOption(2, 42), 0u);
    EXPECT_EQ(d->SetOption(3, 0), 3u);
    EXPECT_EQ(d->Connect(&params, sizeof(params)), 0u);
    EXPECT_TRUE(d->IsConnected());
    EXPECT_EQ(d->Connect(&params, sizeof(params)), 0u);  // already open: nothing done
    EXPECT_EQ(d->Ping(), 0u);
    EXPECT_EQ(d->Flush(), 0u);

    // A read-only connection refuses writes with SQLite's own code.
    ASSERT_TRUE(Execute(d.get(), "CREATE TABLE t(x)"));
    // A second device on the same file, so the refusal below can only come from how this
    // connection was opened; the first one has just written to that file.
    DeviceRef r;
    sqltest::MakeDevice(r);
    ASSERT_EQ(r->Open("sqlite", 0), 0u);
    auto ro = sqltest::SqliteParams(a_db.c_str(), false, false);
    ASSERT_EQ(r->Connect(&ro, sizeof(ro)), 0u);
    std::int32_t code = 0;
    EXPECT_FALSE(Execute(r.get(), "INSERT INTO t VALUES(1)", false, &code));
    EXPECT_EQ(code, 8);  // SQLITE_READONLY
}

// Gives each test its own folder, database file and tracks table, since GoogleTest builds a new
// fixture object for every test. Titles such as 'a' or 'first' can be used again in any of them
// without meeting the UNIQUE rule.
class SqlLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("library.db");
        sqltest::OpenSqlite(d_, path_);
        // The constraints are the tests' means of failure: a NULL title, a repeated title or a
        // negative plays. A NULL plays passes the CHECK, so inserts may leave it out. The id is
        // SQLite's row id, so rows inserted without one come back in insertion order under ORDER
        // BY id.
        ASSERT_TRUE(Execute(d_.get(),
                            "CREATE TABLE tracks(id INTEGER PRIMARY KEY, title TEXT NOT NULL "
                            "UNIQUE, plays INT CHECK(plays >= 0))"));
    }
    // Counts through a separate process, which sees committed rows only. That makes it a test of
    // whether a transaction has really been written. The tool's newline is part of the answer, so
    // an empty table reads "0\n".
    std::string CliCount() { return Cli(path_, "SELECT count(*) FROM tracks;"); }

    // Members are destroyed in reverse order, so the device goes first and the folder holding its
    // file last. Keep dir_ declared above d_.
    TempDir dir_;
    std::string path_;
    DeviceRef d_;
};

// Texts that break naive quoting.
const char* const kAwkward[] = {
    "it's", "'; DROP TABLE tracks; --",           "a -- comment?", "semi;colon",
    "''",   "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5", "new\nline",
};

TEST_F(SqlLibrary, RowsWrittenByTheLayerReadBackInTheCli) {
    int plays = 0;
    for (const char* title : kAwkward) {
        // Half through bound values, half through the escaping appender.
        Query q;
        // The plays value doubles as the index: titles 0, 2, 4 and 6 are bound and titles 1, 3 and
        // 5 are escaped.
        if (plays % 2 == 0) {
            q.Set("INSERT INTO tracks(title, plays) VALUES(?, ?)").Bind(title).Bind(plays);
        } else {
            q.Set("INSERT INTO tracks(title, plays) VALUES('");
            // AppendEscaped supplies the inner text only; the quotes around it are written by the
            // caller. It returns the query, so the rest of the statement can be appended in the
            // same expression.
            q.AppendEscaped(title, std::strlen(title)) << "', " << std::int32_t(plays) << ")";
        }
        ASSERT_TRUE(ExecuteQuery(d_.get(), q)) << title;
        ++plays;
    }
    // Titles are read as hex because one of them contains a newline, which would split its row in
    // the tool's output. The first row, "it's" with plays 0, is expected as 69742773|0.
    const std::string out = Cli(path_, "SELECT hex(title), plays FROM tracks ORDER BY id;");
    std::string expected;
    plays = 0;
    for (const char* title : kAwkward)
        expected += HexOf(title) + "|" + std::to_string(plays++) + "\n";
    EXPECT_EQ(out, expected);
}

TEST_F(SqlLibrary, RowsWrittenByTheCliReadBackThroughTheLayer) {
    // The CLI's own quoting: quotes doubled inside the literal.
    ASSERT_EQ(Cli(path_,
                  "INSERT INTO tracks(title, plays) VALUES('it''s', 1), "
                  "('''; DROP TABLE tracks; --', 2), ('a -- comment?', 3), ('semi;colon', 4), "
                  "('''''', 5), (char(233) || 't' || char(233) || ' ' || char(127925), 6), "
                  "('new' || char(10) || 'line', 7);"),
              "");
    // The literals written above come out as the entries of kAwkward in order. Six quotes in a row
    // are two delimiters around two doubled quotes, hence the text ''. char(233) becomes the bytes
    // C3 A9 and char(127925) the bytes F0 9F 8E B5. The plays start at 1 here, so row i is
    // expected to hold i + 1.
    auto stored = Select(d_.get(), "SELECT title, plays FROM tracks ORDER BY id");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetRowCount(), std::size(kAwkward));
    for (std::size_t i = 0; i < std::size(kAwkward); ++i) {
        const Row& row = stored->Next();
        EXPECT_STREQ(row[0].GetText(), kAwkward[i]);
        EXPECT_EQ(row[1].AsInt32(), static_cast<int>(i) + 1);
    }
    // Going past the last row gives a row that is not valid, not an error. Fetch ends a row-by-row
    // result in the same way, and the loop further down stops on it.
    EXPECT_FALSE(stored->Next().IsValid());

    // The same rows one at a time, looked up by a bound awkward value.
    Query q;
    q.Set("SELECT plays FROM tracks WHERE title = ?").Bind(kAwkward[1]);
    auto one = SelectUseQuery(d_.get(), q);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Fetch()[0].AsInt32(), 2);
    EXPECT_FALSE(one->Fetch().IsValid());

    auto each = SelectUse(d_.get(), "SELECT title FROM tracks ORDER BY id");
    std::size_t n = 0;
    // Fetch returns a reference, so the loop keeps its address and asks for a new one on each
    // pass. The texts are compared before the next Fetch.
    for (const Row* row = &each->Fetch(); row->IsValid(); row = &each->Fetch())
        EXPECT_STREQ((*row)[0].GetText(), kAwkward[n++]);
    EXPECT_EQ(n, std::size(kAwkward));
}

TEST_F(SqlLibrary, StatementErrorsReachTheOutParameters) {
    std::int32_t code = -1;
    CString text;
    // The code starts at -1, so reading 0 proves that it was written: a null statement fails
    // without any SQLite error to report.
    EXPECT_FALSE(Execute(d_.get(), nullptr, false, &code, &text));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Execute(nullptr, "SELECT 1", false, &code));
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES(NULL)", false, &code, &text));
    EXPECT_EQ(code, 19);  // SQLITE_CONSTRAINT
    EXPECT_NE(std::string(text.GetText()).find("NOT NULL"), std::string::npos);

    // A statement that cannot be prepared still yields a result object, so callers tell failure
    // from an empty table by the code. Only a missing device, at the end of this test, gives no
    // result at all.
    auto r = Select(d_.get(), "SELECT nope FROM tracks", &code, &text);
    ASSERT_TRUE(r);  // a result, empty, with the error beside it
    EXPECT_TRUE(r->IsEmpty());
    EXPECT_EQ(code, 1);
    EXPECT_NE(std::string(text.GetText()).find("nope"), std::string::npos);

    auto a = SelectAuto(d_.get(), "SELECT nope FROM tracks", &code, &text);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->IsEmpty());
    // The code still held 1 from the Select before. SelectAuto sets it to 0 even for the same bad
    // column, so its callers cannot detect this failure from the code.
    EXPECT_EQ(code, 0);
    Query empty;
    EXPECT_FALSE(ExecuteQuery(d_.get(), empty));
    EXPECT_FALSE(Select(nullptr, "SELECT 1"));
}

// Integer columns read while SQLite steps: each value as the CLI prints it
// (a NULL as 0), bound values as elsewhere, and a step that fails after some
// rows answers false with SQLite's error.
TEST_F(SqlLibrary, IntegerRowsReadAsTheCliPrintsThem) {
    // The ids cover both ends of the 64-bit range and a value just past 32 bits, and one plays is
    // 2147483648, just past a signed 32-bit number. A reader that narrowed its values would print
    // something else.
    ASSERT_EQ(Cli(path_,
                  "INSERT INTO tracks(id, title, plays) VALUES (-9223372036854775808, 'a', 3), "
                  "(-1, 'b', NULL), (0, 'c', 0), (4294967296, 'd', 7), "
                  "(9223372036854775807, 'e', 2147483648);"),
              "");
    const std::string expected =
        Cli(path_, "SELECT id, ifnull(plays, 0) FROM tracks WHERE id > -5 ORDER BY id;");
    std::string read;
    Query q;
    // The bound -5 also leaves out the smallest id, so four rows remain: -1|0, 0|0, 4294967296|7
    // and 9223372036854775807|2147483648. The first plays is NULL in the table and has to read as
    // 0, which ifnull does on the tool's side.
    q.Set("SELECT id, plays FROM tracks WHERE id > ? ORDER BY id").Bind(std::int32_t(-5));
    // Each row is turned into text inside the callback, so nothing relies on the values pointer
    // afterwards. The ASSERT leaves the callback only, not the test.
    ASSERT_TRUE(SelectIntegers(d_.get(), q, [&](const std::int64_t* values, std::uint32_t count) {
        ASSERT_EQ(count, 2u);
        read += std::to_string(values[0]) + "|" + std::to_string(values[1]) + "\n";
    }));
    EXPECT_EQ(read, expected);

    // abs() of the smallest value overflows: the third row's step fails.
    std::int32_t code = 0;
    CString text;
    int rows = 0;
    Query failing;
    // The CASE reaches abs() only for positive ids. Rows -1 and 0 are delivered first and
    // 4294967296 is the one that fails, hence two callbacks before the false. A caller must expect
    // to have handled some rows of a query that then fails.
    failing.Set(
        "SELECT CASE WHEN id > 0 THEN abs(-9223372036854775807 - 1) ELSE id END FROM tracks "
        "WHERE id > -5 ORDER BY id");
    EXPECT_FALSE(SelectIntegers(
        d_.get(), failing, [&](const std::int64_t*, std::uint32_t) { ++rows; }, &code, &text));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(code, 1);  // SQLITE_ERROR
    EXPECT_NE(std::string(text.GetText()).find("overflow"), std::string::npos);
    Query missing;
    missing.Set("SELECT nope FROM tracks");
    EXPECT_FALSE(SelectIntegers(d_.get(), missing, [&](const std::int64_t*, std::uint32_t) {}));
}

TEST_F(SqlLibrary, SelectAutoStoresWhileARowByRowResultIsOpen) {
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('a'), ('b')"));
    auto first = SelectAuto(d_.get(), "SELECT title FROM tracks");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetType(), 2u);
    EXPECT_FALSE(first->IsEmpty());
    // The SQLite kind hands out row-by-row results again (only the proxy marks one open).
    auto second = SelectAuto(d_.get(), "SELECT count(*) FROM tracks");
    ASSERT_TRUE(second);
    // The cast is right only if SelectAuto chose a row-by-row result. The first result is still
    // held here, so the count of 2 also shows that two such results can be used side by side on
    // one SQLite device.
    auto* use = static_cast<IResultUse*>(second.get());
    EXPECT_EQ(use->Fetch()[0].AsInt32(), 2);
}

TEST_F(SqlLibrary, StaticTransactionsCommitAsOneBlock) {
    EXPECT_EQ(BeginStaticTransaction(nullptr), 3u);
    EXPECT_EQ(EndStaticTransaction(nullptr), 3u);
    EXPECT_EQ(EndStaticTransaction(d_.get()), 1u);  // none open

    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    // Begins nest: each needs its own End, and only the outermost End sends the statements to
    // SQLite.
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    Query q;
    // The value has a quote, a semicolon and a comment mark in it, so it would break a block that
    // took collected statements apart, or joined them, without respect for quoting.
    q.Set("INSERT INTO tracks(title, plays) VALUES(?, ?)").Bind("it's; -- fine").Bind(3);
    // While collecting, true means that the statement was accepted, not that it ran. The tool
    // still counts no rows after the inner End.
    EXPECT_TRUE(ExecuteQuery(d_.get(), q));
    EXPECT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('two')"));
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);  // inner level: nothing ran yet
    EXPECT_EQ(CliCount(), "0\n");
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);
    EXPECT_EQ(Cli(path_, "SELECT title, plays FROM tracks ORDER BY id;"),
              "it's; -- fine|3\ntwo|\n");
}

TEST_F(SqlLibrary, StaticTransactionsBelongToTheirThread) {
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('collected')"));
    // Another thread's statements run at once and never join this thread's block.
    std::thread other([&] {
        // The same device, used from a thread that has not begun anything. The statement goes
        // straight to the file, and the End below is refused without touching the block open on
        // the first thread.
        EXPECT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('direct')"));
        EXPECT_EQ(EndStaticTransaction(d_.get()), 1u);  // it has none open
    });
    other.join();
    EXPECT_EQ(Cli(path_, "SELECT title FROM tracks;"), "direct\n");
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);
    // The ids show the order of execution: 'collected' was issued first but ran second.
    EXPECT_EQ(Cli(path_, "SELECT title FROM tracks ORDER BY id;"), "direct\ncollected\n");
}

TEST_F(SqlLibrary, StaticTransactionFailuresRollBackEverything) {
    struct Case {
        const char* name;
        const char* bad;
    };
    const Case cases[] = {
        {"constraint", "INSERT INTO tracks(title, plays) VALUES('neg', -1)"},
        {"duplicate", "INSERT INTO tracks(title) VALUES('first')"},
        {"syntax", "INSERT INTO tracks VALUES(("},
    };
    // Each round relies on the one before leaving the table empty. The duplicate case collides
    // with the 'first' of its own block, so it fails only when the block runs, and 'last' shows
    // that nothing after the bad statement stays either.
    for (const auto& c : cases) {
        ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u) << c.name;
        EXPECT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('first')"));
        EXPECT_TRUE(Execute(d_.get(), c.bad));  // collected, not run yet
        EXPECT_TRUE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES('last')"));
        EXPECT_EQ(EndStaticTransaction(d_.get()), 1u) << c.name;
        EXPECT_EQ(CliCount(), "0\n") << c.name;
        // This Begin only hands over the failure and opens nothing, so it needs no End. The Begin
        // of the next round then answers 0 again.
        EXPECT_EQ(BeginStaticTransaction(d_.get()), 1u) << c.name;  // the outcome, once
        // Statements run at once again afterwards.
        EXPECT_TRUE(Execute(d_.get(), "SELECT 1"));
    }
}

// Statements made when the transaction runs take the place where they were
// collected, each maker is called once by the outermost End (not before), and
// a failing one rolls the whole block back.
TEST_F(SqlLibrary, LaterStatementsRunAtTheirPlaceInTheBlock) {
    auto insert = [](const char* title) {
        Query q;
        q.Set("INSERT INTO tracks(title) VALUES(?)").Bind(title);
        return q;
    };
    int calls = 0;
    auto later = [&](std::vector<const char*> titles) {
        // The maker runs inside a later End, so it holds its own copies of insert and titles;
        // calls is shared by reference to count the runs. The titles are string literals, which
        // stay valid for as long as the program runs.
        return [&calls, insert, titles](std::vector<Query>& out) {
            ++calls;
            for (const char* title : titles) out.push_back(insert(title));
        };
    };
    // Nothing collects: the maker is dropped unused.
    EXPECT_FALSE(CollectLater(d_.get(), later({"never"})));
    // Without a device nothing is collected either, and the maker passed in is not called.
    EXPECT_FALSE(CollectLater(nullptr, later({"never"})));

    EXPECT_EQ(StaticTransactionCollected(d_.get()), 0u);
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_EQ(StaticTransactionCollected(d_.get()), 0u);
    EXPECT_TRUE(CollectLater(d_.get(), later({"first"})));
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("second")));
    EXPECT_EQ(StaticTransactionCollected(d_.get()), 2u);
    EXPECT_TRUE(CollectLater(d_.get(), later({"third", "fourth"})));
    EXPECT_TRUE(CollectLater(d_.get(), later({})));
    EXPECT_TRUE(CollectLater(d_.get(), later({"fifth"})));
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("sixth")));
    EXPECT_TRUE(CollectLater(d_.get(), later({"seventh"})));
    // A maker counts as one entry however many statements it will add. Five makers and two plain
    // statements give 7, although one maker adds two rows and another adds none.
    EXPECT_EQ(StaticTransactionCollected(d_.get()), 7u);  // the same at every level
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);        // inner level: nothing made yet
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CliCount(), "0\n");
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(Cli(path_, "SELECT title FROM tracks ORDER BY id;"),
              "first\nsecond\nthird\nfourth\nfifth\nsixth\nseventh\n");

    calls = 0;
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("eighth")));
    EXPECT_TRUE(CollectLater(d_.get(), later({"first"})));  // a duplicate title
    EXPECT_EQ(EndStaticTransaction(d_.get()), 1u);
    // The maker did run, since its insert is what fails. 'eighth', which ran before it, is taken
    // back with it and the earlier seven rows stay.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CliCount(), "7\n");
    EXPECT_EQ(BeginStaticTransaction(d_.get()), 1u);  // the failure, once
    // The Begin above reported the failure and opened nothing, so this maker is turned away and
    // the number of calls stays at 1.
    EXPECT_FALSE(CollectLater(d_.get(), later({"never"})));
    EXPECT_EQ(calls, 1);
}

// An abandoned transaction runs nothing it collected, before or after the
// call, at no level, makes none of its later statements, and answers failed
// once; the next one runs as usual.
TEST_F(SqlLibrary, AnAbandonedTransactionRunsNothing) {
    auto insert = [](const char* title) {
        Query q;
        q.Set("INSERT INTO tracks(title) VALUES(?)").Bind(title);
        return q;
    };
    EXPECT_FALSE(AbandonStaticTransaction(d_.get()));  // none collects
    EXPECT_FALSE(AbandonStaticTransaction(nullptr));
    bool made = false;
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("before")));
    EXPECT_TRUE(CollectLater(d_.get(), [&](std::vector<Query>&) { made = true; }));
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    // Called at the inner level, it gives up the whole block. The statement issued after it is
    // still accepted with true, and the inner End still answers 0; only the outermost End shows
    // the failure.
    EXPECT_TRUE(AbandonStaticTransaction(d_.get()));
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("after")));
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);  // inner level
    EXPECT_EQ(EndStaticTransaction(d_.get()), 1u);
    EXPECT_FALSE(made);
    EXPECT_EQ(CliCount(), "0\n");
    EXPECT_EQ(BeginStaticTransaction(d_.get()), 1u);  // the failure, once
    // The Begin before this one delivered the failure, so this one really opens a block. Without
    // that first call, 'next' would not be collected but run at once.
    ASSERT_EQ(BeginStaticTransaction(d_.get()), 0u);
    EXPECT_TRUE(ExecuteQuery(d_.get(), insert("next")));
    EXPECT_EQ(EndStaticTransaction(d_.get()), 0u);
    EXPECT_EQ(Cli(path_, "SELECT title FROM tracks;"), "next\n");
}

TEST_F(SqlLibrary, NamedTransactions) {
    EXPECT_EQ(CommitNamedTransaction(nullptr), 3u);
    EXPECT_EQ(ExecuteInTransaction(nullptr, "SELECT 1"), 3u);
    EXPECT_FALSE(BeginNamedTransaction(d_.get(), nullptr));
    EXPECT_FALSE(BeginNamedTransaction(nullptr, "x"));

    auto t = BeginNamedTransaction(d_.get(), "settings");
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->GetName(), "settings");
    EXPECT_EQ(t->GetPendingCount(), 1u);                        // the queued BEGIN
    EXPECT_FALSE(BeginNamedTransaction(d_.get(), "settings"));  // the name is taken

    // The same name on another database is its own.
    DeviceRef other;
    sqltest::OpenSqlite(other, ":memory:");
    // The returned transaction is a temporary and is released at the end of this statement, which
    // leaves the one held in t untouched.
    EXPECT_TRUE(BeginNamedTransaction(other.get(), "settings"));

    // An empty statement is refused with 3 and never joins the queue. An answer of 0 below means
    // queued: a mistake in the SQL would show at the commit, not here.
    EXPECT_EQ(ExecuteInTransaction(t.get(), ""), 3u);
    Query q;
    q.Set("INSERT INTO tracks(title) VALUES(?)").Bind("x'); --");
    EXPECT_EQ(ExecuteInTransaction(t.get(), q), 0u);
    EXPECT_EQ(ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('b')"), 0u);
    EXPECT_EQ(CliCount(), "0\n");  // nothing before the commit
    EXPECT_EQ(CommitNamedTransaction(t.get()), 0u);
    EXPECT_EQ(CliCount(), "2\n");
    EXPECT_EQ(CommitNamedTransaction(t.get()), 1u);  // twice: runs nothing
    // A committed transaction still takes statements and answers 0, but they never run: the next
    // commit answers 1 and the table keeps its two rows. New work needs a new transaction.
    EXPECT_EQ(ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('never')"), 0u);
    EXPECT_EQ(CommitNamedTransaction(t.get()), 1u);
    EXPECT_EQ(CliCount(), "2\n");
    // The name stays taken after the commit for as long as the object lives. Releasing it is what
    // lets the next Begin succeed.
    t.reset();
    // The name is free again once released.
    EXPECT_TRUE(BeginNamedTransaction(d_.get(), "settings"));
}

TEST_F(SqlLibrary, NamedTransactionFailuresRollBack) {
    auto t = BeginNamedTransaction(d_.get(), "fail");
    ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('one')");
    ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES(NULL)");
    ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('three')");
    std::int32_t code = 0;
    EXPECT_EQ(CommitNamedTransaction(t.get()), 1u);
    EXPECT_EQ(CliCount(), "0\n");
    // Run directly after the failed commit, this shows that the connection still works and reports
    // its own constraint error.
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO tracks(title) VALUES(NULL)", false, &code));
    EXPECT_EQ(code, 19);

    // A COMMIT that fails (a deferred foreign key) is a failure, and leaves no transaction
    // open behind it.
    ASSERT_TRUE(Execute(d_.get(),
                        "PRAGMA foreign_keys = ON; CREATE TABLE plays(track INT REFERENCES "
                        "tracks(id) DEFERRABLE INITIALLY DEFERRED)"));
    // No track has the id 12345. The INSERT itself succeeds, and the COMMIT is the statement that
    // fails.
    auto f = BeginNamedTransaction(d_.get(), "deferred");
    ExecuteInTransaction(f.get(), "INSERT INTO plays VALUES(12345)");
    EXPECT_EQ(CommitNamedTransaction(f.get()), 1u);
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM plays;"), "0\n");
    // SQLite does not nest BEGIN, so this would fail if the refused COMMIT had left its
    // transaction open.
    EXPECT_TRUE(Execute(d_.get(), "BEGIN; INSERT INTO tracks(title) VALUES('after'); COMMIT"));
    EXPECT_EQ(CliCount(), "1\n");

    auto c = BeginNamedTransaction(d_.get(), "cleared");
    ExecuteInTransaction(c.get(), "INSERT INTO tracks(title) VALUES('cleared')");
    // Clearing drops the queued BEGIN as well, so the count falls to 0 and the commit has nothing
    // to run, which it answers with 1.
    c->ClearPending();
    EXPECT_EQ(c->GetPendingCount(), 0u);
    EXPECT_EQ(CommitNamedTransaction(c.get()), 1u);
    EXPECT_EQ(CliCount(), "1\n");
}

TEST_F(SqlLibrary, NamedTransactionReleaseCommitsOnlyWhenAsked) {
    {
        // The last argument decides what happens when the object is released without a commit:
        // with true the queue is committed at the end of the scope, with false it is dropped.
        // Neither block calls CommitNamedTransaction.
        auto t = BeginNamedTransaction(d_.get(), "auto", false, true);
        ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('kept')");
    }
    {
        auto t = BeginNamedTransaction(d_.get(), "dropped", false, false);
        ExecuteInTransaction(t.get(), "INSERT INTO tracks(title) VALUES('dropped')");
    }
    EXPECT_EQ(Cli(path_, "SELECT title FROM tracks;"), "kept\n");
}

}  // namespace
