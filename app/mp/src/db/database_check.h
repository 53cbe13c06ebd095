// The checks a database file passes before the library trusts it: SQLite's
// own integrity check on a connection, and a file from outside (a restore
// archive's) opened read-only and found to be a whole library database.
//
// Threads: any, with the database layer started; no shared state.
#pragma once

#include <cstdint>
#include <string>

#include "ovixsql/sql.h"

namespace ovix::mp::db {

// SQLite's primary result codes that tell a failed check apart: the file
// held by another connection, and the file not a sound database.
inline constexpr std::int32_t kSqliteBusy = 5;
inline constexpr std::int32_t kSqliteLocked = 6;
inline constexpr std::int32_t kSqliteCorrupt = 11;
inline constexpr std::int32_t kSqliteNotADatabase = 26;

// Runs "PRAGMA quick_check" (quick) or "PRAGMA integrity_check" on the
// connection; true when it answers "ok". On failure appends the layer's
// error, "\n" and the check's first answer to `error`, and sets `code` (when
// given) to the layer's result code: 0 when the check ran and found faults.
bool CheckDatabaseIntegrity(sql::IDevice* connection, std::string& error, bool quick,
                            std::int32_t* code = nullptr);

// What a failed check's code says of the file. Only a check that ran and
// found faults, or SQLite's verdict that the file is corrupt or no database,
// tells of damage; busy and locked mean another connection holds the file;
// anything else (no memory, an I/O error, a full disk) says nothing of it.
enum class ECheckFailure { kDamaged, kHeldByAnother, kNotChecked };
ECheckFailure ClassifyCheckFailure(std::int32_t code);

// Whether the file at `path` may become the library database: it opens
// read-only, the full integrity check answers "ok", it holds the tables
// every library database holds and nothing of a schema the library does
// not define (db/schema.h). False with the reason, in a
// few words, in `why`. The file is never written; the "-wal" and "-shm"
// files SQLite makes beside a write-ahead database to read it are removed
// again when they were not there before.
bool CheckLibraryDatabaseFile(const std::string& path, std::string& why);

}  // namespace ovix::mp::db
