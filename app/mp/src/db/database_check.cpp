#include "db/database_check.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/schema.h"

namespace ovix::mp::db {

namespace {

// The database never starts a worker thread: the check reads on the
// caller's thread and lets go at once.
constexpr std::uint32_t kNoWorker = 1;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The file's verdict, on a read-only connection released before the
// caller removes what SQLite made beside it.
bool CheckOpened(const std::string& path, std::string& why) {
    const SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
    void* made = nullptr;
    if (sql::CreateInstance(&id, &made) != sql::result::ok || made == nullptr) {
        why = "the database layer gives no connection";
        return false;
    }
    const ovix::auto_deref_ptr<sql::IDevice> device(static_cast<sql::IDevice*>(made));
    sql::SConnectParams params{};
    params.database = path.c_str();
    params.text1_or_flags = 0;  // read-only, never created
    if (device->Open("sqlite", kNoWorker) != sql::result::ok ||
        device->Connect(&params, sizeof params) != sql::result::ok) {
        why = "it does not open as a database";
        return false;
    }
    std::string error;
    if (!CheckDatabaseIntegrity(device.get(), error, false)) {
        // The layer's message and the check's answer, on one line.
        for (char& c : error) {
            if (c == '\n') c = ' ';
        }
        const size_t start = error.find_first_not_of(' ');
        why = "its integrity check fails";
        if (start != std::string::npos) why += ": " + error.substr(start);
        return false;
    }
    std::string missing;
    if (!HasLibraryTables(device.get(), missing)) {
        why = "it is no library database: it lacks " + missing;
        return false;
    }
    // A trigger, view or table of its own would go on working inside the
    // library once restored.
    std::string foreign;
    if (!HoldsOnlyLibrarySchema(device.get(), foreign)) {
        why = "its schema holds what the library does not define: " + foreign;
        return false;
    }
    return true;
}

}  // namespace

bool CheckDatabaseIntegrity(sql::IDevice* connection, std::string& error, bool quick,
                            std::int32_t* code) {
    std::int32_t layer_code = 0;
    sql::CString layer_error;
    auto rows = sql::Select(connection, quick ? "PRAGMA quick_check" : "PRAGMA integrity_check",
                            &layer_code, &layer_error);
    error.append(layer_error.GetText(), layer_error.GetLength());
    if (code != nullptr) *code = layer_code;
    const bool has_rows = rows && !rows->IsEmpty();
    if (layer_code != 0 && !has_rows) return false;
    std::string answer;
    if (has_rows) {
        const sql::Row& row = rows->Next();
        if (row.IsValid() && row.GetFieldCount() > 0) answer = row[0].GetText();
    }
    if (strcasecmp(answer.c_str(), "ok") == 0) return true;
    error += '\n';
    error += answer;
    return false;
}

ECheckFailure ClassifyCheckFailure(std::int32_t code) {
    // Extended codes carry the primary one in their low byte.
    switch (code & 0xFF) {
        case 0:
        case kSqliteCorrupt:
        case kSqliteNotADatabase:
            return ECheckFailure::kDamaged;
        case kSqliteBusy:
        case kSqliteLocked:
            return ECheckFailure::kHeldByAnother;
        default:
            return ECheckFailure::kNotChecked;
    }
}

bool CheckLibraryDatabaseFile(const std::string& path, std::string& why) {
    why.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "it is no file";
        return false;
    }
    const std::string wal = path + "-wal";
    const std::string shm = path + "-shm";
    const bool hadWal = Exists(wal);
    const bool hadShm = Exists(shm);
    const bool whole = CheckOpened(path, why);
    if (!hadWal) ::unlink(wal.c_str());
    if (!hadShm) ::unlink(shm.c_str());
    return whole;
}

}  // namespace ovix::mp::db
