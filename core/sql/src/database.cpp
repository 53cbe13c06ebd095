// The common base of the database kinds.

#include "database.h"

#include <atomic>
#include <cstring>

#include "oxalib/format.h"
#include "result_impl.h"

namespace ovix::sql {

namespace {
std::atomic<std::int32_t> g_live_databases{0};
// Numbers start at 1, so the 0 in an unused thread cache matches no database.
std::atomic<std::uint64_t> g_next_instance{1};
constexpr char kExecMark[] = "SQLPP_EXEC_MARK:";
// The mark's length without its terminating NUL; it must follow any change of kExecMark.
constexpr std::uint32_t kExecMarkLength = 16;
}  // namespace

std::uint64_t CurrentThreadId() noexcept {
    return static_cast<std::uint64_t>(oxa::threads::current());
}

// Copies text and values, so a queued statement outlives the caller's buffers. Length 0 means the
// text ends at its first NUL; a null text leaves an empty one.
OwnedStatement::OwnedStatement(const Statement& s) {
    if (s.text != nullptr) text.assign(s.text, s.length != 0 ? s.length : std::strlen(s.text));
    if (s.values != nullptr) values = *s.values;
}

// ---- worker --------------------------------------------------------------------------------

class IDatabase::Worker final : public oxa::threads::thread_func {
public:
    explicit Worker(IDatabase* db) noexcept : db_(db) {}
    std::uint32_t run() override {
        while (sleep_unless_stopped(0)) {
            db_->Flush();
            // The producer raises the count under the same lock before it wakes the worker,
            // so a statement queued while the worker decides to pause is never left behind.
            oxa::threads::unique_lock<oxa::threads::spin_lock> hold(db_->pending_lock_);
            if (db_->pending_ == 0) pause();
        }
        return 0;
    }

private:
    IDatabase* db_;
};

// ---- IDatabase -----------------------------------------------------------------------------

IDatabase::IDatabase(Kind kind, std::uint32_t option_bits, bool companion)
    : kind_(kind),
      instance_(g_next_instance.fetch_add(1, std::memory_order_relaxed)),
      companion_flag_(companion),
      option_bits_(option_bits) {
    g_live_databases.fetch_add(1);
}

// The worker is joined before anything else goes, because its loop still calls Flush on this
// object.
IDatabase::~IDatabase() {
    StopWorker();
    g_live_databases.fetch_sub(1);
    {
        oxa::threads::unique_lock<oxa::threads::mutex> hold(static_lock_);
        statics_.clear();
    }
    {
        oxa::threads::unique_lock<oxa::threads::mutex> hold(marks_lock_);
        marks_.clear();
    }
    companion_.reset();
}

std::int32_t IDatabase::LiveCount() noexcept { return g_live_databases.load(); }

// Two answers in one number: the low 32 bits are this database's, the high 32 bits its
// companion's, 0 meaning well. Not open sets both halves to 1. An open database with a closed
// companion gets 0x100000001 from it, keeps the low half and answers 0x100000000.
std::uint64_t IDatabase::KeepAlive() {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(lock_);
    if (!IsOpen()) return (std::uint64_t{1} << 32) | 1u;
    const std::uint64_t companion = companion_ ? companion_->KeepAlive() : 0;
    return (companion & 0xFFFFFFFFu) << 32;
}

// Code and text are read under the lock that SetLastError writes both under, so they belong to the
// same error. Either pointer may be null.
void IDatabase::GetLastError(std::int32_t* code, CString* text) {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(error_lock_);
    if (code != nullptr) *code = error_code_;
    if (text != nullptr) text->Set(error_text_.c_str(), error_text_.length());
}

std::int32_t IDatabase::GetLastErrorCode() {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(error_lock_);
    return error_code_;
}

void IDatabase::SetLastError(std::int32_t code, const char* text) {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(error_lock_);
    error_code_ = code;
    if (text == nullptr) text = "";
    error_text_.assign(text, std::strlen(text));
}

void IDatabase::SetName(const char* name) {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(name_mutex_);
    name_ = name != nullptr ? name : "";
}

std::string IDatabase::GetName() {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(name_mutex_);
    return name_;
}

void IDatabase::CopyOptionsTo(IDatabase& other) {
    // GetName hands back a copy, so the two databases' name locks are never held together and no
    // lock order between them is needed.
    other.SetName(GetName().c_str());
    other.flag_option_ = flag_option_;
    other.int_option_ = int_option_;
}

void IDatabase::SetCompanion(std::unique_ptr<IDatabase> c) {
    // The old companion loses its back pointer before the assignment destroys it; the new one gets
    // it because CheckExecMark looks up marks through parent_.
    if (companion_) companion_->parent_ = nullptr;
    companion_ = std::move(c);
    if (companion_) companion_->parent_ = this;
}

// Before the database is open only the wish is recorded; no thread starts here.
void IDatabase::EnableAsync() {
    async_wanted_ = true;
    if (IsOpen() && worker_thread_ == nullptr) StartWorker();
}

// Answers true even when no thread came up: worker_thread_ is then null and ExecuteAsync runs
// statements on the caller's thread. Dropping the body as well lets a later call try again, since
// an existing body counts as started.
bool IDatabase::StartWorker() {
    if ((option_bits_ & kOptionNoWorker) != 0 || worker_body_ != nullptr) return true;
    char name[32];
    oxa::strings::format_fixed32(name, "sql:wrk[%p]", static_cast<void*>(this));
    worker_body_ = std::make_unique<Worker>(this);
    worker_thread_ = std::make_unique<oxa::threads::thread>(worker_body_.get(), name);
    if (!worker_thread_->is_running()) {
        worker_thread_.reset();
        worker_body_.reset();
    }
    return true;
}

void IDatabase::StopWorker() {
    if (worker_thread_ != nullptr) {
        // The stop request comes before resume, so a paused worker wakes to find it and leaves its
        // loop. The body is destroyed only after join, as the thread runs inside it.
        worker_thread_->request_stop();
        worker_body_->resume();
        worker_thread_->join();
        worker_thread_.reset();
    }
    worker_body_.reset();
}

// Each calling thread has its own queue, which keeps that thread's statements in order; there is
// no order between threads. The usual lookup needs only the shared lock, and the exclusive one is
// taken for a thread's first statement.
void IDatabase::ExecuteAsync(const Statement& s) {
    if (worker_thread_ == nullptr) {
        Execute(s, false);
        return;
    }
    const std::uint64_t id = CurrentThreadId();
    StatementQueue* queue = nullptr;
    {
        oxa::threads::shared_lock_guard shared(queues_lock_);
        auto it = queues_.find(id);
        if (it != queues_.end()) queue = it->second.get();
    }
    if (queue == nullptr) {
        oxa::threads::unique_lock<oxa::threads::rw_mutex> exclusive(queues_lock_);
        auto& slot = queues_[id];
        if (!slot) {
            slot = std::make_unique<StatementQueue>();
            slot->thread_id = id;
        }
        // The map holds the queue through a pointer, so its address stays good after the lock is
        // dropped, even when other threads add queues.
        queue = slot.get();
    }
    {
        oxa::threads::unique_lock<oxa::threads::spin_lock> hold(queue->lock);
        queue->statements.emplace_back(s);
    }
    {
        oxa::threads::unique_lock<oxa::threads::spin_lock> hold(pending_lock_);
        ++pending_;
    }
    worker_body_->resume();
}

// Takes all queued statements out first and runs them after the queue locks are released, so
// threads can go on queueing during a slow statement. Within one call each thread's batch runs
// whole and in order.
void IDatabase::Flush() {
    std::vector<std::deque<OwnedStatement>> batches;
    {
        oxa::threads::shared_lock_guard shared(queues_lock_);
        for (auto& [id, queue] : queues_) {
            oxa::threads::unique_lock<oxa::threads::spin_lock> hold(queue->lock);
            if (queue->statements.empty()) continue;
            batches.emplace_back(std::move(queue->statements));
            // A moved-from deque is valid but its content is unspecified; clear makes it surely
            // empty.
            queue->statements.clear();
        }
    }
    for (auto& batch : batches) {
        for (auto& s : batch) {
            Execute(s.View(), false);  // a failure only leaves the last error
            // Frees this statement's text and values now instead of at the end of the batch.
            s = OwnedStatement();
            oxa::threads::unique_lock<oxa::threads::spin_lock> hold(pending_lock_);
            // Lowered only after the statement ran, so GetPendingCount also counts statements
            // taken from a queue but not finished.
            --pending_;
        }
    }
}

std::int32_t IDatabase::GetPendingCount() {
    oxa::threads::unique_lock<oxa::threads::spin_lock> hold(pending_lock_);
    return pending_;
}

StaticTransaction& IDatabase::GetStaticTransaction(std::uint64_t thread_id) {
    // Each statement asks for its thread's transaction, some several times:
    // the thread keeps its last answer while it asks the same database (known
    // by its number, which no later database at the same address has). The
    // map's transactions live as long as the database.
    struct SLast {
        std::uint64_t instance = 0;
        std::uint64_t thread = 0;
        StaticTransaction* transaction = nullptr;
    };
    thread_local SLast last;
    if (last.transaction != nullptr && last.instance == instance_ && last.thread == thread_id)
        return *last.transaction;
    oxa::threads::unique_lock<oxa::threads::mutex> hold(static_lock_);
    auto& slot = statics_[thread_id];
    if (!slot) slot = std::make_unique<StaticTransaction>(this);
    // Only the thread's own transaction is remembered; asking for another thread's does not push
    // it out.
    if (thread_id == CurrentThreadId()) last = SLast{instance_, thread_id, slot.get()};
    return *slot;
}

// False when the hash is already taken; the earlier transaction then keeps its entry. The map
// holds a plain pointer, so a transaction must unregister before it goes.
bool IDatabase::RegisterNamed(std::uint32_t hash, NamedTransaction* t) {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(named_lock_);
    return named_.emplace(hash, t).second;
}

void IDatabase::UnregisterNamed(std::uint32_t hash, NamedTransaction* t) {
    oxa::threads::unique_lock<oxa::threads::mutex> hold(named_lock_);
    auto it = named_.find(hash);
    // The pointer is compared too, so a transaction whose registration was refused cannot remove
    // the entry of the one holding the hash.
    if (it != named_.end() && it->second == t) named_.erase(it);
}

// A mark fires once. Adding the same name again replaces the earlier mark, whose callback is then
// not called.
void IDatabase::AddExecMark(const char* name, std::uint64_t value, void* user_data,
                            ExecMarkCallback callback) {
    if (name == nullptr) return;
    oxa::threads::unique_lock<oxa::threads::mutex> hold(marks_lock_);
    marks_[name] = Mark{user_data, name, value, callback};
}

// Answers whether the text was taken as a mark. With marks registered, a text with the prefix
// gives true even if its name is unknown; with none registered it gives false.
bool IDatabase::CheckExecMark(const char* text, std::uint32_t length) {
    if (text == nullptr) return false;
    // Only a mark's own text can name one: every other statement goes on
    // without taking the marks' lock.
    if (length == 0) length = static_cast<std::uint32_t>(std::strlen(text));
    if (length < kExecMarkLength || std::memcmp(text, kExecMark, kExecMarkLength) != 0)
        return false;
    // A companion keeps using its parent's marks, so a mark added on the parent is found whichever
    // of the two meets the text.
    IDatabase* owner = companion_flag_ && parent_ != nullptr ? parent_ : this;
    oxa::threads::unique_lock<oxa::threads::mutex> hold(owner->marks_lock_);
    if (owner->marks_.empty()) return false;
    // The name is all that follows the 16-byte prefix: a 19-byte text ending in "abc" names the
    // mark "abc".
    const std::string name(text + kExecMarkLength, length - kExecMarkLength);
    auto it = owner->marks_.find(name);
    if (it != owner->marks_.end()) {
        // Copied because erase destroys the entry. The callback runs with marks_lock_ held, so it
        // must not add or check marks on this database.
        const Mark mark = it->second;
        owner->marks_.erase(it);
        if (mark.callback != nullptr)
            mark.callback(1, mark.user_data, mark.name.c_str(), mark.value);
    }
    return true;
}

// Runs the whole select into a stored result before the first call of `row`, so when this version
// answers false `row` has seen nothing.
bool IDatabase::SelectIntegers(const Statement& s,
                               const std::function<void(const std::int64_t*, std::uint32_t)>& row) {
    auto* stored = new (std::nothrow) Result();
    if (stored == nullptr) return false;
    const ResultAutoPtrT<IResultStore> hold(stored);
    if (!SelectStore(s, stored)) return false;
    std::vector<std::int64_t> values(stored->GetFieldCount());
    for (std::uint64_t r = 0; r < stored->GetRowCount(); ++r) {
        const Row& fields = stored->GetRow(static_cast<std::int64_t>(r));
        // The checked operator[] gives the shared empty field past a row's end, so a short row
        // reads as 0 there.
        for (std::uint32_t i = 0; i < values.size(); ++i) values[i] = fields[i].AsInt64();
        row(values.data(), static_cast<std::uint32_t>(values.size()));
    }
    return true;
}

// The lock spans the test and the select, so no other thread can open a row-by-row result in
// between. Being recursive, it lets the thread already reading one get here and receive a stored
// result. Null means no memory; a failed select still gives an object, with the error in the
// database's last error.
IResult* IDatabase::MakeAutoResult(const Statement& s) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(lock_);
    if (current_use_ != nullptr) {
        auto* r = new (std::nothrow) Result();
        if (r != nullptr) SelectStore(s, r);
        return r;
    }
    auto* r = new (std::nothrow) ResultUse();
    if (r != nullptr) SelectUse(s, r);
    return r;
}

// ---- StaticTransaction ---------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> next_transaction_serial{1};
}  // namespace

// Opens the transaction or goes one level deeper. After a commit or a failure it refuses until
// Reset has made the state idle again.
bool StaticTransaction::Begin() {
    switch (state_) {
        case kIdle:
            depth_ = 1;
            serial_ = next_transaction_serial.fetch_add(1, std::memory_order_relaxed);
            statements_.clear();
            later_.clear();
            abandoned_ = false;
            state_ = kCollecting;
            return true;
        case kCollecting:
            ++depth_;
            return true;
        default:
            return false;
    }
}

// Answers the levels still open, 0 once committed, or -1 on failure or when nothing collects.
// After two Begins the first End gives 1 and runs nothing; the second runs the block and gives 0.
std::int32_t StaticTransaction::End(bool async) {
    if (state_ != kCollecting) return -1;
    if (--depth_ > 0) return depth_;
    // Tested before the later makers are called, so an abandoned transaction calls none of them.
    if (abandoned_) {
        statements_.clear();
        later_.clear();
        abandoned_ = false;
        state_ = kFailed;
        return -1;
    }
    // Without a companion the async wish is ignored and the block runs at once.
    const bool queued = async && db_->GetCompanion() != nullptr;
    // The later statements are made before the lock: making them is the
    // callers' own work.
    std::vector<std::vector<Query>> made(later_.size());
    for (std::size_t i = 0; i < later_.size(); ++i) {
        if (later_[i].make) later_[i].make(made[i]);
    }
    {
        // Held from BEGIN to COMMIT or ROLLBACK, so no other thread that takes this lock gets a
        // statement into the block.
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(db_->Lock());
        if (!db_->Execute("BEGIN", queued)) {
            state_ = kFailed;
        } else {
            bool all = true;
            std::size_t next = 0;  // the next place with later statements
            std::size_t place = 0;
            // Runs the made queries whose place equals the number of collected statements already
            // run. With statements A and B and a maker at place 1, the order is A, the made
            // queries, B. `next` only moves forward, so later_ must be in rising order of place.
            auto run_later = [&] {
                for (; next < made.size() && later_[next].place == place; ++next) {
                    for (const Query& q : made[next])
                        all = db_->Execute(Statement::Of(q), queued) && all;
                }
            };
            for (const auto& s : statements_) {
                run_later();
                // Execute stands left of &&, so the statements after a failure still run; the
                // other way round they would be skipped.
                all = db_->Execute(s.View(), queued) && all;
                ++place;
            }
            // Covers makers collected after the last statement, whose place equals the statement
            // count, and a transaction holding makers only.
            run_later();
            if (!all) {
                db_->Execute("ROLLBACK", queued);
                state_ = kFailed;
            } else if (db_->Execute("COMMIT", queued)) {
                state_ = kCommitted;
            } else {
                // A failed COMMIT can leave SQLite's transaction open, and the next BEGIN would
                // then fail; the rollback closes it.
                db_->Execute("ROLLBACK", queued);
                state_ = kFailed;
            }
        }
    }
    statements_.clear();
    later_.clear();
    return state_ == kFailed ? -1 : depth_;
}

// Leads back to idle from any state, dropping what was collected without running it. serial_ keeps
// its old number until Begin draws a new one.
void StaticTransaction::Reset() {
    state_ = kIdle;
    depth_ = 0;
    abandoned_ = false;
    statements_.clear();
    later_.clear();
}

}  // namespace ovix::sql
