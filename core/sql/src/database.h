#pragma once
// The common base of the database kinds: the database lock under which every statement runs,
// the last error, readiness, name and options, the asynchronous machinery (per-thread
// statement queues drained by one worker thread "sql:wrk[%p]"), the per-thread static
// transactions, the registry of named transactions and the exec marks.
//
// Lock order: database lock, then the error mutex or the exec-mark mutex. The queue map's
// shared lock is held only around the per-queue spin locks while collecting in Flush, and
// Flush runs statements with no queue lock held, so producers never wait for statements.
// A named transaction takes its own mutex before the database lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ovixsql/query.h"
#include "oxalib/fstring.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"

namespace ovix::sql {

class Result;
class ResultUse;
class NamedTransaction;
class IDatabase;

// One statement as a call sees it: the text and the values for its "?" parameters.
struct Statement {
    const char* text = nullptr;
    std::uint32_t length = 0;  // 0: up to the terminating zero
    const std::vector<BoundValue>* values = nullptr;

    bool HasValues() const noexcept { return values != nullptr && !values->empty(); }
    static Statement Of(const Query& q) noexcept {
        return Statement{q.GetText(), q.GetLength(), &q.GetValues()};
    }
};

// A statement kept for later: queued for the worker or collected by a transaction.
struct OwnedStatement {
    oxa::strings::fstring<char> text;  // foundation pool memory
    std::vector<BoundValue> values;

    OwnedStatement() = default;
    explicit OwnedStatement(const Statement& s);
    explicit OwnedStatement(Query&& q) noexcept { q.HandOver(text, values); }
    Statement View() const noexcept { return Statement{text.data, text.length(), &values}; }
};

// One thread's static transaction on one database. Touched only by its own thread.
class StaticTransaction {
public:
    enum State : std::int32_t { kIdle = 0, kCollecting = 1, kCommitted = 2, kFailed = 4 };

    explicit StaticTransaction(IDatabase* db) noexcept : db_(db) {}
    // Accepted (idle or collecting) or refused (it holds an earlier outcome).
    bool Begin();
    void Add(const Statement& s) { statements_.emplace_back(s); }
    void Add(Query&& q) { statements_.emplace_back(std::move(q)); }
    // Queries made at the outermost End, run at the current place.
    void AddLater(std::function<void(std::vector<Query>&)> make) {
        later_.push_back(Later{statements_.size(), std::move(make)});
    }
    // The remaining depth, or -1 for failed / not collecting. The outermost End runs BEGIN,
    // every collected statement (all of them, even after a failure) and COMMIT, or ROLLBACK
    // when any failed, under the database lock.
    std::int32_t End(bool async);
    void Reset();
    // The outermost End runs nothing and answers failed (-1).
    void Abandon() noexcept { abandoned_ = true; }
    State GetState() const noexcept { return state_; }
    std::int32_t GetDepth() const noexcept { return depth_; }
    // Set by the outermost Begin; 0 while not collecting.
    std::uint64_t GetSerial() const noexcept { return state_ == kCollecting ? serial_ : 0; }
    // Statements and later makers collected so far; 0 while not collecting.
    std::size_t GetCollected() const noexcept {
        return state_ == kCollecting ? statements_.size() + later_.size() : 0;
    }

private:
    IDatabase* db_;  // not owned
    State state_ = kIdle;
    std::uint64_t serial_ = 0;
    std::int32_t depth_ = 0;
    bool abandoned_ = false;
    std::deque<OwnedStatement> statements_;  // no moves of earlier ones as it grows
    struct Later {
        std::size_t place;  // the number of statements collected before it
        std::function<void(std::vector<Query>&)> make;
    };
    std::vector<Later> later_;  // in the order of their places
};

// Fires when the asynchronous queue reaches a point: event code 1.
using ExecMarkCallback = void (*)(std::uint32_t event, void* user_data, const char* name,
                                  std::uint64_t value);

class IDatabase : public oxa::noncopyable {
public:
    enum Kind : std::int32_t { kSQLite = 3, kProxy = 5 };
    static constexpr std::uint32_t kOptionNoWorker = 1;

    IDatabase(Kind kind, std::uint32_t option_bits, bool companion);
    virtual ~IDatabase();

    // The kinds' statement operations. Every one takes the database lock itself.
    virtual bool SelectStore(const Statement& s, Result* result) = 0;
    // On success with result columns the database lock stays held by the result.
    virtual bool SelectUse(const Statement& s, ResultUse* result) = 0;
    virtual bool Execute(const Statement& s, bool async) = 0;
    // Every row's columns as integers, to `row` (see sql::SelectIntegers); this one reads a
    // stored result's texts, for a kind without a reading of its own.
    virtual bool SelectIntegers(const Statement& s,
                                const std::function<void(const std::int64_t*, std::uint32_t)>& row);
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // 0 while the database (and its companion) is well.
    virtual std::uint64_t KeepAlive();
    virtual bool ReadColumns(ResultUse* result) = 0;
    virtual bool FetchRow(ResultUse* result) = 0;
    virtual void FinishUse(ResultUse* result) = 0;

    bool Execute(const char* text, bool async) {
        return Execute(Statement{text, 0, nullptr}, async);
    }

    Kind GetKind() const noexcept { return kind_; }
    bool IsReady() const noexcept { return ready_; }
    bool IsCompanion() const noexcept { return companion_flag_; }
    IDatabase* GetCompanion() const noexcept { return companion_.get(); }
    IDatabase* GetParent() const noexcept { return parent_; }
    std::uint32_t GetOptionBits() const noexcept { return option_bits_; }

    void GetLastError(std::int32_t* code, CString* text);
    std::int32_t GetLastErrorCode();
    void SetLastError(std::int32_t code, const char* text);

    void SetName(const char* name);
    std::string GetName();
    void SetFlagOption(bool value) noexcept { flag_option_ = value; }
    void SetIntOption(std::int32_t value) noexcept { int_option_ = value; }

    // Marks the database for asynchronous execution; starts the worker of an open database.
    void EnableAsync();
    bool IsAsyncWanted() const noexcept { return async_wanted_; }
    bool StartWorker();
    void StopWorker();
    bool HasWorker() const noexcept { return worker_thread_ != nullptr; }
    // Queues a copy for the worker (runs it at once when there is no worker).
    void ExecuteAsync(const Statement& s);
    // Runs every queued statement on the calling thread, each thread's in its own order.
    void Flush();
    std::int32_t GetPendingCount();

    StaticTransaction& GetStaticTransaction(std::uint64_t thread_id);

    // Named-transaction registry: false when the name's hash is taken.
    bool RegisterNamed(std::uint32_t hash, NamedTransaction* t);
    void UnregisterNamed(std::uint32_t hash, NamedTransaction* t);

    // Exec marks: a statement "SQLPP_EXEC_MARK:<name>" counts as executed and fires the
    // mark of that name. Adds (or replaces) a mark.
    void AddExecMark(const char* name, std::uint64_t value, void* user_data,
                     ExecMarkCallback callback);
    // True when the text is a mark statement (it must not run).
    bool CheckExecMark(const char* text, std::uint32_t length);

    // Held around every statement, result step and transaction run; recursive.
    oxa::threads::recursive_mutex& Lock() noexcept { return lock_; }
    // The row-by-row result currently open (set only by the proxy kind).
    ResultUse* GetCurrentUse() const noexcept { return current_use_; }
    void SetCurrentUse(ResultUse* r) noexcept { current_use_ = r; }

    // Results of SelectAuto: made under the database lock; null only without memory.
    class IResult* MakeAutoResult(const Statement& s);

    static std::int32_t LiveCount() noexcept;

protected:
    void SetReady(bool ready) noexcept { ready_ = ready; }
    void SetOpen(bool open) noexcept { open_ = open; }
    bool GetOpenFlag() const noexcept { return open_; }
    void SetCompanion(std::unique_ptr<IDatabase> c);
    void ClearAsyncWanted() noexcept { async_wanted_ = false; }
    void CopyOptionsTo(IDatabase& other);

private:
    class Worker;
    struct StatementQueue {
        std::uint64_t thread_id;
        oxa::threads::spin_lock lock;  // guards statements
        std::deque<OwnedStatement> statements;
    };
    struct Mark {
        void* user_data;
        std::string name;
        std::uint64_t value;
        ExecMarkCallback callback;
    };

    bool async_wanted_ = false;
    const Kind kind_;
    const std::uint64_t instance_;   // unique in the process
    std::atomic<bool> open_{false};  // written under the database lock, read anywhere
    const bool companion_flag_;
    bool ready_ = false;
    const std::uint32_t option_bits_;
    bool flag_option_ = false;
    std::int32_t int_option_ = 0;

    oxa::threads::mutex name_mutex_;  // guards name_
    std::string name_;

    std::unique_ptr<Worker> worker_body_;
    std::unique_ptr<oxa::threads::thread> worker_thread_;

    oxa::threads::spin_lock pending_lock_;  // guards pending_
    std::int32_t pending_ = 0;

    oxa::threads::rw_mutex queues_lock_{true};  // guards the map (not the queues' contents)
    std::map<std::uint64_t, std::unique_ptr<StatementQueue>> queues_;

    oxa::threads::recursive_mutex lock_;  // the database lock
    ResultUse* current_use_ = nullptr;

    oxa::threads::mutex static_lock_;  // guards the map of static transactions
    std::map<std::uint64_t, std::unique_ptr<StaticTransaction>> statics_;

    oxa::threads::mutex named_lock_;  // guards named_
    std::map<std::uint32_t, NamedTransaction*> named_;

    oxa::threads::mutex marks_lock_;  // guards marks_
    std::map<std::string, Mark> marks_;

    std::unique_ptr<IDatabase> companion_;
    IDatabase* parent_ = nullptr;

    oxa::threads::mutex error_lock_;  // guards the last error
    std::int32_t error_code_ = 0;
    oxa::strings::fstring<char> error_text_;
};

// The calling thread's id, as the queues and static transactions key it.
std::uint64_t CurrentThreadId() noexcept;

}  // namespace ovix::sql
