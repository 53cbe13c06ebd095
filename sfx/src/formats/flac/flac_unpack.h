// Turning libFLAC's decoded blocks (one array of 32-bit integers per channel)
// into interleaved frames: floats of 32 or 64 bits scaled to -1..1, or signed
// little-endian integers of the announced container width. Specialised per
// channel count so the compiler can vectorise the inner loop.
//
// Pure functions on caller-owned memory; any thread.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace flac_detail {

// Float member: the sample as a signed integer of `Bits` bits, scaled by
// 2^-(Bits-1). The 32-bit float member of 32-bit sources keeps the upper 24
// bits (an exact float mantissa).
template <typename Out, uint32_t Bits>
inline Out ScaleSample(int32_t s) {
    if constexpr (Bits == 32 && sizeof(Out) == 4) {
        return static_cast<Out>(s >> 8) * static_cast<Out>(1.0 / 8388608.0);
    } else if constexpr (Bits == 32) {
        return static_cast<Out>(s) * static_cast<Out>(1.0 / 2147483648.0);
    } else {
        // Sign-extend the low `Bits` bits.
        const int32_t v =
            static_cast<int32_t>(static_cast<uint32_t>(s) << (32 - Bits)) >> (32 - Bits);
        return static_cast<Out>(v) * static_cast<Out>(1.0 / static_cast<double>(1u << (Bits - 1)));
    }
}

template <typename Out, uint32_t Bits, uint32_t Channels>
void UnpackFixed(Out* out, const int32_t* const* in, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < Channels; ++c)
            out[f * Channels + c] = ScaleSample<Out, Bits>(in[c][f]);
}

// Two channels, four frames at a time with SSE2 where the target has it (every
// x86-64), the rest as UnpackFixed: the same conversions, so the same values
// to the bit (int32 to double is exact; int32 to float rounds as the scalar
// conversion does, to nearest).
template <typename Out, uint32_t Bits>
void UnpackStereo(Out* out, const int32_t* const* in, uint32_t frames) {
    uint32_t f = 0;
#if defined(__SSE2__)
    const int32_t* left = in[0];
    const int32_t* right = in[1];
    for (; f + 4 <= frames; f += 4) {
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + f));
        __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + f));
        if constexpr (Bits == 32 && sizeof(Out) == 4) {
            l = _mm_srai_epi32(l, 8);
            r = _mm_srai_epi32(r, 8);
        } else if constexpr (Bits != 32) {
            l = _mm_srai_epi32(_mm_slli_epi32(l, 32 - Bits), 32 - Bits);
            r = _mm_srai_epi32(_mm_slli_epi32(r, 32 - Bits), 32 - Bits);
        }
        const __m128i low = _mm_unpacklo_epi32(l, r);   // L0 R0 L1 R1
        const __m128i high = _mm_unpackhi_epi32(l, r);  // L2 R2 L3 R3
        Out* o = out + size_t{f} * 2;
        if constexpr (sizeof(Out) == 8) {
            const __m128d scale = _mm_set1_pd(ScaleSample<double, Bits>(1));
            _mm_storeu_pd(o, _mm_mul_pd(_mm_cvtepi32_pd(low), scale));
            _mm_storeu_pd(o + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(low, 8)), scale));
            _mm_storeu_pd(o + 4, _mm_mul_pd(_mm_cvtepi32_pd(high), scale));
            _mm_storeu_pd(o + 6, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(high, 8)), scale));
        } else {
            const __m128 scale = _mm_set1_ps(static_cast<float>(
                Bits == 32 ? 1.0 / 8388608.0 : 1.0 / static_cast<double>(1u << (Bits - 1))));
            _mm_storeu_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
            _mm_storeu_ps(o + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
        }
    }
#endif
    const int32_t* rest[2] = {in[0] + f, in[1] + f};
    UnpackFixed<Out, Bits, 2>(out + size_t{f} * 2, rest, frames - f);
}

template <typename Out, uint32_t Bits>
bool UnpackBits(Out* out, const int32_t* const* in, uint32_t channels, uint32_t frames) {
    switch (channels) {
        case 1:
            UnpackFixed<Out, Bits, 1>(out, in, frames);
            return true;
        case 2:
            UnpackStereo<Out, Bits>(out, in, frames);
            return true;
        case 3:
            UnpackFixed<Out, Bits, 3>(out, in, frames);
            return true;
        case 4:
            UnpackFixed<Out, Bits, 4>(out, in, frames);
            return true;
        case 5:
            UnpackFixed<Out, Bits, 5>(out, in, frames);
            return true;
        case 6:
            UnpackFixed<Out, Bits, 6>(out, in, frames);
            return true;
        case 7:
            UnpackFixed<Out, Bits, 7>(out, in, frames);
            return true;
        case 8:
            UnpackFixed<Out, Bits, 8>(out, in, frames);
            return true;
        default:
            return false;
    }
}

}  // namespace flac_detail

// Interleaves a block of `bits`-bit samples as floats (`Out` float or
// double). False (nothing written) for another width or channel count.
template <typename Out>
bool UnpackFlacBlock(Out* out, const int32_t* const* in, uint32_t bits, uint32_t channels,
                     uint32_t frames) {
    using namespace flac_detail;
    switch (bits) {
        case 8:
            return UnpackBits<Out, 8>(out, in, channels, frames);
        case 12:
            return UnpackBits<Out, 12>(out, in, channels, frames);
        case 16:
            return UnpackBits<Out, 16>(out, in, channels, frames);
        case 20:
            return UnpackBits<Out, 20>(out, in, channels, frames);
        case 24:
            return UnpackBits<Out, 24>(out, in, channels, frames);
        case 32:
            return UnpackBits<Out, 32>(out, in, channels, frames);
        default:
            return false;
    }
}

// Interleaves a block as signed little-endian integers of `outBits` (8, 16,
// 24 packed in three bytes, or 32), each sample shifted left by
// outBits - bits (12-bit samples in 16, 20-bit samples in 32). False for
// another combination (nothing written).
inline bool PackFlacBlockInt(uint8_t* out, const int32_t* const* in, uint32_t bits,
                             uint32_t outBits, uint32_t channels, uint32_t frames) {
    if (channels == 0 || channels > 8 || bits > outBits || bits == 0) return false;
    const uint32_t shift = outBits - bits;
    switch (outBits) {
        case 8:
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    *out++ = static_cast<uint8_t>(static_cast<uint32_t>(in[c][f]) << shift);
            return true;
        case 16:
#if defined(__SSE2__)
            if (channels == 2 && shift == 0) {
                // Four frames at a time, each sample its low 16 bits as the
                // loop below takes them (sign-extended before the pack, so
                // that it never saturates).
                uint32_t f = 0;
                for (; f + 4 <= frames; f += 4) {
                    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[0] + f));
                    __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[1] + f));
                    l = _mm_srai_epi32(_mm_slli_epi32(l, 16), 16);
                    r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(out),
                        _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
                    out += 16;
                }
                for (; f < frames; ++f)
                    for (uint32_t c = 0; c < 2; ++c) {
                        const uint32_t v = static_cast<uint32_t>(in[c][f]);
                        out[0] = static_cast<uint8_t>(v);
                        out[1] = static_cast<uint8_t>(v >> 8);
                        out += 2;
                    }
                return true;
            }
#endif
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t v = static_cast<uint32_t>(in[c][f]) << shift;
                    out[0] = static_cast<uint8_t>(v);
                    out[1] = static_cast<uint8_t>(v >> 8);
                    out += 2;
                }
            return true;
        case 24:
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t v = static_cast<uint32_t>(in[c][f]) << shift;
                    out[0] = static_cast<uint8_t>(v);
                    out[1] = static_cast<uint8_t>(v >> 8);
                    out[2] = static_cast<uint8_t>(v >> 16);
                    out += 3;
                }
            return true;
        case 32:
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t v = static_cast<uint32_t>(in[c][f]) << shift;
                    std::memcpy(out, &v, 4);  // the hosts are little-endian
                    out += 4;
                }
            return true;
        default:
            return false;
    }
}

}  // namespace ovix::OVIX_SFX_NS::plugin
