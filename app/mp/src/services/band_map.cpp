#include "services/band_map.h"

#include <algorithm>
#include <cmath>

#include "oxalib/fast_math.h"

namespace ovix::mp {

namespace {

// A band edge in bins as the bin it lands on: rounded half away from zero,
// nothing below bin 0 (an edge that is not a number is bin 0 too), nothing
// past the last bin.
uint16_t EdgeBin(float edge, int32_t half) {
    if (!(edge > 0.0f)) return 0;
    const float t = std::round(edge);
    if (t <= 0.0f) return 0;
    if (t < static_cast<float>(half)) return static_cast<uint16_t>(t);
    return static_cast<uint16_t>(half - 1);
}

}  // namespace

void GrowSpectrumBands(SSpectrumBandMap& map, size_t count) {
    map.bins.resize(map.bins.size() + count, SSpectrumBandMap::SBins{});
}

void BuildSpectrumBandMap(SSpectrumBandMap& map, int32_t bands, int32_t fft_size, int32_t rate,
                          int32_t limit, float level, int32_t lowest_hz) {
    if (rate == 0) return;
    map.bandCount = bands;
    map.fftSize = fft_size;
    map.sampleRate = rate;
    map.rateLimit = limit;

    const int32_t half = fft_size / 2;
    const int32_t nyquist = rate / 2;
    // The bins are 16-bit: an FFT without bins, or one with more than they
    // can name, gives no bands rather than edges outside the spectrum.
    if (bands < 0 || half < 1 || half > 65536) {
        map.bins.clear();
        map.bandCount = 0;
        return;
    }
    const float width = static_cast<float>(nyquist) / static_cast<float>(half);
    const float top = std::min(static_cast<float>(limit) / static_cast<float>(rate), 1.0f) *
                      (static_cast<float>(nyquist) - width);
    const int32_t steps = bands - 1;

    float edge = 1.0f, ratio = 1.0f, step = 0.0f;
    if (map.logarithmic != 0) {
        // A lowest frequency that is not above 0 would divide by zero or
        // start below the first bin: the spacing then starts one bin up,
        // where the linear spacing starts.
        const float lowest = lowest_hz > 0 ? static_cast<float>(lowest_hz) : width;
        if (steps > 0) ratio = std::pow(2.0f, std::log(top / lowest) / (steps * 0.6931472f));
        edge = lowest / width;
    } else if (steps > 0) {
        step = top / (width * static_cast<float>(steps));
    }

    map.bins.resize(static_cast<size_t>(bands));
    if (map.bins.size() != static_cast<size_t>(bands)) {
        map.bandCount = 0;
        return;
    }

    uint16_t bin = 0;
    for (SSpectrumBandMap::SBins& band : map.bins) {
        band.lo = bin;
        const uint16_t t = EdgeBin(edge, half);
        edge = map.logarithmic != 0 ? edge * ratio : edge + step;
        bin = t;
        band.hi = bin;
    }

    const int32_t k = std::min(bands, SSpectrumBandMap::kWeightCount);
    const bool tilted = map.tilt != 0 && map.logarithmic != 0 && k > 1;
    for (int32_t i = 0; i < k; ++i) {
        map.weights[i] = tilted ? level - 0.3125f * level * static_cast<float>(k - 1 - i) /
                                              static_cast<float>(k - 1)
                                : level;
    }
}

void StepSpectrumLevels(const SSpectrumBandMap& map, const float* magnitudes, size_t count,
                        const SSpectrumLevelStep& step, std::vector<float>& levels,
                        std::vector<float>& smoothed) {
    const size_t bands =
        map.bandCount > 0 ? std::min(map.bins.size(), static_cast<size_t>(map.bandCount)) : 0;
    levels.resize(bands, 0.0f);
    smoothed.resize(bands, 0.0f);
    // The buffer's first element is no bin: bin k sits one further on, and
    // what lies past the buffer counts as silence.
    auto magnitude = [&](size_t k) {
        return magnitudes != nullptr && k + 1 < count ? magnitudes[k + 1] : 0.0f;
    };
    float weight = 0.0f;
    for (size_t i = 0; i < bands; ++i) {
        const SSpectrumBandMap::SBins& band = map.bins[i];
        float m = magnitude(band.lo);
        for (size_t k = band.lo + 1u; k < band.hi; ++k) m = std::max(m, magnitude(k));
        if (i == 0 || band.lo != map.bins[i - 1].lo) {
            weight =
                i < static_cast<size_t>(SSpectrumBandMap::kWeightCount) ? map.weights[i] : 0.0f;
        }
        float level = (weight + 10.0f * oxa::math::fast_log10f(m * step.scale)) * step.gain;
        if (!(level >= step.floor)) level = step.floor;  // NaN fails the test too
        if (level > step.ceiling) level = step.ceiling;
        levels[i] = level;
        smoothed[i] = level * step.a + smoothed[i] * step.b;
    }
}

}  // namespace ovix::mp
