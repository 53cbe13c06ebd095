// Thread pools: named threads by id, the channel worker set and interval tasks.

#include "oxalib/thread_pool.h"

#include <cxxabi.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <new>

#include "oxalib/format.h"
#include "threads/thread_internal.h"

namespace oxa::threads {

// ---------------------------------------------------------------------------------------------
// thread_pool

thread_pool::thread_pool() { cond_init(&removed_); }

// Every thread is asked to stop before the first join, so they wind down side by side instead of
// one after another. The condition goes last because remove() waits and broadcasts on it.
thread_pool::~thread_pool() {
    stop_all();
    remove_all();
    detail::destroy_cond(&removed_);
}

// The local static is built on the first call, so code running during another file's static
// initialization still gets a constructed pool.
thread_pool& thread_pool::default_pool() {
    static thread_pool pool;
    return pool;
}

namespace {
// The default pool exists from load time on.
[[maybe_unused]] thread_pool& g_default_pool = thread_pool::default_pool();
}  // namespace

bool thread_pool::add(std::uint64_t id, thread_func* body, bool start, const char* name) {
    unique_lock g(mutex_);
    if (table_.find(id) != table_.end()) return false;
    try {
        entry e;
        e.body = body;
        e.id = id;
        e.started = start;
        if (name != nullptr) {
            e.name = name;
        } else {
            // An unnamed entry with id 7 is called "oxa:tp[7]".
            oxa::strings::format(e.name, "oxa:tp[%llu]", static_cast<unsigned long long>(id));
        }
        // Owned here until the table holds the pointer: if emplace throws, the thread object is
        // deleted and add() returns false.
        std::unique_ptr<oxa::threads::thread> owned(
            new oxa::threads::thread(nullptr, e.name.c_str()));
        e.thread = owned.get();
        auto it = table_.emplace(id, std::move(e)).first;
        owned.release();
        if (start) {
            oxa::threads::thread* t = it->second.thread;
            t->set_func(body);
            if (!t->start()) {
                // No thread runs the body: the caller keeps it, undisposed.
                delete t;
                table_.erase(it);
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Only asks the thread to end; the entry stays until remove() joins it. A second call returns
// false because `started` is already cleared.
bool thread_pool::stop(std::uint64_t id) {
    unique_lock g(mutex_);
    auto it = table_.find(id);
    if (it == table_.end()) return false;
    entry& e = it->second;
    if (e.thread == nullptr || !e.started) return false;
    e.started = false;
    e.thread->request_stop();
    return true;
}

void thread_pool::stop_all() {
    unique_lock g(mutex_);
    for (auto& [id, e] : table_) {
        if (e.thread != nullptr && e.started) {
            e.started = false;
            e.thread->request_stop();
        }
    }
}

// Result and code go together: 1 with 0 means removed, 0 with 1 means the entry stays (own thread,
// or the join failed), -1 with 2 means the id is unknown, and -1 with 3 means the entry had no
// thread.
std::int32_t thread_pool::remove(std::uint64_t id, std::int32_t* out_code) {
    std::int32_t code = 2;
    std::int32_t result = -1;
    bool waited = false;
    {
        unique_lock g(mutex_);
        for (;;) {
            // Looked up afresh on each round, since the wait below gives up the mutex and another
            // remover may have erased the entry.
            auto it = table_.find(id);
            if (it == table_.end()) {
                // Gone while this caller waited for another remover: it was removed.
                code = waited ? 0 : 2;
                result = waited ? 1 : -1;
                break;
            }
            entry& e = it->second;
            if (e.thread == nullptr) {
                table_.erase(it);
                code = 3;
                result = -1;
                break;
            }
            if (e.removing) {
                // Another caller is joining this thread; a thread is joined only once.
                waited = true;
                pthread_cond_wait(&removed_, mutex_.native_handle());
                continue;
            }
            oxa::threads::thread* t = e.thread;
            if (current_thread() == t || equal(t->handle(), pthread_self())) {
                // The entry's own thread cannot join itself nor delete the object it runs on.
                code = 1;
                result = 0;
                break;
            }
            // Set before the join because other callers can take the mutex meanwhile; they see the
            // flag and wait instead of joining too.
            e.removing = true;
            const bool joined = join_unlocked(t, mutex_);
            it = table_.find(id);  // `removing` kept everyone else away from the entry
            if (!joined) {
                // Clearing the flag lets a waiting caller try the join itself.
                it->second.removing = false;
                code = 1;
                result = 0;
            } else {
                t->set_func(nullptr);
                delete t;
                table_.erase(it);
                code = 0;
                result = 1;
            }
            // Callers waiting for different ids share this one condition, so all are woken and
            // each checks its own entry again.
            pthread_cond_broadcast(&removed_);
            break;
        }
    }
    if (out_code != nullptr) *out_code = code;
    return result;
}

// Walks the ids upwards and holds no lock across remove(), which takes the mutex itself. With ids
// 3, 5 and 9, called from the thread of 5, it removes 3, gets 0 for 5, continues from 6 and
// removes 9.
void thread_pool::remove_all() {
    std::uint64_t from = 0;
    for (;;) {
        std::uint64_t id;
        {
            unique_lock g(mutex_);
            auto it = table_.lower_bound(from);
            if (it == table_.end()) return;
            id = it->first;
        }
        if (remove(id) == 0) {
            // This entry stays; go on with the ones after it.
            if (id == std::numeric_limits<std::uint64_t>::max()) return;
            // The largest id has returned already; adding one to it would wrap to 0 and restart
            // the walk.
            from = id + 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// asyncproc_pool

class asyncproc_pool::thread_worker : public thread_func {
public:
    thread_worker(asyncproc_pool* pool, std::uint32_t index, manual_event* startup) noexcept
        : pool_(pool), index_(index), startup_(startup) {}

    // The worker belongs to its thread: dropping it from the pool deletes it.
    void dispose() override { delete this; }

    OXA_PASSES_THREAD_EXIT std::uint32_t run() override {
        // Paused before the start-up is signalled, so no resume of the first job is lost.
        pause();
        startup_->set();
        startup_ = nullptr;
        while (sleep_unless_stopped(0)) {
            if (func* job = pool_->job_) {
                // A throwing job must still count as done, or the caller would wait forever.
                try {
                    job->process(index_);
                } catch (abi::__forced_unwind&) {
                    // Cancellation must keep unwinding: glibc aborts the process when a handler
                    // swallows it.
                    throw;
                } catch (...) {
                }
            }
            // Pausing has to come before the count. Once the last worker is counted, run_n() may
            // return and a new call may resume this worker; a later pause would cancel that
            // resume.
            pause();
            pool_->worker_done();
        }
        return 0;
    }

private:
    asyncproc_pool* pool_;
    std::uint32_t index_;
    manual_event* startup_;  // owned by the starting call; forgotten once signalled
};

asyncproc_pool::completion::completion() noexcept {
    mutex_init(&mutex, false);
    cond_init(&cond);
}

asyncproc_pool::completion::~completion() {
    detail::destroy_cond(&cond);
    pthread_mutex_destroy(&mutex);
}

asyncproc_pool::asyncproc_pool() = default;

asyncproc_pool::~asyncproc_pool() { stop(); }

// Returns false for a count of 0 or when already started. After a partial failure done_ stays set,
// so stop() is needed before another start.
bool asyncproc_pool::start(std::uint32_t count) {
    if (count == 0 || done_ != nullptr) return false;
    done_ = new (std::nothrow) completion;
    if (done_ == nullptr) return false;
    done_->total = count;
    done_->pending = 0;
    try {
        workers_.resize(count, nullptr);
    } catch (...) {
        delete done_;
        done_ = nullptr;
        return false;
    }
    manual_event startup;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* w = new (std::nothrow) thread_worker(this, i, &startup);
        char name[32];
        // The longest result is 21 characters plus the terminator, for an index printed as
        // -2147483648.
        oxa::strings::format_fixed32(name, "oxa:ap[i=%d]", static_cast<int>(i));
        if (w == nullptr || !pool_.add(i, w, true, name)) {
            delete w;
            // Serve with the workers started so far: the job waits only for those.
            workers_.resize(i);
            done_->total = i;
            return false;
        }
        workers_[i] = w;
        // Waiting for each worker in turn lets one event serve them all, and keeps this local
        // alive until the worker has signalled it.
        startup.wait();
        startup.reset();
    }
    return true;
}

void asyncproc_pool::run(func* job) { run_n(job, size()); }

// Runs the job once on each of the first n workers and blocks until all are done; with 4 workers,
// n = 10 becomes 4. Calls must not overlap, as job_ and the pending count describe a single job.
void asyncproc_pool::run_n(func* job, std::uint32_t n) {
    if (done_ == nullptr) return;
    if (n > size()) n = size();
    if (n == 0) return;
    job_ = job;
    pthread_mutex_lock(&done_->mutex);
    // Set before any resume, so that a quick worker finds the full count to subtract from.
    done_->pending = n;
    pthread_mutex_unlock(&done_->mutex);
    for (std::uint32_t i = 0; i < n; ++i) workers_[i]->resume();
    pthread_mutex_lock(&done_->mutex);
    while (done_->pending != 0) pthread_cond_wait(&done_->cond, &done_->mutex);
    pthread_mutex_unlock(&done_->mutex);
    job_ = nullptr;
}

void asyncproc_pool::worker_done() {
    pthread_mutex_lock(&done_->mutex);
    // With n = 3 the count goes 2, 1, 0 and only the third worker signals. The check for > 0 keeps
    // a pass that no run_n() counted from taking it below zero.
    if (done_->pending > 0 && --done_->pending == 0) pthread_cond_signal(&done_->cond);
    pthread_mutex_unlock(&done_->mutex);
}

// The workers are joined before done_ is deleted because worker_done() locks its mutex. Resetting
// done_ to null allows a new start().
void asyncproc_pool::stop() {
    pool_.stop_all();
    pool_.remove_all();  // joins each worker; each deletes itself when disposed
    workers_.clear();
    delete done_;
    done_ = nullptr;
    job_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// task_args

task_args::~task_args() { oxa::memory::aligned_free(begin_); }

// Capacity grows 0, 4, 8, 16: the fifth push finds 4 used and asks for 8 values, 64 bytes. The
// pointers change only after success, so a failed push leaves the list as it was.
bool task_args::push_back(std::uint64_t value) {
    if (end_ == capacity_) {
        const std::size_t used = size();
        const std::size_t cap = used == 0 ? 4 : used * 2;
        auto* p = static_cast<std::uint64_t*>(
            oxa::memory::aligned_reallocate(begin_, cap * sizeof(std::uint64_t), 16));
        if (p == nullptr) return false;
        begin_ = p;
        end_ = p + used;
        capacity_ = p + cap;
    }
    *end_++ = value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// thread_task

namespace {
std::atomic<std::uint32_t> g_task_id_lock{0};  // spin word guarding g_last_task_id
std::uint64_t g_last_task_id = 0;
}  // namespace

thread_task::thread_task() = default;

thread_task::~thread_task() { delete args_; }

task_args* thread_task::new_args() { return new (std::nothrow) task_args; }

bool thread_task::start(task_function fn, task_args* args, const char* name, bool start,
                        int priority, std::uint32_t interval, thread_pool* pool) {
    {
        spin_guard g(g_task_id_lock);
        // Ids start at 1 and are counted across all tasks, whichever pool they go to.
        id_ = ++g_last_task_id;
    }
    task_ = fn;
    // The task owns args from here on, even if the start fails. Passing the list it already holds
    // must not delete it.
    if (args != args_) {
        delete args_;
        args_ = args;
    }
    name_ = name != nullptr ? name : "";
    priority_ = priority;
    interval_ = interval;
    pool_ = pool != nullptr ? pool : &thread_pool::default_pool();
    // Comes after all fields are set, since the new thread may read them at once. The original
    // name is passed, so a null one still gets the pool's default.
    if (!pool_->add(id_, this, start, name)) {
        on_stop();
        return false;
    }
    return true;
}

bool thread_task::stop(bool wait) {
    // The request precedes the resume, so a paused thread wakes up with the stop already visible.
    request_stop();
    resume();
    if (!wait) return true;
    // A task stopping itself cannot wait for its own end; the request alone counts as success.
    if (equal(thread_handle_.load(), pthread_self())) return true;
    if (pool_ == nullptr) return false;
    return pool_->remove(id_) == 1;
}

void thread_task::on_start() {
    thread_handle_.store(pthread_self());
    if (thread* t = owner()) t->set_priority(priority_, 0);
}

void thread_task::on_stop() { thread_handle_.store(pthread_t{}); }

OXA_PASSES_THREAD_EXIT std::uint32_t thread_task::run() {
    // The wait comes first, so the first call also happens only after one interval.
    while (sleep_unless_stopped(interval_)) {
        std::uint64_t result = 0;
        try {
            result = task_ != nullptr ? task_(args_, this) : 0;
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            return 0;
        }
        // A result of 2 asks for another round; anything else ends the thread with its low 32 bits
        // as exit code. A null task_ gives 0 and ends after one pass.
        if (result != 2) return static_cast<std::uint32_t>(result);
    }
    return 0;
}

}  // namespace oxa::threads
