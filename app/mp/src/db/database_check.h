// The checks a database file passes before the library trusts it: SQLite's
// own integrity check on a connection, and a file from outside (a restore
// archive's) opened read-only and found to be a whole library database.
//
// Threads: any, with the database layer started; no shared state.
#pragma once

#include <string>

#include "ovixsql/sql.h"

namespace ovix::mp::db {

// Runs "PRAGMA quick_check" (quick) or "PRAGMA integrity_check" on the
// connection; true when it answers "ok". On failure appends the layer's
// error, "\n" and the check's first answer to `error`.
bool CheckDatabaseIntegrity(sql::IDevice* connection, std::string& error, bool quick);

// Whether the file at `path` may become the library database: it opens
// read-only, the full integrity check answers "ok" and it holds the tables
// every library database holds (db/schema.h). False with the reason, in a
// few words, in `why`. The file is never written; the "-wal" and "-shm"
// files SQLite makes beside a write-ahead database to read it are removed
// again when they were not there before.
bool CheckLibraryDatabaseFile(const std::string& path, std::string& why);

}  // namespace ovix::mp::db
