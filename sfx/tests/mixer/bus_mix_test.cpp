// Bus-to-bus mixing: the job's rate step and mode, the index table, same-rate
// matrix mixing, and rate conversion across blocks against exact linear
// interpolation of a ramp (whose samples and interpolants are exact in double).
#include "mixer/bus_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace ovix::OVIX_SFX_NS {
namespace {

constexpr double kEps = std::numeric_limits<bus_sample_t>::epsilon();

SAudioFormat Bus(uint32_t channels, uint32_t rate, uint32_t mask) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kSampleKindFloat;
    f.channels = channels;
    f.sampleRate = rate;
    f.channelMask = mask;
    f.bitsPerSample = 32;
    return f;
}

std::vector<bus_sample_t> Identity() {
    std::vector<bus_sample_t> m(11 * 11, 0);
    for (int i = 0; i < 11; ++i) m[i * 11 + i] = 1;
    return m;
}

TEST(BusMixJob, RateModesAndSteps) {
    struct Case {
        uint32_t from, to;
        int32_t mode;
    } cases[] = {{44100, 48000, 2}, {48000, 96000, 1}, {32000, 48000, 1}, {44100, 44100, 0},
                 {96000, 48000, 1}, {48000, 44100, 2}, {48000, 32000, 1}, {22050, 48000, 2}};
    const auto m = Identity();
    for (const Case& c : cases) {
        SBusMixJob job;
        ResetBusMixJob(&job);
        ASSERT_TRUE(BuildBusMixJob(&job, Bus(2, c.from, 3), Bus(2, c.to, 3),
                                   SBusMatrixRef{m.data(), 11, false}, nullptr, nullptr));
        EXPECT_EQ(job.rateMode, c.mode) << c.from << " -> " << c.to;
    }
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(2, 44100, 3), Bus(2, 48000, 3), SBusMatrixRef{m.data(), 11, false},
                   nullptr, nullptr);
    // The quotient in the bus sample type: exact in double; in single
    // precision 44100 x 2^44 / 48000 rounds to 0.91875 rounded to a float
    // (0xEB3333 x 2^-24), x 2^44.
    EXPECT_EQ(job.stepInteger, 0u);
    EXPECT_EQ(job.stepFraction, ByBuild(0xEB333333333ull, 0xEB333300000ull));
    // More than 8 source channels are refused.
    EXPECT_FALSE(BuildBusMixJob(&job, Bus(9, 44100, 0), Bus(2, 44100, 3),
                                SBusMatrixRef{m.data(), 11, false}, nullptr, nullptr));
}

TEST(BusMixJob, IndexTableFollowsSpeakerPositions) {
    const auto m = Identity();
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(2, 48000, 0x3), Bus(6, 48000, 0x60F),
                   SBusMatrixRef{m.data(), 11, false}, nullptr, nullptr);
    EXPECT_EQ(job.destinationPositions[4], 9);
    EXPECT_EQ(job.table[4][0], 99u);
    EXPECT_EQ(job.table[4][1], 100u);
    EXPECT_EQ(job.table[1][1], 12u);
}

TEST(BusMix, SameRateMatrixAndGains) {
    std::vector<bus_sample_t> m(11 * 11, 0);
    m[0 * 11 + 0] = 0.5;   // FL -> FL
    m[0 * 11 + 1] = 0.25;  // FR -> FL
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(2, 48000, 3), Bus(1, 48000, 1), SBusMatrixRef{m.data(), 11, false},
                   nullptr, nullptr);
    std::vector<bus_sample_t> l = {1, 2, 3, 4}, r = {4, 8, 12, 16}, d = {1, 1, 1, 1};
    const bus_sample_t* src[2] = {l.data(), r.data()};
    bus_sample_t* dst[1] = {d.data()};
    EXPECT_EQ(BusMix(&job, dst, 4, src, 4, true), 4u);
    EXPECT_EQ(d, (std::vector<bus_sample_t>{2.5, 4, 5.5, 7}));
    const bus_sample_t gains[8] = {2, 0.5, 1, 1, 1, 1, 1, 1};
    BusMixScaled(&job, dst, 4, src, 4, gains, true);
    EXPECT_EQ(d, (std::vector<bus_sample_t>{4, 7, 10, 13}));
}

// A ramp k / 1024 over consecutive source blocks.
struct Ramp {
    int64_t next = 0;
    std::vector<bus_sample_t> Block(size_t n) {
        std::vector<bus_sample_t> b(n);
        for (auto& v : b) v = static_cast<bus_sample_t>(static_cast<double>(next++) / 1024.0);
        return b;
    }
};

TEST(BusMix, ExactRatiosInterpolateContinuouslyAcrossBlocks) {
    struct Case {
        uint32_t from, to, sourceFrames, destFrames;
    } cases[] = {{48000, 96000, 480, 960},
                 {96000, 48000, 960, 480},
                 {32000, 48000, 320, 480},
                 {48000, 32000, 480, 320}};
    const auto m = Identity();
    for (const Case& c : cases) {
        SBusMixJob job;
        ResetBusMixJob(&job);
        BuildBusMixJob(&job, Bus(1, c.from, 1), Bus(1, c.to, 1), SBusMatrixRef{m.data(), 11, true},
                       nullptr, nullptr);
        ASSERT_EQ(job.rateMode, 1);
        // The position runs in 20.44 fixed point.
        const uint64_t step = (uint64_t{job.stepInteger} << 44) | job.stepFraction;
        Ramp ramp;
        int64_t n = 0;
        for (int block = 0; block < 4; ++block) {
            auto s = ramp.Block(c.sourceFrames);
            std::vector<bus_sample_t> d(c.destFrames, 0);
            const bus_sample_t* src[1] = {s.data()};
            bus_sample_t* dst[1] = {d.data()};
            ASSERT_EQ(BusMix(&job, dst, c.destFrames, src, c.sourceFrames, true), c.destFrames);
            for (uint32_t k = 0; k < c.destFrames; ++k, ++n) {
                const double want = static_cast<double>(static_cast<unsigned __int128>(step) * n) /
                                    17592186044416.0 / 1024.0;
                // The interpolation rounds in the bus type, relative to the
                // value and to the ramp's step between neighbours; in the
                // 32-bit build a frame past the block is extrapolated by a
                // float Horner chain, which rounds a few ulps more.
                const double tolerance =
                    std::max(1e-14, ByBuild(4, 32) * kEps * (std::fabs(want) + 1.0 / 1024));
                ASSERT_NEAR(d[k], want, tolerance)
                    << c.from << "->" << c.to << " block " << block << " sample " << k;
            }
        }
    }
}

TEST(BusMix, StretchingFillRampsOnlyItsOwnContribution) {
    // 44100 -> 48000 with 440 source frames for 480 destination frames: 478
    // samples are interpolated, the last three lie on a line from sample 476
    // to the value produced at 477, on top of what another input put there.
    const auto m = Identity();
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(1, 44100, 1), Bus(1, 48000, 1), SBusMatrixRef{m.data(), 11, true},
                   nullptr, nullptr);
    ASSERT_EQ(job.rateMode, 2);
    Ramp ramp;
    auto s = ramp.Block(440);
    std::vector<bus_sample_t> d(480, 0.125);  // another input's samples
    const bus_sample_t* src[1] = {s.data()};
    bus_sample_t* dst[1] = {d.data()};
    EXPECT_EQ(BusMix(&job, dst, 480, src, 440, true), 480u);
    const double step = static_cast<double>((uint64_t{job.stepInteger} << 44) | job.stepFraction) /
                        17592186044416.0;
    auto own = [&](int n) { return n * step / 1024.0; };
    // Each sum with the other input's 0.125 rounds in the bus type.
    auto tolerance = [](double v) { return std::max(1e-12, 4 * kEps * (0.125 + std::fabs(v))); };
    for (int k = 0; k <= 476; ++k) ASSERT_NEAR(d[k] - 0.125, own(k), tolerance(own(k))) << k;
    const double a = own(476), b = own(477);
    EXPECT_NEAR(d[477] - 0.125, a + (b - a) * 1.0 / 3.0, tolerance(b));
    EXPECT_NEAR(d[478] - 0.125, a + (b - a) * 2.0 / 3.0, tolerance(b));
    EXPECT_NEAR(d[479] - 0.125, b, tolerance(b));
}

TEST(BusMix, DirectRoutines) {
    std::vector<bus_sample_t> a = {1, 2, 3, 4, 5}, b = {10, 20, 30, 40, 50};
    std::vector<bus_sample_t> x(5, 1), y(5, 2);
    const bus_sample_t* s[2] = {a.data(), b.data()};
    bus_sample_t* d[2] = {x.data(), y.data()};
    BusAdd(d, s, 2, 5);
    EXPECT_EQ(x, (std::vector<bus_sample_t>{2, 3, 4, 5, 6}));
    const bus_sample_t g[2] = {0.5, 2};
    BusAddScaled(d, s, 2, 5, g);
    EXPECT_EQ(y, (std::vector<bus_sample_t>{32, 62, 92, 122, 152}));
    BusCopy(d, s, 2, 5);
    EXPECT_EQ(y, b);
}

// The precision of each build, against bus_mix_reference.py (exact rationals
// rounded to binary64 or binary32 directly at every step of the routine).
template <class Bits64, class Bits32>
uint64_t BitsOf(bus_sample_t v) {
    if constexpr (kWideBuild)
        return std::bit_cast<Bits64>(static_cast<double>(v));
    else
        return std::bit_cast<Bits32>(static_cast<float>(v));
}

TEST(BusMixPrecision, ExtrapolationPolynomial) {
    struct Row {
        const char* name;
        bus_sample_t y[6];
        uint64_t bits64;
        uint32_t bits32;
    };
    // The straight line gives 6 exactly in double and 6 + 2^-17 through the
    // float Horner chain, whose constants (1/120, 13/48, ...) are rounded.
    const Row rows[] = {
        {"line", {0, 1, 2, 3, 4, 5}, 0x4018000000000000ull, 0x40C00010u},
        {"ramp",
         {474 / 1024.0, 475 / 1024.0, 476 / 1024.0, 477 / 1024.0, 478 / 1024.0, 479 / 1024.0},
         0x3FDE000000000000ull,
         0x3EF0001Fu},
        {"curve",
         {3 / 8.0, -13 / 16.0, 77 / 128.0, 7 / 32.0, -29 / 32.0, 71 / 128.0},
         0x401C180000000000ull,
         0x40E0BFFEu},
    };
    for (const Row& row : rows) {
        EXPECT_EQ((BitsOf<uint64_t, uint32_t>(PredictNextSample(row.y))),
                  ByBuild(row.bits64, uint64_t{row.bits32}))
            << row.name;
    }
}

TEST(BusMixPrecision, InterpolationTapsAreFusedInSinglePrecision) {
    // 32000 into 48000 (mode 1) from a fresh job over one block of eight
    // source frames, without the fill: out = tap0 + phase x (tap1 - tap0),
    // fused in the 32-bit build, the product rounded first in the 64-bit one.
    const bus_sample_t source[8] = {5 / 16.0,    -23 / 32.0, 35 / 64.0,  57 / 64.0,
                                    -29 / 128.0, 9 / 128.0,  85 / 128.0, -57 / 128.0};
    const struct {
        uint64_t bits64;
        uint32_t bits32;
    } want[] = {
        {0x3FD4000000000000ull, 0x3EA00000u}, {0xBFD7FFFFFFFFFD40ull, 0xBEC00001u},
        {0xBFD30000000006C0ull, 0xBE97FFFEu}, {0x3FE17FFFFFFFFAF0ull, 0x3F0C0000u},
        {0x3FE8D55555555380ull, 0x3F46AAABu}, {0x3FE0955555555CC8ull, 0x3F04AAA9u},
        {0xBFCCFFFFFFFFDC40ull, 0xBE67FFFEu}, {0xBF9D55555555AE00ull, 0xBCEAAA94u},
        {0x3FD12AAAAAAA9E00ull, 0x3E895558u}, {0x3FE53FFFFFFFF8E0ull, 0x3F29FFFDu},
        {0xBFB355555554DF00ull, 0xBD9AAAC8u},
    };
    const auto m = Identity();
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(1, 32000, 1), Bus(1, 48000, 1), SBusMatrixRef{m.data(), 11, true},
                   nullptr, nullptr);
    ASSERT_EQ(job.rateMode, 1);
    std::vector<bus_sample_t> d(48, 0);
    const bus_sample_t* src[1] = {source};
    bus_sample_t* dst[1] = {d.data()};
    ASSERT_EQ(BusMix(&job, dst, 48, src, 8, false), std::size(want));
    for (size_t k = 0; k < std::size(want); ++k) {
        EXPECT_EQ((BitsOf<uint64_t, uint32_t>(d[k])),
                  ByBuild(want[k].bits64, uint64_t{want[k].bits32}))
            << k;
    }
}

TEST(BusMixPrecision, ProductsIntoTheParentAreFusedInSinglePrecision) {
    // in x g = (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 needs 25 bits: rounded to a
    // float first it would lose 2^-24. Fused (32-bit build) or in double
    // (64-bit build) the sum with -1 is exact: 2^-11 + 2^-24.
    const bus_sample_t x = 1 + 0x1p-12;
    const bus_sample_t exact = 0x1p-11 + 0x1p-24;
    std::vector<bus_sample_t> in = {x, x}, out = {-1, -1};
    const bus_sample_t* s[1] = {in.data()};
    bus_sample_t* d[1] = {out.data()};
    const bus_sample_t g[1] = {x};
    BusAddScaled(d, s, 1, 2, g);
    EXPECT_EQ(out[0], exact);
    EXPECT_EQ(out[1], exact);

    // Same-rate through a matrix gain of 1 + 2^-12 (no channel gains), and
    // with channel gain 1 + 2^-12 on a plain matrix.
    std::vector<bus_sample_t> mx(11 * 11, 0);
    mx[0] = x;
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(1, 48000, 1), Bus(1, 48000, 1), SBusMatrixRef{mx.data(), 11, false},
                   nullptr, nullptr);
    out = {-1, -1};
    BusMix(&job, d, 2, s, 2, true);
    EXPECT_EQ(out[0], exact);
    BuildBusMixJob(&job, Bus(1, 48000, 1), Bus(1, 48000, 1), SBusMatrixRef{mx.data(), 11, true},
                   nullptr, nullptr);
    out = {-1, -1};
    BusMixScaled(&job, d, 2, s, 2, g, true);
    EXPECT_EQ(out[1], exact);
}

// Six mono samples mixed at the same rate through one filter into a cleared
// parent: what the parent receives.
std::vector<bus_sample_t> FilteredDirectMix(BusFilter& f, const bus_sample_t (&in)[6]) {
    const auto m = Identity();
    SBusMixJob job;
    ResetBusMixJob(&job);
    BuildBusMixJob(&job, Bus(1, 48000, 1), Bus(1, 48000, 1), SBusMatrixRef{m.data(), 11, true},
                   nullptr, nullptr);
    std::vector<bus_sample_t> d(6, 0);
    const bus_sample_t* src[1] = {in};
    bus_sample_t* dst[1] = {d.data()};
    BusFilter* filters[1] = {&f};
    BusMixFiltered(&job, dst, 6, src, 6, nullptr, filters, true);
    return d;
}

TEST(BusMixPrecision, FilterRunsInTheBuildsPrecision) {
    // A same-rate direct mix through one filter into a cleared parent: the
    // parent receives the filter's output, computed in double (64-bit build)
    // or with float coefficients and state (32-bit build), whichever type the
    // voice's sections keep their coefficients in (each constant below rounds
    // to the same float directly and through a double).
    filter::CSoftwareFilter_PassT<std::remove_cvref_t<decltype(BusFilter::b0)>> f;
    f.b0 = 0.3;
    f.b1 = -0.2;
    f.b2 = 0.1;
    f.f1 = 0.55;
    f.f2 = -0.25;
    const bus_sample_t in[6] = {1 / 2.0, -3 / 4.0, 5 / 8.0, 1 / 16.0, -7 / 8.0, 3 / 32.0};
    const struct {
        uint64_t bits64;
        uint32_t bits32;
    } want[] = {
        {0x3FC3333333333333ull, 0x3E19999Au}, {0xBFCF0A3D70A3D70Aull, 0xBE7851ECu},
        {0x3FCBBA5E353F7CEFull, 0x3E5DD2F2u}, {0xBF5844D013A929D0ull, 0xBAC22660u},
        {0xBFD11E3E6C4C5975ull, 0xBE88F1F4u}, {0x3FB008EEAE9EE45Cull, 0x3D804773u},
    };
    const std::vector<bus_sample_t> d = FilteredDirectMix(f, in);
    for (size_t k = 0; k < std::size(want); ++k) {
        EXPECT_EQ((BitsOf<uint64_t, uint32_t>(d[k])),
                  ByBuild(want[k].bits64, uint64_t{want[k].bits32}))
            << k;
    }
}

// The same filter on samples where fused steps would round differently: in
// the 32-bit build every product of the filter step is rounded before it is
// added (y = b0 x + s1; s1 = (f1 y + b1 x) + s2; s2 = f2 y + b2 x); fusing the
// products onto the sums changes outputs 3, 4 and 5 by a unit in the last
// place. Expected values from Python fractions rounded directly to binary32
// and binary64 at every step (sfx/tests/exact_binary.py).
TEST(BusMixPrecision, FilterStepsRoundEachProduct) {
    filter::CSoftwareFilter_PassT<std::remove_cvref_t<decltype(BusFilter::b0)>> f;
    f.b0 = 0.3;
    f.b1 = -0.2;
    f.b2 = 0.1;
    f.f1 = 0.55;
    f.f2 = -0.25;
    const bus_sample_t in[6] = {-0x1.2f280cp-1, -0x1.5ee8p-9,  -0x1.e52464p-1,
                                -0x1.108cbp-3,  0x1.43e4b0p-1, 0x1.e30ap-4};
    const double want64[6] = {-0x1.6bc9a8p-3,       0x1.46604fffffffdp-6, -0x1.2679c37333333p-2,
                              -0x1.c5267e51eb85p-7, 0x1.7cc92a2ec8b43p-3, 0x1.4ca9631b0896p-10};
    const float want32[6] = {-0x1.6bc9a8p-3f, 0x1.46604cp-6f, -0x1.2679c4p-2f,
                             -0x1.c5267cp-7f, 0x1.7cc92cp-3f, 0x1.4ca9cp-10f};
    const std::vector<bus_sample_t> d = FilteredDirectMix(f, in);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(static_cast<double>(d[k]), ByBuild(want64[k], static_cast<double>(want32[k])))
            << k;
}

TEST(BusMixPrecision, RateModeToleranceOfTheBuild) {
    // The fraction of larger / smaller rate: within 1e-6 of 0 or 0.5 is a
    // simple ratio in single precision, not in double (tolerance 1e-8).
    const struct {
        uint32_t from, to;
        int32_t mode64, mode32;
    } rows[] = {
        {1000000, 2000001, 2, 1},
        {1000000, 2500001, 2, 1},
        {1000000, 2000003, 2, 2},
        {1000000, 1000001, 2, 1},
    };
    const auto m = Identity();
    for (const auto& row : rows) {
        for (const bool up : {true, false}) {
            SBusMixJob job;
            ResetBusMixJob(&job);
            const uint32_t from = up ? row.from : row.to, to = up ? row.to : row.from;
            BuildBusMixJob(&job, Bus(1, from, 1), Bus(1, to, 1), SBusMatrixRef{m.data(), 11, true},
                           nullptr, nullptr);
            EXPECT_EQ(job.rateMode, ByBuild(row.mode64, row.mode32)) << from << " -> " << to;
        }
    }
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
