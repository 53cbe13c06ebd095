// The SQLite database kind.

#include "database_sqlite.h"

#include <cstring>
#include <mutex>

#include "module_services.h"
#include "oxalib/memory.h"
#include "oxalib/thread.h"
#include "result_impl.h"

namespace ovix::sql {

namespace {

// SQLite's memory from the foundation's pools, 8-byte aligned.
void* MemAlloc(int n) { return oxa::memory::aligned_allocate(static_cast<std::size_t>(n), 8); }
void MemFree(void* p) { oxa::memory::aligned_free(p); }
void* MemRealloc(void* p, int n) {
    return oxa::memory::aligned_reallocate(p, static_cast<std::size_t>(n), 8);
}
// The alignment given here is the same 8 that blocks are allocated and reallocated with; a null
// block has size 0.
int MemSize(void* p) {
    return p != nullptr ? static_cast<int>(oxa::memory::aligned_size(p, 8)) : 0;
}
// No rounding is promised to SQLite: a request for 13 bytes is reported as 13.
int MemRoundup(int n) { return n; }
int MemInit(void*) { return SQLITE_OK; }
void MemShutdown(void*) {}

std::mutex g_setup_lock;  // guards the one-time set-up below
// Set before the outcome is known, so a failed set-up is not tried again.
bool g_setup_done = false;
// The remembered outcome, which each later call of EnsureSqliteReady returns.
bool g_setup_ok = false;

// Column kinds from SQLite's column types.
std::uint16_t KindOf(int sqlite_type) {
    // Text and blob values share one kind, so a reader of the result cannot tell them apart by it.
    switch (sqlite_type) {
        case SQLITE_INTEGER:
            return kKindInteger;
        case SQLITE_FLOAT:
            return kKindReal;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return kKindText;
        case SQLITE_NULL:
            return kKindNull;
        default:
            return kKindUnknown;
    }
}

// One step, repeated while SQLite answers busy or locked.
int StepWithRetry(sqlite3_stmt* s) {
    // At most kBusyRetries + 1 steps are made, with a sleep before each repeat. The callers hold
    // the database lock meanwhile, so other users of this database wait too. The last code is
    // returned, which may still be busy or locked.
    int rc = sqlite3_step(s);
    for (int i = 0; i < DatabaseSQLite::kBusyRetries && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
         ++i) {
        oxa::threads::sleep(DatabaseSQLite::kBusySleepMs);
        rc = sqlite3_step(s);
    }
    return rc;
}

// Binds by position: three values go to parameters 1, 2 and 3, since SQLite counts from 1. The
// counts must match exactly, otherwise SQLITE_RANGE comes back before anything is bound. The first
// failing bind ends the loop with its code.
int BindValues(sqlite3_stmt* s, const std::vector<BoundValue>& values) {
    if (sqlite3_bind_parameter_count(s) != static_cast<int>(values.size())) return SQLITE_RANGE;
    int index = 1;
    for (const auto& v : values) {
        int rc = SQLITE_OK;
        switch (v.type) {
            case BoundValue::kInt64:
                rc = sqlite3_bind_int64(s, index, v.integer);
                break;
            case BoundValue::kFloat:
                rc = sqlite3_bind_double(s, index, static_cast<double>(v.real));
                break;
            case BoundValue::kText:
                // SQLITE_STATIC means SQLite keeps the pointer and copies nothing, so the bound
                // value must stay alive and unchanged while the statement uses it. Recycle clears
                // the bindings before a statement is kept for later.
                rc = sqlite3_bind_text64(s, index, v.text.data(), v.text.size(), SQLITE_STATIC,
                                         SQLITE_UTF8);
                break;
            case BoundValue::kBlob:
                rc = sqlite3_bind_blob64(s, index, v.text.data(), v.text.size(), SQLITE_STATIC);
                break;
            case BoundValue::kNull:
                rc = sqlite3_bind_null(s, index);
                break;
        }
        if (rc != SQLITE_OK) return rc;
        ++index;
    }
    return SQLITE_OK;
}

// Reads up to the closing NUL, so it suits only text given without a length. A tail of "; "
// passes; "; SELECT 1" fails at the S. An SQL comment after the statement fails as well.
bool OnlySeparatorsLeft(const char* tail) {
    if (tail == nullptr) return true;
    for (; *tail != 0; ++tail)
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r')
            return false;
    return true;
}

}  // namespace

// Does the process-wide set-up once and answers every later call from the stored outcome. The
// sqlite3_config calls have to come before sqlite3_initialize, because SQLite refuses them
// afterwards.
bool EnsureSqliteReady() {
    std::lock_guard<std::mutex> hold(g_setup_lock);
    if (g_setup_done) return g_setup_ok;
    g_setup_done = true;
    static const sqlite3_mem_methods methods = {MemAlloc,   MemFree, MemRealloc,  MemSize,
                                                MemRoundup, MemInit, MemShutdown, nullptr};
    // Both fail when another user of the process initialised SQLite first; it then keeps
    // that user's configuration, which works as well.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK)
        module::Log(1, "SQLite was set up before this layer: its own allocator stays");
    // In this mode SQLite does not guard a connection against use by two threads at once; the
    // database lock, held around the work on the handle, does that.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    // Nothing reads SQLite's memory figures; keeping them would take a lock
    // and a size look-up at every allocation and free.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const int rc = sqlite3_initialize();
    g_setup_ok = rc == SQLITE_OK;
    if (!g_setup_ok) {
        module::Log(2, "SQLite could not be initialised: %d", rc);
        return false;
    }
    const std::string temp = module::TempFolder();
    // A folder already set by someone else is kept. The string is made with sqlite3_mprintf
    // because SQLite expects this variable to hold memory from its own allocator, and so it comes
    // after initialisation.
    if (!temp.empty() && sqlite3_temp_directory == nullptr)
        sqlite3_temp_directory = sqlite3_mprintf("%s", temp.c_str());
    return true;
}

DatabaseSQLite::DatabaseSQLite(std::uint32_t option_bits, bool companion)
    : IDatabase(kSQLite, option_bits, companion) {
    // A constructor has no return value, so a failed set-up is recorded as the ready state.
    SetReady(EnsureSqliteReady());
}

DatabaseSQLite::~DatabaseSQLite() {
    // The device closes the database before deleting it; a database deleted open (a
    // companion whose parent failed to link it) still lets its connection go.
    StopWorker();
    // Prepared statements belong to the connection, so the cached ones are finalised before it
    // closes.
    cache_.clear();
    handle_.reset();
}

// SQLite's message describes the latest failed call on the connection, so call this before another
// call on the handle replaces it.
void DatabaseSQLite::SetErrorFromHandle(int rc) {
    const char* message = handle_ ? sqlite3_errmsg(handle_.get()) : nullptr;
    SetLastError(rc, message);
}

// With async wanted, opening takes two rounds. The main database opens its own connection, then
// creates a companion and calls Open on it with the same path and flags; that inner call takes the
// other branch and starts the worker. So async statements run over a second connection.
bool DatabaseSQLite::Open(const char* path, int flags) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (path == nullptr || handle_) return false;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path, &raw, flags, nullptr);
    // sqlite3_open_v2 usually gives a handle even when it fails; taking ownership before the check
    // closes it on the early return.
    SqliteHandle opened(raw);
    if (rc != SQLITE_OK) return false;
    handle_ = std::move(opened);
    SetOpen(true);
    if (IsAsyncWanted()) {
        if (!IsCompanion()) {
            auto companion = std::make_unique<DatabaseSQLite>(GetOptionBits(), true);
            // Must come before the companion's Open, which starts the worker only if async is
            // wanted there.
            companion->EnableAsync();
            CopyOptionsTo(*companion);
            // Ownership moves to this database on the next line; the plain pointer is kept to open
            // the companion afterwards.
            DatabaseSQLite* c = companion.get();
            SetCompanion(std::move(companion));
            if (!c->Open(path, flags)) {
                // A companion that cannot open does not fail the main database: it stays open, and
                // async requests then run directly in Execute.
                SetCompanion(nullptr);
                ClearAsyncWanted();
            }
        } else {
            StartWorker();
        }
    }
    return GetOpenFlag();
}

namespace {
// A length of 0 means the text ends at its NUL.
std::string_view TextOf(const Statement& s) {
    return std::string_view(s.text, s.length != 0 ? s.length : std::strlen(s.text));
}
}  // namespace

// Looks for the same text, newest entry first, and removes the entry, so the statement has one
// user at a time. A nested call with the same text prepares its own. A caller that does not give
// it back through Recycle finalises it.
SqliteStatement DatabaseSQLite::TakeCached(const Statement& s) {
    const std::string_view text = TextOf(s);
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (it->text != text) continue;
        SqliteStatement st = std::move(it->statement);
        // Keeps the string's buffer for Recycle, which fills it again instead of allocating a new
        // one.
        spare_text_ = std::move(it->text);
        // Turns the reverse iterator into a forward one for the same element: with three entries
        // and a match on the last, it.base() is the end, and next(it).base() is the third entry.
        cache_.erase(std::next(it).base());
        return st;
    }
    return SqliteStatement();
}

// Puts a successfully finished statement back for reuse. Only statements with bound values are
// kept; others are finalised when st goes out of scope.
void DatabaseSQLite::Recycle(const Statement& s, SqliteStatement st) {
    if (!st || !s.HasValues()) return;
    // The reset has to come before new values can be bound, and it ends the statement's hold on
    // the database. Clearing the bindings then drops the pointers into the caller's values.
    sqlite3_reset(st.get());
    sqlite3_clear_bindings(st.get());
    // The front entry is the one unused for longest, since a hit is taken out and later added at
    // the back.
    if (cache_.size() >= kCacheSize) cache_.erase(cache_.begin());
    std::string text = std::move(spare_text_);
    text.assign(TextOf(s));
    cache_.push_back(Cached{std::move(text), std::move(st)});
}

// Returns true with an empty statement when the text holds none, and each caller decides what that
// means. False means an error was stored and out is empty. With single set, a statement with
// values may be followed only by separators.
bool DatabaseSQLite::Prepare(const Statement& s, SqliteStatement& out, bool single) {
    if (s.HasValues()) {
        // A cached statement was checked when it was first prepared; only its values change.
        out = TakeCached(s);
        if (out) {
            const int rc = BindValues(out.get(), *s.values);
            if (rc == SQLITE_OK) return true;
            SetLastError(rc, "the bound values do not match the statement's parameters");
            out.reset();
            return false;
        }
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int length = s.length != 0 ? static_cast<int>(s.length) : -1;
    // Compiles just the first statement of the text; tail then points behind it.
    int rc = sqlite3_prepare_v2(handle_.get(), s.text, length, &raw, &tail);
    out.reset(raw);
    if (rc != SQLITE_OK) {
        SetErrorFromHandle(rc);
        return false;
    }
    if (!out) return true;
    if (s.HasValues()) {
        if (single && s.length != 0) {
            // The tail pointer lies inside the given text; only separators may follow.
            const char* end = s.text + s.length;
            // The loop is bounded by the given length, not by a NUL. For "DELETE FROM t WHERE
            // a=?;" with length 24 the tail equals end and nothing is checked; a following "
            // SELECT 1" is refused at its S.
            for (const char* p = tail; p != nullptr && p < end; ++p)
                if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
                    SetLastError(SQLITE_MISUSE, "a statement with bound values must stand alone");
                    out.reset();
                    return false;
                }
        } else if (single && !OnlySeparatorsLeft(tail)) {
            SetLastError(SQLITE_MISUSE, "a statement with bound values must stand alone");
            out.reset();
            return false;
        }
        rc = BindValues(out.get(), *s.values);
        if (rc != SQLITE_OK) {
            if (rc == SQLITE_RANGE)
                SetLastError(rc, "the bound values do not match the statement's parameters");
            else
                SetErrorFromHandle(rc);
            out.reset();
            return false;
        }
    } else if (sqlite3_bind_parameter_count(out.get()) != 0) {
        // SQLite would run unbound parameters as NULL, so such a statement is refused here.
        SetLastError(SQLITE_RANGE, "the statement has parameters but no bound values");
        out.reset();
        return false;
    }
    return true;
}

bool DatabaseSQLite::Execute(const Statement& s, bool async) {
    if (s.text == nullptr || !GetOpenFlag()) return false;
    if (async) {
        // The main database passes async work to its companion, whose own Execute queues it. True
        // then means queued, not yet run. Without a companion the statement runs below at once.
        if (IDatabase* c = GetCompanion()) return c->Execute(s, true);
        if (IsCompanion()) {
            ExecuteAsync(s);
            return true;
        }
    }
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    // Checked again under the lock, as Close may have run since the first test.
    if (!handle_) return false;
    if (CheckExecMark(s.text, s.length)) return true;
    if (!s.HasValues()) {
        // Plain statement text from the program itself; every statement in it runs.
        std::string copy;
        const char* text = s.text;
        // sqlite3_exec takes no length and reads to a NUL. "BEGIN;COMMIT" with length 6 has a C at
        // index 6, so "BEGIN;" is copied out first.
        if (s.length != 0 && s.text[s.length] != 0) {
            copy.assign(s.text, s.length);
            text = copy.c_str();
        }
        char* message = nullptr;
        const int rc = sqlite3_exec(handle_.get(), text, nullptr, nullptr, &message);
        if (rc == SQLITE_OK) return true;
        SetLastError(rc, message != nullptr ? message : "");
        sqlite3_free(message);
        return false;
    }
    SqliteStatement st;
    if (!Prepare(s, st, true)) return false;
    if (!st) return true;
    int rc;
    // Rows, such as those of a RETURNING clause, are dropped; stepping on to the end completes the
    // statement.
    while ((rc = StepWithRetry(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        SetErrorFromHandle(rc);
        return false;
    }
    Recycle(s, std::move(st));
    return true;
}

bool DatabaseSQLite::SelectStore(const Statement& s, Result* result) {
    if (s.text == nullptr || result == nullptr) return false;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (!handle_ || !GetOpenFlag()) return false;
    SqliteStatement st;
    if (!Prepare(s, st, false)) return false;
    if (!st) return false;  // an empty statement
    const int columns = sqlite3_column_count(st.get());
    if (columns == 0) {
        // A statement without result columns (an UPDATE, say) runs once.
        const int rc = StepWithRetry(st.get());
        // Success with no columns: the result is never initialised.
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        SetErrorFromHandle(rc);
        return false;
    }
    result->Init(0, static_cast<std::uint32_t>(columns));
    auto& cols = result->Columns();
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(st.get(), i);
        if (name != nullptr) cols[i].name.assign(name, std::strlen(name));
        cols[i].kind = KindOf(sqlite3_column_type(st.get(), i));
    }
    int rc;
    while ((rc = StepWithRetry(st.get())) == SQLITE_ROW) {
        Row* row = result->AppendRow();
        for (int i = 0; i < columns; ++i) {
            Field& f = row->FieldAt(static_cast<std::uint32_t>(i));
            f.SetKind(static_cast<std::uint16_t>(cols[i].kind));
            // Ask for the text before the byte count: the first call may convert the value, and
            // the count then fits the converted text. The bytes are copied because the next step
            // invalidates them. An SQL NULL gives a null pointer and leaves the field without
            // data.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), i));
            if (text != nullptr)
                f.SetCopy(text, static_cast<std::uint32_t>(sqlite3_column_bytes(st.get(), i)));
        }
    }
    if (rc == SQLITE_DONE) return true;
    // Rows read before the failure stay in the result.
    SetErrorFromHandle(rc);
    return false;
}

// Calls row once for each result row, with the database lock held. The array is reused, so its
// values must be copied to outlive the call. SQLite converts other types: a row of 7 and NULL
// arrives as 7 and 0.
bool DatabaseSQLite::SelectIntegers(
    const Statement& s, const std::function<void(const std::int64_t*, std::uint32_t)>& row) {
    if (s.text == nullptr) return false;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (!handle_ || !GetOpenFlag()) return false;
    SqliteStatement st;
    if (!Prepare(s, st, true)) return false;
    if (!st) {
        SetLastError(SQLITE_MISUSE, "empty statement");
        return false;
    }
    const int columns = sqlite3_column_count(st.get());
    std::vector<std::int64_t> values(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = StepWithRetry(st.get())) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) values[i] = sqlite3_column_int64(st.get(), i);
        row(values.data(), static_cast<std::uint32_t>(columns));
    }
    if (rc != SQLITE_DONE) {
        SetErrorFromHandle(rc);
        return false;
    }
    Recycle(s, std::move(st));
    return true;
}

bool DatabaseSQLite::SelectUse(const Statement& s, ResultUse* result) {
    if (s.text == nullptr || result == nullptr) return false;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (!handle_ || !GetOpenFlag()) return false;
    SqliteStatement st;  // finalised, when not handed over, before the lock goes
    if (!Prepare(s, st, false)) return false;
    if (!st) {
        SetLastError(SQLITE_MISUSE, "empty statement");
        return false;
    }
    // One step: its row, if any, is handed to the first fetch, so a statement with side
    // effects (INSERT ... RETURNING) runs exactly once.
    const int rc = StepWithRetry(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        SetErrorFromHandle(rc);
        return false;
    }
    const int columns = sqlite3_column_count(st.get());
    if (columns == 0) return true;  // it ran; the result stays inactive
    result->SetFirstStep(rc == SQLITE_ROW ? ResultUse::kRowReady : ResultUse::kFinished);
    // The result takes the statement and one hold of the database lock, which it gives back
    // when it is freed.
    Lock().lock();
    // When this method returns, its own hold goes and the extra one keeps other threads off the
    // connection during the fetches. A recursive mutex must be unlocked by the thread that locked
    // it, so the result has to be freed on the thread that made it.
    if (!result->Init(this, st.release(), static_cast<std::uint32_t>(columns), rc == SQLITE_ROW))
        result->Free(false);
    return true;
}

// Kinds come from the row the statement stands on at this call, and FetchRow gives them to the
// fields of each row it reads.
bool DatabaseSQLite::ReadColumns(ResultUse* result) {
    auto* st = static_cast<sqlite3_stmt*>(result->GetStatement());
    auto& cols = result->Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const char* name = sqlite3_column_name(st, static_cast<int>(i));
        if (name != nullptr) cols[i].name.assign(name, std::strlen(name));
        cols[i].kind = KindOf(sqlite3_column_type(st, static_cast<int>(i)));
    }
    return true;
}

// With two rows, SelectUse has already stepped to the first: fetch one takes it without stepping,
// fetch two steps to the second, and fetch three steps to the end and returns false.
bool DatabaseSQLite::FetchRow(ResultUse* result) {
    auto* st = static_cast<sqlite3_stmt*>(result->GetStatement());
    if (st == nullptr) return false;
    switch (result->GetFirstStep()) {
        case ResultUse::kRowReady:
            result->SetFirstStep(ResultUse::kNeedStep);
            break;
        case ResultUse::kFinished:
            return false;
        case ResultUse::kNeedStep: {
            const int rc = StepWithRetry(st);
            if (rc != SQLITE_ROW) {
                // False covers both the end of the rows and a failure; only a failure changes the
                // last error.
                if (rc != SQLITE_DONE) SetErrorFromHandle(rc);
                return false;
            }
            break;
        }
    }
    result->Advance();
    Row& row = result->CurrentRow();
    row.SetHasData(true);
    const auto count = static_cast<std::uint32_t>(result->Columns().size());
    row.Resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Field& f = row.FieldAt(i);
        f.SetKind(static_cast<std::uint16_t>(result->Columns()[i].kind));
        // The bytes after the text: a value may hold NULs.
        const auto* text =
            reinterpret_cast<const char*>(sqlite3_column_text(st, static_cast<int>(i)));
        // The field points into SQLite's memory, which is valid until the next step or until the
        // statement is finalised. Copy a value that must outlive the next fetch.
        f.SetBorrowed(text,
                      static_cast<std::uint32_t>(sqlite3_column_bytes(st, static_cast<int>(i))));
    }
    return true;
}

void DatabaseSQLite::FinishUse(ResultUse* result) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    // Declared after the lock guard, so it is destroyed first and the statement is finalised under
    // the lock. The extra hold taken in SelectUse is not given back here.
    SqliteStatement st(static_cast<sqlite3_stmt*>(result->GetStatement()));
    result->SetStatement(nullptr);
}

void DatabaseSQLite::Close() {
    if (IDatabase* c = GetCompanion()) c->Close();
    // Done before taking the lock: a statement running on the worker needs that same lock, so
    // waiting for it with the lock held could block forever.
    StopWorker();
    Flush();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    cache_.clear();
    handle_.reset();
    SetOpen(false);
}

}  // namespace ovix::sql
