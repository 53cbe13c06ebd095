// The 32-bit integer family's own rule on the paired resampler: in the 32-bit
// build a source at least as wide as the bus, staged without the output
// matrix (modes 0 to 3), puts source channels 0 and 1 into lanes 0 and 1 and
// skips the rest, whose gains are not used and whose filters still advance.
// The 64-bit build, and a source narrower than the bus in either build, keep
// the rule of the other families: channel c is written into lane c mod 2, so
// each lane ends with the last channel of its parity.
//
// Five frames go through one call with a block of three: frames 0 to 2 are
// resampled (by a resampler that hands its input back) into a bus of zeros,
// frames 3 and 4 wait as pending input. The expected lanes of both builds
// come from resampled_int3232_reference.py (exact rationals rounded directly
// to binary32 or binary64); the samples keep their low byte at 0, so the
// table holds whichever way a sample's upper 24 bits are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "resampled_test_support.h"

namespace rsk_test {
namespace int3232 {
namespace {

using P = MixKernelPath;

constexpr int32_t kInt3232Frames = 5;
constexpr int32_t kInt3232Block = 3;

// The filter of the filter rows (b0 b1 b2 f1 f2, states at 0): y is x plus
// 2^-10 of the x two frames earlier, and the states end as 2^-10 of the last
// two inputs.
constexpr double kInt3232B2 = 0x1p-10;

struct Int3232Layout {
    int32_t S, B;
    P path;
    uint32_t mode;
};

struct Int3232LaneRow {
    Int3232Layout at;
    double gains[6];      // source channel gains of the gain modes (else unity)
    double narrow[5][2];  // lanes 0 and 1 of frames 0 to 4, 32-bit build
    double wide[5][2];    // the same, 64-bit build
};

// Printed by resampled_int3232_reference.py.
const Int3232LaneRow kInt3232LaneRows[] = {
    {{3, 2, P::PairedWide, 0},
     {},
     {{0x1.e8486p-4, -0x1.e8486p-3},
      {-0x1.07214p-3, 0x1.fb457p-3},
      {0x1.1a1e5p-3, -0x1.07214p-2},
      {-0x1.2d1b6p-3, 0x1.109fc8p-2},
      {0x1.40187p-3, -0x1.1a1e5p-2}},
     {{0x1.6e3648p-2, -0x1.e8486p-3},
      {-0x1.77b4dp-2, 0x1.fb457p-3},
      {0x1.813358p-2, -0x1.07214p-2},
      {-0x1.8ab1ep-2, 0x1.109fc8p-2},
      {0x1.943068p-2, -0x1.1a1e5p-2}}},
    {{6, 2, P::PairedWide, 0},
     {},
     {{0x1.e8486p-4, -0x1.e8486p-3},
      {-0x1.07214p-3, 0x1.fb457p-3},
      {0x1.1a1e5p-3, -0x1.07214p-2},
      {-0x1.2d1b6p-3, 0x1.109fc8p-2},
      {0x1.40187p-3, -0x1.1a1e5p-2}},
     {{0x1.312d3cp-1, -0x1.6e3648p-1},
      {-0x1.35ec8p-1, 0x1.72f58cp-1},
      {0x1.3aabc4p-1, -0x1.77b4dp-1},
      {-0x1.3f6b08p-1, 0x1.7c7414p-1},
      {0x1.442a4cp-1, -0x1.813358p-1}}},
    {{6, 2, P::PairedWide, 1},
     {0x1.99999ap-4, -0x1.333334p-2, 0x1.666666p-1, 0x1.e66666p+0, -0x1.ccccccp-2, 0x1.a9fbe8p-7},
     {{0x1.86a04ep-7, 0x1.24f83ap-4},
      {-0x1.a502p-7, -0x1.305cdep-4},
      {0x1.c363b4p-7, 0x1.3bc18p-4},
      {-0x1.e1c566p-7, -0x1.472624p-4},
      {0x1.00138ep-6, 0x1.528ac8p-4}},
     {{-0x1.12a8b585ede8p-2, -0x1.30b03c50e4ap-7},
      {0x1.16ee72b73bp-2, 0x1.34a3562d657p-7},
      {-0x1.1b342fe88818p-2, -0x1.38967009e64p-7},
      {0x1.1f79ed19d53p-2, 0x1.3c8989e6671p-7},
      {-0x1.23bfaa4b2248p-2, -0x1.407ca3c2e7ep-7}}},
    {{6, 2, P::PairedWide, 2},
     {},
     {{0x1.e8486p-4, -0x1.e8486p-3},
      {-0x1.07214p-3, 0x1.fb457p-3},
      {0x1.1a5b5ap-3, -0x1.075e4ap-2},
      {-0x1.2d5d28p-3, 0x1.10df3p-2},
      {0x1.405ef8p-3, -0x1.1a6018p-2}},
     {{0x1.312d3cp-1, -0x1.6e3648p-1},
      {-0x1.35ec8p-1, 0x1.72f58cp-1},
      {0x1.3af80f4fp-1, -0x1.78105d92p-1},
      {-0x1.3fb8832p-1, 0x1.7cd0d163p-1},
      {0x1.4478f6f1p-1, -0x1.81914534p-1}}},
    {{3, 2, P::PairedWide, 3},
     {0x1p-1, -0x1p+1, 0x1p-2},
     {{0x1.e8486p-5, 0x1.e8486p-2},
      {-0x1.07214p-4, -0x1.fb457p-2},
      {0x1.1a5b5ap-4, 0x1.075e4ap-1},
      {-0x1.2d5d28p-4, -0x1.10df3p-1},
      {0x1.405ef8p-4, 0x1.1a6018p-1}},
     {{0x1.6e3648p-4, 0x1.e8486p-2},
      {-0x1.77b4dp-4, -0x1.fb457p-2},
      {0x1.818ee592p-4, 0x1.075e490cp-1},
      {-0x1.8b0fcd34p-4, -0x1.10df30aep-1},
      {0x1.9490b4d6p-4, 0x1.1a60185p-1}}},
    {{3, 4, P::PairedNarrow, 1},
     {0x1.99999ap-4, -0x1.333334p-2, 0x1.666666p-1},
     {{0x1.005932p-2, 0x1.24f83ap-4},
      {-0x1.06fe92p-2, -0x1.305cdep-4},
      {0x1.0da3fp-2, 0x1.3bc18p-4},
      {-0x1.14495p-2, -0x1.472624p-4},
      {0x1.1aeeaep-2, 0x1.528ac8p-4}},
     {{0x1.0059321d2858p-2, 0x1.24f83a5ce9cp-4},
      {-0x1.06fe914e757p-2, -0x1.305cdd97b56p-4},
      {0x1.0da3f07fc288p-2, 0x1.3bc180d281p-4},
      {-0x1.14494fb10fap-2, -0x1.4726240d4cap-4},
      {0x1.1aeeaee25cb8p-2, 0x1.528ac748184p-4}}},
};

// The upper 24 bits of source channel c in frame i (as the script has them).
int32_t Int3232Upper(int32_t c, int32_t i) {
    const int32_t v = (c + 1) * 1000003 + i * 77777;
    return (c + i) % 2 != 0 ? -v : v;
}

TEST(Int32ResampledFamily, PairedLanesOfAWideSourceCarryChannelsZeroAndOne) {
    for (const Int3232LaneRow& row : kInt3232LaneRows) {
        SCOPED_TRACE("S " + std::to_string(row.at.S) + " B " + std::to_string(row.at.B) + " mode " +
                     std::to_string(row.at.mode));
        const bool wide = row.at.path == P::PairedWide;
        const bool filter = (row.at.mode & kMixModeFilter) != 0;
        MixJob job(row.at.S, row.at.B, 8, MixSampleFamily::Int32);
        if (row.at.mode & kMixModeGain) {
            for (int32_t s = 0; s < row.at.S; ++s) job.params.gain[s] = row.gains[s];
            // Channels past the first two are skipped in the 32-bit build:
            // their gains may hold anything.
            if (!kWideBuild && wide && !filter) {
                for (int32_t s = 2; s < row.at.S; ++s)
                    job.params.gain[s] = std::numeric_limits<bus_sample_t>::quiet_NaN();
            }
        }
        if (filter) {
            job.AddFilters();
            for (auto& f : job.filters) {
                f->b0 = 1.0, f->b1 = 0.0, f->b2 = kInt3232B2, f->f1 = 0.0, f->f2 = 0.0;
                f->s1 = 0.0, f->s2 = 0.0;
            }
        }
        TestResampler rs(true, row.at.B, kInt3232Block, 1, 1);
        job.block.resampler = &rs;
        for (int32_t j = 0; j < kInt3232Block; ++j)
            rs.pairedHolder->input.data()[j] = Pair(7.0, 7.0);
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < kInt3232Frames; ++i) {
            for (int32_t c = 0; c < row.at.S; ++c)
                PutSample(bytes, MixSampleFamily::Int32, int64_t{Int3232Upper(c, i)} * 256, 0.0);
        }
        job.SetSourceBytes(bytes.data(), kInt3232Frames);

        int32_t pos = 0;
        EXPECT_EQ(job.Call(KernelOf(MixSampleFamily::Int32, row.at.path, row.at.mode), pos), 1);
        EXPECT_EQ(pos, kInt3232Block);
        EXPECT_EQ(job.block.framesConsumed, kInt3232Frames);
        EXPECT_EQ(job.block.framesLeft, 0);
        EXPECT_EQ(rs.pendingInput, kInt3232Frames - kInt3232Block);
        const std::vector<std::pair<int32_t, int32_t>> runs = {
            {wide ? row.at.B : row.at.S, kInt3232Block}};
        EXPECT_EQ(rs.runs, runs);

        const auto& lanes = kWideBuild ? row.wide : row.narrow;
        // Pending frames 3 and 4 in pairs 0 and 1; pair 2 still holds frame 2.
        const Pair* in = rs.pairedHolder->input.data();
        const int32_t frameInPair[3] = {3, 4, 2};
        for (int32_t j = 0; j < 3; ++j) {
            for (int32_t lane = 0; lane < 2; ++lane) {
                EXPECT_EQ(Bits(in[j].v[lane]), Bits(lanes[frameInPair[j]][lane]))
                    << "pair " << j << " lane " << lane;
            }
        }
        // Frames 0 to 2 at bus frames 0 to 2: the wide member adds lane b to
        // bus channel b, the narrow one lane c mod 2 to bus channel c < S.
        for (int32_t b = 0; b < row.at.B; ++b) {
            for (int32_t i = 0; i < 8; ++i) {
                const double want =
                    i < kInt3232Block && (wide || b < row.at.S) ? lanes[i][b & 1] : 0.0;
                EXPECT_EQ(Bits(job.bus[b][i]), Bits(want)) << "bus " << b << " frame " << i;
            }
        }
        // Every channel's filter advanced five times, skipped channels too.
        if (filter) {
            for (int32_t c = 0; c < row.at.S; ++c) {
                const double g =
                    (row.at.mode & kMixModeGain) ? row.gains[c] : 1.0;  // powers of two
                const double x3 = std::ldexp(Int3232Upper(c, 3) * g, -23);
                const double x4 = std::ldexp(Int3232Upper(c, 4) * g, -23);
                EXPECT_EQ(Bits(job.filters[c]->s1), Bits(x3 * kInt3232B2)) << "channel " << c;
                EXPECT_EQ(Bits(job.filters[c]->s2), Bits(x4 * kInt3232B2)) << "channel " << c;
            }
        }
    }
}

// The filter example of the family: five frames of the sample 2^30 (x = 0.5)
// through b0 0.5, b1 0.25, b2 0.125, f1 0.5, f2 -0.25 from zero state give
// 0.25, 0.5, 0.625, 0.625, 0.59375 and leave s1 0.328125, s2 -0.0859375
// (resampled_int3232_reference.py; exact in either build). A call that keeps
// all five frames as pending input filters them once; the call that
// resamples them does not filter them again.
TEST(Int32ResampledFamily, FilterStepsEveryFrameOnceWhenItIsStaged) {
    const double filtered[kInt3232Frames] = {0x1p-2, 0x1p-1, 0x1.4p-1, 0x1.4p-1, 0x1.3p-1};
    const double s1 = 0x1.5p-2, s2 = -0x1.6p-4;
    const Int3232Layout layouts[] = {
        {1, 1, P::PerChannelWide, 2},   {3, 3, P::PerChannelWide, 3},
        {1, 2, P::PerChannelNarrow, 2}, {2, 5, P::PerChannelNarrow, 3},
        {2, 2, P::PairedWide, 2},       {6, 2, P::PairedWide, 3},
    };
    for (const Int3232Layout& at : layouts) {
        SCOPED_TRACE("S " + std::to_string(at.S) + " B " + std::to_string(at.B) + " mode " +
                     std::to_string(at.mode));
        const bool paired = at.path == P::PairedWide;
        const bool wide = at.path == P::PerChannelWide || paired;
        const int32_t placed = wide ? at.B : at.S;
        MixJob job(at.S, at.B, 8, MixSampleFamily::Int32);
        job.AddFilters();
        for (auto& f : job.filters) {
            f->b0 = 0.5, f->b1 = 0.25, f->b2 = 0.125, f->f1 = 0.5, f->f2 = -0.25;
            f->s1 = 0.0, f->s2 = 0.0;
        }
        TestResampler rs(paired, at.B, 8, 1, 1);
        job.block.resampler = &rs;
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < kInt3232Frames * at.S; ++i)
            PutSample(bytes, MixSampleFamily::Int32, int64_t{1} << 30, 0.0);
        job.SetSourceBytes(bytes.data(), kInt3232Frames);
        const MixKernelFn kernel = KernelOf(MixSampleFamily::Int32, at.path, at.mode);

        int32_t pos = 0;
        EXPECT_EQ(job.Call(kernel, pos), 1);
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(job.block.framesConsumed, kInt3232Frames);
        EXPECT_EQ(rs.pendingInput, kInt3232Frames);
        EXPECT_TRUE(rs.runs.empty());
        for (int32_t c = 0; c < placed; ++c) {
            for (int32_t i = 0; i < kInt3232Frames; ++i) {
                const double staged = paired ? rs.pairedHolder->input.data()[i].v[c]
                                             : rs.perChannel->inputs[c].data()[i];
                EXPECT_EQ(staged, filtered[i]) << "input " << c << " frame " << i;
            }
        }
        for (int32_t c = 0; c < at.S; ++c) {
            EXPECT_EQ(job.filters[c]->s1, s1) << "channel " << c;
            EXPECT_EQ(job.filters[c]->s2, s2) << "channel " << c;
        }

        // The pending frames reach the bus; no filter moves.
        job.SetSourceBytes(bytes.data(), 0);
        EXPECT_EQ(job.Call(kernel, pos), 1);
        EXPECT_EQ(pos, kInt3232Frames);
        const std::vector<std::pair<int32_t, int32_t>> runs = {{placed, kInt3232Frames}};
        EXPECT_EQ(rs.runs, runs);
        for (int32_t b = 0; b < at.B; ++b) {
            for (int32_t i = 0; i < 8; ++i) {
                const double want = b < placed && i < kInt3232Frames ? filtered[i] : 0.0;
                EXPECT_EQ(job.bus[b][i], want) << "bus " << b << " frame " << i;
            }
        }
        for (int32_t c = 0; c < at.S; ++c) {
            EXPECT_EQ(job.filters[c]->s1, s1) << "channel " << c;
            EXPECT_EQ(job.filters[c]->s2, s2) << "channel " << c;
        }
    }
}

}  // namespace
}  // namespace int3232
}  // namespace rsk_test
