#pragma once
// CRC-32 and CRC-64 checksums on the digest interface.
//
// Both are reflected CRCs whose register is not inverted between update calls; finalize
// writes the complemented register least significant byte first and reloads the initial
// value. Constructed with all ones (what every caller passes) they give the standard CRC-32
// (IEEE 802.3, as zlib computes it) and CRC-64/XZ (ECMA-182 polynomial), which identifies
// names, paths, tags and list keys throughout the system.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

class CRC32 final : public service::DigestInterface<std::uint32_t, 1> {
public:
    explicit CRC32(std::uint32_t initial) noexcept : initial_(initial), value_(initial) {}

    void reset() override { value_ = initial_; }
    void update(const void* data, std::uint32_t length) override;
    void finalize(void* out) override;

private:
    std::uint32_t initial_;
    std::uint32_t value_;
};

class CRC64 final : public service::DigestInterface<std::uint64_t, 1> {
public:
    explicit CRC64(std::uint64_t initial) noexcept : initial_(initial), value_(initial) {}

    void reset() override { value_ = initial_; }
    void update(const void* data, std::uint32_t length) override;
    void finalize(void* out) override;

private:
    std::uint64_t initial_;
    std::uint64_t value_;
};

}  // namespace oxacrypt
