// The capture's block helpers and data callbacks: block rate fitting, the
// processing chain's FIFO and the monitor sound's memory callbacks.
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "drivers/capture.h"
#include "oxalib/memory.h"

namespace ovix::OVIX_SFX_NS {

// ---------------------------------------------------------------------------------------------
// Block rate and size

uint64_t ClampCaptureBlockRate(uint64_t requested) {
    if (requested == 0) return kDefaultCaptureBlockRate;
    return std::clamp<uint64_t>(requested, 1000, 16000000);
}

uint64_t FitCaptureBlockRate(uint64_t rate, uint32_t sample_rate) {
    const uint64_t per_1000s = uint64_t{sample_rate} * 1000;
    while (rate != 0 && per_1000s % rate != 0) --rate;
    return rate == 0 ? kDefaultCaptureBlockRate : rate;
}

uint32_t CaptureFramesPerBlock(uint32_t sample_rate, uint64_t rate) {
    if (rate == 0) return 0;
    return static_cast<uint32_t>(((uint64_t{sample_rate} * 1000 / rate) + 3) & ~uint64_t{3});
}

// ---------------------------------------------------------------------------------------------
// Byte buffer

CCaptureBytes::~CCaptureBytes() { oxa::memory::free(data); }

bool CCaptureBytes::Reserve(uint32_t bytes) {
    if (bytes <= capacity) return true;
    void* grown = oxa::memory::reallocate(data, bytes);
    if (grown == nullptr) {
        Clear();
        return false;
    }
    data = static_cast<uint8_t*>(grown);
    capacity = bytes;
    return true;
}

bool CCaptureBytes::Append(const void* source, uint32_t bytes) {
    if (bytes == 0) return true;
    // A stored size past 32 bits cannot be held: the buffer starts over.
    if (stored > UINT32_MAX - bytes || !Reserve(stored + bytes)) {
        Clear();
        return false;
    }
    std::memcpy(data + stored, source, bytes);
    stored += bytes;
    return true;
}

void CCaptureBytes::Consume(uint32_t bytes) {
    bytes = std::min(bytes, stored);
    stored -= bytes;
    if (stored > 0) std::memmove(data, data + bytes, stored);
}

void CCaptureBytes::Clear() {
    oxa::memory::free(data);
    data = nullptr;
    capacity = stored = 0;
}

// ---------------------------------------------------------------------------------------------
// Chain FIFO

uint32_t CSoundMixCallback::Read(void* destination, uint32_t bytes) {
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t n = std::min(bytes, buffer_.stored);
    if (n > 0) std::memcpy(out, buffer_.data, n);
    if (n < bytes) std::memset(out + n, 0, bytes - n);
    if (n < bytes)
        buffer_.stored = 0;
    else
        buffer_.Consume(n);
    return bytes;
}

uint32_t CSoundMixCallback::Write(const void* source, uint32_t bytes) {
    buffer_.Append(source, bytes);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Memory callback

CCaptSoundMemoryCallback::CCaptSoundMemoryCallback(const SAudioFormat& format, uint64_t block_rate)
    : format_(format) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
    const uint32_t frames = CaptureFramesPerBlock(format.sampleRate, block_rate);
    threshold_ = frames * (format.channels * format.bitsPerSample / 8u);
    const uint32_t block_ms = format.sampleRate != 0 ? frames * 1000u / format.sampleRate : 0;
    wait_ms_ = std::max<int32_t>(static_cast<int32_t>(block_ms * 8u), 1);
    if (threshold_ != 0) buffer_.Reserve(2 * threshold_);
}

CCaptSoundMemoryCallback::~CCaptSoundMemoryCallback() {
    oxa::threads::detail::destroy_cond(&cond_);
    pthread_mutex_destroy(&mutex_);
}

uint32_t CCaptSoundMemoryCallback::Write(const void* source, uint32_t bytes) {
    pthread_mutex_lock(&mutex_);
    uint32_t answer = bytes;
    if (!buffer_.Append(source, bytes)) answer = 0;
    if (buffer_.stored >= threshold_) pthread_cond_signal(&cond_);
    pthread_mutex_unlock(&mutex_);
    return answer;
}

void CCaptSoundMemoryCallback::Signal() {
    pthread_mutex_lock(&mutex_);
    pthread_cond_signal(&cond_);
    pthread_mutex_unlock(&mutex_);
}

uint32_t CCaptSoundMemoryCallback::Read(void* destination, uint32_t bytes) {
    if (destination == nullptr) return 0;
    pthread_mutex_lock(&mutex_);
    bool timed_out = false;
    if (buffer_.stored < threshold_) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += wait_ms_ / 1000;
        deadline.tv_nsec += static_cast<long>(wait_ms_ % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        timed_out = pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT;
    }
    uint32_t answer;
    if (timed_out) {
        // Nothing came in time: silence now, and the stored data is padded
        // with silence to about the wait's worth, so that the reader runs
        // that much behind the recording instead of starving again.
        uint64_t pad = uint64_t{format_.blockAlign} *
                       (uint64_t{static_cast<uint32_t>(wait_ms_)} * format_.sampleRate / 1000u);
        if (pad > bytes) pad -= bytes;
        if (pad > UINT32_MAX) pad = UINT32_MAX;
        const auto target = static_cast<uint32_t>(pad);
        if (buffer_.stored < target && buffer_.Reserve(target)) {
            std::memset(buffer_.data + buffer_.stored, 0, target - buffer_.stored);
            buffer_.stored = target;
        }
        std::memset(destination, 0, bytes);
        answer = bytes;
    } else {
        answer = Deliver(destination, bytes);
    }
    pthread_mutex_unlock(&mutex_);
    return answer;
}

uint32_t CCaptSoundMemoryCallback::Deliver(void* destination, uint32_t bytes) {
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t n = std::min(bytes, buffer_.stored);
    if (n > 0) std::memcpy(out, buffer_.data, n);
    if (n < bytes) std::memset(out + n, 0, bytes - n);
    buffer_.Consume(n);
    return bytes;
}

uint32_t CCaptSoundMemoryCallback::CopyStored(void* destination, uint32_t capacity) {
    pthread_mutex_lock(&mutex_);
    const uint32_t n = std::min(capacity, buffer_.stored);
    if (n > 0) std::memcpy(destination, buffer_.data, n);
    const uint32_t stored = buffer_.stored;
    pthread_mutex_unlock(&mutex_);
    return stored;
}

uint32_t CCaptChSelectSoundMemoryCallback::Deliver(void* destination, uint32_t bytes) {
    const uint32_t s = format_.bitsPerSample / 8u;
    if (s < 1 || s > 4 || channel_ < 0) return 0;
    const uint32_t frame = format_.channels * s;
    const auto k = static_cast<uint32_t>(channel_);
    if (frame == 0 || k >= format_.channels) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    const uint32_t wanted = bytes / s;
    const uint32_t available = buffer_.stored / frame;
    const uint32_t take = std::min(wanted, available);
    for (uint32_t i = 0; i < take; ++i)
        std::memcpy(out + size_t{i} * s, buffer_.data + size_t{i} * frame + size_t{k} * s, s);
    if (take < wanted) {
        std::memset(out + size_t{take} * s, 0, bytes - size_t{take} * s);
        buffer_.stored = 0;
    } else {
        buffer_.Consume(take * frame);
        if (size_t{take} * s < bytes)
            std::memset(out + size_t{take} * s, 0, bytes - size_t{take} * s);
    }
    return bytes;
}

}  // namespace ovix::OVIX_SFX_NS
