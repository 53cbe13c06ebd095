// What the player reaches of the engine client: the current output's master
// mix and the sub-mix whose effect chain the player runs, the current sound,
// a guard of the master mix's lock, which every effect-chain call of the
// player holds for its own span, and the level conversions its setters share.
// It stands among the player's ports, not in dsp/, because the core's task
// bodies, the playback and the settings rows reach the engine through it as
// much as the DSP does: it is the player's edge toward a neighbour, not a part
// of one room. Main thread under the global player lock.
#pragma once

#include <cmath>
#include <cstdint>

#include "sfxmini/sfx_mini.h"

namespace ovix::mp::dsp {

// The player's engine output is the client's first back-end.
inline constexpr uint32_t kPlayerBackend = 0;
// The master mix's start flag: the sound changed (a new track or a
// crossfade) while the output was stopped.
inline constexpr uint32_t kStartAfterChange = 8;

inline sfx::IMasterMix* OutputMaster() {
    return sfx::mini::System::Instance().masters[kPlayerBackend];
}
inline sfx::ISubMix* EffectHost() { return sfx::mini::System::Instance().subMixes[kPlayerBackend]; }
inline sfx::ISound* SoundOf(uint32_t handle) {
    return handle == 0 ? nullptr : sfx::mini::System::Instance().SoundFromHandle(handle);
}

// Holds the master mix's lock for one engine call (nothing without one).
class COutputLock {
public:
    explicit COutputLock(sfx::IMasterMix* master = OutputMaster()) : master_(master) {
        if (master_ != nullptr) master_->Lock();
    }
    ~COutputLock() {
        if (master_ != nullptr) master_->Unlock();
    }
    COutputLock(const COutputLock&) = delete;
    COutputLock& operator=(const COutputLock&) = delete;

private:
    sfx::IMasterMix* master_;
};

// The unity test of the setters: within 1e-6, relative above 1.
inline bool IsUnity(float v) {
    return std::fabs(v - 1.0f) <= 1e-6f * std::fmax(std::fabs(v), 1.0f);
}

// A level's millibel: round(2000 log10(g)), -75800 at or below the smallest
// normal float.
inline constexpr int32_t kSilentMillibel = -75800;
inline int32_t LinearToMillibel(float gain) {
    if (!(std::fabs(gain) > 1.1754944e-38f)) return kSilentMillibel;
    return static_cast<int32_t>(std::lround(2000.0 * std::log10(static_cast<double>(gain))));
}
inline float MillibelToLinear(int32_t millibel) {
    return static_cast<float>(std::pow(10.0, millibel * 0.0005));
}
inline int32_t DecibelToMillibel(float db) {
    return LinearToMillibel(static_cast<float>(std::pow(10.0, db * 0.05)));
}

}  // namespace ovix::mp::dsp
