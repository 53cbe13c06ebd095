// The system's listener: stores its position, velocity, orientation,
// directivity, distance scale and gain; the positional update of each sound
// copies them under the listener lock and computes on the copy.
//
// Locks: `this` (the mutex base) guards every value but the gain; the gain
// has its own spin flag so that the render thread reads it without the
// listener lock. Any thread may call every operation.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxalib/mutex.h"
#include "sfx/build.h"
#include "sfx/positional.h"

namespace ovix::OVIX_SFX_NS {

class ISystem;

// What a positional update copies of the listener.
struct SListenerSnapshot {
    float front[3];
    float up[3];
    float position[3];
    float velocity[3];
    float directivity[8];
    float distanceScale;
    uint32_t changeCount;
};

class CListener final : public IListener, public oxa::threads::mutex {
public:
    // `system` may be null (the listener then answers null for GetSystem).
    CListener(ISystem* system, uint32_t coordinate_convention);
    ~CListener() override = default;

    // IPositional
    uint32_t SetPosition(const float* position) override;
    uint32_t GetPosition(float* position) override;
    uint32_t SetVelocity(const float* velocity) override;
    uint32_t GetVelocity(float* velocity) override;
    uint32_t SetOrientation(const float* orientation) override;
    uint32_t GetOrientation(float* orientation) override;
    uint32_t SetDirectivity(const float* directivity) override;
    uint32_t GetDirectivity(float* directivity) override;
    uint32_t SetPositional(const float* position, const float* velocity, const float* orientation,
                           const float* directivity) override;
    uint32_t GetPositional(float* position, float* velocity, float* orientation,
                           float* directivity) override;
    // IListener
    ISystem* GetSystem() override { return system_; }
    uint32_t SetGain(float gain) override;
    float GetGain() override;

    // The coordinate convention given at creation (0: +z ahead, 1: -z); fixed.
    uint32_t Convention() const { return convention_; }
    void SetDistanceScale(float scale);
    float DistanceScale();
    uint32_t ChangeCount();
    // Copies the values a positional update reads, under the listener lock.
    SListenerSnapshot Snapshot();

private:
    ISystem* system_;
    std::atomic<uint32_t> gainSpin_{0};  // guards gain_
    double gain_ = 1.0;
    float front_[3] = {};
    float up_[3] = {};
    float position_[3] = {};
    float velocity_[3] = {};
    float directivity_[8];
    float distanceScale_ = 1.0f;
    uint32_t changeCount_ = 0;
    uint32_t convention_;
};

// The default orientation (front, up) of a coordinate convention.
void DefaultOrientationFor(uint32_t convention, float out[6]);

// Whether a new value differs from a stored one beyond the relative
// tolerance of the positional setters.
bool PositionalValueDiffers(float stored, float value);

// Limits a directivity block in place: angles 0..2 pi, gains 0..2, the rest 0..1.
void LimitDirectivity(float block[8]);

// The builtins' listener entries.
IListener* CreateListener(uint32_t coordinate_convention);
void DestroyListener(IListener* listener);
void SetListenerDistanceScale(IListener* listener, float scale);

}  // namespace ovix::OVIX_SFX_NS
