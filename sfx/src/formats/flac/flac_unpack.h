// Turning libFLAC's decoded blocks (one array of 32-bit integers per channel)
// into interleaved frames: floats of 32 or 64 bits scaled to -1..1, or signed
// little-endian integers of the announced container width. Specialised per
// channel count so the compiler can vectorise the inner loop.
//
// Pure functions on caller-owned memory; any thread.
#pragma once

#include <cstdint>
#include <cstring>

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

template <typename Out, uint32_t Bits>
bool UnpackBits(Out* out, const int32_t* const* in, uint32_t channels, uint32_t frames) {
    switch (channels) {
        case 1:
            UnpackFixed<Out, Bits, 1>(out, in, frames);
            return true;
        case 2:
            UnpackFixed<Out, Bits, 2>(out, in, frames);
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
