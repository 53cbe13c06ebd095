/*
 * Keeps the state of a 3D listener and hands it out whole or in parts. The setters and getters of
 * the single positional groups go through SetPositional and GetPositional, with null for the
 * groups they leave out. SetPositional compares new values with the stored ones and raises a
 * change count when it stores something, and Snapshot returns that count together with the values.
 * The listener's own lock guards this state, while the gain has a separate spin lock.
 */
#include "voice/listener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using ListenerGuard = oxa::threads::unique_lock<oxa::threads::mutex>;

// The order of the arguments matters for NaN: std::max(lo, v) then returns lo, so a NaN ends up as
// the lower limit.
float Limit(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// True for a vector too short to give a direction; SetPositional then puts a default in its place.
bool Tiny(const float* v) {
    return std::fabs(v[0]) <= 1e-6f && std::fabs(v[1]) <= 1e-6f && std::fabs(v[2]) <= 1e-6f;
}

// Holds a spin word for the length of a scope. The word is kept by reference and must outlive the
// guard.
class SpinHold {
public:
    explicit SpinHold(std::atomic<uint32_t>& word) noexcept : word_(word) {
        oxa::threads::spin_acquire(word_);
    }
    ~SpinHold() { oxa::threads::spin_release(word_); }
    SpinHold(const SpinHold&) = delete;
    SpinHold& operator=(const SpinHold&) = delete;

private:
    std::atomic<uint32_t>& word_;
};

}  // namespace

// Writes front and then up. Convention 1 looks along negative z and other values along positive z;
// up is positive y in both cases.
void DefaultOrientationFor(uint32_t convention, float out[6]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = convention == 1 ? -1.0f : 1.0f;
    out[3] = 0.0f;
    out[4] = 1.0f;
    out[5] = 0.0f;
}

// The tolerance is one millionth of the larger magnitude, but at least 1e-6. From a stored 1000, a
// value 0.0005 away counts as the same and one 0.002 away as different. A NaN does not count as
// different.
bool PositionalValueDiffers(float stored, float value) {
    const float o = std::fabs(stored);
    const float n = std::fabs(value);
    const float m = o < 1.0f ? std::max(n, 1.0f) : std::max(o, n);
    return std::fabs(value - stored) > 1e-6f * m;
}

// Entries 0 and 1 are held to one full turn in radians, 2 and 3 to the range 0 to 2, and the rest
// to 0 to 1.
void LimitDirectivity(float block[8]) {
    block[0] = Limit(block[0], 0.0f, kTwoPiF);
    block[1] = Limit(block[1], 0.0f, kTwoPiF);
    block[2] = Limit(block[2], 0.0f, 2.0f);
    block[3] = Limit(block[3], 0.0f, 2.0f);
    for (int k = 4; k < 8; ++k) block[k] = Limit(block[k], 0.0f, 1.0f);
}

CListener::CListener(ISystem* system, uint32_t coordinate_convention)
    : system_(system), convention_(coordinate_convention) {
    std::memcpy(directivity_, kDefaultDirectivity, sizeof(directivity_));
    // Reads convention_ to choose the front vector, so it can run only after the initialiser list
    // has set that field.
    SetOrientation(nullptr);
}

uint32_t CListener::SetPosition(const float* position) {
    return SetPositional(position, nullptr, nullptr, nullptr);
}
uint32_t CListener::GetPosition(float* position) {
    return GetPositional(position, nullptr, nullptr, nullptr);
}
uint32_t CListener::SetVelocity(const float* velocity) {
    return SetPositional(nullptr, velocity, nullptr, nullptr);
}
uint32_t CListener::GetVelocity(float* velocity) {
    return GetPositional(nullptr, velocity, nullptr, nullptr);
}
uint32_t CListener::SetOrientation(const float* orientation) {
    // Declared outside the branch because orientation may point to it until SetPositional returns.
    float def[6];
    if (orientation == nullptr) {
        DefaultOrientationFor(convention_, def);
        orientation = def;
    }
    return SetPositional(nullptr, nullptr, orientation, nullptr);
}
uint32_t CListener::GetOrientation(float* orientation) {
    return GetPositional(nullptr, nullptr, orientation, nullptr);
}
// Null brings back the default block here, whereas a null directivity in SetPositional means
// "leave it alone".
uint32_t CListener::SetDirectivity(const float* directivity) {
    return SetPositional(nullptr, nullptr, nullptr,
                         directivity != nullptr ? directivity : kDefaultDirectivity);
}
uint32_t CListener::GetDirectivity(float* directivity) {
    return GetPositional(nullptr, nullptr, nullptr, directivity);
}

// Stores the groups that are given and have changed, all under one lock, so a reader never sees
// half of an update. The pointers must lead to 3, 3, 6 and 8 floats.
uint32_t CListener::SetPositional(const float* position, const float* velocity,
                                  const float* orientation, const float* directivity) {
    ListenerGuard g(*this);
    bool changed = false;
    if (position != nullptr) {
        bool differs = false;
        for (int k = 0; k < 3; ++k) differs |= PositionalValueDiffers(position_[k], position[k]);
        if (differs) {
            std::memcpy(position_, position, sizeof(position_));
            // A velocity is taken only together with a changed position.
            if (velocity != nullptr) std::memcpy(velocity_, velocity, sizeof(velocity_));
            changed = true;
        }
    }
    if (orientation != nullptr) {
        bool differs = false;
        for (int k = 0; k < 3; ++k) {
            differs |= PositionalValueDiffers(front_[k], orientation[k]);
            differs |= PositionalValueDiffers(up_[k], orientation[3 + k]);
        }
        // Front and up are stored as a pair even if only one component differs.
        if (differs) {
            std::memcpy(front_, orientation, sizeof(front_));
            std::memcpy(up_, orientation + 3, sizeof(up_));
            // Checked after the copy, so a zero front vector from the caller is replaced by the
            // default of the convention.
            if (Tiny(front_)) {
                float def[6];
                DefaultOrientationFor(convention_, def);
                front_[0] = 0.0f;
                front_[1] = 0.0f;
                front_[2] = def[2];
            }
            if (Tiny(up_)) {
                up_[0] = 0.0f;
                up_[1] = 1.0f;
                up_[2] = 0.0f;
            }
            changed = true;
        }
    }
    // Compared byte for byte, without the tolerance used above. The limits are applied to the
    // stored copy, and the caller's block stays untouched.
    if (directivity != nullptr &&
        std::memcmp(directivity, directivity_, sizeof(directivity_)) != 0) {
        std::memcpy(directivity_, directivity, sizeof(directivity_));
        LimitDirectivity(directivity_);
        changed = true;
    }
    // One step per call, however many groups changed.
    if (changed) ++changeCount_;
    return result::kOk;
}

// Copies the requested groups under one lock, so they belong to the same moment. Null leaves a
// group out.
uint32_t CListener::GetPositional(float* position, float* velocity, float* orientation,
                                  float* directivity) {
    ListenerGuard g(*this);
    if (position != nullptr) std::memcpy(position, position_, sizeof(position_));
    if (velocity != nullptr) std::memcpy(velocity, velocity_, sizeof(velocity_));
    if (orientation != nullptr) {
        std::memcpy(orientation, front_, sizeof(front_));
        std::memcpy(orientation + 3, up_, sizeof(up_));
    }
    if (directivity != nullptr) std::memcpy(directivity, directivity_, sizeof(directivity_));
    return result::kOk;
}

// The gain does not take part in changeCount_ or Snapshot, so a reader has to ask for it with
// GetGain.
uint32_t CListener::SetGain(float gain) {
    SpinHold h(gainSpin_);
    gain_ = static_cast<double>(gain);
    return result::kOk;
}

float CListener::GetGain() {
    SpinHold h(gainSpin_);
    return static_cast<float>(gain_);
}

// Leaves changeCount_ alone, so a reader that watches only the count does not notice a new scale.
void CListener::SetDistanceScale(float scale) {
    ListenerGuard g(*this);
    distanceScale_ = scale;
}

float CListener::DistanceScale() {
    ListenerGuard g(*this);
    return distanceScale_;
}

uint32_t CListener::ChangeCount() {
    ListenerGuard g(*this);
    return changeCount_;
}

// Everything is copied under one lock, so the count in the result belongs to exactly these values.
SListenerSnapshot CListener::Snapshot() {
    ListenerGuard g(*this);
    SListenerSnapshot s{};
    std::memcpy(s.front, front_, sizeof(s.front));
    std::memcpy(s.up, up_, sizeof(s.up));
    std::memcpy(s.position, position_, sizeof(s.position));
    std::memcpy(s.velocity, velocity_, sizeof(s.velocity));
    std::memcpy(s.directivity, directivity_, sizeof(s.directivity));
    s.distanceScale = distanceScale_;
    s.changeCount = changeCount_;
    return s;
}

// Makes a listener without a system. The result is null when memory runs out, and otherwise the
// caller ends it with DestroyListener.
IListener* CreateListener(uint32_t coordinate_convention) {
    return new (std::nothrow) CListener(nullptr, coordinate_convention);
}

void DestroyListener(IListener* listener) { delete listener; }

void SetListenerDistanceScale(IListener* listener, float scale) {
    // The cast gives null for a null pointer and for other kinds of IListener, and the call then
    // does nothing.
    auto* l = dynamic_cast<CListener*>(listener);
    if (l != nullptr) l->SetDistanceScale(scale);
}

}  // namespace ovix::OVIX_SFX_NS
