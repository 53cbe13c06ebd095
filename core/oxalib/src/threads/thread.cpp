// Foundation threads: the thread object, thread bodies, the registry of thread records and
// the thread primitives.

#include "oxalib/thread.h"

#include <cxxabi.h>
#include <sched.h>
#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "oxalib/format.h"
#include "oxalib/memory.h"
#include "threads/thread_internal.h"

namespace oxa::threads {

namespace detail {
std::atomic<std::size_t> creation_stack_size{0};
}

// ---------------------------------------------------------------------------------------------
// manual_event

manual_event::manual_event(bool signalled) noexcept : signalled_(signalled) {
    cond_init(&cond_);
    mutex_init(&mutex_, false);
}

manual_event::~manual_event() {
    detail::destroy_cond(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void manual_event::set() noexcept {
    pthread_mutex_lock(&mutex_);
    if (!signalled_) {
        signalled_ = true;
        pthread_cond_broadcast(&cond_);
    }
    pthread_mutex_unlock(&mutex_);
}

void manual_event::reset() noexcept {
    pthread_mutex_lock(&mutex_);
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
}

bool manual_event::is_set() noexcept {
    pthread_mutex_lock(&mutex_);
    const bool s = signalled_;
    pthread_mutex_unlock(&mutex_);
    return s;
}

void manual_event::wait() noexcept {
    pthread_mutex_lock(&mutex_);
    while (!signalled_) pthread_cond_wait(&cond_, &mutex_);
    pthread_mutex_unlock(&mutex_);
}

bool manual_event::wait_until(const timespec& deadline) noexcept {
    pthread_mutex_lock(&mutex_);
    while (!signalled_) {
        if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT) break;
    }
    const bool s = signalled_;
    pthread_mutex_unlock(&mutex_);
    return s;
}

// ---------------------------------------------------------------------------------------------
// thread_func

thread_func::thread_func() noexcept = default;
thread_func::~thread_func() = default;

void thread_func::request_stop() noexcept {
    spin_guard g(guard_);
    stop_event_.set();
    run_event_.set();
}

void thread_func::pause() noexcept {
    spin_guard g(guard_);
    if (!stop_event_.is_set()) run_event_.reset();
}

void thread_func::resume() noexcept { run_event_.set(); }

bool thread_func::wait_stop_request(std::uint32_t ms) noexcept {
    if (ms == 0) return stop_event_.is_set();
    timespec deadline;
    deadline_after(ms, deadline);
    return stop_event_.wait_until(deadline);
}

bool thread_func::sleep_unless_stopped(std::uint32_t ms) noexcept {
    run_event_.wait();
    return !wait_stop_request(ms);
}

// ---------------------------------------------------------------------------------------------
// thread

thread::thread(thread_func* body, const char* name) {
    if (name != nullptr) {
        name_ = name;
    } else {
        oxa::strings::format(
            name_, "oxa:obj[%016llX]",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    }
    if (body != nullptr) {
        func_ = body;
        start();
    } else {
        set_func(nullptr);
    }
}

thread::~thread() = default;

void thread::set_func(thread_func* body) {
    if (body != nullptr) {
        func_ = body;
        return;
    }
    if (thread_func* old = func_) {
        func_ = nullptr;
        old->dispose();
    }
    running_.exchange(0);
}

bool thread::start() {
    if (func_ == nullptr) return false;
    func_->owner_ = this;
    running_.exchange(1);

    pthread_attr_t attr;
    bool have_attr = pthread_attr_init(&attr) == 0;
    if (have_attr && pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) != 0) {
        pthread_attr_destroy(&attr);
        have_attr = false;
    }
    if (have_attr) {
        if (const std::size_t stack = detail::creation_stack_size.load()) {
            pthread_attr_setstacksize(&attr, stack);
        }
    }
    pthread_t h{};
    const int rc = pthread_create(&h, have_attr ? &attr : nullptr, &thread_main, func_);
    if (have_attr) pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists: nothing will clear `running` or need a join.
        handle_ = pthread_t{};
        handle_copy_ = pthread_t{};
        running_.exchange(0);
        return false;
    }
    handle_ = h;
    handle_copy_ = h;
    return true;
}

int thread::join() {
    if (handle_ == pthread_t{}) return ESRCH;
    const int rc = pthread_join(handle_, nullptr);
    // A joined handle may be reused by the system: never hand it to a second join.
    if (rc == 0) handle_ = pthread_t{};
    return rc;
}

void thread::request_stop() noexcept {
    if (func_ != nullptr) func_->request_stop();
}

bool thread::is_stop_requested() noexcept { return func_ != nullptr && func_->is_stop_requested(); }

bool thread::set_priority(int level, int policy) {
    // On its own thread (a start hook) the object's handle may not be stored yet.
    const pthread_t h = current_thread() == this ? pthread_self() : handle_;
    if (h == pthread_t{}) return false;
    int current_policy = 0;
    sched_param param{};
    if (pthread_getschedparam(h, &current_policy, &param) != 0) return false;
    if (policy == 0) policy = current_policy;
    const int lo = sched_get_priority_min(policy);
    const int hi = sched_get_priority_max(policy);
    if (lo == -1 || hi == -1) return false;
    int priority = 0;
    if (lo != 0 || hi != 0) {
        constexpr float kTwelfth = 1.0f / 12.0f;
        const float step = static_cast<float>(level) * kTwelfth;
        priority = static_cast<int>(
            std::ceil(std::fmaf(step, static_cast<float>(hi - lo), static_cast<float>(lo))));
    }
    param.sched_priority = priority;
    return pthread_setschedparam(h, policy, &param) == 0;
}

// ---------------------------------------------------------------------------------------------
// Registry of thread records

namespace {

struct thread_record {
    thread* owner = nullptr;
    oxa::os::callback_list exit_callbacks;
    bool released = false;
};

std::atomic<tls_value_kernel*> g_kernel{nullptr};
std::atomic<std::int64_t> g_live_records{0};
std::once_flag g_kernel_once;

void kernel_at_exit() {
    // Threads still holding a record may yet need the kernel: leave it in place then.
    if (g_live_records.load() != 0) return;
    delete g_kernel.exchange(nullptr);
}

tls_value_kernel* create_kernel() {
    std::call_once(g_kernel_once, [] {
        g_kernel.store(new tls_value_kernel);
        std::atexit(&kernel_at_exit);
    });
    return g_kernel.load();
}

// Creates the kernel before the program's own code runs.
[[maybe_unused]] const bool g_kernel_created = create_kernel() != nullptr;

thread_record* current_record(tls_value_kernel* k) {
    return k != nullptr ? static_cast<thread_record*>(pthread_getspecific(k->key())) : nullptr;
}

void register_thread(thread* owner) {
    tls_value_kernel* k = create_kernel();
    if (k == nullptr) return;
    unique_lock g(k->mutex());
    auto* rec = new (std::nothrow) thread_record;
    if (rec == nullptr) return;
    rec->owner = owner;
    pthread_setspecific(k->key(), rec);
    g_live_records.fetch_add(1);
}

// Runs one exit list; an exception from a callback must not keep the other list or the
// record's release from running.
void run_exit_list(oxa::os::callback_list& list) {
    try {
        list.run(nullptr);
    } catch (...) {
    }
}

void release_thread() {
    tls_value_kernel* k = g_kernel.load();
    if (k == nullptr) return;
    unique_lock g(k->mutex());
    std::unique_ptr<thread_record> rec(current_record(k));
    if (!rec) return;
    pthread_setspecific(k->key(), nullptr);
    if (!rec->released) {
        rec->released = true;
        run_exit_list(rec->exit_callbacks);
        rec->exit_callbacks.init();
        if (rec->owner == nullptr || !rec->owner->private_exit()) {
            run_exit_list(k->global_exit_callbacks());
        }
    }
    rec.reset();
    g_live_records.fetch_sub(1);
}

}  // namespace

tls_value_kernel::tls_value_kernel() {
    pthread_key_create(&key_, nullptr);
    global_exit_callbacks_.init();
}

tls_value_kernel::~tls_value_kernel() { pthread_key_delete(key_); }

namespace {

// The end of a foundation thread. Also runs when the thread is ended from inside its body
// (exit_thread, cancellation), so the record and the pool are released on every path.
struct thread_end {
    thread_func* body;
    std::atomic<std::uint32_t>* running;  // the owner's flag; null without an owner
    ~thread_end() {
        if (running != nullptr) running->exchange(0);
        try {
            body->on_stop();
        } catch (...) {
        }
        release_thread();
        oxa::memory::release_thread_pool();
    }
};

}  // namespace

OXA_PASSES_THREAD_EXIT void* thread_main(void* arg) {
    auto* body = static_cast<thread_func*>(arg);
    thread* owner = body->owner();
    register_thread(owner);
    if (owner != nullptr) {
        owner->system_id_.store(oxa::os::thread_id(), std::memory_order_release);
        set_current_name(owner);
    }
    {
        thread_end end{body, owner != nullptr ? &owner->running_ : nullptr};
        // No exception leaves a thread: a throwing body ends its run here. The unwinding that
        // ends a thread from inside (exit_thread, cancellation) must pass through.
        try {
            body->on_start();
            body->run();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
        }
    }
    exit_thread();
}

pthread_t current() noexcept { return pthread_self(); }

bool equal(pthread_t a, pthread_t b) noexcept { return pthread_equal(a, b) != 0; }

thread* current_thread() noexcept {
    thread_record* rec = current_record(g_kernel.load());
    return rec != nullptr ? rec->owner : nullptr;
}

oxa::os::callback_list* thread_exit_callbacks() noexcept {
    thread_record* rec = current_record(g_kernel.load());
    return rec != nullptr ? &rec->exit_callbacks : nullptr;
}

oxa::os::callback_list* global_exit_callbacks() noexcept {
    tls_value_kernel* k = g_kernel.load();
    return k != nullptr ? &k->global_exit_callbacks() : nullptr;
}

void thread_exit_cleanup() {
    release_thread();
    oxa::memory::release_thread_pool();
}

void exit_thread() { pthread_exit(nullptr); }

void set_current_name(const thread* t) noexcept {
    if (t == nullptr) return;
    // Linux keeps 15 bytes of a thread name; the object keeps the full one. Cut on a
    // character boundary so the system never holds half a UTF-8 sequence.
    constexpr std::size_t kMax = 15;
    char buf[kMax + 1];
    const std::string& name = t->name();
    std::size_t n = name.size() < kMax ? name.size() : kMax;
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buf, name.data(), n);
    buf[n] = '\0';
    pthread_setname_np(pthread_self(), buf);
}

bool join_unlocked(thread* t, mutex& m) {
    if (t == nullptr) return true;
    if (current_thread() == t || equal(t->handle(), pthread_self())) return true;
    m.unlock();
    const int rc = t->join();
    m.lock();
    return rc != ETIMEDOUT;
}

void sleep(std::uint32_t ms) noexcept {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0) {
        if (errno != EINTR) return;
        req = rem;
    }
}

bool sleep_once(std::uint32_t ms) noexcept {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    return nanosleep(&req, nullptr) == 0;
}

void yield() noexcept { sched_yield(); }

void deadline_after(std::uint32_t ms, timespec& out) noexcept {
    clock_gettime(CLOCK_REALTIME, &out);
    out.tv_sec += static_cast<time_t>(ms / 1000);
    out.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (out.tv_nsec >= 1000000000L) {
        out.tv_sec += 1;
        out.tv_nsec -= 1000000000L;
    }
}

void cond_init(pthread_cond_t* cond) noexcept { pthread_cond_init(cond, nullptr); }

void mutex_init(pthread_mutex_t* m, bool recursive) noexcept {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (recursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace oxa::threads

namespace oxa::time {

void get_time_of_day(time_of_day& out) noexcept {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    out.seconds = tv.tv_sec;
    out.microseconds = static_cast<std::int32_t>(tv.tv_usec);
}

void get_time_ms(time_ms& out) noexcept {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    out.seconds = tv.tv_sec;
    out.milliseconds = static_cast<std::int32_t>(tv.tv_usec / 1000);
}

std::uint64_t monotonic_ms() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::time_t make_time(const date_time& dt) noexcept {
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_wday = dt.day_of_week;
    tm.tm_yday = dt.day_of_year;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace oxa::time
