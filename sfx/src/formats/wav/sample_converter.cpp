// Sample conversion of the PCM stream formats.
#include "formats/wav/sample_converter.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/base/stream_format_base.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"

namespace ovix::OVIX_SFX_NS {
namespace {

template <class T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// One loop per container layout: the load is a template argument, so it is
// inlined into a tight loop rather than called once per sample.
template <auto Load, uint32_t Step>
void ConvertLoop(bus_sample_t* out, const uint8_t* in, size_t count, double scale) {
    for (size_t i = 0; i < count; ++i, in += Step)
        out[i] = static_cast<bus_sample_t>(static_cast<double>(Load(in)) * scale);
}

int32_t LoadS8(const uint8_t* p) { return static_cast<int8_t>(*p); }
int32_t LoadU8(const uint8_t* p) { return static_cast<int32_t>(*p) - 128; }
int32_t LoadS16(const uint8_t* p) { return Load<int16_t>(p); }
int32_t LoadU16(const uint8_t* p) { return static_cast<int32_t>(Load<uint16_t>(p)) - 32768; }
int32_t LoadS24(const uint8_t* p) { return static_cast<int32_t>(oxa::os::load_le24(p) << 8) >> 8; }
int32_t LoadU24(const uint8_t* p) {
    return static_cast<int32_t>(oxa::os::load_le24(p)) - (1 << 23);
}
// The same two from the 32-bit word that ends with the sample's third byte
// (p - 1 must be readable): one load instead of three.
int32_t LoadS24Ending(const uint8_t* p) { return Load<int32_t>(p - 1) >> 8; }
int32_t LoadU24Ending(const uint8_t* p) {
    return static_cast<int32_t>(Load<uint32_t>(p - 1) >> 8) - (1 << 23);
}
int64_t LoadS32(const uint8_t* p) { return Load<int32_t>(p); }
int64_t LoadU32(const uint8_t* p) { return static_cast<int64_t>(Load<uint32_t>(p)) - (1LL << 31); }
// The top 24 bits of a 32-bit sample (unsigned: the sign bit flipped first),
// rounded toward minus infinity as the arithmetic shift does.
int32_t LoadS32Top24(const uint8_t* p) { return Load<int32_t>(p) >> 8; }
int32_t LoadU32Top24(const uint8_t* p) {
    return static_cast<int32_t>(Load<uint32_t>(p) ^ 0x80000000u) >> 8;
}
int64_t LoadS64(const uint8_t* p) { return Load<int64_t>(p); }
float LoadF32(const uint8_t* p) { return Load<float>(p); }
double LoadF64(const uint8_t* p) { return Load<double>(p); }

// Samples of `width` bits right-justified in 32-bit words (WavPack's unpacked
// samples): the low `width` bits sign-extended, `dropped` more bits shifted
// off, scaled by `scale` (a power of two). Four at a time with SSE2 where the
// target has it, the same operations: the integer converts exactly to a
// double, and to a float too, as it then holds at most 24 significant bits.
template <typename Out>
void ConvertRightJustified(Out* out, const uint8_t* in, size_t count, uint32_t shift,
                           uint32_t dropped, double scale) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i down = _mm_cvtsi32_si128(static_cast<int>(shift + dropped));
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
        v = _mm_sra_epi32(_mm_sll_epi32(v, up), down);
        if constexpr (sizeof(Out) == 8) {
            const __m128d factor = _mm_set1_pd(scale);
            _mm_storeu_pd(out + i, _mm_mul_pd(_mm_cvtepi32_pd(v), factor));
            _mm_storeu_pd(out + i + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), factor));
        } else {
            _mm_storeu_ps(out + i,
                          _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(static_cast<float>(scale))));
        }
    }
#endif
    for (; i < count; ++i) {
        const int32_t v =
            (static_cast<int32_t>(Load<uint32_t>(in + i * 4) << shift) >> shift) >> dropped;
        out[i] = static_cast<Out>(static_cast<double>(v) * scale);
    }
}

}  // namespace

SSampleConverter::~SSampleConverter() { oxa::memory::aligned_free(buffer); }

bool IsConvertibleLayout(const SAudioFormat& format) {
    if (format.channels == 0 || format.channels > plugin::kMaxStreamChannels) return false;
    switch (format.sampleKind) {
        case kSampleKindSigned:
        case kSampleKindUnsigned:
            return format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
                   format.bitsPerSample == 24 || format.bitsPerSample == 32 ||
                   (format.bitsPerSample == 64 && format.sampleKind == kSampleKindSigned);
        case kSampleKindFloat:
            return format.bitsPerSample == 32 || format.bitsPerSample == 64;
        default:
            return false;
    }
}

void SetupConverter(SSampleConverter* converter, SAudioFormat* delivered,
                    ESampleAlignment alignment) {
    if (converter == nullptr || delivered == nullptr) return;
    converter->alignment = alignment;
    converter->sourceKind = delivered->sampleKind;
    converter->sourceContainerBits = delivered->bitsPerSample;
    converter->sourceBits =
        delivered->validBits != 0 ? delivered->validBits : delivered->bitsPerSample;
    converter->sourceChannels = delivered->channels;
    converter->sourceFrameBytes = delivered->channels * delivered->bitsPerSample / 8;
    const bool plain =
        delivered->validBits == 0 &&
        ((delivered->sampleKind == kSampleKindSigned && delivered->bitsPerSample == 16) ||
         (delivered->sampleKind == kSampleKindFloat &&
          (delivered->bitsPerSample == 32 || delivered->bitsPerSample == 64)));
    converter->needed = !plain;
    if (!plain) {
        delivered->sampleKind = kSampleKindFloat;
        delivered->bitsPerSample = static_cast<uint16_t>(kBusSampleBits);
        delivered->validBits = 0;
        NormalizeAudioFormat(delivered, nullptr);
    }
    converter->targetKind = delivered->sampleKind;
    converter->targetBits = delivered->bitsPerSample;
    converter->targetChannels = delivered->channels;
}

bool GrowConverterBuffer(SSampleConverter* converter, uint32_t frames) {
    if (frames <= converter->capacityFrames && converter->buffer != nullptr) return true;
    const uint64_t bytes = uint64_t{frames} * converter->sourceFrameBytes;
    if (bytes == 0 || bytes > SIZE_MAX / 2) return false;
    void* grown = oxa::memory::aligned_reallocate(converter->buffer, bytes, 16);
    if (grown == nullptr) return false;
    converter->buffer = grown;
    converter->capacityFrames = frames;
    return true;
}

void ConvertSamples(const SSampleConverter& c, bus_sample_t* destination, const void* source,
                    uint32_t frames) {
    const size_t count = size_t{frames} * c.sourceChannels;
    const auto* in = static_cast<const uint8_t*>(source);
    if (c.alignment == ESampleAlignment::kRightJustified32) {
        if (c.sourceKind == kSampleKindFloat) {
            ConvertLoop<&LoadF32, 4>(destination, in, count, 1.0);
            return;
        }
        const uint32_t width = c.sourceBits >= 1 && c.sourceBits <= 32 ? c.sourceBits : 32;
        // A float keeps what is wider than 24 bits as its top 24 bits.
        const uint32_t dropped = !kWideBuild && width > 24 ? width - 24 : 0;
        const double scale = std::ldexp(1.0, -static_cast<int>(width - dropped - 1));
        ConvertRightJustified(destination, in, count, 32 - width, dropped, scale);
        return;
    }
    const uint32_t bits = c.sourceContainerBits;
    const double scale = std::ldexp(1.0, -static_cast<int>(bits - 1));
    const bool isUnsigned = c.sourceKind == kSampleKindUnsigned;
    if (c.sourceKind == kSampleKindFloat) {
        if (bits == 32) ConvertLoop<&LoadF32, 4>(destination, in, count, 1.0);
        if (bits == 64) ConvertLoop<&LoadF64, 8>(destination, in, count, 1.0);
        return;
    }
    switch (bits) {
        case 8:
            if (isUnsigned)
                ConvertLoop<&LoadU8, 1>(destination, in, count, scale);
            else
                ConvertLoop<&LoadS8, 1>(destination, in, count, scale);
            break;
        case 16:
            if (isUnsigned)
                ConvertLoop<&LoadU16, 2>(destination, in, count, scale);
            else
                ConvertLoop<&LoadS16, 2>(destination, in, count, scale);
            break;
        case 24:
            // The first sample on its own, the others from the word ending with them.
            if (count == 0) break;
            if (isUnsigned) {
                ConvertLoop<&LoadU24, 3>(destination, in, 1, scale);
                ConvertLoop<&LoadU24Ending, 3>(destination + 1, in + 3, count - 1, scale);
            } else {
                ConvertLoop<&LoadS24, 3>(destination, in, 1, scale);
                ConvertLoop<&LoadS24Ending, 3>(destination + 1, in + 3, count - 1, scale);
            }
            break;
        case 32:
            // The 32-bit build's floats hold 24 significant bits: the sample
            // keeps its top 24 (its low 8 bits dropped) and is scaled from
            // there, exactly, instead of rounding to nearest.
            if constexpr (kWideBuild) {
                if (isUnsigned)
                    ConvertLoop<&LoadU32, 4>(destination, in, count, scale);
                else
                    ConvertLoop<&LoadS32, 4>(destination, in, count, scale);
            } else {
                if (isUnsigned)
                    ConvertLoop<&LoadU32Top24, 4>(destination, in, count, 0x1p-23);
                else
                    ConvertLoop<&LoadS32Top24, 4>(destination, in, count, 0x1p-23);
            }
            break;
        case 64:
            ConvertLoop<&LoadS64, 8>(destination, in, count, scale);
            break;
        default:
            break;
    }
}

}  // namespace ovix::OVIX_SFX_NS
