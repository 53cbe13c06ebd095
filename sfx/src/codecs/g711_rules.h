// The G.711 rules as loops, included by each translation unit that builds
// them for one instruction set. Everything here has internal linkage on
// purpose: each unit keeps its own copy, compiled for its own instructions.
//
// Every rule is written without branches or tables, in 16-bit quantities, so
// that the compiler runs the loops on whole vectors of samples (16 per step on
// 256-bit hardware). Variable shifts are spelled as three conditional constant
// shifts, which vector units without per-lane shifts handle as blends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::sfx::codecs {
namespace {

inline uint16_t ShiftLeft3(uint16_t v, uint16_t by) {
    v = (by & 1) ? static_cast<uint16_t>(v << 1) : v;
    v = (by & 2) ? static_cast<uint16_t>(v << 2) : v;
    v = (by & 4) ? static_cast<uint16_t>(v << 4) : v;
    return v;
}

inline uint16_t ShiftRight3(uint16_t v, uint16_t by) {
    v = (by & 4) ? static_cast<uint16_t>(v >> 4) : v;
    v = (by & 2) ? static_cast<uint16_t>(v >> 2) : v;
    v = (by & 1) ? static_cast<uint16_t>(v >> 1) : v;
    return v;
}

// Ones' complement of a negative sample, the sample itself otherwise.
inline uint16_t Magnitude(int16_t x) { return static_cast<uint16_t>(x ^ (x >> 15)); }

inline void DecodeALawLoop(int16_t* out, const uint8_t* in, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t a = static_cast<uint16_t>(in[i] ^ 0x55);
        const uint16_t segment = (a >> 4) & 7;
        // Segment 0: t + 8; segment s: (t + 0x108) << (s - 1).
        const uint16_t base = static_cast<uint16_t>(((a & 0x0F) << 4) + (segment != 0 ? 0x108 : 8));
        const uint16_t shift = segment != 0 ? static_cast<uint16_t>(segment - 1) : 0;
        const uint16_t t = ShiftLeft3(base, shift);
        out[i] = static_cast<int16_t>((a & 0x80) ? t : static_cast<uint16_t>(-t));
    }
}

inline void DecodeULawLoop(int16_t* out, const uint8_t* in, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = static_cast<uint8_t>(~in[i]);
        const uint16_t t = ShiftLeft3(static_cast<uint16_t>((u & 0x0F) * 8 + 132), (u >> 4) & 7);
        out[i] = static_cast<int16_t>((u & 0x80) ? static_cast<uint16_t>(132 - t)
                                                 : static_cast<uint16_t>(t - 132));
    }
}

inline void EncodeALawLoop(uint8_t* out, const int16_t* in, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int16_t x = in[i];
        const uint16_t m = Magnitude(x) >> 3;  // 12 bits
        // Index of the highest set bit minus 4, or 0 below 32.
        const uint16_t segment = (m >= 32) + (m >= 64) + (m >= 128) + (m >= 256) + (m >= 512) +
                                 (m >= 1024) + (m >= 2048);
        // Mantissa: m >> 1 for segments 0 and 1, m >> segment above.
        const uint16_t extra = segment != 0 ? static_cast<uint16_t>(segment - 1) : 0;
        const uint16_t mantissa = ShiftRight3(m >> 1, extra) & 0x0F;
        const uint16_t mask = x < 0 ? 0x55 : 0xD5;
        out[i] = static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
    }
}

inline void EncodeULawLoop(uint8_t* out, const int16_t* in, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int16_t x = in[i];
        uint16_t m = Magnitude(x);
        m = m > 32380 ? 32380 : m;  // from 32380 up every magnitude is segment 7, mantissa 15
        const uint16_t v = static_cast<uint16_t>(m + 132);
        // Index of the highest set bit minus 7, or 0 below 256.
        const uint16_t segment = (v >= 256) + (v >= 512) + (v >= 1024) + (v >= 2048) + (v >= 4096) +
                                 (v >= 8192) + (v >= 16384);
        const uint16_t mantissa = ShiftRight3(v >> 3, segment) & 0x0F;
        const uint16_t mask = x < 0 ? 0x7F : 0xFF;
        out[i] = static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
    }
}

}  // namespace

}  // namespace ovix::sfx::codecs
