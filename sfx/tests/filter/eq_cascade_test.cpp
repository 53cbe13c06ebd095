// The equaliser cache and cascade: layout and fill rules, every channel and
// band count against a scalar cascade written here in the defining order of
// operations (bit for bit, every kernel set), and against
// scipy.signal.sosfilt run by a test-time Python script.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "common/processor_features.h"
#include "eq_test_support.h"
#include "filter/biquad.h"
#include "filter/eq_kernels/eq_fill.h"
#include "python_reference.h"

namespace ovix::OVIX_SFX_NS::filter {
namespace {

using ovix::sfx::filter::EqCoefficientIndex;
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

// Designed bands of every kind with some state, 60 per channel for 8 channels.
struct BandSet : filter_test::DesignedBands {
    explicit BandSet(uint32_t seed) : DesignedBands(filter_test::kEveryKindBands, seed) {}
};

// One channel's cascade, scalar, in the defining order and rounding.
struct RefBand {
    // The feedback terms f1 and f2 are added in RefRun, so they carry the opposite sign to the a1
    // and a2 of the usual transfer function. s1 and s2 are the two delay states of the transposed
    // direct form II.
    double b0, b1, b2, f1, f2, s1, s2;
};

// Copies the sections' current coefficients and states, so running the reference never changes the
// set. Bands count from 1 in the set but from 0 in the result: band k is at index k - 1.
std::vector<RefBand> RefBands(BandSet& set, uint32_t channel, uint32_t bands) {
    std::vector<RefBand> out;
    for (uint32_t k = 1; k <= bands; ++k) {
        const Section& s = set.at(channel, k);
        out.push_back({s.b0, s.b1, s.b2, s.f1, s.f2, s.s1, s.s2});
    }
    return out;
}

// Filters x in place, taking each sample through all bands before the next sample. The final
// states stay in the bands, so a second call continues where the first one ended.
void RefRun(std::vector<RefBand>& bands, double* x, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        double v = x[i];
        for (RefBand& b : bands) {
            // The output needs the state from the previous frame, so it comes before both updates.
            // std::fma rounds once, and replacing it with a separate multiply and add could change
            // the last bit.
            const double y = std::fma(b.b0, v, b.s1);
            // Reads the old s2, which is why both new states go through locals before they are
            // stored. With v = 1, b0 = 0.5, b1 = 0.25, f1 = 0.5, s1 = 0 and s2 = 0.125, y is 0.5
            // and the new s1 is 0.25 + 0.25 + 0.125 = 0.625.
            const double s1 = std::fma(b.f1, y, b.b1 * v) + b.s2;
            const double s2 = std::fma(b.f2, y, b.b2 * v);
            b.s1 = s1;
            b.s2 = s2;
            v = y;
        }
        x[i] = v;
    }
}

// Planar channel buffers of random samples in [-1, 1].
struct Block {
    Block(uint32_t channels, int32_t frames, uint32_t seed) : data(channels) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        for (auto& ch : data) {
            ch.resize(static_cast<size_t>(frames));
            for (double& v : ch) v = d(rng);
        }
        // Taken only after every channel has its final size, since a later resize could move the
        // samples.
        for (auto& ch : data) pointers.push_back(ch.data());
    }
    std::vector<std::vector<double>> data;
    // A copied Block still points at the samples of its source. A test that filters a copy has to
    // clear and refill this list first, or the cascade would run on the original's buffers.
    std::vector<double*> pointers;
};

// All four tables, for before/after comparisons.
std::vector<double> Snapshot(const VFloatCache& cache) {
    // The order is two-channel coefficients, two-channel state, four-channel coefficients,
    // four-channel state, and several tests compute offsets from it. For five channels the parts
    // start at 0, 600, 840 and 2040.
    std::vector<double> out;
    auto add = [&](const double* p, size_t n) { out.insert(out.end(), p, p + n); };
    add(cache.twoCoefficients.data(), cache.twoCoefficients.rows() * 2);
    add(cache.twoState.data(), cache.twoState.rows() * 2);
    add(cache.fourCoefficients.data(), cache.fourCoefficients.rows() * 4);
    add(cache.fourState.data(), cache.fourState.rows() * 4);
    return out;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing bytes tells 0.0 from -0.0 and lets a NaN equal itself, neither of which == on
    // doubles would do.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Rebuilds the expected tables from the position helpers and compares them whole, so a value in
// the wrong place and a stray non-zero value both fail. Literal row numbers are then checked
// separately, because an error inside the helpers would shift both sides alike.
TEST(EqualiserCache, LayoutOfEveryChannelCount) {
    // Rows of the two-channel coefficient/state and four-channel
    // coefficient/state tables for 1..8 channels.
    const uint32_t kRows[8][4] = {{300, 120, 0, 0}, {300, 120, 0, 0},     {0, 0, 300, 120},
                                  {0, 0, 300, 120}, {300, 120, 300, 120}, {300, 120, 300, 120},
                                  {0, 0, 600, 240}, {0, 0, 600, 240}};
    BandSet set(7);
    VFloatCache cache;
    for (uint32_t channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(channels);
        // Runs from 10 to 17 bands while the expected row counts do not depend on it: a group
        // always has 60 * 5 = 300 coefficient rows and 60 * 2 = 120 state rows, however many bands
        // are in use.
        const uint32_t bands = 9 + channels;
        ASSERT_TRUE(FillEqualiserCache(cache, bands, set.table(), channels));
        EXPECT_EQ(cache.twoCoefficients.rows(), kRows[channels - 1][0]);
        EXPECT_EQ(cache.twoState.rows(), kRows[channels - 1][1]);
        EXPECT_EQ(cache.fourCoefficients.rows(), kRows[channels - 1][2]);
        EXPECT_EQ(cache.fourState.rows(), kRows[channels - 1][3]);
        for (const double* p : {cache.twoCoefficients.data(), cache.twoState.data(),
                                cache.fourCoefficients.data(), cache.fourState.data()}) {
            // A table without rows may have no storage, so alignment is checked only where there
            // is a pointer.
            if (p) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            }
        }

        // Expected contents built position by position; everything else 0.
        std::vector<double> two(cache.twoCoefficients.rows() * 2, 0.0),
            twoS(cache.twoState.rows() * 2, 0.0), four(cache.fourCoefficients.rows() * 4, 0.0),
            fourS(cache.fourState.rows() * 4, 0.0);
        for (uint32_t c = 0; c < channels; ++c) {
            SEqLanePosition p;
            ASSERT_TRUE(LocateEqChannel(channels, c, p));
            // The width picks the table pair. Layouts of five and six channels use both pairs, so
            // this can differ between channels of the same cache.
            auto& coef = p.width == 2 ? two : four;
            auto& state = p.width == 2 ? twoS : fourS;
            // Bands above the count are not entered, which leaves their expected slots at zero.
            for (uint32_t k = 1; k <= bands; ++k) {
                const Section& s = set.at(c, k);
                const double v[5] = {s.b0, s.b1, s.b2, s.f1, s.f2};
                for (uint32_t j = 0; j < 5; ++j) coef[EqCoefficientIndex(p, k, j)] = v[j];
                state[EqStateIndex(p, k, 0)] = s.s1;
                state[EqStateIndex(p, k, 1)] = s.s2;
            }
        }
        // Joined in the same order as Snapshot, or the comparison below would mix up the tables.
        std::vector<double> want = two;
        want.insert(want.end(), twoS.begin(), twoS.end());
        want.insert(want.end(), four.begin(), four.end());
        want.insert(want.end(), fourS.begin(), fourS.end());
        EXPECT_TRUE(SameBits(Snapshot(cache), want));
    }

    // Channel 6 of a seven-channel cache: lane 2 (the second pair's lane 0)
    // of rows 300 + 5(k-1) .. +4 of the four-channel coefficient table.
    ASSERT_TRUE(FillEqualiserCache(cache, 60, set.table(), 7));
    for (uint32_t k : {1u, 17u, 60u}) {
        // For band 17 the row is 300 + 80 = 380, so b0 is at element 1520 + 2 = 1522, and f2, four
        // rows further on, is at 1538.
        const double* row = cache.fourCoefficients.data() + (300 + 5 * (k - 1)) * 4;
        EXPECT_EQ(row[2], set.at(6, k).b0);
        EXPECT_EQ(row[4 * 4 + 2], set.at(6, k).f2);
        EXPECT_EQ(row[3], 0.0);  // the idle fourth lane
    }

    // No band: all four tables empty.
    ASSERT_TRUE(FillEqualiserCache(cache, 0, set.table(), 8));
    // Filling with no bands still reports success; it releases the layout instead of leaving the
    // previous one in place.
    EXPECT_EQ(cache.twoCoefficients.rows() + cache.twoState.rows() + cache.fourCoefficients.rows() +
                  cache.fourState.rows(),
              0u);

    // A missing section is a pass-through band.
    std::vector<Section*> sparse(set.table(), set.table() + 8 * kBands);
    // The table is indexed by channel * 60 + band - 1, here 62. Only the copied pointer list is
    // changed, so the set keeps its section.
    sparse[kBands * 1 + 2] = nullptr;  // channel 1, band 3
    ASSERT_TRUE(FillEqualiserCache(cache, 5, sparse.data(), 2));
    SEqLanePosition p;
    LocateEqChannel(2, 1, p);
    // Coefficient 0 is b0 and coefficient 3 is f1, so the band multiplies by one and has no
    // feedback from its first output term.
    EXPECT_EQ(cache.twoCoefficients.data()[EqCoefficientIndex(p, 3, 0)], 1.0);
    EXPECT_EQ(cache.twoCoefficients.data()[EqCoefficientIndex(p, 3, 3)], 0.0);
}

// Goes through all 480 shapes of 1 to 8 channels and 1 to 60 bands for each kernel set. The cache
// is refilled for every shape, so each run starts from the states in the set and not from those
// the previous shape left behind.
TEST(EqualiserCascade, EveryShapeMatchesScalarCascadeBitForBit) {
    constexpr int32_t kFrames = 37;
    // The entry runs the fastest set the processor has.
    if (EqKernelSetAvailable(EqKernelSet::kFma)) {
        EXPECT_EQ(ovix::sfx::filter::ActiveEqKernelSet(), EqKernelSet::kFma);
    }
    // ... unless the engine's switch sends every dispatch point to its
    // portable kernels.
    ovix::sfx::UsePortableKernelsOnly(true);
    EXPECT_EQ(ovix::sfx::filter::ActiveEqKernelSet(), EqKernelSet::kPortable);
    // The switch outlives this scope, so it is turned off again before anything else dispatches.
    ovix::sfx::UsePortableKernelsOnly(false);
    for (EqKernelSet kernels : KernelSets()) {
        SCOPED_TRACE(kernels == EqKernelSet::kFma ? "fma" : "portable");
        BandSet set(11);
        VFloatCache cache;
        for (uint32_t channels = 1; channels <= 8; ++channels) {
            for (uint32_t bands = 1; bands <= kBands; ++bands) {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << bands << " bands");
                ASSERT_TRUE(FillEqualiserCache(cache, bands, set.table(), channels));
                const std::vector<double> before = Snapshot(cache);
                // The band count stays below 100, so every shape gets its own seed: 3 channels
                // with 7 bands use 307.
                Block block(channels, kFrames, 100 * channels + bands);
                // Copied before the cascade overwrites the block. Only the samples of this copy
                // are used, as its pointers still lead to the other block.
                Block want = block;
                EqualiserCascadeUsing(kernels, cache, bands, channels, block.pointers.data(),
                                      kFrames);
                bool ok = true;
                for (uint32_t c = 0; c < channels; ++c) {
                    std::vector<RefBand> ref = RefBands(set, c, bands);
                    RefRun(ref, want.data[c].data(), kFrames);
                    ok &= std::memcmp(want.data[c].data(), block.data[c].data(),
                                      kFrames * sizeof(double)) == 0;
                    // Covers all 60 slots and not only the used ones, so a kernel that runs past
                    // the band count is noticed by its state writes.
                    for (uint32_t k = 1; k <= kBands; ++k) {
                        // Slots above the band count come back as the fill
                        // left them: zero.
                        const double s1 = k <= bands ? ref[k - 1].s1 : 0.0;
                        const double s2 = k <= bands ? ref[k - 1].s2 : 0.0;
                        const double got1 = CacheState(cache, channels, c, k, 0);
                        const double got2 = CacheState(cache, channels, c, k, 1);
                        // Compared as bits, like the samples, so that a zero of the wrong sign
                        // counts as a difference.
                        ok &= std::bit_cast<uint64_t>(got1) == std::bit_cast<uint64_t>(s1);
                        ok &= std::bit_cast<uint64_t>(got2) == std::bit_cast<uint64_t>(s2);
                    }
                }
                // One flag gathers the samples and states of all channels, and the trace above
                // names the shape that failed.
                ASSERT_TRUE(ok);
                // Coefficients are never written; idle lanes stay zero.
                const std::vector<double> after = Snapshot(cache);
                // The offsets below are applied to both snapshots, which is valid only while their
                // sizes agree.
                ASSERT_EQ(after.size(), before.size());
                const size_t twoCoef = cache.twoCoefficients.rows() * 2;
                const size_t fourCoefStart = twoCoef + cache.twoState.rows() * 2;
                const size_t fourCoef = cache.fourCoefficients.rows() * 4;
                ASSERT_EQ(std::memcmp(after.data(), before.data(), twoCoef * sizeof(double)), 0);
                ASSERT_EQ(std::memcmp(after.data() + fourCoefStart, before.data() + fourCoefStart,
                                      fourCoef * sizeof(double)),
                          0);
                // These counts put a single channel in the two-lane group, so lane 1 of every
                // state row has to remain zero.
                if (channels == 1 || channels == 5) {
                    for (uint32_t row = 0; row < cache.twoState.rows(); ++row)
                        ASSERT_EQ(cache.twoState.data()[row * 2 + 1], 0.0);
                }
                // These counts put three channels in their last four-lane group. Its 120 state
                // rows are the final ones: rows 0 to 119 for three channels and 120 to 239 for
                // seven.
                if (channels == 3 || channels == 7) {
                    // The last group's fourth lane.
                    for (uint32_t row = cache.fourState.rows() - 120; row < cache.fourState.rows();
                         ++row)
                        ASSERT_EQ(cache.fourState.data()[row * 4 + 3], 0.0);
                }
            }
        }
    }
}

// Sends the coefficients, start states and input to the script once, then checks its reply for
// every band count against all channel counts. The comparison uses a tolerance, because the
// script's filter need not round in the same order as the kernels.
TEST(EqualiserCascade, AgreesWithScipySosfilt) {
    constexpr int32_t kFrames = 2000;
    const int32_t kBandCounts[] = {1, 2, 5, 10, 31, 60};
    BandSet set(23);
    Block input(8, kFrames, 99);

    std::vector<uint8_t> in;
    // The stream has no field names, so the order is the format: channels, bands per channel,
    // frames, number of band counts, the counts themselves, then coefficients, states and samples.
    filter_test::Put(in, int32_t{8});
    filter_test::Put(in, int32_t{kBands});
    filter_test::Put(in, kFrames);
    filter_test::Put(in, static_cast<int32_t>(std::size(kBandCounts)));
    for (int32_t n : kBandCounts) filter_test::Put(in, n);
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t k = 1; k <= kBands; ++k) {
            // Channel by channel and band by band, five doubles each, which makes 8 * 60 * 5 =
            // 2400 values. All 60 bands are sent even though most runs use fewer.
            const Section& s = set.at(c, k);
            for (double v : {s.b0, s.b1, s.b2, s.f1, s.f2}) filter_test::Put(in, v);
        }
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t k = 1; k <= kBands; ++k) {
            filter_test::Put(in, set.at(c, k).s1);
            filter_test::Put(in, set.at(c, k).s2);
        }
    // Samples follow planar, 2000 for channel 0 and then 2000 for channel 1, and the reply uses
    // the same arrangement.
    for (const auto& ch : input.data)
        for (double v : ch) filter_test::Put(in, v);

    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(filter_test::RunFilterReference("cascade", in, out, error)) << error;
    size_t pos = 0;
    VFloatCache cache;
    for (int32_t n : kBandCounts) {
        // Take moves pos forward, so the replies have to be read in the order of the band counts,
        // with outputs before final states. For two bands there are 16000 outputs and 8 * 2 * 2 =
        // 32 states.
        const std::vector<double> y = filter_test::Take<double>(out, pos, 8 * kFrames);
        const std::vector<double> zf = filter_test::Take<double>(out, pos, 8 * n * 2);
        ASSERT_LE(pos, out.size());
        for (uint32_t channels = 1; channels <= 8; ++channels) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << n << " bands");
            // The refill also restores the start states; without it, each channel count would
            // continue from the run before.
            ASSERT_TRUE(FillEqualiserCache(cache, n, set.table(), channels));
            Block block = input;
            // The copy keeps the input intact for the next shape, and its pointers have to be
            // rebuilt so that the cascade writes into the copy.
            block.pointers.clear();
            for (auto& ch : block.data) block.pointers.push_back(ch.data());
            EqualiserCascade(cache, n, channels, block.pointers.data(), kFrames);
            double worst = 0.0, worstState = 0.0;
            for (uint32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < kFrames; ++i)
                    worst = std::max(worst, std::fabs(block.data[c][i] - y[c * kFrames + i]));
                // States are not bounded by the signal: compare them relative
                // to their size.
                for (int32_t k = 1; k <= n; ++k)
                    for (uint32_t j = 0; j < 2; ++j) {
                        // States are stored by channel, then band, then state number. For channel
                        // 1, five bands, band 3 and the second state, the index is (5 + 2) * 2 + 1
                        // = 15.
                        const double want = zf[(c * n + (k - 1)) * 2 + j];
                        // Below a magnitude of 1 the error counts as absolute, which avoids
                        // dividing by a tiny state. A state of 1000 that is off by 1e-8 scores
                        // 1e-11 and passes.
                        worstState = std::max(
                            worstState, std::fabs(CacheState(cache, channels, c, k, j) - want) /
                                            std::max(1.0, std::fabs(want)));
                    }
            }
            EXPECT_LE(worst, 1e-10);
            EXPECT_LE(worstState, 1e-10);
        }
    }
}

// Every call here has to return before it touches a sample or a state. The null pointer array
// makes a sample access fail at once, and the snapshots reveal any write to the tables.
TEST(EqualiserCascade, NonPositiveFrameCountsAndBadShapesTouchNothing) {
    BandSet set(3);
    VFloatCache cache;
    for (uint32_t channels = 1; channels <= 8; ++channels) {
        for (uint32_t bands : {1u, 60u}) {
            ASSERT_TRUE(FillEqualiserCache(cache, bands, set.table(), channels));
            const std::vector<double> before = Snapshot(cache);
            // The smallest int32_t is included because negating it or subtracting one from it
            // overflows.
            for (int32_t frames : {0, -1, std::numeric_limits<int32_t>::min()}) {
                // The block is not read at all: a null pointer array is fine.
                for (EqKernelSet kernels : KernelSets())
                    EqualiserCascadeUsing(kernels, cache, bands, channels, nullptr, frames);
                EXPECT_TRUE(SameBits(Snapshot(cache), before)) << channels << "/" << frames;
            }
            // Shapes outside the range of the kernels: nothing happens.
            EqualiserCascade(cache, bands, 0, nullptr, 64);
            // The values 0 and 9 for channels, and 0 and 61 for bands, lie directly next to the
            // accepted ranges of 1 to 8 and 1 to 60.
            EqualiserCascade(cache, bands, 9, nullptr, 64);
            EqualiserCascade(cache, 0, channels, nullptr, 64);
            EqualiserCascade(cache, 61, channels, nullptr, 64);
            EXPECT_TRUE(SameBits(Snapshot(cache), before));
        }
    }
    // An emptied cache holds no layout: nothing runs.
    ASSERT_TRUE(FillEqualiserCache(cache, 0, set.table(), 2));
    // The arguments are in range by themselves, so it has to be the cache's missing layout that
    // stops the call before it reads the null array.
    EqualiserCascade(cache, 5, 2, nullptr, 64);
}

// A single frame still has to pass through all 12 bands within one call, so the output is complete
// without any later frame to push it along.
TEST(EqualiserCascade, OneFrameReadsAndWritesOnlySampleZero) {
    BandSet set(5);
    VFloatCache cache;
    for (uint32_t channels = 1; channels <= 8; ++channels) {
        ASSERT_TRUE(FillEqualiserCache(cache, 12, set.table(), channels));
        // Buffers of exactly one sample: the sanitizer build catches any
        // access beyond it.
        std::vector<std::unique_ptr<double[]>> buffers;
        std::vector<double*> ptrs;
        for (uint32_t c = 0; c < channels; ++c) {
            // Each channel gets its own value, from 0.5 for channel 0 down to about -0.2 for
            // channel 7, so swapped lanes would show up in the result.
            buffers.emplace_back(new double[1]{0.5 - 0.1 * c});
            ptrs.push_back(buffers.back().get());
        }
        EqualiserCascade(cache, 12, channels, ptrs.data(), 1);
        for (uint32_t c = 0; c < channels; ++c) {
            std::vector<RefBand> ref = RefBands(set, c, 12);
            double x = 0.5 - 0.1 * c;
            RefRun(ref, &x, 1);
            EXPECT_EQ(std::bit_cast<uint64_t>(*ptrs[c]), std::bit_cast<uint64_t>(x));
        }
    }
}

// Fills two caches alike and then spoils every cell of one that no used band and channel owns.
// Equal output and equal states show that the kernels take nothing from those cells.
TEST(EqualiserCascade, UnusedSlotsAndIdleLanesHaveNoEffect) {
    constexpr int32_t kFrames = 50;
    constexpr uint32_t kUsed = 7;
    // A NaN or an infinity survives multiplication and addition into the output, even when
    // multiplied by zero, where infinity becomes NaN. The large finite value covers code that
    // would treat those two specially.
    const double kPoison[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -1e300};
    BandSet set(17);
    for (uint32_t channels : {1u, 3u, 5u, 7u, 8u}) {
        SCOPED_TRACE(channels);
        VFloatCache clean, dirty;
        ASSERT_TRUE(FillEqualiserCache(clean, kUsed, set.table(), channels));
        ASSERT_TRUE(FillEqualiserCache(dirty, kUsed, set.table(), channels));
        // Poison every slot above the band count and every idle lane.
        auto poison = [&](double* t, uint32_t rows, uint32_t width, uint32_t rowsPerGroup,
                          uint32_t rowsPerBand) {
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t l = 0; l < width; ++l) {
                    // The remainder gives the row within its group, and the division gives the
                    // band counted from 0. Coefficient row 334 is row 34 of group 1, band 6, and
                    // is used; row 337 is band 7 and is not.
                    const bool unusedBand = (r % rowsPerGroup) / rowsPerBand >= kUsed;
                    bool idle = true;
                    for (uint32_t c = 0; c < channels; ++c) {
                        SEqLanePosition p;
                        LocateEqChannel(channels, c, p);
                        // One channel at this width, group and lane is enough to clear the flag.
                        // With seven channels, lane 3 of the second four-lane group matches none
                        // and stays idle.
                        idle &= !(p.width == width && p.group == r / rowsPerGroup && p.lane == l);
                    }
                    if (unusedBand || idle) t[r * width + l] = kPoison[(r + l) % 3];
                }
        };
        // The last two arguments are rows per group and rows per band: 300 and 5 for coefficients,
        // 120 and 2 for states. A table with no rows is never dereferenced, as the loop ends at
        // once.
        poison(dirty.twoCoefficients.data(), dirty.twoCoefficients.rows(), 2, 300, 5);
        poison(dirty.twoState.data(), dirty.twoState.rows(), 2, 120, 2);
        poison(dirty.fourCoefficients.data(), dirty.fourCoefficients.rows(), 4, 300, 5);
        poison(dirty.fourState.data(), dirty.fourState.rows(), 4, 120, 2);
        // Taken after the poisoning, so the unused slots are later held against the poison values
        // and not against zeros.
        const std::vector<double> dirtyBefore = Snapshot(dirty);

        Block a(channels, kFrames, 8), b = a;
        b.pointers.clear();
        for (auto& ch : b.data) b.pointers.push_back(ch.data());
        EqualiserCascade(clean, kUsed, channels, a.pointers.data(), kFrames);
        EqualiserCascade(dirty, kUsed, channels, b.pointers.data(), kFrames);
        for (uint32_t c = 0; c < channels; ++c) {
            EXPECT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), kFrames * sizeof(double)), 0);
            for (uint32_t k = 1; k <= kUsed; ++k)
                for (uint32_t j = 0; j < 2; ++j)
                    EXPECT_EQ(std::bit_cast<uint64_t>(CacheState(clean, channels, c, k, j)),
                              std::bit_cast<uint64_t>(CacheState(dirty, channels, c, k, j)));
        }
        // Slots above the band count come back with the bits they had.
        for (uint32_t width : {2u, 4u}) {
            const double* now = width == 2 ? dirty.twoState.data() : dirty.fourState.data();
            const uint32_t rows = width == 2 ? dirty.twoState.rows() : dirty.fourState.rows();
            // The offset of this state table within the snapshot: past the two-channel
            // coefficients for width 2, and past three whole tables for width 4.
            const size_t start = width == 2 ? dirty.twoCoefficients.rows() * 2
                                            : dirty.twoCoefficients.rows() * 2 +
                                                  dirty.twoState.rows() * 2 +
                                                  dirty.fourCoefficients.rows() * 4;
            for (uint32_t r = 0; r < rows; ++r) {
                // Skips rows 0 to 13 of each group of 120, which hold the seven used bands and
                // have changed during the run.
                if ((r % 120) / 2 < kUsed) continue;
                EXPECT_EQ(std::memcmp(now + r * width, dirtyBefore.data() + start + r * width,
                                      width * sizeof(double)),
                          0);
            }
        }
    }
}

// Checks that the cache alone carries the filter from one call to the next. The splits at 1 and 99
// of 100 frames make the first or the second call a single frame long.
TEST(EqualiserCascade, SplitCallsEqualOneCall) {
    constexpr int32_t kFrames = 100;
    BandSet set(29);
    for (uint32_t channels : {1u, 2u, 5u, 6u, 8u}) {
        for (int32_t split : {1, 41, 99}) {
            VFloatCache whole, parts;
            ASSERT_TRUE(FillEqualiserCache(whole, 13, set.table(), channels));
            ASSERT_TRUE(FillEqualiserCache(parts, 13, set.table(), channels));
            Block a(channels, kFrames, 31), b = a;
            b.pointers.clear();
            std::vector<double*> later;
            for (auto& ch : b.data) {
                b.pointers.push_back(ch.data());
                // Points into the same buffers as the first list, so the second call continues in
                // place and b ends up as one whole block.
                later.push_back(ch.data() + split);
            }
            EqualiserCascade(whole, 13, channels, a.pointers.data(), kFrames);
            EqualiserCascade(parts, 13, channels, b.pointers.data(), split);
            EqualiserCascade(parts, 13, channels, later.data(), kFrames - split);
            for (uint32_t c = 0; c < channels; ++c)
                EXPECT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), kFrames * sizeof(double)),
                          0)
                    << channels << " split " << split;
            // The final states have to agree as well; equal samples alone would not show a state
            // that goes wrong at the very end.
            EXPECT_TRUE(SameBits(Snapshot(whole), Snapshot(parts)));
        }
    }
}

// Puts a NaN and an infinity into one channel's input at a time. Any arithmetic that mixes lanes
// would carry them into a neighbour, whose samples and states are compared with an undisturbed
// run.
TEST(EqualiserCascade, ChannelsStayInTheirLanes) {
    constexpr int32_t kFrames = 64;
    BandSet set(41);
    for (uint32_t channels : {2u, 4u, 6u, 7u, 8u}) {
        for (uint32_t victim = 0; victim < channels; ++victim) {
            VFloatCache clean, dirty;
            ASSERT_TRUE(FillEqualiserCache(clean, 9, set.table(), channels));
            ASSERT_TRUE(FillEqualiserCache(dirty, 9, set.table(), channels));
            Block a(channels, kFrames, 43), b = a;
            b.pointers.clear();
            for (auto& ch : b.data) b.pointers.push_back(ch.data());
            // Written into the vector that the pointers already refer to; no resize follows, so
            // they remain valid.
            b.data[victim][0] = std::numeric_limits<double>::quiet_NaN();
            b.data[victim][5] = std::numeric_limits<double>::infinity();
            EqualiserCascade(clean, 9, channels, a.pointers.data(), kFrames);
            EqualiserCascade(dirty, 9, channels, b.pointers.data(), kFrames);
            for (uint32_t c = 0; c < channels; ++c) {
                if (c == victim) {
                    // A NaN never leaves the recursion: it enters the states through f1 * y, even
                    // if f1 is 0, and so reaches every later output. This also proves that the
                    // disturbance really went through the filter.
                    EXPECT_TRUE(std::isnan(b.data[c][kFrames - 1]));
                    continue;
                }
                EXPECT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), kFrames * sizeof(double)),
                          0)
                    << channels << " victim " << victim << " channel " << c;
                for (uint32_t k = 1; k <= 9; ++k)
                    EXPECT_EQ(std::bit_cast<uint64_t>(CacheState(clean, channels, c, k, 0)),
                              std::bit_cast<uint64_t>(CacheState(dirty, channels, c, k, 0)));
            }
        }
    }
}

TEST(EqualiserCascade, IdentityBandsPassSamplesUnchanged) {
    std::vector<std::unique_ptr<Section>> owned;
    std::vector<Section*> table;
    // Makes 8 * 60 = 480 sections, one for each slot. The owned list keeps them alive, while the
    // table holds the plain pointers that the fill expects.
    for (uint32_t i = 0; i < 8 * kBands; ++i) {
        owned.emplace_back(CreateBiQuadFilter(0));
        table.push_back(owned.back().get());
    }
    VFloatCache cache;
    for (uint32_t channels = 1; channels <= 8; ++channels) {
        ASSERT_TRUE(FillEqualiserCache(cache, 60, table.data(), channels));
        Block a(channels, 80, 47), b = a;
        b.pointers.clear();
        for (auto& ch : b.data) b.pointers.push_back(ch.data());
        EqualiserCascade(cache, 60, channels, b.pointers.data(), 80);
        for (uint32_t c = 0; c < channels; ++c)
            for (int i = 0; i < 80; ++i) ASSERT_EQ(a.data[c][i], b.data[c][i]);
        // Taken after the run, so this covers the states too. With b0 = 1 and the other
        // coefficients 0, each band returns its input and computes 0 for both of its new states.
        for (const double v : Snapshot(cache)) ASSERT_TRUE(v == 0.0 || v == 1.0);
    }
}

// A refill loads the states from the sections, so the running states have to be written back
// first. Without that step the second block would start from the states the set had before the
// first one.
TEST(EqualiserCascade, WriteBackKeepsStateAcrossARefill) {
    constexpr int32_t kFrames = 60;
    constexpr uint32_t kChannels = 6, kUsed = 20;
    BandSet set(53);
    VFloatCache cache;
    ASSERT_TRUE(FillEqualiserCache(cache, kUsed, set.table(), kChannels));
    // These bands live through the whole test and carry the reference states from the first block
    // into the second.
    std::vector<std::vector<RefBand>> ref;
    for (uint32_t c = 0; c < kChannels; ++c) ref.push_back(RefBands(set, c, kUsed));

    Block first(kChannels, kFrames, 59), firstRef = first;
    EqualiserCascade(cache, kUsed, kChannels, first.pointers.data(), kFrames);
    for (uint32_t c = 0; c < kChannels; ++c) RefRun(ref[c], firstRef.data[c].data(), kFrames);

    // Write back, retune band 5 of every channel (same kind: re-designed,
    // state kept), refill, continue.
    WriteBackEqualiserState(cache, kUsed, set.table(), kChannels);
    for (uint32_t c = 0; c < kChannels; ++c) {
        // Band 3 is index 2 in the reference, and the second check takes the last used band. Both
        // hold the states after 60 frames.
        EXPECT_EQ(set.at(c, 3).s1, ref[c][2].s1);
        EXPECT_EQ(set.at(c, kUsed).s2, ref[c][kUsed - 1].s2);
        Section& s = set.at(c, 5);
        s.setup.gain += 3.0f;
        s.changed = 1;
        s.Update();
        // Only the coefficients are taken over. The reference keeps its own s1 and s2, so if the
        // redesign had disturbed the section's states, the second block would come out different.
        ref[c][4].b0 = s.b0;
        ref[c][4].b1 = s.b1;
        ref[c][4].b2 = s.b2;
        ref[c][4].f1 = s.f1;
        ref[c][4].f2 = s.f2;
    }
    // The kernels work from the values in the cache, so the new coefficients take effect only
    // through this fill.
    ASSERT_TRUE(FillEqualiserCache(cache, kUsed, set.table(), kChannels));
    Block second(kChannels, kFrames, 61), secondRef = second;
    EqualiserCascade(cache, kUsed, kChannels, second.pointers.data(), kFrames);
    for (uint32_t c = 0; c < kChannels; ++c) {
        RefRun(ref[c], secondRef.data[c].data(), kFrames);
        EXPECT_EQ(
            std::memcmp(second.data[c].data(), secondRef.data[c].data(), kFrames * sizeof(double)),
            0)
            << c;
    }
}

// Runs a cache laid out for more channels than the block has, and compares it with a full block
// whose other channels are silent.
TEST(EqualiserCascade, BlocksWithFewerChannelsThanTheCache) {
    constexpr int32_t kFrames = 40;
    BandSet set(67);
    // (cache channels, block channels): the block's channels are filtered in
    // their own lanes of the cache's layout, exactly as a full block whose
    // extra channels are silent.
    const uint32_t kPairs[][2] = {{4, 1}, {4, 2}, {6, 1}, {6, 2}, {8, 2}, {8, 5}, {8, 6}, {2, 1}};
    for (const auto& pair : kPairs) {
        const uint32_t full = pair[0], part = pair[1];
        SCOPED_TRACE(testing::Message() << part << " of " << full);
        for (EqKernelSet kernels : KernelSets()) {
            VFloatCache narrow, wide;
            ASSERT_TRUE(FillEqualiserCache(narrow, 11, set.table(), full));
            ASSERT_TRUE(FillEqualiserCache(wide, 11, set.table(), full));
            Block a(full, kFrames, 71);
            for (uint32_t c = part; c < full; ++c)
                std::fill(a.data[c].begin(), a.data[c].end(), 0.0);
            Block b = a;
            b.pointers.clear();
            for (auto& ch : b.data) b.pointers.push_back(ch.data());
            EqualiserCascadeUsing(kernels, wide, 11, full, a.pointers.data(), kFrames);
            // Passes the smaller channel count, although the cache was filled for the full one.
            // Each channel's lane has to follow from the cache's layout and not from this
            // argument.
            EqualiserCascadeUsing(kernels, narrow, 11, part, b.pointers.data(), kFrames);
            for (uint32_t c = 0; c < part; ++c) {
                EXPECT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), kFrames * sizeof(double)),
                          0);
                for (uint32_t k = 1; k <= 11; ++k)
                    EXPECT_EQ(CacheState(wide, full, c, k, 0), CacheState(narrow, full, c, k, 0));
            }
            // Groups the block does not reach are left alone.
            if (part <= 2 && full >= 4) {
                VFloatCache fresh;
                ASSERT_TRUE(FillEqualiserCache(fresh, 11, set.table(), full));
                // Compares with a fresh fill. For a six-channel cache this checks the two-channel
                // group, which holds the last two channels; caches for four and eight channels
                // have no such rows, and the loop does nothing.
                for (uint32_t r = 0; r < narrow.twoState.rows() * 2; ++r)
                    EXPECT_EQ(narrow.twoState.data()[r], fresh.twoState.data()[r]);
                // Starts at row 120, the second four-channel group, which is element 480. Only the
                // eight-channel cache has one; with four or six channels the table ends there.
                for (uint32_t r = 120 * 4; r < narrow.fourState.rows() * 4; ++r)
                    EXPECT_EQ(narrow.fourState.data()[r], fresh.fourState.data()[r]);
            }
        }
    }
    // More channels than the cache holds: the extra channels stay as they are.
    VFloatCache cache;
    ASSERT_TRUE(FillEqualiserCache(cache, 4, set.table(), 2));
    Block a(3, kFrames, 73), b = a;
    b.pointers.clear();
    for (auto& ch : b.data) b.pointers.push_back(ch.data());
    EqualiserCascade(cache, 4, 3, b.pointers.data(), kFrames);
    // Channel 2 has no lane in a two-channel cache, so its samples have to come back unchanged.
    EXPECT_EQ(a.data[2], b.data[2]);
    // Shows that the call did filter the channels it has lanes for and did not simply reject the
    // shape.
    EXPECT_NE(a.data[0], b.data[0]);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS::filter
