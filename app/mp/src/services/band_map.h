// How the spectrum's bars read the analyser: the run of FFT bins under
// each bar (evenly or geometrically spread up to the top frequency shown),
// a dB offset per bar, and the step that turns one frame of magnitudes into
// the bars' levels, clamped and smoothed.
//
// Threads: the main thread. The magnitudes are the analyser's buffer, read
// by the caller under the analyser's own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::mp {

struct SSpectrumBandMap {
    // The first and the last FFT bin under one bar.
    struct SBins {
        uint16_t lo = 0, hi = 0;
    };
    static constexpr int32_t kWeightCount = 256;

    std::vector<SBins> bins;           // a bar each
    float weights[kWeightCount] = {};  // dB offsets of the first 256 bars
    int32_t bandCount = 0;             // these four: the inputs of the last build
    int32_t fftSize = 0;
    int32_t sampleRate = 0;
    int32_t rateLimit = 0;
    uint8_t logarithmic = 0;  // geometric spread of the edges, else even
    uint8_t tilt = 0;         // geometric spread only: the low bars sit lower
};

// Makes the map again: `bands` bars over an FFT of `fft_size` points at
// `rate` Hz, shown up to `limit` Hz at most (the track's rate when the
// display follows it), each offset by `level` dB (less for the low bars
// when tilted). Geometric edges start at `lowest_hz` (the player's
// "BodePlotMin"); zero or less would divide by zero or start below the
// first bin, so they start one bin width up, as even edges do. An edge
// never leaves the spectrum: below bin 0 it is bin 0, past the last bin
// the last. A `rate` of 0 leaves the map as it was; an FFT too small or too
// large for 16-bit bins, or a table that cannot grow, leaves no bars.
void BuildSpectrumBandMap(SSpectrumBandMap& map, int32_t bands, int32_t fft_size, int32_t rate,
                          int32_t limit, float level, int32_t lowest_hz);

// Grows the bin table by `count` empty bars.
void GrowSpectrumBands(SSpectrumBandMap& map, size_t count);

// One frame of the spectrum bars, state kept between frames by the caller.
struct SSpectrumLevelStep {
    float scale = 1;     // the analyser's magnitude scale
    float gain = 1;      // the display's gain factor
    float a = 1, b = 0;  // smoothed = level * a + previous smoothed * b
    float floor = 0, ceiling = 60;
};

// One frame: each bar takes the loudest of its bins (its first bin alone
// when first and last are the same, else up to the one before the last;
// `magnitudes` holds bin k at k + 1), in dB plus its offset (a bar that
// starts where the bar before it starts keeps that bar's offset), times
// the gain, held within [floor, ceiling] in `levels` and smoothed into
// `smoothed`. A bin past the buffer is silence. Both vectors take the bar
// count; the caller keeps them from frame to frame, so no frame allocates.
void StepSpectrumLevels(const SSpectrumBandMap& map, const float* magnitudes, size_t count,
                        const SSpectrumLevelStep& step, std::vector<float>& levels,
                        std::vector<float>& smoothed);

}  // namespace ovix::mp
