// 100k inserts in one static transaction and 100k rows read row by row through the layer,
// beside the same work written directly against SQLite's C API (prepared statement, bound
// values, one transaction), which is what a caller would otherwise write.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ovixsql/sql.h"

namespace {

constexpr int kRows = 100000;
// The quote would end a literal pasted into the statement; as a bound value it needs no doubling.
const char kTitle[] = "Song title with a quote ' inside";

struct Device {
    ovix::sql::IDevice* d = nullptr;
    Device() {
        const ovix::SIdRecord id{ovix::sql::kClassDevice, 1, ovix::sql::kModuleId};
        void* out = nullptr;
        ovix::sql::CreateInstance(&id, &out);
        d = static_cast<ovix::sql::IDevice*>(out);
        d->Open("sqlite", 0);
        ovix::sql::SConnectParams p{};
        // An in-memory database keeps disk speed out of the figures and gives each Device an empty
        // table of its own.
        p.database = ":memory:";
        p.text1_or_flags = ovix::sql::kConnectWritable | ovix::sql::kConnectCreate;
        d->Connect(&p, sizeof(p));
        ovix::sql::Execute(d, "CREATE TABLE t(id INTEGER PRIMARY KEY, title TEXT, n INT)");
    }
    ~Device() { d->Release(); }
};

void FillThroughLayer(ovix::sql::IDevice* d) {
    ovix::sql::BeginStaticTransaction(d);
    for (int i = 0; i < kRows; ++i) {
        // A new Query is built for each row, so that cost is part of the measurement, whereas
        // FillRaw prepares its statement once.
        ovix::sql::Query q;
        q.Set("INSERT INTO t(title, n) VALUES(?, ?)").Bind(kTitle).Bind(i);
        ovix::sql::ExecuteQuery(d, q);
    }
    ovix::sql::EndStaticTransaction(d);
}

void BM_LayerInsertStaticTransaction(benchmark::State& state) {
    for (auto _ : state) {
        // Opening the database and creating the table stay out of the timing.
        state.PauseTiming();
        Device dev;
        state.ResumeTiming();
        FillThroughLayer(dev.d);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerInsertStaticTransaction)->Unit(benchmark::kMillisecond);

void BM_LayerSelectRowByRow(benchmark::State& state) {
    Device dev;
    // Filled once before the loop, so only reading is timed.
    FillThroughLayer(dev.d);
    for (auto _ : state) {
        auto r = ovix::sql::SelectUse(dev.d, "SELECT title, n FROM t");
        std::int64_t sum = 0;
        // The end of the rows shows as a row that isn't valid, not as a null pointer.
        for (const ovix::sql::Row* row = &r->Fetch(); row->IsValid(); row = &r->Fetch())
            sum += (*row)[1].AsInt32() + (*row)[0].GetLength();
        // Keeps the compiler from dropping the sum and, with it, the reads.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerSelectRowByRow)->Unit(benchmark::kMillisecond);

struct Raw {
    sqlite3* db = nullptr;
    Raw() {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, title TEXT, n INT)", nullptr,
                     nullptr, nullptr);
    }
    ~Raw() { sqlite3_close_v2(db); }
};

void FillRaw(sqlite3* db) {
    // Without an open transaction SQLite would commit each insert separately.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(title, n) VALUES(?, ?)", -1, &s, nullptr);
    for (int i = 0; i < kRows; ++i) {
        // SQLITE_STATIC lets SQLite use the text without copying it, which holds because kTitle
        // outlives the statement.
        sqlite3_bind_text(s, 1, kTitle, -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 2, i);
        sqlite3_step(s);
        // The statement must be reset before it is bound and stepped again; both parameters are
        // then overwritten in the next pass.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_RawInsertTransaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Raw raw;
        state.ResumeTiming();
        FillRaw(raw.db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawInsertTransaction)->Unit(benchmark::kMillisecond);

void BM_RawSelectRowByRow(benchmark::State& state) {
    Raw raw;
    FillRaw(raw.db);
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw.db, "SELECT title, n FROM t", -1, &s, nullptr);
        // Needs 64 bits: the numbers 0 to 99999 add up to 4999950000, and 100000 titles of 32
        // bytes bring the sum to 5003150000.
        std::int64_t sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* title = sqlite3_column_text(s, 0);
            // Reading column 1 leaves the title pointer usable; it lasts until the next step or
            // the finalize. The integer is fetched as text and parsed back, so that conversion is
            // timed too.
            sum += std::atoi(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) +
                   static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(title)));
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawSelectRowByRow)->Unit(benchmark::kMillisecond);

}  // namespace
