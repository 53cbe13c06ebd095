// The net module: create entry, counted start and stop, log sink, per-thread clean-up.

#include "ovixnet/module.h"

#include <oxalib/compress.h>
#include <oxalib/format.h>
#include <oxalib/memory.h>
#include <oxalib/module.h>
#include <oxalib/mutex.h>
#include <oxalib/thread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "internal.h"
#include "ovixnet/address.h"
#include "ovixnet/byte_buffer.h"
#include "ovixnet/compress.h"
#include "ovixnet/crypt.h"
#include "ovixnet/framing.h"
#include "ovixnet/framing_v2.h"
#include "ovixnet/processors.h"

namespace ovix::net {

namespace {

uint32_t create_zlib(void** out) {
    auto* c = new (std::nothrow) CCompressZlib;
    if (c == nullptr) return 2;
    *out = static_cast<ICompress*>(c);
    return 0;
}
uint32_t create_huffvit(void** out) {
    auto* c = new (std::nothrow) CCompressHuffVit;
    if (c == nullptr) return 2;
    *out = static_cast<ICompress*>(c);
    return 0;
}

struct ClassEntry {
    uint32_t class_id;
    uint32_t (*create)(void** out);
};

// Every class the module makes so far. Framings, the address filter, the country table,
// ciphers, processors and multicast DNS join this table when they are built.
const ClassEntry kClasses[] = {
    {kClassDevice, detail::CreateDevice},
    {kClassMasterLayer, detail::CreateMasterLayer},
    {kClassMasterLayerPoll, detail::CreateMasterLayerPoll},
    {kClassMasterLayerFactory, detail::CreateMasterLayerFactory},
    {kClassMasterLayerPollFactory, detail::CreateMasterLayerPollFactory},
    {kClassInterfaceCollection, detail::CreateInterfaceCollection},
    {kClassAddressCollection, detail::CreateAddressCollection},
    {kClassCompressZlib, create_zlib},
    {kClassCompressHuffVit, create_huffvit},
    // ciphers by name, framings and processors
    {kClassStreamCipher, detail::CreateStreamCipher},
    {kClassHash, detail::CreateHash},
    {kClassProtocolV1, detail::CreateProtocolV1},
    {kClassProtocolV1Factory, detail::CreateProtocolV1Factory},
    {kClassPacketHandlerInvoker, detail::CreatePacketHandlerInvoker},
    {kClassProtocolV2, detail::CreateProtocolV2},
    {kClassProtocolV2Factory, detail::CreateProtocolV2Factory},
    {kClassReliableStack, detail::CreateReliableStack},
    {kClassPingPong, detail::CreatePingPong},
    {kClassGroupingStack, detail::CreateGroupingStack},
    {kClassFileTransfer, detail::CreateFileTransfer},
    // address filter, country table, multicast DNS
    {0xafab5d19, detail::CreateIPFirewall},
    {0xbb583aef, detail::CreateGeoIp},
    {0xe9a4b2f0, detail::CreateMdnsService},
};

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

std::atomic<uint32_t> g_spin{0};  // guards g_count, g_config and g_sink
uint32_t g_count = 0;
SModuleConfig g_config{};
LogSink* g_sink = nullptr;
std::atomic<int32_t> g_sink_users{0};  // LogLine calls still writing to the sink
thread_local bool t_last_on_stack = false;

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

uint32_t CreateInstance(const SIdRecord* id, void** out) {
    if (out == nullptr) return 4;
    if (id == nullptr) return 3;
    if (id->module_id == ovixcore::kModuleId) return ovixcore::CreateInstance(id, out);
    if (id->module_id != kModuleId || id->version != 1) return 3;
    for (const ClassEntry& e : kClasses) {
        if (e.class_id == id->class_id) {
            try {
                return e.create(out);
            } catch (...) {
                return 2;
            }
        }
    }
    return 3;
}

uint32_t Init(const SModuleConfig* config, uint32_t size) {
    if (config == nullptr || size != sizeof(SModuleConfig)) return 3;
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
        if (g_count == 0) return 9;
        if (--g_count > 0) return 0;
        Address::ClearCache();
        ByteBuffer::ClearCache();
        ReleaseAllHuffVitCoders();
        oxa::compress::release_all_states();
        sink = detach_sink();
    }
    free_sink(sink);
    ReleaseByteBufferThreadState();
    return 0;
}

void OnThreadExit() {
    oxa::compress::release_thread_state();
    ReleaseHuffVitThreadCoder();
    ReleaseByteBufferThreadState();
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

}  // namespace ovix::net
