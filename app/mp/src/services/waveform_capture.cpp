#include "services/waveform_capture.h"

#include "oxalib/thread.h"

namespace ovix::mp::util {

namespace {

template <class T>
void Mix(float* out, const T* const* planes, uint32_t frames, int32_t channels, float gain) {
    const T* left = planes[0];
    if (channels <= 1) {
        for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<float>(left[i]) * gain;
        return;
    }
    const T* right = planes[1];
    const float half_gain = gain * 0.5f;
    for (uint32_t i = 0; i < frames; ++i) {
        out[i] = (static_cast<float>(left[i]) + static_cast<float>(right[i])) * half_gain;
    }
}

}  // namespace

float* CWaveformCapture::Prepare(uint32_t frames, int32_t channels, int32_t rate) {
    if ((position_ != 0 && frames != position_) || (channels_ != 0 && channels_ != channels) ||
        (rate_ != 0 && rate_ != rate)) {
        position_ = 0;
    }
    channels_ = channels;
    rate_ = rate;
    const std::size_t need = static_cast<std::size_t>(frames) * 2;
    if (need > samples_.capacity()) return nullptr;
    // Within the room Reserve made: no allocation.
    if (samples_.size() != need) samples_.resize(need, 0.0f);
    return samples_.data() + position_;
}

void CWaveformCapture::Advance(uint32_t frames) {
    position_ += frames;
    if (position_ >= 2 * frames) {
        position_ = 0;
        // Publishes the samples written above.
        full_.store(true, std::memory_order_release);
    }
}

// Both sample types take the one path: copy a block while nothing waits and
// the lock is free, else drop it (the render thread never waits).
template <class T>
void CWaveformCapture::FeedPlanes(const T* const* planes, uint32_t frames, int32_t channels,
                                  int32_t rate, float gain) {
    if (planes == nullptr || planes[0] == nullptr || frames == 0) return;
    if (channels > 1 && planes[1] == nullptr) return;
    if (!TryLock()) return;
    if (!full_.load(std::memory_order_acquire) && enabled_.load(std::memory_order_acquire)) {
        if (float* out = Prepare(frames, channels, rate)) {
            Mix(out, planes, frames, channels, gain);
            Advance(frames);
        }
    }
    Unlock();
}

void CWaveformCapture::FeedFloat(const float* const* planes, uint32_t frames, int32_t channels,
                                 int32_t rate, float gain) {
    FeedPlanes(planes, frames, channels, rate, gain);
}

void CWaveformCapture::FeedDouble(const double* const* planes, uint32_t frames, int32_t channels,
                                  int32_t rate, float gain) {
    FeedPlanes(planes, frames, channels, rate, gain);
}

void CWaveformCapture::Reset() {
    enabled_.store(false, std::memory_order_release);
    // A feed holds the lock only for one block's copy.
    while (!TryLock()) oxa::threads::yield();
    samples_.clear();
    position_ = 0;
    full_.store(false, std::memory_order_release);
    Unlock();
}

void CWaveformCapture::Reserve(uint32_t frames) {
    const std::size_t need = static_cast<std::size_t>(frames) * 2;
    while (!TryLock()) oxa::threads::yield();
    const bool enough = samples_.capacity() >= need;
    Unlock();
    if (enough) return;
    std::vector<float> room;
    room.reserve(need);  // made without the lock
    while (!TryLock()) oxa::threads::yield();
    if (need > samples_.capacity()) {
        samples_.swap(room);
        position_ = 0;
        full_.store(false, std::memory_order_release);
    }
    Unlock();
    // The old array goes after the lock.
}

CWaveformCapture::SSnapshot CWaveformCapture::Snapshot() {
    const bool took = TryLock();
    // Without the lock the fields are stable only while a full pair waits.
    if (!took && !full_.load(std::memory_order_acquire)) return SSnapshot{nullptr, 0, 0, 0};
    SSnapshot s{samples_.data(), static_cast<uint32_t>(samples_.size()), channels_, rate_};
    if (took) Unlock();
    return s;
}

}  // namespace ovix::mp::util
