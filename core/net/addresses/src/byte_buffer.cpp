// The byte buffer: storage, positions, typed values, strings and range compression.

#include "ovixnet/byte_buffer.h"

#include <oxalib/format.h>
#include <oxalib/lists.h>
#include <oxalib/memory.h>
#include <oxalib/oxacrypt/crc.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/compress.h"
#include "ovixnet/module_services.h"

namespace ovix::net {

// Keeps a growable block of bytes with a read and a write position, and moves raw bytes, numbers,
// strings and other buffers through it. Records come from a process-wide cache, or from the heap
// when the private flag is set, and that flag also decides how the destructor disposes of them.
// Typed writes apply the codec chosen by the flags and append; typed reads undo the same steps, so
// both ends need the same flags and order of calls. Huffman strings and compressors picked by
// class id use objects kept per thread.
struct ByteBuffer::Impl : oxa::object_pool::cache_links, oxa::memory::class_linker {
    uint32_t rpos = 0;
    // Each method here leaves this equal to size, and new data is appended at size.
    uint32_t wpos = 0;
    uint32_t max = kBufferMaxSize;
    uint32_t flags = 0;
    uint32_t capacity = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    // The codec, chosen once per flag change.
    bool big_endian = false;
    bool varint = false;
    // Identifies this use of the record, so that a pending Huffman string never continues
    // on another buffer that got the same record later.
    uint64_t serial = 0;

    ~Impl() {
        // Storage comes from the aligned allocator, so it must go back through aligned_free and
        // not through delete.
        if (data != nullptr) oxa::memory::aligned_free(data);
    }
    // The little-endian flag wins over both big-endian flags. Call this after each change of
    // flags, since the typed calls look only at the two results.
    void select_codec() {
        big_endian = (flags & kBufferLittleEndian) == 0 &&
                     (flags & (kBufferBigEndian | kBufferBigEndian2)) != 0;
        varint = (flags & kBufferVarInt) != 0;
    }
};

namespace {

// Starts at 1, so the initial pending_serial of 0 in a thread's state matches no buffer in use.
std::atomic<uint64_t> g_serial{1};

void clear_buffer_cache() { ByteBuffer::ClearCache(); }
// The buffer cache empties when the module stops; a thread's compressors go when it ends.
const SModuleCleanup kBufferCleanup{clear_buffer_cache, ReleaseByteBufferThreadState};

oxa::object_pool::cache<ByteBuffer::Impl>& buffer_record_cache() {
    static oxa::object_pool::cache<ByteBuffer::Impl> cache(10000);
    static const bool registered = RegisterCleanup(&kBufferCleanup);
    (void)registered;
    return cache;
}

// Prepares a record for the cache: storage above 256 bytes is shrunk so that idle records do not
// hold on to large blocks.
void trim_record(ByteBuffer::Impl* r) {
    if (r->capacity > 256) {
        void* p = oxa::memory::aligned_reallocate(r->data, 256, 16);
        // When shrinking fails the larger block is still valid and is simply kept.
        if (p != nullptr) {
            r->data = static_cast<uint8_t*>(p);
            r->capacity = 256;
        }
    }
    r->rpos = r->wpos = r->size = 0;
    r->max = kBufferMaxSize;
}

// The calling thread's coder and compressors of the byte buffer.
struct ThreadState {
    HuffVitCoder coder;
    uint32_t pending = 0;         // characters of a Huffman string still to read
    uint64_t pending_serial = 0;  // the buffer record it belongs to
    uint32_t pending_rpos = 0;    // the read position where its last piece ended
    ICompress* zlib = nullptr;
    ICompress* huffvit = nullptr;
    ~ThreadState() {
        if (zlib) zlib->Release();
        if (huffvit) huffvit->Release();
    }
};

// A plain pointer, so it can be emptied early by ReleaseByteBufferThreadState and filled again by
// a later thread_state call.
thread_local ThreadState* t_state = nullptr;

// Its destructor runs at thread exit and frees whatever state the thread has then; after an early
// release the pointer is null and the delete does nothing.
struct ThreadStateOwner {
    ~ThreadStateOwner() {
        delete t_state;
        t_state = nullptr;
    }
};
thread_local ThreadStateOwner t_state_owner;

// Returns a ready compressor or null. One that was created but failed to initialise is released
// here, so the caller has nothing to clean up.
ICompress* make_compressor(uint32_t (*create)(void** out)) {
    void* out = nullptr;
    if (create(&out) != 0 || out == nullptr) return nullptr;
    auto* c = static_cast<ICompress*>(out);
    if (c->Init(1, false) != 0) {
        c->Release();
        return nullptr;
    }
    return c;
}

// Creates the state on first use. Strings need only the coder, so compressors are made only when
// asked for, on the first compression by class id.
ThreadState* thread_state(bool with_compressors) {
    (void)&t_state_owner;  // makes sure the owner is constructed on this thread
    if (t_state == nullptr) {
        static const bool registered = RegisterCleanup(&kBufferCleanup);
        (void)registered;
        t_state = new (std::nothrow) ThreadState;
        if (t_state == nullptr) return nullptr;
    }
    if (with_compressors && (t_state->zlib == nullptr || t_state->huffvit == nullptr)) {
        if (t_state->zlib == nullptr) t_state->zlib = make_compressor(detail::CreateCompressZlib);
        if (t_state->huffvit == nullptr)
            t_state->huffvit = make_compressor(detail::CreateCompressHuffVit);
        // A compressor that was created stays in the state even if the other one failed, so the
        // next call retries only the missing one.
        if (t_state->zlib == nullptr || t_state->huffvit == nullptr) return nullptr;
    }
    return t_state;
}

uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

// Affects only the calling thread. A Huffman string read halfway on it can no longer be continued.
void ReleaseByteBufferThreadState() {
    delete t_state;
    t_state = nullptr;
}

// ----- exceptions -----

ByteBuffer::invalid_operation::invalid_operation(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The message is built into the exception's own array, so reporting low memory does not need a
    // separate string object.
    oxa::strings::vformat(text, sizeof text, fmt, args);
    va_end(args);
}
// The numbers are also kept as fields, so a handler can use them without taking the message apart.
ByteBuffer::invalid_read::invalid_read(const char* op, uint32_t p, uint32_t l, uint32_t s)
    : position(p), length(l), size(s) {
    std::snprintf(text, sizeof text, "%s: pos[%d] data size[%d] overcame buffer size[%d]", op,
                  static_cast<int>(p), static_cast<int>(l), static_cast<int>(s));
}
ByteBuffer::invalid_write::invalid_write(const char* op, uint32_t p, uint32_t l, uint32_t s)
    : position(p), length(l), size(s) {
    std::snprintf(text, sizeof text, "%s: pos[%d] len[%d] overcame buffer size with: data size[%d]",
                  op, static_cast<int>(p), static_cast<int>(l), static_cast<int>(s));
}
ByteBuffer::invalid_write_max::invalid_write_max(const char* op, uint32_t m, uint32_t l, uint32_t s)
    : maximum(m), length(l), size(s) {
    std::snprintf(text, sizeof text, "%s: chunk size[%d] overcame max[%d] of buffer size[%d]", op,
                  static_cast<int>(l), static_cast<int>(m), static_cast<int>(s));
}

// ----- life -----

ByteBuffer::ByteBuffer(uint32_t reserve, uint32_t flags) {
    // A private record bypasses the cache in both directions: it is created here and deleted in
    // the destructor.
    impl_ =
        (flags & kBufferPrivate) != 0 ? new (std::nothrow) Impl : buffer_record_cache().acquire();
    if (impl_ == nullptr) throw invalid_operation("ByteBuffer memory is low");
    // A cached record keeps its address from one use to the next, so a new serial is what tells
    // this buffer from the previous one.
    impl_->serial = g_serial.fetch_add(1);
    impl_->flags = flags;
    impl_->select_codec();
    // A reused record may already have enough storage. If growing fails, the buffer exists with
    // capacity 0.
    if (reserve > impl_->capacity) grow_to(reserve);
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) {
    // The record is obtained the same way as the source's, because the assignment below copies the
    // flags and the destructor decides by them.
    impl_ = (other.impl_->flags & kBufferPrivate) != 0 ? new (std::nothrow) Impl
                                                       : buffer_record_cache().acquire();
    if (impl_ == nullptr) throw invalid_operation("ByteBuffer memory is low");
    impl_->serial = g_serial.fetch_add(1);
    *this = other;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this == &other) return *this;
    impl_->rpos = impl_->wpos = impl_->size = 0;
    // Matches the source's capacity, not just its size, so reserved room carries over to the copy.
    if (other.impl_->capacity > impl_->capacity) grow_to(other.impl_->capacity);
    if (other.impl_->size > 0 && impl_->capacity >= other.impl_->size)
        std::memcpy(impl_->data, other.impl_->data, other.impl_->size);
    // If growing failed, grow_to left capacity 0 and the copy ends up empty instead of claiming
    // bytes it does not have. The positions below are fitted to the resulting size for the same
    // reason.
    impl_->size = impl_->capacity >= other.impl_->size ? other.impl_->size : 0;
    impl_->rpos = other.impl_->rpos <= impl_->size ? other.impl_->rpos : 0;
    impl_->wpos = other.impl_->wpos <= impl_->size ? other.impl_->wpos : impl_->size;
    impl_->max = other.impl_->max;
    impl_->flags = other.impl_->flags;
    impl_->select_codec();
    return *this;
}

ByteBuffer::~ByteBuffer() {
    if ((impl_->flags & kBufferPrivate) != 0) {
        delete impl_;
        return;
    }
    trim_record(impl_);
    // The next user must not inherit the codec or no-throw flags of this one.
    impl_->flags = 0;
    buffer_record_cache().release(impl_);
}

// Storage, flags and the maximum stay, so a cleared buffer can be refilled without allocating.
void ByteBuffer::clear() { impl_->rpos = impl_->wpos = impl_->size = 0; }

void ByteBuffer::ClearCache() { buffer_record_cache().clear(); }
uint32_t ByteBuffer::CacheSize() { return buffer_record_cache().size(); }

void ByteBuffer::set_flags(uint32_t flags) {
    // The private-record flag belongs to the record's life, not to the coding.
    impl_->flags = (flags & ~kBufferPrivate) | (impl_->flags & kBufferPrivate);
    impl_->select_codec();
}
uint32_t ByteBuffer::flags() const { return impl_->flags; }
uint32_t ByteBuffer::max_size() const { return impl_->max; }
// Only stored here; data already beyond a lowered maximum is kept.
void ByteBuffer::set_max_size(uint32_t maximum) { impl_->max = maximum; }
bool ByteBuffer::impl_big_endian() const { return impl_->big_endian; }
// With either flag, range errors are reported by return values or by leaving the output untouched.
// Running out of memory in the write calls throws regardless.
bool ByteBuffer::no_throw() const {
    return (impl_->flags & (kBufferNoThrow | kBufferNoThrow2)) != 0;
}

// ----- storage -----

bool ByteBuffer::grow_to(uint64_t capacity) {
    // Grows to exactly the asked capacity, with no slack, and never shrinks. Callers that append
    // many small pieces should reserve first, or each piece may reallocate. Pointers from data()
    // become invalid when the storage moves.
    if (capacity <= impl_->capacity) return true;
    // Capacity is kept in 32 bits. Callers pass a 64-bit sum so that an oversized request arrives
    // here unwrapped and is refused, with the buffer unchanged.
    if (capacity > 0xFFFFFFFFu) return false;
    void* p = oxa::memory::aligned_reallocate(impl_->data, static_cast<size_t>(capacity), 16);
    if (p == nullptr) {
        // The buffer is emptied rather than left half-grown.
        oxa::memory::aligned_free(impl_->data);
        impl_->data = nullptr;
        impl_->capacity = impl_->size = impl_->rpos = impl_->wpos = 0;
        return false;
    }
    impl_->data = static_cast<uint8_t*>(p);
    impl_->capacity = static_cast<uint32_t>(capacity);
    return true;
}

uint8_t* ByteBuffer::data() { return impl_->data; }
const uint8_t* ByteBuffer::data() const { return impl_->data; }
uint8_t* ByteBuffer::data(uint32_t offset) {
    // Checked against capacity, not size, so reserved bytes that hold no data yet can be reached
    // too.
    if (offset >= impl_->capacity) {
        if (no_throw()) return nullptr;
        throw invalid_operation("%s: offset[%d] is incorrect for buffer of capacity[%d]",
                                "ByteBuffer::data", offset, impl_->capacity);
    }
    return impl_->data + offset;
}
uint32_t ByteBuffer::size() const { return impl_->size; }
uint32_t ByteBuffer::capacity() const { return impl_->capacity; }
uint32_t ByteBuffer::rpos() const { return impl_->rpos; }
uint32_t ByteBuffer::wpos() const { return impl_->wpos; }
uint32_t ByteBuffer::remaining() const {
    return impl_->wpos > impl_->rpos ? impl_->wpos - impl_->rpos : 0;
}
bool ByteBuffer::empty() const { return impl_->size == 0; }
bool ByteBuffer::eof() const { return impl_->rpos >= impl_->wpos; }

uint32_t ByteBuffer::set_rpos(uint32_t position) {
    // Reading may start at most at the end of the data; a position equal to size is allowed and
    // means nothing is left.
    if (position > impl_->size) {
        if (no_throw()) return impl_->rpos;
        throw invalid_read("ByteBuffer::set_rpos", 0, position, impl_->size);
    }
    impl_->rpos = position;
    return position;
}

uint32_t ByteBuffer::set_wpos(uint32_t position) {
    // Limited by capacity, not size, so a caller can fill reserved storage through data() and then
    // declare the bytes written.
    if (position > impl_->capacity) {
        if (no_throw()) return impl_->wpos;
        throw invalid_operation("%s: position[%d] is incorrect for buffer of capacity[%d]",
                                "ByteBuffer::set_wpos", position, impl_->capacity);
    }
    // Moving the write position also sets the size: moving back cuts the data, moving forward
    // takes in whatever the storage holds there.
    impl_->wpos = impl_->size = position;
    // After a cut the read position may lie beyond the end and is pulled back to it.
    if (impl_->rpos > impl_->size) impl_->rpos = impl_->size;
    return position;
}

int64_t ByteBuffer::mod_rpos(int32_t delta) {
    // Added in 64 bits so that going below the start shows: position 3 with delta -5 gives -2 and
    // not a huge unsigned number.
    const int64_t p = int64_t{impl_->rpos} + delta;
    if (p < 0) {
        if (no_throw()) return -1;
        throw invalid_operation("%s: offset is negative", "ByteBuffer::mod_rpos");
    }
    // With a no-throw flag, a target beyond the size leaves the position alone, and the old one is
    // returned.
    set_rpos(static_cast<uint32_t>(p));
    return impl_->rpos;
}

int64_t ByteBuffer::mod_wpos(int32_t delta) {
    const int64_t p = int64_t{impl_->wpos} + delta;
    if (p < 0) {
        if (no_throw()) return -1;
        throw invalid_operation("%s: offset is negative", "ByteBuffer::mod_wpos");
    }
    set_wpos(static_cast<uint32_t>(p));
    return impl_->wpos;
}

// Only capacity changes on success; size and positions stay. On failed growth the buffer is
// emptied.
void ByteBuffer::reserve(uint32_t length) { grow_to(length); }

// Unlike reserve, this makes all length bytes count as data and rewinds reading. Bytes beyond the
// old contents are not initialised and are meant to be filled through the returned pointer. Length
// 0 frees the storage and returns null.
uint8_t* ByteBuffer::resize(uint32_t length) {
    if (length == 0) {
        oxa::memory::aligned_free(impl_->data);
        impl_->data = nullptr;
        impl_->capacity = impl_->size = impl_->wpos = impl_->rpos = 0;
        return nullptr;
    }
    void* p = oxa::memory::aligned_reallocate(impl_->data, length, 16);
    if (p == nullptr) {
        // The old block is still allocated after a failed reallocation, so it is freed here before
        // the pointer is cleared.
        oxa::memory::aligned_free(impl_->data);
        impl_->data = nullptr;
        impl_->capacity = impl_->size = impl_->wpos = impl_->rpos = 0;
        return nullptr;
    }
    impl_->data = static_cast<uint8_t*>(p);
    impl_->capacity = impl_->size = impl_->wpos = length;
    impl_->rpos = 0;
    return impl_->data;
}

// Covers the unread bytes only, from the read position to the end of the data, and does not move
// it. Returns 0 when nothing is left.
uint64_t ByteBuffer::crc64() const {
    if (impl_->rpos >= impl_->size) return 0;
    const uint32_t end = impl_->wpos < impl_->size ? impl_->wpos : impl_->size;
    if (end <= impl_->rpos) return 0;
    oxacrypt::CRC64 crc(~uint64_t{0});
    crc.update(impl_->data + impl_->rpos, end - impl_->rpos);
    uint8_t out[8];
    crc.finalize(out);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
    return v;
}

// ----- raw bytes -----

void ByteBuffer::write_raw(const void* bytes, uint32_t length) {
    // Returning early lets callers pass a null pointer together with length 0, as the storage of
    // an empty buffer may be.
    if (length == 0) return;
    // The sum is formed in 64 bits so that it cannot wrap. With a no-throw flag a write past the
    // maximum is dropped as a whole, never in part.
    if (uint64_t{impl_->size} + length > impl_->max) {
        if (no_throw()) return;
        throw invalid_write_max("ByteBuffer::write", impl_->max, length, impl_->size);
    }
    if (!grow_to(uint64_t{impl_->size} + length)) {
        throw invalid_operation("ByteBuffer::write memory is low");
    }
    // The source must not lie in this buffer's own storage, because grow_to may just have moved
    // it.
    std::memcpy(impl_->data + impl_->size, bytes, length);
    impl_->size += length;
    impl_->wpos = impl_->size;
}

void ByteBuffer::write(const void* bytes, uint32_t length) {
    if (bytes == nullptr) return;
    write_raw(bytes, length);
}

void ByteBuffer::write(const ByteBuffer& other) {
    // Appending to itself could move the storage that is being read, so it throws even when a
    // no-throw flag is set.
    if (&other == this) throw invalid_operation("%s: can not accept reference to self", "write");
    // Copies everything the other buffer holds, whatever its read position, and leaves that
    // position alone.
    write_raw(other.impl_->data, other.impl_->size);
}

bool ByteBuffer::check_read(const char* op, uint32_t position, uint32_t length) const {
    // Adding in 32 bits would let position 0xFFFFFFFF with length 2 wrap to 1 and pass.
    if (uint64_t{position} + length > impl_->size) {
        if (no_throw()) return false;
        throw invalid_read(op, position, length, impl_->size);
    }
    return true;
}

// Reads at any position without moving the read position. If the range is refused quietly, the
// destination is not touched.
void ByteBuffer::peek(uint32_t position, void* destination, uint32_t length) const {
    if (!check_read("ByteBuffer::peek", position, length)) return;
    if (length != 0) std::memcpy(destination, impl_->data + position, length);
}

void ByteBuffer::read(void* destination, uint32_t length) {
    if (!check_read("ByteBuffer::read", impl_->rpos, length)) return;
    if (length != 0) std::memcpy(destination, impl_->data + impl_->rpos, length);
    impl_->rpos += length;
}

// Moves the unread rest to the end of the other buffer; having nothing left is not an error here.
void ByteBuffer::read(ByteBuffer& other) {
    if (&other == this) throw invalid_operation("%s: can not accept reference to self", "read");
    if (impl_->rpos >= impl_->size) return;
    other.write_raw(impl_->data + impl_->rpos, impl_->size - impl_->rpos);
    impl_->rpos = impl_->size;
}

void ByteBuffer::read(ByteBuffer& other, uint32_t length) {
    if (&other == this) throw invalid_operation("%s: can not accept reference to self", "read");
    if (!check_read("ByteBuffer::read", impl_->rpos, length)) return;
    other.write_raw(impl_->data + impl_->rpos, length);
    impl_->rpos += length;
}

// Overwrites bytes that already exist, such as a length field filled in later. It never grows the
// buffer or moves a position.
void ByteBuffer::put(uint32_t position, const void* bytes, uint32_t length) {
    if (uint64_t{position} + length > impl_->size) {
        if (no_throw()) return;
        throw invalid_write("ByteBuffer::put", position, length, impl_->size);
    }
    if (length != 0) std::memcpy(impl_->data + position, bytes, length);
}

// ----- typed values -----

void ByteBuffer::write_varint(uint64_t value, int width) {
    // Sign-extend from the width, then code the one's complement of negative values.
    const int shift = 64 - width;
    // For width 16 the value 0xFFFF becomes -1, so small negative numbers stay short instead of
    // looking like large positive ones.
    const int64_t v = static_cast<int64_t>(value << shift) >> shift;
    const bool negative = v < 0;
    // Adding 1 before negating avoids overflow for the lowest 64-bit value, which has no positive
    // counterpart.
    uint64_t m = negative ? static_cast<uint64_t>(-(v + 1)) : static_cast<uint64_t>(v);
    uint8_t out[10];
    int n = 0;
    // The first byte has 6 value bits, 0x40 for the sign and 0x80 for "more follows"; later bytes
    // have 7 value bits. So 300 is written as AC 04: 300 & 0x3F is 0x2C, plus 0x80, then 300 >> 6
    // is 4. And -1 is the single byte 40.
    uint8_t first = static_cast<uint8_t>(m & 0x3F) | (negative ? 0x40 : 0);
    m >>= 6;
    if (m != 0) first |= 0x80;
    out[n++] = first;
    while (m != 0) {
        uint8_t b = static_cast<uint8_t>(m & 0x7F);
        m >>= 7;
        if (m != 0) b |= 0x80;
        out[n++] = b;
    }
    write_raw(out, static_cast<uint32_t>(n));
}

bool ByteBuffer::read_varint(uint64_t& out, int width) {
    // The most bytes the writer needs per width: 6 + 7 + 7 bits hold the 15 value bits of a 16-bit
    // number, and likewise 5 bytes for 32 and 10 for 64.
    const int max_bytes = width == 16 ? 3 : width == 32 ? 5 : 10;
    // Reading advances a local copy, so data that ends inside a number leaves the read position at
    // its start.
    uint32_t p = impl_->rpos;
    uint64_t m = 0;
    bool negative = false;
    int shift = 0;
    for (int i = 0; i < max_bytes; ++i) {
        if (p >= impl_->size) {
            if (no_throw()) return false;
            throw invalid_read("ByteBuffer::set_rpos", 0, p + 1, impl_->size);
        }
        const uint8_t b = impl_->data[p++];
        if (i == 0) {
            negative = (b & 0x40) != 0;
            m = b & 0x3F;
            shift = 6;
        } else {
            if (shift < 64) m |= uint64_t{b & 0x7Fu} << shift;
            shift += 7;
        }
        // A clear top bit ends the number. The loop bound ends it too, even if the last permitted
        // byte asks for more.
        if ((b & 0x80) == 0) break;
    }
    impl_->rpos = p;
    // Undoes the complement: m is 0 for the byte 40, and ~0 cut to the caller's width is -1.
    out = negative ? ~m : m;
    return true;
}

void ByteBuffer::write_u16(uint16_t v) {
    // The swap comes before the varint step, so with both flags it is the swapped value that is
    // coded: a 16-bit 1 becomes 0x0100 and is written as 80 04. The reader therefore decodes first
    // and swaps last.
    if (impl_->big_endian) v = swap16(v);
    if (impl_->varint) return write_varint(v, 16);
    write_raw(&v, 2);
}
void ByteBuffer::write_u32(uint32_t v) {
    if (impl_->big_endian) v = swap32(v);
    if (impl_->varint) return write_varint(v, 32);
    write_raw(&v, 4);
}
void ByteBuffer::write_u64(uint64_t v) {
    if (impl_->big_endian) v = swap64(v);
    if (impl_->varint) return write_varint(v, 64);
    write_raw(&v, 8);
}
bool ByteBuffer::read_u16(uint16_t& v) {
    uint16_t r = 0;
    if (impl_->varint) {
        uint64_t x;
        // On a quiet failure v keeps the caller's value; the same holds for the other widths.
        if (!read_varint(x, 16)) return false;
        r = static_cast<uint16_t>(x);
    } else {
        if (!check_read("ByteBuffer::read", impl_->rpos, 2)) return false;
        std::memcpy(&r, impl_->data + impl_->rpos, 2);
        impl_->rpos += 2;
    }
    v = impl_->big_endian ? swap16(r) : r;
    return true;
}
bool ByteBuffer::read_u32(uint32_t& v) {
    uint32_t r = 0;
    if (impl_->varint) {
        uint64_t x;
        if (!read_varint(x, 32)) return false;
        r = static_cast<uint32_t>(x);
    } else {
        if (!check_read("ByteBuffer::read", impl_->rpos, 4)) return false;
        std::memcpy(&r, impl_->data + impl_->rpos, 4);
        impl_->rpos += 4;
    }
    v = impl_->big_endian ? swap32(r) : r;
    return true;
}
bool ByteBuffer::read_u64(uint64_t& v) {
    uint64_t r = 0;
    if (impl_->varint) {
        if (!read_varint(r, 64)) return false;
    } else {
        if (!check_read("ByteBuffer::read", impl_->rpos, 8)) return false;
        std::memcpy(&r, impl_->data + impl_->rpos, 8);
        impl_->rpos += 8;
    }
    v = impl_->big_endian ? swap64(r) : r;
    return true;
}

// Single bytes are stored as they are, with neither swapping nor varint coding.
ByteBuffer& ByteBuffer::operator<<(uint8_t v) {
    write_raw(&v, 1);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(uint16_t v) {
    write_u16(v);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(uint32_t v) {
    write_u32(v);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(uint64_t v) {
    write_u64(v);
    return *this;
}
// Goes through an integer of the same size so that the byte order can be swapped. The varint flag
// has no effect on floating-point values, which always take their full width.
ByteBuffer& ByteBuffer::operator<<(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    if (impl_->big_endian) bits = swap32(bits);
    write_raw(&bits, 4);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if (impl_->big_endian) bits = swap64(bits);
    write_raw(&bits, 8);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(const ByteBuffer& other) {
    write(other);
    return *this;
}
// Null is written as an empty string, so the reader still finds one string here.
ByteBuffer& ByteBuffer::operator<<(const char* text) {
    write_string(text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0);
    return *this;
}
ByteBuffer& ByteBuffer::operator<<(const CString& text) {
    write_string(text.c_str(), text.length());
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(uint8_t& v) {
    if (check_read("ByteBuffer::read", impl_->rpos, 1)) v = impl_->data[impl_->rpos++];
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(uint16_t& v) {
    read_u16(v);
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(uint32_t& v) {
    read_u32(v);
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(uint64_t& v) {
    read_u64(v);
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(float& v) {
    uint32_t bits;
    if (!check_read("ByteBuffer::read", impl_->rpos, 4)) return *this;
    std::memcpy(&bits, impl_->data + impl_->rpos, 4);
    impl_->rpos += 4;
    if (impl_->big_endian) bits = swap32(bits);
    std::memcpy(&v, &bits, 4);
    return *this;
}
ByteBuffer& ByteBuffer::operator>>(double& v) {
    uint64_t bits;
    if (!check_read("ByteBuffer::read", impl_->rpos, 8)) return *this;
    std::memcpy(&bits, impl_->data + impl_->rpos, 8);
    impl_->rpos += 8;
    if (impl_->big_endian) bits = swap64(bits);
    std::memcpy(&v, &bits, 8);
    return *this;
}

// No count is written, so the reader has to know how many values to ask for.
void ByteBuffer::write_array(const uint16_t* values, uint32_t count) {
    if (values == nullptr || count == 0) return;
    // Room is made once for the whole array so that the loop does not reallocate for each value.
    // Varint values take at most 3 bytes, so 4 is a sufficient bound.
    const uint64_t need = uint64_t{impl_->size} + uint64_t{count} * (impl_->varint ? 4 : 2);
    if (need > impl_->capacity && !grow_to(need))
        throw invalid_operation("ByteBuffer::write_array memory is low");
    for (uint32_t i = 0; i < count; ++i) write_u16(values[i]);
}

void ByteBuffer::read_array(uint16_t* values, uint32_t count) {
    if (values == nullptr || count == 0) return;
    if (!impl_->varint) {
        if (!check_read("ByteBuffer::read_array", impl_->rpos, count * 2)) return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t v = 0;
        // A varint array can run out midway. The values read so far are then already stored, and
        // the read position stands after them.
        if (!read_u16(v)) return;
        values[i] = v;
    }
}

// ----- strings -----

void ByteBuffer::write_string(const char* text, uint32_t length) {
    if (text == nullptr) length = 0;
    if ((impl_->flags & kBufferHuffman) == 0) {
        // The plain form is the bytes followed by a zero. A zero inside the text would end the
        // string early for read_string.
        if (length != 0) write_raw(text, length);
        const uint8_t zero = 0;
        write_raw(&zero, 1);
        return;
    }
    ThreadState* ts = thread_state(false);
    if (ts == nullptr) throw invalid_operation("ByteBuffer::write_string memory is low");
    // Each string starts from a freshly reset coder, as in read_string; both sides must begin from
    // the same state.
    ts->coder.reset();
    // The Huffman form is the character count followed by the codes, without a terminator. The
    // count obeys the byte order and varint flags.
    write_u32(length);
    if (length == 0) return;
    // Two and a half bytes per character: 10 characters give a limit of 25.
    const uint64_t limit = uint64_t{length} * 2 + length / 2;
    // The coder writes directly into the storage, so the room must exist before the loop. The
    // extra bytes are for a code that starts just below the limit.
    if (!grow_to(impl_->size + limit + HuffVitCoder::kMaxCodeBytes))
        throw invalid_operation("ByteBuffer::write_string memory is low");
    const uint32_t start = impl_->size;
    uint32_t pos = start;
    for (uint32_t i = 0; i < length; ++i) {
        if (pos - start >= limit) break;
        ts->coder.encode(static_cast<uint8_t>(text[i]), impl_->data, pos);
    }
    ts->coder.flush(impl_->data, pos);
    impl_->size = impl_->wpos = pos;
}

// Returns true when the string is finished and false when more may follow or the data ran out.
// Null for destination skips the text. Plain strings get their zero stored if it fits, Huffman
// strings never do, so use the count for those.
bool ByteBuffer::read_string(char* destination, uint32_t maximum, uint32_t* count) {
    uint32_t got = 0;
    if ((impl_->flags & kBufferHuffman) == 0) {
        uint32_t p = impl_->rpos;
        // With "abc" stored and a maximum of 3, the first call gives 3 characters and false, and
        // the second finds the terminator and gives 0 and true. A maximum of 4 finishes in one
        // call.
        while (got < maximum) {
            if (p >= impl_->size) {
                // The data ended inside the string: a range error like any read past the size.
                if (count) *count = got;
                if (no_throw()) {
                    impl_->rpos = p;
                    return false;
                }
                throw invalid_read("ByteBuffer::read_string", impl_->rpos, got + 1, impl_->size);
            }
            const uint8_t c = impl_->data[p++];
            if (destination) destination[got] = static_cast<char>(c);
            if (c == 0) {
                impl_->rpos = p;
                if (count) *count = got;
                return true;
            }
            ++got;
        }
        impl_->rpos = p;
        if (count) *count = got;
        return false;
    }

    ThreadState* ts = thread_state(false);
    if (ts == nullptr) throw invalid_operation("ByteBuffer::write_string memory is low");
    // A pending string continues only on the same buffer, where its last piece ended.
    const bool continues =
        ts->pending != 0 && ts->pending_serial == impl_->serial && ts->pending_rpos == impl_->rpos;
    // Starting a new string gives up any unfinished one, since a thread remembers just one. The
    // pieces of a string must therefore be read on the same thread and without moving the read
    // position in between.
    if (!continues) {
        ts->pending = 0;
        ts->coder.reset();
        uint32_t n = 0;
        if (!read_u32(n)) {
            if (count) *count = 0;
            return false;
        }
        if (n == 0) {
            if (count) *count = 0;
            return true;
        }
        ts->pending = n;
    }
    // A string of 10 read with a maximum of 4 comes as 4, 4 and 2 characters, and only the last
    // call returns true.
    const uint32_t take = ts->pending < maximum ? ts->pending : maximum;
    uint32_t pos = impl_->rpos;
    for (uint32_t i = 0; i < take; ++i) {
        uint8_t s = 0;
        // A code that cannot be decoded yields a zero character, so the number of characters still
        // agrees with the stored count.
        if (!ts->coder.decode(impl_->data, impl_->size, pos, s)) s = 0;
        if (destination) destination[i] = static_cast<char>(s);
    }
    impl_->rpos = pos;
    ts->pending -= take;
    if (count) *count = take;
    if (ts->pending == 0) {
        // Done only after the last piece. Between pieces the coder has to keep its state, because
        // the next call goes on from it.
        ts->coder.drop_bits();
        return true;
    }
    ts->pending_serial = impl_->serial;
    ts->pending_rpos = impl_->rpos;
    return false;
}

// ----- range compression -----

namespace {
// A compressor passed by the caller takes precedence over the id. Null with memory_low false means
// the id names no compressor known here, which the callers treat as "nothing done", while
// memory_low makes them throw.
ICompress* pick_compressor(ICompress* given, const SIdRecord* id, bool& memory_low) {
    memory_low = false;
    if (given != nullptr) return given;
    if (id == nullptr || id->version != 1 || id->module_id != kModuleId) return nullptr;
    if (id->class_id != kClassCompressZlib && id->class_id != kClassCompressHuffVit) return nullptr;
    ThreadState* ts = thread_state(true);
    if (ts == nullptr) {
        memory_low = true;
        return nullptr;
    }
    return id->class_id == kClassCompressZlib ? ts->zlib : ts->huffvit;
}
}  // namespace

// Replaces the range by a 4-byte length and the compressed bytes, and returns the compressed size
// without those 4. A return of 0 means the buffer is unchanged.
uint32_t ByteBuffer::deflate(ICompress* compressor, uint32_t position, uint32_t length,
                             const SIdRecord* id) {
    if (uint64_t{position} + length > impl_->size) {
        if (no_throw()) return 0;
        throw invalid_write("ByteBuffer::deflate", position, length, impl_->size);
    }
    bool low = false;
    ICompress* c = pick_compressor(compressor, id, low);
    if (low) throw invalid_operation("ByteBuffer::deflate memory is low");
    if (c == nullptr) return 0;
    c->Reset();
    const uint32_t out = c->Compress(impl_->data + position, length);
    // Kept only if the block with its length field is strictly shorter than the range: 100 bytes
    // compressed to 60 take 64 and are kept, compressed to 96 they are not.
    if (out == 0 || uint64_t{out} + 4 >= length) {
        c->Reset();
        return 0;
    }
    // The block fits where the range was: shift the tail down behind it.
    const uint32_t tail = impl_->size - position - length;
    uint8_t* base = impl_->data + position;
    std::memmove(base + 4 + out, base + length, tail);
    // The length is stored lowest byte first, independent of the buffer's byte order flags, and
    // inflate reads it the same way.
    for (int i = 0; i < 4; ++i) base[i] = static_cast<uint8_t>(out >> (8 * i));
    c->TakeOutput(base + 4, out);
    // In the example with 100 and 60 the buffer becomes 36 bytes shorter.
    const uint32_t shrink = length - out - 4;
    impl_->size -= shrink;
    impl_->wpos = impl_->wpos >= shrink ? impl_->wpos - shrink : 0;
    // The read position is only kept inside the data. It is not shifted along with the tail.
    if (impl_->rpos > impl_->size) impl_->rpos = impl_->size;
    return out;
}

// Reverses deflate at the same position and returns the unpacked size, or 0 when the block is not
// usable. The block's length comes from the data itself, so the caller gives only where it starts.
uint32_t ByteBuffer::inflate(ICompress* compressor, uint32_t position, const SIdRecord* id) {
    if (uint64_t{position} + 4 > impl_->size) {
        if (no_throw()) return 0;
        throw invalid_write("ByteBuffer::inflate", position, 4, impl_->size);
    }
    const uint8_t* p = impl_->data + position;
    const uint32_t c_len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const uint32_t after = impl_->size - position - 4;
    // The stored length is checked against the bytes really present before the compressor sees it.
    if (c_len > impl_->max || c_len > after) return 0;
    bool low = false;
    ICompress* c = pick_compressor(compressor, id, low);
    if (low) throw invalid_operation("ByteBuffer::deflate memory is low");
    if (c == nullptr) return 0;
    c->Reset();
    const uint32_t d = c->Decompress(p + 4, c_len);
    if (d == 0 || d > impl_->max) {
        c->Reset();
        return 0;
    }
    const uint32_t tail = after - c_len;
    // Unpacking the 60-byte block from before at position 0 with 100 bytes behind it: the size
    // goes from 164 to 0 + 100 + 100 = 200.
    const uint64_t new_size = uint64_t{position} + d + tail;
    if (new_size > 0xFFFFFFFFu || !grow_to(new_size)) {
        c->Reset();
        throw invalid_operation("ByteBuffer::deflate memory is low");
    }
    // Computed again, because grow_to may have moved the storage and p is then no longer valid.
    uint8_t* base = impl_->data + position;
    // The tail has to move before the output is taken, since the unpacked bytes usually reach over
    // the place where it stood.
    std::memmove(base + d, base + 4 + c_len, tail);
    c->TakeOutput(base, d);
    // Signed, because a block can also unpack to fewer bytes than it occupied with its length
    // field.
    const int64_t change = static_cast<int64_t>(new_size) - impl_->size;
    impl_->size = static_cast<uint32_t>(new_size);
    impl_->wpos = static_cast<uint32_t>(int64_t{impl_->wpos} + change);
    return d;
}

void Packet::clear() {
    // The qualified name calls the base version; a plain clear() would call this method again.
    ByteBuffer::clear();
    opcode = 0;
    receive_flags = 0;
}

}  // namespace ovix::net
