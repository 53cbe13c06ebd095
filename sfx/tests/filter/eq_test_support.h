// Test support of the equaliser cascade tests (double and float channel
// buffers): the band count they run, the designed band sets they run, and how
// they read the kernel cache.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "filter/biquad.h"
#include "filter/eq_kernels/eq_fill.h"

namespace filter_test {

// Bands of the designed sets both cascade tests run.
inline constexpr uint32_t kBands = 60;

// How a band set is drawn: the filter types it picks from, the frequency
// (lowHz x spanRatio^u), the width (minWidth + widthRange x u) and the
// starting state (stateRange x (u - 1/2)) for u uniform in [0, 1); the gain is
// -9 + 18 u dB.
struct SBandDraw {
    std::vector<int32_t> types;
    double lowHz, spanRatio;
    double minWidth, widthRange;
    double stateRange;
};

// The double cascade's bands: every kind a band can be.
inline const SBandDraw kEveryKindBands = {
    {11, 11, 11, 12, 13, 1, 4, 7, 9, 3, 10}, 30.0, 600.0, 0.4, 3.6, 0.1};
// The float cascade's bands: peaking, shelves, low/high-pass.
inline const SBandDraw kShelfAndPassBands = {{11, 11, 12, 13, 1, 4}, 40.0, 400.0, 0.5, 2.5, 0.05};

// Designed bands with some state, kBands per channel for 8 channels, drawn
// from `seed` in a fixed order so that a seed always gives the same set.
class DesignedBands {
public:
    using Section = ovix::OVIX_SFX_NS::filter::ISoftwareFilter_BiQuadT<double>;

    DesignedBands(const SBandDraw& draw, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (uint32_t i = 0; i < 8 * kBands; ++i) {
            const int32_t type = draw.types[rng() % draw.types.size()];
            m_owned.emplace_back(ovix::OVIX_SFX_NS::filter::CreateBiQuadFilter(type));
            Section& s = *m_owned.back();
            s.setup = {type, static_cast<float>(draw.lowHz * std::pow(draw.spanRatio, unit(rng))),
                       0, static_cast<float>(draw.minWidth + draw.widthRange * unit(rng)),
                       static_cast<float>(-9.0 + 18.0 * unit(rng))};
            s.sampleRate = 48000;
            s.changed = 1;
            s.Update();
            s.s1 = draw.stateRange * (unit(rng) - 0.5);
            s.s2 = draw.stateRange * (unit(rng) - 0.5);
            m_table.push_back(&s);
        }
    }
    // The band table the cascade takes: channel-major, kBands a channel.
    Section* const* table() { return m_table.data(); }
    // Band `band` (from 1) of `channel`.
    Section& at(uint32_t channel, uint32_t band) { return *m_table[kBands * channel + band - 1]; }
    const Section& at(uint32_t channel, uint32_t band) const {
        return *m_table[kBands * channel + band - 1];
    }

private:
    std::vector<std::unique_ptr<Section>> m_owned;
    std::vector<Section*> m_table;
};

// One state word (`which` 0 or 1) of a band of a channel, read from the table
// of the lane group the channel falls in.
inline double CacheState(const ovix::sfx::filter::VFloatCache& cache, uint32_t channels,
                         uint32_t channel, uint32_t band, uint32_t which) {
    ovix::sfx::filter::SEqLanePosition p;
    EXPECT_TRUE(ovix::sfx::filter::LocateEqChannel(channels, channel, p));
    const double* t = p.width == 2 ? cache.twoState.data() : cache.fourState.data();
    return t[ovix::sfx::filter::EqStateIndex(p, band, which)];
}

// The kernel sets this machine can run: the portable one, and FMA where present.
inline std::vector<ovix::sfx::filter::EqKernelSet> KernelSets() {
    using ovix::sfx::filter::EqKernelSet;
    std::vector<EqKernelSet> sets = {EqKernelSet::kPortable};
    if (ovix::sfx::filter::EqKernelSetAvailable(EqKernelSet::kFma))
        sets.push_back(EqKernelSet::kFma);
    return sets;
}

}  // namespace filter_test
