// Frame accounting of the resampling kernels on worked cases (held output,
// pending input, whole blocks and tails), the per-channel output step, and
// two sounds run end to end through the engine's own resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernels/resampled_kernel_impl.h"
#include "resampled_test_support.h"

namespace rsk_test {
namespace {

// Output a resampler still holds on entry to a call: its length, how many of its frames earlier
// calls already added to the bus, and how many channels the run that made it covered. The zero
// defaults mean nothing is held.
struct Held {
    int32_t frames = 0, offset = 0, processed = 0;
};

// One call of a kernel: the state before it and the counters expected after it. An input run of k
// frames gives k * num / den output frames, rounded down, so 5 pending frames at 3/2 give 7. A
// result of 1 means the bus block still has room and position is the next free frame; a result of
// 0 means the block is full, and position goes back to 0 for the next one.
struct FrameCase {
    const char* name;
    MixKernelPath path;
    int32_t S, B, F, n, num, den;
    int32_t pos, available;
    Held held;
    // Input frames staged by an earlier call but not yet resampled. They are run on their own,
    // before new source frames are staged: 2 pending at 3/2 give the run {2, 2} even with 5 source
    // frames at hand.
    int32_t pendingInput;
    // Expected.
    int32_t result, position, consumed, left, pendingAfter, outputFrames, outputOffset;
    // One entry for each run of the resampler, in order: channels processed, then input frames.
    std::vector<std::pair<int32_t, int32_t>> runs;
    // Bus frame heldAt + k carries held frame heldFrom + k for k below heldCount. A count of 0
    // expects a silent bus, as when held output was dropped.
    int32_t heldAt, heldFrom, heldCount;  // held frames expected in the bus
};

// Held samples start from one half so that frame 0 of channel 0 differs from silence; from a base
// of 0 a lost first frame would go unnoticed. The sums built on it are exact in 32-bit floats too.
constexpr double kHeldBase = 0.5;

class FrameAccounting : public ::testing::TestWithParam<FrameCase> {};

// Every case runs for the five sample families: the accounting, the held
// output (dropped when it lacks channels, whatever the family) and the runs
// do not depend on how a sample is stored.
TEST_P(FrameAccounting, CountersPositionRunsAndHeldOutput) {
    const FrameCase& c = GetParam();
    const bool paired =
        c.path == MixKernelPath::PairedWide || c.path == MixKernelPath::PairedNarrow;
    const bool wide =
        c.path == MixKernelPath::PerChannelWide || c.path == MixKernelPath::PairedWide;
    for (const MixSampleFamily family : kAllFamilies) {
        SCOPED_TRACE(FamilyName(family));
        // Job and resampler are rebuilt for each family, because a call changes the counters, the
        // held output and the bus.
        MixJob job(c.S, c.B, c.F, family);
        std::unique_ptr<TestResampler> rs(new TestResampler(paired, c.B, c.n, c.num, c.den));
        // A held length above 0 is set up even when its offset has reached the end:
        // SpentHeldResultIsCleared enters with 8 frames at offset 8 and expects both counters back
        // at 0.
        if (c.held.frames > 0)
            rs->HoldOutput(c.held.frames, c.held.offset, c.held.processed, kHeldBase);
        rs->pendingInput = c.pendingInput;
        job.block.resampler = rs.get();
        // Eight bytes a sample leave room for samples of up to 64 bits, and zero bytes decode to 0
        // in integer and floating-point formats alike, so one buffer serves each family.
        const std::vector<uint8_t> zeros(static_cast<size_t>(c.available) * c.S * 8, 0);
        job.SetSourceBytes(zeros.data(), c.available);
        int32_t pos = c.pos;
        // Mode 0 sets neither gain, filter nor matrix, so the job needs no gains or weights and
        // held samples reach the bus unscaled.
        EXPECT_EQ(job.Call(KernelOf(family, c.path, 0), pos), c.result);
        EXPECT_EQ(pos, c.position);
        EXPECT_EQ(job.block.framesConsumed, c.consumed);
        EXPECT_EQ(job.block.framesLeft, c.left);
        EXPECT_EQ(rs->pendingInput, c.pendingAfter);
        EXPECT_EQ(rs->outputFrames, c.outputFrames);
        EXPECT_EQ(rs->outputOffset, c.outputOffset);
        EXPECT_EQ(rs->runs, c.runs);
        // Every other sample stays 0: the source and the staged input are silent.
        for (int32_t b = 0; b < c.B; ++b) {
            for (int32_t i = 0; i < c.F; ++i) {
                double want = 0.0;
                // Distance of bus frame i from the first held frame. Frames before heldAt give a
                // negative k and expect silence.
                const int32_t k = i - c.heldAt;
                // Which bus channels receive held output: a wide paired kernel feeds the two lanes
                // to bus channels 0 and 1, a wide per-channel kernel feeds every bus channel, and
                // without the matrix a narrow kernel feeds bus channels below S, leaving the
                // others silent.
                const bool carries = paired ? (wide ? b < 2 : b < c.S) : (wide || b < c.S);
                if (k >= 0 && k < c.heldCount && carries) {
                    const int32_t src = paired ? 0 : (wide ? b : b);
                    const int32_t lane = paired ? (b & 1) : 0;
                    // The pattern HoldOutput wrote: channels lie 100 apart, lanes 1000 apart, and
                    // frames count up by 1. In HeldLargerThanRoom, bus channel 1 at frame 4
                    // expects 0.5 + 100 + 2 = 102.5, so a wrong channel or offset shows in the
                    // value.
                    want = paired ? kHeldBase + 1000 * lane + c.heldFrom + k
                                  : kHeldBase + 100 * src + c.heldFrom + k;
                }
                ASSERT_EQ(job.bus[b][i], want) << "bus " << b << " frame " << i;
            }
        }
    }
}

using P = MixKernelPath;
// In WorkedCall, 150 source frames in blocks of 64 at 1/2 make two runs that add 32 frames each,
// and 22 frames wait as pending input. In BusFullInSecondOfThreeBlocks the second run has room for
// 2 of its 4 frames, so the offset stops at 2 and 4 source frames stay unread. Held output that
// ends exactly at the block end is cleared at once, but a fresh run that does so stays recorded as
// 8 frames at offset 8 until the next call clears it. A bus already full on entry still lets one
// source block be staged and run.
const FrameCase kFrameCases[] = {
    // name, path, S, B, F, n, num, den, pos, A, held, pending,
    //   result, position, consumed, left, pending after, H, O, runs, held at/from/count
    {"TwoBlocksThenTail",
     P::PerChannelWide,
     1,
     1,
     64,
     3,
     1,
     1,
     0,
     7,
     {},
     0,
     1,
     6,
     7,
     0,
     1,
     0,
     0,
     {{1, 3}, {1, 3}},
     0,
     0,
     0},
    {"ShortBlockOnlyStaged",
     P::PairedWide,
     2,
     2,
     64,
     3,
     1,
     1,
     5,
     2,
     {},
     0,
     1,
     5,
     2,
     0,
     2,
     0,
     0,
     {},
     0,
     0,
     0},
    {"NoFramesNoWork",
     P::PerChannelNarrow,
     1,
     2,
     20,
     8,
     1,
     1,
     4,
     0,
     {},
     0,
     1,
     4,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     0,
     0},
    {"HeldLargerThanRoom",
     P::PerChannelWide,
     3,
     3,
     9,
     9,
     1,
     1,
     4,
     10,
     {9, 2, 3},
     0,
     0,
     0,
     0,
     10,
     0,
     9,
     7,
     {},
     4,
     2,
     5},
    {"HeldExactlyFillsRoom",
     P::PerChannelWide,
     3,
     3,
     9,
     9,
     1,
     1,
     4,
     10,
     {7, 2, 3},
     0,
     0,
     0,
     0,
     10,
     0,
     0,
     0,
     {},
     4,
     2,
     5},
    {"PendingInputOutputFillsBus",
     P::PairedWide,
     2,
     2,
     8,
     8,
     3,
     2,
     6,
     5,
     {},
     2,
     0,
     0,
     0,
     5,
     0,
     3,
     2,
     {{2, 2}},
     0,
     0,
     0},
    {"RunEndsExactlyAtBlockEnd",
     P::PerChannelWide,
     2,
     2,
     8,
     8,
     1,
     1,
     0,
     8,
     {},
     0,
     0,
     0,
     8,
     0,
     0,
     8,
     8,
     {{2, 8}},
     0,
     0,
     0},
    {"SpentHeldResultIsCleared",
     P::PerChannelWide,
     2,
     2,
     8,
     8,
     1,
     1,
     0,
     0,
     {8, 8, 2},
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     0,
     0},
    {"BusFullInSecondOfThreeBlocks",
     P::PerChannelWide,
     1,
     1,
     6,
     4,
     1,
     1,
     0,
     12,
     {},
     0,
     0,
     0,
     8,
     4,
     0,
     4,
     2,
     {{1, 4}, {1, 4}},
     0,
     0,
     0},
    {"WorkedDrainFirstCall",
     P::PairedWide,
     2,
     2,
     100,
     100,
     1,
     1,
     90,
     40,
     {30, 5, 2},
     0,
     0,
     0,
     0,
     40,
     0,
     30,
     15,
     {},
     90,
     5,
     10},
    {"WorkedDrainSecondCall",
     P::PairedWide,
     2,
     2,
     100,
     100,
     1,
     1,
     0,
     0,
     {30, 15, 2},
     0,
     1,
     15,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     15,
     15},
    {"WorkedCall",
     P::PerChannelWide,
     1,
     1,
     512,
     64,
     1,
     2,
     0,
     150,
     {},
     0,
     1,
     64,
     150,
     0,
     22,
     0,
     0,
     {{1, 64}, {1, 64}},
     0,
     0,
     0},
    {"NoFramesWithHeldAndPending",
     P::PerChannelNarrow,
     2,
     3,
     20,
     8,
     3,
     2,
     3,
     0,
     {4, 0, 2},
     5,
     1,
     14,
     0,
     0,
     0,
     0,
     0,
     {{2, 5}},
     3,
     0,
     4},
    {"NarrowDropsHeldOfFewerChannels",
     P::PerChannelNarrow,
     2,
     4,
     20,
     8,
     1,
     1,
     3,
     0,
     {6, 1, 1},
     0,
     1,
     3,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     0,
     0},
    {"WideKeepsHeldOfItsChannels",
     P::PerChannelWide,
     2,
     2,
     20,
     8,
     1,
     1,
     3,
     0,
     {6, 1, 2},
     0,
     1,
     8,
     0,
     0,
     0,
     0,
     0,
     {},
     3,
     1,
     5},
    {"WideDropsHeldOfFewerChannels",
     P::PerChannelWide,
     3,
     3,
     20,
     8,
     1,
     1,
     3,
     0,
     {6, 1, 2},
     0,
     1,
     3,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     0,
     0},
    {"PairedNarrowHeldFillsBus",
     P::PairedNarrow,
     2,
     3,
     5,
     8,
     1,
     1,
     1,
     9,
     {6, 1, 2},
     0,
     0,
     0,
     0,
     9,
     0,
     6,
     5,
     {},
     1,
     1,
     4},
    {"PairedNarrowHeldThenFlush",
     P::PairedNarrow,
     1,
     2,
     7,
     8,
     1,
     1,
     0,
     0,
     {5, 2, 1},
     0,
     1,
     3,
     0,
     0,
     0,
     0,
     0,
     {},
     0,
     2,
     3},
    {"TwoBlocksAndThreeTailFrames",
     P::PerChannelNarrow,
     2,
     4,
     512,
     40,
     1,
     1,
     0,
     83,
     {},
     0,
     1,
     80,
     83,
     0,
     3,
     0,
     0,
     {{2, 40}, {2, 40}},
     0,
     0,
     0},
    {"FullOnEntryStillRunsABlock",
     P::PerChannelWide,
     1,
     1,
     16,
     4,
     1,
     1,
     16,
     6,
     {},
     0,
     0,
     0,
     4,
     2,
     0,
     4,
     0,
     {{1, 4}},
     0,
     0,
     0},
    {"FullOnEntryShortSourceStaged",
     P::PairedWide,
     2,
     2,
     16,
     4,
     1,
     1,
     16,
     3,
     {},
     0,
     0,
     0,
     3,
     0,
     3,
     0,
     0,
     {},
     0,
     0,
     0},
    {"NoBlockLengthConsumesNothing",
     P::PerChannelWide,
     1,
     1,
     16,
     0,
     1,
     1,
     2,
     6,
     {},
     0,
     1,
     2,
     0,
     6,
     0,
     0,
     0,
     {},
     0,
     0,
     0},
};

// The case name becomes part of the test name, so each must be unique and made of letters, digits
// and underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(ResampledKernels, FrameAccounting, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the output step directly, without a kernel, to pin down its two separate offsets, one into
// the bus and one into the resampler's output.
TEST(ResampledKernels, AccumulateAddsEveryFrameOfEveryChannel) {
    std::unique_ptr<TestResampler> rs(new TestResampler(false, 3, 16, 1, 1));
    std::vector<ResampleSample> out[3];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 20; ++i)
            out[c].push_back(static_cast<ResampleSample>(0.25 * (c + 1) + i));
        // The pointer is taken after the vector has stopped growing, since push_back may move its
        // storage. The samples stay owned by the local vector.
        rs->perChannel->outputs[c] = out[c].data();
    }
    std::vector<bus_sample_t> bus[3];
    bus_sample_t* buffers[3];
    for (int c = 0; c < 3; ++c) {
        // The bus starts at 1 rather than 0, so overwriting a sample instead of adding to it would
        // be caught.
        bus[c].assign(16, 1.0);
        buffers[c] = bus[c].data();
    }
    // Three channels, from bus frame 2, from output frame 5, 13 frames: bus frames 2 to 14 take
    // output frames 5 to 17. The next two calls, with no channels and with no frames, must leave
    // the bus as it is.
    MixKernelAccumulate(rs->perChannel, buffers, 3, 2, 5, 13);
    MixKernelAccumulate(rs->perChannel, buffers, 0, 0, 0, 16);
    MixKernelAccumulate(rs->perChannel, buffers, 3, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 16; ++i) {
            const bool added = i >= 2 && i < 15;
            EXPECT_EQ(bus[c][i], added ? 1.0 + out[c][i - 2 + 5] : 1.0) << c << " " << i;
        }
    }
}

TEST(ResampledKernels, PackedSamplesDecodeWithTheSignOfTheirTopByte) {
    // Four samples, lowest byte first: the most negative value, the most positive, -1 and 0. The
    // index passed to Load counts samples, so index 1 starts at byte 3.
    const uint8_t bytes[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(MixSampleInt24::Load<double>(bytes, 0), -8388608.0);
    EXPECT_EQ(MixSampleInt24::Load<double>(bytes, 1), 8388607.0);
    EXPECT_EQ(MixSampleInt24::Load<double>(bytes, 2), -1.0);
    EXPECT_EQ(MixSampleInt24::Load<double>(bytes, 3), 0.0);
    // Load returns the plain integer and kUnit scales it: -2^23 times 2^-23 is -1, the negative
    // end of full scale.
    EXPECT_EQ(MixSampleInt24::Load<double>(bytes, 0) * MixSampleInt24::kUnit, -1.0);
}

// The packed 24-bit family is the same template: samples 256 x t read from
// odd addresses give what the 16-bit kernel gives for t, bit for bit.
TEST(ResampledKernels, PackedFamilyMatchesTheSixteenBitTwin) {
    // 83 frames in blocks of 20 give four runs and 3 pending frames. At 3/2 the runs yield 120
    // output frames, which fit the bus block of 512, so nothing is left held.
    constexpr int32_t S = 2, B = 5, F = 512, n = 20, A = 83;
    std::vector<int16_t> t(size_t(A) * S);
    // Steps through the 16-bit range by a stride that wraps, so both signs and large values occur.
    // The unsigned difference wraps too, and the cast brings it back: i = 0 gives -32768.
    for (size_t i = 0; i < t.size(); ++i) t[i] = int16_t((i * 7919u) % 65536u - 32768);
    // One spare byte in front: sample i begins at byte 1 + 3 * i, so the packed reader cannot rely
    // on alignment.
    std::vector<uint8_t> packed(1 + t.size() * 3);
    for (size_t i = 0; i < t.size(); ++i) {
        // The factor 256 cancels against the finer 24-bit unit: t * 256 * 2^-23 = t * 2^-15. For t
        // = -1 the stored bytes are 00 FF FF.
        const uint32_t v = static_cast<uint32_t>(int32_t(t[i]) * 256);
        packed[1 + 3 * i] = uint8_t(v), packed[2 + 3 * i] = uint8_t(v >> 8);
        packed[3 + 3 * i] = uint8_t(v >> 16);
    }
    std::vector<double> results[2];
    for (int family = 0; family < 2; ++family) {
        MixJob job(S, B, F);
        job.params.gain[0] = 0.3, job.params.gain[1] = -1.7;
        job.matrix->gains.assign(121, 0.0);
        for (int b = 0; b < B; ++b) {
            for (int s = 0; s < S; ++s) {
                job.render.gainIndex[b][s] = uint32_t(b * 11 + s);
                // Most of these weights are inexact in binary, so a different order of rounding
                // between the two kernels would be likely to show in the bus.
                job.matrix->gains[b * 11 + s] = 0.1 * (b + 1) - 0.37 * s;
            }
        }
        std::unique_ptr<TestResampler> rs(new TestResampler(false, B, n, 3, 2));
        job.block.resampler = rs.get();
        job.SetSource(t.data(), A);
        // The data pointer alone is swapped, after SetSource has set the frame count, which holds
        // for both layouts. How the bytes are decoded follows from the kernel's template argument.
        if (family == 1) job.block.data = packed.data() + 1;
        int32_t pos = 0;
        constexpr uint32_t mode = kMixModeGain | kMixModeMatrix;
        const int32_t r = family == 0
                              ? MixKernelInt16PerChannelNarrow_GainMatrix(&job.render, &job.params,
                                                                          &job.block, &pos)
                              : resampled::MixKernelResampled<MixSampleInt24, mode,
                                                              MixKernelPath::PerChannelNarrow>(
                                    &job.render, &job.params, &job.block, &pos);
        // Everything the call leaves behind goes into one list: result, position and counters
        // first, then the whole bus, then the input buffers, whose first 3 samples are the pending
        // frames and whose rest remains from the fourth block.
        results[family] = {double(r),
                           double(pos),
                           double(job.block.framesConsumed),
                           double(job.block.framesLeft),
                           double(rs->pendingInput),
                           double(rs->outputFrames),
                           double(rs->outputOffset)};
        EXPECT_EQ(rs->runs,
                  (std::vector<std::pair<int32_t, int32_t>>{{2, 20}, {2, 20}, {2, 20}, {2, 20}}));
        for (auto& b : job.bus) results[family].insert(results[family].end(), b.begin(), b.end());
        for (int c = 0; c < S; ++c) {
            const ResampleSample* in = rs->perChannel->inputs[c].data();
            results[family].insert(results[family].end(), in, in + n);
        }
    }
    // Equal lengths are required first, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i) ASSERT_EQ(results[0][i], results[1][i]) << i;
}

// After a Setup whose input buffers could not grow, the block length is 0:
// a kernel stages and processes nothing (no write past the old buffers), adds
// nothing and leaves every source frame unconsumed.
TEST(ResampledKernels, NothingIsStagedWhenTheInputCouldNotGrow) {
    struct Case {
        MixKernelPath path;
        int32_t S, B;
    };
    // One case for each input layout, pairs and separate channels, since each has its own staging
    // buffers.
    for (const Case c :
         {Case{MixKernelPath::PairedWide, 2, 2}, Case{MixKernelPath::PerChannelWide, 3, 3}}) {
        SCOPED_TRACE(c.B);
        constexpr int32_t F = 300;
        MixJob job(c.S, c.B, 256);
        IResampler* core = CreateSoundResampler(9);
        ASSERT_NE(core, nullptr);
        const double ratio = 44100.0 / 48000.0;
        // The first Setup gets buffers for 64 frames; the second asks for more elements than a
        // buffer may have, so it fails while the small buffers are still there.
        core->Setup(&job.busFormat, &job.sourceFormat, 64, ratio);
        core->Setup(&job.busFormat, &job.sourceFormat, kMaxSampleBufferElements + 1, ratio);
        // Checks the precondition: with a block length other than 0 the rest of the test would
        // exercise ordinary staging.
        ASSERT_EQ(static_cast<CResampleCoreR8BT*>(core)->blockFrames, 0);
        job.block.resampler = core;
        // Loud samples, so a single frame reaching the bus would break the check for zeros below.
        std::vector<int16_t> samples(static_cast<size_t>(F) * c.S, 12345);
        job.SetSource(samples.data(), F);
        // A start other than 0 tells an untouched position from one that was reset.
        int32_t pos = 17;
        // The result is 1 although all 300 frames are left: it reports room on the bus, not a
        // used-up source, so a caller must look at framesLeft as well.
        EXPECT_EQ(job.Call(Kernel(c.path, 0), pos), 1);
        EXPECT_EQ(pos, 17);
        EXPECT_EQ(job.block.framesConsumed, 0);
        EXPECT_EQ(job.block.framesLeft, F);
        EXPECT_EQ(static_cast<CResampleCoreR8BT*>(core)->pendingInput, 0);
        for (const auto& b : job.bus)
            for (double v : b) ASSERT_EQ(v, 0.0);
        core->Destroy();
    }
}

// A sound run end to end through the engine's resampler: the bus blocks,
// joined, are the resampler's own output stream for the same input blocks.
struct RealCase {
    const char* name;
    MixKernelPath path;
    int32_t S, B;
    uint32_t mode;
    // Read through the matrix, so it matters in the matrix case alone; the paired case runs in
    // mode 0.
    double gain1;  // matrix gain of bus channel 1 (bus channel 0 has 1.0)
};

class RealResampler : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealResampler, BusBlocksJoinIntoTheResamplersOutput) {
    const RealCase& c = GetParam();
    // The bus block and the resampler's input block share this length, so a call that offers F
    // source frames can complete at most one run.
    constexpr int32_t F = 64;
    constexpr int passes = 12;
    const double ratio = 44100.0 / 48000.0;
    MixJob job(c.S, c.B, F);
    job.matrix->gains.assign(121, 0.0);
    job.matrix->gains[0] = 1.0;
    job.matrix->gains[1] = c.gain1;
    job.render.gainIndex[0][0] = 0;
    job.render.gainIndex[1][0] = 1;
    // Two resamplers with identical setup, since each carries its own filter history from block to
    // block; one runs under the kernel, the other directly.
    IResampler* core = CreateSoundResampler(1);
    IResampler* reference = CreateSoundResampler(1);
    ASSERT_NE(core, nullptr);
    ASSERT_NE(reference, nullptr);
    core->Setup(&job.busFormat, &job.sourceFormat, F, ratio);
    reference->Setup(&job.busFormat, &job.sourceFormat, F, ratio);
    job.block.resampler = core;

    // Four source blocks for each pass over the bus, so the source outlasts the 12 bus blocks
    // filled below.
    std::vector<int16_t> stream(static_cast<size_t>(F) * c.S * 4 * passes);
    for (size_t i = 0; i < stream.size(); ++i) {
        // A tone of 0.05 radians a frame, with each channel one radian ahead of the one before, so
        // swapped channels would give different output.
        stream[i] = static_cast<int16_t>(
            20000.0 * std::sin(0.05 * static_cast<double>(i / c.S) + static_cast<double>(i % c.S)));
    }
    // The reference runs the same blocks of F frames, in order.
    std::vector<double> want[2];
    auto* refCore = static_cast<CResampleCoreR8BT*>(reference);
    for (size_t block = 0; block < stream.size() / (F * c.S); ++block) {
        const int16_t* src = &stream[block * F * c.S];
        void* out = nullptr;
        int32_t k = 0;
        // The resampler settles its layout in Setup, so the reference asks it which one it uses
        // instead of deriving that from the case.
        if (refCore->pairedHolder != nullptr) {
            std::vector<Pair> in(F);
            for (int32_t j = 0; j < F; ++j)
                in[j] = Pair(static_cast<ResampleSample>(src[2 * j] * 0x1p-15),
                             static_cast<ResampleSample>(src[2 * j + 1] * 0x1p-15));
            // For the paired layout, out comes back as an array of Pair; for the per-channel
            // layout below it is an array of channel pointers. The return value is the number of
            // output frames, which may differ from block to block and may be 0.
            k = reference->Process(c.B, in.data(), F, &out);
            for (int32_t i = 0; i < k; ++i) {
                want[0].push_back(static_cast<Pair*>(out)[i].v[0]);
                want[1].push_back(static_cast<Pair*>(out)[i].v[1]);
            }
        } else {
            std::vector<ResampleSample> in(F);
            for (int32_t j = 0; j < F; ++j) in[j] = static_cast<ResampleSample>(src[j] * 0x1p-15);
            ResampleSample* ins[1] = {in.data()};
            // Just the one source channel is resampled, as the narrow kernel does; the spread over
            // the bus comes later through the matrix, so want[1] stays empty here.
            k = reference->Process(1, ins, F, &out);
            for (int32_t i = 0; i < k; ++i)
                want[0].push_back(static_cast<ResampleSample**>(out)[0][i]);
        }
    }

    std::vector<double> got[2];
    // Source position in frames, kept across passes. Output that did not fit one bus block stays
    // held in the core and opens the next.
    int32_t cursor = 0;
    for (int p = 0; p < passes; ++p) {
        // Kernels add to the bus, so the samples of the previous pass must be cleared first.
        for (auto& b : job.bus) std::fill(b.begin(), b.end(), 0.0);
        int32_t pos = 0;
        // A result of 1 asks for more source for the same bus block, and pos carries on from call
        // to call. The limit of 16 keeps a kernel that makes no progress from looping forever.
        for (int call = 0; call < 16; ++call) {
            // When held output alone fills the bus, nothing is consumed, the cursor stands still
            // and the same frames are offered again.
            job.SetSource(&stream[static_cast<size_t>(cursor) * c.S], F);
            const int32_t r = job.Call(Kernel(c.path, c.mode), pos);
            // Source is taken in whole blocks or not at all, because F is also the resampler's
            // block length.
            EXPECT_EQ(job.block.framesConsumed % F, 0);
            cursor += job.block.framesConsumed;
            if (r == 0) break;
        }
        for (int b = 0; b < c.B; ++b)
            got[b].insert(got[b].end(), job.bus[b].begin(), job.bus[b].end());
    }
    // 12 passes of 64 frames give 768 bus frames. The reference must have at least as many, or the
    // loop below would read past its end.
    ASSERT_LE(got[0].size(), want[0].size());
    ASSERT_GT(got[0].size(), 0u);
    // The bus holds the resampler's output rounded to its sample type.
    for (size_t i = 0; i < got[0].size(); ++i) {
        ASSERT_EQ(got[0][i], static_cast<bus_sample_t>(want[0][i])) << i;
        // Bus channel 1 is the second lane in the paired case and the scaled mono output
        // otherwise. The weight 0.5 is a power of two, so scaling adds no rounding of its own.
        const double other =
            c.path == MixKernelPath::PairedWide ? want[1][i] : c.gain1 * want[0][i];
        ASSERT_EQ(got[1][i], static_cast<bus_sample_t>(other)) << i;
    }
    core->Destroy();
    reference->Destroy();
}

// The two cases cover both input layouts: pairs routed directly, and one channel spread over two
// bus channels with the weights 1 and 0.5.
INSTANTIATE_TEST_SUITE_P(
    ResampledKernels, RealResampler,
    ::testing::Values(RealCase{"StereoPaired", MixKernelPath::PairedWide, 2, 2, 0, 0.0},
                      RealCase{"MonoOnStereoThroughMatrix", MixKernelPath::PerChannelNarrow, 1, 2,
                               kMixModeMatrix, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rsk_test
