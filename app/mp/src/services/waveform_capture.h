// The waveform display's capture buffer: the engine's render thread feeds
// every mixed block, the main thread reads two consecutive blocks as mono
// samples.
//
// Threads: FeedFloat and FeedDouble run on the render thread and never wait:
// when the main thread holds the lock the block is dropped. Snapshot, Reset,
// Reserve, SetEnabled and ClearFull run on the main thread. Once two blocks
// are in, `full` is set (release) and no feed writes until the display clears
// it; the display reads the samples only while it sees `full` set (acquire).
// A feed never allocates: Reserve makes the room for two of the largest
// blocks, and a longer block is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace ovix::mp::util {

class CWaveformCapture {
public:
    struct SSnapshot {
        const float* samples;
        uint32_t count;
        int32_t channels;
        int32_t rate;
    };

    CWaveformCapture() = default;
    ~CWaveformCapture() = default;
    CWaveformCapture(const CWaveformCapture&) = delete;
    CWaveformCapture& operator=(const CWaveformCapture&) = delete;

    // Planar channels; `channels` forced to 1 by the player in mono mode.
    void FeedFloat(const float* const* planes, uint32_t frames, int32_t channels, int32_t rate,
                   float gain);
    void FeedDouble(const double* const* planes, uint32_t frames, int32_t channels, int32_t rate,
                    float gain);
    // Empties the array (its room stays) and disables the capture; waits for
    // a feed that holds the lock.
    void Reset();
    // Room for two blocks of up to `frames` (nothing when there is that much
    // already); a capture in progress starts again. Waits for a feed that
    // holds the lock.
    void Reserve(uint32_t frames);
    // The samples, their count, channels and rate (all empty when a feed holds
    // the lock and no full pair waits). Read the samples only while
    // IsFull() answers true; then ClearFull() asks for the next pair.
    SSnapshot Snapshot();

    bool IsFull() const { return full_.load(std::memory_order_acquire); }
    void ClearFull() { full_.store(false, std::memory_order_release); }
    // Marks the buffer ready without new samples (a display with no audio
    // draws one flat frame from it). No feed writes until ClearFull.
    void SetFull() { full_.store(true, std::memory_order_release); }
    bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }
    void SetEnabled(bool on) { enabled_.store(on, std::memory_order_release); }

private:
    bool TryLock() {
        uint32_t expected = 0;
        return lock_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void Unlock() { lock_.exchange(0, std::memory_order_release); }
    // With the lock held: restarts on a change of block size, channels or rate,
    // then returns where this block goes (null when it needs more room than
    // Reserve made).
    float* Prepare(uint32_t frames, int32_t channels, int32_t rate);
    void Advance(uint32_t frames);
    template <class T>
    void FeedPlanes(const T* const* planes, uint32_t frames, int32_t channels, int32_t rate,
                    float gain);

    // 0 free, 1 taken; guards the fields below. A leaf: a feed only tries it.
    std::atomic<uint32_t> lock_{0};
    std::vector<float> samples_;
    int32_t channels_ = 0;
    int32_t rate_ = 0;
    uint32_t position_ = 0;
    std::atomic<bool> full_{false};
    std::atomic<bool> enabled_{false};
};

}  // namespace ovix::mp::util
