// A whole load of a 16-bit source held in its own 16-bit samples rather than
// in floats: half the memory, and half the pages to make, zero and free. The
// decoder's floats of such a source are its integers times 2^-15, and so are
// the floats made here, to the bit (an integer of 16 bits and the power of two
// are exact in either float type): whatever reads the load sees the values it
// would have seen.
//
// Pure functions on caller-owned memory; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovix::OVIX_SFX_NS {

// The floats of `count` 16-bit samples: each integer times 2^-15.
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
