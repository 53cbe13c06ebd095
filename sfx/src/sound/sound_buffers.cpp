// The block sources of a sound: stream buffers filled by the task thread (or
// at once in synchronous mode), a memory PCM copy streamed like a file, or
// the whole stream held in memory as one-second chunks.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/cfactory.h"
#include "core/services.h"
#include "oxalib/text.h"
#include "sfx/driver.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sound/sample_pack.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

// ---------------------------------------------------------------------------------------------
// Stream buffers

uint32_t CSoundSW::PrepareBuffers(int32_t milliseconds) {
    if (blockFrames_ == 0) return result::kNotPrepared;
    if (blockChannels_ != format_.channels || blockBits_ != format_.bitsPerSample)
        return result::kBlockMismatch;
    const uint64_t rate = format_.sampleRate;
    uint64_t frames;
    bool minimum = true;
    if (milliseconds > 0) {
        frames = static_cast<uint64_t>(milliseconds) * rate / 1000;
    } else if (sourceKey_ != nullptr && std::strcmp(sourceKey_, kFormatMemPcm) == 0) {
        frames = 2ull * blockFrames_;
        minimum = false;
    } else {
        frames = 2500 * rate / 1000;
    }
    uint64_t count = frames / blockFrames_;
    if (minimum && count < 4) count = 4;
    const uint64_t frame_bytes =
        static_cast<uint64_t>(format_.channels) * format_.bitsPerSample / 8;
    uint64_t bytes = static_cast<uint64_t>(blockFrames_) * frame_bytes;
    const uint64_t g = blockBytesPerFrame_;
    if (g != 0) bytes = (bytes + g - 1) / g * g;
    if (bytes < g) bytes = g;
    // A buffer is one read target of the stream: it must fit a 32-bit size.
    if (bytes == 0 || bytes > 0x7FFFFFFFull || frame_bytes == 0) return result::kUnsupportedFormat;
    framesPerRead_ = static_cast<uint32_t>(bytes / frame_bytes);
    buffers_.reserve(buffers_.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
        SAudioBuffer* buffer = nullptr;
        if (CreateBuffer(&format_, 0, &buffer) != result::kOk) return result::kNoMemory;
        buffer->capacity = static_cast<uint32_t>(bytes);
        buffers_.push_back(buffer);
    }
    return result::kOk;
}

bool CSoundSW::ReadInto(SAudioBuffer* buffer, bool* at_end) {
    *at_end = false;
    if (buffer->allocSize < buffer->capacity) {
        if (buffer->Reserve(buffer->capacity)) buffer->allocUsed = buffer->capacity;
    }
    buffer->filled = 0;
    if (buffer->data == nullptr || buffer->allocSize < buffer->capacity) return false;
    IStreamFormat* stream = fillStream_ != nullptr ? fillStream_ : stream_;
    if (stream == nullptr) return false;
    uint32_t read = 0;
    while (read < buffer->capacity) {
        SStreamReadRequest request{};
        request.buffer = buffer->data + read;
        request.capacity = buffer->capacity - read;
        if (stream->Read(&request) == 0) return false;
        const uint32_t delivered =
            request.delivered < request.capacity ? request.delivered : request.capacity;
        read += delivered;
        if (request.flags & kReadEnd) *at_end = true;
        if ((request.flags & (kReadShort | kReadEnd)) != 0 || delivered == 0) break;
    }
    buffer->filled = read;
    return true;
}

uint32_t CSoundSW::PlaceBuffer(SAudioBuffer* buffer, SBufferList* temporary, bool read_ok,
                               bool at_end) {
    if (buffer->filled != 0) {
        ready_.PushBack(buffer);
    } else if (temporary != nullptr) {
        temporary->PushBack(buffer);
    } else {
        free_.PushBack(buffer);
    }
    if (!read_ok || at_end) {
        if (at_end) {
            status_ |= kSndEndOfData;
            endMark_ = 1;
            readFailures_ = 0;
            return buffer->filled != 0 ? 1 : 0;
        }
        if (++readFailures_ >= readFailureLimit_) status_ |= kSndEndOfData;
        return 0;
    }
    readFailures_ = 0;
    if (endMark_) {
        // Data came again after an end (a growing stream).
        status_ &= ~kSndEndOfData;
        endMark_ = 0;
    }
    return 1;
}

void CSoundSW::FlushTemporary(SBufferList* list) {
    while (SAudioBuffer* buffer = list->PopFront()) free_.PushBack(buffer);
    if (!free_.Empty() && (status_ & (kSndEndOfData | kSndSyncFill)) == 0 && system_ != nullptr) {
        system_->PostFillTask(this);
    }
    filling_ = 0;
}

void CSoundSW::ReturnBuffer(SAudioBuffer* buffer) {
    buffer->filled = 0;
    if (!Synchronous()) {
        free_.PushBack(buffer);
        return;
    }
    filling_ = 1;
    SBufferList temporary;
    SAudioBuffer* target = buffer;
    while ((status_ & kSndEndOfData) == 0) {
        if (!temporary.Empty()) target = temporary.PopFront();
        bool at_end = false;
        bool ok;
        {
            // Uncontended unless a fill of the task thread is still running.
            std::lock_guard<oxa::threads::mutex> g(streamLock_);
            ApplyDeferredSeek();
            ok = ReadInto(target, &at_end);
        }
        if (PlaceBuffer(target, &temporary, ok, at_end) == 1) break;
    }
    FlushTemporary(&temporary);
}

bool CSoundSW::HasFilledWaiting() const {
    if (inMemory_) {
        return reader_.container != nullptr && reader_.next < reader_.container->chunks.size();
    }
    return !ready_.Empty() || (current_ != nullptr && readOffset_ < current_->filled);
}

// A buffer in no list, neither current nor being filled (the filler holds a
// second reference while it decodes into one).
static bool IsUnlisted(const SAudioBuffer* b, const SAudioBuffer* current,
                       const SAudioBuffer* filling) {
    return b->owner == nullptr && b != current && b != filling && b->ref_count() == 1;
}

void CSoundSW::RequeueUnlisted() {
    for (SAudioBuffer* buffer : buffers_) {
        if (IsUnlisted(buffer, current_, fillingBuffer_)) ReturnBuffer(buffer);
    }
}

uint32_t CSoundSW::FetchFromBuffers(const void** out, uint32_t frames_wanted) {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (current_ != nullptr && readOffset_ >= current_->filled) {
        SAudioBuffer* done = current_;
        current_ = nullptr;
        readOffset_ = 0;
        ReturnBuffer(done);
        if ((status_ & (kSndEndOfData | kSndSyncFill)) == 0 && system_ != nullptr) {
            system_->PostFillTask(this);
        }
    }
    if (current_ == nullptr) {
        if (ready_.Empty() || frame_bytes == 0) {
            readOffset_ = 0;
            *out = nullptr;
            return 0;
        }
        current_ = ready_.PopFront();
        readOffset_ = 0;
    }
    *out = current_->data + readOffset_;
    const uint64_t want = static_cast<uint64_t>(frames_wanted) * frame_bytes;
    const uint32_t left = current_->filled - readOffset_;
    const uint32_t n = want < left ? static_cast<uint32_t>(want) : left;
    readOffset_ += n;
    return n / frame_bytes;
}

void CSoundSW::RepositionStream(int64_t frame, bool flush) {
    if (flush) {
        if (current_ != nullptr) current_->filled = 0;  // back to the unlisted buffers
        current_ = nullptr;
        readOffset_ = 0;
        free_.Clear();
        ready_.Clear();
        fillingBuffer_ = nullptr;
        if (resampler_ != nullptr) resampler_->Reset();
        ResetOutputStates(false);
    }
    if (stream_ != nullptr) {
        // Never wait for a running fill (it decodes under the stream lock):
        // its buffer is skipped by the requeue below and handed back by
        // FinishFill, and the next reader applies the position.
        if (streamLock_.try_lock()) {
            hasDeferredSeek_ = false;
            stream_->SetPosition(frame);
            streamLock_.unlock();
        } else {
            deferredSeek_ = frame;
            hasDeferredSeek_ = true;
        }
    }
    if (flush && (status_ & kSndPlaying)) {
        RequeueUnlisted();
        if (!free_.Empty() && !Synchronous() && system_ != nullptr) system_->PostFillTask(this);
    }
    position_ = frame;
}

void CSoundSW::FillNow() {
    filling_ = 1;
    while (!free_.Empty() && (status_ & kSndEndOfData) == 0) {
        SAudioBuffer* buffer = free_.PopFront();
        bool at_end = false;
        bool ok;
        {
            std::lock_guard<oxa::threads::mutex> g(streamLock_);
            ApplyDeferredSeek();
            ok = ReadInto(buffer, &at_end);
        }
        if (PlaceBuffer(buffer, nullptr, ok, at_end) == 0) continue;
        if (!free_.Empty() && (status_ & (kSndEndOfData | kSndSyncFill)) == 0 &&
            system_ != nullptr) {
            system_->PostFillTask(this);
        }
        break;
    }
    filling_ = 0;
}

uint32_t CSoundSW::PreloadBuffers(uint32_t percent, IBreakCondition* condition) {
    if (percent < 1 || percent > 100) return result::kBadArgument;
    VoiceGuard lock(*this);
    if ((status_ & (kSndSyncFill | kSndStopped)) != kSndStopped) return result::kAlreadyRegistered;
    free_.Clear();
    fillingBuffer_ = nullptr;
    status_ |= kSndSyncFill;
    size_t k = static_cast<size_t>(percent) * buffers_.size() / 100;
    if (k < 1) k = 1;
    for (size_t i = 0; i < buffers_.size(); ++i) {
        if (i >= k) status_ &= ~kSndSyncFill;
        if (condition != nullptr && (condition->Test() & 1) != 0) break;
        SAudioBuffer* buffer = buffers_[i];
        if (IsUnlisted(buffer, current_, fillingBuffer_)) ReturnBuffer(buffer);
    }
    status_ &= ~kSndSyncFill;
    if (!free_.Empty() && (status_ & kSndEndOfData) == 0 && system_ != nullptr) {
        system_->PostFillTask(this);
    }
    return result::kOk;
}

void CSoundSW::DropBuffers() {
    free_.Clear();
    ready_.Clear();
    current_ = nullptr;
    fillingBuffer_ = nullptr;
    for (SAudioBuffer* buffer : buffers_) ReleaseBuffer(buffer);
    buffers_.clear();
}

// The three steps of task 2. TakeFreeBuffer and FinishFill run under the
// sound lock; FillBuffer runs with only the stream lock held.
SAudioBuffer* CSoundSW::TakeFreeBuffer() {
    if (free_.Empty() || stream_ == nullptr) return nullptr;
    SAudioBuffer* buffer = free_.PopFront();
    fillingBuffer_ = buffer;
    buffer->add_ref();
    stream_->AddRef();
    fillStream_ = stream_;
    filling_ = 1;
    streamLock_.lock();
    ApplyDeferredSeek();
    return buffer;
}

void CSoundSW::ApplyDeferredSeek() {
    if (!hasDeferredSeek_ || stream_ == nullptr) return;
    hasDeferredSeek_ = false;
    stream_->SetPosition(deferredSeek_);
}

void CSoundSW::FillBuffer(SAudioBuffer* buffer) {
    bool at_end = false;
    fillOk_ = ReadInto(buffer, &at_end);
    fillEnd_ = at_end;
}

void CSoundSW::FinishFill(SAudioBuffer* buffer) {
    IStreamFormat* stream = fillStream_;
    fillStream_ = nullptr;
    const bool last = buffer->ref_count() == 1;
    ReleaseBuffer(buffer);
    if (stream != nullptr) stream->Release();
    if (last) {
        filling_ = 0;  // the sound dropped the buffer meanwhile
        return;
    }
    SBufferList temporary;
    if (buffer == fillingBuffer_) {
        fillingBuffer_ = nullptr;
        PlaceBuffer(buffer, &temporary, fillOk_, fillEnd_);
    } else if ((status_ & kSndPlaying) && Streaming() && buffer->owner == nullptr &&
               buffer != current_) {
        // Forgotten while it was being filled (Stop, then Play or a seek):
        // it was skipped by their requeue, so it rejoins the free list here.
        ReturnBuffer(buffer);
    }
    FlushTemporary(&temporary);
}

// ---------------------------------------------------------------------------------------------
// Whole stream in memory

namespace {

// The pages of a chunk the decode is about to fill, made in one call rather
// than in one fault each as the samples reach them: a whole load of a minute
// of stereo float is over five thousand pages, and the faults were a fifth of
// its time. Only whole pages inside the `bytes` that will be written; where
// the system has no such call the faults come as before.
void PrefaultChunk(uint8_t* data, uint64_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uintptr_t>(size) : uintptr_t{4096};
    }();
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

bool CSoundSW::AskSource16Samples() {
    // More channels keep the layout the mix has always read them in.
    if (stream_ == nullptr || format_.sampleKind != kSampleKindFloat ||
        (format_.bitsPerSample != 32 && format_.bitsPerSample != 64) ||
        (format_.channels != 1 && format_.channels != 2))
        return false;
    const ovix::SIdRecord id{kIdSource16Samples, 1, kEngineFamily};
    void* same = nullptr;
    return stream_->QueryInterface(&id, &same) == result::kOk;
}

uint32_t CSoundSW::HeldFrameBytes() const {
    const SAudioBuffer* container = reader_.container;
    const SAudioFormat& held = container != nullptr ? container->format : format_;
    return held.channels * held.bitsPerSample / 8;
}

namespace {

void UnpackHeld(uint8_t* out, const uint8_t* in, uint32_t samples, uint32_t bits) {
    const auto* from = reinterpret_cast<const int16_t*>(in);
    if (bits == 64)
        UnpackSamples16(reinterpret_cast<double*>(out), from, samples);
    else
        UnpackSamples16(reinterpret_cast<float*>(out), from, samples);
}

}  // namespace

// Reads the stream to its end in reads of whole decoder blocks and cuts what
// it delivers into chunks of exactly the container's capacity; the last chunk
// holds the rest. A read goes into the chunk itself while a whole read fits in
// its room, else through a buffer of its own size: reading into the less room
// a chunk has left would end the stream early, since a decoder that works in
// whole blocks delivers nothing into less than one block. The stream delivers
// frames of `frame_bytes` in decoding units of `unit_bytes`.
uint32_t CSoundSW::DecodeIntoChunks(SAudioBuffer* container, uint32_t frame_bytes,
                                    uint32_t unit_bytes) {
    uint64_t read_size = static_cast<uint64_t>(blockFrames_) * frame_bytes;
    const uint64_t g = unit_bytes;
    if (g != 0) read_size = (read_size + g - 1) / g * g;
    if (read_size < g) read_size = g;
    if (read_size == 0 || read_size > 0x7FFFFFFFull) return result::kUnsupportedFormat;
    struct ReadBuffer {
        uint8_t* data;
        ~ReadBuffer() { oxa::memory::aligned_free(data); }
    } buffer{static_cast<uint8_t*>(oxa::memory::aligned_allocate(read_size, 16))};
    if (buffer.data == nullptr) return result::kNoMemory;

    SAudioBuffer* chunk = nullptr;  // being filled, not yet in the list
    auto append = [&]() {
        try {
            container->chunks.push_back(chunk);
        } catch (...) {
            ReleaseBuffer(chunk);
            chunk = nullptr;
            return false;
        }
        container->filled += chunk->filled;
        chunk = nullptr;
        return true;
    };
    // A new chunk, its pages made for as much of it as the announced length
    // still fills (nothing without one: a last chunk may be nearly empty).
    auto start_chunk = [&]() {
        if (CreateBuffer(&format_, container->capacity, &chunk) != result::kOk) {
            chunk = nullptr;
            return false;
        }
        chunk->id = container->id;
        chunk->filled = 0;
        if (format_.totalFrames > 0) {
            const uint64_t announced = static_cast<uint64_t>(format_.totalFrames) * frame_bytes;
            if (announced > container->filled)
                PrefaultChunk(chunk->data, std::min<uint64_t>(container->capacity,
                                                              announced - container->filled));
        }
        return true;
    };
    for (;;) {
        // Copying a minute of float samples through the buffer touched every
        // byte twice; only the reads that straddle two chunks (or would land
        // off the alignment the buffer gives) go through it.
        if (chunk == nullptr && !start_chunk()) return result::kNoMemory;
        uint8_t* direct = chunk->data + chunk->filled;
        const bool in_place = container->capacity - chunk->filled >= read_size &&
                              (reinterpret_cast<uintptr_t>(direct) & 15u) == 0;
        SStreamReadRequest request{};
        request.buffer = in_place ? direct : buffer.data;
        request.capacity = static_cast<uint32_t>(read_size);
        if (stream_->Read(&request) == 0) {
            if (chunk != nullptr) ReleaseBuffer(chunk);
            return result::kDecoderFailed;
        }
        uint32_t left = request.delivered < request.capacity ? request.delivered : request.capacity;
        left -= left % frame_bytes;
        if (in_place) {
            chunk->filled += left;
            if (chunk->filled == container->capacity && !append()) return result::kNoMemory;
            left = 0;
        }
        const uint8_t* from = buffer.data;
        while (left != 0) {
            if (chunk == nullptr && !start_chunk()) return result::kNoMemory;
            const uint32_t room = container->capacity - chunk->filled;
            const uint32_t take = left < room ? left : room;
            std::memcpy(chunk->data + chunk->filled, from, take);
            chunk->filled += take;
            from += take;
            left -= take;
            if (chunk->filled == container->capacity && !append()) return result::kNoMemory;
        }
        if ((request.flags & kReadEnd) != 0 || request.delivered == 0) break;
    }
    if (chunk != nullptr) {
        if (chunk->filled == 0) {
            ReleaseBuffer(chunk);
        } else if (!append()) {
            return result::kNoMemory;
        }
    }
    // A stream that ends before the length it announced says so; what it
    // gave is kept and played.
    const int64_t announced = format_.totalFrames;
    const uint64_t decoded = container->filled / frame_bytes;
    if (announced > 0 && decoded < static_cast<uint64_t>(announced)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: the stream ended after %llu of %lld frames",
                      path_.c_str(), static_cast<unsigned long long>(decoded),
                      static_cast<long long>(announced));
        ReportError(result::kReadFailed, text, false);
    }
    return result::kOk;
}

uint32_t CSoundSW::LoadWholeStream() {
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    if (frame_bytes == 0 || format_.sampleRate == 0) return result::kUnsupportedFormat;
    uint64_t id = 0;
    SAudioBuffer* container = nullptr;
    if (openFlags_ & kSoundOpenShared) {
        id = SharedDataId(path_.c_str(), format_);
        container = FindBuffer(id);
    }
    if (container == nullptr) {
        if (CreateBuffer(&format_, 0, &container) != result::kOk) return result::kNoMemory;
        container->id = id;
        // A 16-bit source kept in its own samples: half the memory of its
        // floats, and half the pages to make, zero and free.
        const bool packed = AskSource16Samples();
        uint32_t held_bytes = frame_bytes;
        uint32_t unit_bytes = blockBytesPerFrame_;
        if (packed) {
            SStreamFormatInfo delivered{};
            stream_->GetFormat(&delivered, kInfoDecoded);
            held_bytes = format_.channels * 2;
            unit_bytes = delivered.decoded.blockAlign;
            // The chunks say how they hold the frames; a sound that shares
            // them reads that here.
            container->format.sampleKind = kSampleKindSigned;
            container->format.bitsPerSample = 16;
            container->format.validBits = 0;
            container->format.blockAlign = held_bytes;
        }
        const uint64_t second = static_cast<uint64_t>(format_.sampleRate) * held_bytes;
        if (second > 0x7FFFFFFFull) {
            ReleaseBuffer(container);
            return result::kUnsupportedFormat;
        }
        container->capacity = static_cast<uint32_t>(second);
        const uint32_t code = DecodeIntoChunks(container, held_bytes, unit_bytes);
        if (code != result::kOk) {
            ReleaseBuffer(container);
            return code;
        }
        if (id != 0) {
            const uint32_t code = RegisterBuffer(container);
            if (code == result::kAlreadyRegistered) {
                // Another sound of the same data registered first: share its copy.
                SAudioBuffer* shared = FindBuffer(id);
                ReleaseBuffer(container);
                if (shared == nullptr) return result::kAlreadyRegistered;
                container = shared;
            } else if (code != result::kOk) {
                ReleaseBuffer(container);
                return code;
            }
        }
    }
    if (container->chunks.empty()) {
        ReleaseBuffer(container);
        return result::kNoRoom;
    }
    const SAudioFormat& held = container->format;
    const uint32_t held_bytes = held.channels * held.bitsPerSample / 8;
    if (held_bytes == 0) {
        ReleaseBuffer(container);
        return result::kUnsupportedFormat;
    }
    unpacked_.reset();
    if (held.sampleKind != format_.sampleKind) {
        // A chunk's floats at most (a shorter load needs less).
        const uint64_t frames =
            std::min<uint64_t>(container->capacity, container->filled) / held_bytes;
        const uint64_t bytes = frames * frame_bytes;
        unpacked_.reset(
            static_cast<uint8_t*>(oxa::memory::aligned_allocate(static_cast<size_t>(bytes), 16)));
        if (unpacked_ == nullptr) {
            ReleaseBuffer(container);
            return result::kNoMemory;
        }
        // Its pages made now, not in faults on the render thread.
        PrefaultChunk(unpacked_.get(), bytes);
    }
    reader_.container = container;
    reader_.next = 0;
    reader_.chunkEnd = 0;
    reader_.repositioned = 0;
    readOffset_ = 0;
    blockBytesPerFrame_ = frame_bytes;
    format_.blockAlign = frame_bytes;
    format_.totalFrames = static_cast<int64_t>(container->filled / held_bytes);
    status_ |= kSndInMemory;
    status_ &= ~kSndStreamed;
    inMemory_ = true;
    return result::kOk;
}

uint32_t CSoundSW::FetchFromMemory(const void** out, uint32_t /*frames_wanted*/) {
    reader_.repositioned = 0;
    SAudioBuffer* container = reader_.container;
    const uint32_t frame_bytes = HeldFrameBytes();
    if (container != nullptr && frame_bytes != 0 && reader_.next < container->chunks.size()) {
        SAudioBuffer* chunk = container->chunks[reader_.next++];
        reader_.chunkEnd += chunk->filled;
        if (readOffset_ < chunk->filled) {
            const uint8_t* data = chunk->data + readOffset_;
            const uint32_t frames = (chunk->filled - readOffset_) / frame_bytes;
            readOffset_ = 0;
            if (unpacked_ != nullptr) {
                // The same frames the block would have held as floats.
                UnpackHeld(unpacked_.get(), data, frames * format_.channels, format_.bitsPerSample);
                data = unpacked_.get();
            }
            *out = data;
            return frames;
        }
    }
    *out = nullptr;
    status_ |= kSndEndOfData;
    return 0;
}

void CSoundSW::PositionReader(int64_t frame) {
    SAudioBuffer* container = reader_.container;
    if (container == nullptr) return;
    const uint64_t frame_bytes = HeldFrameBytes();
    const uint64_t bytes = static_cast<uint64_t>(frame < 0 ? 0 : frame) * frame_bytes;
    const uint64_t k = container->capacity != 0 ? bytes / container->capacity : 0;
    const size_t count = container->chunks.size();
    if (k >= 1) {
        reader_.next = k < count ? static_cast<size_t>(k) : count;
        reader_.chunkEnd = k >= count
                               ? container->filled
                               : reader_.next * static_cast<uint64_t>(container->chunks[0]->filled);
        reader_.repositioned = 1;
    } else {
        reader_.next = 0;
        reader_.chunkEnd = 0;
    }
    if (bytes >= reader_.chunkEnd) {
        const uint64_t offset = bytes - reader_.chunkEnd;
        readOffset_ = offset > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
    }
    position_ = frame;
}

uint32_t CSoundSW::FetchSource(const void** out, uint32_t frames_wanted) {
    return inMemory_ ? FetchFromMemory(out, frames_wanted) : FetchFromBuffers(out, frames_wanted);
}

// ---------------------------------------------------------------------------------------------
// Memory PCM copy

uint32_t CSoundSW::MakeMemoryCopy() {
    CFactory* factory = LibraryFactory();
    IStreamFormatFactory* memory_factory =
        factory != nullptr ? factory->FindFormat(kFormatMemPcm) : nullptr;
    IStreamFormat* memory = memory_factory != nullptr ? memory_factory->CreateFormat() : nullptr;
    if (memory == nullptr) return result::kNoMemory;

    SStreamFormatRequest request{};
    request.selector = system_ != nullptr ? system_->SampleSelector() : 0;
    request.source = sourceKey_;
    request.value = openFlags_;
    request.format = &format_;

    uint64_t id = 0;
    if (openFlags_ & kSoundOpenShared) id = SharedDataId(path_.c_str(), format_);
    SMemData* data = id != 0 ? FindMemData(id) : nullptr;
    if (data == nullptr) {
        data = CreateMemData(id);
        const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
        uint64_t read_size = static_cast<uint64_t>(blockFrames_) * frame_bytes;
        const uint64_t g = blockBytesPerFrame_;
        if (g != 0) read_size = (read_size + g - 1) / g * g;
        if (read_size < g) read_size = g;
        auto* writer = data != nullptr ? new (std::nothrow) CStaticSndCallback(data) : nullptr;
        uint8_t* read_buffer =
            read_size != 0 && read_size <= 0x7FFFFFFFull
                ? static_cast<uint8_t*>(oxa::memory::aligned_allocate(read_size, 16))
                : nullptr;
        if (writer == nullptr || read_buffer == nullptr) {
            if (writer != nullptr) writer->Destroy();
            oxa::memory::aligned_free(read_buffer);
            ReleaseMemData(data);
            memory->Release();
            return result::kNoMemory;
        }
        request.object = static_cast<IRWCallback*>(writer);
        // From a successful Create on, the memory stream owns the callback.
        uint32_t code = memory->Create(&request, kStreamFormatRequestSize);
        if (code != result::kOk) {
            writer->Destroy();
            oxa::memory::aligned_free(read_buffer);
            ReleaseMemData(data);
            memory->Release();
            return code;
        }
        bool complete = false;
        for (;;) {
            SStreamReadRequest read{};
            read.buffer = read_buffer;
            read.capacity = static_cast<uint32_t>(read_size);
            if (stream_->Read(&read) == 0) break;
            const uint32_t n = read.delivered < read.capacity ? read.delivered : read.capacity;
            if (n != 0 && memory->Write(read_buffer, n) == 0) {
                oxa::memory::aligned_free(read_buffer);
                memory->Finalize();
                memory->Release();
                ReleaseMemData(data);
                return result::kNoMemory;
            }
            if (read.flags & kReadEnd) {
                complete = true;
                break;
            }
            if (n == 0 && (read.flags & kReadShort) == 0) break;
        }
        oxa::memory::aligned_free(read_buffer);
        memory->Finalize();
        if (!complete) {
            // Keep what was read, but do not offer a partial copy to others.
            ReportError(25, path_.c_str(), false);
        } else if (id != 0) {
            InsertMemData(data);
        }
    }

    auto* reader = new (std::nothrow) CStaticSndCallback(data);
    if (reader == nullptr) {
        memory->Release();
        ReleaseMemData(data);
        return result::kNoMemory;
    }
    request.object = static_cast<IRWCallback*>(reader);
    const uint32_t code = memory->Open(&request, kStreamFormatRequestSize);
    if (code != result::kOk) {
        reader->Destroy();
        memory->Release();
        ReleaseMemData(data);
        return code;
    }
    ITagCollection* tags = stream_->GetTags();
    ITagCollection* memory_tags = memory->GetTags();
    if (tags != nullptr && tags->GetCount() != 0 && memory_tags != nullptr) {
        memory_tags->CopyFrom(tags);
    }
    stream_->Close();
    stream_->Release();
    stream_ = memory;
    memData_ = data;
    status_ |= kSndStreamed | kSndMemoryCopy;
    SStreamFormatInfo info{};
    memory->GetFormat(&info, kInfoAll);
    format_ = info.decoded;
    if (format_.totalFrames < 1) format_.totalFrames = -1;
    ComputeGainFactor(info);
    if (format_.blockAlign == 0) return result::kDecoderFailed;
    blockFrames_ = 0;
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
