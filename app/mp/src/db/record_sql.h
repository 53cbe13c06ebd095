// The statements of the library's record operations: a writer's statement
// (failure logged, the caller goes on) and the readers' row loop, which tells
// a failed query from one without rows.
//
// Threads: any thread; inside a TransactionScope a statement is collected in
// that thread's transaction, while a read runs at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ovixsql/sql.h"
#include "util/text.h"

namespace ovix::mp::db::records {

// Runs one statement; a failure is logged and answered false.
bool Run(sql::IDevice* device, const sql::Query& query);
// The same for a query made for this one statement (taken over, no copy).
bool Run(sql::IDevice* device, sql::Query&& query);

// Calls `row` for every row of the query's result; false (logged) when the
// query failed.
bool ForEachRow(sql::IDevice* device, const sql::Query& query,
                const std::function<void(const sql::Row&)>& row);
// The same for a query of integer columns (ids, counts), read as integers
// while SQLite steps and stored nowhere (sql::SelectIntegers): `row` gets the
// row's values in column order. It runs under the database lock, so it runs no
// statement itself. On a failed step `row` may have seen some rows: a caller
// that decides by them keeps them until the answer.
bool ForEachIntegerRow(sql::IDevice* device, const sql::Query& query,
                       const std::function<void(const std::int64_t* values)>& row);

// Bytes the program opens a file by again (a path, a file name, a sheet's
// file fields): bound so that they read back as they are, a blob when they
// are not UTF-8 (sql::Query::BindBytes). Every other text binds as text,
// made UTF-8 where it is not.
struct SPathBytes {
    const std::string& bytes;
};

// A statement of the program's text with its values bound in order.
inline void BindAll(sql::Query&) {}
template <class T, class... R>
void BindAll(sql::Query& q, const T& value, const R&... rest) {
    if constexpr (std::is_same_v<T, SPathBytes>) {
        q.BindBytes(value.bytes.data(), value.bytes.size());
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        q.Bind(value.data(), value.size());
    } else if constexpr (std::is_same_v<T, WString>) {
        const std::string utf8 = util::ToUtf8(value);
        q.Bind(utf8.data(), utf8.size());
    } else if constexpr (std::is_same_v<T, bool>) {
        q.Bind(static_cast<std::int32_t>(value ? 1 : 0));
    } else {
        q.Bind(value);
    }
    BindAll(q, rest...);
}
template <class... T>
sql::Query Statement(const char* text, const T&... values) {
    sql::Query q;
    q.Set(text);
    q.Reserve(sizeof...(T));
    BindAll(q, values...);
    return q;
}
template <class... T>
bool Run(sql::IDevice* device, const char* text, const T&... values) {
    return Run(device, Statement(text, values...));
}

// Ends the track writer's stretch of the calling thread's open transaction
// (its name and link rows, and its new tracks' cue and performer deletes, run
// at the stretch's first place): called by every other writer before it
// collects a statement that writes or reads a name or link table, adds cue or
// performer rows or deletes recently-added ones, so that none comes between the stretch's place and
// a write it took there.
void EndWriterStretch();

// The play-list key of a library group (its saved playback position's row):
// CRC-64 over the 4-byte type and the 8-byte id, in the machine's order as the
// lists compute it.
std::uint64_t GroupListKey(std::uint32_t type, std::uint64_t id);

// A field's UTF-8 text as a 16-bit text.
WString FieldText16(const sql::Field& field);
// A field's text as an unsigned 64-bit id (stored as the signed value with the
// same bits).
inline std::uint64_t FieldId(const sql::Field& field) {
    return static_cast<std::uint64_t>(field.AsInt64());
}

}  // namespace ovix::mp::db::records
