// The five sample families against each other and against the unit step:
//   - canaries with exact expected values for the roundings that differ
//     (the fused mono filter state of packed 24-bit sources, the +0.0 start
//     of the 32-bit float family's paired mix-down, rounded products on the
//     paired mix-down where the per-channel one fuses, the gain fused into
//     the bus only at the unit step, one rounding per fused term in the
//     build's type);
//   - the same signal in every family (16-bit v, packed 256 v, 32-bit
//     65536 v, float and double v / 32768) gives bit-identical resampled
//     buses, except where a family's own rule applies; in the 32-bit build
//     any double mixes as the float it rounds to;
//   - at a step just off 1, with a resampler that hands its input back,
//     every resampled member puts the same frames at the same bus positions
//     as the unit-step kernel, bit for bit where the two round alike;
//   - a block length below 1 consumes nothing in every family and path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/mix_select.h"
#include "kestrov/testing.h"
#include "resampled_test_support.h"

namespace rsk_test {
namespace {

using P = MixKernelPath;

bool IsPaired(P path) { return path == P::PairedWide || path == P::PairedNarrow; }

// One filter per source channel with the same seven values.
void SetFilters(MixJob& job, const double (&v)[7]) {
    job.AddFilters();
    for (auto& f : job.filters) {
        f->b0 = v[0], f->b1 = v[1], f->b2 = v[2], f->f1 = v[3], f->f2 = v[4];
        f->s1 = v[5], f->s2 = v[6];
    }
}

// Matrix gain M(b, s) = weight(b, s) behind the index b * 11 + s.
template <class Weight>
void SetMatrix(MixJob& job, int32_t S, int32_t B, Weight weight) {
    job.matrix->gains.assign(121, 0.0);
    job.matrix->passThrough = 0;
    for (int32_t b = 0; b < B; ++b) {
        for (int32_t s = 0; s < S; ++s) {
            job.render.gainIndex[b][s] = static_cast<uint32_t>(b * 11 + s);
            job.matrix->gains[b * 11 + s] = weight(b, s);
        }
    }
}

// The largest packed 24-bit sample, 1 - 2^-23, times b1 = 1 + 2^-40 (1 +
// 2^-12 where the kernels compute in float) rounds by dropping 2^-63 (2^-35).
// With s2 = -(that rounded product) the fused first state keeps the dropped
// part; the unfused one cancels to +0.0. Every value here is exact in the
// build's bus sample type.
constexpr double kAlmostOne = 1.0 - 0x1p-23;
constexpr double kB1Step = ByBuild(0x1p-40, 0x1p-12);
constexpr double kB1 = 1.0 + kB1Step;
constexpr double kRoundedProduct = 1.0 - 0x1p-23 + kB1Step;
constexpr double kDropped = -kB1Step * 0x1p-23;

TEST(FamilyRules, MonoPackedSourceFusesItsFirstFilterState) {
    struct Row {
        MixSampleFamily family;
        int32_t S, B;
        P path;
        double s1;
    };
    const Row rows[] = {
        {MixSampleFamily::Int24, 1, 1, P::PerChannelWide, kDropped},
        {MixSampleFamily::Int24, 1, 2, P::PerChannelNarrow, kDropped},
        {MixSampleFamily::Int24, 1, 1, P::PairedWide, kDropped},
        {MixSampleFamily::Int24, 1, 2, P::PairedNarrow, kDropped},
        {MixSampleFamily::Int24, 2, 2, P::PairedWide, 0.0},
        {MixSampleFamily::Int24, 2, 3, P::PerChannelNarrow, 0.0},
        {MixSampleFamily::Int32, 1, 1, P::PerChannelWide, 0.0},
        {MixSampleFamily::Int32, 1, 2, P::PairedNarrow, 0.0},
        {MixSampleFamily::Int24, 1, 1, P::Unit, kDropped},
        {MixSampleFamily::Int24, 2, 2, P::Unit, 0.0},
        {MixSampleFamily::Int32, 1, 1, P::Unit, 0.0},
    };
    const double filter[7] = {0.0, kB1, 0.0, 0.5, 0.0, 0.0, -kRoundedProduct};
    for (const Row& row : rows) {
        for (const uint32_t mode : {2u, 3u, 6u, 7u}) {
            SCOPED_TRACE(std::string(FamilyName(row.family)) + " S " + std::to_string(row.S) +
                         " path " + std::to_string(static_cast<int>(row.path)) + " mode " +
                         std::to_string(mode));
            MixJob job(row.S, row.B, 16, row.family);
            SetFilters(job, filter);
            if (mode & kMixModeMatrix) SetMatrix(job, row.S, row.B, [](int, int) { return 1.0; });
            std::unique_ptr<TestResampler> rs;
            if (row.path != P::Unit) {
                rs.reset(new TestResampler(IsPaired(row.path), row.B, 4, 1, 1));
                job.block.resampler = rs.get();
            }
            std::vector<uint8_t> frame;
            for (int32_t s = 0; s < row.S; ++s)
                PutSample(frame, row.family,
                          row.family == MixSampleFamily::Int24 ? 0x7FFFFF : 0x7FFFFF00, 0.0);
            job.SetSourceBytes(frame.data(), 1);
            int32_t pos = 0;
            // One frame: staged (resampled) or mixed (unit step), filtered either way.
            job.Call(KernelOf(row.family, row.path, mode), pos);
            for (int32_t s = 0; s < row.S; ++s) {
                EXPECT_EQ(Bits(job.filters[s]->s1), Bits(row.s1)) << "channel " << s;
                EXPECT_EQ(Bits(job.filters[s]->s2), Bits(0.0));
            }
            if (rs != nullptr) {
                const double staged = IsPaired(row.path) ? rs->pairedHolder->input.data()[0].v[0]
                                                         : rs->perChannel->inputs[0].data()[0];
                EXPECT_EQ(staged, 0.0);  // y = b0 x + s1 = 0: only the state carries it
            }
        }
    }
    // The value the fused state stands for: b1 (1 - 2^-23) - rounded.
    using real = bus_sample_t;
    EXPECT_EQ(std::fma(real(kB1), real(kAlmostOne), real(-kRoundedProduct)), real(kDropped));
    EXPECT_EQ(real(kB1) * real(kAlmostOne), real(kRoundedProduct));
}

// Zero samples under negative weights: every product is -0.0. The 32-bit
// float family's paired mix-down of modes 5, 6 and 7 (mode 6 in the 64-bit
// build only: resampled_float32_test.cpp has the 32-bit build's rule) adds
// them to +0.0 and stages +0.0; its mode 4, its per-channel mix-down and
// every other family stage -0.0.
TEST(FamilyRules, FloatPairedMixDownOfGainAndFilterModesStartsAtPositiveZero) {
    struct Row {
        MixSampleFamily family;
        P path;
        int32_t B;
        uint32_t mode;
        double staged;
    };
    const Row rows[] = {
        {MixSampleFamily::Float, P::PairedWide, 2, 5, 0.0},
        {MixSampleFamily::Float, P::PairedWide, 2, 6, ByBuild(0.0, -0.0)},
        {MixSampleFamily::Float, P::PairedWide, 2, 7, 0.0},
        {MixSampleFamily::Float, P::PairedWide, 2, 4, -0.0},
        {MixSampleFamily::Float, P::PerChannelWide, 1, 5, -0.0},
        {MixSampleFamily::Float, P::PerChannelWide, 1, 7, -0.0},
        {MixSampleFamily::Double, P::PairedWide, 2, 5, -0.0},
        {MixSampleFamily::Double, P::PairedWide, 2, 7, -0.0},
        {MixSampleFamily::Int16, P::PairedWide, 2, 6, -0.0},
        {MixSampleFamily::Int24, P::PairedWide, 2, 5, -0.0},
        {MixSampleFamily::Int32, P::PairedWide, 2, 7, -0.0},
    };
    const double pass[7] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(FamilyName(row.family)) + " mode " + std::to_string(row.mode) +
                     " B " + std::to_string(row.B));
        constexpr int32_t S = 2;
        MixJob job(S, row.B, 16, row.family);
        SetMatrix(job, S, row.B, [](int b, int s) { return -0.5 - 0.25 * b - 0.125 * s; });
        if (row.mode & kMixModeFilter) SetFilters(job, pass);
        std::unique_ptr<TestResampler> rs(new TestResampler(IsPaired(row.path), row.B, 4, 1, 1));
        job.block.resampler = rs.get();
        if (IsPaired(row.path)) rs->pairedHolder->input.data()[0] = Pair(7.0, 7.0);
        std::vector<uint8_t> frame;
        for (int32_t s = 0; s < S; ++s) PutSample(frame, row.family, 0, 0.0);
        job.SetSourceBytes(frame.data(), 1);
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(row.family, row.path, row.mode), pos), 1);
        EXPECT_EQ(rs->pendingInput, 1);
        for (int32_t lane = 0; lane < row.B; ++lane) {
            const double staged = IsPaired(row.path) ? rs->pairedHolder->input.data()[0].v[lane]
                                                     : rs->perChannel->inputs[lane].data()[0];
            EXPECT_EQ(Bits(staged), Bits(row.staged)) << "lane " << lane;
        }
    }
}

// Two source channels y0 = -1 and y1 = 1 - 2^-23 under weights R and b1
// (R = the rounded product of the second term): the per-channel mix-down
// fuses the second term and keeps the dropped part, the paired one rounds it
// first and cancels to +0.0, and the unit step fuses every term into the bus.
TEST(FamilyRules, PairedMixDownRoundsEveryProductWherePerChannelFuses) {
    struct Row {
        P path;
        int32_t B;
        double value;  // staged (resampled) or added to a bus of 0 (unit step)
    };
    const Row rows[] = {
        {P::PerChannelWide, 1, kDropped},
        {P::PairedWide, 2, 0.0},
        {P::Unit, 1, kDropped},
    };
    for (const MixSampleFamily family : {MixSampleFamily::Int24, MixSampleFamily::Int32,
                                         MixSampleFamily::Float, MixSampleFamily::Double}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(FamilyName(family)) + " path " +
                         std::to_string(static_cast<int>(row.path)));
            constexpr int32_t S = 2;
            MixJob job(S, row.B, 16, family);
            SetMatrix(job, S, row.B, [](int, int s) { return s == 0 ? kRoundedProduct : kB1; });
            std::unique_ptr<TestResampler> rs;
            if (row.path != P::Unit) {
                rs.reset(new TestResampler(IsPaired(row.path), row.B, 4, 1, 1));
                job.block.resampler = rs.get();
            }
            std::vector<uint8_t> frame;
            const int64_t one = family == MixSampleFamily::Int24 ? 0x800000 : 0x80000000;
            const int64_t almost = family == MixSampleFamily::Int24 ? 0x7FFFFF : 0x7FFFFF00;
            PutSample(frame, family, -one, -1.0);
            PutSample(frame, family, almost, kAlmostOne);
            job.SetSourceBytes(frame.data(), 1);
            int32_t pos = 0;
            job.Call(KernelOf(family, row.path, kMixModeMatrix), pos);
            for (int32_t b = 0; b < row.B; ++b) {
                const double got = row.path == P::Unit  ? job.bus[b][0]
                                   : IsPaired(row.path) ? rs->pairedHolder->input.data()[0].v[b]
                                                        : rs->perChannel->inputs[b].data()[0];
                EXPECT_EQ(Bits(got), Bits(row.value)) << "channel " << b;
            }
        }
    }
}

// A fused term rounds once, in the build's type. With g = 8532557 x 2^-23 and
// r = 16494175 x 2^-48, g r + 1 = 1 + 2^-24 + 147 x 2^-71: just above the
// midpoint between two floats, so a float fused multiply-add gives 1 + 2^-23,
// while a double one (or a rounded product in float) lands on 1 + 2^-24 first
// and a float then rounds that tie to 1.0. A double bus keeps 1 + 2^-24.
TEST(FamilyRules, FusedTermsRoundOnceInTheBuildsType) {
    constexpr double g = 8532557 * 0x1p-23;
    constexpr double r = 16494175 * 0x1p-48;
    const double fused = ByBuild(1.0 + 0x1p-24, 1.0 + 0x1p-23);
    const double rounded = ByBuild(1.0 + 0x1p-24, 1.0);
    enum class Read { Bus, Staged };
    struct Row {
        const char* what;
        P path;
        uint32_t mode;
        int32_t S, B;
        Read read;
        double value;
    };
    const Row rows[] = {
        // Matrix spread after the resampler: bus = fma(g, r, 1).
        {"spread", P::PerChannelNarrow, kMixModeMatrix, 1, 2, Read::Bus, fused},
        {"paired spread", P::PairedNarrow, kMixModeMatrix, 1, 2, Read::Bus, fused},
        {"unit step matrix", P::Unit, kMixModeMatrix, 1, 2, Read::Bus, fused},
        // Fold before the resampler: 1 x 1, then fma(g, r, 1) per channel,
        // or g r rounded and added on the paired path.
        {"fold", P::PerChannelWide, kMixModeMatrix, 2, 1, Read::Staged, fused},
        {"paired fold", P::PairedWide, kMixModeMatrix, 2, 2, Read::Staged, rounded},
        // The filter's output: y = fma(b0, u, s1) with b0 = g, u = r, s1 = 1.
        {"filter", P::PerChannelWide, kMixModeFilter, 1, 1, Read::Staged, fused},
        {"paired filter", P::PairedWide, kMixModeFilter, 2, 2, Read::Staged, fused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MixJob job(row.S, row.B, 16, MixSampleFamily::Float);
        for (auto& b : job.bus) b.assign(16, 1.0);
        std::vector<uint8_t> frame;
        if (row.mode & kMixModeMatrix) {
            // The spreads weigh source channel 0 by g; the folds take channel 0
            // (1.0) with weight 1 and channel 1 (r) with weight g.
            SetMatrix(job, row.S, row.B,
                      [&](int, int s) { return row.S == 1 || s == 1 ? g : 1.0; });
            if (row.S == 2) PutSample(frame, MixSampleFamily::Float, 0, 1.0);
            PutSample(frame, MixSampleFamily::Float, 0, r);
        } else {
            SetFilters(job, {g, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0});
            for (int32_t s = 0; s < row.S; ++s) PutSample(frame, MixSampleFamily::Float, 0, r);
        }
        std::unique_ptr<TestResampler> rs;
        if (row.path != P::Unit) {
            rs.reset(new TestResampler(IsPaired(row.path), row.B, 1, 1, 1));
            job.block.resampler = rs.get();
        }
        job.SetSourceBytes(frame.data(), 1);
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(MixSampleFamily::Float, row.path, row.mode), pos), 1);
        EXPECT_EQ(pos, 1);
        const int32_t channels = row.read == Read::Bus ? row.B : std::min(row.B, 2);
        for (int32_t c = 0; c < channels; ++c) {
            const double got = row.read == Read::Bus ? job.bus[c][0]
                               : IsPaired(row.path)  ? rs->pairedHolder->input.data()[0].v[c]
                                                     : rs->perChannel->inputs[c].data()[0];
            EXPECT_EQ(Bits(got), Bits(row.value)) << "channel " << c;
        }
    }
}

// Mode 1 at the unit step fuses the gained sample into the bus; resampled
// members round the gained sample when they stage it and add the resampled
// value: 10 x 0.1 - 1 is 2^-54 one way and 0 the other (with the float 0.1,
// 13421773 x 2^-27: 2^-26 and 0).
TEST(FamilyRules, GainIsFusedIntoTheBusOnlyAtTheUnitStep) {
    const double fused = ByBuild(0x1p-54, 0x1p-26);
    for (const P path : {P::Unit, P::PerChannelWide, P::PerChannelNarrow}) {
        const int32_t B = path == P::PerChannelNarrow ? 2 : 1;
        MixJob job(1, B, 16, MixSampleFamily::Double);
        job.params.gain[0] = static_cast<bus_sample_t>(0.1);
        for (auto& b : job.bus) b.assign(16, -1.0);
        std::unique_ptr<TestResampler> rs;
        if (path != P::Unit) {
            rs.reset(new TestResampler(false, B, 1, 1, 1));
            job.block.resampler = rs.get();
        }
        std::vector<uint8_t> frame;
        PutSample(frame, MixSampleFamily::Double, 0, 10.0);
        job.SetSourceBytes(frame.data(), 1);
        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(MixSampleFamily::Double, path, kMixModeGain), pos), 1);
        EXPECT_EQ(pos, 1);
        EXPECT_EQ(Bits(job.bus[0][0]), Bits(path == P::Unit ? fused : 0.0));
    }
}

// A layout and the path it runs on.
struct Layout {
    P path;
    int32_t S, B;
};

// Everything a mix of one stream leaves behind: bus samples of every pass,
// the kernel's counters after every call, filter states and staged input.
struct Trace {
    std::vector<double> bus;  // pass after pass, channel after channel
    std::vector<int64_t> counters;
    std::vector<double> state;
};

struct Drive {
    uint32_t mode;
    Layout layout;
    int32_t F, n, num, den, passes;
    std::vector<int16_t> stream;  // 16-bit samples, stored per family as their equals
    std::vector<double> reals;    // instead, when set: real samples (float and double only)
    std::vector<int32_t> sizes;
    std::vector<double> gains, weights, filters;  // weights B x S, filters 7 per channel
    bool stepJustOffOne = false;                  // through the selector, step 1 + 2^-44
};

// Mixes the stream pass after pass. Path Unit has the step exactly 1; any
// other path gets a test resampler of its kind (and the step 1 + 2^-44 with
// stepJustOffOne). With `selector` the calls go through SelectMixKernel,
// otherwise straight to the path's kernel.
Trace MixStream(const Drive& d, MixSampleFamily family, P path, bool selector) {
    const int32_t S = d.layout.S, B = d.layout.B;
    MixJob job(S, B, d.F, family);
    for (int32_t s = 0; s < S; ++s) job.params.gain[s] = d.gains[s];
    job.params.unity = (d.mode & kMixModeGain) ? 0 : 1;
    job.matrix->passThrough = 1;
    if (d.mode & kMixModeMatrix)
        SetMatrix(job, S, B, [&](int b, int s) { return d.weights[b * S + s]; });
    if (d.mode & kMixModeFilter) {
        job.AddFilters();
        for (int32_t s = 0; s < S; ++s) {
            const double* v = &d.filters[7 * s];
            auto* f = job.filters[s].get();
            f->b0 = v[0], f->b1 = v[1], f->b2 = v[2], f->f1 = v[3], f->f2 = v[4];
            f->s1 = v[5], f->s2 = v[6];
        }
    }
    std::unique_ptr<TestResampler> rs;
    if (path != P::Unit) {
        rs.reset(new TestResampler(IsPaired(path), B, d.n, d.num, d.den));
        job.block.resampler = rs.get();
    }
    if (path == P::Unit || !d.stepJustOffOne) {
        job.params.stepInteger = 1;
        job.params.stepFraction = 0;
    } else {
        job.params.stepInteger = 1;
        job.params.stepFraction = 1;
    }
    std::vector<uint8_t> bytes;
    if (d.reals.empty()) {
        for (int16_t v : d.stream) PutEquivalent(bytes, family, v);
    } else {
        for (double v : d.reals) PutSample(bytes, family, 0, v);
    }
    const size_t samples = d.reals.empty() ? d.stream.size() : d.reals.size();
    const size_t frameBytes = bytes.size() / (samples / S);
    const int32_t total = static_cast<int32_t>(samples / S);
    const MixKernelFn kernel = KernelOf(family, path, d.mode);
    Trace t;
    int32_t cursor = 0;
    size_t sizeAt = 0;
    for (int32_t p = 0; p < d.passes; ++p) {
        for (auto& b : job.bus) std::fill(b.begin(), b.end(), 0.25);
        int32_t pos = 0;
        for (int call = 0; call < 64; ++call) {
            const int32_t a = std::min(d.sizes[sizeAt++ % d.sizes.size()], total - cursor);
            job.SetSourceBytes(bytes.data() + cursor * frameBytes, a);
            const int32_t r = selector ? SelectMixKernel(&job.render, &job.params, &job.block, &pos)
                                       : job.Call(kernel, pos);
            t.counters.insert(t.counters.end(),
                              {r, pos, job.block.framesConsumed, job.block.framesLeft});
            if (rs != nullptr) {
                t.counters.insert(t.counters.end(),
                                  {rs->pendingInput, rs->outputFrames, rs->outputOffset});
            }
            cursor += job.block.framesConsumed;
            if (r == 0 || a == 0) break;
        }
        for (const auto& b : job.bus) t.bus.insert(t.bus.end(), b.begin(), b.end());
    }
    for (const auto& f : job.filters) t.state.insert(t.state.end(), {f->s1, f->s2});
    if (rs != nullptr && IsPaired(path)) {
        const Pair* in = rs->pairedHolder->input.data();
        for (int32_t j = 0; j < d.n; ++j) t.state.insert(t.state.end(), {in[j].v[0], in[j].v[1]});
    } else if (rs != nullptr) {
        for (int32_t b = 0; b < B; ++b) {
            const auto& in = rs->perChannel->inputs[b];
            t.state.insert(t.state.end(), in.data(), in.data() + d.n);
        }
    }
    return t;
}

// The kernel the selector picks for the drive's records, the step just off 1
// (with the layout's resampler) or exactly 1.
MixKernelFn SelectedKernel(const Drive& d, MixSampleFamily family, bool offOne) {
    MixJob job(d.layout.S, d.layout.B, d.F, family);
    job.params.unity = (d.mode & kMixModeGain) ? 0 : 1;
    job.params.stepInteger = 1;
    job.params.stepFraction = offOne ? 1 : 0;
    job.matrix->passThrough = (d.mode & kMixModeMatrix) ? 0 : 1;
    if (d.mode & kMixModeFilter) job.AddFilters();
    std::unique_ptr<TestResampler> rs(
        new TestResampler(IsPaired(d.layout.path), d.layout.B, 4, 1, 1));
    job.block.resampler = rs.get();
    return SelectedMixKernel(&job.render, &job.params, &job.block);
}

Drive MakeDrive(std::mt19937_64& rng, uint32_t mode, Layout layout, int32_t F, int32_t n,
                int32_t num, int32_t den, int32_t passes) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Drive d{mode, layout, F, n, num, den, passes, {}, {}, {}, {}, {}, {}};
    const int32_t S = layout.S, B = layout.B;
    const int32_t total = (passes + 2) * F * std::max(num, den);
    for (int32_t i = 0; i < total * S; ++i) {
        const uint64_t r = rng();
        d.stream.push_back(r % 13 == 0   ? int16_t(-32768)
                           : r % 17 == 0 ? int16_t(0)
                                         : static_cast<int16_t>(r >> 20));
    }
    for (int i = 0; i < 5; ++i) d.sizes.push_back(1 + static_cast<int32_t>(rng() % (3 * n)));
    for (int32_t s = 0; s < S; ++s) d.gains.push_back(1.7 * unit(rng));
    for (int32_t i = 0; i < B * S; ++i) d.weights.push_back(i % 7 == 3 ? 0.0 : unit(rng));
    for (int32_t s = 0; s < S; ++s) {
        const double f[7] = {0.3 + 0.1 * unit(rng), 0.4 * unit(rng),        0.2 * unit(rng),
                             0.9 + 0.2 * unit(rng), -0.4 + 0.1 * unit(rng), 0.01 * unit(rng),
                             0.01 * unit(rng)};
        d.filters.insert(d.filters.end(), f, f + 7);
    }
    return d;
}

const Layout kLayouts[] = {
    {P::PerChannelWide, 1, 1},   {P::PerChannelWide, 3, 3},   {P::PerChannelWide, 6, 4},
    {P::PerChannelNarrow, 1, 2}, {P::PerChannelNarrow, 2, 5}, {P::PairedWide, 2, 2},
    {P::PairedWide, 6, 2},       {P::PairedNarrow, 1, 2},     {P::PairedNarrow, 2, 3},
};

bool DirectFits(uint32_t mode, const Layout& l) {
    return (mode & kMixModeMatrix) != 0 || l.B >= l.S;
}

TEST(FamilyRules, EquivalentSamplesOfEveryFamilyGiveIdenticalResampledBuses) {
    std::mt19937_64 rng(0x5eed0019);
    int compared = 0;
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        for (size_t l = 0; l < std::size(kLayouts); ++l) {
            const Layout& layout = kLayouts[l];
            if (!DirectFits(mode, layout)) continue;
            const bool shortBlocks = (mode + l) % 2 == 0;
            const int32_t ratio[2][2] = {{3, 2}, {2, 3}};
            const auto& rt = ratio[(mode + l / 2) % 2];
            const Drive d = MakeDrive(rng, mode, layout, 16, shortBlocks ? 5 : 16, rt[0], rt[1], 3);
            const Trace base = MixStream(d, MixSampleFamily::Int16, layout.path, false);
            for (const MixSampleFamily family : kAllFamilies) {
                if (family == MixSampleFamily::Int16) continue;
                // The packed family's own filter rule for one channel.
                if (family == MixSampleFamily::Int24 && layout.S == 1 && (mode & kMixModeFilter))
                    continue;
                SCOPED_TRACE(std::string(FamilyName(family)) + " mode " + std::to_string(mode) +
                             " path " + std::to_string(static_cast<int>(layout.path)) + " S " +
                             std::to_string(layout.S) + " B " + std::to_string(layout.B));
                const Trace t = MixStream(d, family, layout.path, false);
                ASSERT_EQ(t.counters, base.counters);
                ASSERT_EQ(t.bus.size(), base.bus.size());
                // The float family's paired lanes from +0.0 (64-bit build), or
                // with +0.0 added to every later term of the gain modes
                // (32-bit build): equal up to the sign of zero.
                const bool zeroSign = family == MixSampleFamily::Float &&
                                      layout.path == P::PairedWide &&
                                      (kWideBuild ? mode >= 5 : mode == 5 || mode == 7);
                for (size_t i = 0; i < t.bus.size(); ++i) {
                    if (zeroSign) {
                        ASSERT_EQ(t.bus[i], base.bus[i]) << "bus value " << i;
                    } else {
                        ASSERT_EQ(Bits(t.bus[i]), Bits(base.bus[i])) << "bus value " << i;
                    }
                }
                ASSERT_EQ(t.state.size(), base.state.size());
                for (size_t i = 0; i < t.state.size(); ++i) {
                    if (zeroSign) {
                        ASSERT_EQ(t.state[i], base.state[i]) << "state " << i;
                    } else {
                        ASSERT_EQ(Bits(t.state[i]), Bits(base.state[i])) << "state " << i;
                    }
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 200);
}

// A double source is rounded to its nearest float before anything else in
// the 32-bit build, so doubles mix exactly as the floats they round to: same
// buses, counters, filter states and staged input (the float family's own
// paired lanes from +0.0 aside, which may differ in the sign of a zero).
TEST(FamilyRules, DoubleSourceMixesAsItsNearestFloatInTheFloatBuild) {
    if constexpr (kWideBuild) KESTROV_SKIP_NOT_IN_THIS_BUILD() << "a 64-bit bus keeps every double";
    std::mt19937_64 rng(0x5eed0021);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        for (size_t l = 0; l < std::size(kLayouts); ++l) {
            const Layout& layout = kLayouts[l];
            if (!DirectFits(mode, layout)) continue;
            SCOPED_TRACE("mode " + std::to_string(mode) + " path " +
                         std::to_string(static_cast<int>(layout.path)) + " S " +
                         std::to_string(layout.S) + " B " + std::to_string(layout.B));
            Drive d = MakeDrive(rng, mode, layout, 16, (mode + l) % 2 ? 16 : 5, 3, 2, 3);
            // Doubles between floats, ties among them, and signed zeros.
            for (size_t i = 0; i < d.stream.size(); ++i) {
                const double x = unit(rng);
                d.reals.push_back(i % 11 == 0  ? (i % 2 ? -0.0 : 0.0)
                                  : i % 7 == 0 ? 0.5 + 0x1p-25 * (1 + 2 * (i % 3))
                                               : x);
            }
            const Trace dbl = MixStream(d, MixSampleFamily::Double, layout.path, false);
            const Trace flt = MixStream(d, MixSampleFamily::Float, layout.path, false);
            ASSERT_EQ(dbl.counters, flt.counters);
            const bool zeroSign = layout.path == P::PairedWide && mode >= 5;
            ASSERT_EQ(dbl.bus.size(), flt.bus.size());
            for (size_t i = 0; i < dbl.bus.size(); ++i) {
                if (zeroSign) {
                    ASSERT_EQ(dbl.bus[i], flt.bus[i]) << "bus value " << i;
                } else {
                    ASSERT_EQ(Bits(dbl.bus[i]), Bits(flt.bus[i])) << "bus value " << i;
                }
            }
            ASSERT_EQ(dbl.state.size(), flt.state.size());
            for (size_t i = 0; i < dbl.state.size(); ++i) {
                if (zeroSign) {
                    ASSERT_EQ(dbl.state[i], flt.state[i]) << "state " << i;
                } else {
                    ASSERT_EQ(Bits(dbl.state[i]), Bits(flt.state[i])) << "state " << i;
                }
            }
        }
    }
}

// Mode 1 fuses the gain into the bus at the unit step only, and a wide
// source's matrix is summed before the resampler (a plain first product)
// where the unit step fuses every term into the bus: those members differ in
// the last bits. Every other member rounds as the unit step does.
bool RoundsLikeTheUnitStep(uint32_t mode, P path) {
    const bool wide = path == P::PerChannelWide || path == P::PairedWide;
    if (mode == kMixModeGain) return false;
    return !(wide && (mode & kMixModeMatrix));
}

TEST(FamilyRules, ResampledMembersAtRatioOneDeliverWhatTheUnitStepDelivers) {
    std::mt19937_64 rng(0x5eed0020);
    int differing[kMixModeCount] = {};
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        for (size_t l = 0; l < std::size(kLayouts); ++l) {
            const Layout& layout = kLayouts[l];
            if (!DirectFits(mode, layout)) continue;
            const int32_t n = (mode + l) % 2 == 0 ? 16 : 5;
            Drive d = MakeDrive(rng, mode, layout, 16, n, 1, 1, 4);
            d.stepJustOffOne = true;
            for (const MixSampleFamily family : kAllFamilies) {
                SCOPED_TRACE(std::string(FamilyName(family)) + " mode " + std::to_string(mode) +
                             " path " + std::to_string(static_cast<int>(layout.path)) + " S " +
                             std::to_string(layout.S) + " B " + std::to_string(layout.B));
                // The selector picks the unit step for step 1 and the layout's
                // resampled member for 1 + 2^-44.
                const Trace unit = MixStream(d, family, P::Unit, true);
                const Trace resampled = MixStream(d, family, layout.path, true);
                ASSERT_EQ(SelectedKernel(d, family, true), KernelOf(family, layout.path, mode));
                ASSERT_EQ(SelectedKernel(d, family, false), KernelOf(family, P::Unit, mode));
                ASSERT_EQ(unit.bus.size(), resampled.bus.size());
                const bool same = RoundsLikeTheUnitStep(mode, layout.path);
                bool differs = false;
                for (size_t i = 0; i < unit.bus.size(); ++i) {
                    if (same) {
                        ASSERT_EQ(Bits(unit.bus[i]), Bits(resampled.bus[i])) << "bus value " << i;
                    } else {
                        // The same frame at the same place: equal but for roundings.
                        const double tolerance =
                            (OVIX_SFX_BITS == 64 ? 1e-14 : 1e-5) * (1.0 + std::fabs(unit.bus[i]));
                        ASSERT_NEAR(unit.bus[i], resampled.bus[i], tolerance) << "bus value " << i;
                        differs |= Bits(unit.bus[i]) != Bits(resampled.bus[i]);
                    }
                }
                if (differs) ++differing[mode];
            }
        }
    }
    // The differing members really do round otherwise.
    EXPECT_GT(differing[kMixModeGain], 0);
    for (uint32_t mode = kMixModeMatrix; mode < kMixModeCount; ++mode)
        EXPECT_GT(differing[mode], 0) << "mode " << mode;
}

// A block length below 1 (a resampler whose input could not be sized) runs
// no whole block and stages no tail: every frame stays unconsumed, in every
// family and on every path.
TEST(FamilyRules, BlockLengthBelowOneLeavesEveryFrameUnconsumed) {
    for (const MixSampleFamily family : kAllFamilies) {
        for (const Layout& layout : kLayouts) {
            for (const int32_t blockFrames : {0, -1, -1000}) {
                SCOPED_TRACE(std::string(FamilyName(family)) + " path " +
                             std::to_string(static_cast<int>(layout.path)) + " block " +
                             std::to_string(blockFrames));
                MixJob job(layout.S, layout.B, 16, family);
                std::unique_ptr<TestResampler> rs(
                    new TestResampler(IsPaired(layout.path), layout.B, 4, 1, 1));
                rs->blockFrames = blockFrames;
                job.block.resampler = rs.get();
                std::vector<uint8_t> bytes;
                for (int32_t i = 0; i < 9 * layout.S; ++i) PutEquivalent(bytes, family, 1000);
                job.SetSourceBytes(bytes.data(), 9);
                int32_t pos = 3;
                EXPECT_EQ(job.Call(KernelOf(family, layout.path, 0), pos), 1);
                EXPECT_EQ(pos, 3);
                EXPECT_EQ(job.block.framesConsumed, 0);
                EXPECT_EQ(job.block.framesLeft, 9);
                EXPECT_EQ(rs->pendingInput, 0);
                EXPECT_TRUE(rs->runs.empty());
                for (const auto& b : job.bus)
                    for (double v : b) ASSERT_EQ(v, 0.0);
            }
        }
    }
}

}  // namespace
}  // namespace rsk_test
