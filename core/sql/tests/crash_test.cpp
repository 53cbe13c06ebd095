// A writer process killed in the middle of a transaction: the file reopens, passes
// PRAGMA integrity_check (through the layer and the sqlite3 tool) and holds every committed
// row and nothing of the interrupted transaction.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sql_test_support.h"

namespace {

using namespace ovix::sql;

constexpr int kCommitted = 300;

// The writer: commits kCommitted rows, tells the parent, then writes without end inside one
// open transaction whose pages spill into the file (a tiny page cache), telling the parent
// once it is well inside. Never returns.
[[noreturn]] void Writer(const std::string& path, const char* journal, int pipe_fd) {
    sqltest::DeviceRef d;
    const ovix::SIdRecord id{kClassDevice, 1, kModuleId};
    void* out = nullptr;
    if (CreateInstance(&id, &out) != 0) _exit(10);
    d.device = static_cast<IDevice*>(out);
    if (d->Open("sqlite", 0) != 0) _exit(11);
    const auto p = sqltest::SqliteParams(path.c_str());
    if (d->Connect(&p, sizeof(p)) != 0) _exit(12);
    Query mode;
    mode.Format("PRAGMA journal_mode = %s; PRAGMA cache_size = 8", journal);
    auto m = SelectQuery(d.get(), mode);
    if (!Execute(d.get(), "CREATE TABLE rows(id INTEGER PRIMARY KEY, body TEXT)")) _exit(13);
    const std::string body(2000, 'b');
    BeginStaticTransaction(d.get());
    for (int i = 0; i < kCommitted; ++i) {
        Query q;
        q.Set("INSERT INTO rows(body) VALUES(?)").Bind(body.c_str());
        ExecuteQuery(d.get(), q);
    }
    if (EndStaticTransaction(d.get()) != 0) _exit(14);
    if (write(pipe_fd, "c", 1) != 1) _exit(15);
    if (!Execute(d.get(), "BEGIN")) _exit(16);
    for (long i = 0;; ++i) {
        Query q;
        q.Set("INSERT INTO rows(body) VALUES(?)").Bind(body.c_str());
        if (!ExecuteQuery(d.get(), q)) _exit(17);
        if (i == 2000 && write(pipe_fd, "w", 1) != 1) _exit(18);
    }
}

class SqlKilledWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(SqlKilledWriter, FileReopensWithEveryCommittedRow) {
    sqltest::TempDir dir;
    const std::string path = dir.File("killed.db");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        Writer(path, GetParam(), fds[1]);
    }
    close(fds[1]);
    char seen[2] = {0, 0};
    ASSERT_EQ(read(fds[0], &seen[0], 1), 1);
    ASSERT_EQ(seen[0], 'c');
    ASSERT_EQ(read(fds[0], &seen[1], 1), 1) << "the writer stopped before its open transaction";
    ASSERT_EQ(seen[1], 'w');
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    close(fds[0]);

    sqltest::DeviceRef d;
    sqltest::OpenSqlite(d, path);
    auto check = Select(d.get(), "PRAGMA integrity_check");
    ASSERT_TRUE(check);
    EXPECT_STREQ(check->GetRow(0)[0].GetText(), "ok");
    auto count = Select(d.get(), "SELECT count(*), min(length(body)) FROM rows");
    EXPECT_EQ(count->GetRow(0)[0].AsInt32(), kCommitted);
    EXPECT_EQ(count->GetRow(0)[1].AsInt32(), 2000);
    d->Release();
    d.device = nullptr;
    EXPECT_EQ(sqltest::Cli(path, "PRAGMA integrity_check; SELECT count(*) FROM rows;"),
              "ok\n" + std::to_string(kCommitted) + "\n");
}

INSTANTIATE_TEST_SUITE_P(SqlJournal, SqlKilledWriter, ::testing::Values("DELETE", "WAL"));

}  // namespace
