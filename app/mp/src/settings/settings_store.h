// The settings store on the library database's connection: the `settings`
// table with one row per settings area ("SETTING__" and the area's name, the
// version of its data text, the data text), the frame every area writer
// follows, the save of the changed areas, the single-value reads, the
// version row and the load of all rows. The library database object's
// members of the same names forward here.
//
// Every statement passes its row name and values as bound parameters.
//
// Threads: the main thread under the global player lock (the version check
// runs as a job of the background task processor). With a named transaction
// the statements wait in it until its owner commits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovix::sql {
class IDevice;
class INamedTransaction;
class Query;
}  // namespace ovix::sql

namespace ovix::mp::settings {

// The writer frame: REPLACE of the whole row. With a transaction the statement
// is added to it (true when it was taken); without, it runs on the connection
// with the asynchronous flag (true when it ran, was handed to the worker or
// was collected by the calling thread's static transaction).
bool WriteSettingRow(sql::IDevice* connection, sql::INamedTransaction* transaction, const char* row,
                     int32_t version, std::string_view data);

// The frame's rule for any statement a writer makes: with a transaction it is
// added to it (true when it was taken); without, it runs on the connection,
// with the asynchronous flag when `async` (true when it ran or was handed on).
bool ExecuteStatement(sql::IDevice* connection, sql::INamedTransaction* transaction,
                      const sql::Query& query, bool async);

// Calls the writer of every area whose bit is set, in the save order. Without
// a transaction the statements are collected into one static transaction of
// the calling thread, committed before this answers. False when a writer
// answered false or that commit failed; the rows then keep what they held.
bool SaveSettingAreas(sql::IDevice* connection, uint32_t mask, sql::INamedTransaction* transaction);

// The first value of `key` in the row's data text, turned back; false for an
// empty key, a missing row or a missing key (out then unchanged).
bool GetSettingValue(sql::IDevice* connection, const char* row, std::string_view key,
                     std::string& out);

// Single-key rewrites of a row for the library's one-time data fix-ups; the
// row keeps its version, its other items and their order, and nothing is
// written when the row is absent. Keys compare without regard to ASCII case
// over the length of the prefix or key given.
// Leaves out every item that begins with `prefix`; writes only when one was.
bool RemoveSettingItems(sql::IDevice* connection, const char* row, std::string_view prefix);
// Every item that begins with `key` becomes "key:value"; a key the row lacks
// is not added. The row is written whenever it exists.
bool SetSettingItem(sql::IDevice* connection, const char* row, std::string_view key,
                    std::string_view value);
// The items whose key is exactly `key` (case and length as given, as
// GetSettingValue finds them) become "key:value"; a row without one gets it
// at its end. The row keeps its version and its other items; nothing is
// written when the row is absent.
bool StoreSettingItem(sql::IDevice* connection, const char* row, std::string_view key,
                      std::string_view value);

// Writes "SETTING__VERSION" with version 1 unless it holds 1 already; a new
// settings format has every library source refreshed once.
void CheckSettingsVersion(sql::IDevice* connection);

// Reads every row and hands each to its area's parser: the first pass all
// areas but the queue and the saved list texts, the second those. The steps
// before and after the rows (bindings, themes, preset lists, profiles, the
// news feed) run also when the table is empty or cannot be read. False when
// the table could not be read or had no rows.
bool LoadSettings(sql::IDevice* connection);

}  // namespace ovix::mp::settings
