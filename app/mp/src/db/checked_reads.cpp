/*
 * Runs a select while capturing the layer's result code and error text, then puts both through one
 * shared test, so that either form of query turns a failed read into a logged null result.
 */
#include "db/checked_reads.h"

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::db {

namespace {

StoredRows Checked(StoredRows rows, std::int32_t code, const sql::CString& error,
                   const char* what) {
    // Rows that came with a non-zero code are dropped too, since a partial set could pass for the
    // full one. An empty result with code 0 is returned as it is, not as null.
    if (rows && code == 0) return rows;
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_error, "DB", "read failed (%s): %d %s", what,
                   static_cast<int>(code), error.GetText());
    return StoredRows();
}

}  // namespace

StoredRows ReadRows(sql::IDevice* connection, const sql::Query& query, const char* what) {
    std::int32_t code = 0;
    sql::CString error;
    StoredRows rows = sql::SelectQuery(connection, query, &code, &error);
    return Checked(std::move(rows), code, error, what);
}

StoredRows ReadRows(sql::IDevice* connection, const char* text, const char* what) {
    std::int32_t code = 0;
    sql::CString error;
    StoredRows rows = sql::Select(connection, text, &code, &error);
    return Checked(std::move(rows), code, error, what);
}

void LogStopped(const char* what) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "DB", "%s stopped before deleting anything more", what);
}

}  // namespace ovix::mp::db
