// Little-endian fields of the SMB wire formats, appended to a request's
// bytes or set in place once their value is known (a length, an offset), and
// read back out of a peer's bytes within their bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::mp::smb::wire {

inline void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Put64(std::vector<uint8_t>& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}
inline void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

// A bounded reader over peer bytes: every read past the end fails and
// leaves the value at 0.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Seek(size_t at) {
        if (at > size_) return false;
        at_ = at;
        return true;
    }
    size_t At() const { return at_; }
    size_t Left() const { return size_ - at_; }
    bool U8(uint32_t& v) {
        v = 0;
        if (Left() < 1) return false;
        v = data_[at_++];
        return true;
    }
    bool U16(uint32_t& v) {
        v = 0;
        if (Left() < 2) return false;
        v = uint32_t{data_[at_]} | (uint32_t{data_[at_ + 1]} << 8);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        v = 0;
        if (Left() < 4) return false;
        v = uint32_t{data_[at_]} | (uint32_t{data_[at_ + 1]} << 8) |
            (uint32_t{data_[at_ + 2]} << 16) | (uint32_t{data_[at_ + 3]} << 24);
        at_ += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t lo = 0;
        uint32_t hi = 0;
        v = 0;
        if (Left() < 8) return false;
        U32(lo);
        U32(hi);
        v = (uint64_t{hi} << 32) | lo;
        return true;
    }
    bool Skip(size_t n) {
        if (Left() < n) return false;
        at_ += n;
        return true;
    }
    bool Align4() {
        const size_t next = (at_ + 3) & ~size_t{3};
        return Seek(next);
    }
    const uint8_t* Here() const { return data_ + at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace ovix::mp::smb::wire
