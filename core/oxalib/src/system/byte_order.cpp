// Byte-order reversal, 16 bytes per step on SSE2 and NEON, element by element for the rest.

#include "oxalib/byte_order.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace oxa::os {

namespace {

#if defined(__SSE2__)
// Exchanges the two bytes of every 16-bit lane.
inline __m128i swap16_lanes(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
// Reverses the order of the 16-bit lanes inside every 32-bit lane.
inline __m128i swap_words_in32(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
// Reverses the order of the 16-bit lanes inside every 64-bit lane.
inline __m128i swap_words_in64(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

}  // namespace

void swap_bytes16(std::uint16_t* data, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        auto* p = reinterpret_cast<__m128i*>(data + i);
        _mm_storeu_si128(p, swap16_lanes(_mm_loadu_si128(p)));
    }
#elif defined(__ARM_NEON)
    for (; i + 8 <= count; i += 8) {
        auto* p = reinterpret_cast<std::uint8_t*>(data + i);
        vst1q_u8(p, vrev16q_u8(vld1q_u8(p)));
    }
#endif
    for (; i < count; ++i) data[i] = __builtin_bswap16(data[i]);
}

void swap_bytes24(void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, p += 6) {
        std::uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
        t = p[3];
        p[3] = p[5];
        p[5] = t;
    }
    if (i < count) {
        const std::uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void swap_bytes32(std::uint32_t* data, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(data + i);
        _mm_storeu_si128(p, swap16_lanes(swap_words_in32(_mm_loadu_si128(p))));
    }
#elif defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        auto* p = reinterpret_cast<std::uint8_t*>(data + i);
        vst1q_u8(p, vrev32q_u8(vld1q_u8(p)));
    }
#endif
    for (; i < count; ++i) data[i] = __builtin_bswap32(data[i]);
}

void swap_bytes64(std::uint64_t* data, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        auto* p = reinterpret_cast<__m128i*>(data + i);
        _mm_storeu_si128(p, swap16_lanes(swap_words_in64(_mm_loadu_si128(p))));
    }
#elif defined(__ARM_NEON)
    for (; i + 2 <= count; i += 2) {
        auto* p = reinterpret_cast<std::uint8_t*>(data + i);
        vst1q_u8(p, vrev64q_u8(vld1q_u8(p)));
    }
#endif
    for (; i < count; ++i) data[i] = __builtin_bswap64(data[i]);
}

}  // namespace oxa::os
