// The packing format: records written into and read from a byte buffer field by field.

#include <cstring>

#include "ovixnet/byte_buffer.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {
enum class Mode { plain, bracket, paren };

uint32_t field_width(char letter) {
    switch (letter) {
        case 'b':
            return 1;
        case 's':
            return 2;
        case 'i':
        case 'f':
            return 4;
        case 'l':
        case 'd':
        case 'p':
            return 8;
        default:
            return 0;
    }
}
}  // namespace

void ByteBuffer::read_packed_u64(uint64_t* out) {
    uint8_t mask = 0;
    *this >> mask;
    uint8_t bytes[8] = {};
    for (int i = 0; i < 8; ++i) {
        if ((mask >> i) & 1) *this >> bytes[i];
    }
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    if (impl_big_endian()) v = __builtin_bswap64(v);
    if (out) *out = v;
}

uint32_t ByteBuffer::pack(const void* record, uint32_t length, const char* format) {
    if (record == nullptr || format == nullptr) return result::bad_argument;
    const auto* rec = static_cast<const uint8_t*>(record);
    uint32_t at = 0, count = 0;
    Mode mode = Mode::plain;
    for (const char* f = format; *f != 0; ++f) {
        const char ch = *f;
        if (ch == '[' || ch == '(') {
            mode = ch == '[' ? Mode::bracket : Mode::paren;
            count = 0;
            continue;
        }
        if (ch == ']' || ch == ')') {
            mode = Mode::plain;
            count = 0;
            continue;
        }
        if (at >= length) return result::bad_argument;
        if (ch >= '0' && ch <= '9') {
            if (mode == Mode::plain) return result::bad_argument;
            if (mode == Mode::bracket) count = count * 10 + static_cast<uint32_t>(ch - '0');
            continue;
        }
        const uint32_t left = length - at;
        switch (ch) {
            case 'b':
                *this << rec[at];
                at += 1;
                break;
            case 's': {
                if (left < 2) return result::bad_argument;
                uint16_t v;
                std::memcpy(&v, rec + at, 2);
                *this << v;
                at += 2;
                break;
            }
            case 'i': {
                if (left < 4) return result::bad_argument;
                uint32_t v;
                std::memcpy(&v, rec + at, 4);
                *this << v;
                at += 4;
                break;
            }
            case 'l': {
                if (left < 8) return result::bad_argument;
                uint64_t v;
                std::memcpy(&v, rec + at, 8);
                *this << v;
                at += 8;
                break;
            }
            case 'f': {
                if (left < 4) return result::bad_argument;
                float v;
                std::memcpy(&v, rec + at, 4);
                *this << v;
                at += 4;
                break;
            }
            case 'd': {
                if (left < 8) return result::bad_argument;
                double v;
                std::memcpy(&v, rec + at, 8);
                *this << v;
                at += 8;
                break;
            }
            case 'p': {
                if (left < 8) return result::bad_argument;
                uint64_t v;
                std::memcpy(&v, rec + at, 8);
                if (impl_big_endian()) v = __builtin_bswap64(v);
                uint8_t bytes[8];
                std::memcpy(bytes, &v, 8);
                uint8_t mask = 0;
                for (int i = 0; i < 8; ++i)
                    if (bytes[i] != 0) mask |= static_cast<uint8_t>(1u << i);
                *this << mask;
                for (int i = 0; i < 8; ++i)
                    if (bytes[i] != 0) *this << bytes[i];
                at += 8;
                break;
            }
            case 'c': {
                if (mode == Mode::bracket) {
                    if (count == 0) break;
                    if (left < count) return result::bad_argument;
                    write_string(reinterpret_cast<const char*>(rec + at), count);
                    at += count;
                } else {
                    if (left < 8) return result::bad_argument;
                    const char* text;
                    std::memcpy(&text, rec + at, sizeof text);
                    write_string(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
                    at += 8;
                }
                break;
            }
            default:
                return result::bad_argument;  // 'w' and anything else outside the format
        }
    }
    return 0;
}

uint32_t ByteBuffer::unpack(void* record, uint32_t length, const char* format) {
    if (record == nullptr || format == nullptr) return result::bad_argument;
    auto* rec = static_cast<uint8_t*>(record);
    uint32_t at = 0, count = 0, bufsize = 0;
    Mode mode = Mode::plain;
    for (const char* f = format; *f != 0; ++f) {
        const char ch = *f;
        if (ch == '[' || ch == '(') {
            mode = ch == '[' ? Mode::bracket : Mode::paren;
            count = bufsize = 0;
            continue;
        }
        if (ch == ']' || ch == ')') {
            mode = Mode::plain;
            count = bufsize = 0;
            continue;
        }
        if (at >= length) return result::bad_argument;
        if (ch >= '0' && ch <= '9') {
            if (mode == Mode::plain) return result::bad_argument;
            const uint32_t digit = static_cast<uint32_t>(ch - '0');
            if (mode == Mode::bracket)
                count = count * 10 + digit;
            else
                bufsize = bufsize * 10 + digit;
            continue;
        }
        const uint32_t left = length - at;
        const uint32_t width = field_width(ch);
        if (width != 0 && left < width) return result::bad_argument;
        switch (ch) {
            case 'b':
                *this >> rec[at];
                break;
            case 's': {
                uint16_t v = 0;
                *this >> v;
                std::memcpy(rec + at, &v, 2);
                break;
            }
            case 'i': {
                uint32_t v = 0;
                *this >> v;
                std::memcpy(rec + at, &v, 4);
                break;
            }
            case 'l': {
                uint64_t v = 0;
                *this >> v;
                std::memcpy(rec + at, &v, 8);
                break;
            }
            case 'f': {
                float v = 0;
                *this >> v;
                std::memcpy(rec + at, &v, 4);
                break;
            }
            case 'd': {
                double v = 0;
                *this >> v;
                std::memcpy(rec + at, &v, 8);
                break;
            }
            case 'p': {
                uint64_t v = 0;
                read_packed_u64(&v);
                std::memcpy(rec + at, &v, 8);
                break;
            }
            case 'c': {
                if (mode == Mode::bracket) {
                    if (count == 0) break;
                    if (left < count) return result::bad_argument;
                    char* dest = reinterpret_cast<char*>(rec + at);
                    if ((flags() & kBufferHuffman) == 0) {
                        // Plain mode: all N bytes as packed, then the terminator pack wrote.
                        read(dest, count);
                        uint8_t terminator = 0xFF;
                        if (rpos() + 1 > size() && (flags() & (kBufferNoThrow | kBufferNoThrow2)))
                            return result::too_long;
                        *this >> terminator;
                        if (terminator != 0) return result::too_long;
                    } else {
                        uint32_t got = 0;
                        if (!read_string(dest, count, &got)) return result::too_long;
                    }
                    at += count;
                    continue;
                }
                if (mode == Mode::paren) {
                    if (left < 8) return result::bad_argument;
                    char* dest;
                    std::memcpy(&dest, rec + at, sizeof dest);
                    uint32_t got = 0;
                    if (dest == nullptr || !read_string(dest, bufsize, &got))
                        return result::too_long;
                    at += 8;
                    continue;
                }
                continue;  // a bare c is only meaningful to pack
            }
            case 'w':
                return result::too_long;
            default:
                return result::bad_argument;
        }
        at += width;
    }
    return 0;
}

}  // namespace ovix::net
