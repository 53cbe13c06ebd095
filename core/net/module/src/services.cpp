// The net module's services: counted start and stop, the log sink, and the clean-up hooks
// the files with caches or per-thread state register.

#include <oxalib/format.h>
#include <oxalib/memory.h>
#include <oxalib/mutex.h>
#include <oxalib/thread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {

// The log sink: the console printer until Init replaces it by the forwarder.
struct LogSink : oxa::memory::class_linker {
    void (*write)(int32_t level, const char* tag, const char* text, int32_t length, void* user);
    const char* tag = "net";
    void* user = nullptr;
    oxa::threads::mutex mutex;  // serialises write
    FILE* out = stdout;
    FILE* err = stderr;
    uint8_t owns_files = 0;
    // Where the forwarder sends lines (copies of the start record's log and log_user).
    void (*forward)(int32_t level, const char* text, void* user) = nullptr;
    void* forward_user = nullptr;
};

std::atomic<uint32_t> g_spin{0};  // guards g_count, g_config, g_sink and the clean-up table
uint32_t g_count = 0;
SModuleConfig g_config{};
LogSink* g_sink = nullptr;
std::atomic<int32_t> g_sink_users{0};  // LogLine calls still writing to the sink
thread_local bool t_last_on_stack = false;

// Room for every file that registers (address and buffer caches, coders, compressor states).
constexpr uint32_t kMaxCleanups = 8;
const SModuleCleanup* g_cleanups[kMaxCleanups] = {};
uint32_t g_cleanup_count = 0;

// A copy of the table, so that hooks run without the spin word held.
uint32_t copy_cleanups(const SModuleCleanup** out) {
    oxa::threads::spin_guard g(g_spin);
    for (uint32_t i = 0; i < g_cleanup_count; ++i) out[i] = g_cleanups[i];
    return g_cleanup_count;
}

void run_thread_cleanups() {
    const SModuleCleanup* hooks[kMaxCleanups];
    const uint32_t n = copy_cleanups(hooks);
    for (uint32_t i = 0; i < n; ++i)
        if (hooks[i]->on_thread_exit != nullptr) hooks[i]->on_thread_exit();
}

void console_printer(int32_t level, const char* tag, const char* text, int32_t, void* user) {
    auto* sink = static_cast<LogSink*>(user);
    switch (level) {
        case 0:
            std::fprintf(sink->out, "%s|%s| %s\n", tag, "I", text);
            break;
        case 1:
            std::fprintf(sink->err, "%s|%s| %s\n", tag, "W", text);
            break;
        case 2:
            std::fprintf(sink->err, "%s|%s| %s\n", tag, "E", text);
            break;
        default:
            break;
    }
}

void forwarder(int32_t level, const char*, const char* text, int32_t, void* user) {
    if (level == 3) return;
    auto* sink = static_cast<LogSink*>(user);
    if (sink->forward != nullptr) sink->forward(level, text, sink->forward_user);
}

// Detaches the sink under the spin word; free it with free_sink outside.
LogSink* detach_sink() {
    LogSink* sink = g_sink;
    g_sink = nullptr;
    g_config.log = nullptr;
    g_config.log_user = nullptr;
    return sink;
}

void free_sink(LogSink* sink) {
    if (sink == nullptr) return;
    // Lines being written finish first.
    while (g_sink_users.load() != 0) oxa::threads::yield();
    if (sink->owns_files) {
        std::fclose(sink->out);
        std::fclose(sink->err);
    }
    delete sink;
}

}  // namespace

uint32_t Init(const SModuleConfig* config, uint32_t size) {
    if (config == nullptr || size != sizeof(SModuleConfig)) return result::bad_argument;
    oxa::threads::spin_guard g(g_spin);
    if (++g_count > 1) return 0;
    g_config = *config;
    if (config->log != nullptr) {
        auto* sink = new (std::nothrow) LogSink;
        if (sink != nullptr) {
            sink->write = console_printer;
            sink->user = sink;
            oxa::threads::unique_lock lock(sink->mutex);
            sink->forward = config->log;
            sink->forward_user = config->log_user;
            sink->write = forwarder;
            g_sink = sink;
        }
    }
    return 0;
}

uint32_t Exit() {
    LogSink* sink;
    {
        oxa::threads::spin_guard g(g_spin);
        if (g_count == 0) return result::not_prepared;
        if (--g_count > 0) return 0;
        for (uint32_t i = 0; i < g_cleanup_count; ++i)
            if (g_cleanups[i]->on_stop != nullptr) g_cleanups[i]->on_stop();
        sink = detach_sink();
    }
    free_sink(sink);
    run_thread_cleanups();
    return 0;
}

void OnThreadExit() {
    run_thread_cleanups();
    // Foundation threads clean up in their own entry; others do it here.
    if (oxa::threads::current_thread() == nullptr) oxa::threads::thread_exit_cleanup();
}

uint32_t InitCount() {
    oxa::threads::spin_guard g(g_spin);
    return g_count;
}

void LogLine(int32_t level, const char* fmt, ...) {
    if (level > 4 || fmt == nullptr) return;
    LogSink* sink;
    {
        oxa::threads::spin_guard g(g_spin);
        sink = g_sink;
        if (sink != nullptr) ++g_sink_users;
    }
    struct Done {
        LogSink* sink;
        ~Done() {
            if (sink != nullptr) --g_sink_users;
        }
    } done{sink};
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const size_t length = oxa::strings::vformat_length(fmt, measure);
    va_end(measure);
    char stack[2048];
    char* text = stack;
    t_last_on_stack = length + 2 <= sizeof stack;
    if (!t_last_on_stack) {
        text = static_cast<char*>(oxa::memory::aligned_allocate(length + 2, 16));
        if (text == nullptr) {
            va_end(args);
            return;
        }
    }
    oxa::strings::vformat(text, length + 2, fmt, args);
    va_end(args);
    if (sink != nullptr) {
        oxa::threads::unique_lock lock(sink->mutex);
        sink->write(level, sink->tag, text, static_cast<int32_t>(length), sink->user);
    }
    if (text != stack) oxa::memory::aligned_free(text);
}

bool LastLogLineOnStack() { return t_last_on_stack; }

bool RegisterCleanup(const SModuleCleanup* cleanup) {
    if (cleanup == nullptr) return false;
    oxa::threads::spin_guard g(g_spin);
    for (uint32_t i = 0; i < g_cleanup_count; ++i)
        if (g_cleanups[i] == cleanup) return true;
    if (g_cleanup_count == kMaxCleanups) return false;
    g_cleanups[g_cleanup_count++] = cleanup;
    return true;
}

}  // namespace ovix::net
