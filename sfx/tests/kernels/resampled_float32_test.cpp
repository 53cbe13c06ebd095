// The resampling kernels of the 32-bit float source family, on the rules its
// members state:
//   - the paired mix-down of the gain modes (5 and 7) adds every term from
//     source channel 1 on to the pair as a whole, +0.0 in the other lane, so
//     with two or more source channels no lane stages -0.0, while one source
//     channel stages its product as it is and modes 4 and 6 keep plain sums
//     (the 64-bit build starts the lanes of modes 5, 6 and 7 at +0.0);
//   - fused terms: the per-channel mix-down after its first product and the
//     spread of resampled channels over a wider bus, source channel 0 first;
//   - a one-channel source on the paired resampler uses lane 0 only, also for
//     output held from a two-channel run, and output held from a run over
//     fewer channels than the source is dropped;
//   - direct routing of a source wider than the resampler's channels puts
//     channel c in lane c mod 2 or drops channels from the bus count on (the
//     16-bit family's rule where the float members' own text differs).
// Expected values come from resampled_float32_reference.py (exact rationals
// rounded to binary32 directly); it also prints each canary's value with its
// rule switched off. The canaries of fused terms and of the spread order
// tell the rules apart in the 32-bit build; in the 64-bit build the same
// values are exact either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "resampled_test_support.h"

namespace rsk_test {
namespace {

using F32Path = MixKernelPath;

constexpr MixSampleFamily kF32Family = MixSampleFamily::Float;

bool F32Paired(F32Path path) {
    return path == F32Path::PairedWide || path == F32Path::PairedNarrow;
}

// Matrix weight M(b, s) = weight(b, s) behind the index b * 11 + s.
template <class Weight>
void F32Matrix(MixJob& job, int32_t S, int32_t B, Weight weight) {
    job.matrix->gains.assign(121, 0.0f);
    job.matrix->passThrough = 0;
    for (int32_t b = 0; b < B; ++b) {
        for (int32_t s = 0; s < S; ++s) {
            job.render.gainIndex[b][s] = static_cast<uint32_t>(b * 11 + s);
            job.matrix->gains[b * 11 + s] = static_cast<bus_sample_t>(weight(b, s));
        }
    }
}

// Every source channel's filter: b0, b1, the rest and the states 0.
void F32Filters(MixJob& job, double b0, double b1) {
    job.AddFilters();
    for (auto& f : job.filters) {
        f->b0 = b0, f->b1 = b1, f->b2 = 0.0, f->f1 = 0.0, f->f2 = 0.0;
        f->s1 = 0.0, f->s2 = 0.0;
    }
}

// Float samples, frame after frame, in the source layout.
void F32Source(MixJob& job, const std::vector<float>& samples) {
    std::vector<uint8_t> bytes;
    for (const float v : samples) PutSample(bytes, kF32Family, 0, v);
    job.SetSourceBytes(bytes.data(),
                       static_cast<int32_t>(samples.size() / job.sourceFormat.channels));
}

// Input frame j of resampler channel (or lane) c.
double F32Staged(const TestResampler& rs, bool paired, int32_t c, int32_t j) {
    return paired ? rs.pairedHolder->input.data()[j].v[c] : rs.perChannel->inputs[c].data()[j];
}

std::string F32Trace(uint32_t mode, F32Path path, int32_t S, int32_t B) {
    return "mode " + std::to_string(mode) + " path " + std::to_string(static_cast<int>(path)) +
           " S " + std::to_string(S) + " B " + std::to_string(B);
}

// Source samples of +0.0 under negative weights make every product of the
// paired mix-down -0.0 (a pass filter first gives fma(1, +0, +0) = +0). A
// plain sum of -0.0 terms stays -0.0 (modes 4 and 6). In modes 5 and 7 each
// term from source channel 1 on is added to the pair with +0.0 in the other
// lane, and -0 + +0 = +0, so both lanes end at +0.0; a one-channel source has
// no such term and stages its product, -0.0. The 64-bit build starts the
// lanes of modes 5, 6 and 7 at +0.0 (+0 + -0 = +0), whatever the count.
TEST(ResampledFloat32, PairedMixDownOfGainModesStagesNoNegativeZero) {
    struct Row {
        uint32_t mode;
        int32_t S;
        double wide, narrow;  // staged in each lane, 64-bit and 32-bit build
    };
    const Row rows[] = {
        {4, 2, -0.0, -0.0},
        {5, 2, 0.0, 0.0},
        {6, 2, 0.0, -0.0},
        {7, 2, 0.0, 0.0},
        {4, 6, -0.0, -0.0},
        {5, 6, 0.0, 0.0},
        {6, 6, 0.0, -0.0},
        {7, 6, 0.0, 0.0},
        {5, 8, 0.0, 0.0},
        {6, 8, 0.0, -0.0},
        // One source channel: reached by a direct call only (a paired
        // resampler has a source of two channels or more).
        {5, 1, 0.0, -0.0},
        {7, 1, 0.0, -0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(F32Trace(row.mode, F32Path::PairedWide, row.S, 2));
        MixJob job(row.S, 2, 16, kF32Family);
        F32Matrix(job, row.S, 2, [](int b, int s) { return -0.5 - 0.25 * b - 0.125 * s; });
        if (row.mode & kMixModeFilter) F32Filters(job, 1.0, 0.0);
        for (int32_t s = 0; s < row.S; ++s) job.params.gain[s] = 2.0f;
        std::unique_ptr<TestResampler> rs(new TestResampler(true, 2, 4, 1, 1));
        job.block.resampler = rs.get();
        rs->pairedHolder->input.data()[0] = Pair(7.0f, 7.0f);  // overwritten, never added to
        F32Source(job, std::vector<float>(static_cast<size_t>(row.S), 0.0f));
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(kF32Family, F32Path::PairedWide, row.mode), pos), 1);
        EXPECT_EQ(rs->pendingInput, 1);
        const double expected = ByBuild(row.wide, row.narrow);
        for (int32_t lane = 0; lane < 2; ++lane)
            EXPECT_EQ(Bits(F32Staged(*rs, true, lane, 0)), Bits(expected)) << "lane " << lane;
    }
}

// Six channels on a stereo bus whose weights towards bus channel 1 are all
// zero, in the gain modes: lane 1 is +0.0 for finite samples (products
// 0 x negative = -0.0) and is still resampled and added, so a bus sample of
// -0.0 becomes +0.0; an infinite sample makes lane 1 NaN (0 x inf) and
// reaches bus channel 1. Bus channel 0: -0 + the rounded left-to-right sum.
TEST(ResampledFloat32, ZeroWeightRowStillReachesItsBusChannel) {
    // resampled_float32_reference.py, zero_row_bus().
    const double lane0[3] = {-0x1.68p1, -0x1.68p2, -0x1.0ep3};
    for (const uint32_t mode : {5u, 7u}) {
        for (const bool infinite : {false, true}) {
            SCOPED_TRACE(F32Trace(mode, F32Path::PairedWide, 6, 2) +
                         (infinite ? " infinite" : " finite"));
            constexpr int32_t S = 6;
            MixJob job(S, 2, 3, kF32Family);
            F32Matrix(job, S, 2,
                      [](int b, int s) { return b == 0 ? std::ldexp(1.0, -(s + 1)) : 0.0; });
            if (mode & kMixModeFilter) F32Filters(job, 1.0, 0.0);
            for (int32_t s = 0; s < S; ++s) job.params.gain[s] = 1.5f;
            for (auto& b : job.bus) b.assign(3, -0.0);
            std::unique_ptr<TestResampler> rs(new TestResampler(true, 2, 3, 1, 1));
            job.block.resampler = rs.get();
            std::vector<float> samples;
            for (int32_t k = 0; k < 3; ++k)
                for (int32_t c = 0; c < S; ++c)
                    samples.push_back(-static_cast<float>((c + 1) * (k + 1)));
            if (infinite) samples[2 * S + 3] = std::numeric_limits<float>::infinity();
            F32Source(job, samples);
            int32_t pos = 0;
            EXPECT_EQ(job.Call(KernelOf(kF32Family, F32Path::PairedWide, mode), pos), 0);
            EXPECT_EQ(job.block.framesConsumed, 3);
            for (int32_t k = 0; k < 3; ++k) {
                if (infinite && k == 2) {
                    EXPECT_EQ(job.bus[0][k], std::numeric_limits<double>::infinity());
                    EXPECT_TRUE(std::isnan(job.bus[1][k]));
                } else {
                    EXPECT_EQ(Bits(job.bus[0][k]), Bits(lane0[k])) << "frame " << k;
                    EXPECT_EQ(Bits(job.bus[1][k]), Bits(0.0)) << "frame " << k;
                }
            }
        }
    }
}

// One fused term onto -(1 + 2^-11): (1 + 2^-12)^2 - (1 + 2^-11) = 2^-24;
// rounding the product first ties it to 1 + 2^-11 and cancels to 0
// (resampled_float32_reference.py, fused_term_canary() and premix_canary()).
// The per-channel mix-down of a wide source: M(0,0) x0 = -(1 + 2^-11), then
// the fused term of source channel 1. The spread of a narrow source over the
// bus (per-channel and paired): each bus sample, -(1 + 2^-11) before, takes
// the fused term of the resampled sample 1 + 2^-12 under the weight 1 + 2^-12.
TEST(ResampledFloat32, MixDownAndSpreadTermsAreFused) {
    struct Row {
        F32Path path;
        int32_t S, B;
        uint32_t mode;
    };
    const Row rows[] = {
        {F32Path::PerChannelWide, 2, 1, 5},   {F32Path::PerChannelWide, 2, 1, 7},
        {F32Path::PerChannelNarrow, 1, 2, 5}, {F32Path::PerChannelNarrow, 1, 2, 6},
        {F32Path::PerChannelNarrow, 1, 2, 7}, {F32Path::PairedNarrow, 1, 2, 5},
        {F32Path::PairedNarrow, 1, 2, 7},
    };
    const double weight = 1.0 + 0x1p-12, before = -(1.0 + 0x1p-11);
    for (const Row& row : rows) {
        SCOPED_TRACE(F32Trace(row.mode, row.path, row.S, row.B));
        MixJob job(row.S, row.B, 4, kF32Family);
        const bool wide = row.path == F32Path::PerChannelWide;
        F32Matrix(job, row.S, row.B, [&](int, int s) { return wide && s == 0 ? before : weight; });
        if (row.mode & kMixModeFilter) F32Filters(job, 1.0, 0.0);
        if (!wide) {
            for (auto& b : job.bus) b.assign(4, before);
        }
        std::unique_ptr<TestResampler> rs(new TestResampler(F32Paired(row.path), row.B, 1, 1, 1));
        job.block.resampler = rs.get();
        F32Source(job, wide ? std::vector<float>{1.0f, 1.0f + 0x1p-12f}
                            : std::vector<float>{1.0f + 0x1p-12f});
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(kF32Family, row.path, row.mode), pos), 1);
        EXPECT_EQ(pos, 1);
        if (wide) {
            EXPECT_EQ(Bits(F32Staged(*rs, false, 0, 0)), Bits(0x1p-24));
        }
        for (int32_t b = 0; b < row.B; ++b) {
            EXPECT_EQ(Bits(job.bus[b][0]), Bits(0x1p-24)) << "bus channel " << b;
            EXPECT_EQ(Bits(job.bus[b][1]), Bits(wide ? 0.0 : before)) << "bus channel " << b;
        }
    }
}

// Each bus sample takes the spread terms of the source channels in
// ascending order: onto 1, 2^-12 x 2^-12 first (1 + 2^-24 ties to 1 in the
// 32-bit build), then -1 x 1, gives 0; the reverse order would give 2^-24
// (resampled_float32_reference.py, order_canary()). A 64-bit bus holds
// 1 + 2^-24, so there both orders give 2^-24.
TEST(ResampledFloat32, SpreadAddsSourceChannelsInAscendingOrder) {
    for (const uint32_t mode : {5u, 6u, 7u}) {
        SCOPED_TRACE(F32Trace(mode, F32Path::PerChannelNarrow, 2, 3));
        MixJob job(2, 3, 4, kF32Family);
        F32Matrix(job, 2, 3, [](int, int s) { return s == 0 ? 0x1p-12 : -1.0; });
        if (mode & kMixModeFilter) F32Filters(job, 1.0, 0.0);
        for (auto& b : job.bus) b.assign(4, 1.0);
        std::unique_ptr<TestResampler> rs(new TestResampler(false, 3, 1, 1, 1));
        job.block.resampler = rs.get();
        F32Source(job, {0x1p-12f, 1.0f});
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(kF32Family, F32Path::PerChannelNarrow, mode), pos), 1);
        for (int32_t b = 0; b < 3; ++b)
            EXPECT_EQ(Bits(job.bus[b][0]), Bits(ByBuild(0x1p-24, 0.0))) << "bus channel " << b;
    }
}

// A one-channel source on the paired resampler (its source dropped to one
// channel after the resampler was set up for two): output held from the
// two-channel run is used from the held offset, lane 0 only, spread through
// the weights (modes 5, 7) or added to bus channel 0 (mode 3); new frames
// are staged into lane 0 and lane 1 keeps what it held. Output held from a
// run over no channel is dropped.
TEST(ResampledFloat32, MonoSourceOnThePairedResamplerUsesLaneZeroOnly) {
    for (const uint32_t mode : {3u, 5u, 7u}) {
        for (const int32_t processed : {2, 0}) {
            SCOPED_TRACE(F32Trace(mode, F32Path::PairedNarrow, 1, 2) + " held over " +
                         std::to_string(processed));
            const bool matrix = (mode & kMixModeMatrix) != 0;
            auto weight = [&](int b) {
                return matrix ? (b == 0 ? 0.5 : -0.25) : (b == 0 ? 1.0 : 0.0);
            };
            MixJob job(1, 2, 4, kF32Family);
            if (matrix) F32Matrix(job, 1, 2, [&](int b, int) { return weight(b); });
            if (mode & kMixModeFilter) F32Filters(job, 1.0, 0.0);
            std::unique_ptr<TestResampler> rs(new TestResampler(true, 2, 2, 1, 1));
            job.block.resampler = rs.get();
            for (int32_t j = 0; j < 2; ++j) rs->pairedHolder->input.data()[j] = Pair(99.0f, 99.0f);
            // Held: lane 0 = 1 + i, lane 1 = 1001 + i, i < 6; 2 added already.
            rs->HoldOutput(6, 2, processed, 1.0);
            F32Source(job, {8.0f, 9.0f});

            // First pass, from bus frame 1: held frames 2 to 4 fill the block.
            int32_t pos = 1;
            const int32_t first = job.Call(KernelOf(kF32Family, F32Path::PairedNarrow, mode), pos);
            if (processed == 2) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(job.block.framesConsumed, 0);
                EXPECT_EQ(rs->outputFrames, 6);
                EXPECT_EQ(rs->outputOffset, 5);
                for (int32_t b = 0; b < 2; ++b) {
                    EXPECT_EQ(job.bus[b][0], 0.0);
                    for (int32_t i = 1; i < 4; ++i)
                        EXPECT_EQ(job.bus[b][i], weight(b) * (2 + i))
                            << "bus " << b << " frame " << i;
                }
                // Second pass: held frame 5, then the two new frames.
                for (auto& b : job.bus) b.assign(4, 0.0);
                pos = 0;
                EXPECT_EQ(job.Call(KernelOf(kF32Family, F32Path::PairedNarrow, mode), pos), 1);
                EXPECT_EQ(pos, 3);
                const double expected[3] = {6.0, 8.0, 9.0};
                for (int32_t b = 0; b < 2; ++b) {
                    for (int32_t i = 0; i < 3; ++i)
                        EXPECT_EQ(job.bus[b][i], weight(b) * expected[i])
                            << "bus " << b << " frame " << i;
                    EXPECT_EQ(job.bus[b][3], 0.0);
                }
            } else {
                // Dropped: the two new frames go from bus frame 1 on.
                EXPECT_EQ(first, 1);
                EXPECT_EQ(pos, 3);
                EXPECT_EQ(job.block.framesConsumed, 2);
                for (int32_t b = 0; b < 2; ++b) {
                    EXPECT_EQ(job.bus[b][0], 0.0);
                    EXPECT_EQ(job.bus[b][1], weight(b) * 8.0);
                    EXPECT_EQ(job.bus[b][2], weight(b) * 9.0);
                    EXPECT_EQ(job.bus[b][3], 0.0);
                }
            }
            EXPECT_EQ(rs->outputFrames, 0);
            EXPECT_EQ(rs->outputOffset, 0);
            for (int32_t j = 0; j < 2; ++j) {
                EXPECT_EQ(F32Staged(*rs, true, 0, j), 8.0 + j);
                EXPECT_EQ(F32Staged(*rs, true, 1, j), 99.0);
            }
        }
    }
}

// A three-channel source with direct routing, on a stereo bus through the
// paired resampler and on a mono bus through the per-channel set. Modes 0 to
// 2 place channels as the plain, gain and filter kernels state: lane c mod 2
// of the pair, a later channel replacing an earlier one (channel 0 is not
// heard), or input c below the bus count; every source channel is filtered.
// Mode 3 never meets these counts (the direct flag needs a source no wider
// than the bus) and follows the 16-bit family's rule, which is the same.
// Samples (1, 2, 3), gains (2, 4, 8), filters b0 = 1, b1 = 0.5: the filter
// passes its input and keeps half of it as its first state.
TEST(ResampledFloat32, DirectRoutingPlacesChannelsByLaneOrInput) {
    struct Row {
        F32Path path;
        int32_t B;
        uint32_t mode;
        double staged[2];  // lanes, or input 0
    };
    const Row rows[] = {
        {F32Path::PairedWide, 2, 0, {3.0, 2.0}},     {F32Path::PairedWide, 2, 1, {24.0, 8.0}},
        {F32Path::PairedWide, 2, 2, {3.0, 2.0}},     {F32Path::PairedWide, 2, 3, {24.0, 8.0}},
        {F32Path::PerChannelWide, 1, 0, {1.0, 0.0}}, {F32Path::PerChannelWide, 1, 1, {2.0, 0.0}},
        {F32Path::PerChannelWide, 1, 2, {1.0, 0.0}}, {F32Path::PerChannelWide, 1, 3, {2.0, 0.0}},
    };
    const double x[3] = {1.0, 2.0, 3.0}, gains[3] = {2.0, 4.0, 8.0};
    for (const Row& row : rows) {
        SCOPED_TRACE(F32Trace(row.mode, row.path, 3, row.B));
        MixJob job(3, row.B, 8, kF32Family);
        job.matrix->passThrough = 1;
        const bool gain = (row.mode & kMixModeGain) != 0, filter = (row.mode & kMixModeFilter) != 0;
        if (filter) F32Filters(job, 1.0, 0.5);
        for (int32_t s = 0; s < 3; ++s) job.params.gain[s] = static_cast<bus_sample_t>(gains[s]);
        std::unique_ptr<TestResampler> rs(new TestResampler(F32Paired(row.path), row.B, 4, 1, 1));
        job.block.resampler = rs.get();
        F32Source(job, {1.0f, 2.0f, 3.0f});
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(kF32Family, row.path, row.mode), pos), 1);
        EXPECT_EQ(rs->pendingInput, 1);
        const bool paired = F32Paired(row.path);
        for (int32_t c = 0; c < (paired ? 2 : 1); ++c)
            EXPECT_EQ(F32Staged(*rs, paired, c, 0), row.staged[c]) << "channel " << c;
        for (int32_t s = 0; filter && s < 3; ++s) {
            EXPECT_EQ(job.filters[s]->s1, 0.5 * (gain ? gains[s] : 1.0) * x[s]) << "filter " << s;
            EXPECT_EQ(job.filters[s]->s2, 0.0) << "filter " << s;
        }
    }
}

}  // namespace
}  // namespace rsk_test
