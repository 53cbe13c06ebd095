/*
 * Runs the statements of the record operations on the caller's device and hands result rows to a
 * callback. Both readers log a failed query with its code, its message and at most 200 bytes of
 * its text and answer false, so that true with no call of `row` means a result without rows.
 */
#include "db/record_sql.h"

#include <utility>

#include "db/schema_sql.h"
#include "oxalib/oxalcp/log.h"

namespace ovix::mp::db::records {

bool Run(sql::IDevice* device, const sql::Query& query) { return schema::Run(device, query); }
bool Run(sql::IDevice* device, sql::Query&& query) { return schema::Run(device, std::move(query)); }

bool ForEachRow(sql::IDevice* device, const sql::Query& query,
                const std::function<void(const sql::Row&)>& row) {
    std::int32_t code = 0;
    sql::CString error;
    auto result = sql::SelectQuery(device, query, &code, &error);
    if (!result || code != 0) {
        schema::Log(oxalcp::level_error, "query failed (%d: %s): %.200s", code, error.GetText(),
                    query.GetText() != nullptr ? query.GetText() : "");
        return false;
    }
    // The query has answered by now, so `row` is not called at all when it failed.
    const std::uint64_t count = result->GetRowCount();
    for (std::uint64_t r = 0; r < count; ++r) row(result->GetRow(static_cast<std::int64_t>(r)));
    return true;
}

bool ForEachIntegerRow(sql::IDevice* device, const sql::Query& query,
                       const std::function<void(const std::int64_t* values)>& row) {
    std::int32_t code = 0;
    sql::CString error;
    // The column count is dropped here, so `row` has to know how many values its own query
    // selects.
    if (sql::SelectIntegers(
            device, query, [&](const std::int64_t* values, std::uint32_t) { row(values); }, &code,
            &error))
        return true;
    schema::Log(oxalcp::level_error, "query failed (%d: %s): %.200s", code, error.GetText(),
                query.GetText() != nullptr ? query.GetText() : "");
    return false;
}

WString FieldText16(const sql::Field& field) {
    WString out;
    out.assign_utf8(field.GetText(), field.GetLength());
    return out;
}

}  // namespace ovix::mp::db::records
