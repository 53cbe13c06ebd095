// The memory PCM stream format.
#include "formats/memory/memory_format.h"

#include <cmath>
#include <cstring>

#include "core/cfactory.h"
#include "core/services.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

CStreamFormat_Memory::CStreamFormat_Memory(IFactory* registry)
    : CStreamFormat_Base("FMT<mempcm>", registry) {}

CStreamFormat_Memory::~CStreamFormat_Memory() {
    if (callback_ != nullptr) callback_->Destroy();
}

// Equals StoredFrameBytes() unless Open chose a conversion; Create never does, so a written stream
// has the same frame size on both sides.
uint32_t CStreamFormat_Memory::FrameBytes() const {
    return plugin::BoundedFrameBytes(info_.decoded.channels, info_.decoded.bitsPerSample);
}

uint32_t CStreamFormat_Memory::StoredFrameBytes() const {
    return plugin::BoundedFrameBytes(info_.stored.channels, info_.stored.bitsPerSample);
}

namespace {

// The little-endian sample of `bytes` bytes at p, as stored (unsigned).
uint64_t LoadSample(const uint8_t* p, uint32_t bytes) {
    // Bytes above the sample stay zero, so a negative value is not sign-extended here: the bytes
    // 34 FF give 0xFF34, and the caller shifts the sign into place.
    uint64_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

// An IEEE half-precision value, exactly.
double HalfToDouble(uint16_t h) {
    // Five exponent bits and ten fraction bits. 0x3C00 has exponent 15 and fraction 0, so it
    // becomes 1024 * 2^-10 = 1.0.
    const int exponent = (h >> 10) & 0x1F;
    const int fraction = h & 0x3FF;
    double v;
    if (exponent == 0x1F) {
        v = fraction == 0 ? HUGE_VAL : NAN;
    } else if (exponent == 0) {
        // Zero and subnormal values have no implicit leading one; the smallest, 0x0001, is 2^-24.
        v = std::ldexp(fraction, -24);
    } else {
        v = std::ldexp(fraction + 1024, exponent - 25);
    }
    // Negating last carries the sign onto zero and infinity as well.
    return (h & 0x8000) != 0 ? -v : v;
}

}  // namespace

uint32_t CStreamFormat_Memory::Open(const SStreamFormatRequest* request, uint32_t size) {
    return OpenLayout(request, size, true);
}

// Shared by Open and Create. Every refusal comes before the first member is changed, so after a
// failure the caller still owns its callback and a stream opened earlier keeps its own callback
// and layout.
uint32_t CStreamFormat_Memory::OpenLayout(const SStreamFormatRequest* request, uint32_t size,
                                          bool reading) {
    const uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    auto* callback = static_cast<IRWCallback*>(request->object);
    if (callback == nullptr || request->format == nullptr) return result::kBadArgument;
    SAudioFormat format;
    NormalizeAudioFormat(&format, request->format);
    // Positions count whole frames: a layout without bytes per frame (or with
    // more channels than a stream may have) is refused.
    if (plugin::BoundedFrameBytes(format.channels, format.bitsPerSample) == 0)
        return result::kBadArgument;
    // Reading: a layout no mix kernel reads is converted (see the header);
    // what cannot be converted is refused before anything is kept.
    SAudioFormat decoded = format;
    EConversion conversion = EConversion::kNone;
    if (reading) {
        const uint32_t bits = format.bitsPerSample;
        const bool wholeBytes = bits % 8 == 0 && bits >= 8 && bits <= 64;
        switch (format.sampleKind) {
            case kSampleKindSigned:
                if (!wholeBytes) return result::kUnsupportedFormat;
                // Widths such as 8, 40, 48 or 64 bits land here; 16, 24 and 32 pass through
                // unconverted.
                if (bits != 16 && bits != 24 && bits != 32) conversion = EConversion::kToInt16;
                break;
            case kSampleKindUnsigned:
                if (!wholeBytes) return result::kUnsupportedFormat;
                conversion = EConversion::kUnsignedToDouble;
                break;
            case kSampleKindFloat:
                if (bits == 16)
                    conversion = EConversion::kHalfToDouble;
                else if (bits != 32 && bits != 64)
                    return result::kUnsupportedFormat;
                break;
            default:
                return result::kUnsupportedFormat;
        }
        if (conversion != EConversion::kNone) {
            const bool toInt16 = conversion == EConversion::kToInt16;
            decoded.sampleKind = toInt16 ? kSampleKindSigned : kSampleKindFloat;
            decoded.bitsPerSample = toInt16 ? 16 : 64;
            // The valid bit count belongs to the stored width and would not fit the new one, so it
            // is cleared before the decoded layout is normalized.
            decoded.validBits = 0;
            NormalizeAudioFormat(&decoded, nullptr);
        }
    }
    // Reopening with the callback already held must not destroy it, as it is about to be used
    // again.
    if (callback_ != nullptr && callback_ != callback) callback_->Destroy();
    callback_ = callback;
    conversion_ = conversion;
    info_.decoded = decoded;
    info_.stored = format;
    // The bit rate describes the stored samples, not the converted ones: 44100 Hz stereo with 16
    // valid bits gives 1411200.
    const uint32_t bits = format.validBits != 0 ? format.validBits : format.bitsPerSample;
    info_.bitRate = format.sampleRate * format.channels * bits;
    // 0 is kept: an empty stream, not an unknown length.
    info_.decoded.totalFrames = request->format->totalFrames;
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CStreamFormat_Memory::Create(const SStreamFormatRequest* request, uint32_t size) {
    uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    // With `reading` false no sample kind is refused for lack of a conversion, and conversion_
    // becomes kNone, so a later Read returns the written bytes unchanged.
    answer = OpenLayout(request, size, false);  // written as given, read back as written
    if (answer != result::kOk) return answer;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

uint32_t CStreamFormat_Memory::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    // A pending seek has to be applied first, because the frames left are worked out from the
    // current position below.
    if (plugin::ApplyPendingSeek(this) == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (callback_ == nullptr || request->buffer == nullptr) return 0;
    if (conversion_ != EConversion::kNone) return ReadConverted(request);
    const uint32_t frameBytes = FrameBytes();
    uint64_t wanted = request->capacity;
    const SStreamFormatStatus status = Status();
    if (status.totalFrames != -1) {
        // Caps the read at the known length: at frame 90 of 100 with 4-byte frames, at most 40
        // bytes are wanted. At or past the end the limit is 0, the loop is skipped and the read
        // reports kReadEnd.
        const int64_t left = status.totalFrames - status.currentFrame;
        const uint64_t limit = left > 0 ? static_cast<uint64_t>(left) * frameBytes : 0;
        if (limit < wanted) wanted = limit;
    }
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint64_t got = 0;
    // The callback may deliver less than asked, so it is called until the request is filled, it
    // returns 0 (its end) or it returns 0xFFFFFFFF (failure). On failure `delivered` stays 0 and
    // the position does not move.
    while (got < wanted) {
        const uint32_t n = callback_->Read(out + got, static_cast<uint32_t>(wanted - got));
        if (n == 0xFFFFFFFFu) {
            ReportError(result::kReadFailed, "Format: failed IRWCallback::Read", false);
            return 0;
        }
        if (n == 0) break;
        // A count larger than asked is cut, so `got` cannot pass `wanted` and the subtraction
        // above cannot wrap.
        got += n > wanted - got ? wanted - got : n;
    }
    request->delivered = static_cast<uint32_t>(got);
    if (got == 0)
        request->flags = kReadEnd;
    else if (got < wanted)
        request->flags = kReadShort;
    plugin::AdvancePosition(this, static_cast<int64_t>(got / frameBytes), true, true);
    return 1;
}

// Whole frames only: as many as the capacity holds in the decoded layout,
// read from the callback a scratch buffer at a time and converted. A
// partial frame at the callback's end is dropped.
uint32_t CStreamFormat_Memory::ReadConverted(SStreamReadRequest* request) {
    const uint32_t frameBytes = FrameBytes();
    const uint32_t storedBytes = StoredFrameBytes();
    const uint32_t sampleBytes = info_.stored.bitsPerSample / 8u;
    const uint32_t channels = info_.stored.channels;
    uint64_t wanted = request->capacity / frameBytes;
    if (wanted == 0) return 1;  // no room for a whole frame: nothing moves, no end
    const SStreamFormatStatus status = Status();
    if (status.totalFrames != -1) {
        const int64_t left = status.totalFrames - status.currentFrame;
        const uint64_t limit = left > 0 ? static_cast<uint64_t>(left) : 0;
        if (limit < wanted) wanted = limit;
    }
    // Whole stored frames per pass: 18-byte frames give 227, using 4086 of the 4096 bytes. A frame
    // larger than the buffer gives 0, which the loop condition must test, since such a pass would
    // never advance.
    const uint32_t chunkFrames = sizeof(scratch_) / storedBytes;
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint64_t done = 0;
    bool ended = false;
    while (done < wanted && !ended && chunkFrames != 0) {
        const uint32_t frames =
            static_cast<uint32_t>(wanted - done < chunkFrames ? wanted - done : chunkFrames);
        const uint32_t want = frames * storedBytes;
        uint32_t got = 0;
        // Filling the chunk completely rejoins a frame that the callback splits over two reads.
        while (got < want) {
            const uint32_t n = callback_->Read(scratch_ + got, want - got);
            if (n == 0xFFFFFFFFu) {
                ReportError(result::kReadFailed, "Format: failed IRWCallback::Read", false);
                return 0;
            }
            if (n == 0) {
                ended = true;
                break;
            }
            got += n > want - got ? want - got : n;
        }
        const uint32_t whole = got / storedBytes;  // a partial last frame is dropped
        const uint8_t* in = scratch_;
        for (uint32_t i = 0; i < whole * channels; ++i, in += sampleBytes) {
            const uint64_t raw = LoadSample(in, sampleBytes);
            // The distance that brings the sample's top bit to bit 63: 40 for 24-bit samples, 0
            // for 64-bit ones.
            const uint32_t shift = 64 - 8 * sampleBytes;
            if (conversion_ == EConversion::kToInt16) {
                // Sign-extended, then its top 16 bits (an 8-bit sample moves up).
                const int64_t v = static_cast<int64_t>(raw << shift) >> shift;
                // One byte is handled apart because its shift count would be negative: 0x80 is
                // -128 and becomes -32768. A 40-bit sample is shifted right by 24.
                const int16_t s =
                    static_cast<int16_t>(sampleBytes == 1 ? v * 256 : v >> (8 * sampleBytes - 16));
                // Copied bytewise, so the caller's buffer needs no particular alignment.
                std::memcpy(out, &s, sizeof s);
                out += sizeof s;
            } else {
                double v;
                if (conversion_ == EConversion::kHalfToDouble) {
                    v = HalfToDouble(static_cast<uint16_t>(raw));
                } else {
                    // Unsigned: the sign bit flipped gives the signed value.
                    const int64_t s = static_cast<int64_t>((raw << shift) ^ (uint64_t{1} << 63));
                    // Dividing by half the unsigned range gives -1 up to just below 1: for 8 bits,
                    // 0 becomes -1.0, 128 becomes 0.0 and 255 becomes 0.9921875.
                    v = std::ldexp(static_cast<double>(s >> shift),
                                   -static_cast<int>(8 * sampleBytes - 1));
                }
                std::memcpy(out, &v, sizeof v);
                out += sizeof v;
            }
        }
        done += whole;
        if (whole < frames) ended = true;
    }
    // `delivered` counts decoded bytes, while the position below advances in frames, which are the
    // same in both layouts.
    request->delivered = static_cast<uint32_t>(done * frameBytes);
    if (done == 0)
        request->flags = kReadEnd;
    else if (done < wanted)
        request->flags = kReadShort;
    plugin::AdvancePosition(this, static_cast<int64_t>(done), true, true);
    return 1;
}

uint32_t CStreamFormat_Memory::Write(const void* data, uint32_t bytes) {
    if (callback_ == nullptr || data == nullptr) return 0;
    const uint32_t taken = callback_->Write(data, bytes);
    plugin::AdvancePosition(this, taken / StoredFrameBytes(), true, false);
    return taken;
}

uint32_t CStreamFormat_Memory::Finalize() {
    // The length must be taken before the reset, which rewinds the position it is read from.
    plugin::SetTotalFrames(this, Status().currentFrame);
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

// The callback holds stored frames, so the offset uses their size: in 8-bit unsigned stereo, frame
// 100 is byte 200, although Read delivers 16 bytes per frame. `reached` is left untouched.
uint32_t CStreamFormat_Memory::Seek(int64_t frame, int64_t*) {
    if (callback_ == nullptr || frame < 0) return 0;
    return callback_->SetPosition(static_cast<uint64_t>(frame) * StoredFrameBytes()) ? 1 : 0;
}

IStreamFormatFactory* CreateMemoryFormatFactory() {
    return new (std::nothrow) CStreamFormatFactory_Memory(LibraryFactory());
}

}  // namespace ovix::OVIX_SFX_NS
