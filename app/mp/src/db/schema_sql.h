// What the schema step and the data fix-ups share over the connection: the
// probe that tells a missing table or column, plain statements whose failure
// is logged and passed over, old rows read with their storage types, and the
// transaction that carries rows from an older layout into the current one.
//
// Threads: the thread that opens the database, before anyone else uses it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ovixsql/sql.h"
#include "oxalib/debug.h"

namespace ovix::mp::db::schema {

// Logged under the database layer's category.
void Log(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

// A table (column null) or a column is missing when selecting it fails and
// gives no rows; a table without rows is not missing.
bool IsMissing(sql::IDevice* device, const char* table, const char* column = nullptr);

// Runs one statement of the program's own text, or one with bound values.
// A failure is logged and answered false; the caller goes on.
bool Run(sql::IDevice* device, const char* text);
bool Run(sql::IDevice* device, const sql::Query& query);
// The same for a query made for this one statement: a collecting transaction
// takes it over without a copy.
bool Run(sql::IDevice* device, sql::Query&& query);

// One value of an old row as SQLite stored it, so a copy binds it unchanged.
struct SStoredValue {
    enum Kind : uint8_t { kNull, kInteger, kText };  // reals are kept as their text
    Kind kind = kNull;
    int64_t integer = 0;
    std::string text;
};
using StoredRow = std::vector<SStoredValue>;

// Every row of `table` with the given columns (and an optional ORDER BY
// text). True with no rows when the table does not exist; false when it
// exists but could not be read (then nothing may be dropped).
bool ReadRows(sql::IDevice* device, const char* table, std::initializer_list<const char*> columns,
              std::vector<StoredRow>& rows, const char* order_by = nullptr);
// Binds a stored value for its copy. A text binds its bytes as they are (an
// old row's path must still open its file), as a blob when they are not
// UTF-8 (sql::Query::BindBytes).
void Bind(sql::Query& query, const SStoredValue& value);

// The calling thread's static transaction, held for one carrying-over step:
// every statement added is collected and the whole runs as one BEGIN ...
// COMMIT at Commit, or is rolled back when any of them fails. When the
// transaction cannot begin nothing is added, so no statement runs outside it.
// The end runs exactly once, also when the step leaves early.
class CarryScope {
public:
    // `what` names the step in the log.
    CarryScope(sql::IDevice* device, const char* what);
    ~CarryScope();
    CarryScope(const CarryScope&) = delete;
    CarryScope& operator=(const CarryScope&) = delete;

    void Add(const char* text);
    void Add(const sql::Query& query);
    // True when everything was committed; false (logged) when nothing stayed.
    bool Commit();

private:
    sql::IDevice* device_;
    const char* what_;
    bool open_ = false;
    bool added_ = true;  // every statement was taken into the transaction
};

}  // namespace ovix::mp::db::schema
