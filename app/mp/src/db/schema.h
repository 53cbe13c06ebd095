// The library's tables, defined once: the creation of what is missing, the
// carrying-over of older layouts into the current tables, and the integrity
// version that records which one-time data fix-ups a database has had.
//
// Every function works on the open connection handed in; the library
// database object forwards its members here.
//
// Threads: the thread that opens the database, before anyone else uses the
// connection; SetIgnoredTrackPath also later, from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "ovixsql/sql.h"

namespace ovix::mp::db {

// The version stored in the "SETTING__INTEGRITY" row once every fix-up ran.
inline constexpr int32_t kIntegrityVersion = 22;

// Walks the tables in their fixed order: creates each missing table and
// column and carries the rows of an older layout over. A carrying-over step
// reads the old rows first and then creates the new table (or column), copies
// the rows and drops the old table in one transaction; when that fails
// (logged) none of it stays and the next open repeats the step. Nothing here
// stops the open. `created` is set only when the settings table was created,
// that is, the database is new.
void CreateOrUpgradeSchema(sql::IDevice* device, bool& created);

// Whether the database holds the tables every library database has held
// since the first layout (settings, plist, plist_directory, plist_music),
// each with every column of its definition: the schema step makes or carries
// over all the rest, so a file without them is no library's. False with the
// first that is missing ("table" or "table.column") in `missing`. Reads
// only.
bool HasLibraryTables(sql::IDevice* device, std::string& missing);

// Whether every object of the database's schema is one the library makes or
// carries over: its tables (of the current and the older layouts, and
// SQLite's own), the current tables with the library's columns only and
// none of the constraints or table kinds it never uses, and the indexes
// SQLite makes for their keys. Triggers, views and other tables and indexes
// are foreign to it. False with the first foreign object, in a few words
// ("trigger \"wipe\"", "column \"plist.note\""), in `foreign`. Reads only.
bool HoldsOnlyLibrarySchema(sql::IDevice* device, std::string& foreign);

// Replaces the "SETTING__INTEGRITY" row with the current version and no data.
bool WriteIntegrityVersion(sql::IDevice* device);

// The stored integrity version; 0 without the row.
int32_t ReadIntegrityVersion(sql::IDevice* device);

// Deletes the ignore entry of the id, then inserts (id, path). Both
// statements join the calling thread's static transaction when one is open.
bool SetIgnoredTrackPath(sql::IDevice* device, int64_t id, const std::string& path);

}  // namespace ovix::mp::db
