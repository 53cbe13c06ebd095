#pragma once
// Threads, thread bodies and the thread primitives the rest of the system uses directly
// (sleeping, yielding, timed-wait deadlines, mutex and condition set-up, wall and monotonic
// clocks).
//
// Every thread the system starts for itself is a `thread` running a `thread_func`. The thread
// object owns the POSIX thread, its name and its priority; the body is a polymorphic object
// with start, run, stop and dispose hooks and two events through which other threads ask it
// to stop, pause it and resume it.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "oxalib/mutex.h"
#include "oxalib/os.h"
#include "oxalib/reference_counted.h"

namespace oxa::threads {

class thread;

// An event that stays signalled until cleared. Any thread may set, clear and wait on it.
class manual_event {
public:
    explicit manual_event(bool signalled = false) noexcept;
    // Wakes whoever still waits while the condition is destroyed.
    ~manual_event();
    manual_event(const manual_event&) = delete;
    manual_event& operator=(const manual_event&) = delete;

    void set() noexcept;    // lock, set and broadcast unless already signalled, unlock
    void reset() noexcept;  // lock, clear, unlock
    bool is_set() noexcept;
    // Blocks until signalled.
    void wait() noexcept;
    // Blocks until signalled or the absolute wall-clock deadline passes; true when signalled.
    bool wait_until(const timespec& deadline) noexcept;

private:
    pthread_cond_t cond_;
    pthread_mutex_t mutex_;  // guards signalled_
    bool signalled_;
};

// The body of a thread. Owned by whoever created it: the thread object running it never
// deletes it, it only calls dispose() when it drops it (bodies that belong to their thread
// delete themselves there).
class thread_func : public oxa::noncopyable {
public:
    thread_func() noexcept;
    virtual ~thread_func();

    // Called first on the new thread.
    virtual void on_start() {}
    // Called on the thread after run() returns.
    virtual void on_stop() {}
    // Called when a thread object drops the body.
    virtual void dispose() {}
    // The body's work; the result is not used by the thread entry.
    virtual std::uint32_t run() = 0;

    // Any thread. Signals the stop, then wakes a paused body so it sees the stop.
    // A stop request is never withdrawn.
    void request_stop() noexcept;
    // Any thread. Pauses the body unless a stop is pending.
    void pause() noexcept;
    // Any thread. Wakes a paused body.
    void resume() noexcept;
    // With 0 ms the current stop flag; otherwise waits up to ms for a stop request: true when
    // one came, false on timeout.
    bool wait_stop_request(std::uint32_t ms) noexcept;
    // The body's own thread paces its loop with this: blocks while paused, then waits up to
    // ms for a stop. True: go on working; false: a stop was requested.
    bool sleep_unless_stopped(std::uint32_t ms) noexcept;
    bool is_stop_requested() noexcept { return stop_event_.is_set(); }
    bool is_paused() noexcept { return !run_event_.is_set(); }

    // The thread that runs the body; null until a thread starts it.
    thread* owner() const noexcept { return owner_; }

private:
    friend class thread;

    thread* owner_ = nullptr;
    manual_event stop_event_{false};       // signalled: a stop was requested
    manual_event run_event_{true};         // cleared: the body is paused
    std::atomic<std::uint32_t> guard_{0};  // spin word serialising request_stop and pause
};

// A foundation thread. Not copyable; no virtual operations. The owner stops and joins the
// thread before deleting the object: the destructor neither stops nor joins.
class thread : public oxa::noncopyable {
public:
    // A null name gives "oxa:obj[%016llX]" after the object's address. With a body the thread
    // starts at once; with a null body it stays idle.
    explicit thread(thread_func* body = nullptr, const char* name = nullptr);
    ~thread();

    // A non-null body is only stored. A null body disposes of the current one, clears it and
    // marks the thread not running.
    void set_func(thread_func* body);
    // Starts the stored body on a new joinable POSIX thread. False when there is no body or
    // the system could not create the thread; then `running` is 0 and the handle stays 0.
    bool start();
    // The POSIX join result; ESRCH without asking the system when no thread was created or
    // it was already joined.
    int join();
    void request_stop() noexcept;
    bool is_stop_requested() noexcept;
    // Level 0 (the policy's minimum) to 12 (its maximum); policy 0 keeps the current one.
    bool set_priority(int level, int policy);

    pthread_t handle() const noexcept { return handle_; }
    // The system thread id, written by the thread itself at entry.
    std::uint64_t system_id() const noexcept { return system_id_.load(std::memory_order_acquire); }
    thread_func* func() const noexcept { return func_; }
    bool is_running() const noexcept { return running_.load() != 0; }
    const std::string& name() const noexcept { return name_; }
    // While false (the default) the global exit callbacks also run at this thread's end.
    // Set it before the thread ends.
    void set_private_exit(bool value) noexcept { private_exit_ = value; }
    bool private_exit() const noexcept { return private_exit_; }

private:
    friend void* thread_main(void* body);

    pthread_t handle_{};
    pthread_t handle_copy_{};
    std::atomic<std::uint64_t> system_id_{0};
    thread_func* func_ = nullptr;
    std::atomic<std::uint32_t> running_{0};
    bool private_exit_ = false;
    std::string name_;
};

// The process-wide registry of foundation threads: a per-thread record (thread object and its
// own exit callbacks) under a thread-specific key, and the exit callbacks that run at the end
// of every foundation thread.
class tls_value_kernel : public oxa::noncopyable {
public:
    tls_value_kernel();
    ~tls_value_kernel();

    recursive_mutex& mutex() noexcept { return mutex_; }
    pthread_key_t key() const noexcept { return key_; }
    oxa::os::callback_list& global_exit_callbacks() noexcept { return global_exit_callbacks_; }

private:
    recursive_mutex mutex_;  // guards registration and release of thread records
    pthread_key_t key_;
    oxa::os::callback_list global_exit_callbacks_;
};

// Thread entry of every foundation thread; the argument is the body.
void* thread_main(void* body);

pthread_t current() noexcept;
bool equal(pthread_t a, pthread_t b) noexcept;
// The calling thread's object; null for a thread the foundation did not start.
thread* current_thread() noexcept;
// The calling thread's own exit callbacks (null without a record), run with argument 0 at its
// end; and the list run at the end of every foundation thread (null once the registry is gone).
oxa::os::callback_list* thread_exit_callbacks() noexcept;
oxa::os::callback_list* global_exit_callbacks() noexcept;
// Releases the calling thread's record as the thread entry does at its end, then its memory
// pool. For module shut-down paths and threads the foundation did not start.
void thread_exit_cleanup();
// Ends the calling POSIX thread.
[[noreturn]] void exit_thread();
// Names the calling POSIX thread after the object's name (cut to what the system keeps).
void set_current_name(const thread* t) noexcept;
// With `m` held by the caller: releases it, joins `t` (unless it is the calling thread: then
// true at once, `m` still held), takes `m` again. True unless the join timed out.
bool join_unlocked(thread* t, mutex& m);

// Sleeps ms milliseconds, resuming after signals; returns early on any other error.
void sleep(std::uint32_t ms) noexcept;
// One sleep of ms milliseconds; true when it was not interrupted.
bool sleep_once(std::uint32_t ms) noexcept;
void yield() noexcept;
// The absolute wall-clock time ms milliseconds from now.
void deadline_after(std::uint32_t ms, timespec& out) noexcept;
void cond_init(pthread_cond_t* cond) noexcept;
void mutex_init(pthread_mutex_t* m, bool recursive) noexcept;

}  // namespace oxa::threads

namespace oxa::time {

struct time_of_day {
    std::int64_t seconds;
    std::int32_t microseconds;
};

struct time_ms {
    std::int64_t seconds;
    std::int32_t milliseconds;
};

// Broken-down local time.
struct date_time {
    std::int32_t year;         // full year, such as 2026
    std::int32_t month;        // 1 to 12
    std::int32_t day;          // day of the month
    std::int32_t day_of_week;  // 0 Sunday
    std::int32_t day_of_year;  // 0 to 365
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
};

// Wall clock, seconds and microseconds since 1970.
void get_time_of_day(time_of_day& out) noexcept;
// Wall clock, seconds since 1970 and milliseconds within the second.
void get_time_ms(time_ms& out) noexcept;
// Milliseconds of the monotonic clock.
std::uint64_t monotonic_ms() noexcept;
// The system time of a local date and time; daylight saving decided by the system.
std::time_t make_time(const date_time& dt) noexcept;

}  // namespace oxa::time
