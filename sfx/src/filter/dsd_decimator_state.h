// Per-channel state of the DSD-to-PCM decimator: byte-indexed lookup tables of
// the 8:1 decimating FIR (six tables cover the 48 taps of each half of the
// filter), the recent DSD bytes and the position in them.
//
// Each state carries its own tables, so channels are independent and nothing
// needs a one-time initialisation. A state is made ready by its constructor,
// i.e. when the converter's growable array makes the element; the converter
// owns the state and resets history and position itself.
#pragma once

#include <cstdint>

#include "oxalib/fast_math.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::filter {

inline constexpr int kDsdDecimatorTables = 6;
inline constexpr int kDsdDecimatorTaps = 48;
// The DSD idle pattern (four ones, four zeros) that a fresh history holds.
inline constexpr uint8_t kDsdIdleByte = 0x69;

// The 48 taps of one half of the decimator, rows of eight.
extern const double kDsdDecimatorTapTable[kDsdDecimatorTaps];

// Entry `byte` of the table filled from row `row` (0..5): the taps of the row
// signed by the byte's bits (most significant bit with the row's first tap,
// set = +1, clear = -1), summed in double and rounded once to single.
float DsdDecimatorTableEntry(int row, unsigned byte);

// One channel.
struct SDsdDecimatorState {
    float tables[kDsdDecimatorTables][256];  // table 5 - t is filled from row t
    uint8_t history[16];
    uint32_t position;

    SDsdDecimatorState();
};

// A stereo pair in the two lanes: adding the lane-0 entry picked by one
// channel's byte and the lane-1 entry picked by the other's gives both
// channels' partial sums in one vector.
struct SDsdDecimatorStateX2 {
    oxa::math::vfloat_x2_t lane0[kDsdDecimatorTables][256];  // (value, 0)
    oxa::math::vfloat_x2_t lane1[kDsdDecimatorTables][256];  // (0, value)
    uint8_t history[32];
    uint32_t position;

    SDsdDecimatorStateX2();
};

}  // namespace ovix::OVIX_SFX_NS::filter
