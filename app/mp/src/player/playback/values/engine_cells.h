// The cells the playback shares with the engine's callback threads: the
// reports an engine thread leaves for the next frame, the current and the
// preloaded sound as the callbacks compare them, the sound a gapless switch
// or a close left behind, and a cue track's sound that plays on into the
// next track of its file. Each is one atomic word, read or written whole, so
// no lock is held across a reaction. The playback part holds them
// (playback_part_data.h); the sound callbacks (sound_callbacks.h) and the
// playback's own files use them.
//
// Threads: any, as each cell says.
#pragma once

#include <atomic>
#include <cstdint>

namespace ovix::sfx {
class ISound;
}

namespace ovix::mp::playback {

// The engine threads' reports, one bit each (PendingBit), handled on the
// next frame.
inline constexpr int kPendingStopped = 0;
inline constexpr int kPendingRewound = 1;
inline constexpr int kPendingStarted = 2;
inline constexpr int kPendingNextStarted = 3;
// The current cue track's range ended and its sound played on into the
// next track of its file (rangePlaysOn).
inline constexpr int kPendingPlayedOn = 4;
inline constexpr int kPendingFlagCount = 5;
constexpr uint32_t PendingBit(int flag) { return 1u << flag; }

struct SEngineCells {
    // Any thread: one report set (a release fetch-or; true when set) or
    // cleared (a release fetch-and), or asked (acquire). A flag outside the
    // reports is neither set nor reported.
    bool SetPending(int flag) {
        if (flag < 0 || flag >= kPendingFlagCount) return false;
        pendingFlags.fetch_or(PendingBit(flag), std::memory_order_release);
        return true;
    }
    void ClearPending(int flag) {
        if (flag < 0 || flag >= kPendingFlagCount) return;
        pendingFlags.fetch_and(~PendingBit(flag), std::memory_order_release);
    }
    bool IsPending(int flag) const {
        if (flag < 0 || flag >= kPendingFlagCount) return false;
        return (pendingFlags.load(std::memory_order_acquire) & PendingBit(flag)) != 0;
    }
    bool AnyPending() const { return pendingFlags.load(std::memory_order_acquire) != 0; }
    // The frame takes them all at once (an acquire-release exchange), so a
    // report made while the reactions run waits for the next frame.
    uint32_t TakePending() { return pendingFlags.exchange(0, std::memory_order_acq_rel); }

    // The range's end of `sound` (an engine thread): when it is the sound
    // armed to play on, it is exchanged out (acquire-release) and left for
    // the frame's track change with its report; true then, once per arming.
    bool RangeEndPlaysOn(ovix::sfx::ISound* sound) {
        ovix::sfx::ISound* armed = sound;
        if (sound == nullptr ||
            !rangePlaysOn.compare_exchange_strong(armed, nullptr, std::memory_order_acq_rel))
            return false;
        rangePlayedOn.store(sound, std::memory_order_release);
        SetPending(kPendingPlayedOn);
        return true;
    }
    // The sound the range's end left playing on, handed over once.
    ovix::sfx::ISound* TakeRangePlayedOn() {
        return rangePlayedOn.exchange(nullptr, std::memory_order_acq_rel);
    }

    // The reports (see SetPending and TakePending).
    std::atomic<uint32_t> pendingFlags{0};
    // The current and the preloaded sound as the callbacks compare them (by
    // address only, never called through): the main thread stores them with
    // release, the callbacks load with acquire. The engine client's handle
    // table is the main thread's alone, so the callbacks never resolve a
    // handle.
    std::atomic<ovix::sfx::ISound*> callbackSound{nullptr};
    std::atomic<ovix::sfx::ISound*> callbackPreloaded{nullptr};
    // The sound left behind by a gapless switch or a close, holding one
    // reference; whoever exchanges it out (acquire-release) owns that
    // reference.
    std::atomic<ovix::sfx::ISound*> retiredSound{nullptr};
    // The current sound whose range's end plays on into the next cue track
    // of its file, armed by the main thread as the preload would link a next
    // sound; the range's end takes it (RangeEndPlaysOn).
    std::atomic<ovix::sfx::ISound*> rangePlaysOn{nullptr};
    std::atomic<ovix::sfx::ISound*> rangePlayedOn{nullptr};
    // Held while the preloaded next sound's handle (the part's) is taken
    // over for the track change.
    uint32_t preloadLock = 0;
};

}  // namespace ovix::mp::playback
