#pragma once
// The foundation's front end to zlib: a compressor state that deflates or inflates one whole
// buffer at a time (zlib format) into an output buffer it owns, and a registry that gives
// every thread its own state on demand.
//
// zlib failures are reported through the foundation trace (oxa::trace::report, error level).

#include <oxalib/memory.h>

#include <cstddef>
#include <cstdint>

namespace oxa {

namespace memory {

// Holder of one block from the foundation allocator's aligned family
// (oxa::memory::aligned_allocate); its destructor gives a non-null block back. Moving hands
// the block over; copying is not possible.
struct aligned_buffer {
    std::size_t size = 0;
    void* block = nullptr;

    aligned_buffer() noexcept = default;
    aligned_buffer(aligned_buffer&& other) noexcept : size(other.size), block(other.block) {
        other.size = 0;
        other.block = nullptr;
    }
    aligned_buffer& operator=(aligned_buffer&& other) noexcept {
        if (this != &other) {
            if (block != nullptr) aligned_free(block);
            size = other.size;
            block = other.block;
            other.size = 0;
            other.block = nullptr;
        }
        return *this;
    }
    aligned_buffer(const aligned_buffer&) = delete;
    aligned_buffer& operator=(const aligned_buffer&) = delete;
    ~aligned_buffer() {
        if (block != nullptr) aligned_free(block);
    }
};

}  // namespace memory

namespace compress {

// One deflate/inflate state with its output buffer. Used by one thread at a time; callers that
// share a private state across threads serialise their calls themselves. A state made through
// thread_state belongs to the registry; one constructed privately belongs to its owner.
class state : public memory::class_linker {
public:
    // Last operation marks.
    static constexpr std::int32_t operation_none = -1;
    static constexpr std::int32_t operation_decompress = 0;
    static constexpr std::int32_t operation_compress = 1;

    state() noexcept = default;
    ~state();
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    // Deflates `length` bytes into the output buffer, replacing the previous output. Returns
    // the output size, 0 on failure (and for an empty input).
    std::uint32_t compress(const void* data, std::uint32_t length);
    // Inflates a zlib stream, replacing the previous output; bytes after the end of the stream
    // are ignored. Returns the output size, 0 on failure or for a stream cut short.
    std::uint32_t decompress(const void* data, std::uint32_t length);

    // The output size; when not 0 the buffer's address is stored through `out`. The buffer
    // stays valid until the next operation on this state or its destruction.
    std::uint32_t output(const void** out) const noexcept;
    // Copies min(size, maximum) bytes; 0 when `destination` is null or there is no output.
    std::uint32_t copy_output(void* destination, std::uint32_t maximum) const noexcept;
    // Forgets the output, the error and the last operation; keeps the buffer for reuse.
    void reset() noexcept;

    // Stores a zlib result as the last error (Z_STREAM_END counts as success) and traces the
    // known failure codes.
    void set_error(int code);

    // Deflate level, 1 after construction.
    std::int32_t level() const noexcept { return level_; }
    void set_level(std::int32_t level) noexcept { level_ = level; }
    // zlib result of the last operation, 0 when it succeeded.
    std::int32_t error() const noexcept { return error_; }
    // operation_none, operation_compress or operation_decompress.
    std::int32_t last_operation() const noexcept { return last_operation_; }
    std::uint32_t capacity() const noexcept { return capacity_; }

private:
    // Makes room for at least `free_bytes` after the current size; false (buffer released)
    // when that cannot be had.
    bool reserve(std::uint32_t free_bytes) noexcept;
    void fail() noexcept;

    std::uint8_t* buffer_ = nullptr;  // 16-byte aligned pool block, only grows
    std::uint32_t capacity_ = 0;
    std::uint32_t size_ = 0;
    std::int32_t level_ = 1;
    std::int32_t error_ = 0;
    std::int32_t last_operation_ = operation_none;
};

// The registry of per-thread states. startup runs when the program is loaded and registers
// shutdown with the process-exit registry; both may also be called directly.
void startup();
void shutdown();

// The calling thread's state, made on first use (level 1); null when the registry does not
// exist (before startup or after shutdown) or no memory is left. Valid in the calling thread
// until release_thread_state, release_all_states or shutdown.
state* thread_state();
// Frees the calling thread's state, if it has one.
void release_thread_state();
// Frees every state made through the registry. No thread may be using its state meanwhile;
// each thread gets a fresh state at its next thread_state call.
void release_all_states();

}  // namespace compress
}  // namespace oxa
