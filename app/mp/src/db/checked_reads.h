// Reads whose failure must not look like "no rows": the clean-up and the file
// check decide deletions by what they read, so a read the database layer
// reports as failed stops them instead of passing for an empty table.
//
// Threads: any; each call runs on the calling thread's connection use.
#pragma once

#include <cstdint>

#include "ovixsql/sql.h"

namespace ovix::mp::db {

using StoredRows = sql::ResultAutoPtrT<sql::IResultStore>;

// Every row of the statement, or null (logged with `what`) when the layer
// reported an error or there is no connection.
StoredRows ReadRows(sql::IDevice* connection, const sql::Query& query, const char* what);
StoredRows ReadRows(sql::IDevice* connection, const char* text, const char* what);

// Calls `visit` with each row of a stored result (none for a null one).
template <class Visit>
void ForEachRow(const StoredRows& rows, Visit&& visit) {
    if (!rows) return;
    for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next()) visit(*row);
}

// A column of a row as an unsigned 64-bit id.
inline std::uint64_t IdAt(const sql::Row& row, std::uint32_t column) {
    return static_cast<std::uint64_t>(row[column].AsInt64());
}

// Logs a clean-up step that stopped, with category "DB".
void LogStopped(const char* what);

}  // namespace ovix::mp::db
