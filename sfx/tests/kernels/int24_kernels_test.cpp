// Packed 24-bit resampling kernels against their 16-bit twins: the samples
// 256 t give bit-identical buses, resampler inputs and counters, frames
// consumed and left, positions and results, call after call and pass after
// pass (the rule that every packed 24-bit kernel keeps). A one-channel source
// with a filter is the exception: its first filter state fuses s2 in, which
// family_rules_test.cpp checks on exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/mix_select.h"
#include "kernels_test_util.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using kernels_test::MixRig;

// One side of a comparison: a rig converting 44100 to 48000 and the resampler it uses, which this
// struct owns and destroys. The rig's block points at the rig's own source and matrix, so a Twin
// has to stay where it was built; the test hands it around by pointer.
struct Twin {
    MixRig rig;
    IResampler* resampler;
    std::vector<uint8_t> data;

    Twin(uint16_t bits, uint32_t S, uint32_t B, int32_t F) : rig(kSampleKindSigned, bits, S, B, F) {
        rig.source.sampleRate = 44100;
        rig.render.format.sampleRate = 48000;
        resampler = CreateSoundResampler(1);
    }
    ~Twin() {
        if (resampler != nullptr) resampler->Destroy();
    }
    // Unchecked downcast, valid only while the factory's object really is a CResampleCoreR8BT; the
    // test asserts a non-null resampler before using it.
    CResampleCoreR8BT* Core() { return static_cast<CResampleCoreR8BT*>(resampler); }
};

TEST(Int24Kernels, ResamplingKernelsMatchTheirSixteenBitTwinsBitForBit) {
    // A block of 50 input frames makes about 50 / 0.91875 = 54 output frames, fewer than 64, so a
    // pass needs a second block and the kernels also start at a nonzero position.
    const int32_t F = 64;
    using Pairs = std::vector<std::array<uint32_t, 2>>;
    const Pairs kDirectPairs = {{1, 1}, {1, 2}, {2, 6}, {2, 2}};
    // {6, 2}, with more source than bus channels, runs only in the matrix modes.
    const Pairs kMatrixPairs = {{1, 1}, {2, 6}, {1, 2}, {2, 2}, {6, 2}};
    // One fixed-seed generator serves the cases in turn, so a run repeats, but adding a mode or
    // pair shifts the values drawn for the cases after it.
    std::mt19937_64 rng(0x5eed0024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        const auto& pairs = (mode & kMixModeMatrix) ? kMatrixPairs : kDirectPairs;
        for (const auto& pair : pairs) {
            const uint32_t S = pair[0], B = pair[1];
            if (S == 1 && (mode & kMixModeFilter)) continue;  // the fused mono filter state
            const std::string label = "mode " + std::to_string(mode) + " S " + std::to_string(S) +
                                      " B " + std::to_string(B);
            Twin a(16, S, B, F), b(24, S, B, F);
            ASSERT_NE(a.resampler, nullptr);
            ASSERT_NE(b.resampler, nullptr);
            std::vector<double> gains, matrix, filters;
            for (uint32_t s = 0; s < S; ++s) gains.push_back(unit(rng) * 1.5);
            for (uint32_t i = 0; i < S * B; ++i) matrix.push_back(unit(rng));
            for (uint32_t s = 0; s < S; ++s) {
                // In the order SetMode reads: b0 b1 b2 c1 c2 s1 s2. Both states start at zero, and
                // only b1 differs between channels.
                const double f[7] = {0.3, 0.2 * unit(rng), 0.1, 0.9, -0.3, 0.0, 0.0};
                filters.insert(filters.end(), f, f + 7);
            }
            const int32_t total = 6000;
            std::vector<int16_t> samples(static_cast<size_t>(total) * S);
            for (auto& v : samples) v = static_cast<int16_t>(rng());
            // The lowest 16-bit sample becomes -8388608, the lowest 24-bit one, so the sign edge
            // is covered in each case.
            samples[0] = -32768;
            for (int16_t v : samples) {
                kernels_test::PutLE(a.data, static_cast<uint16_t>(v), 2);
                // Widening to a signed type before the product keeps the sign: -2 becomes -512,
                // stored as 00 FE FF beside the 16-bit FE FF.
                kernels_test::PutLE(b.data, static_cast<uint64_t>(static_cast<int64_t>(v) * 256),
                                    3);
            }
            const double ratio = 44100.0 / 48000.0;
            for (Twin* t : {&a, &b}) {
                t->rig.SetMode(mode, gains, matrix, filters);
                t->resampler->Setup(&t->rig.render.format, &t->rig.source, F, ratio);
                // The integer step is 0 here, so the result is false; a unit step would pick
                // kernels that do not resample.
                ASSERT_FALSE(ComputeMixStep(ratio, &t->rig.params));
                t->rig.block.resampler = t->resampler;
            }
            // Two refused formats would both return 0 and compare equal below, so a kernel is
            // required first.
            EXPECT_EQ(SelectedMixKernel(&a.rig.render, &a.rig.params, &a.rig.block) != nullptr,
                      true);

            // Blocks of 50 frames (less at the end); a full bus starts the next pass.
            int32_t offset = 0, position = 0, calls = 0;
            bool heard = false;  // the twins must agree on something, not on silence
            // The call limit ends the loop if offset stops advancing; about 200 calls are
            // expected.
            while (offset < total && calls < 1000) {
                ++calls;
                const int32_t frames = std::min(50, total - offset);
                a.rig.block.data = a.data.data() + static_cast<size_t>(offset) * S * 2;
                b.rig.block.data = b.data.data() + static_cast<size_t>(offset) * S * 3;
                a.rig.block.frames = b.rig.block.frames = frames;
                int32_t pa = position, pb = position;
                const int32_t ra = SelectMixKernel(&a.rig.render, &a.rig.params, &a.rig.block, &pa);
                const int32_t rb = SelectMixKernel(&b.rig.render, &b.rig.params, &b.rig.block, &pb);
                ASSERT_EQ(ra, rb) << label;
                ASSERT_EQ(pa, pb) << label;
                ASSERT_EQ(a.rig.block.framesConsumed, b.rig.block.framesConsumed) << label;
                ASSERT_EQ(a.rig.block.framesLeft, b.rig.block.framesLeft) << label;
                // Checked before the input comparison below, which uses a's count as the length
                // for both twins.
                ASSERT_EQ(a.Core()->pendingInput, b.Core()->pendingInput) << label;
                ASSERT_EQ(a.Core()->outputFrames, b.Core()->outputFrames) << label;
                ASSERT_EQ(a.Core()->outputOffset, b.Core()->outputOffset) << label;
                const uint32_t busChannels = std::max(S, B);
                for (uint32_t c = 0; c < busChannels; ++c) {
                    for (int32_t f = 0; f < F; ++f) {
                        heard |= a.rig.Bus(c)[f] != 0.0;
                        // Comparing bits tells -0.0 from 0.0 and lets equal NaNs match.
                        ASSERT_EQ(std::bit_cast<kernels_test::bus_bits_t>(a.rig.Bus(c)[f]),
                                  std::bit_cast<kernels_test::bus_bits_t>(b.rig.Bus(c)[f]))
                            << label << " channel " << c << " frame " << f;
                    }
                }
                if (a.Core()->perChannel != nullptr) {
                    for (uint32_t c = 0; c < S && c < 8; ++c) {
                        const auto& ia = a.Core()->perChannel->inputs[c];
                        const auto& ib = b.Core()->perChannel->inputs[c];
                        if (ia.data() == nullptr || ib.data() == nullptr) continue;
                        ASSERT_EQ(0, std::memcmp(ia.data(), ib.data(),
                                                 sizeof(*ia.data()) * a.Core()->pendingInput))
                            << label << " resampler input " << c;
                    }
                }
                const int32_t used = a.rig.block.framesConsumed;
                // A return of 1 with no consumed count is taken as the whole block used; otherwise
                // offset would stand still.
                offset += used == 0 && ra == 1 ? frames : used;
                // A return of 1 leaves room in the bus, so the next block continues at pa.
                position = ra == 1 ? pa : 0;
            }
            EXPECT_GE(offset, total) << label;
            EXPECT_TRUE(heard) << label;
        }
    }
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
