#pragma once
// The message digests MD4 (RFC 1320), MD5 (RFC 1321) and SHA-1 (FIPS 180-1), exactly as the
// standards define them, including padding and byte order. No operation allocates; whole
// 64-byte blocks are compressed straight from the caller's memory.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

namespace service {

// The shared shape of the three: a 64-byte input buffer of sixteen words in byte order E,
// N chaining words, and the message length in bytes as two 32-bit halves.
template <unsigned N, oxa::os::EEndianness E>
class MerkleDamgard : public DigestInterface<std::uint32_t, N>,
                      protected FixedBlock<std::uint32_t, 16, E>,
                      protected State<std::uint32_t, N> {
public:
    void update(const void* data, std::uint32_t length) override;
    void finalize(void* out) override;

protected:
    // Compresses `blocks` consecutive 64-byte blocks into the state.
    virtual void compress(const std::uint8_t* data, std::uint32_t blocks) = 0;
    // Loads the initial chaining values, clears the buffer and the count.
    void restart(const std::uint32_t (&initial)[N]);

    std::uint8_t* buffer() { return reinterpret_cast<std::uint8_t*>(this->block_); }
    std::uint32_t count_[2] = {0, 0};  // low and high halves of the byte count
};

}  // namespace service

class MD4 final : public service::MerkleDamgard<4, oxa::os::little_endian> {
public:
    MD4() { reset(); }
    void reset() override;

private:
    void compress(const std::uint8_t* data, std::uint32_t blocks) override;
};

class MD5 final : public service::MerkleDamgard<4, oxa::os::little_endian> {
public:
    MD5() { reset(); }
    void reset() override;

private:
    void compress(const std::uint8_t* data, std::uint32_t blocks) override;
};

class SHA1 final : public service::MerkleDamgard<5, oxa::os::big_endian> {
public:
    SHA1() { reset(); }
    void reset() override;

private:
    void compress(const std::uint8_t* data, std::uint32_t blocks) override;
};

}  // namespace oxacrypt
