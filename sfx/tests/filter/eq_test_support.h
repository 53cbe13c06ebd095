// Test support of the equaliser cascade tests (double and float channel
// buffers): the band count they run and how they read the kernel cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filter/eq_kernels/eq_fill.h"

namespace filter_test {

// Bands of the designed sets both cascade tests run.
inline constexpr uint32_t kBands = 60;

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
