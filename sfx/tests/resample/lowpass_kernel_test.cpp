#include "resample/lowpass_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "test_support.h"

namespace r8b = ovix::OVIX_SFX_NS::r8b;
using oxa::math::vfloat64_x2_t;
using oxa::math::vfloat_x2_t;

using resample_test::kAttenuation;

namespace {

// The kernel's taps in time order (zero-phase kernels unwrapped), scaled so
// that they sum to the kernel's gain.
template <class T>
std::vector<double> KernelTaps(const r8b::CLowPassKernel<T>* k) {
    const int n = 1 << (k->bits + 1);
    std::vector<T> s(k->spectrum, k->spectrum + n);
    r8b::CRealFFTHolder<T> fft(k->bits + 1);
    fft->Inverse(s.data());
    std::vector<double> taps(k->length);
    const int half = (k->length - 1) / 2;
    for (int i = 0; i < k->length; ++i) {
        const int at = k->zeroPhase ? (i - half + n) % n : i;
        taps[i] = r8b::SampleTraits<T>::Lane0(s[at]);
    }
    return taps;
}

struct Held {
    r8b::CLowPassKernel<double>* k;
    explicit Held(r8b::CLowPassKernel<double>* kernel) : k(kernel) {}
    ~Held() { r8b::CLowPassKernelCache<double>::Release(k); }
};

}  // namespace

// The design figures of the engine's kernels.
TEST(LowPassKernel, DesignFigures) {
    const auto d = ovix::sfx::r8b::DesignLowPass(4, kAttenuation);
    EXPECT_DOUBLE_EQ(d.correction, -0.21);
    EXPECT_EQ(d.tableIndex, 131);
    EXPECT_EQ(ovix::sfx::r8b::LowPassResidualEntry(0.04, 131), 60);
    EXPECT_NEAR(d.power, 0.11809, 5e-6);
    EXPECT_NEAR(d.lengthFactor, 540.66, 5e-3);
    EXPECT_NEAR(d.cutoffShift, 0.03496, 5e-6);
    const auto wide = ovix::sfx::r8b::DesignLowPass(34, kAttenuation);
    EXPECT_EQ(wide.tableIndex, 133);
    EXPECT_EQ(ovix::sfx::r8b::LowPassResidualEntry(0.34, 133), 35);
    EXPECT_NEAR(wide.power, 0.11940, 5e-6);
    EXPECT_EQ(ovix::sfx::r8b::DesignLowPass(20, kAttenuation).tableIndex, 132);
    EXPECT_EQ(ovix::sfx::r8b::LowPassResidualEntry(0.2, 132), 57);

    struct Case {
        double tb;
        int32_t phase, length, bits, delay;
    };
    for (const Case c :
         {Case{4, 0, 541, 10, 270}, Case{34, 0, 65, 7, 32}, Case{45, 0, 49, 6, 24}}) {
        Held h(r8b::CLowPassKernelCache<double>::Acquire(c.phase, 0.5, c.tb, kAttenuation, 1));
        ASSERT_NE(h.k, nullptr);
        EXPECT_EQ(h.k->length, c.length) << c.tb;
        EXPECT_EQ(h.k->bits, c.bits) << c.tb;
        EXPECT_EQ(h.k->delay, c.delay) << c.tb;
        EXPECT_EQ(h.k->fractionalDelay, 0.0);
        EXPECT_EQ(h.k->zeroPhase, 1);
        // Zero-phase: a real spectrum whose taps sum to gain * 2/N.
        const int n = 1 << (h.k->bits + 1);
        for (int i = 3; i < n; i += 2) ASSERT_NEAR(h.k->spectrum[i], 0.0, 1e-15);
        EXPECT_NEAR(h.k->spectrum[0], 2.0 / n, 1e-16);
    }
}

// Pass band and stop band of the kernels against numpy's FFT of their taps.
TEST(LowPassKernel, ResponsesMeetTheDesign) {
    struct Case {
        double cutoff, tb;
        int32_t phase;
        double gain;
    };
    const Case cases[] = {
        {0.5, 4, 0, 2},  {0.5, 4, 1, 2},  {0.459375, 4, 0, 2}, {0.459375, 4, 1, 2}, {0.27, 4, 0, 1},
        {0.3, 4, 0, 1},  {0.3, 4, 1, 1},  {0.36, 4, 0, 1},     {0.4, 4, 0, 1},      {0.4, 4, 1, 1},
        {0.44, 4, 0, 1}, {0.5, 34, 0, 2}, {0.5, 45, 0, 1},
    };
    std::vector<uint8_t> req;
    std::vector<int32_t> delays;
    for (const Case& c : cases) {
        Held h(r8b::CLowPassKernelCache<double>::Acquire(c.phase, c.cutoff, c.tb, kAttenuation,
                                                         c.gain));
        ASSERT_NE(h.k, nullptr);
        const auto taps = KernelTaps(h.k);
        double sum = 0;
        for (double t : taps) sum += t;
        EXPECT_NEAR(sum, c.gain, 1e-12);
        if (c.phase) {
            EXPECT_EQ(h.k->zeroPhase, 0);
            EXPECT_LT(h.k->delay, (h.k->length - 1) / 2);
            EXPECT_GE(h.k->fractionalDelay, 0.0);
            EXPECT_LT(h.k->fractionalDelay, 1.0);
        }
        resample_test::Put(req, static_cast<int32_t>(taps.size()));
        resample_test::Put(req, 0.945 * c.cutoff);
        resample_test::Put(req, c.phase ? 1.015 * c.cutoff : c.cutoff);
        resample_test::Put(req, taps.data(), taps.size());
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(resample_test::RunReference("response", req, reply));
    const auto r = resample_test::AsVector<double>(reply);
    ASSERT_EQ(r.size(), 3 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message()
                     << "cut-off " << c.cutoff << " band " << c.tb << "% phase " << c.phase);
        if (c.tb == 4) {
            // Minimum-phase kernels of cut-offs well below 0.5 (down-sampling by
            // between 2 and 4) droop slightly more at the pass-band edge.
            const bool lowMinimum = c.phase != 0 && c.cutoff < 0.45;
            EXPECT_GE(r[3 * i], lowMinimum ? -0.125 : -0.11);
            EXPECT_LE(r[3 * i + 1], 0.11);
        }
        EXPECT_LE(r[3 * i + 2], -136.75);
    }
}

// The pair kernel holds the double kernel in both lanes; the float kernels
// are its rounding.
TEST(LowPassKernel, SampleTypesShareTheDesign) {
    auto* d = r8b::CLowPassKernelCache<double>::Acquire(0, 0.5, 4, kAttenuation, 2);
    auto* p = r8b::CLowPassKernelCache<vfloat64_x2_t>::Acquire(0, 0.5, 4, kAttenuation, 2);
    auto* f = r8b::CLowPassKernelCache<vfloat_x2_t>::Acquire(0, 0.5, 4, kAttenuation, 2);
    const int n = 1 << (d->bits + 1);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(p->spectrum[i][0], d->spectrum[i]);
        ASSERT_EQ(p->spectrum[i][1], d->spectrum[i]);
        ASSERT_EQ(f->spectrum[i][0], f->spectrum[i][1]);
        ASSERT_NEAR(f->spectrum[i][0], d->spectrum[i], 1e-7 * 2.0 / n * 4);
    }
    r8b::CLowPassKernelCache<double>::Release(d);
    r8b::CLowPassKernelCache<vfloat64_x2_t>::Release(p);
    r8b::CLowPassKernelCache<vfloat_x2_t>::Release(f);
}

// A two-lane kernel asked for with the single-lane scaling holds the
// build's one-lane kernel in both lanes, bit for bit, at both phases and at
// cut-offs where the stereo kernels round apart from it (48 to 44.1 kHz's
// 0.459); it is a record of its own only where the stereo kernel differs
// (the 32-bit build's float pairs).
TEST(LowPassKernel, SingleLaneScaledPairsHoldTheOneLaneKernel) {
    using Lane = ovix::OVIX_SFX_NS::bus_sample_t;
    using Pair = std::conditional_t<std::is_same_v<Lane, double>, vfloat64_x2_t, vfloat_x2_t>;
    for (int phase : {0, 1}) {
        for (double cutoff : {0.5, 44100.0 * 0.5 / 48000.0, 0.3}) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << ", cutoff " << cutoff);
            auto* one = r8b::CLowPassKernelCache<Lane>::Acquire(phase, cutoff, 4, kAttenuation, 2);
            auto* two =
                r8b::CLowPassKernelCache<Pair>::Acquire(phase, cutoff, 4, kAttenuation, 2, true);
            auto* stereo =
                r8b::CLowPassKernelCache<Pair>::Acquire(phase, cutoff, 4, kAttenuation, 2);
            ASSERT_NE(one, nullptr);
            ASSERT_NE(two, nullptr);
            ASSERT_EQ(two->bits, one->bits);
            EXPECT_EQ(two == stereo, (std::is_same_v<Lane, double>));
            const int n = 1 << (one->bits + 1);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(two->spectrum[i][0], one->spectrum[i]) << i;
                ASSERT_EQ(two->spectrum[i][1], one->spectrum[i]) << i;
            }
            r8b::CLowPassKernelCache<Lane>::Release(one);
            r8b::CLowPassKernelCache<Pair>::Release(two);
            r8b::CLowPassKernelCache<Pair>::Release(stereo);
        }
    }
}

TEST(LowPassKernel, CacheSharesEvictsAndTearsDown) {
    r8b::TeardownStatics();
    r8b::SetupStatics();
    using Cache = r8b::CLowPassKernelCache<float>;
    EXPECT_EQ(Cache::Count(), 0);
    auto* a = Cache::Acquire(0, 0.5, 45, kAttenuation, 1);
    auto* b = Cache::Acquire(0, 0.5, 45, kAttenuation, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->users, 2);
    auto* g2 = Cache::Acquire(0, 0.5, 45, kAttenuation, 2);  // differs only in the gain
    EXPECT_NE(g2, a);
    EXPECT_EQ(Cache::Count(), 2);
    Cache::Release(b);
    Cache::Release(g2);  // g2 unused now, a still held once

    // Fill to 96 records with unused kernels; `a` is the least recently requested
    // but in use, g2 the next one.
    for (int i = 0; Cache::Count() < 96; ++i)
        Cache::Release(Cache::Acquire(0, 0.05 + 0.004 * i, 45, kAttenuation, 1));
    EXPECT_EQ(Cache::Count(), 96);
    // A miss looks at the oldest record: in use, so it moves to the head and stays.
    Cache::Release(Cache::Acquire(0, 0.499, 45, kAttenuation, 1));
    EXPECT_EQ(Cache::Count(), 97);
    // The next miss meets g2, unused: it goes.
    Cache::Release(Cache::Acquire(0, 0.498, 45, kAttenuation, 1));
    EXPECT_EQ(Cache::Count(), 97);
    auto* g2again = Cache::Acquire(0, 0.5, 45, kAttenuation, 2);
    EXPECT_EQ(g2again->users, 1);  // built anew
    Cache::Release(g2again);
    auto* aagain = Cache::Acquire(0, 0.5, 45, kAttenuation, 1);
    EXPECT_EQ(aagain, a);  // still cached
    Cache::Release(aagain);
    Cache::Release(a);

    r8b::TeardownStatics();
    r8b::SetupStatics();
    EXPECT_EQ(Cache::Count(), 0);
    EXPECT_EQ(r8b::CRealFFTPool<float>::FreeCount(7), 0);
}

// Group delay at zero frequency of a kernel made only of a delayed impulse
// and of a symmetric kernel.
TEST(LowPassKernel, GroupDelayAndMinimumPhase) {
    std::vector<double> impulse(40, 0.0);
    impulse[13] = 0.7;
    double s, c, delay;
    ovix::sfx::r8b::MeasureGroupDelay(impulse.data(), 40, &s, &c, &delay, 0.0);
    EXPECT_NEAR(delay, 13.0, 1e-6);
    const std::vector<double> sym = {0.1, -0.2, 0.5, 1.0, 0.5, -0.2, 0.1};
    EXPECT_NEAR(ovix::sfx::r8b::MeasureGroupDelay(sym.data(), 7, &s, &c, &delay, 0.0), 3.0, 1e-6);

    // (0.5 + z^-1)^2 has a double zero outside the unit circle; its
    // minimum-phase form is (1 + 0.5 z^-1)^2 = (1, 1, 0.25), up to the
    // transform's scale, with its centroid as the delay.
    std::vector<double> taps = {0.25, 1.0, 1.0};
    r8b::MakeMinimumPhase(taps.data(), 3, 3, &delay);
    EXPECT_NEAR(taps[1] / taps[0], 1.0, 2e-3);
    EXPECT_NEAR(taps[2] / taps[0], 0.25, 2e-3);
    EXPECT_NEAR(delay, 1.5 / 2.25, 2e-3);
}
