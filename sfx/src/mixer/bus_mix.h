// Adding one bus into another: the channel mapping through the source voice's
// output matrix, per-channel gains, optional per-source filters and, when the
// two buses run at different rates, linear interpolation that carries its
// position from block to block and completes each block by extrapolation
// (simple ratios) or by a short ramp (other ratios).
//
// One job per bus block, used on the rendering thread only. The routines work
// on planar channel pointer arrays and never allocate.
//
// Arithmetic runs in the bus sample type. In the 32-bit build every product
// that is added into a destination sample is one fused multiply-add, and the
// interpolation between two taps is fused too; the 64-bit build rounds the
// product first.
#pragma once

#include <cstdint>

#include "filter/biquad.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// The voices' filter sections (voice/source.h), in the build's bus sample type.
using BusFilter = filter::ISoftwareFilter_BiQuadT<bus_sample_t>;

// What the routines read of an output matrix: the gain of source position s
// towards destination position d is gains[d * rowLength + s]; a direct matrix
// routes source channel i to destination channel i and its gains are ignored.
struct SBusMatrixRef {
    const bus_sample_t* gains;
    uint32_t rowLength;
    bool direct;
};

inline constexpr uint64_t kStepOne = uint64_t{1} << 44;
inline constexpr uint64_t kStepFractionMask = kStepOne - 1;

struct SBusMixJob {
    int32_t sourcePositions[8];
    int32_t destinationPositions[8];
    uint32_t table[8][8];  // [destination channel][source channel] -> matrix index
    SBusMatrixRef matrix;
    uint64_t stepFraction;
    uint64_t positionFraction;
    uint32_t stepInteger;
    // Position of the current interpolation pair's first sample, relative to
    // the next source block; -2 and -1 are the two saved samples.
    int32_t position;
    // Leading samples of the next source block already stood in for by
    // extrapolated ones (or passed over by a step larger than the block).
    int32_t pendingSkip;
    SAudioFormat sourceFormat;
    SAudioFormat destinationFormat;
    int32_t rateMode;  // 0 equal rates, 1 simple ratio, 2 other ratio
    uint8_t extrapolated;
    bus_sample_t saved[8][2];  // the samples at positions -2 and -1
};

// The start state: no matrix, no step, the interpolation at rest.
void ResetBusMixJob(SBusMixJob* job);

// Fills positions, formats, the index table, the rate step and the rate mode;
// keeps the interpolation state. False when the source has more than 8 channels.
// The step is source rate x 2^44 / destination rate truncated, the quotient
// taken in the bus sample type (so 44100 into 48000 gives 0xEB333333333 in the
// 64-bit build and 0xEB333300000 in the 32-bit one). The mode is 0 for the
// unit step; otherwise, with f the fraction of larger rate / smaller rate in
// the same type, 2 when f and |f - 0.5| both exceed the build's tolerance
// (1e-8 or 1e-6), else 1.
bool BuildBusMixJob(SBusMixJob* job, const SAudioFormat& source, const SAudioFormat& destination,
                    const SBusMatrixRef& matrix, const int32_t* sourcePositions,
                    const int32_t* destinationPositions);

// The rate-mode dispatchers. Return the destination samples written.
uint32_t BusMixScaled(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                      const bus_sample_t* const* source, uint32_t sourceFrames,
                      const bus_sample_t* gains, bool fillToEnd);
uint32_t BusMix(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                const bus_sample_t* const* source, uint32_t sourceFrames, bool fillToEnd);
// The same with one filter per source channel (gains may be null).
uint32_t BusMixFiltered(SBusMixJob* job, bus_sample_t* const* destination,
                        uint32_t destinationFrames, const bus_sample_t* const* source,
                        uint32_t sourceFrames, const bus_sample_t* gains, BusFilter* const* filters,
                        bool fillToEnd);

// Same-rate direct routines over `frames` samples of `channels` channels.
void BusAddScaled(bus_sample_t* const* destination, const bus_sample_t* const* source,
                  uint32_t channels, uint32_t frames, const bus_sample_t* gains);
void BusAdd(bus_sample_t* const* destination, const bus_sample_t* const* source, uint32_t channels,
            uint32_t frames);
void BusCopy(bus_sample_t* const* destination, const bus_sample_t* const* source, uint32_t channels,
             uint32_t frames);
void BusCopyScaled(bus_sample_t* const* destination, const bus_sample_t* const* source,
                   uint32_t channels, uint32_t frames, const bus_sample_t* gains);

// The sample one past the newest of six (ring[0] oldest, ring[5] newest) on
// the fifth-degree polynomial through them, as the simple-ratio conversion
// extrapolates a block: -y0 + 6y1 - 15y2 + 20y3 - 15y4 + 6y5 in the 64-bit
// build; in the 32-bit build the same polynomial in single precision as a
// Horner chain at x = 3.5 over coefficients formed from the sums and
// differences of mirrored samples.
bus_sample_t PredictNextSample(const bus_sample_t* ring);

// Flushes a filter's state of subnormal values.
void FlushFilterState(BusFilter* filter);

}  // namespace ovix::OVIX_SFX_NS
