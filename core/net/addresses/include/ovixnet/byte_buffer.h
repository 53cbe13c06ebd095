#pragma once
// The growable byte store of the networking core, the packing format on top of it, and the
// packet (a byte buffer with an opcode).
//
// A buffer keeps separate read and write positions and writes typed values in the byte order
// and integer coding its flags choose. Range errors throw one of the four exception types
// below unless flag 0x01 or 0x02 is set; every caller of the networking core catches them
// and turns them into a failure result, so no exception leaves a module interface.
// A buffer is used by one thread at a time. Huffman-coded strings use the calling thread's
// coder: a string is written, or read to its end, on one thread.

#include <oxalib/debug.h>
#include <oxalib/interfaces.h>

#include <cstdint>
#include <exception>

#include "ovixnet/string.h"

namespace ovix::net {

class ICompress;

// Flags of a byte buffer.
inline constexpr uint32_t kBufferNoThrow = 0x01;
inline constexpr uint32_t kBufferNoThrow2 = 0x02;
inline constexpr uint32_t kBufferBigEndian = 0x04;
inline constexpr uint32_t kBufferLittleEndian = 0x08;  // wins over 0x04 and 0x10
inline constexpr uint32_t kBufferBigEndian2 = 0x10;
inline constexpr uint32_t kBufferVarInt = 0x20;
inline constexpr uint32_t kBufferHuffman = 0x40;
inline constexpr uint32_t kBufferPrivate = 0x80;  // record not taken from or given to the cache

inline constexpr uint32_t kBufferMaxSize = 0x2000000;

class ByteBuffer {
public:
    struct Impl;

    class invalid_operation : public std::exception {
    public:
        explicit invalid_operation(const char* fmt, ...) OXA_PRINTF_FORMAT(2, 3);
        const char* what() const noexcept override { return text; }
        char text[256];
    };
    class invalid_read : public std::exception {
    public:
        invalid_read(const char* op, uint32_t position, uint32_t length, uint32_t size);
        const char* what() const noexcept override { return text; }
        char text[256];
        uint32_t position, length, size;
    };
    class invalid_write : public std::exception {
    public:
        invalid_write(const char* op, uint32_t position, uint32_t length, uint32_t size);
        const char* what() const noexcept override { return text; }
        char text[256];
        uint32_t position, length, size;
    };
    class invalid_write_max : public std::exception {
    public:
        invalid_write_max(const char* op, uint32_t maximum, uint32_t length, uint32_t size);
        const char* what() const noexcept override { return text; }
        char text[256];
        uint32_t maximum, length, size;
    };

    explicit ByteBuffer(uint32_t reserve = 0, uint32_t flags = 0);
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    virtual ~ByteBuffer();
    // Size and both positions 0; capacity and data kept.
    virtual void clear();

    void set_flags(uint32_t flags);
    uint32_t flags() const;
    uint32_t max_size() const;
    void set_max_size(uint32_t maximum);

    uint8_t* data();
    const uint8_t* data() const;
    // Range-checked against the capacity; null in no-throw mode.
    uint8_t* data(uint32_t offset);
    uint32_t size() const;
    uint32_t capacity() const;
    uint32_t rpos() const;
    uint32_t wpos() const;
    uint32_t remaining() const;
    bool empty() const;
    bool eof() const;

    uint32_t set_rpos(uint32_t position);
    uint32_t set_wpos(uint32_t position);
    int64_t mod_rpos(int32_t delta);
    int64_t mod_wpos(int32_t delta);
    void reserve(uint32_t length);
    // Exactly length bytes (also smaller): capacity = size = write position, read position 0.
    uint8_t* resize(uint32_t length);
    // CRC-64 of the unread bytes; 0 when there are none.
    uint64_t crc64() const;

    void write(const void* bytes, uint32_t length);
    void write(const ByteBuffer& other);
    void peek(uint32_t position, void* destination, uint32_t length) const;
    void read(void* destination, uint32_t length);
    void read(ByteBuffer& other);
    void read(ByteBuffer& other, uint32_t length);
    void put(uint32_t position, const void* bytes, uint32_t length);

    ByteBuffer& operator<<(uint8_t v);
    ByteBuffer& operator<<(uint16_t v);
    ByteBuffer& operator<<(uint32_t v);
    ByteBuffer& operator<<(uint64_t v);
    ByteBuffer& operator<<(float v);
    ByteBuffer& operator<<(double v);
    ByteBuffer& operator<<(const ByteBuffer& other);
    ByteBuffer& operator<<(const char* text);
    ByteBuffer& operator<<(const CString& text);
    ByteBuffer& operator>>(uint8_t& v);
    ByteBuffer& operator>>(uint16_t& v);
    ByteBuffer& operator>>(uint32_t& v);
    ByteBuffer& operator>>(uint64_t& v);
    ByteBuffer& operator>>(float& v);
    ByteBuffer& operator>>(double& v);

    void write_array(const uint16_t* values, uint32_t count);
    void read_array(uint16_t* values, uint32_t count);
    void write_string(const char* text, uint32_t length);
    // True when the string ended within maximum; count = bytes stored (without terminator).
    bool read_string(char* destination, uint32_t maximum, uint32_t* count);

    // Compresses [position, position + length) in place: 4-byte length + code. Returns the
    // compressed length, or 0 when the range was left as it was.
    uint32_t deflate(ICompress* compressor, uint32_t position, uint32_t length,
                     const SIdRecord* id);
    // Expands the block at position; returns the expanded length, or 0.
    uint32_t inflate(ICompress* compressor, uint32_t position, const SIdRecord* id);

    // The packing format: 0; 3 bad record, format or field; 17 a string that does not fit
    // (unpack) or the letter w (unpack). Range errors throw as the buffer does.
    uint32_t pack(const void* record, uint32_t length, const char* format);
    uint32_t unpack(void* record, uint32_t length, const char* format);
    void read_packed_u64(uint64_t* out);

    // Empties the process-wide record cache (module shut-down).
    static void ClearCache();
    static uint32_t CacheSize();

protected:
    Impl* impl_;

private:
    bool no_throw() const;
    bool impl_big_endian() const;
    bool check_read(const char* op, uint32_t position, uint32_t length) const;
    void write_raw(const void* bytes, uint32_t length);
    void write_u16(uint16_t v);
    void write_u32(uint32_t v);
    void write_u64(uint64_t v);
    bool read_u16(uint16_t& v);
    bool read_u32(uint32_t& v);
    bool read_u64(uint64_t& v);
    void write_varint(uint64_t m_value, int width);
    bool read_varint(uint64_t& out, int width);
    bool grow_to(uint64_t capacity);
};

// Frees the calling thread's Huffman coder and compressors of the byte buffer.
void ReleaseByteBufferThreadState();

class Packet : public ByteBuffer {
public:
    explicit Packet(uint32_t reserve = 0, uint32_t flags = 0) : ByteBuffer(reserve, flags) {}
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;
    // Empties the buffer and sets opcode and receive flags to 0.
    void clear() override;

    uint16_t opcode = 0;
    // The flags the framing's receive operation was given with this packet's bytes; 0 on
    // packets being sent.
    int32_t receive_flags = 0;
};

// A message class that writes itself into a packet and reads itself back.
class IMessage {
public:
    virtual ~IMessage() = default;
    // Sets the packet's opcode, clears it and writes the body.
    virtual void Write(Packet& packet) = 0;
    // Non-zero when the packet carries this message and its body was read and accepted.
    virtual int Read(const Packet& packet) = 0;
};

}  // namespace ovix::net
