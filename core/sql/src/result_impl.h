#pragma once
// The result objects the databases fill: Result (stored) and ResultUse (row by row).

#include <cstdint>
#include <memory>
#include <vector>

#include "ovixsql/result.h"
#include "oxalib/fstring.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::sql {

class IDatabase;

struct Column {
    std::uint32_t kind = kKindUnknown;
    oxa::strings::fstring<char> name;
};

class Result final : public IResultStore,
                     public oxa::pointers::reference_counted,
                     public oxa::memory::class_linker {
public:
    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }
    std::uint32_t GetType() override { return 1; }
    std::uint32_t GetFieldCount() override { return field_count_; }
    bool IsEmpty() override { return row_count_ == 0 || !filled_; }
    const Row& Next() override { return GetRow(++cursor_); }
    std::uint64_t GetRowCount() override { return row_count_; }
    const Row& GetRow(std::int64_t index) override;

    // Used by the databases: row count and field count, cursor before the first row, filled.
    void Init(std::uint64_t row_count, std::uint32_t field_count);
    // Appends one row of field-count fields; null without memory.
    Row* AppendRow();
    // Back to unfilled and empty.
    void Reset();
    std::vector<Column>& Columns() noexcept { return columns_; }
    bool IsFilled() const noexcept { return filled_; }

private:
    std::vector<Column> columns_;
    std::uint64_t row_count_ = 0;
    std::uint32_t field_count_ = 0;
    std::int64_t cursor_ = -1;
    bool filled_ = false;
    std::vector<std::unique_ptr<Row>> rows_;
};

class ResultUse final : public IResultUse,
                        public oxa::pointers::reference_counted,
                        public oxa::memory::class_linker {
public:
    // Where the first row stands after the query's first step.
    enum FirstStep : std::uint8_t {
        kNeedStep = 0,  // the next fetch steps
        kRowReady = 1,  // the statement's current row is the first row: the next fetch takes it
        kFinished = 2,  // the statement has run to its end: the next fetch gives nothing
    };

    ~ResultUse() override;
    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }
    std::uint32_t GetType() override { return 2; }
    std::uint32_t GetFieldCount() override { return field_count_; }
    bool IsEmpty() override { return !(first_row_ && active_); }
    const Row& Fetch() override;
    void Free(bool skip_rest) override;

    // Used by the databases. The database's lock is held on entry and stays with the result
    // (given back by ReleaseDatabase). Answers the active flag.
    bool Init(IDatabase* db, void* statement, std::uint32_t field_count, bool first_row);
    // Forgets database and statement without touching the lock.
    void Reset();
    // Gives the database lock back once and forgets the database.
    void ReleaseDatabase();

    void* GetStatement() const noexcept { return statement_; }
    void SetStatement(void* s) noexcept { statement_ = s; }
    IDatabase* GetDatabase() const noexcept { return db_; }
    std::vector<Column>& Columns() noexcept { return columns_; }
    Row& CurrentRow() noexcept { return row_; }
    void Advance() noexcept { ++cursor_; }
    std::int64_t GetCursor() const noexcept { return cursor_; }
    FirstStep GetFirstStep() const noexcept { return first_step_; }
    void SetFirstStep(FirstStep s) noexcept { first_step_ = s; }
    bool IsActive() const noexcept { return active_; }

private:
    std::vector<Column> columns_;
    IDatabase* db_ = nullptr;    // not owned; while set, this result holds its lock
    void* statement_ = nullptr;  // owned: finished through the database's FinishUse
    std::uint32_t field_count_ = 0;
    std::int64_t cursor_ = -1;
    bool active_ = false;
    bool first_row_ = false;
    FirstStep first_step_ = kNeedStep;
    Row row_;
};

}  // namespace ovix::sql
