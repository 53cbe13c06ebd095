// The memory PCM stream format.
#include "formats/memory/memory_format.h"

#include "core/cfactory.h"
#include "core/services.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

CStreamFormat_Memory::CStreamFormat_Memory(IFactory* registry)
    : CStreamFormat_Base("FMT<mempcm>", registry) {}

CStreamFormat_Memory::~CStreamFormat_Memory() {
    if (callback_ != nullptr) callback_->Destroy();
}

uint32_t CStreamFormat_Memory::FrameBytes() const {
    return plugin::BoundedFrameBytes(info_.decoded.channels, info_.decoded.bitsPerSample);
}

uint32_t CStreamFormat_Memory::Open(const SStreamFormatRequest* request, uint32_t size) {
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
    if (callback_ != nullptr && callback_ != callback) callback_->Destroy();
    callback_ = callback;
    info_.decoded = format;
    info_.stored = format;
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
    answer = Open(request, size);
    if (answer != result::kOk) return answer;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

uint32_t CStreamFormat_Memory::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    if (plugin::ApplyPendingSeek(this) == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (callback_ == nullptr || request->buffer == nullptr) return 0;
    const uint32_t frameBytes = FrameBytes();
    uint64_t wanted = request->capacity;
    const SStreamFormatStatus status = Status();
    if (status.totalFrames != -1) {
        const int64_t left = status.totalFrames - status.currentFrame;
        const uint64_t limit = left > 0 ? static_cast<uint64_t>(left) * frameBytes : 0;
        if (limit < wanted) wanted = limit;
    }
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint64_t got = 0;
    while (got < wanted) {
        const uint32_t n = callback_->Read(out + got, static_cast<uint32_t>(wanted - got));
        if (n == 0xFFFFFFFFu) {
            ReportError(result::kReadFailed, "Format: failed IRWCallback::Read", false);
            return 0;
        }
        if (n == 0) break;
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

uint32_t CStreamFormat_Memory::Write(const void* data, uint32_t bytes) {
    if (callback_ == nullptr || data == nullptr) return 0;
    const uint32_t taken = callback_->Write(data, bytes);
    plugin::AdvancePosition(this, taken / FrameBytes(), true, false);
    return taken;
}

uint32_t CStreamFormat_Memory::Finalize() {
    plugin::SetTotalFrames(this, Status().currentFrame);
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CStreamFormat_Memory::Seek(int64_t frame, int64_t*) {
    if (callback_ == nullptr || frame < 0) return 0;
    return callback_->SetPosition(static_cast<uint64_t>(frame) * FrameBytes()) ? 1 : 0;
}

IStreamFormatFactory* CreateMemoryFormatFactory() {
    return new (std::nothrow) CStreamFormatFactory_Memory(LibraryFactory());
}

}  // namespace ovix::OVIX_SFX_NS
