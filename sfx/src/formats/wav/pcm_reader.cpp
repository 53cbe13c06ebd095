// Reading frames of the PCM container formats.
#include "formats/wav/pcm_reader.h"

#include <cstring>

#include "formats/pcm/pcm_content.h"
#include "oxalib/memory.h"
#include "sfx/factory.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

// Serves a read request in one pass: settle the pending seek, clip the frame count to the stream's
// end, fill a destination from the file or through the codec, convert, then advance the position.
// The destination is the caller's buffer, or the converter's own buffer when the stored layout has
// to be converted. Coded bytes and oversized decoded blocks go through SPcmReadBuffers, which
// GrowBuffer enlarges and this destructor frees. CheckCodecWriteFormat stands apart from reading
// and questions a short-lived codec about a write format.
SPcmReadBuffers::~SPcmReadBuffers() {
    oxa::memory::aligned_free(coded);
    oxa::memory::aligned_free(decoded);
}

bool GrowBuffer(uint8_t** buffer, uint32_t* capacity, uint64_t bytes) {
    if (bytes <= *capacity && *buffer != nullptr) return true;
    if (bytes > UINT32_MAX) return false;
    // A request for 0 bytes still allocates 16, so success always leaves a non-null buffer.
    // Pointer and capacity change only once the allocation has succeeded.
    const uint64_t want = bytes == 0 ? 16 : bytes;
    void* grown = oxa::memory::aligned_reallocate(*buffer, want, 16);
    if (grown == nullptr) return false;
    *buffer = static_cast<uint8_t*>(grown);
    *capacity = static_cast<uint32_t>(want);
    return true;
}

uint32_t ReadPcmFrames(plugin::CStreamFormat_Base* format, const SAudioFormat& delivered,
                       const SPcmReadSource& source, SPcmReadBuffers* buffers,
                       SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    if (plugin::ApplyPendingSeek(format) == 0) return 0;
    // The earlier returns leave the request's fields as the caller set them; from here on they
    // describe this call.
    request->delivered = 0;
    request->flags = 0;
    if (source.file == nullptr) return 0;
    const uint32_t frameBytes = delivered.channels * delivered.bitsPerSample / 8;
    if (frameBytes == 0) return 0;
    uint32_t frames = request->capacity / frameBytes;
    if (frames == 0) {
        request->flags = kReadShort;
        return 1;
    }
    const SStreamFormatStatus status = format->Status();
    if (status.totalFrames != -1) {
        const int64_t remaining = status.totalFrames - status.currentFrame;
        if (remaining <= 0) {
            request->flags = kReadEnd | kReadShort;
            return 1;
        }
        // With 1000 frames in total, 900 already read and room for 256, this delivers 100 and
        // marks the end.
        if (remaining < frames) {
            frames = static_cast<uint32_t>(remaining);
            request->flags |= kReadEnd;
        }
    }
    SSampleConverter& converter = *source.converter;
    const bool convert = converter.needed;
    // Two frame sizes are in play: 24-bit stereo takes 6 bytes per frame in the file but 8 once
    // delivered as 32-bit floats. File and codec sizes use the source size, the caller's buffer
    // the delivered one.
    const uint32_t sourceFrameBytes = convert ? converter.sourceFrameBytes : frameBytes;
    if (sourceFrameBytes == 0) return 0;
    uint8_t* destination = static_cast<uint8_t*>(request->buffer);
    if (convert) {
        if (!GrowConverterBuffer(&converter, frames))
            return plugin::CStreamFormat_Base::Fail(result::kNoMemory, source.allocFailure), 0;
        destination = static_cast<uint8_t*>(converter.buffer);
    }
    const uint64_t room = uint64_t{frames} * sourceFrameBytes;
    uint64_t got = 0;
    if (source.codec != nullptr && source.codecInfo != nullptr) {
        const SCodecInfo& info = *source.codecInfo;
        const uint32_t perBlock = info.decodeFramesPerBlock;
        // Rounds down to whole blocks, but takes at least one. For 1000 frames at 505 per block,
        // one block is read; it falls short of the 1000, so the end mark set above is withdrawn.
        // perBlock must not be 0.
        uint64_t blocks = frames / perBlock;
        if (blocks == 0) blocks = 1;
        if (blocks * perBlock < frames) request->flags &= ~kReadEnd;
        const uint64_t coded = blocks * info.decodeBlockBytes;
        const uint64_t decoded = blocks * perBlock * sourceFrameBytes;
        if (!GrowBuffer(&buffers->coded, &buffers->codedCapacity, coded))
            return plugin::CStreamFormat_Base::Fail(result::kNoMemory, source.allocFailure), 0;
        // The cast loses nothing, because GrowBuffer has already refused sizes above UINT32_MAX.
        const uint32_t n = source.file->Read(buffers->coded, static_cast<uint32_t>(coded));
        // Whole blocks that would run past the caller's buffer are decoded
        // aside, and only what fits is handed on.
        if (decoded > room) {
            if (!GrowBuffer(&buffers->decoded, &buffers->decodedCapacity, decoded))
                return plugin::CStreamFormat_Base::Fail(result::kNoMemory, source.allocFailure), 0;
            got = source.codec->Decode(buffers->decoded, buffers->coded, n);
            if (got > room) got = room;
            std::memcpy(destination, buffers->decoded, got);
        } else {
            got = source.codec->Decode(destination, buffers->coded, n);
        }
    } else {
        got = source.file->Read(destination, static_cast<uint32_t>(room));
        // Swapping comes before conversion, as swapFormat describes the stored samples and the
        // converter loads them in their final byte order.
        if (source.swapFormat != nullptr)
            SwapSampleBytes(source.swapFormat, destination, static_cast<uint32_t>(got), 1);
    }
    // An empty read is what ends a stream whose total is unknown (-1).
    if (got == 0) {
        request->flags |= kReadEnd | kReadShort;
        return 1;
    }
    // A trailing partial frame is not counted: 10 bytes at 4 per frame give 2 frames.
    uint32_t done = static_cast<uint32_t>(got / sourceFrameBytes);
    if (done > frames) done = frames;
    if (convert)
        ConvertSamples(converter, static_cast<bus_sample_t*>(request->buffer), converter.buffer,
                       done);
    request->delivered = done * frameBytes;
    if (request->delivered < request->capacity) request->flags |= kReadShort;
    plugin::AdvancePosition(format, done, true, true);
    return 1;
}

uint32_t CheckCodecWriteFormat(IFactory* registry, const char* container, uint32_t id,
                               const SAudioFormat* wanted, SAudioFormat* nearest) {
    ICodecFactory* factory = registry != nullptr ? registry->FindCodec(container, id) : nullptr;
    if (factory == nullptr) return result::kCodecNotFound;
    ICodec* codec = factory->CreateCodec();
    if (codec == nullptr) return result::kNoMemory;
    SAudioFormat suggestion = *wanted;
    const uint32_t answer = codec->IsFormatSupported(wanted, &suggestion);
    // The codec is needed for this one question only, so its proposal goes into a local copy that
    // outlives it. `nearest` is written only when the format is refused.
    codec->Destroy();
    if (answer == result::kUnsupportedFormat && nearest != nullptr)
        NormalizeAudioFormat(nearest, &suggestion);
    return answer;
}

}  // namespace ovix::OVIX_SFX_NS
