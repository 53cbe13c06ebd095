// The 64-bit float family's resampling kernels and the rule that sets the
// family apart in the 32-bit build: each double sample becomes its nearest
// float (ties to even) before its gain, filter or matrix weight touches it.
//   - canaries with exact values on every path and mode, from
//     resampled_double32_reference.py (Python fractions rounded directly to
//     binary32 and binary64); in the 64-bit build the same rows hold the
//     double kept as it is;
//   - doubles beyond the float range and below half its smallest
//     subnormal, which become infinities and zeros of their sign before any
//     arithmetic (each row's result derived in the table's comments);
//   - the property: a double source mixes exactly as the float family mixes
//     its nearest floats, with held output, pending input and filter states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "resampled_test_support.h"

namespace rsk_test {
namespace {

using P = MixKernelPath;

constexpr P kD32Paths[] = {P::PerChannelWide, P::PairedWide, P::PerChannelNarrow, P::PairedNarrow};

bool D32Paired(P path) { return path == P::PairedWide || path == P::PairedNarrow; }
bool D32Narrow(P path) { return path == P::PerChannelNarrow || path == P::PairedNarrow; }

const char* D32PathName(P path) {
    switch (path) {
        case P::PerChannelWide:
            return "per-channel wide";
        case P::PairedWide:
            return "paired wide";
        case P::PerChannelNarrow:
            return "per-channel narrow";
        default:
            return "paired narrow";
    }
}

// Every filter: b0 = 1, the other coefficients 0, states s1 and s2.
void D32SetFilters(MixJob& job, double s1, double s2 = 0.0) {
    job.AddFilters();
    for (auto& f : job.filters) {
        f->b0 = 1.0, f->b1 = 0.0, f->b2 = 0.0, f->f1 = 0.0, f->f2 = 0.0;
        f->s1 = s1, f->s2 = s2;
    }
}

// Matrix weight w[b][s] behind the index b * 11 + s.
void D32SetMatrix(MixJob& job, int32_t S, int32_t B, const std::vector<std::vector<double>>& w) {
    job.matrix->gains.assign(121, 0.0);
    job.matrix->passThrough = 0;
    for (int32_t b = 0; b < B; ++b) {
        for (int32_t s = 0; s < S; ++s) {
            job.render.gainIndex[b][s] = static_cast<uint32_t>(b * 11 + s);
            job.matrix->gains[b * 11 + s] = static_cast<bus_sample_t>(w[b][s]);
        }
    }
}

// Interleaved samples of `family` (doubles, or their nearest floats).
void D32SetSource(MixJob& job, MixSampleFamily family, const std::vector<double>& samples) {
    std::vector<uint8_t> bytes;
    for (const double x : samples) PutSample(bytes, family, 0, x);
    job.SetSourceBytes(bytes.data(),
                       static_cast<int32_t>(samples.size() / job.sourceFormat.channels));
}

// Frame `frame` of resampler input channel (per-channel) or lane (paired) c.
double D32Staged(const TestResampler& rs, int32_t c, int32_t frame = 0) {
    if (rs.pairedHolder != nullptr) return rs.pairedHolder->input.data()[frame].v[c];
    return rs.perChannel->inputs[c].data()[frame];
}

// NaN matches any NaN; everything else bit for bit, so +0 and -0 differ.
void D32ExpectSame(double actual, double expected, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    } else {
        EXPECT_EQ(Bits(actual), Bits(expected))
            << what << ": " << actual << " against " << expected;
    }
}

// One frame (1 + 2^-24, and 0.5 in a second channel) per mode and path; a
// block of one frame, so it is staged, resampled by a resampler that hands it
// back and added into a bus of +0.0. Gain 3 where the mode has gains; filter
// b0 = 1 with s1 = 2^-30; matrix weight 3 in mode 4, 1 in modes 5 to 7, on
// the diagonal. 1 + 2^-24 lies halfway between 1 and the next float, so its
// nearest float is 1: the 32-bit build stages 3, 1 + 2^-30 -> 1, 3 where the
// unconverted double would give 3 + 2^-22 and 1 + 2^-23. The values come
// from resampled_double32_reference.py, which also checks that the staged
// value with the conversion left out differs in every mode whose staging
// computes something, and that this tree's template (steps in double, one
// rounding where a value is stored) gives the same values as binary32 steps.
// The paired wide rows convert two channels per frame: they also catch a
// compiler that folds the pair of round trips away.
struct D32ModeRow {
    uint32_t mode;
    double wide32, wide64;  // what a wide path stages and adds, by build
};
constexpr D32ModeRow kD32ModeRows[] = {
    {0, 0x1.0000000000000p+0, 0x1.0000010000000p+0},
    {1, 0x1.8000000000000p+1, 0x1.8000018000000p+1},
    {2, 0x1.0000000000000p+0, 0x1.0000010400000p+0},
    {3, 0x1.8000000000000p+1, 0x1.8000018200000p+1},
    {4, 0x1.8000000000000p+1, 0x1.8000018000000p+1},
    {5, 0x1.8000000000000p+1, 0x1.8000018000000p+1},
    {6, 0x1.0000000000000p+0, 0x1.0000010400000p+0},
    {7, 0x1.8000000000000p+1, 0x1.8000018200000p+1},
};

TEST(ResampledDouble32, SamplesAreRoundedToFloatBeforeGainFilterAndMatrix) {
    for (const P path : kD32Paths) {
        const int32_t S = path == P::PairedWide ? 2 : 1;
        const int32_t B = D32Narrow(path) ? 2 : S;
        for (const D32ModeRow& row : kD32ModeRows) {
            SCOPED_TRACE(std::string(D32PathName(path)) + " mode " + std::to_string(row.mode));
            MixJob job(S, B, 8, MixSampleFamily::Double);
            if (row.mode & kMixModeGain) {
                for (int32_t s = 0; s < S; ++s) job.params.gain[s] = 3.0;
                job.params.unity = 0;
            }
            if (row.mode & kMixModeFilter) D32SetFilters(job, 0x1p-30);
            if (row.mode & kMixModeMatrix) {
                const double w = row.mode == kMixModeMatrix ? 3.0 : 1.0;
                D32SetMatrix(job, S, B, {{w, 0.0}, {0.0, w}});
            }
            TestResampler rs(D32Paired(path), B, 1, 1, 1);
            job.block.resampler = &rs;
            std::vector<double> frame = {1.0 + 0x1p-24};
            if (S == 2) frame.push_back(0.5);
            D32SetSource(job, MixSampleFamily::Double, frame);
            int32_t pos = 0;
            EXPECT_EQ(job.Call(KernelOf(MixSampleFamily::Double, path, row.mode), pos), 1);
            EXPECT_EQ(pos, 1);
            EXPECT_EQ(job.block.framesConsumed, 1);
            // A narrow path stages without the matrix and weights the output.
            const D32ModeRow& staged = kD32ModeRows[D32Narrow(path) ? row.mode & 3u : row.mode];
            D32ExpectSame(D32Staged(rs, 0), ByBuild(staged.wide64, staged.wide32), "staged");
            D32ExpectSame(job.bus[0][0], ByBuild(row.wide64, row.wide32), "bus");
        }
    }
}

// Stages `frame`, one frame of the job's source, as pending input of the
// double family's kernel (block of 4).
void D32StageOne(MixJob& job, TestResampler& rs, P path, uint32_t mode,
                 const std::vector<double>& frame) {
    job.block.resampler = &rs;
    D32SetSource(job, MixSampleFamily::Double, frame);
    int32_t pos = 0;
    EXPECT_EQ(job.Call(KernelOf(MixSampleFamily::Double, path, mode), pos), 1);
    EXPECT_EQ(rs.pendingInput, 1);
}

// One source channel, gain (mode 1) or pass-through filter (mode 2).
struct D32ScaleRow {
    const char* name;
    P path;
    int32_t B;
    uint32_t mode;
    double x, gain, staged;  // staged NaN: any NaN
    bool stateNaN;           // the filter states become NaN
};

// Two source channels through the matrix (mode 4).
struct D32MatrixRow {
    const char* name;
    P path;
    int32_t B;
    double x0, x1;
    double w[2][2];       // w[b][s]
    double lane0, lane1;  // staged for bus channels 0 and 1 (NaN: any NaN)
};

// Doubles at the ends of the float range, one frame staged as pending input
// (block of 4). A double beyond the float range converts to an
// infinity of its sign before anything else: 0.5 x inf = inf, -0.5 x inf =
// -inf, 0 x inf = NaN (the unconverted 1e39 x 0 would stage 0), a zero
// matrix weight on it gives NaN and 2 x inf = inf; a pass-through filter's
// state takes 0 x inf = NaN (b1 x, b2 x) where 1e39 would leave it 0. A
// double below half the least subnormal converts to a zero of its sign:
// the pass-through filter gives fma(1, -0, +0) = +0 where -1e-50 stays
// negative and stages -0; the mix-downs sum -0 and +0 to +0 where
// -1e-50 + 0.5e-50 stages -0. 1.4 x 2^-149 converts to the least subnormal
// 2^-149, times 3 is 3 x 2^-149, kept as it is, where 4.2 x 2^-149 would
// round to 2^-147 (resampled_double32_reference.py checks both).
TEST(ResampledDouble32, DoublesAtTheEndsOfTheFloatRangeConvertBeforeAnyArithmetic) {
    if constexpr (kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build keeps every double as it is";
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const D32ScaleRow scaleRows[] = {
        {"gain 0.5 on inf", P::PerChannelWide, 1, 1, 1e39, 0.5, inf, false},
        {"gain -0.5 on inf", P::PerChannelNarrow, 2, 1, 1e39, -0.5, -inf, false},
        {"gain 0 on inf", P::PerChannelWide, 1, 1, 1e39, 0.0, nan, false},
        {"filter on inf", P::PerChannelNarrow, 2, 2, 1e39, 1.0, inf, true},
        {"filter on a tiny negative", P::PerChannelWide, 1, 2, -1e-50, 1.0, 0.0, false},
        {"subnormal times 3", P::PerChannelNarrow, 2, 1, 0x1.6666666666666p-149, 3.0, 0x1.8p-148,
         false},
    };
    for (const D32ScaleRow& row : scaleRows) {
        SCOPED_TRACE(row.name);
        MixJob job(1, row.B, 8, MixSampleFamily::Double);
        job.params.gain[0] = static_cast<bus_sample_t>(row.gain);
        job.params.unity = row.mode == kMixModeGain ? 0 : 1;
        if (row.mode == kMixModeFilter) D32SetFilters(job, 0.0);
        TestResampler rs(D32Paired(row.path), row.B, 4, 1, 1);
        D32StageOne(job, rs, row.path, row.mode, {row.x});
        D32ExpectSame(D32Staged(rs, 0), row.staged, "staged");
        for (const auto& f : job.filters) {
            EXPECT_EQ(std::isnan(f->s1), row.stateNaN) << f->s1;
            EXPECT_EQ(std::isnan(f->s2), row.stateNaN) << f->s2;
        }
    }
    const D32MatrixRow matrixRows[] = {
        {"zero weight on inf, mono bus", P::PerChannelWide, 1, 1e39, 0.25, {{0, 1}}, nan, 0},
        {"zero weight on inf, pairs", P::PairedWide, 2, 1e39, 0.25, {{0, 1}, {2, 0}}, nan, inf},
        {"tiny opposites, fused", P::PerChannelWide, 1, -1e-50, 0.5e-50, {{1, 1}}, 0.0, 0},
        {"tiny opposites, pairs", P::PairedWide, 2, -1e-50, 0.5e-50, {{1, 1}, {1, 1}}, 0.0, 0.0},
    };
    for (const D32MatrixRow& row : matrixRows) {
        SCOPED_TRACE(row.name);
        MixJob job(2, row.B, 8, MixSampleFamily::Double);
        D32SetMatrix(job, 2, row.B, {{row.w[0][0], row.w[0][1]}, {row.w[1][0], row.w[1][1]}});
        TestResampler rs(D32Paired(row.path), row.B, 4, 1, 1);
        D32StageOne(job, rs, row.path, kMixModeMatrix, {row.x0, row.x1});
        D32ExpectSame(D32Staged(rs, 0), row.lane0, "bus channel 0");
        if (row.B == 2) D32ExpectSame(D32Staged(rs, 1), row.lane1, "bus channel 1");
    }
}

// Random doubles (none a float; some exactly halfway between two floats),
// gains, weights and filter states: over three calls with held output and
// pending input, the double family leaves the bus, the counters, the staged
// input and the filter states exactly as the float family does with the
// samples' nearest floats. Zero signs are the one place the float family
// has rules of its own, so no sample or sum here is zero.
TEST(ResampledDouble32, DoubleSourceMixesAsItsNearestFloat) {
    if constexpr (kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build keeps every double as it is";
    struct Shape {
        P path;
        int32_t S, B;
    };
    const Shape shapes[] = {
        {P::PerChannelWide, 1, 1},   {P::PerChannelWide, 3, 3}, {P::PerChannelWide, 6, 4},
        {P::PairedWide, 2, 2},       {P::PairedWide, 6, 2},     {P::PerChannelNarrow, 1, 2},
        {P::PerChannelNarrow, 2, 6}, {P::PairedNarrow, 1, 2},   {P::PairedNarrow, 3, 4},
    };
    std::mt19937 rng(2106);
    std::uniform_real_distribution<double> unit(0.25, 1.0);
    std::bernoulli_distribution coin(0.5);
    auto sample = [&]() {
        const double magnitude = unit(rng);
        double x = magnitude;
        if (coin(rng)) {
            // Halfway between two neighbouring floats: the tie goes to the even one.
            const float lo = static_cast<float>(magnitude);
            const float hi = std::nextafter(lo, 2.0f);
            x = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;
        }
        if (static_cast<double>(static_cast<float>(x)) == x) x += 0x1p-40;
        return coin(rng) ? -x : x;
    };
    auto weight = [&]() { return static_cast<double>(static_cast<float>(unit(rng) * 2 - 1.25)); };
    int differing = 0;  // staged values where the double would have given another float
    for (const Shape& shape : shapes) {
        for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
            SCOPED_TRACE(std::string(D32PathName(shape.path)) + " S " + std::to_string(shape.S) +
                         " B " + std::to_string(shape.B) + " mode " + std::to_string(mode));
            std::vector<std::vector<double>> w(shape.B, std::vector<double>(shape.S));
            for (auto& r : w)
                for (auto& v : r) v = weight();
            double gains[kMixMaxChannels];
            for (double& g : gains) g = static_cast<float>(weight() * 3);
            const double s1 = weight() / 8, s2 = weight() / 16;
            std::vector<std::vector<double>> blocks(3);
            for (size_t c = 0; c < blocks.size(); ++c) {
                const size_t frames = c == 1 ? 3 : 9;
                for (size_t i = 0; i < frames * static_cast<size_t>(shape.S); ++i)
                    blocks[c].push_back(sample());
            }
            MixJob dbl(shape.S, shape.B, 16, MixSampleFamily::Double);
            MixJob flt(shape.S, shape.B, 16, MixSampleFamily::Float);
            TestResampler dblRs(D32Paired(shape.path), shape.B, 4, 3, 2);
            TestResampler fltRs(D32Paired(shape.path), shape.B, 4, 3, 2);
            dbl.block.resampler = &dblRs;
            flt.block.resampler = &fltRs;
            for (MixJob* job : {&dbl, &flt}) {
                for (int32_t s = 0; s < shape.S; ++s)
                    job->params.gain[s] = static_cast<bus_sample_t>(gains[s]);
                job->params.unity = (mode & kMixModeGain) ? 0 : 1;
                if (mode & kMixModeFilter) {
                    D32SetFilters(*job, s1, s2);
                    for (auto& f : job->filters)
                        f->b1 = 0.5, f->b2 = 0.25, f->f1 = 0.5, f->f2 = -0.25;
                }
                if (mode & kMixModeMatrix) D32SetMatrix(*job, shape.S, shape.B, w);
            }
            int32_t dblPos = 0, fltPos = 0;
            for (size_t c = 0; c < blocks.size(); ++c) {
                D32SetSource(dbl, MixSampleFamily::Double, blocks[c]);
                D32SetSource(flt, MixSampleFamily::Float, blocks[c]);
                const int32_t dblResult =
                    dbl.Call(KernelOf(MixSampleFamily::Double, shape.path, mode), dblPos);
                const int32_t fltResult =
                    flt.Call(KernelOf(MixSampleFamily::Float, shape.path, mode), fltPos);
                ASSERT_EQ(dblResult, fltResult) << "call " << c;
                ASSERT_EQ(dblPos, fltPos);
                ASSERT_EQ(dbl.block.framesConsumed, flt.block.framesConsumed);
                ASSERT_EQ(dblRs.pendingInput, fltRs.pendingInput);
                ASSERT_EQ(dblRs.outputFrames, fltRs.outputFrames);
                ASSERT_EQ(dblRs.outputOffset, fltRs.outputOffset);
                ASSERT_EQ(dblRs.runs, fltRs.runs);
            }
            // Inputs the kernels write: a narrow path stages the source
            // channels (one lane of a pair for a mono source), a wide one
            // every resampler channel.
            const int32_t wide = D32Paired(shape.path) ? 2 : shape.B;
            const int32_t staged = D32Narrow(shape.path) ? std::min(shape.S, wide) : wide;
            for (int32_t c = 0; c < staged; ++c) {
                for (int32_t i = 0; i < 4; ++i) {
                    D32ExpectSame(D32Staged(dblRs, c, i), D32Staged(fltRs, c, i),
                                  "staged " + std::to_string(c) + "/" + std::to_string(i));
                }
            }
            for (int32_t b = 0; b < shape.B; ++b) {
                for (int32_t i = 0; i < 16; ++i) {
                    D32ExpectSame(dbl.bus[b][i], flt.bus[b][i],
                                  "bus " + std::to_string(b) + "/" + std::to_string(i));
                }
            }
            for (size_t s = 0; s < dbl.filters.size(); ++s) {
                D32ExpectSame(dbl.filters[s]->s1, flt.filters[s]->s1, "s1");
                D32ExpectSame(dbl.filters[s]->s2, flt.filters[s]->s2, "s2");
            }
            // The rule is not idle here: the gain modes stage products of
            // doubles whose direct rounding differs from the rule's.
            if (mode == kMixModeGain) {
                for (const double x : blocks[2]) {
                    const double g = gains[0];
                    const float direct = static_cast<float>(x * g);
                    const float rule =
                        static_cast<float>(static_cast<double>(static_cast<float>(x)) * g);
                    differing += direct != rule;
                }
            }
        }
    }
    EXPECT_GT(differing, 0);
}

}  // namespace
}  // namespace rsk_test
