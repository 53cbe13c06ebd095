#include <oxalib/compress.h>
#include <oxalib/debug.h>
#include <oxalib/memory.h>
#include <oxalib/mutex.h>
#include <oxalib/os.h>
#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace oxa::compress {
namespace {

// zlib is driven in fixed steps: at most this much input per chunk and output per call.
constexpr std::uint32_t kStep = 4096;
constexpr std::size_t kAlignment = 16;

// The zlib interface the stream structure is laid out for.
constexpr char kZlibInterfaceVersion[] = "1.2.11";

voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    return memory::aligned_allocate(std::size_t{items} * size, kAlignment);
}

void zlib_free(voidpf, voidpf block) { memory::aligned_free(block); }

z_stream make_stream() {
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    s.zalloc = zlib_alloc;
    s.zfree = zlib_free;
    s.opaque = nullptr;
    return s;
}

// Results that end an operation at once.
bool fatal(int r) {
    return r == Z_STREAM_ERROR || r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_NEED_DICT;
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

state::~state() {
    if (buffer_ != nullptr) memory::aligned_free(buffer_);
}

bool state::reserve(std::uint32_t free_bytes) noexcept {
    // Sizes are 32-bit: an output that would pass 4 GiB cannot be held.
    if (size_ > UINT32_MAX - free_bytes) return false;
    const std::uint32_t needed = size_ + free_bytes;
    if (needed <= capacity_) return true;
    std::uint64_t grown = std::max<std::uint64_t>(needed, std::uint64_t{capacity_} * 2);
    grown = std::min<std::uint64_t>(grown, UINT32_MAX);
    void* block = memory::aligned_reallocate(buffer_, grown, kAlignment);
    if (block == nullptr) {
        if (buffer_ != nullptr) memory::aligned_free(buffer_);
        buffer_ = nullptr;
        capacity_ = 0;
        return false;
    }
    buffer_ = static_cast<std::uint8_t*>(block);
    capacity_ = static_cast<std::uint32_t>(grown);
    return true;
}

void state::fail() noexcept { size_ = 0; }

void state::set_error(int code) {
    if (code == Z_STREAM_END) code = Z_OK;
    error_ = code;
    const char* text = nullptr;
    switch (code) {
        case Z_STREAM_ERROR:
            text = "Compress: invalid compression level";
            break;
        case Z_DATA_ERROR:
            text = "Compress: invalid or incomplete deflate data";
            break;
        case Z_MEM_ERROR:
            text = "Compress: out of memory";
            break;
        case Z_VERSION_ERROR:
            text = "Compress: zlib version mismatch!";
            break;
        default:
            break;
    }
    if (text != nullptr) trace::report(2, "%s", text);
}

std::uint32_t state::compress(const void* data, std::uint32_t length) {
    size_ = 0;
    last_operation_ = operation_compress;
    error_ = Z_OK;
    if (length == 0) return 0;

    z_stream s = make_stream();
    int r = deflateInit_(&s, level_, kZlibInterfaceVersion, static_cast<int>(sizeof(z_stream)));
    if (r != Z_OK) {
        set_error(r);
        return 0;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t left = length;
    while (left != 0) {
        const std::uint32_t chunk = std::min(left, kStep);
        left -= chunk;
        s.next_in = const_cast<Bytef*>(p);
        s.avail_in = chunk;
        p += chunk;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            if (!reserve(kStep)) {
                set_error(Z_MEM_ERROR);
                deflateEnd(&s);
                fail();
                return 0;
            }
            s.next_out = buffer_ + size_;
            s.avail_out = kStep;
            r = deflate(&s, flush);
            if (fatal(r)) {
                set_error(r == Z_NEED_DICT ? Z_DATA_ERROR : r);
                deflateEnd(&s);
                fail();
                return 0;
            }
            size_ += kStep - s.avail_out;
        } while (s.avail_out == 0);
    }
    if (r < 0 || r > 1) set_error(r);
    deflateEnd(&s);
    if (error_ != Z_OK) {
        fail();
        return 0;
    }
    return size_;
}

std::uint32_t state::decompress(const void* data, std::uint32_t length) {
    size_ = 0;
    last_operation_ = operation_decompress;
    error_ = Z_OK;

    z_stream s = make_stream();
    int r = inflateInit_(&s, kZlibInterfaceVersion, static_cast<int>(sizeof(z_stream)));
    if (r != Z_OK) {
        set_error(r);
        return 0;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t left = length;
    bool ended = false;
    while (left != 0 && !ended) {
        const std::uint32_t chunk = std::min(left, kStep);
        left -= chunk;
        s.next_in = const_cast<Bytef*>(p);
        s.avail_in = chunk;
        p += chunk;
        do {
            if (!reserve(kStep)) {
                set_error(Z_MEM_ERROR);
                inflateEnd(&s);
                fail();
                return 0;
            }
            s.next_out = buffer_ + size_;
            s.avail_out = kStep;
            r = inflate(&s, Z_NO_FLUSH);
            if (fatal(r)) {
                set_error(r == Z_NEED_DICT ? Z_DATA_ERROR : r);
                inflateEnd(&s);
                fail();
                return 0;
            }
            size_ += kStep - s.avail_out;
            if (r == Z_STREAM_END) ended = true;
        } while (s.avail_out == 0);
    }
    if (r < 0 || r > 1) set_error(r);
    inflateEnd(&s);
    if (!ended) error_ = Z_DATA_ERROR;  // a stream cut short
    if (error_ != Z_OK) {
        fail();
        return 0;
    }
    return size_;
}

std::uint32_t state::output(const void** out) const noexcept {
    if (size_ != 0 && out != nullptr) *out = buffer_;
    return size_;
}

std::uint32_t state::copy_output(void* destination, std::uint32_t maximum) const noexcept {
    if (destination == nullptr || size_ == 0) return 0;
    const std::uint32_t n = std::min(size_, maximum);
    std::memcpy(destination, buffer_, n);
    return n;
}

void state::reset() noexcept {
    size_ = 0;
    error_ = Z_OK;
    last_operation_ = operation_none;
}

// ---- registry of per-thread states ---------------------------------------------------------

namespace {

struct registry {
    pthread_key_t key;
    std::vector<state*> states;  // every state handed out by thread_state
};

// Guards g_registry (its existence) and the registry's list.
std::uint32_t g_lock = 0;
registry* g_registry = nullptr;
// Advanced by release_all_states: a thread whose slot was filled in an older epoch holds a
// freed state and must not use it.
std::uint64_t g_epoch = 0;  // guarded by g_lock
thread_local std::uint64_t t_epoch = 0;

void exit_hook(void*) { shutdown(); }

// Creates the registry when the program is loaded.
const bool g_started = (startup(), true);

}  // namespace

void startup() {
    auto* reg = new (std::nothrow) registry;
    if (reg == nullptr) return;
    if (pthread_key_create(&reg->key, nullptr) != 0) {
        delete reg;
        return;
    }
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        if (g_registry == nullptr) {
            g_registry = reg;
            reg = nullptr;
        }
    }
    if (reg != nullptr) {  // already started
        pthread_key_delete(reg->key);
        delete reg;
        return;
    }
    os::at_exit(exit_hook);
}

void shutdown() {
    registry* reg;
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        reg = g_registry;
        g_registry = nullptr;
        ++g_epoch;
    }
    if (reg == nullptr) return;
    for (state* s : reg->states) delete s;
    pthread_key_delete(reg->key);
    delete reg;
}

state* thread_state() {
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        registry* reg = g_registry;
        if (reg == nullptr) return nullptr;
        auto* mine = static_cast<state*>(pthread_getspecific(reg->key));
        if (mine != nullptr && t_epoch == g_epoch) return mine;
    }
    // A new state, made outside the lock; if the registry went away meanwhile it is dropped.
    auto* fresh = new (std::nothrow) state;
    if (fresh == nullptr) return nullptr;
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        registry* reg = g_registry;
        if (reg != nullptr) {
            try {
                reg->states.push_back(fresh);
                if (pthread_setspecific(reg->key, fresh) == 0) {
                    t_epoch = g_epoch;
                    return fresh;
                }
                reg->states.pop_back();
            } catch (...) {
                // no room in the list: fall through and give up
            }
        }
    }
    delete fresh;
    return nullptr;
}

void release_thread_state() {
    state* mine = nullptr;
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        registry* reg = g_registry;
        if (reg == nullptr) return;
        mine = static_cast<state*>(pthread_getspecific(reg->key));
        pthread_setspecific(reg->key, nullptr);
        if (mine == nullptr || t_epoch != g_epoch) return;  // none, or already freed
        auto it = std::find(reg->states.begin(), reg->states.end(), mine);
        if (it != reg->states.end()) reg->states.erase(it);
    }
    delete mine;
}

void release_all_states() {
    std::vector<state*> freed;
    {
        threads::spin_guard<std::uint32_t> hold(g_lock);
        if (g_registry == nullptr) return;
        freed.swap(g_registry->states);
        ++g_epoch;
    }
    for (state* s : freed) delete s;
}

}  // namespace oxa::compress
