#pragma once
// Small operating-system services: thread ids, error numbers, processor, memory and disk
// figures, the operating-system name, processor features, and the ordered callback lists
// through which threads, modules and the process run their clean-up code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace oxa::strings {
template <typename T>
class fstring;
}  // namespace oxa::strings

namespace oxa::os {

// ---------------------------------------------------------------------------------------------
// Threads and errors. All callable from any thread.

// The calling thread's system-wide unique id (the kernel thread id).
std::uint64_t thread_id();

// The calling thread's errno.
int last_error();
void set_last_error(int error);

// The system library's message for `error`; never empty ("unknown system error" when the
// library has none).
std::string error_text(int error);

// Ends the process abnormally.
[[noreturn]] void abort();

// ---------------------------------------------------------------------------------------------
// Machine figures. Failed queries give neutral values; nothing is logged.

// Number of online processors, read once and cached; at least 1.
std::uint32_t cpu_count();
// Bytes of physical memory; 0 when unknown.
std::uint64_t physical_memory();
// Total bytes of the file system holding `path` (fragment size x blocks); 0 on error.
std::uint64_t disk_total_size(const char* path);
// Id of the file system holding `path`; 0 on error.
std::uint64_t disk_fs_id(const char* path);

// Description of the operating system. Callers use `name` only.
struct os_info {
    std::uint32_t kind;      // 3
    std::uint32_t reserved;  // 0
    std::uint32_t version;   // 13
    char name[256];          // zero-terminated; "Unknown OS" when the system gives no name
    std::uint8_t padding[8];
};

// Fills `info`; false only when it is null.
bool query_os_info(os_info* info);

// Processor feature bits of cpu_info::flags and has_cpu_feature.
enum cpu_feature : std::uint32_t {
    cpu_mmx = 0x1,
    cpu_sse = 0x2,
    cpu_sse2 = 0x4,
    cpu_sse3 = 0x8,
    cpu_sse42 = 0x10,
    cpu_armv7 = 0x20,
    cpu_armv8 = 0x40,
    cpu_vfpv3 = 0x80,
    cpu_vfpv3d16 = 0x100,
    cpu_neon64 = 0x200,
    cpu_crc32 = 0x400,
    cpu_rdrand = 0x800,
    cpu_sha2 = 0x1000,
    cpu_aes = 0x2000,
    // x86 vector extensions the engine chooses its kernels by. AVX, AVX2 and FMA are reported
    // only when the operating system also saves the AVX registers.
    cpu_sse41 = 0x4000,
    cpu_avx = 0x8000,
    cpu_avx2 = 0x10000,
    cpu_fma = 0x20000,
    // AVX-512 F, DQ and VL together, reported only when the operating system also saves the
    // mask and 512-bit registers.
    cpu_avx512 = 0x40000,
};

struct cpu_info {
    std::uint32_t flags = 0;
    bool filled = false;
    // Kept for the record layout; not filled on this platform.
    std::string vendor;
    std::string model;
    std::string extra;
};

// Fills info->flags once (info->filled); true unless `info` is null.
bool query_cpu_info(cpu_info* info);

// True when any bit of `mask` is set in the processor's feature flags (cached process-wide).
bool has_cpu_feature(std::uint32_t mask);

// ---------------------------------------------------------------------------------------------
// Platform property values (settings and device properties the host hands out): a text, a
// number of a given width, or a truth value.

struct property_value {
    enum value_type : std::uint8_t { text, integer, floating, boolean };
    value_type type = text;
    std::string text_value;          // UTF-8
    std::int64_t integer_value = 0;  // of integer_bytes bytes
    std::uint8_t integer_bytes = 4;
    double floating_value = 0;
    bool boolean_value = false;
};

// Only text values are accepted by cf_to_text.
constexpr std::uint32_t cf_text_only = 0x1;

// Writes `value` as text into `out` (emptied first): a text as it is, a floating number as an
// untrimmed double, an integer narrower than 8 bytes as a signed 32-bit value and a wider one
// as a signed 64-bit value, a truth value as "1" or "0". True when `out` got at least one
// character; false for a null value or, with cf_text_only, a value that is no text.
bool cf_to_text(const property_value* value, strings::fstring<char>* out, std::uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Callback list: ordered callbacks with user data, run on demand (thread exit, module
// shut-down). Any thread may use a list; add, remove and run serialise on the list's recursive
// mutex, and callbacks run with it held (so a callback may add to or remove from its own list).
// The list does not own the user data.

class callback_list {
public:
    using callback = void (*)(void* argument, void* user_data);

    callback_list() = default;
    callback_list(const callback_list&) = delete;
    callback_list& operator=(const callback_list&) = delete;

    // Empties the list.
    void init();

    // Adds an entry after any entries with the same key; duplicates are allowed. An entry
    // added by a callback during run is called in that run when its key lies ahead.
    void add(std::uint64_t key, callback fn, void* user_data);

    // Removes the first entry with exactly `key`, handing out its user data (when `user_data`
    // is not null). False when there is none. An entry removed by a callback during run is not
    // called afterwards.
    bool remove(std::uint64_t key, void** user_data);

    // Calls every entry with (argument, its user data) in ascending key order, equal keys in
    // the order added. The entries stay. An exception from a callback propagates to the caller
    // after `running` is cleared and the mutex released.
    void run(void* argument);

    // True while a run is in progress.
    bool running() const { return running_.load(std::memory_order_relaxed) > 0; }
    std::size_t size() const;

private:
    struct entry {
        callback fn;
        void* user_data;
        bool removed;  // removed while a run walks the entries; erased when the run ends
    };
    void erase_removed();

    // Guards entries_ and removed_, and serialises runs.
    mutable std::recursive_mutex mutex_;
    std::multimap<std::uint64_t, entry> entries_;
    std::size_t removed_ = 0;
    // Depth of runs in progress (a callback may run its own list again).
    std::atomic<int> running_{0};
};

// ---------------------------------------------------------------------------------------------
// Callback registry: ordered one-argument callbacks, each function at most once, all run and
// removed together (process exit, module shut-down). Any thread may use it; registrations made
// while it runs are ignored.

class callback_registry {
public:
    using callback = void (*)(void* argument);

    callback_registry() = default;
    callback_registry(const callback_registry&) = delete;
    callback_registry& operator=(const callback_registry&) = delete;

    // Adds `fn` after the entries with the same key, unless the registry is running or `fn` is
    // already registered under any key.
    void add(std::uint32_t key, callback fn);
    // Adds `fn` with the key ~(number of entries): of the callbacks added this way, the one
    // added last runs first.
    void add(callback fn);

    // Calls every callback with `argument` in ascending key order, swallowing exceptions, then
    // removes them all. A run_all from one of the callbacks does nothing.
    void run_all(void* argument);

    bool running() const { return running_.load(std::memory_order_relaxed); }
    std::size_t size() const;

private:
    std::multimap<std::uint32_t, callback> entries_;
    // Guards entries_ and running_.
    mutable std::recursive_mutex mutex_;
    // Serialises runs; recursive, so that a run asked for by a callback returns at once.
    std::recursive_mutex run_mutex_;
    std::atomic<bool> running_{false};
};

// What process-exit callbacks receive.
struct exit_record {
    std::int32_t kind;   // 1
    std::int32_t error;  // the exiting thread's last error number
};

// Registers `fn` to run at process exit; callbacks added later run earlier.
void at_exit(callback_registry::callback fn);
// Registers `fn` under `key`; lower keys run first (key 0 before every at_exit callback).
void at_exit_ordered(std::uint32_t key, callback_registry::callback fn);
// Runs the process-exit registry now with `argument`, if it exists. With `destroy` the
// registry is also freed, and a later registration creates a fresh one.
void run_at_exit(void* argument, bool destroy);

}  // namespace oxa::os

// ---------------------------------------------------------------------------------------------
// Plain entry points through which linked C libraries (image decoder, XML reader) allocate and
// use files through the foundation.

namespace oxa::memory {
// A 16-byte aligned block from the foundation's aligned allocator; null on failure.
void* lib_alloc16(std::size_t size);
// Frees a block from lib_alloc16 (null is ignored).
void lib_free(void* block);
}  // namespace oxa::memory

namespace oxa::fs {
// Opens a C stream through the foundation; null on failure. The caller closes it.
std::FILE* lib_fopen(const char* path, const char* mode);
// Creates a new temporary file opened for update and copies its path (cut to fit, zero
// terminated) into `path`; null on failure. The caller closes it.
std::FILE* lib_temp_file(char* path, std::size_t path_size);
// Removes a file; 0 or -1.
int lib_unlink(const char* path);
}  // namespace oxa::fs
