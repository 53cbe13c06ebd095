// The foundation's minimal message channel: levelled printf-style lines to an installable sink.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "oxalib/debug.h"
#include "oxalib/format.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/os.h"

namespace oxa::trace {
namespace {

constexpr int kMaxLevel = 4;
constexpr std::size_t kStackText = 2048;  // texts of at most 2046 characters stay on the stack

struct trace_state {
    sink_t sink;
    const char* category;
    void* context;
    threads::mutex mutex;  // serialises the sink's calls and sink changes
    std::FILE* out;
    std::FILE* err;
    // Reports between taking the state and leaving the sink; the exit release waits for 0.
    std::atomic<int> users{0};
};

std::atomic<std::uint32_t> g_state_lock{0};  // guards g_state's creation and release
std::atomic<trace_state*> g_state{nullptr};

void default_sink(int level, const char* category, const char* text, std::size_t length,
                  void* context) {
    auto* st = static_cast<trace_state*>(context);
    if (st == nullptr || level < 0 || level > 2) return;
    static constexpr char kLetters[] = "IWE";
    std::FILE* stream = level == 0 ? st->out : st->err;
    std::fprintf(stream, "%s|%c| %.*s\n", category, kLetters[level], static_cast<int>(length),
                 text);
}

// Process exit: drop the state once no report is using it.
void release_state(void*) {
    trace_state* st;
    {
        threads::spin_guard g(g_state_lock);
        st = g_state.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (st == nullptr) return;
    while (st->users.load(std::memory_order_acquire) != 0) threads::cpu_relax();
    st->~trace_state();
    memory::free(st);
}

// Takes a use of the state, creating it on first use; null when it cannot be made.
trace_state* acquire_state(bool create) {
    threads::spin_guard g(g_state_lock);
    trace_state* st = g_state.load(std::memory_order_acquire);
    if (st == nullptr && create) {
        void* block = memory::allocate(sizeof(trace_state));
        if (block == nullptr) return nullptr;
        st = new (block) trace_state{};
        st->sink = &default_sink;
        st->category = "oxa";
        st->context = st;
        st->out = stdout;
        st->err = stderr;
        g_state.store(st, std::memory_order_release);
        os::at_exit_ordered(static_cast<std::uint32_t>(-1), &release_state);
    }
    if (st != nullptr) st->users.fetch_add(1, std::memory_order_acq_rel);
    return st;
}

void release_use(trace_state* st) { st->users.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace

void report(int level, const char* format, ...) {
    if (level < 0 || level > kMaxLevel || format == nullptr) return;
    trace_state* st = acquire_state(true);
    if (st == nullptr) return;

    va_list args;
    va_start(args, format);
    // Most lines fit the stack buffer: format once and measure only when they do not.
    char stack_text[kStackText];
    va_list first;
    va_copy(first, args);
    const int fitted = strings::vformat(stack_text, sizeof(stack_text), format, first);
    va_end(first);
    if (fitted >= 0 && static_cast<std::size_t>(fitted) <= kStackText - 2) {
        threads::unique_lock g(st->mutex);
        st->sink(level, st->category, stack_text, static_cast<std::size_t>(fitted), st->context);
    } else {
        va_list measure;
        va_copy(measure, args);
        const std::size_t needed = strings::vformat_length(format, measure);
        va_end(measure);
        char* text =
            needed + 1 > needed ? static_cast<char*>(memory::allocate(needed + 1)) : nullptr;
        if (text != nullptr) {  // otherwise the line is dropped
            strings::vformat(text, needed + 1, format, args);
            {
                threads::unique_lock g(st->mutex);
                st->sink(level, st->category, text, needed, st->context);
            }
            memory::free(text);
        }
    }
    va_end(args);
    release_use(st);
}

void set_sink(sink_t sink) {
    trace_state* st = acquire_state(sink != nullptr);
    if (st == nullptr) return;  // restoring the default before any state exists
    {
        threads::unique_lock g(st->mutex);
        if (sink != nullptr) {
            st->sink = sink;
            st->context = nullptr;
        } else {
            st->sink = &default_sink;
            st->context = st;
        }
    }
    release_use(st);
}

}  // namespace oxa::trace
