/*
 * Probes whether a table or column can be selected, runs logged statements, reads old rows with
 * their storage types and writes rows back inside one transaction. A carrying-over step calls
 * ReadRows, opens a CarryScope, uses Bind and Add for the copies and ends with Commit, so the old
 * rows are in memory before the transaction begins. Run reports each failed statement at once,
 * while CarryScope gathers failures in a flag and reports them at Commit.
 */
#include "db/schema_sql.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::db::schema {

namespace {

constexpr char kCategory[] = "SQL";

// The async flag every schema statement carries: a database with a worker may
// queue it; the SQLite connection runs it at once.
constexpr bool kAsync = true;

void LogFailure(const char* text, std::int32_t code, const sql::CString& error) {
    // The log line holds at most 200 bytes of the statement; a null text becomes an empty one,
    // since %s must not be given a null pointer.
    Log(oxalcp::level_error, "statement failed (%d: %s): %.200s", code, error.GetText(),
        text != nullptr ? text : "");
}

}  // namespace

void Log(int level, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    util::LogCutLine(level, kCategory, 512, format, args);
    va_end(args);
}

bool IsMissing(sql::IDevice* device, const char* table, const char* column) {
    sql::Query probe;
    // Column `note` of table `plist` is probed as `SELECT note FROM plist LIMIT 0,1`; SQL cannot
    // bind names as values, so they go in as text.
    probe << "SELECT " << (column != nullptr ? column : "*") << " FROM " << table << " LIMIT 0,1";
    std::int32_t code = 0;
    auto result = sql::SelectQuery(device, probe, &code);
    const bool has_rows = result && result->GetRowCount() != 0;
    return code != 0 && !has_rows;
}

bool Run(sql::IDevice* device, const char* text) {
    std::int32_t code = 0;
    sql::CString error;
    if (sql::Execute(device, text, kAsync, &code, &error)) return true;
    LogFailure(text, code, error);
    return false;
}

bool Run(sql::IDevice* device, const sql::Query& query) {
    std::int32_t code = 0;
    sql::CString error;
    if (sql::ExecuteQuery(device, query, kAsync, &code, &error)) return true;
    LogFailure(query.GetText(), code, error);
    return false;
}

bool Run(sql::IDevice* device, sql::Query&& query) {
    std::int32_t code = 0;
    sql::CString error;
    // Taken over only when the transaction collects it, and that never fails:
    // on a failure the query still holds its text.
    if (sql::ExecuteQuery(device, std::move(query), kAsync, &code, &error)) return true;
    LogFailure(query.GetText(), code, error);
    return false;
}

bool ReadRows(sql::IDevice* device, const char* table, std::initializer_list<const char*> columns,
              std::vector<StoredRow>& rows, const char* order_by) {
    rows.clear();
    if (IsMissing(device, table)) return true;
    // Each value comes with its storage type, read by SQLite itself: a stored
    // result keeps texts only, and a NULL would otherwise come back as "".
    sql::Query select;
    select << "SELECT ";
    // Columns {guid, path} give `SELECT guid,path,typeof(guid),typeof(path)`: the comma left after
    // the last column joins the two halves, and the type of column i stands at count + i, here 2 +
    // i.
    for (const char* c : columns) select << c << ",";
    const char* separator = "";
    for (const char* c : columns) {
        select << separator << "typeof(" << c << ")";
        separator = ",";
    }
    select << " FROM " << table;
    if (order_by != nullptr) select << " ORDER BY " << order_by;
    std::int32_t code = 0;
    sql::CString error;
    auto result = sql::SelectQuery(device, select, &code, &error);
    // Rows that come with an error code are refused too: the list may be short, and a caller that
    // then dropped the old table would lose the rest.
    if (!result || code != 0) {
        LogFailure(select.GetText(), code, error);
        return false;
    }
    const auto count = static_cast<std::uint32_t>(columns.size());
    for (std::uint64_t r = 0; r < result->GetRowCount(); ++r) {
        const sql::Row& row = result->GetRow(static_cast<std::int64_t>(r));
        StoredRow values(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const sql::Field& field = row[i];
            const char* type = row[count + i].GetText();
            SStoredValue& v = values[i];
            if (std::strcmp(type, "null") == 0) continue;
            if (std::strcmp(type, "integer") == 0) {
                v.kind = SStoredValue::kInteger;
                v.integer = std::strtoll(field.GetText(), nullptr, 10);
            } else {
                // Reals and blobs land here along with texts. Passing the length keeps zero bytes
                // inside the value, where a plain assign would stop.
                v.kind = SStoredValue::kText;
                v.text.assign(field.GetText(), field.GetLength());
            }
        }
        rows.push_back(std::move(values));
    }
    return true;
}

void Bind(sql::Query& query, const SStoredValue& value) {
    switch (value.kind) {
        case SStoredValue::kNull:
            query.BindNull();
            break;
        case SStoredValue::kInteger:
            query.Bind(value.integer);
            break;
        case SStoredValue::kText:
            query.BindBytes(value.text.data(), value.text.size());
            break;
    }
}

CarryScope::CarryScope(sql::IDevice* device, const char* what) : device_(device), what_(what) {
    open_ = sql::BeginStaticTransaction(device_) == sql::result::ok;
    if (!open_) Log(oxalcp::level_error, "%s: no transaction could begin; step left", what_);
}

CarryScope::~CarryScope() {
    if (open_) sql::EndStaticTransaction(device_, kAsync);
}

void CarryScope::Add(const char* text) {
    // The call stands left of && so that a statement is still handed over after an earlier one
    // failed; once false, added_ stays false.
    if (open_) added_ = sql::Execute(device_, text, kAsync) && added_;
}

void CarryScope::Add(const sql::Query& query) {
    if (open_) added_ = sql::ExecuteQuery(device_, query, kAsync) && added_;
}

bool CarryScope::Commit() {
    if (!open_) return false;
    // Cleared before the end call, so the destructor does not end the transaction a second time.
    open_ = false;
    // The end call comes before the look at added_, so a failed Add does not leave the transaction
    // open.
    const bool committed = sql::EndStaticTransaction(device_, kAsync) == sql::result::ok && added_;
    if (!committed) Log(oxalcp::level_error, "%s: rolled back; the older layout stays", what_);
    return committed;
}

}  // namespace ovix::mp::db::schema
