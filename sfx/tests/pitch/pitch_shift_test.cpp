#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <random>
#include <type_traits>
#include <vector>

#include "../resample/test_support.h"
#include "pitch/pitch_shift_processor.h"
#include "resample/processor_count.h"

namespace engine = ovix::OVIX_SFX_NS;
using sample_t = engine::bus_sample_t;
// A finite sample whose sums overflow the build's bus type.
constexpr sample_t kHugeSample = OVIX_SFX_BITS == 64 ? 1e308 : 1e38f;
// How far the output at ratio 1 may stray from 1.5 times the input: the
// fast arc tangent and sine, and in the 32-bit build a single-precision
// transform of up to 8192 points.
constexpr double kGainTolerance = engine::ByBuild(1e-3, 3e-3);
// The bound of a phase sum reduced by the build's 2 pi.
constexpr double kHalfTurn = engine::VocoderMath<sample_t>::kTwoPi / 2;

namespace {

struct ProcessorDeleter {
    void operator()(engine::IPitchShiftProcessor* p) const { p->Destroy(); }
};
using ProcessorPtr = std::unique_ptr<engine::IPitchShiftProcessor, ProcessorDeleter>;
using P1024x4 = engine::CPitchShiftProcessorVFP<1024, 4>;
using P1024x32 = engine::CPitchShiftProcessorVFP<1024, 32>;
using P2048x8 = engine::CPitchShiftProcessorVFP<2048, 8>;

ProcessorPtr Make(uint32_t n, uint32_t m, uint32_t channels, uint32_t rate = 48000) {
    return ProcessorPtr(engine::CreatePitchShiftProcessor(n, m, channels, rate));
}

struct ProcessorCountOverride {
    explicit ProcessorCountOverride(uint32_t n) {
        engine::resample::SetProcessorCountForTesting(n);
    }
    ~ProcessorCountOverride() { engine::resample::SetProcessorCountForTesting(0); }
};

struct RoundingMode {
    explicit RoundingMode(int mode) : saved(std::fegetround()) { std::fesetround(mode); }
    ~RoundingMode() { std::fesetround(saved); }
    int saved;
};

// Runs channels (one vector each) through the processor in blocks of the
// given sizes (cycled), in place.
void Feed(engine::IPitchShiftProcessor& p, std::vector<std::vector<sample_t>>& ch,
          const std::vector<int>& blocks) {
    size_t pos = 0, b = 0;
    const size_t total = ch[0].size();
    std::vector<sample_t*> ptrs(ch.size());
    while (pos < total) {
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>(blocks[b++ % blocks.size()], total - pos));
        for (size_t c = 0; c < ch.size(); ++c) ptrs[c] = ch[c].data() + pos;
        engine::SRenderBlock in{ptrs.data(), n, static_cast<uint32_t>(ch.size()), 0};
        engine::SRenderBlock out{};
        p.Process(&in, &out);
        EXPECT_EQ(out.data, in.data);
        EXPECT_EQ(out.frames, n);
        EXPECT_EQ(out.channels, in.channels);
        pos += n;
    }
}

std::vector<sample_t> Noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<sample_t> x(n);
    for (auto& v : x) v = dist(gen);
    return x;
}

std::vector<sample_t> Sine(size_t n, double f, double rate, double amp = 0.5) {
    std::vector<sample_t> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2 * M_PI * f * i / rate);
    return x;
}

}  // namespace

// With ratio 1 every frame size and oversampling gives 1.5 times the input,
// N samples late; the first hop is silent.
TEST(PitchShift, GainAndLatencyAtRatioOne) {
    for (uint32_t n : {1024u, 2048u, 4096u, 8192u}) {
        for (uint32_t m : {4u, 8u, 16u, 32u}) {
            auto p = Make(n, m, 1);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->pitchRatio, 1.0);
            const auto x = Noise(3 * n, n + m);
            std::vector<std::vector<sample_t>> ch = {x};
            Feed(*p, ch, {1000});
            const uint32_t hop = n / m;
            for (uint32_t t = 0; t < hop; ++t) ASSERT_EQ(ch[0][t], 0.0) << n << "/" << m;
            for (uint32_t t = n; t < 3 * n; ++t)
                ASSERT_NEAR(ch[0][t], 1.5 * x[t - n], kGainTolerance)
                    << n << "/" << m << " t " << t;
        }
    }
    EXPECT_EQ(Make(1000, 4, 1), nullptr);
    EXPECT_EQ(Make(1024, 2, 1), nullptr);
}

// A steady 1000 Hz tone comes out at 2000 Hz with ratio 2 and at 750 Hz with
// ratio 0.75, measured by numpy/scipy.
TEST(PitchShift, ShiftedSineHasThePitch) {
    struct Case {
        uint32_t n, m;
        double ratio;
    };
    const Case cases[] = {
        {1024, 32, 2.0}, {1024, 32, 0.75}, {4096, 8, 2.0}, {4096, 8, 0.75}, {2048, 16, 1.25}};
    std::vector<uint8_t> req;
    for (const Case& c : cases) {
        auto p = Make(c.n, c.m, 1);
        p->pitchRatio = c.ratio;
        std::vector<std::vector<sample_t>> ch = {Sine(24000, 1000, 48000)};
        Feed(*p, ch, {512});
        std::vector<double> tail(ch[0].begin() + 2 * c.n, ch[0].end());
        resample_test::Put(req, 48000.0);
        resample_test::Put(req, 1000.0 * c.ratio);
        resample_test::Put(req, static_cast<int32_t>(tail.size()));
        resample_test::Put(req, tail.data(), tail.size());
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(resample_test::RunReference("sinefit", req, reply));
    const auto fit = resample_test::AsVector<double>(reply);
    ASSERT_EQ(fit.size(), 4 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const double cents = 1200 * std::log2(fit[4 * i] / (1000.0 * cases[i].ratio));
        EXPECT_LT(std::fabs(cents), 3.0)
            << cases[i].n << "/" << cases[i].m << " ratio " << cases[i].ratio;
        EXPECT_GT(fit[4 * i + 1], 0.1);
    }
}

// Any split of the input into blocks gives the same bits; silence stays silent.
TEST(PitchShift, BlockSplitAndSilence) {
    const uint32_t n = 1024, m = 8, hop = n / m;
    const auto x = Noise(6 * n, 3);
    std::vector<sample_t> reference;
    for (const std::vector<int>& blocks :
         std::vector<std::vector<int>>{{6 * 1024},
                                       {1},
                                       {int(hop) - 1},
                                       {int(hop)},
                                       {int(n) + 1},
                                       {1, int(hop) - 1, int(n) + 1, 7}}) {
        auto p = Make(n, m, 1);
        p->pitchRatio = 1.37;
        std::vector<std::vector<sample_t>> ch = {x};
        Feed(*p, ch, blocks);
        if (reference.empty()) {
            reference = ch[0];
        } else {
            EXPECT_EQ(ch[0], reference);
        }
    }
    for (double ratio : {0.5, 1.0, 2.0, 3.7}) {
        auto p = Make(2048, 4, 1);
        p->pitchRatio = ratio;
        std::vector<std::vector<sample_t>> ch = {std::vector<sample_t>(8192, 0.0)};
        Feed(*p, ch, {1000});
        for (double v : ch[0]) ASSERT_EQ(v, 0.0);
    }
}

// Channels beyond the processor's stay untouched; fewer channels leave the
// others' states as they were; empty blocks change nothing.
TEST(PitchShift, ChannelCountsAndEmptyBlocks) {
    ProcessorCountOverride cpus(8);
    auto p = Make(1024, 4, 2);
    auto* typed = static_cast<P1024x4*>(p.get());
    EXPECT_EQ(typed->WorkerCount(), 2u);
    std::vector<std::vector<sample_t>> three = {Noise(3000, 1), Noise(3000, 2), Noise(3000, 3)};
    const auto third = three[2];
    Feed(*p, three, {3000});
    EXPECT_EQ(three[2], third);
    EXPECT_NE(three[0], Noise(3000, 1));

    const int32_t fill1 = typed->Channel(1)->fillPos;
    std::vector<std::vector<sample_t>> one = {Noise(100, 4)};
    Feed(*p, one, {100});  // on worker 0 of the pool
    EXPECT_EQ(typed->Channel(1)->fillPos, fill1);
    EXPECT_NE(typed->Channel(0)->fillPos, fill1);

    const int32_t fill0 = typed->Channel(0)->fillPos;
    std::vector<sample_t> samples(10, 0.25);
    sample_t* ptrs[2] = {samples.data(), samples.data()};
    engine::SRenderBlock empty{ptrs, 0, 2, 0}, none{ptrs, 10, 0, 0}, out{};
    p->Process(&empty, &out);
    EXPECT_EQ(out.data, ptrs);
    p->Process(&none, &out);
    EXPECT_EQ(out.channels, 0u);
    EXPECT_EQ(out.frames, 10u);
    EXPECT_EQ(typed->Channel(0)->fillPos, fill0);
    for (double v : samples) EXPECT_EQ(v, 0.25);

    auto mono = Make(1024, 4, 1);
    EXPECT_EQ(static_cast<P1024x4*>(mono.get())->WorkerCount(), 0u);
    ProcessorCountOverride four(4);
    auto six = Make(1024, 4, 6);
    EXPECT_EQ(static_cast<P1024x4*>(six.get())->WorkerCount(), 4u);
    ProcessorCountOverride single(1);
    auto lone = Make(1024, 4, 6);
    EXPECT_EQ(static_cast<P1024x4*>(lone.get())->WorkerCount(), 0u);
}

// A ratio that is not a positive finite number acts as 1; a huge finite one
// is compared before it becomes an index.
TEST(PitchShift, UnusableAndHugeRatios) {
    const auto x = Noise(8192, 8);
    auto ref = Make(1024, 8, 1);
    std::vector<std::vector<sample_t>> want = {x};
    Feed(*ref, want, {777});
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, -2.0}) {
        auto p = Make(1024, 8, 1);
        p->pitchRatio = bad;
        std::vector<std::vector<sample_t>> ch = {x};
        Feed(*p, ch, {777});
        EXPECT_EQ(ch[0], want[0]) << bad;
    }
    for (double huge : {1e10, 1e300, DBL_MAX, 2147483648.0}) {
        auto p = Make(1024, 8, 1);
        p->pitchRatio = huge;
        std::vector<std::vector<sample_t>> ch = {x};
        Feed(*p, ch, {777});
        for (double v : ch[0]) ASSERT_TRUE(std::isfinite(v)) << huge;
    }
}

// A non-finite sample enters as silence: the output equals that of the same
// input with a 0 there. A finite sample too large for the transform clears
// the phases once and the channel recovers.
TEST(PitchShift, NonFiniteSamplesDoNotPoisonTheChannel) {
    const uint32_t n = 1024, m = 16;
    auto clean = Sine(12 * n, 440, 48000);
    clean[3000] = 0.0;
    clean[3001] = 0.0;
    auto dirty = clean;
    dirty[3000] = std::nan("");
    dirty[3001] = -HUGE_VAL;
    std::vector<std::vector<sample_t>> a = {clean}, b = {dirty};
    auto pa = Make(n, m, 1), pb = Make(n, m, 1);
    pa->pitchRatio = pb->pitchRatio = 1.5;
    Feed(*pa, a, {500});
    Feed(*pb, b, {500});
    EXPECT_EQ(a[0], b[0]);

    auto huge = Sine(16 * n, 440, 48000);
    for (int i = 2000; i < 2004; ++i) huge[i] = kHugeSample;  // sums overflow: non-finite phases
    auto p = Make(n, m, 1);
    std::vector<std::vector<sample_t>> h = {huge};
    Feed(*p, h, {500});
    // Once the sample has left the frames, ratio 1 gives 1.5 x input again
    // (the restarted phases are those of the input itself at ratio 1).
    for (size_t t = 8 * n; t < h[0].size(); ++t) {
        ASSERT_TRUE(std::isfinite(h[0][t])) << t;
        ASSERT_NEAR(h[0][t], 1.5 * huge[t - n], kGainTolerance) << t;
    }
}

// The phase accumulators stay within one turn in long playback, and the
// output keeps its gain.
TEST(PitchShift, PhaseAccumulatorsStayReduced) {
    const uint32_t n = 1024, m = 32;
    auto p = Make(n, m, 1);
    auto* typed = static_cast<P1024x32*>(p.get());
    const auto x = Noise(1 << 18, 12);
    std::vector<std::vector<sample_t>> ch = {x};
    Feed(*p, ch, {4096});
    for (int k = 0; k <= 512; ++k) {
        ASSERT_LE(std::fabs(typed->Channel(0)->phaseAccum[k]), kHalfTurn) << k;
    }
    // The gain holds. In the 32-bit build the phases wander slowly (each
    // frame's deviation is unwrapped by multiples of the single-precision pi,
    // about 1e-3 Hz on the top bins), so only the 64-bit build still matches
    // the input sample by sample.
    double outEnergy = 0, inEnergy = 0;
    for (size_t t = x.size() - 4 * n; t < x.size(); ++t) {
        if constexpr (engine::kWideBuild) {
            ASSERT_NEAR(ch[0][t], 1.5 * x[t - n], kGainTolerance);
        }
        outEnergy += double(ch[0][t]) * ch[0][t];
        inEnergy += 2.25 * x[t - n] * x[t - n];
    }
    EXPECT_NEAR(outEnergy / inEnergy, 1.0, 1e-3);

    // At a ratio other than 1 the accumulators are reduced as well.
    p->pitchRatio = 1.5;
    Feed(*p, ch, {4096});
    for (int k = 0; k <= 512; ++k)
        ASSERT_LE(std::fabs(typed->Channel(0)->phaseAccum[k]), kHalfTurn) << k;
}

// Under the effect's rounding toward zero the pool workers and the calling
// thread give the same bits, block after block.
TEST(PitchShift, PoolAndSerialAgreeUnderRoundingTowardZero) {
    RoundingMode towardZero(FE_TOWARDZERO);
    const uint32_t channels = 4;
    std::vector<std::vector<sample_t>> inputs;
    for (uint32_t c = 0; c < channels; ++c) inputs.push_back(Noise(20000, 40 + c));
    std::vector<std::vector<sample_t>> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        ProcessorCountOverride cpus(pass == 0 ? 1 : 8);
        auto p = Make(2048, 8, channels);
        p->pitchRatio = 0.8;
        EXPECT_EQ(static_cast<P2048x8*>(p.get())->WorkerCount(), pass == 0 ? 0u : 4u);
        results[pass] = inputs;
        Feed(*p, results[pass], {300, 1024, 77});
    }
    for (uint32_t c = 0; c < channels; ++c) EXPECT_EQ(results[0][c], results[1][c]) << c;
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

namespace {

// Keeps the compiler from folding a step on constant inputs in its own
// rounding mode.
template <class T>
T Opaque(T v) {
    volatile T x = v;
    return x;
}

}  // namespace

// The single-precision vocoder steps of the 32-bit build, each sum of a
// product and a term fused, against Python fractions rounded to binary32 to
// nearest and toward zero (the host's mode). Every case is one where the
// unfused steps give other bits.
TEST(PitchShift, SinglePrecisionStepsAreFused) {
    using F = engine::VocoderMath<float>;
    static_assert(F::kPi == 0x1.921fb6p+1f && F::kTwoPi == 0x1.921fb6p+2f);
    static_assert(F::kInvPi == 0x1.45f306p-2f);
    static_assert(F::kToBins<4> == 0x1.45f306p-1f && F::kToBins<32> == 0x1.45f306p+2f);
    static_assert(F::kExpected<8> == 0x1.921fb6p-1f && F::kExpected<32> == 0x1.921fb6p-3f);
    constexpr float kSpacing = 46.875f;        // 48000 / 1024
    constexpr float kFactor = 0x1.12843ep-6f;  // (1024 * 2pi/8) * (1 / 48000)
    constexpr float kExpected = F::kExpected<8>, kToBins = F::kToBins<8>;
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        RoundingMode rounding(mode);
        const bool near = mode == FE_TONEAREST;
        struct Magnitude {
            float re, im, nearest, zero;
        };
        for (const Magnitude& c : std::initializer_list<Magnitude>{
                 {0x1.40b86cp+5f, -0x1.356f6cp+5f, 0x1.bda8a4p+6f, 0x1.bda8a4p+6f},
                 {-0x1.8e9482p+5f, 0x1.291fb2p+5f, 0x1.f123f8p+6f, 0x1.f123f4p+6f},
                 {-0x1.035d72p+4f, -0x1.30113cp+4f, 0x1.8fa8a6p+5f, 0x1.8fa8a4p+5f}}) {
            EXPECT_EQ(F::Magnitude(Opaque(c.re), Opaque(c.im)), near ? c.nearest : c.zero)
                << c.re << " " << c.im << " mode " << mode;
        }
        struct Advance {
            float phase, k, last, nearest, zero, unwrappedNearest, unwrappedZero;
        };
        for (const Advance& c :
             std::initializer_list<Advance>{{-0x1.6419b2p+1f, 24, 0x1.6919f4p+1f, -0x1.873e3ep+4f,
                                             -0x1.873e3cp+4f, 0x1.5c2fp-1f, 0x1.5c2f4p-1f},
                                            {-0x1.c9b9cp-1f, 414, -0x1.836588p+1f, -0x1.4305b6p+8f,
                                             -0x1.4305b4p+8f, -0x1.4a387cp+1f, -0x1.4a377cp+1f},
                                            {0x1.124c3p+1f, 464, -0x1.6c5bep+1f, -0x1.676f6ep+8f,
                                             -0x1.676f6ap+8f, -0x1.4b2fe8p+0f, -0x1.4b2be8p+0f}}) {
            const float d = F::Advance(Opaque(c.phase), Opaque(c.k), kExpected, Opaque(c.last));
            EXPECT_EQ(d, near ? c.nearest : c.zero) << c.k << " mode " << mode;
            EXPECT_EQ(F::Unwrap(d), near ? c.unwrappedNearest : c.unwrappedZero) << c.k;
        }
        struct Frequency {
            float k, d, nearest, zero;
        };
        for (const Frequency& c : std::initializer_list<Frequency>{
                 {1, -0x1.7be1ecp-1f, 0x1.4bdbc4p+1f, 0x1.4bdbc2p+1f},
                 {445, 0x1.d9e7aep+0f, 0x1.47a772p+14f, 0x1.47a76ep+14f},
                 {446, 0x1.2181b6p+1f, 0x1.48c4f6p+14f, 0x1.48c4f4p+14f}}) {
            EXPECT_EQ(F::TrueFrequency(Opaque(c.k), Opaque(c.d), kToBins, kSpacing),
                      near ? c.nearest : c.zero)
                << c.k << " mode " << mode;
        }
        struct Phase {
            float frequency, l, sum, nearest, zero;
        };
        for (const Phase& c : std::initializer_list<Phase>{
                 {0x1.49f456p+14f, 424, 0x1.042958p+1f, 0x1.63da48p+8f, 0x1.63da46p+8f},
                 {0x1.0e1d92p+13f, 171, -0x1.1ac6ep+1f, 0x1.1d3c14p+7f, 0x1.1d3c1p+7f},
                 {0x1.05dc0ep+14f, 379, -0x1.f95b52p-2f, 0x1.184e74p+8f, 0x1.184e74p+8f}}) {
            EXPECT_EQ(F::NextPhase(Opaque(c.frequency), Opaque(c.l), kSpacing, kFactor, kExpected,
                                   Opaque(c.sum)),
                      near ? c.nearest : c.zero)
                << c.l << " mode " << mode;
        }
        struct Overlap {
            float sum, window, y, nearest, zero;
        };
        for (const Overlap& c :
             std::initializer_list<Overlap>{{-0x1.645fa8p-1f, 0x1.096152p-14f, 0x1.643b3ap+11f,
                                             -0x1.080d7ap-1f, -0x1.080d78p-1f},
                                            {0x1.738e6p-4f, 0x1.76807cp-14f, -0x1.12cd18p+11f,
                                             -0x1.b074bap-4f, -0x1.b074b8p-4f}}) {
            EXPECT_EQ(F::Accumulate(Opaque(c.sum), Opaque(c.window), Opaque(c.y)),
                      near ? c.nearest : c.zero)
                << c.sum << " mode " << mode;
        }
    }
}

// The Hann window is computed in double and rounded to the build's type; the
// synthesis window is that value times 4/(N M). The 32-bit values come from
// Python: float32(0.5 - 0.5 cos(k 2pi/1024)).
TEST(PitchShift, WindowsInTheBuildsType) {
    auto p = Make(1024, 8, 1);
    const auto* s = static_cast<engine::CPitchShiftProcessorVFP<1024, 8>*>(p.get())->Channel(0);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(s->analysisWindow[0])>, sample_t>);
    struct Case {
        int k;
        float window32;
    };
    for (const Case& c : {Case{1, 0x1.3bd38cp-17f}, Case{100, 0x1.759618p-4f},
                          Case{257, 0x1.01922p-1f}, Case{700, 0x1.67bde6p-1f}}) {
        const double wide = 0.5 - 0.5 * std::cos(c.k * (2 * M_PI / 1024));
        EXPECT_EQ(s->analysisWindow[c.k], engine::ByBuild(wide, c.window32)) << c.k;
        EXPECT_EQ(s->synthesisWindow[c.k], s->analysisWindow[c.k] * sample_t(0x1p-11)) << c.k;
    }
    EXPECT_EQ(s->analysisWindow[0], 0);
    EXPECT_EQ(s->analysisWindow[512], 1);
}
