// What the library's readers share: the thread rule (caches on the main
// thread, SQL elsewhere), one query with bound values whose failure reads as
// "no rows", and the decoding of stored texts.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "db/db_host.h"
#include "ovixsql/sql.h"
#include "oxalib/fstring.h"

namespace ovix::mp::db {

// Only the main thread may read the library caches.
inline bool OnMainThread() { return Host().IsMainThread(); }

// Every row of a query, or null when the query failed.
inline sql::ResultAutoPtrT<sql::IResultStore> ReadRows(sql::IDevice* connection,
                                                       const sql::Query& query) {
    if (connection == nullptr) return {};
    std::int32_t code = 0;
    auto rows = sql::SelectQuery(connection, query, &code);
    if (code != 0) return {};
    return rows;
}

// The first row of a query; null when it failed or gave none.
inline const sql::Row* FirstRow(sql::ResultAutoPtrT<sql::IResultStore>& rows) {
    if (!rows || rows->GetRowCount() == 0) return nullptr;
    return &rows->GetRow(0);
}

// Ids are stored as signed 64-bit values with the same bits.
inline std::uint64_t ReadId(const sql::Field& field) {
    return static_cast<std::uint64_t>(field.AsInt64());
}

inline std::string ReadText(const sql::Field& field) {
    return std::string(field.GetText(), field.GetLength());
}

// UTF-8 as 16-bit text; bytes that are not UTF-8 through the legacy code page.
inline void AssignStoredText(oxa::strings::fstring<unsigned short>& out, const char* bytes,
                             std::size_t length) {
    if (length == 0) {
        out.assign(nullptr, 0);
        return;
    }
    if (!out.assign_utf8(bytes, length)) out.assign_codepage(bytes, length);
}

}  // namespace ovix::mp::db
