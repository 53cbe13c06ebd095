// Adding one bus into another: the channel mapping through the source voice's
// output matrix, per-channel gains, optional per-source filters and, when the
// two buses run at different rates, linear interpolation that carries its
// position from block to block and completes each block by extrapolation
// (simple ratios) or by a short ramp (other ratios).
//
// One job per bus block, used on the rendering thread only. The routines work
// on planar channel pointer arrays and never allocate.
#pragma once

#include <cstdint>

#include "filter/biquad.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

using BusFilter = filter::ISoftwareFilter_BiQuadT<double>;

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
    double saved[8][2];  // the samples at positions -2 and -1
};

// The start state: no matrix, no step, the interpolation at rest.
void ResetBusMixJob(SBusMixJob* job);

// Fills positions, formats, the index table, the rate step and the rate mode;
// keeps the interpolation state. False when the source has more than 8 channels.
bool BuildBusMixJob(SBusMixJob* job, const SAudioFormat& source, const SAudioFormat& destination,
                    const SBusMatrixRef& matrix, const int32_t* sourcePositions,
                    const int32_t* destinationPositions);

// The rate-mode dispatchers. Return the destination samples written.
uint32_t BusMixScaled(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                      const bus_sample_t* const* source, uint32_t sourceFrames, const double* gains,
                      bool fillToEnd);
uint32_t BusMix(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                const bus_sample_t* const* source, uint32_t sourceFrames, bool fillToEnd);
// The same with one filter per source channel (gains may be null).
uint32_t BusMixFiltered(SBusMixJob* job, bus_sample_t* const* destination,
                        uint32_t destinationFrames, const bus_sample_t* const* source,
                        uint32_t sourceFrames, const double* gains, BusFilter* const* filters,
                        bool fillToEnd);

// Same-rate direct routines over `frames` samples of `channels` channels.
void BusAddScaled(bus_sample_t* const* destination, const bus_sample_t* const* source,
                  uint32_t channels, uint32_t frames, const double* gains);
void BusAdd(bus_sample_t* const* destination, const bus_sample_t* const* source, uint32_t channels,
            uint32_t frames);
void BusCopy(bus_sample_t* const* destination, const bus_sample_t* const* source, uint32_t channels,
             uint32_t frames);
void BusCopyScaled(bus_sample_t* const* destination, const bus_sample_t* const* source,
                   uint32_t channels, uint32_t frames, const double* gains);

// Flushes a filter's state of subnormal values.
void FlushFilterState(BusFilter* filter);

}  // namespace ovix::OVIX_SFX_NS
