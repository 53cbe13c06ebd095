// The database device and the statement entry points.

#include "device.h"

#include "database_proxy.h"
#include "database_sqlite.h"
#include "module_services.h"
#include "named_transaction.h"
#include "oxalib/text.h"
#include "result_impl.h"

namespace ovix::sql {

// ---- CDevice -------------------------------------------------------------------------------

CDevice::~CDevice() {
    // Close is called while the object is still whole, so the virtual call reaches the concrete
    // database class before reset deletes it.
    if (db_) {
        db_->Close();
        db_.reset();
    }
}

// Type names are matched without regard to case. A known name replaces the current database, and
// an unknown one leaves db_ as it was, so the result then depends on whether an earlier Open left
// a ready database. Nothing is connected here; that is the job of Connect.
std::uint32_t CDevice::Open(const char* type_name, std::uint32_t option_bits) {
    if (type_name == nullptr) return result::bad_argument;
    if (oxa::strings::equals_nocase(type_name, "sqlite")) {
        // The old database is closed first because the assignment below constructs the new object
        // before it destroys the old one.
        if (db_) db_->Close();
        db_ = std::make_unique<DatabaseSQLite>(option_bits, false);
    } else if (oxa::strings::equals_nocase(type_name, "proxy")) {
        if (db_) db_->Close();
        db_ = std::make_unique<DatabaseProxy>(option_bits, false);
    }
    if (!db_) return result::not_ready;
    // A database that did not become ready is dropped at once, so later calls see no database
    // instead of a half-made one.
    if (!db_->IsReady()) {
        db_.reset();
        return result::not_ready;
    }
    return result::ok;
}

// The kind decides how value is read: 0 takes it as a pointer to a zero-terminated name, 1 as a
// flag where anything but 0 means on, 2 as a number cut to 32 bits. Each setting is repeated on
// the companion, when there is one, so that both connections agree. Needs a database from Open,
// but not a connection.
std::uint32_t CDevice::SetOption(std::uint32_t kind, std::uintptr_t value) {
    if (!db_) return result::no_database;
    switch (kind) {
        case 0: {
            const auto* name = reinterpret_cast<const char*>(value);
            if (name == nullptr) return result::bad_argument;
            db_->SetName(name);
            if (IDatabase* c = db_->GetCompanion()) c->SetName(name);
            return result::ok;
        }
        case 1:
            db_->SetFlagOption(value != 0);
            if (IDatabase* c = db_->GetCompanion()) c->SetFlagOption(value != 0);
            return result::ok;
        case 2:
            db_->SetIntOption(static_cast<std::int32_t>(value));
            if (IDatabase* c = db_->GetCompanion())
                c->SetIntOption(static_cast<std::int32_t>(value));
            return result::ok;
        default:
            return result::bad_argument;
    }
}

// The caller's size must equal sizeof(SConnectParams) exactly, which catches a caller built
// against a different layout before any field is read.
std::uint32_t CDevice::Connect(const SConnectParams* params, std::uint32_t size) {
    if (!db_) return result::no_database;
    if (params == nullptr || size != sizeof(SConnectParams)) return result::bad_argument;
    if (!db_->IsReady()) return result::not_ready;
    // A second Connect on an open database succeeds without looking at the parameters, so it
    // cannot switch to another file or server.
    if (db_->IsOpen()) return result::ok;
    if (db_->GetKind() == IDatabase::kSQLite) {
        if (params->database == nullptr || params->database[0] == 0) return result::bad_argument;
        // For SQLite the field carries two byte-wide switches: the lowest byte chooses read-write
        // over read-only, the next one adds creation. For example 0x0001 opens an existing file
        // for writing, 0x0101 also creates it when absent, and 0 opens it read-only. Higher bits
        // are ignored.
        const std::uint64_t flags = params->text1_or_flags;
        int open_flags =
            (flags & 0xFF) != 0 ? DatabaseSQLite::kReadWrite : DatabaseSQLite::kReadOnly;
        if (((flags >> 8) & 0xFF) != 0) open_flags |= DatabaseSQLite::kCreate;
        return static_cast<DatabaseSQLite*>(db_.get())->Open(params->database, open_flags)
                   ? result::ok
                   : result::failed;
    }
    if (db_->GetKind() == IDatabase::kProxy) {
        // The proxy needs the name of a real backend, so a missing name or the proxy's own name is
        // refused.
        if (params->backend == nullptr || oxa::strings::equals_nocase(params->backend, "proxy"))
            return result::bad_argument;
        return static_cast<DatabaseProxy*>(db_.get())->Connect(*params, false) ? result::ok
                                                                               : result::failed;
    }
    return result::not_ready;
}

// The database and its companion are flushed only when the kOptionNoWorker bit is set. Without it
// the call does nothing and still gives ok, so ok is no proof that pending writes were carried
// out.
std::uint32_t CDevice::Flush() {
    if (!IsConnected()) return result::not_ready;
    if ((db_->GetOptionBits() & IDatabase::kOptionNoWorker) != 0) {
        db_->Flush();
        if (IDatabase* c = db_->GetCompanion()) c->Flush();
    }
    return result::ok;
}

std::uint32_t CDevice::Ping() {
    if (!IsConnected()) return result::not_ready;
    // KeepAlive reports trouble with a nonzero value.
    return db_->KeepAlive() != 0 ? result::database_problem : result::ok;
}

bool CDevice::IsConnected() { return db_ && db_->IsReady() && db_->IsOpen(); }

// ---- statements ----------------------------------------------------------------------------

namespace {

void CopyError(IDatabase* db, std::int32_t* code, CString* error) {
    if (db != nullptr) db->GetLastError(code, error);
}

// Shared path of the Execute functions. The code is zeroed first, so false with code 0 can mean
// that there was no database or no text, cases where no error is copied.
bool Run(IDevice* device, const Statement& s, bool async, std::int32_t* code, CString* error) {
    if (code != nullptr) *code = 0;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr || s.text == nullptr) return false;
    // Static transactions are looked up by thread, so collecting on one thread does not divert
    // statements that another thread runs on the same device.
    StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
    if (t.GetState() == StaticTransaction::kCollecting) {
        // While collecting, the statement is only handed to the transaction and true is returned.
        // The caller learns nothing here about whether it will succeed.
        t.Add(s);
        return true;
    }
    // An asynchronous request without a companion falls back to a synchronous one.
    if (db->Execute(s, async && db->GetCompanion() != nullptr)) return true;
    CopyError(db, code, error);
    return false;
}

// Shared path of the stored and row-by-row selects; the member pointer picks which one runs.
// Selects do not consult the static transaction, so they go to the database even while this thread
// is collecting.
template <class R, class I>
ResultAutoPtrT<I> RunSelect(IDevice* device, const Statement& s, std::int32_t* code, CString* error,
                            bool (IDatabase::*select)(const Statement&, R*)) {
    if (code != nullptr) *code = 0;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr) return ResultAutoPtrT<I>();
    auto* r = new (std::nothrow) R();
    if (r == nullptr) return ResultAutoPtrT<I>();
    // A failed select still returns its result object, so callers must check the code and not just
    // the pointer. An empty pointer comes back only without a database or when the allocation
    // fails.
    if (s.text == nullptr || !(db->*select)(s, r)) CopyError(db, code, error);
    return ResultAutoPtrT<I>(r);
}

ResultAutoPtrT<IResult> RunAuto(IDevice* device, const Statement& s, std::int32_t* code,
                                CString* error) {
    if (code != nullptr) *code = 0;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr) return ResultAutoPtrT<IResult>();
    // The database itself chooses and makes the result object. Unlike in RunSelect, a failure here
    // gives an empty pointer.
    IResult* r = db->MakeAutoResult(s);
    if (r == nullptr) CopyError(db, code, error);
    return ResultAutoPtrT<IResult>(r);
}

}  // namespace

bool Execute(IDevice* device, const char* text, bool async, std::int32_t* code, CString* error) {
    return Run(device, Statement{text, 0, nullptr}, async, code, error);
}

bool ExecuteQuery(IDevice* device, const Query& query, bool async, std::int32_t* code,
                  CString* error) {
    return Run(device, Statement::Of(query), async, code, error);
}

// Overload for a query the caller gives up: while collecting it is moved into the transaction.
// Otherwise it is not moved from and runs just as the const overload would.
bool ExecuteQuery(IDevice* device, Query&& query, bool async, std::int32_t* code, CString* error) {
    IDatabase* db = DatabaseOf(device);
    if (db != nullptr && query.GetText() != nullptr) {
        StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
        if (t.GetState() == StaticTransaction::kCollecting) {
            // This path bypasses Run, so the code has to be zeroed here as well.
            if (code != nullptr) *code = 0;
            t.Add(std::move(query));
            return true;
        }
    }
    return Run(device, Statement::Of(query), async, code, error);
}

ResultAutoPtrT<IResultStore> Select(IDevice* device, const char* text, std::int32_t* code,
                                    CString* error) {
    return RunSelect<Result, IResultStore>(device, Statement{text, 0, nullptr}, code, error,
                                           &IDatabase::SelectStore);
}
ResultAutoPtrT<IResultStore> SelectQuery(IDevice* device, const Query& query, std::int32_t* code,
                                         CString* error) {
    return RunSelect<Result, IResultStore>(device, Statement::Of(query), code, error,
                                           &IDatabase::SelectStore);
}
ResultAutoPtrT<IResultUse> SelectUse(IDevice* device, const char* text, std::int32_t* code,
                                     CString* error) {
    return RunSelect<ResultUse, IResultUse>(device, Statement{text, 0, nullptr}, code, error,
                                            &IDatabase::SelectUse);
}
ResultAutoPtrT<IResultUse> SelectUseQuery(IDevice* device, const Query& query, std::int32_t* code,
                                          CString* error) {
    return RunSelect<ResultUse, IResultUse>(device, Statement::Of(query), code, error,
                                            &IDatabase::SelectUse);
}
// Hands rows to the callback as integers, with no result object for the caller to hold.
bool SelectIntegers(IDevice* device, const Query& query, const IntegerRow& row, std::int32_t* code,
                    CString* error) {
    if (code != nullptr) *code = 0;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr) return false;
    const Statement s = Statement::Of(query);
    if (s.text != nullptr && db->SelectIntegers(s, row)) return true;
    CopyError(db, code, error);
    return false;
}

ResultAutoPtrT<IResult> SelectAuto(IDevice* device, const char* text, std::int32_t* code,
                                   CString* error) {
    return RunAuto(device, Statement{text, 0, nullptr}, code, error);
}
ResultAutoPtrT<IResult> SelectAutoQuery(IDevice* device, const Query& query, std::int32_t* code,
                                        CString* error) {
    return RunAuto(device, Statement::Of(query), code, error);
}

std::uint32_t BeginStaticTransaction(IDevice* device) {
    if (device == nullptr) return result::bad_argument;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr) return result::no_database;
    StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
    // A refused Begin also resets this thread's transaction, so statements gathered under an outer
    // Begin should not be counted on after a failure.
    if (!t.Begin()) {
        t.Reset();
        return result::failed;
    }
    return result::ok;
}

std::uint32_t EndStaticTransaction(IDevice* device, bool async) {
    if (device == nullptr) return result::bad_argument;
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr) return result::no_database;
    StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
    // End returns the remaining nesting depth: negative is a failure, 0 means the outermost level
    // has ended and the object is reset for reuse, and a positive depth leaves the transaction in
    // place and still gives ok.
    const std::int32_t depth = t.End(async);
    if (depth < 0) return result::failed;
    if (depth == 0) t.Reset();
    return result::ok;
}

// Gives 0 without a device or database.
std::uint64_t StaticTransactionSerial(IDevice* device) {
    IDatabase* db = device != nullptr ? DatabaseOf(device) : nullptr;
    if (db == nullptr) return 0;
    return db->GetStaticTransaction(CurrentThreadId()).GetSerial();
}

std::size_t StaticTransactionCollected(IDevice* device) {
    IDatabase* db = device != nullptr ? DatabaseOf(device) : nullptr;
    if (db == nullptr) return 0;
    return db->GetStaticTransaction(CurrentThreadId()).GetCollected();
}

bool AbandonStaticTransaction(IDevice* device) {
    IDatabase* db = device != nullptr ? DatabaseOf(device) : nullptr;
    if (db == nullptr) return false;
    StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
    // Outside collecting there is nothing to abandon, and false tells the caller so.
    if (t.GetState() != StaticTransaction::kCollecting) return false;
    t.Abandon();
    return true;
}

bool CollectLater(IDevice* device, LaterStatements make) {
    IDatabase* db = device != nullptr ? DatabaseOf(device) : nullptr;
    if (db == nullptr) return false;
    StaticTransaction& t = db->GetStaticTransaction(CurrentThreadId());
    // On false the maker has been neither stored nor called, so the caller still has to produce
    // and run those statements.
    if (t.GetState() != StaticTransaction::kCollecting) return false;
    t.AddLater(std::move(make));
    return true;
}

ovix::auto_deref_ptr<INamedTransaction> BeginNamedTransaction(IDevice* device, const char* name,
                                                              bool async, bool commit_on_release) {
    IDatabase* db = DatabaseOf(device);
    if (db == nullptr || name == nullptr) return ovix::auto_deref_ptr<INamedTransaction>();
    auto* t = new (std::nothrow) NamedTransaction(db, name, async, commit_on_release);
    if (t == nullptr) return ovix::auto_deref_ptr<INamedTransaction>();
    // Begin fails when the name cannot be registered. The object is reference counted, so it is
    // given up through Release and not deleted directly; never having opened, it commits nothing
    // on the way out.
    if (!t->Begin()) {
        t->Release();
        return ovix::auto_deref_ptr<INamedTransaction>();
    }
    return ovix::auto_deref_ptr<INamedTransaction>(t);
}

// Only queues the text; ok means it was accepted, not executed. An SQL error shows up as a failed
// CommitNamedTransaction. The cast requires a transaction made by BeginNamedTransaction.
std::uint32_t ExecuteInTransaction(INamedTransaction* transaction, const char* text) {
    if (transaction == nullptr || text == nullptr || text[0] == 0) return result::bad_argument;
    static_cast<NamedTransaction*>(transaction)->Add(Statement{text, 0, nullptr});
    return result::ok;
}

std::uint32_t ExecuteInTransaction(INamedTransaction* transaction, const Query& query) {
    if (transaction == nullptr || query.IsEmpty() || query.GetLength() == 0)
        return result::bad_argument;
    static_cast<NamedTransaction*>(transaction)->Add(Statement::Of(query));
    return result::ok;
}

std::uint32_t CommitNamedTransaction(INamedTransaction* transaction) {
    if (transaction == nullptr) return result::bad_argument;
    // Also gives failed when the transaction is not open, for example on a second commit.
    return static_cast<NamedTransaction*>(transaction)->Commit() ? result::ok : result::failed;
}

}  // namespace ovix::sql
