// The equaliser cascade over float channel buffers (the 32-bit engine
// build's blocks): a double cascade on float samples, every step and the
// final narrowing rounded in the caller's rounding mode, and the one-band
// two-lane passes grouping the s1 update as fma(f1, y, fma(b1, x, s2)).
// Expected samples and states come from exact rational arithmetic in a
// test-time Python script that rounds each step itself.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "eq_test_support.h"
#include "filter/biquad.h"
#include "filter/eq_kernels/eq_fill.h"
#include "python_reference.h"

namespace ovix::OVIX_SFX_NS::filter {
namespace {

using ovix::sfx::filter::EqKernelSet;
using ovix::sfx::filter::EqKernelSetAvailable;
using ovix::sfx::filter::EqStateIndex;
using ovix::sfx::filter::EqualiserCascadeUsing;
using ovix::sfx::filter::LocateEqChannel;
using ovix::sfx::filter::SEqLanePosition;
using Section = ISoftwareFilter_BiQuadT<double>;
using filter_test::CacheState;
using filter_test::kBands;
using filter_test::KernelSets;

// Designed bands (peaking, shelves, low/high-pass) with some state, 60 per
// channel for 8 channels.
struct Bands : filter_test::DesignedBands {
    explicit Bands(uint32_t seed) : DesignedBands(filter_test::kShelfAndPassBands, seed) {}
};

struct FloatBlock {
    FloatBlock(uint32_t channels, int32_t frames, uint32_t seed) : data(channels) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (auto& ch : data) {
            ch.resize(static_cast<size_t>(frames));
            for (float& v : ch) v = d(rng);
        }
        for (auto& ch : data) pointers.push_back(ch.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Channels whose pass is a one-band two-lane one: channels 0 and 1 of one
// or two, channels 4 and 5 of five or six.
bool PairOneBand(uint32_t channels, uint32_t channel, uint32_t bands) {
    if (bands != 1) return false;
    if (channels <= 2) return true;
    return (channels == 5 || channels == 6) && channel >= 4;
}

struct ExactCase {
    uint32_t channels, bands;
    bool towardZero, flipGrouping;  // flip: the other s1 grouping everywhere
    FloatBlock input;
    std::vector<std::vector<float>> y;
    std::vector<double> states;  // channel-major, band, (s1, s2)
};

// Fills y and states of every case from the exact model (one script run).
bool RunExact(const Bands& set, std::vector<ExactCase>& cases, std::string& error) {
    using filter_test::Put;
    std::vector<uint8_t> req;
    Put(req, static_cast<int32_t>(cases.size()));
    for (const ExactCase& e : cases) {
        Put(req, static_cast<int32_t>(e.channels));
        Put(req, static_cast<int32_t>(e.bands));
        Put(req, static_cast<int32_t>(e.input.data[0].size()));
        Put(req, static_cast<int32_t>(e.towardZero ? 1 : 0));
        for (uint32_t c = 0; c < e.channels; ++c)
            Put(req, static_cast<int32_t>(PairOneBand(e.channels, c, e.bands) != e.flipGrouping));
        for (uint32_t c = 0; c < e.channels; ++c)
            for (uint32_t k = 1; k <= e.bands; ++k) {
                const Section& s = set.at(c, k);
                for (double v : {s.b0, s.b1, s.b2, s.f1, s.f2}) Put(req, v);
            }
        for (uint32_t c = 0; c < e.channels; ++c)
            for (uint32_t k = 1; k <= e.bands; ++k) {
                Put(req, set.at(c, k).s1);
                Put(req, set.at(c, k).s2);
            }
        for (uint32_t c = 0; c < e.channels; ++c)
            for (float v : e.input.data[c]) Put(req, v);
    }
    std::vector<uint8_t> reply;
    if (!filter_test::RunFilterReference("exact", req, reply, error)) return false;
    size_t pos = 0;
    for (ExactCase& e : cases) {
        e.y.clear();
        for (uint32_t c = 0; c < e.channels; ++c)
            e.y.push_back(filter_test::Take<float>(reply, pos, e.input.data[c].size()));
        e.states = filter_test::Take<double>(reply, pos, size_t{e.channels} * e.bands * 2);
    }
    return pos == reply.size();
}

// Runs the float cascade under a rounding mode, restoring the mode after.
void RunFloat(EqKernelSet set, VFloatCache& cache, uint32_t bands, uint32_t channels,
              float* const* block, int32_t frames, bool towardZero) {
    const int saved = std::fegetround();
    std::fesetround(towardZero ? FE_TOWARDZERO : FE_TONEAREST);
    EqualiserCascadeUsing(set, cache, bands, channels, block, frames);
    std::fesetround(saved);
}

// A copy of the case's input with pointers of its own.
FloatBlock Copy(const FloatBlock& in) {
    FloatBlock block = in;
    block.pointers.clear();
    for (auto& ch : block.data) block.pointers.push_back(ch.data());
    return block;
}

TEST(EqualiserFloatCascade, MatchesExactRoundingInBothModes) {
    // Shapes at the edges of the grouping rule and of the kernel forms.
    struct Shape {
        uint32_t channels, bands;
    };
    const Shape kShapes[] = {
        {1, 1}, {2, 1}, {3, 1},  {4, 1}, {5, 1},  {6, 1}, {7, 1},
        {8, 1}, {1, 2}, {2, 16}, {4, 9}, {6, 15}, {8, 60}};  // (channels, bands)
    constexpr int32_t kFrames = 12;
    Bands set(23);
    std::vector<ExactCase> cases;
    for (const Shape& shape : kShapes)
        for (bool towardZero : {true, false}) {
            // The long cascade once, toward zero (the host's mode).
            if (shape.bands == 60 && !towardZero) continue;
            cases.push_back(
                {shape.channels,
                 shape.bands,
                 towardZero,
                 false,
                 FloatBlock(shape.channels, kFrames, 100 + shape.channels + shape.bands),
                 {},
                 {}});
        }
    std::string error;
    ASSERT_TRUE(RunExact(set, cases, error)) << error;
    for (const ExactCase& e : cases) {
        SCOPED_TRACE(testing::Message() << e.channels << " channels, " << e.bands
                                        << " bands, toward zero " << e.towardZero);
        for (EqKernelSet kernels : KernelSets()) {
            VFloatCache cache;
            ASSERT_TRUE(FillEqualiserCache(cache, e.bands, set.table(), e.channels));
            FloatBlock block = Copy(e.input);
            RunFloat(kernels, cache, e.bands, e.channels, block.pointers.data(), kFrames,
                     e.towardZero);
            for (uint32_t c = 0; c < e.channels; ++c) {
                EXPECT_EQ(0,
                          std::memcmp(block.data[c].data(), e.y[c].data(), sizeof(float) * kFrames))
                    << "channel " << c;
                for (uint32_t k = 1; k <= e.bands; ++k)
                    for (uint32_t w = 0; w < 2; ++w)
                        EXPECT_EQ(CacheState(cache, e.channels, c, k, w),
                                  e.states[(size_t{c} * e.bands + (k - 1)) * 2 + w])
                            << "channel " << c << " band " << k;
            }
        }
    }
}

TEST(EqualiserFloatCascade, OneBandGroupingIsVisibleInTheStates) {
    // The exact model with the other grouping disagrees with the kernels on
    // the final states of a one-band pass of each kind, so the test above
    // pins the rule.
    Bands set(23);
    constexpr int32_t kFrames = 64;
    std::vector<ExactCase> cases;
    for (uint32_t channels : {2u, 4u, 6u})
        cases.push_back(
            {channels, 1, true, true, FloatBlock(channels, kFrames, 300 + channels), {}, {}});
    std::string error;
    ASSERT_TRUE(RunExact(set, cases, error)) << error;
    for (const ExactCase& e : cases) {
        SCOPED_TRACE(e.channels);
        VFloatCache cache;
        ASSERT_TRUE(FillEqualiserCache(cache, 1, set.table(), e.channels));
        FloatBlock block = Copy(e.input);
        RunFloat(EqKernelSet::kPortable, cache, 1, e.channels, block.pointers.data(), kFrames,
                 true);
        bool pairDiffers = false, quadDiffers = false;
        for (uint32_t c = 0; c < e.channels; ++c) {
            const bool differs = CacheState(cache, e.channels, c, 1, 0) != e.states[size_t{c} * 2];
            (PairOneBand(e.channels, c, 1) ? pairDiffers : quadDiffers) |= differs;
        }
        if (e.channels != 4) {
            EXPECT_TRUE(pairDiffers);
        }
        if (e.channels != 2) {
            EXPECT_TRUE(quadDiffers);
        }
    }
}

TEST(EqualiserFloatCascade, SplitBlocksAndEmptyCallsKeepTheStream) {
    Bands set(5);
    for (uint32_t channels : {1u, 5u, 7u}) {
        SCOPED_TRACE(channels);
        constexpr int32_t kFrames = 96;
        VFloatCache whole, split;
        ASSERT_TRUE(FillEqualiserCache(whole, 7, set.table(), channels));
        ASSERT_TRUE(FillEqualiserCache(split, 7, set.table(), channels));
        FloatBlock a(channels, kFrames, 9), b(channels, kFrames, 9);
        RunFloat(EqKernelSet::kPortable, whole, 7, channels, a.pointers.data(), kFrames, true);
        RunFloat(EqKernelSet::kPortable, split, 7, channels, b.pointers.data(), 0, true);
        RunFloat(EqKernelSet::kPortable, split, 7, channels, b.pointers.data(), 37, true);
        std::vector<float*> rest;
        for (float* p : b.pointers) rest.push_back(p + 37);
        RunFloat(EqKernelSet::kPortable, split, 7, channels, rest.data(), -3, true);
        RunFloat(EqKernelSet::kPortable, split, 7, channels, rest.data(), kFrames - 37, true);
        for (uint32_t c = 0; c < channels; ++c)
            EXPECT_EQ(0, std::memcmp(a.data[c].data(), b.data[c].data(), sizeof(float) * kFrames));
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 1; k <= 7; ++k)
                EXPECT_EQ(CacheState(whole, channels, c, k, 0),
                          CacheState(split, channels, c, k, 0));
    }
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS::filter

namespace ovix::OVIX_SFX_NS::filter {
namespace {

// The pass-through band: ready as (1, 0, 0, 0, 0), transparent on float
// samples with zero state, leftover states added to the next two frames; a
// copy of another band keeps its own design terms and state, and a design
// puts the identity back over the copied coefficients.
TEST(EqualiserFloatCascade, PassThroughBand) {
    auto pass = std::make_unique<CSoftwareFilter_PassT<double>>();
    EXPECT_EQ(pass->changed, 1);
    EXPECT_EQ(pass->setup.type, 0);
    EXPECT_EQ(pass->setup.widthForm, 3);
    EXPECT_EQ(pass->setup.width, 0.000001f);
    EXPECT_EQ(pass->sampleRate, 0.0);
    EXPECT_EQ(pass->kind, 14);
    pass->Update();  // rate 0: a non-finite design record, ignored
    EXPECT_EQ(pass->changed, 0);
    const double want[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    const double got[5] = {pass->b0, pass->b1, pass->b2, pass->f1, pass->f2};
    EXPECT_EQ(0, std::memcmp(want, got, sizeof want));

    std::vector<Section*> table(8 * kBands, pass.get());
    VFloatCache cache;
    for (uint32_t channels : {1u, 3u, 7u}) {
        ASSERT_TRUE(FillEqualiserCache(cache, 1, table.data(), channels));
        FloatBlock block(channels, 64, 4), copy = Copy(block);
        RunFloat(EqKernelSet::kPortable, cache, 1, channels, block.pointers.data(), 64, true);
        for (uint32_t c = 0; c < channels; ++c)
            EXPECT_EQ(0,
                      std::memcmp(block.data[c].data(), copy.data[c].data(), 64 * sizeof(float)));
    }

    // Leftover state: s1 lands on frame 0, s2 on frame 1, then nothing.
    pass->s1 = 0.25;
    pass->s2 = -0.5;
    ASSERT_TRUE(FillEqualiserCache(cache, 1, table.data(), 1));
    float x[4] = {0.125f, 0.375f, -0.75f, 0.5f};
    float* ptr[1] = {x};
    RunFloat(EqKernelSet::kPortable, cache, 1, 1, ptr, 4, true);
    EXPECT_EQ(x[0], 0.375f);
    EXPECT_EQ(x[1], -0.125f);
    EXPECT_EQ(x[2], -0.75f);
    EXPECT_EQ(x[3], 0.5f);

    // A copy takes the other band's set-up and coefficients only.
    auto peak = std::unique_ptr<Section>(CreateBiQuadFilter(11));
    peak->setup = {11, 1000.0f, 0, 1.5f, 6.0f};
    peak->sampleRate = 48000;
    peak->changed = 1;
    peak->Update();
    const SBiQuadTerms terms = pass->terms;
    pass->CopyFrom(*peak);
    EXPECT_EQ(pass->b0, peak->b0);
    EXPECT_EQ(pass->f2, peak->f2);
    EXPECT_EQ(pass->setup.frequency, 1000.0f);
    EXPECT_EQ(pass->kind, peak->kind);
    EXPECT_EQ(pass->s1, 0.25);
    EXPECT_EQ(pass->s2, -0.5);
    EXPECT_EQ(0, std::memcmp(&terms, &pass->terms, sizeof terms));
    pass->ComputeCoefficients(SBiQuadDesign{});
    const double again[5] = {pass->b0, pass->b1, pass->b2, pass->f1, pass->f2};
    EXPECT_EQ(0, std::memcmp(want, again, sizeof want));
    EXPECT_EQ(pass->setup.frequency, 1000.0f);
    EXPECT_EQ(pass->setup.gain, 6.0f);
    EXPECT_EQ(pass->kind, peak->kind);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS::filter
