#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "common/processor_features.h"
#include "kestrov/testing.h"
#include "resample/processor_count.h"
#include "resample/resampler_chain.h"
#include "test_support.h"

namespace r8b = ovix::OVIX_SFX_NS::r8b;
using oxa::math::vfloat64_x2_t;

using resample_test::kAttenuation;

namespace {

[[maybe_unused]] std::vector<double> RandomSignal(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(gen);
    return x;
}

// The kernel's taps in time order, summing to its gain.
std::vector<double> Taps(const r8b::CLowPassKernel<double>* k) {
    const int n = 1 << (k->bits + 1);
    std::vector<double> s(k->spectrum, k->spectrum + n);
    r8b::CRealFFTHolder<double> fft(k->bits + 1);
    fft->Inverse(s.data());
    const int half = (k->length - 1) / 2;
    std::vector<double> taps(k->length);
    for (int i = 0; i < k->length; ++i) taps[i] = s[k->zeroPhase ? (i - half + n) % n : i];
    return taps;
}

// Runs a stage over x in pieces of the given sizes (cycled).
template <class Stage>
std::vector<double> RunStage(Stage& stage, const std::vector<double>& x,
                             const std::vector<int>& pieces) {
    std::vector<double> out(stage.GetMaxOutputLength(static_cast<int32_t>(x.size())) + 16);
    std::vector<double> in = x;
    size_t pos = 0, written = 0, p = 0;
    while (pos < x.size()) {
        const int n =
            static_cast<int>(std::min<size_t>(pieces[p++ % pieces.size()], x.size() - pos));
        double* op = out.data() + written;
        written += stage.Process(in.data() + pos, n, op);
        pos += n;
    }
    out.resize(written);
    return out;
}

struct ConvolverCase {
    int32_t phase;
    double cutoff, tb, gain;
    int32_t up, down;
    double previousFraction;
};

}  // namespace

// The construction figures of a 541-tap kernel.
TEST(BlockConvolver, ConstructionFigures) {
    struct Case {
        ConvolverCase c;
        int32_t h, b, fwd, inv, delay, zeros, maxOut1000;
    };
    const Case cases[] = {
        {{0, 0.5, 4, 2, 2, 1, 0.0}, 270, 1508, 1024, 2048, 1778, 0, 2000},
        {{0, 0.5, 4, 1, 1, 2, 0.0}, 540, 1508, 2048, 1024, 1778, 0, 500},
        // A minimum-phase kernel (delay 6, fraction about 0.6) after a stage
        // that left half a sample: the whole part of the carried fraction
        // makes the delay odd, so one leading zero evens it.
        {{1, 0.5, 4, 1, 1, 2, 0.5}, 540, 1508, 2048, 1024, 1516, 1, 501},
    };
    for (const Case& t : cases) {
        auto* k = r8b::CLowPassKernelCache<double>::Acquire(t.c.phase, t.c.cutoff, t.c.tb,
                                                            kAttenuation, t.c.gain);
        r8b::CDSPBlockConvolver<double> s(k, t.c.up, t.c.down, t.c.previousFraction);
        ASSERT_TRUE(s.IsValid());
        EXPECT_EQ(s.HistoryLength(), t.h);
        EXPECT_EQ(s.BlockLength(), t.b);
        EXPECT_EQ(s.ForwardLength(), t.fwd);
        EXPECT_EQ(s.InverseLength(), t.inv);
        EXPECT_EQ(s.Delay(), t.delay);
        EXPECT_EQ(s.LeadingZeros(), t.zeros);
        EXPECT_EQ(s.GetMaxOutputLength(1000), t.maxOut1000);
        EXPECT_EQ(s.GetLatency(), 0);
        if (t.c.phase == 0) {
            EXPECT_EQ(s.GetFractionalLatency(), 0.0);
        }
    }
}

// Every configuration against a direct convolution of the zero-stuffed input
// with the kernel's taps, aligned so that the first output is the first
// filtered sample; fed in one piece and in odd pieces with identical results.
TEST(BlockConvolver, MatchesDirectConvolution) {
    const ConvolverCase cases[] = {
        {0, 0.5, 4, 1, 1, 1, 0.0},  {1, 0.5, 4, 1, 1, 1, 0.0},  {0, 0.5, 4, 2, 2, 1, 0.0},
        {1, 0.5, 4, 2, 2, 1, 0.0},  {0, 0.5, 4, 1, 1, 2, 0.0},  {1, 0.5, 4, 1, 1, 2, 0.0},
        {0, 0.5, 34, 2, 2, 1, 0.0}, {0, 0.5, 45, 1, 1, 2, 0.0}, {0, 0.25, 4, 1, 1, 4, 0.0},
    };
    const auto x = RandomSignal(7000, 11);
    for (const ConvolverCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " band " << c.tb << " up " << c.up
                                        << " down " << c.down);
        auto* k = r8b::CLowPassKernelCache<double>::Acquire(c.phase, c.cutoff, c.tb, kAttenuation,
                                                            c.gain);
        const auto taps = Taps(k);
        const int half = c.phase == 0 ? (k->length - 1) / 2 : 0;
        r8b::CDSPBlockConvolver<double> whole(k, c.up, c.down, c.previousFraction);
        k = r8b::CLowPassKernelCache<double>::Acquire(c.phase, c.cutoff, c.tb, kAttenuation,
                                                      c.gain);
        r8b::CDSPBlockConvolver<double> pieces(k, c.up, c.down, c.previousFraction);
        const auto y = RunStage(whole, x, {7000});
        const auto y2 = RunStage(pieces, x, {1, 3, 700, 1, 2049, 5});
        ASSERT_EQ(y, y2);
        // Handed out in runs from the stage's block: the same outputs.
        k = r8b::CLowPassKernelCache<double>::Acquire(c.phase, c.cutoff, c.tb, kAttenuation,
                                                      c.gain);
        r8b::CDSPBlockConvolver<double> handed(k, c.up, c.down, c.previousFraction);
        std::vector<double> y3, in3 = x;
        int32_t counted = 0;
        for (size_t pos = 0; pos < x.size(); pos += 1500) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(1500, x.size() - pos));
            counted += handed.ProcessTo(
                in3.data() + pos, n,
                [](void* context, const double* run, int32_t length) {
                    auto& to = *static_cast<std::vector<double>*>(context);
                    to.insert(to.end(), run, run + length);
                },
                &y3);
        }
        ASSERT_EQ(counted, static_cast<int32_t>(y3.size()));
        ASSERT_EQ(y3, y);

        std::vector<double> u(x.size() * c.up, 0.0);
        for (size_t i = 0; i < x.size(); ++i) u[i * c.up] = x[i];
        // y[j] = filtered(j * down); filtered(t) = sum taps[i] u[t + half - i].
        const int64_t checked = static_cast<int64_t>(y.size());
        ASSERT_GT(checked, static_cast<int64_t>(x.size() * c.up / c.down) - 4000);
        for (int64_t j = 0; j < checked; ++j) {
            const int64_t t = j * c.down;
            double want = 0;
            for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
                const int64_t at = t + half - i;
                if (at >= 0 && at < static_cast<int64_t>(u.size())) want += taps[i] * u[at];
            }
            // Minimum-phase kernels: an output read from the end of the previous
            // block's result meets the kernel's last (delay) taps with wrapped
            // input; those taps are below 1e-9 of the peak.
            // Down-sampling drops the spectrum above the new Nyquist frequency
            // instead of folding it back: differences at the stop-band level.
            ASSERT_NEAR(y[j], want, c.down > 1 ? 5e-8 : (c.phase ? 1e-8 : 1e-12)) << "output " << j;
        }
        // After Clear the stage starts over.
        whole.Clear();
        EXPECT_EQ(RunStage(whole, x, {7000}), y);
    }
}

TEST(FracInterpolator, BasicProperties) {
    // Bank row 0 holds 1 at tap L/2 - 1: with fraction 0 the first output is
    // the first input.
    const auto x = RandomSignal(3000, 5);
    {
        r8b::CDSPFracInterpolator<double, 8, 17> ip(44100, 44100, 0.0);
        const auto y = RunStage(ip, x, {3000});
        ASSERT_EQ(y.size(), x.size() - 4);  // the last L/2 samples wait for more
        for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-6) << i;
    }
    {
        // Fewer than L/2 + 1 samples give nothing.
        r8b::CDSPFracInterpolator<double, 14, 67> ip(48000, 44100, 0.25);
        std::vector<double> in(7, 1.0);
        double out[8];
        double* op = out;
        EXPECT_EQ(ip.Process(in.data(), 7, op), 0);
        EXPECT_EQ(ip.Process(in.data(), 1, op), 1);
    }
    {
        // A call fed in runs gives one Process's outputs bit for bit, over
        // many calls.
        r8b::CDSPFracInterpolator<double, 8, 17> whole(44100, 48000, 0.3);
        const auto y = RunStage(whole, x, {700});
        r8b::CDSPFracInterpolator<double, 8, 17> fed(44100, 48000, 0.3);
        std::vector<double> y2(y.size() + 16);
        int32_t written = 0;
        for (size_t pos = 0; pos < x.size(); pos += 700) {
            const size_t end = std::min(x.size(), pos + 700);
            for (size_t at = pos; at < end; at += 3 + at % 250) {
                const int32_t n = static_cast<int32_t>(std::min(end, at + 3 + at % 250) - at);
                written += fed.Feed(x.data() + at, n, y2.data() + written);
            }
        }
        y2.resize(written);
        ASSERT_EQ(y2, y);
    }
    // Any split of the input gives the same output bit for bit: the position
    // is carried whole from call to call, never rounded between them.
    for (double ratio : {0.9187, 1.0884, 2.5, 0.37}) {
        r8b::CDSPFracInterpolator<double, 6, 11> a(44100 * ratio, 44100, 0.3);
        r8b::CDSPFracInterpolator<double, 6, 11> b(44100 * ratio, 44100, 0.3);
        r8b::CDSPFracInterpolator<double, 14, 67> a14(44100 * ratio, 44100, 0.3);
        r8b::CDSPFracInterpolator<double, 14, 67> b14(44100 * ratio, 44100, 0.3);
        std::vector<double> big(20000);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = 0.5 * std::sin(0.31 * i) + 0.3 * std::sin(0.05 * i + 1) +
                     0.2 * std::sin(0.6 * i + 2);
        const auto ya = RunStage(a, big, {20000});
        const auto yb = RunStage(b, big, {1, 999, 13, 4000, 77});
        ASSERT_EQ(ya, yb) << ratio;
        EXPECT_NEAR(static_cast<double>(ya.size()), 20000 / ratio, 4 / ratio + 1);
        const auto ya14 = RunStage(a14, big, {20000});
        const auto yb14 = RunStage(b14, big, {1, 999, 13, 4000, 77});
        ASSERT_EQ(ya14, yb14) << ratio;
    }
}

// A sine of a frequency well inside the band keeps its amplitude and gets
// interpolated to within the interpolator's accuracy.
// An interpolator against the exact model of its arithmetic (every step
// rounded by a test-time script, the positions as integers, never
// accumulated), from its own bank: one channel and a pair, fed in blocks of
// 1, 64, 777 and 1024 samples, in the loops built for AVX2 where the
// processor has them and in the portable ones. The start fraction is not 0;
// up-sampling and down-sampling by more than 2.
template <class Lane, class PairT, int32_t L, int32_t P>
void ExpectInterpolatorMatchesTheExactModel(const char* mode) {
    constexpr int32_t n = 1200;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<Lane> x(n), y(n);
    for (int32_t i = 0; i < n; ++i) {
        x[i] = static_cast<Lane>(d(gen));
        y[i] = static_cast<Lane>(d(gen));
    }
    const Lane* bank = r8b::CDSPFracInterpolator<Lane, L, P>::Bank();
    std::vector<Lane> pairBank0(static_cast<size_t>(3 * L * (P + 1)));
    for (size_t i = 0; i < pairBank0.size(); ++i)
        pairBank0[i] = r8b::CDSPFracInterpolator<PairT, L, P>::Bank()[i].v[0];
    ASSERT_EQ(pairBank0, std::vector<Lane>(bank, bank + pairBank0.size()));
    struct Case {
        double in, out, start;
    };
    for (const Case c : {Case{44100, 48000, 0.3}, Case{96000, 44100, 0.71}}) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        std::vector<Lane> wants[2];
        for (int lane = 0; lane < 2; ++lane) {
            const std::vector<Lane>& input = lane == 0 ? x : y;
            std::vector<uint8_t> req;
            const int32_t wanted = static_cast<int32_t>(n * c.out / c.in) + 8;
            for (int32_t v : {L, P, n, wanted}) resample_test::Put(req, v);
            for (double v : {c.in, c.out, c.start}) resample_test::Put(req, v);
            resample_test::Put(req, bank, static_cast<size_t>(3 * L * (P + 1)));
            resample_test::Put(req, input.data(), input.size());
            std::vector<uint8_t> reply;
            ASSERT_TRUE(resample_test::RunReference(mode, req, reply));
            wants[lane] = resample_test::AsVector<Lane>(reply);
        }
        for (bool portable : {false, true}) {
            SCOPED_TRACE(portable ? "portable" : "AVX2 where present");
            ovix::sfx::UsePortableKernelsOnly(portable);
            r8b::CDSPFracInterpolator<Lane, L, P> one(c.in, c.out, c.start);
            r8b::CDSPFracInterpolator<PairT, L, P> two(c.in, c.out, c.start);
            std::vector<Lane> got, got0, got1;
            const int32_t pieces[] = {1, 64, 777, 1024};
            for (int32_t pos = 0, k = 0; pos < n; ++k) {
                const int32_t piece = std::min(pieces[k % 4], n - pos);
                std::vector<Lane> in(x.begin() + pos, x.begin() + pos + piece);
                std::vector<PairT> pairs(static_cast<size_t>(piece));
                for (int32_t i = 0; i < piece; ++i) pairs[i] = PairT(x[pos + i], y[pos + i]);
                std::vector<Lane> out(static_cast<size_t>(one.GetMaxOutputLength(piece)));
                std::vector<PairT> pairOut(out.size());
                Lane* op = out.data();
                PairT* pp = pairOut.data();
                const int32_t m = one.Process(in.data(), piece, op);
                ASSERT_EQ(two.Process(pairs.data(), piece, pp), m);
                got.insert(got.end(), op, op + m);
                for (int32_t i = 0; i < m; ++i) {
                    got0.push_back(pp[i].v[0]);
                    got1.push_back(pp[i].v[1]);
                }
                pos += piece;
            }
            ASSERT_GT(got.size(), static_cast<size_t>(0.9 * n * c.out / c.in));
            ASSERT_LE(got.size(), wants[0].size());
            const std::vector<Lane> want(wants[0].begin(), wants[0].begin() + got.size());
            const std::vector<Lane> want1(wants[1].begin(), wants[1].begin() + got.size());
            EXPECT_EQ(got, want);
            EXPECT_EQ(got0, want);
            EXPECT_EQ(got1, want1);
        }
        ovix::sfx::UsePortableKernelsOnly(false);
    }
}

// The 32-bit build's single-precision interpolators (fused steps).
TEST(FracInterpolator, SinglePrecisionStepsMatchTheExactModel) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild) {
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build keeps its own float arithmetic";
    } else {
        ExpectInterpolatorMatchesTheExactModel<float, oxa::math::vfloat_x2_t, 8, 17>(
            "interpsingle");
        ExpectInterpolatorMatchesTheExactModel<float, oxa::math::vfloat_x2_t, 14, 67>(
            "interpsingle");
    }
}

// The double interpolators, which both builds hold.
TEST(FracInterpolator, DoublePrecisionStepsMatchTheExactModel) {
    ExpectInterpolatorMatchesTheExactModel<double, vfloat64_x2_t, 8, 17>("interpdouble");
    ExpectInterpolatorMatchesTheExactModel<double, vfloat64_x2_t, 14, 67>("interpdouble");
}

// The interpolator reads its input in place when its outputs go elsewhere,
// and through its ring when they could overwrite the input: the same bits
// either way, for every sample type and length, input runs long and short,
// and steps of more than L/2 samples (the next output's taps then lie
// beyond the input fed).
template <class T, int32_t L, int32_t P>
void ExpectInPlaceAndRingReadsAgree(double ratio) {
    using lane_t = r8b::lane_of_t<T>;
    constexpr int kLanes = r8b::SampleTraits<T>::kLanes;
    const auto x = RandomSignal(6000, 41);
    r8b::CDSPFracInterpolator<T, L, P> direct(44100 * ratio, 44100, 0.3);
    r8b::CDSPFracInterpolator<T, L, P> ring(44100 * ratio, 44100, 0.3);
    std::vector<lane_t> results[2];
    size_t pos = 0;
    for (int32_t piece : {1000, 1, 70, 5, 999, 64, 2, 700, 13, 1500}) {
        const int32_t most = direct.GetMaxOutputLength(piece);
        // [outputs | input], the last output place on the first input place.
        std::vector<T> buf(static_cast<size_t>(most + piece));
        T* in = buf.data() + most - 1;
        std::vector<T> out(static_cast<size_t>(most));
        for (int k = 0; k < 2; ++k) {
            for (int32_t i = 0; i < piece; ++i) {
                const lane_t v = static_cast<lane_t>(x[pos + i]);
                if constexpr (kLanes == 1) {
                    in[i] = v;
                } else {
                    in[i] = T(v, static_cast<lane_t>(0.5) * v - static_cast<lane_t>(0.25));
                }
            }
            T* op = k == 0 ? out.data() : buf.data();
            const int32_t n = (k == 0 ? direct : ring).Process(in, piece, op);
            ASSERT_LE(n, most);
            for (int32_t i = 0; i < n; ++i)
                for (int lane = 0; lane < kLanes; ++lane)
                    results[k].push_back(r8b::SampleTraits<T>::Lane(op[i], lane));
        }
        pos += piece;
    }
    ASSERT_GT(results[0].size(), 400u);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(0,
              std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(lane_t)))
        << ratio;
}

template <class T>
void ExpectInPlaceAndRingReadsAgreeForType() {
    for (double ratio : {1.0884, 0.9187, 0.37, 3.7, 9.3}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        ExpectInPlaceAndRingReadsAgree<T, 6, 11>(ratio);
        ExpectInPlaceAndRingReadsAgree<T, 8, 17>(ratio);
        ExpectInPlaceAndRingReadsAgree<T, 14, 67>(ratio);
    }
}

TEST(FracInterpolator, InPlaceAndRingReadsAgree) {
    // In the loops built for AVX2 where the processor has them, and in the
    // portable ones.
    for (bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "AVX2 where present");
        ovix::sfx::UsePortableKernelsOnly(portable);
        ExpectInPlaceAndRingReadsAgreeForType<double>();
        ExpectInPlaceAndRingReadsAgreeForType<vfloat64_x2_t>();
        ExpectInPlaceAndRingReadsAgreeForType<float>();
        ExpectInPlaceAndRingReadsAgreeForType<oxa::math::vfloat_x2_t>();
    }
    ovix::sfx::UsePortableKernelsOnly(false);
}

TEST(FracInterpolator, InterpolatesABandLimitedSine) {
    struct Case {
        double r, d;
        double tol;
    };
    for (const Case c :
         {Case{88200, 48000, 2e-4}, Case{96000, 44100, 2e-4}, Case{88200, 96000, 2e-4}}) {
        const double f = 1000.0;
        std::vector<double> x(30000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * f * i / c.r);
        r8b::CDSPFracInterpolator<double, 14, 67> ip(c.r, c.d, 0.0);
        const auto y = RunStage(ip, x, {30000});
        for (size_t j = 20; j < y.size(); ++j)  // after the taps have left the zeros before time 0
            ASSERT_NEAR(y[j], std::sin(2 * M_PI * f * j / c.d), c.tol)
                << c.r << "->" << c.d << " " << j;
    }
}

TEST(ResamplerChain, StructureFollowsTheRates) {
    using Chain = r8b::CDSPResampler<double, r8b::CDSPFracInterpolator<double, 8, 17>>;
    struct StageWant {
        double cutoff, tb;
        int32_t up, down;
    };
    struct Case {
        double s, d;
        bool pw;
        std::vector<StageWant> stages;
        bool interp, scratch0, scratch1, interpInInput;
        double interpRate;
    };
    const Case cases[] = {
        {44100, 88200, true, {{0.5, 4, 2, 1}}, false, true, false, false, 0},
        {44100, 176400, true, {{0.5, 4, 2, 1}, {0.5, 34, 2, 1}}, false, true, true, false, 0},
        {44100,
         352800,
         true,
         {{0.5, 4, 2, 1}, {0.5, 34, 2, 1}, {0.5, 45, 2, 1}},
         false,
         true,
         true,
         false,
         0},
        {44100, 48000, true, {{0.5, 4, 2, 1}}, true, true, false, false, 88200},
        {48000, 44100, true, {{0.459375, 4, 2, 1}}, true, true, false, false, 96000},
        {192000,
         44100,
         true,
         {{0.5, 34, 1, 2}, {0.459375, 4, 1, 1}},
         true,
         false,
         false,
         true,
         96000},
        {176400, 44100, true, {{0.5, 34, 1, 2}, {0.5, 4, 1, 2}}, false, false, false, false, 0},
        {176400, 44100, false, {{0.5, 34, 1, 2}, {0.5, 4, 1, 1}}, true, false, false, true, 88200},
        {705600,
         44100,
         true,
         {{0.5, 45, 1, 2}, {0.5, 45, 1, 2}, {0.5, 34, 1, 2}, {0.5, 4, 1, 2}},
         false,
         false,
         false,
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.s << " -> " << c.d << (c.pw ? "" : " without shortcut"));
        Chain chain(c.s, c.d, 1024, 4, kAttenuation, 1, c.pw);
        ASSERT_TRUE(chain.IsValid());
        ASSERT_EQ(chain.StageCount(), static_cast<int32_t>(c.stages.size()));
        for (size_t i = 0; i < c.stages.size(); ++i) {
            const auto* st = chain.Stage(static_cast<int32_t>(i));
            EXPECT_DOUBLE_EQ(st->Kernel()->cutoff, c.stages[i].cutoff) << i;
            EXPECT_EQ(st->Kernel()->transitionBand, c.stages[i].tb) << i;
            EXPECT_EQ(st->Kernel()->gain, c.stages[i].up == 2 ? 2.0 : 1.0) << i;
            EXPECT_EQ(st->UpFactor(), c.stages[i].up) << i;
            EXPECT_EQ(st->DownFactor(), c.stages[i].down) << i;
        }
        EXPECT_EQ(chain.GetInterpolator() != nullptr, c.interp);
        EXPECT_EQ(chain.HasScratch(0), c.scratch0);
        EXPECT_EQ(chain.HasScratch(1), c.scratch1);
        EXPECT_EQ(chain.InterpolatorWritesToInput(), c.interpInInput);
    }
    // Equal rates pass the input straight through.
    Chain same(44100, 44100, 256, 4, kAttenuation, 0, true);
    EXPECT_EQ(same.StageCount(), 0);
    std::vector<double> x = RandomSignal(256, 1);
    const std::vector<double> copy = x;
    double* op = nullptr;
    EXPECT_EQ(same.Process(x.data(), 256, op), 256);
    EXPECT_EQ(op, x.data());
    EXPECT_EQ(x, copy);
}

// A chain gives the same samples for any split of its input, and the
// two-lane chain equals two one-lane chains.
TEST(ResamplerChain, SplitInvarianceAndLanes) {
    using Chain = r8b::CDSPResampler<double, r8b::CDSPFracInterpolator<double, 14, 67>>;
    using PairChain =
        r8b::CDSPResampler<vfloat64_x2_t, r8b::CDSPFracInterpolator<vfloat64_x2_t, 14, 67>>;
    const auto x0 = RandomSignal(12288, 21);
    const auto x1 = RandomSignal(12288, 22);
    for (auto rates : {std::pair{44100.0, 96000.0}, std::pair{96000.0, 44100.0},
                       std::pair{192000.0, 48000.0}, std::pair{44100.0, 176400.0}}) {
        const int32_t block = 512;
        Chain one(rates.first, rates.second, block, 4, kAttenuation, 0, true);
        Chain other(rates.first, rates.second, block, 4, kAttenuation, 0, true);
        PairChain pair(rates.first, rates.second, block, 4, kAttenuation, 0, true);
        Chain lane1(rates.first, rates.second, block, 4, kAttenuation, 0, true);
        std::vector<double> a, b, p0, p1, l1;
        std::vector<double> buf(block);
        std::vector<vfloat64_x2_t> pbuf(block);
        std::mt19937 gen(4);
        for (size_t pos = 0; pos < x0.size(); pos += block) {
            std::copy(x0.begin() + pos, x0.begin() + pos + block, buf.begin());
            double* op;
            int32_t n = one.Process(buf.data(), block, op);
            a.insert(a.end(), op, op + n);
            // The same block in two uneven pieces.
            const int32_t first = static_cast<int32_t>(gen() % block);
            for (auto [from, len] : {std::pair{0, first}, std::pair{first, block - first}}) {
                std::copy(x0.begin() + pos + from, x0.begin() + pos + from + len, buf.begin());
                n = other.Process(buf.data(), len, op);
                b.insert(b.end(), op, op + n);
            }
            for (int32_t i = 0; i < block; ++i) pbuf[i] = vfloat64_x2_t(x0[pos + i], x1[pos + i]);
            vfloat64_x2_t* pp;
            n = pair.Process(pbuf.data(), block, pp);
            for (int32_t i = 0; i < n; ++i) {
                p0.push_back(pp[i][0]);
                p1.push_back(pp[i][1]);
            }
            std::copy(x1.begin() + pos, x1.begin() + pos + block, buf.begin());
            n = lane1.Process(buf.data(), block, op);
            l1.insert(l1.end(), op, op + n);
        }
        ASSERT_EQ(a, b);
        EXPECT_EQ(p0, a);
        EXPECT_EQ(p1, l1);
        // Less than the ideal count by the chain's start-up (about one block of
        // each stage's transform).
        const double ideal = 12288 * rates.second / rates.first;
        EXPECT_LE(static_cast<double>(a.size()), ideal);
        EXPECT_GE(static_cast<double>(a.size()), ideal - 4500 * rates.second / rates.first);
    }
}

// A pair chain fed two channels apart (ProcessApart: woven into its first
// stage's block, the outputs taken apart run by run) gives the bits of the
// same chain fed them woven; the chains of more than one stage, without an
// interpolator or whose interpolator writes over the input (down by 2 or
// more) have no such path and say so, doing nothing. Runs of 1 to 700
// inputs end inside the stage's blocks and the interpolator's batches.
template <class PairT>
void ExpectApartGivesTheWovenBits() {
    using Lane = r8b::lane_of_t<PairT>;
    using PairChain = r8b::CDSPResampler<PairT, r8b::CDSPFracInterpolator<PairT, 14, 67>>;
    const auto x0 = RandomSignal(9000, 31);
    const auto x1 = RandomSignal(9000, 32);
    struct Case {
        double from, to;
        bool apart;
    };
    for (const Case& c :
         {Case{44100, 48000, true}, Case{48000, 44100, true}, Case{44100, 96000, true},
          Case{96000, 44100, false}, Case{44100, 88200, false}, Case{192000, 44100, false}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const int32_t block = 700;
        PairChain woven(c.from, c.to, block, 4, kAttenuation, 0, true);
        PairChain apart(c.from, c.to, block, 4, kAttenuation, 0, true);
        const int32_t room = apart.GetMaxOutputLength(block);
        std::vector<Lane> left(block), right(block), outLeft(room), outRight(room);
        std::vector<PairT> lanes(block);
        std::vector<Lane> w0, w1, a0, a1;
        std::mt19937 gen(5);
        for (size_t pos = 0; pos < x0.size();) {
            const auto n =
                static_cast<int32_t>(std::min<size_t>(1 + gen() % block, x0.size() - pos));
            for (int32_t i = 0; i < n; ++i) {
                left[i] = static_cast<Lane>(x0[pos + i]);
                right[i] = static_cast<Lane>(x1[pos + i]);
                lanes[i] = PairT(left[i], right[i]);
            }
            PairT* op = nullptr;
            int32_t m = woven.Process(lanes.data(), n, op);
            for (int32_t i = 0; i < m; ++i) {
                w0.push_back(op[i][0]);
                w1.push_back(op[i][1]);
            }
            m = apart.ProcessApart(left.data(), right.data(), n, outLeft.data(), outRight.data(),
                                   room);
            ASSERT_EQ(m >= 0, c.apart);
            if (m < 0) {
                for (int32_t i = 0; i < n; ++i) lanes[i] = PairT(left[i], right[i]);
                m = apart.Process(lanes.data(), n, op);
                for (int32_t i = 0; i < m; ++i) {
                    outLeft[i] = op[i][0];
                    outRight[i] = op[i][1];
                }
            }
            a0.insert(a0.end(), outLeft.begin(), outLeft.begin() + m);
            a1.insert(a1.end(), outRight.begin(), outRight.begin() + m);
            pos += static_cast<size_t>(n);
        }
        ASSERT_GT(w0.size(), 4500 * c.to / c.from);
        EXPECT_EQ(a0, w0);
        EXPECT_EQ(a1, w1);
    }
}

TEST(ResamplerChain, PairChainsFedChannelsApartKeepTheirBits) {
    ExpectApartGivesTheWovenBits<vfloat64_x2_t>();
    ExpectApartGivesTheWovenBits<oxa::math::vfloat_x2_t>();
}

// Every sample type and interpolator runs kernels built for AVX2 (with FMA
// for the 32-bit build's floats) or AVX-512 where the processor has them; the
// portable loops must give the same bits. Blocks of uneven length leave
// partly filled batches of outputs at the end of input chunks; the short ones
// (3 to 7 inputs) leave batches of every length below the eight outputs the
// float pairs' loop evaluates together. leftOut: the features whose kernels
// the vector side leaves out (the AVX-512 ones, to run the AVX2 ones).
template <class T, int32_t L, int32_t P>
void ExpectPortableAndAvx2Agree(int32_t phase, double from, double to, uint32_t leftOut) {
    using Chain = r8b::CDSPResampler<T, r8b::CDSPFracInterpolator<T, L, P>>;
    using lane_t = r8b::lane_of_t<T>;
    constexpr int kLanes = r8b::SampleTraits<T>::kLanes;
    const auto x = RandomSignal(9000, 37);
    std::vector<lane_t> results[2];
    for (int off = 0; off < 2; ++off) {
        ovix::sfx::UsePortableKernelsOnly(off == 1);
        ovix::sfx::LeaveOutKernelsFor(off == 0 ? leftOut : 0);
        Chain chain(from, to, 1000, 4, kAttenuation, phase, true);
        ASSERT_TRUE(chain.IsValid());
        std::vector<T> buf(1000);
        size_t pos = 0;
        for (int32_t piece : {1000, 1, 333, 997, 2, 640, 3, 5, 7, 4, 6}) {
            for (int round = 0; round < 2 && pos + piece <= x.size(); ++round) {
                for (int32_t i = 0; i < piece; ++i) {
                    const lane_t v = static_cast<lane_t>(x[pos + i]);
                    if constexpr (kLanes == 1) {
                        buf[i] = v;
                    } else {
                        buf[i] = T(v, static_cast<lane_t>(0.5) * v - static_cast<lane_t>(0.25));
                    }
                }
                pos += piece;
                T* op;
                const int32_t n = chain.Process(buf.data(), piece, op);
                for (int32_t i = 0; i < n; ++i)
                    for (int lane = 0; lane < kLanes; ++lane)
                        results[off].push_back(r8b::SampleTraits<T>::Lane(op[i], lane));
            }
        }
    }
    ovix::sfx::UsePortableKernelsOnly(false);
    ovix::sfx::LeaveOutKernelsFor(0);
    ASSERT_GT(results[0].size(), 1500u * kLanes);
    // Compared as bits: equal NaNs or signed zeros must not hide a difference.
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(0,
              std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(lane_t)))
        << from << " -> " << to << " phase " << phase;
}

template <class T>
void ExpectPortableAndAvx2AgreeForType(uint32_t leftOut) {
    for (auto rates :
         {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}, std::pair{96000.0, 44100.0}}) {
        for (int32_t phase : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << rates.first << " -> " << rates.second << " phase " << phase);
            ExpectPortableAndAvx2Agree<T, 6, 11>(phase, rates.first, rates.second, leftOut);
            ExpectPortableAndAvx2Agree<T, 8, 17>(phase, rates.first, rates.second, leftOut);
            ExpectPortableAndAvx2Agree<T, 14, 67>(phase, rates.first, rates.second, leftOut);
        }
    }
}

TEST(ResamplerChain, PortableAndAvx2InterpolatorsAgreeForEveryType) {
    const uint32_t leftOut = oxa::os::cpu_avx512;
    ExpectPortableAndAvx2AgreeForType<double>(leftOut);
    ExpectPortableAndAvx2AgreeForType<vfloat64_x2_t>(leftOut);
    ExpectPortableAndAvx2AgreeForType<float>(leftOut);
    ExpectPortableAndAvx2AgreeForType<oxa::math::vfloat_x2_t>(leftOut);
}

// The same with the widest kernels the processor has, nothing left out: the
// AVX-512 ones where it has them (the others' bits are the portable ones
// above, so these equal both), else the next width down, as the engine picks
// them there.
TEST(ResamplerChain, PortableAndWidestInterpolatorsAgreeForEveryType) {
    resample_test::RecordKernelWidths();
    ExpectPortableAndAvx2AgreeForType<double>(0);
    ExpectPortableAndAvx2AgreeForType<vfloat64_x2_t>(0);
    ExpectPortableAndAvx2AgreeForType<float>(0);
    ExpectPortableAndAvx2AgreeForType<oxa::math::vfloat_x2_t>(0);
}

// Pair chains on the same positions share their taps' weights (double
// pairs, and the 32-bit build's float pairs, whose record is laid out tap by
// tap): the first chain's interpolator records them, the others read them. Each chain
// must still give the bits it gives alone through the portable loop, over
// the pieces that leave partial batches; a chain whose phase is not the
// recorder's (fed 7 inputs fewer) and a round the recorder sits out (its
// record stale, from other phases) must not read the record; and the readers
// must really read it (a record wiped to zero zeroes their outputs).
// leftOut: the features whose kernels the shared chains leave out (the
// AVX-512 ones, to run the AVX2 loop's record).
template <class Pair, int32_t L, int32_t P>
void ExpectSharedWeightsKeepTheBits(int32_t phase, double from, double to, uint32_t leftOut) {
    using Chain = r8b::CDSPResampler<Pair, r8b::CDSPFracInterpolator<Pair, L, P>>;
    using Lane = r8b::lane_of_t<Pair>;
    constexpr int kChains = 4;  // recorder, two readers, one a piece ahead
    std::vector<double> x[kChains];
    for (int c = 0; c < kChains; ++c) x[c] = RandomSignal(9000, 41 + c);
    const std::vector<int32_t> pieces = {1000, 1, 333, 997, 2, 640, 3, 5, 7, 4, 6, 384, 384};
    // Per chain the input's pieces: the last chain's first piece is 7
    // inputs short, so that its outputs lie at other phases.
    auto piecesOf = [&pieces](int c) {
        std::vector<int32_t> p = pieces;
        if (c == kChains - 1) p[0] -= 7;
        return p;
    };
    auto feed = [&x](Chain& chain, int c, size_t& pos, int32_t piece, std::vector<double>& out) {
        std::vector<Pair> buf(1000);
        for (int32_t i = 0; i < piece; ++i) {
            const auto v = static_cast<Lane>(x[c][pos + i]);
            buf[i] = Pair(v, static_cast<Lane>(-0.5) * v);
        }
        pos += piece;
        Pair* op;
        const int32_t n = chain.Process(buf.data(), piece, op);
        for (int32_t i = 0; i < n; ++i) {
            out.push_back(op[i].v[0]);
            out.push_back(op[i].v[1]);
        }
        return n;
    };
    std::vector<double> alone[kChains];
    ovix::sfx::UsePortableKernelsOnly(true);
    for (int c = 0; c < kChains; ++c) {
        Chain chain(from, to, 1000, 4, kAttenuation, phase, true);
        size_t pos = 0;
        for (int32_t piece : piecesOf(c)) feed(chain, c, pos, piece, alone[c]);
    }
    ovix::sfx::UsePortableKernelsOnly(false);
    ovix::sfx::LeaveOutKernelsFor(leftOut);

    std::vector<Chain*> chains;
    for (int c = 0; c < kChains; ++c)
        chains.push_back(new Chain(from, to, 1000, 4, kAttenuation, phase, true));
    const int32_t most = chains[0]->GetMaxOutputLength(1000);
    auto* weights = static_cast<double*>(oxa::memory::sys_aligned_allocate(
        sizeof(double) * r8b::SFracWeightShare::DoublesFor<Pair>(most), 64));
    ASSERT_NE(weights, nullptr);
    r8b::SFracWeightShare share;
    share.weights = weights;
    share.capacity = most;
    for (int c = 0; c < kChains; ++c) chains[c]->ShareFractionalWeights(&share, c == 0);
    std::vector<double> shared[kChains];
    size_t pos[kChains] = {};
    const auto lastPieces = piecesOf(kChains - 1);
    const size_t rounds = pieces.size();
    const size_t wiped = 2, sitOut = rounds - 1;  // a round of 333 inputs; the last
    bool zeroed = false;
    for (size_t r = 0; r < rounds; ++r) {
        share.active = true;
        ++share.round;
        for (int c = 0; c < kChains; ++c) {
            if (c == 0 && r == sitOut) continue;
            const int32_t piece = c == kChains - 1 ? lastPieces[r] : pieces[r];
            const size_t before = shared[c].size();
            const int32_t n = feed(*chains[c], c, pos[c], piece, shared[c]);
            if (c == 0 && r == wiped && n > 0 && share.count > 0) {
                std::memset(static_cast<void*>(weights), 0,
                            sizeof(double) * r8b::SFracWeightShare::DoublesFor<Pair>(most));
                zeroed = true;
            }
            if ((c == 1 || c == 2) && r == wiped && zeroed) {
                // Every output of the round read the wiped record.
                ASSERT_GT(shared[c].size(), before);
                for (size_t i = before; i < shared[c].size(); ++i)
                    ASSERT_EQ(shared[c][i], 0.0) << i;
                // The rest of the comparison takes the chain's true outputs.
                shared[c].resize(before);
                for (size_t i = before; i < before + 2 * static_cast<size_t>(n); ++i)
                    shared[c].push_back(alone[c][i]);
            }
        }
    }
    for (Chain* chain : chains) delete chain;
    oxa::memory::sys_aligned_free(weights);
    ovix::sfx::LeaveOutKernelsFor(0);
    // Where the AVX2 (or AVX-512) loop runs, the record is made and read (for
    // float pairs the 32-bit build's AVX2 loop, with FMA).
    bool records = ovix::OVIX_SFX_NS::resample::Avx2KernelsUsable();
    if constexpr (std::is_same_v<Pair, oxa::math::vfloat_x2_t>)
        records = records && !ovix::OVIX_SFX_NS::kWideBuild &&
                  ovix::sfx::SimdKernelsUsable(oxa::os::cpu_fma);
    EXPECT_EQ(zeroed, records);
    for (int c = 0; c < kChains; ++c) {
        // The recorder's last piece was left out.
        const std::vector<double>& want = alone[c];
        ASSERT_GT(shared[c].size(), 1500u) << c;
        ASSERT_LE(shared[c].size(), want.size()) << c;
        EXPECT_EQ(0, std::memcmp(shared[c].data(), want.data(), shared[c].size() * sizeof(double)))
            << "chain " << c;
        if (c != 0) {
            EXPECT_EQ(shared[c].size(), want.size()) << c;
        }
    }
}

TEST(ResamplerChain, PairChainsSharingWeightsKeepTheirBits) {
    for (auto rates : {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}}) {
        for (int32_t phase : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << rates.first << " -> " << rates.second << " phase " << phase);
            // The AVX-512 loop's record where the processor has one, and
            // the AVX2 loop's.
            for (uint32_t leftOut : {0u, uint32_t{oxa::os::cpu_avx512}}) {
                ExpectSharedWeightsKeepTheBits<vfloat64_x2_t, 8, 17>(phase, rates.first,
                                                                     rates.second, leftOut);
                ExpectSharedWeightsKeepTheBits<vfloat64_x2_t, 14, 67>(phase, rates.first,
                                                                      rates.second, leftOut);
                ExpectSharedWeightsKeepTheBits<oxa::math::vfloat_x2_t, 8, 17>(
                    phase, rates.first, rates.second, leftOut);
                ExpectSharedWeightsKeepTheBits<oxa::math::vfloat_x2_t, 14, 67>(
                    phase, rates.first, rates.second, leftOut);
            }
        }
    }
}

// Float and float-pair chains (the 32-bit build runs their interpolators with
// FMA instructions where the processor has them) give the same bits through
// the portable loop.
TEST(ResamplerChain, PortableAndFmaSingleKernelsAgree) {
    using oxa::math::vfloat_x2_t;
    const auto x = RandomSignal(20000, 37);
    auto run = [&x](auto* chain, auto sample) {
        using T = decltype(sample);
        std::vector<T> out, buf(1000);
        for (size_t pos = 0; pos < x.size(); pos += 1000) {
            for (size_t i = 0; i < 1000; ++i) {
                const float v = static_cast<float>(x[pos + i]);
                if constexpr (std::is_same_v<T, float>) {
                    buf[i] = v;
                } else {
                    buf[i] = T(v, -v);
                }
            }
            T* op;
            const int32_t n = chain->Process(buf.data(), 1000, op);
            out.insert(out.end(), op, op + n);
        }
        delete chain;
        std::vector<float> lanes;
        for (const T& v : out) {
            if constexpr (std::is_same_v<T, float>) {
                lanes.push_back(v);
            } else {
                lanes.push_back(v.v[0]);
                lanes.push_back(v.v[1]);
            }
        }
        return lanes;
    };
    using Linear = r8b::CDSPResampler<float, r8b::CDSPFracInterpolator<float, 14, 67>>;
    using PairMin = r8b::CDSPResampler<vfloat_x2_t, r8b::CDSPFracInterpolator<vfloat_x2_t, 8, 17>>;
    std::vector<float> results[2][2];
    for (int off = 0; off < 2; ++off) {
        ovix::sfx::UsePortableKernelsOnly(off == 1);
        results[off][0] = run(new Linear(44100, 48000, 1000, 4, kAttenuation, 0, true), 0.0f);
        results[off][1] =
            run(new PairMin(44100, 48000, 1000, 4, kAttenuation, 1, true), vfloat_x2_t(0.0f));
    }
    ovix::sfx::UsePortableKernelsOnly(false);
    for (int k = 0; k < 2; ++k) {
        ASSERT_GT(results[0][k].size(), 20000u);
        EXPECT_EQ(results[0][k], results[1][k]) << k;
    }
}

// One-lane doubles run kernels built for AVX2 where the processor has it; the
// portable ones must give the same bits (both run here when AVX2 is present).
TEST(ResamplerChain, PortableAndAvx2KernelsAgree) {
    using Linear = r8b::CDSPResampler<double, r8b::CDSPFracInterpolator<double, 14, 67>>;
    using MinPhase = r8b::CDSPResampler<double, r8b::CDSPFracInterpolator<double, 8, 17>>;
    const auto x = RandomSignal(20000, 31);
    auto run = [&x](auto* chain) {
        std::vector<double> out, buf(1000);
        for (size_t pos = 0; pos < x.size(); pos += 1000) {
            std::copy(x.begin() + pos, x.begin() + pos + 1000, buf.begin());
            double* op;
            const int32_t n = chain->Process(buf.data(), 1000, op);
            out.insert(out.end(), op, op + n);
        }
        delete chain;
        return out;
    };
    for (auto rates :
         {std::pair{44100.0, 48000.0}, std::pair{96000.0, 44100.0}, std::pair{44100.0, 88200.0}}) {
        std::vector<double> results[2][2];
        for (int off = 0; off < 2; ++off) {
            ovix::sfx::UsePortableKernelsOnly(off == 1);
            results[off][0] =
                run(new Linear(rates.first, rates.second, 1000, 4, kAttenuation, 0, true));
            results[off][1] =
                run(new MinPhase(rates.first, rates.second, 1000, 4, kAttenuation, 1, true));
        }
        ovix::sfx::UsePortableKernelsOnly(false);
        for (int k = 0; k < 2; ++k) {
            ASSERT_GT(static_cast<double>(results[0][k].size()),
                      10000 * rates.second / rates.first);
            EXPECT_EQ(results[0][k], results[1][k]) << rates.first << " -> " << rates.second;
        }
    }
}
