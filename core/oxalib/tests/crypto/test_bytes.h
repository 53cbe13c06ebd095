#pragma once
// Byte strings for the crypto tests: hex text of published vectors, and seeded random data.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace crypto_test {

using Bytes = std::vector<std::uint8_t>;

// Bytes of a hex text, two digits a byte (either case); a lone last digit is dropped.
inline Bytes from_hex(const char* s) {
    Bytes out;
    auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (; s[0] && s[1]; s += 2) out.push_back(static_cast<std::uint8_t>(v(s[0]) * 16 + v(s[1])));
    return out;
}

// n bytes drawn from rng, which goes on where the bytes end.
inline Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// n bytes from a generator of its own, seeded with seed.
inline Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    return random_bytes(rng, n);
}

}  // namespace crypto_test
