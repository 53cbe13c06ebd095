#include "db/db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "db/cache/cache_state.h"
#include "db/cache/library_cache.h"
#include "db/database_check.h"
#include "db/db_files.h"
#include "db/db_host.h"
#include "db/library_search.h"
#include "db/radio_stations.h"
#include "db/value_cipher.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/files/file_replace.h"
#include "util/places/paths.h"

namespace ovix::mp {

namespace {

constexpr const char* kDatabaseName = "kestrovpx.db";
constexpr const char* kCopySuffix = "-copy";
constexpr std::uint32_t kCipherHalf = 16;  // key bytes, then as many vector bytes

// The block cipher and its feedback mode for stored values. Output feedback
// runs the same both ways, so both cipher objects are made alike.
std::string ValueCipherName() {
    std::string name = "twofish";
    name += '-';
    name += "ofb";
    return name;
}

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void Log(int level, const char* format, const char* text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->print(level, "DB", format, text);
}

template <class... Args>
void LogLine(int level, const char* format, Args... args) {
    if (oxalcp::CLog* log = util::GetLogger()) log->print(level, "DB", format, args...);
}

// The library is written with a write-ahead log, so that a reader beside the
// player (a backup, sqlite3) never holds a write up. The switch takes the
// file alone: as a query its steps wait out such a reader's lock, where a
// plain statement failed at once and left the file in its rollback journal,
// whose every write then failed while the reader read (a first start's
// tables among them). The answer is the mode the file is in.
bool SwitchToWriteAheadLog(sql::IDevice* connection) {
    std::int32_t code = 0;
    auto result = sql::Select(connection, "PRAGMA journal_mode = WAL", &code);
    const char* mode = result && code == 0 && result->GetRowCount() == 1
                           ? result->GetRow(0)[0].GetText()
                           : nullptr;
    if (mode != nullptr && std::strcmp(mode, "wal") == 0) return true;
    LogLine(oxalcp::level_error, "the library keeps its rollback journal (%d: %s)", code,
            mode != nullptr ? mode : "no answer");
    return false;
}

// The layer's message and the check's answer on one line, without the line
// ends around them; "-/-" when there is neither.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.empty() ? "-/-" : line;
}

// What the damage notice says of an empty database file.
constexpr const char* kEmptyFileText = "the file is empty";

off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// A database file of no bytes whose write-ahead file holds none either (it
// would hold the pages of a database not yet written back), beside a safety
// copy that holds some: a library was there.
bool IsEmptyInPlaceOfLibrary(const std::string& path) {
    return FileSize(path) == 0 && FileSize(path + "-wal") <= 0 && FileSize(path + kCopySuffix) > 0;
}

// Whether SQLite sees no page in the database: a file just created.
bool IsWithoutPages(sql::IDevice* connection) {
    auto rows = sql::Select(connection, "PRAGMA page_count");
    return rows && rows->GetRowCount() == 1 && rows->GetRow(0)[0].AsInt64() == 0;
}

// How long the open waits for another program to let go of the library
// file, and how often it asks again meanwhile.
constexpr int kHeldWaitMs = 10000;
constexpr int kHeldAskEveryMs = 50;

}  // namespace

// ---- transaction scope -------------------------------------------------------------

CDb::TransactionScope::TransactionScope(sql::IDevice* connection)
    : connection_(connection), status_(sql::BeginStaticTransaction(connection)) {}

CDb::TransactionScope::~TransactionScope() { CDb::EndTransactionScope(*this); }

std::uint32_t CDb::TransactionScope::End() {
    CDb::EndTransactionScope(*this);
    return status_;
}

void CDb::EndTransactionScope(TransactionScope& scope) {
    if (scope.ended_) return;
    scope.ended_ = true;
    // A refused begin opened no level, so there is nothing to end.
    if (scope.status_ == sql::result::ok)
        scope.status_ = sql::EndStaticTransaction(scope.connection_, scope.async_);
}

// ---- construction ------------------------------------------------------------------

CDb::CDb()
    : hidden_(std::make_unique<SHiddenContent>()),
      caches_(std::make_unique<SLibraryCaches>()),
      search_(std::make_unique<SSearchState>()) {
    localization_->SetHost(db::Host().GetLocalizationHost());
    localization_->SetTopLevelFolderReader(
        [this](std::uint32_t source, std::vector<std::string>& out) {
            return GetTopLevelFolders(source, out);
        });
    const std::string temp = db::Host().GetTempFolder();
    sql::SModuleParams params{};
    params.temp_folder = temp.empty() ? nullptr : temp.c_str();
    params.log_callback = &CDb::OnSqlMessage;
    params.error_callback = &CDb::OnSqlError;
    if (sql::Initialize(&params, sizeof params) == sql::result::ok) {
        started_ = true;
        ClearLibraryCache();
    }
}

CDb::~CDb() {
    ClearLibraryCache();
    ClearDSPProtos();
    ClearBpmCache();
    Close();
    if (started_) sql::Close();
    explicit_bzero(cipherKey_.data(), cipherKey_.size());
}

void CDb::OnSqlMessage(std::int32_t level, const char* text, void*) {
    static const int kLevels[4] = {oxalcp::level_information, oxalcp::level_warning,
                                   oxalcp::level_error, oxalcp::level_debug};
    if (level < 0 || level > 3 || text == nullptr) return;
    if (oxalcp::CLog* log = util::GetLogger()) log->print(kLevels[level], "SQL", "%s", text);
}

void CDb::OnSqlError(std::uint32_t id, const char* what) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_fatal, "SQL", "error id[%d] what: %s", static_cast<int>(id),
                   what != nullptr ? what : "");
}

// ---- ciphers -----------------------------------------------------------------------

bool CDb::SetValueCipherKey(const void* bytes, std::size_t length) {
    explicit_bzero(cipherKey_.data(), cipherKey_.size());
    hasCipherKey_ = bytes != nullptr && length == cipherKey_.size();
    if (!hasCipherKey_) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_error, "DB", "value-cipher key refused: %zu bytes", length);
        return false;
    }
    std::memcpy(cipherKey_.data(), bytes, length);
    return true;
}

void CDb::CreateCiphers() {
    if (!hasCipherKey_) return;
    const std::string name = ValueCipherName();
    for (auto* slot : {&writeCipher_, &readCipher_}) {
        if (*slot) continue;
        *slot = std::make_unique<sql::QueryCipher>(name.c_str(), cipherKey_.data(), kCipherHalf,
                                                   cipherKey_.data() + kCipherHalf, kCipherHalf, 0);
        if (!(*slot)->IsValid()) slot->reset();
    }
    if (!valueCipher_) {
        valueCipher_ = std::make_unique<db::ValueCipher>(name, cipherKey_.data());
        if (!valueCipher_->IsValid()) valueCipher_.reset();
    }
}

// ---- open and close ----------------------------------------------------------------

std::string CDb::DatabasePath(const std::string& folder) {
    std::string path;
    util::JoinPath(path, folder, kDatabaseName, '/');
    return path;
}

std::string CDb::CopyPath(const std::string& folder) { return DatabasePath(folder) + kCopySuffix; }

void CDb::ReleaseConnection() {
    // Another connection's change marks say nothing of this one's.
    if (caches_) caches_->emptyTracksAt.reset();
    connection_.reset();
}

bool CDb::Open() {
    if (!started_) return false;
    CreateCiphers();
    bool restored = false;          // the copy was restored
    bool checkingCopy = false;      // the file at the path is the restored copy, not yet checked
    bool emptied = false;           // a start with an empty database was tried
    bool walCleared = false;        // the write-ahead files were moved aside
    bool fileRemoved = false;       // the file was moved aside after a failed connect
    bool fellBack = false;          // the library folder was reset to its default
    std::vector<std::string> kept;  // the damaged files moved aside, in order
    std::string folder = db::Host().GetLibraryFolder();
    for (;;) {
        const SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
        void* made = nullptr;
        if (sql::CreateInstance(&id, &made) != sql::result::ok || made == nullptr) return false;
        ovix::auto_deref_ptr<sql::IDevice> device(static_cast<sql::IDevice*>(made));
        if (device->Open("sqlite", 0) != sql::result::ok) return false;
        const std::string path = DatabasePath(folder);
        libraryFolder_ = folder;
        // An empty file where a library was (its safety copy holds one) is
        // damage, though SQLite would open it as a new database: the copy
        // would then be overwritten by that empty library at the next close.
        if (!restored && IsEmptyInPlaceOfLibrary(path)) {
            const std::string backup = db::MoveAside(path, true, NowSeconds());
            if (backup.empty()) {
                Log(oxalcp::level_error, "empty database not moved aside: %s", path.c_str());
                return false;
            }
            kept.push_back(backup);
            backupPath_ = backup;
            integrityMessage_ = "-/-";
            damageCheckText_ = kEmptyFileText;
            if (RestoreFromCopy(path)) {
                restored = checkingCopy = true;
                continue;
            }
        }
        sql::SConnectParams params{};
        params.database = path.c_str();
        params.text1_or_flags = sql::kConnectWritable | sql::kConnectCreate;

        if (device->Connect(&params, sizeof params) != sql::result::ok) {
            device.reset();
            checkingCopy = false;
            if (fellBack) return false;
            if (!fileRemoved && db::FileExists(path)) {
                const std::string backup = db::MoveAside(path, true, NowSeconds());
                if (!backup.empty()) {
                    kept.push_back(backup);
                    backupPath_ = backup;
                    integrityMessage_ = "-/-";
                    damageCheckText_ = integrityMessage_;
                    if (!restored) restored = checkingCopy = RestoreFromCopy(path);
                    fileRemoved = true;
                    fellBack = false;
                    continue;
                }
            }
            folder = db::Host().ResetLibraryFolder();
            libraryFolder_ = folder;
            fellBack = true;
            continue;
        }

        std::string error;
        std::int32_t code = 0;
        errno = 0;
        bool whole = CheckIntegrity(device.get(), error, true, &code);
        // Another program holding the file (a writer in exclusive mode, a
        // copy being taken) is waited for; its file is not damaged.
        if (!whole && db::ClassifyCheckFailure(code) == db::ECheckFailure::kHeldByAnother)
            whole = CheckOnceReleased(device.get(), error, code);
        if (whole) {
            if (caches_) caches_->emptyTracksAt.reset();
            connection_ = std::move(device);
            break;
        }
        const int cause = errno;
        device.reset();
        // A check the system refused to let write (its shared-memory file
        // past a file-size limit, a full disk) says nothing of the file: it
        // stays where it is, and so does its safety copy.
        if (cause == EFBIG || cause == ENOSPC) {
            Log(oxalcp::level_error, "database not checked, left as it is: %s",
                std::strerror(cause));
            return false;
        }
        // Only SQLite's word that the file is damaged moves it aside: a file
        // still held, or one that could not be read for another reason, stays
        // where it is with its write-ahead files and its safety copy, and the
        // player does not start on another library in its place.
        const db::ECheckFailure failure = db::ClassifyCheckFailure(code);
        if (failure != db::ECheckFailure::kDamaged) {
            const std::string why = OneLine(error);
            if (failure == db::ECheckFailure::kHeldByAnother) {
                LogLine(oxalcp::level_error,
                        "the library %s is held by another program (%s) and stayed so for %d s; "
                        "nothing was changed and the player does not start on another library",
                        path.c_str(), why.c_str(), kHeldWaitMs / 1000);
            } else {
                LogLine(oxalcp::level_error,
                        "the library %s could not be checked (%s); nothing was changed and the "
                        "player does not start on another library",
                        path.c_str(), why.c_str());
            }
            return false;
        }
        if (checkingCopy) {
            // The safety copy is damaged too: it is kept under its own name,
            // and the duplicate the restore made of it goes.
            checkingCopy = false;
            const std::string copy = path + kCopySuffix;
            const std::string backup = db::MoveAside(copy, true, NowSeconds());
            if (backup.empty()) {
                Log(oxalcp::level_error, "damaged safety copy not moved aside: %s", copy.c_str());
                return false;
            }
            kept.push_back(backup);
            for (const char* ending : {"", "-wal", "-shm"}) ::unlink((path + ending).c_str());
            if (emptied) return false;
            emptied = true;
            continue;
        }
        if (!walCleared && (db::FileExists(path + "-shm") || db::FileExists(path + "-wal"))) {
            // Whatever the move achieves, the next failure moves the file
            // together with what is left of its write-ahead files.
            db::MoveAside(path, false, NowSeconds());
            walCleared = true;
            continue;
        }
        const std::string backup = db::MoveAside(path, true, NowSeconds());
        if (backup.empty()) {
            Log(oxalcp::level_error, "damaged database not moved aside: %s", path.c_str());
            return false;
        }
        kept.push_back(backup);
        backupPath_ = backup;
        integrityMessage_ = error.empty() ? "-/-" : error;
        const size_t first = error.find_first_not_of('\n');
        damageCheckText_ = first == std::string::npos
                               ? "-/-"
                               : error.substr(first, error.find_last_not_of('\n') - first + 1);
        if (!restored && RestoreFromCopy(path)) {
            restored = checkingCopy = true;
            fellBack = false;
            continue;
        }
        if (emptied) return false;
        emptied = true;
    }
    // A copy that passed the check stands for the library: nothing was lost.
    const bool fromCopy = checkingCopy;
    if (fromCopy) {
        backupPath_.clear();
        integrityMessage_.clear();
    }
    if (!kept.empty()) TellDamage(kept, fromCopy);
    copyDue_ = true;

    sql::IDevice* connection = connection_.get();
    // A file without a page (a new library) holds nothing a rollback could
    // bring back: its switch to write-ahead logging writes the first page
    // without a rollback journal, which would cost three more syncs (the
    // journal, its folder, the journal again) before that one page.
    // Nor does it hold anything of the user's until its tables are made, so
    // the switch and the tables are written without syncs (three on a first
    // start's way to its answer: the first page, the write-ahead file and its
    // folder). Every later write runs under NORMAL as before, whose first
    // checkpoint syncs the write-ahead file and its folder before it writes a
    // page back: what the user writes is as durable as it was, and a crash
    // before that checkpoint leaves no library or one without tables, which
    // the next open makes again.
    const bool withoutPages = IsWithoutPages(connection);
    if (withoutPages) {
        sql::Execute(connection, "PRAGMA journal_mode = MEMORY");
        sql::Execute(connection, "PRAGMA synchronous = OFF");
    }
    SwitchToWriteAheadLog(connection);
    if (!withoutPages) sql::Execute(connection, "PRAGMA synchronous = NORMAL");
    VacuumIfRequested();
    bool created = false;
    CreateOrUpgradeSchema(created);
    if (withoutPages) sql::Execute(connection, "PRAGMA synchronous = NORMAL");
    if (created) {
        newDatabase_ = true;
        localization_->SetNewDatabase(true);
        db::Host().MarkNewDatabase();
        settingsUpgradePending_ = false;
        WriteIntegrityVersion();
    }
    CreateDefaultRadioList();
    if (!LoadLocalization(true)) return false;
    ApplyDataFixes();
    // Without any source every track is an orphan; a count that failed must
    // not pass for none, or the clean-up would purge the whole library.
    std::uint32_t sources = 0;
    if (CountSources(sources) && sources == 0) RemoveOrphans(true, 0);
    CheckTopLevelFolders();
    LoadDeviceUdn();
    RenewOlderValues();
    return true;
}

bool CDb::Close() {
    // The library folder's files the open handed to the background writer
    // are whole once the library is closed.
    util::WaitForBackgroundReplacements();
    ReleaseConnection();
    // Only a file that passed the check since the last copy replaces the copy.
    const bool copied = !copyDue_ || MakeCopy();
    copyDue_ = false;
    writeCipher_.reset();
    readCipher_.reset();
    valueCipher_.reset();
    return copied;
}

bool CDb::RestoreFromCopy(const std::string& path) {
    const std::string copy = path + kCopySuffix;
    return db::FileExists(copy) && db::CopyFileWhole(copy, path);
}

void CDb::TellDamage(const std::vector<std::string>& kept, bool fromCopy) {
    std::string files;
    for (const std::string& file : kept) {
        if (!files.empty()) files += ", ";
        files += file;
    }
    damageRestored_ = fromCopy;
    damagedFiles_ = kept;
    damageMessage_ = fromCopy ? "the library could not be read; it was restored from its safety "
                                "copy, the damaged file is kept as "
                              : "the library could not be read; a new one was started, the old "
                                "files are kept as ";
    damageMessage_ += files;
    Log(oxalcp::level_error, "%s", damageMessage_.c_str());
}

bool CDb::MakeCopy() {
    const std::string path = DatabasePath(libraryFolder_);
    errno = 0;
    if (db::CopyFileWhole(path, path + kCopySuffix)) return true;
    // The old copy stays as it was: the new one is written beside it.
    const int cause = errno;
    Log(oxalcp::level_error, "safety copy of the database not made: %s",
        cause != 0 ? std::strerror(cause) : "no system error given");
    return false;
}

bool CDb::CheckIntegrity(sql::IDevice* connection, std::string& error, bool quick,
                         std::int32_t* code) {
    return db::CheckDatabaseIntegrity(connection, error, quick, code);
}

bool CDb::CheckOnceReleased(sql::IDevice* connection, std::string& error, std::int32_t& code) {
    LogLine(oxalcp::level_warning, "the library is held by another program; waiting up to %d s",
            kHeldWaitMs / 1000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldWaitMs);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeldAskEveryMs));
        std::string answer;
        errno = 0;
        const bool whole = CheckIntegrity(connection, answer, true, &code);
        if (whole || db::ClassifyCheckFailure(code) != db::ECheckFailure::kHeldByAnother) {
            error = answer;
            if (whole)
                LogLine(oxalcp::level_information, "%s", "the other program let go of the library");
            return whole;
        }
        error = answer;
    }
    return false;
}

// ---- maintenance -------------------------------------------------------------------

void CDb::VacuumIfRequested() {
    sql::IDevice* connection = connection_.get();
    auto rows =
        sql::Select(connection, "SELECT * FROM settings WHERE name = 'EXECUTE_VACUUM_DB_ON_START'");
    if (!rows || rows->IsEmpty()) return;
    sql::Execute(connection, "VACUUM");
    sql::Execute(connection, "DELETE FROM settings WHERE name = 'EXECUTE_VACUUM_DB_ON_START'");
}

void CDb::RequestVacuum() {
    sql::IDevice* connection = connection_.get();
    auto rows =
        sql::Select(connection, "SELECT * FROM settings WHERE name = 'EXECUTE_VACUUM_DB_ON_START'");
    if (rows && !rows->IsEmpty()) return;
    sql::Execute(connection,
                 "INSERT INTO settings (name, version) VALUES ('EXECUTE_VACUUM_DB_ON_START', 1)");
}

void CDb::Optimize() { sql::Execute(connection_.get(), "PRAGMA optimize"); }

void CDb::CheckTopLevelFolders() {
    sql::IDevice* connection = connection_.get();
    auto rows = sql::Select(connection, "SELECT guid, path FROM plist_directory_top_level");
    if (rows) {
        for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next()) {
            const auto guid = static_cast<std::uint64_t>((*row)[0].AsInt64());
            if (!FolderExists(guid)) SetFolder(guid, guid, (*row)[1].GetText());
            // A top-level folder is never ignored.
            sql::Query unignore;
            unignore.Set("DELETE FROM plist_directory_ignore WHERE guid = ?").Bind(guid);
            sql::ExecuteQuery(connection, unignore);
        }
    }
    RemoveUnclaimedTopLevelFolders();
}

}  // namespace ovix::mp
