// The positional computation of a sound: from its positional record and a
// copy of the listener to per-speaker gains written into the sound's output
// matrices, a Doppler rate factor and a high-frequency gain.
//
// Threads: runs on the system's task thread with the sound's voice lock held
// (the sound's positional update); computes on copies and allocates nothing.
#pragma once

#include <cstdint>

#include "sfx/build.h"
#include "sfx/positional.h"
#include "voice/listener.h"
#include "voice/positional_params.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

// Computation flags.
inline constexpr uint32_t kPosComputePan = 0x1;
inline constexpr uint32_t kPosComputeHighFrequency = 0x4;
inline constexpr uint32_t kPosComputeDoppler = 0x20;
inline constexpr uint32_t kPosComputeClearCentre = 0x80;
inline constexpr uint32_t kPosComputeLfeFold = 0x100;
inline constexpr uint32_t kPosComputeNegativeZ = 0x200;  // coordinate convention 1

// Sound status bits the computation keeps.
inline constexpr uint32_t kSoundInaudible = 0x100;
inline constexpr uint32_t kSoundPositionalFresh = 0x8000000;

// The listener cone axis z of each convention (not quite 1).
inline constexpr float kListenerConeAxisZ = 0.99830717f;

// Sets up the library-wide positional defaults (the listener cone axes).
void InitPositionalDefaults();

// The HF gain in dB given to the occlusion filter when the gain is 0.
inline constexpr float kSilentHighFrequencyDb = -758.0f;

// A distance curve: points (x, y) as pairs of floats.
struct SDistanceCurveView {
    const float* points;  // 2 x count floats
    uint32_t count;
};

// 0 when the list is usable (2 points or more, every y from the second on
// finite), else 3.
uint32_t ValidateDistanceCurve(const float* points, uint32_t count);
// The curve's gain at raw distance `d` for the distance range r0..r1.
float EvaluateDistanceCurve(const SDistanceCurveView& curve, float d, float r0, float r1);

// Attenuation of a distance model. `far` tells whether the effective
// distance counts for air absorption.
struct SDistanceGain {
    float gain;
    float effective;
    bool far;
};
SDistanceGain DistanceAttenuation(uint32_t model, float d, float r0, float r1, float rolloff);

// The panning step's eleven speaker gains for a sound at (x, z) in the listener's frame (the
// up component plays no part): the direction picks a row of the table with one division,
// m (the larger of the effective and the minimum distance) sets how far the row is spread
// towards equal gains, J scales the result. No trigonometry, no lock, no allocation.
void LookupPanGains(const SPanTable& table, float x, float z, float m, float J,
                    bus_sample_t* gains);

// What the computation needs besides the record and the state.
struct SPositionalInputs {
    const SPanTable* table;
    SListenerSnapshot listener;  // sanitised copy
    uint32_t flags;              // kPosCompute*
    SDistanceCurveView curve;    // count 0: none
    const int32_t* speakerMap;   // speaker position of each channel (-1 unused)
    uint32_t channels;
};

// The computation (steps frame, direction, attenuation, directivity, Doppler,
// panning) on the sound's record; writes the state, the matrices of
// `state.matrices` and the sound's inaudible flag. Answers 0.
uint32_t ComputePositionalGains(CSource& sound, SPositionalParams& record, SPositionalState& state,
                                const SPositionalInputs& in);

// Replaces non-finite vectors by (1, 0, 0), limits the directivity blocks
// and the record's reserved values.
void SanitisePositional(SPositionalParams& record, SListenerSnapshot& listener);

// What a sound's positional update passes besides the record and the state.
struct SPositionalUpdate {
    CListener* listener;  // null: a listener with start values
    float dopplerFactor;  // the system's
    uint32_t distanceModel;
    uint32_t convention;
    uint32_t openFlags;  // the sound's open flags
    SDistanceCurveView curve;
    const int32_t* speakerMap;
    uint32_t channels;
};

// The body of a sound's positional update once the matrices and the bus's
// panning table are known: copies the listener, resets the change flags,
// sanitises, computes, and with open flag 5 sets the occlusion filter
// (SetFilterUnlocked). Voice lock held.
uint32_t UpdatePositionalMatrices(CSource& sound, SPositionalParams& record,
                                  SPositionalState& state, const SPanTable& table,
                                  CSourceOutputMatrix** matrices, uint32_t count,
                                  const SPositionalUpdate& update);

}  // namespace ovix::OVIX_SFX_NS
