#pragma once
// The interchangeable inner loops of the checksums and SHA-1: a portable reference and, on
// x86-64, variants for processors with carry-less multiplication or the SHA extensions. The
// public classes pick the fastest available once; tests run every variant against the
// portable one.

#include <cstddef>
#include <cstdint>

namespace oxacrypt::detail {

// Raw register updates (no initial or final complement).
std::uint32_t crc32_portable(std::uint32_t crc, const std::uint8_t* p, std::size_t n) noexcept;
std::uint64_t crc64_portable(std::uint64_t crc, const std::uint8_t* p, std::size_t n) noexcept;
// False when the processor cannot run the folding variants; they must not be called then.
bool have_crc_folding() noexcept;
std::uint32_t crc32_folding(std::uint32_t crc, const std::uint8_t* p, std::size_t n) noexcept;
std::uint64_t crc64_folding(std::uint64_t crc, const std::uint8_t* p, std::size_t n) noexcept;

// SHA-1 compression of `blocks` consecutive 64-byte blocks into the five chaining words.
void sha1_blocks_portable(std::uint32_t state[5], const std::uint8_t* p,
                          std::size_t blocks) noexcept;
bool have_sha1_extensions() noexcept;
void sha1_blocks_extensions(std::uint32_t state[5], const std::uint8_t* p,
                            std::size_t blocks) noexcept;

}  // namespace oxacrypt::detail
