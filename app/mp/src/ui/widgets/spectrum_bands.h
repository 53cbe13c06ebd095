// The spectrum display's band map and its per-frame level step: which FFT
// bins each bar of the spectrum covers (linear or logarithmic spacing over
// the audible range), the level weight of each bar, and how one magnitude
// spectrum becomes the bars' clamped and smoothed levels in dB.
//
// Threads: the main thread. The magnitudes are the analyser's buffer, read
// by the caller under the analyser's own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::mp {

struct SSpectrumBandMap {
    // The FFT bins of one band: its lowest and its highest bin.
    struct SBins {
        uint16_t lo = 0, hi = 0;
    };
    static constexpr int32_t kWeightCount = 256;

    std::vector<SBins> bins;           // one per band
    float weights[kWeightCount] = {};  // one per band; bands past 256 have none
    int32_t bandCount = 0;             // what the map was last built for
    int32_t fftSize = 0;
    int32_t sampleRate = 0;
    int32_t rateLimit = 0;
    uint8_t logarithmic = 0;  // bands spaced logarithmically, else linearly
    uint8_t tilt = 0;         // with logarithmic spacing the weights rise with the band
};

// Rebuilds the map for `bands` bands of an FFT of `fft_size` points at
// `rate` Hz, its top at `limit` Hz at most (the track's rate when the
// display follows it), every weight `level` (tilted when asked). The
// logarithmic spacing starts at `lowest_hz` (the player's "BodePlotMin");
// one that is not above 0 starts it one bin width up, where the linear
// spacing starts too. Edges that would fall below bin 0 are bin 0, edges
// past the spectrum are its last bin. Nothing at all when `rate` is 0; the
// stored band count is 0 (no bands) when the bins cannot be sized or the FFT
// has no bins.
void BuildSpectrumBandMap(SSpectrumBandMap& map, int32_t bands, int32_t fft_size, int32_t rate,
                          int32_t limit, float level, int32_t lowest_hz);

// Appends `count` zeroed entries to the bins.
void GrowSpectrumBands(SSpectrumBandMap& map, size_t count);

// One frame of the spectrum bars, state kept between frames by the caller.
struct SSpectrumLevelStep {
    float scale = 1;     // the analyser's magnitude scale
    float gain = 1;      // the display's gain factor
    float a = 1, b = 0;  // smoothed = level * a + previous smoothed * b
    float floor = 0, ceiling = 60;
};

// For each band of the map: the peak magnitude over its bins (the lowest
// alone when lowest == highest, else lowest up to highest - 1), where the
// magnitude of bin k is magnitudes[k + 1]; in dB with the band's weight
// (a band starting at the previous band's lowest bin keeps that band's
// weight), times the gain, clamped to [floor, ceiling] into `levels`, then
// smoothed into `smoothed`. Bins past the buffer read as silence. Both
// arrays are resized to the band count (the caller keeps them to avoid a
// per-frame allocation).
void StepSpectrumLevels(const SSpectrumBandMap& map, const float* magnitudes, size_t count,
                        const SSpectrumLevelStep& step, std::vector<float>& levels,
                        std::vector<float>& smoothed);

}  // namespace ovix::mp
