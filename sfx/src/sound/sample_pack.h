// A whole load of a 16-bit source held in its own 16-bit samples rather than
// in the floats its decoder delivers: half the memory, and half the pages to
// make, zero and free. Such a decoder's floats are the source's integers
// scaled by 2^-15, so each one packs to its integer exactly and unpacks to the
// same float again (an integer of 16 bits and the power of two are exact in
// either float type): whatever reads the load sees the values it saw before.
//
// Pure functions on caller-owned memory; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovix::OVIX_SFX_NS {

// Packs `count` floats (float or double) into 16-bit integers, each the float
// times 2^15. True when every one of them was such an integer scaled by
// 2^-15; where one was not, false, and what was written is not to be used.
template <typename Float>
bool PackSamples16(int16_t* out, const Float* in, size_t count) {
    const Float up = static_cast<Float>(32768.0);
    const Float down = static_cast<Float>(1.0 / 32768.0);
    size_t i = 0;
    bool exact = true;
#if defined(__SSE2__)
    if constexpr (sizeof(Float) == 4) {
        const __m128 scale_up = _mm_set1_ps(up);
        const __m128 scale_down = _mm_set1_ps(down);
        __m128i differs = _mm_setzero_si128();
        for (; i + 8 <= count; i += 8) {
            const __m128 a = _mm_loadu_ps(in + i);
            const __m128 b = _mm_loadu_ps(in + i + 4);
            const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(a, scale_up)),
                                                   _mm_cvtps_epi32(_mm_mul_ps(b, scale_up)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
            // Back to floats, as the reader will make them: any that comes
            // back in other bits than it went in (-0 too) was no 16-bit sample.
            const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
            const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(packed, packed), 16);
            const __m128 back_a = _mm_mul_ps(_mm_cvtepi32_ps(low), scale_down);
            const __m128 back_b = _mm_mul_ps(_mm_cvtepi32_ps(high), scale_down);
            differs =
                _mm_or_si128(differs, _mm_xor_si128(_mm_castps_si128(back_a), _mm_castps_si128(a)));
            differs =
                _mm_or_si128(differs, _mm_xor_si128(_mm_castps_si128(back_b), _mm_castps_si128(b)));
        }
        exact = _mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    for (; i < count; ++i) {
        const Float v = in[i] * up;
        // Out of range (or not a number): no 16-bit sample.
        if (!(v >= static_cast<Float>(-32768.0) && v <= static_cast<Float>(32767.0))) {
            out[i] = 0;
            exact = false;
            continue;
        }
        out[i] = static_cast<int16_t>(v);
        const Float back = static_cast<Float>(out[i]) * down;
        exact = exact && std::memcmp(&back, &in[i], sizeof(Float)) == 0;
    }
    return exact;
}

// The floats of `count` packed samples: each integer times 2^-15.
template <typename Float>
void UnpackSamples16(Float* out, const int16_t* in, size_t count) {
    const Float down = static_cast<Float>(1.0 / 32768.0);
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Float) == 4) {
        const __m128 scale = _mm_set1_ps(down);
        for (; i + 8 <= count; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
            _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
        }
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<Float>(in[i]) * down;
}

}  // namespace ovix::OVIX_SFX_NS
