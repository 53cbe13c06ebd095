// The arithmetic of the filter set-up dialogs: where the parameter slider
// puts a band's frequency, gain or width and back, the neutral width a
// double press restores, the plot's gain bounds, and the conversion of a
// width from one width kind to another (the audio-EQ-cookbook relations:
// 1/Q = 2 sinh(ln 2 / 2 * bandwidth) and 1/Q^2 = (A + 1/A)(1/S - 1) + 2 with
// A = 10^(gain / 40)). Kept apart from the dialogs so each mapping is checked
// alone.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>

namespace ovix::mp::filtersetup {

// Slider positions run 0 to 10000.
inline constexpr int32_t kSliderSteps = 10000;
// Width kinds of a band.
inline constexpr uint32_t kWidthQ = 0, kWidthBandwidth = 1, kWidthSlope = 2;
// The span of the width slider for a bandwidth, whatever the width range.
inline constexpr float kBandwidthMinimum = 0.01f, kBandwidthMaximum = 20.0f;
// The neutral Q: one over the square root of two.
inline constexpr float kNeutralQ = 0.70710677f;
// Filter kinds the dialogs treat apart (the shelves widen the plot).
inline constexpr uint32_t kKindLowShelf = 12, kKindHighShelf = 13;

// The top of the frequency slider: half the plot rate (integer halving)
// less 1.
float TopFrequency(uint32_t plot_rate);

// A frequency slider position as a frequency, rounded to whole hertz with 0
// becoming 1: logarithmic from 0.45 Hz towards `top` (0.45 (2.2222223 top)^a
// with a the position over 10000, `top` itself at the end), or linear.
float FrequencyOfPosition(int32_t position, float top, bool logarithmic);
// The slider position of a frequency: logarithmic ln(f) / ln(top) (1 from
// `top` up), linear f / (top - 1); rounded and kept within 0 to 10000. Not
// the exact inverse of FrequencyOfPosition on the logarithmic scale.
int32_t PositionOfFrequency(float frequency, float top, bool logarithmic);
// Whether a new frequency differs from the stored one by more than a
// relative 1e-6 (so a position that rounds to the same hertz stores nothing).
bool FrequencyDiffers(float stored, float candidate);

// The span a gain or width slider covers: a bandwidth always 0.01 to 20
// octaves, anything else the range given.
struct SSpan {
    float minimum = 0;
    float maximum = 0;
};
SSpan WidthSpan(uint32_t width_kind, float range_minimum, float range_maximum);
// A slider position as a value of `span`, and back (rounded, kept within 0
// to 10000).
float ValueOfPosition(int32_t position, SSpan span);
int32_t PositionOfValue(float value, SSpan span);

// What a double press restores: the gain 0 dB within its range; the width
// the neutral one of its kind (Q 0.70710677, a bandwidth of 1 octave, a
// slope of 1; 0 for any other kind) within its span, never below 0.
float NeutralGain(float range_minimum, float range_maximum);
float NeutralWidth(uint32_t width_kind, float range_minimum, float range_maximum);

// A typed frequency: at or below 0 (or no number) it becomes 1 Hz; above the
// top it stays as typed.
float TypedFrequency(float frequency);

// The plot's gain bounds and the number of dB divisions: the gain range,
// widened by 2 dB both ways for a shelf measured in Q; the lower bound
// truncated and made even downwards, the upper truncated and made even
// upwards; the divisions their difference, halved above 12.
struct SGainBounds {
    int32_t lower = 0;
    int32_t upper = 0;
    int32_t divisions = 0;
};
SGainBounds PlotGainBounds(uint32_t kind, uint32_t width_kind, float gain_minimum,
                           float gain_maximum);

// A width of `from` kind as a width of `to` kind for a band of `gain_db`.
// Q to bandwidth, bandwidth to Q, Q to slope and slope to Q convert; other
// pairs keep the number. A result that is no finite number above 0 (a Q or
// width of 0, a slope the gain cannot reach) becomes the neutral width of
// the new kind within the span of `to`.
float ConvertWidth(uint32_t from, uint32_t to, float width, float gain_db, float range_minimum,
                   float range_maximum);

}  // namespace ovix::mp::filtersetup
