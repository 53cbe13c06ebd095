#pragma once
// Running thread bodies in groups:
// - thread_pool: named threads under 64-bit ids, stopped, joined and removed by id or all
//   together;
// - asyncproc_pool: a fixed set of workers that run one job together, each on its own channel,
//   while the caller waits for all of them;
// - thread_task: a task function run on a pool thread, again and again at an interval while
//   the function asks for it.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"

namespace oxa::threads {

// Any thread may call every operation; the pool mutex serialises them and is released while a
// thread is joined, so other callers can use the pool meanwhile.
class thread_pool : public oxa::noncopyable {
public:
    struct entry {
        thread_func* body = nullptr;  // not owned; disposed only through the entry's thread
        oxa::threads::thread* thread = nullptr;  // owned by the pool
        std::uint64_t id = 0;
        std::string name;
        bool started = false;   // started at addition, no stop requested through the pool
        bool removing = false;  // a remover is joining the thread
    };

    thread_pool();
    // Stops every thread and removes every entry (joining each thread).
    ~thread_pool();

    // Adds an entry under `id` with a new thread named `name` (null: "oxa:tp[%llu]" with the
    // id). With `start` the thread runs `body` at once; without, the thread object stays idle
    // and the body is only recorded. False, with nothing changed, when the id is taken or the
    // thread could not be started; the caller keeps the body then.
    bool add(std::uint64_t id, thread_func* body, bool start, const char* name);
    // Asks the entry's thread to stop without waiting; true when the entry had a started thread
    // that had not been asked yet.
    bool stop(std::uint64_t id);
    void stop_all();
    // Joins the entry's thread, disposes of its body and drops the entry. 1 removed, 0 the join
    // failed (the entry stays), -1 no such id or no thread. `out_code` receives 0 removed,
    // 1 join failed, 2 no such id, 3 entry without a thread.
    std::int32_t remove(std::uint64_t id, std::int32_t* out_code = nullptr);
    // Removes entries from the lowest id on until none is left (entries that cannot be
    // removed are passed over).
    void remove_all();

    // The process-wide pool for tasks that name none; exists from load time to process exit.
    static thread_pool& default_pool();

private:
    mutex mutex_;             // guards table_ and the entries
    pthread_cond_t removed_;  // signalled whenever a remover finishes
    std::map<std::uint64_t, entry> table_;
};

// A fixed set of workers running one job together. start, run, run_n and stop are for one
// caller at a time.
class asyncproc_pool : public oxa::noncopyable {
public:
    // The job: process(index) does the share of channel `index`, on worker `index`'s thread.
    class func {
    public:
        virtual ~func() = default;
        virtual void process(std::uint32_t index) = 0;
    };

    class thread_worker;

    asyncproc_pool();
    ~asyncproc_pool();

    // Starts `count` workers named "oxa:ap[i=%d]". False for 0, for a pool already started, or
    // when a worker could not be started (the workers started so far stay and serve).
    bool start(std::uint32_t count);
    // Every worker processes `job`; returns when all are done.
    void run(func* job);
    // Workers 0 to n - 1 process `job` (n is capped at the worker count); returns when those
    // are done.
    void run_n(func* job, std::uint32_t n);
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(workers_.size()); }
    // Stops, joins and removes every worker.
    void stop();

private:
    friend class thread_worker;

    struct completion {
        completion() noexcept;
        ~completion();
        pthread_mutex_t mutex;  // guards total and pending
        pthread_cond_t cond;    // signalled when pending reaches 0
        std::uint32_t total = 0;
        std::uint32_t pending = 0;
    };

    void worker_done();

    thread_pool pool_;
    std::vector<thread_worker*> workers_;
    completion* done_ = nullptr;
    func* job_ = nullptr;  // set before the workers are resumed, cleared after they are done
};

// The values handed to a task: 64-bit values in the foundation allocator, owned by the task.
class task_args : public oxa::memory::class_linker {
public:
    task_args() = default;
    ~task_args();
    task_args(const task_args&) = delete;
    task_args& operator=(const task_args&) = delete;

    // False when there was no memory for the value.
    bool push_back(std::uint64_t value);
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
    bool empty() const noexcept { return begin_ == end_; }
    std::uint64_t operator[](std::size_t i) const noexcept { return begin_[i]; }
    std::uint64_t* data() noexcept { return begin_; }

private:
    std::uint64_t* begin_ = nullptr;
    std::uint64_t* end_ = nullptr;
    std::uint64_t* capacity_ = nullptr;
};

// A task function run on a pool thread. The creator owns the task and deletes it after
// stopping it (or once its function has finished and its entry was removed).
class thread_task : public thread_func {
public:
    // Returns 2 to be called again after the interval; any other value ends the task.
    using task_function = std::uint64_t (*)(task_args* args, thread_task* task);

    thread_task();
    ~thread_task() override;

    // An empty argument record for start; null when there is no memory.
    static task_args* new_args();

    // Takes the next process-wide id (from 1), keeps the function, the arguments (owned from
    // here on), the name, the priority level and the interval, and adds itself to `pool` (null:
    // the default pool). False when the addition failed; the caller still owns and deletes
    // the task then.
    bool start(task_function fn, task_args* args, const char* name, bool start, int priority,
               std::uint32_t interval, thread_pool* pool);
    // Requests the stop and wakes the task. With `wait`, from any other thread, removes the
    // task's entry from its pool (joining its thread): true when it was removed. From the
    // task's own thread, or without `wait`: true at once.
    bool stop(bool wait);

    std::uint64_t id() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    task_args* args() const noexcept { return args_; }
    std::uint32_t interval() const noexcept { return interval_; }
    int priority() const noexcept { return priority_; }
    thread_pool* pool() const noexcept { return pool_; }
    // The thread running the task; 0 when none runs it.
    pthread_t thread_handle() const noexcept { return thread_handle_.load(); }

    void on_start() override;
    void on_stop() override;
    std::uint32_t run() override;

private:
    task_function task_ = nullptr;
    std::uint64_t id_ = 0;
    std::atomic<pthread_t> thread_handle_{pthread_t{}};
    task_args* args_ = nullptr;
    std::string name_;
    std::uint32_t interval_ = 0;
    int priority_ = 6;
    thread_pool* pool_ = nullptr;
};

}  // namespace oxa::threads
