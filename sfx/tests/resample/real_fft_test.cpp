#include "resample/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/processor_features.h"
#include "kestrov/testing.h"
#include "test_support.h"

namespace r8b = ovix::OVIX_SFX_NS::r8b;
using oxa::math::vfloat64_x2_t;
using oxa::math::vfloat_x2_t;

namespace {

template <class T>
struct Transform {
    explicit Transform(int32_t bits) : fft(bits) {}
    r8b::CRealFFTHolder<T> fft;
};

std::vector<double> RandomSignal(int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(gen);
    return x;
}

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

// Every power-of-two size, generic and fixed-size kernels alike, against
// numpy's FFT on random input.
TEST(RealFFT, ForwardMatchesNumpyAtEverySize) {
    std::vector<uint8_t> request;
    std::vector<std::vector<double>> inputs;
    for (int bits = 1; bits <= 15; ++bits) {
        const int n = 1 << bits;
        inputs.push_back(RandomSignal(n, 100 + bits));
        resample_test::Put(request, int32_t{n});
        resample_test::Put(request, inputs.back().data(), n);
    }
    std::vector<uint8_t> reply;
    ASSERT_TRUE(resample_test::RunReference("rfft", request, reply));
    const auto expected = resample_test::AsVector<double>(reply);
    size_t pos = 0;
    for (int bits = 1; bits <= 15; ++bits) {
        const int n = 1 << bits;
        r8b::CRealFFTHolder<double> fft(bits);
        ASSERT_TRUE(fft);
        std::vector<double> a = inputs[bits - 1];
        fft->Forward(a.data());
        ASSERT_LE(pos + n, expected.size());
        const std::vector<double> want(expected.begin() + pos, expected.begin() + pos + n);
        pos += n;
        const double tol = 1e-13 * MaxAbs(want) * bits;
        for (int i = 0; i < n; ++i) ASSERT_NEAR(a[i], want[i], tol) << "n=" << n << " i=" << i;

        // The inverse returns n/2 times the input; the scale restores it.
        fft->Inverse(a.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(a[i] * fft->scale, inputs[bits - 1][i], 1e-13 * bits) << "n=" << n;
    }
}

TEST(RealFFT, SmallCasesAndKnownSpectra) {
    // n = 4: (x0+x1+x2+x3, x0-x1+x2-x3, x0-x2, x1-x3); inverse gives twice the input.
    {
        r8b::CRealFFTHolder<double> fft(2);
        double a[4] = {1.0, 2.0, 4.0, 8.0};
        fft->Forward(a);
        EXPECT_EQ(a[0], 15.0);
        EXPECT_EQ(a[1], -5.0);
        EXPECT_EQ(a[2], -3.0);
        EXPECT_EQ(a[3], -6.0);
        fft->Inverse(a);
        EXPECT_EQ(a[0], 2.0);
        EXPECT_EQ(a[1], 4.0);
        EXPECT_EQ(a[2], 8.0);
        EXPECT_EQ(a[3], 16.0);
    }
    for (int bits : {3, 6, 10, 13}) {
        const int n = 1 << bits;
        r8b::CRealFFTHolder<double> fft(bits);
        // A unit impulse at 0: every R[k] is 1 and every I[k] 0.
        std::vector<double> a(n, 0.0);
        a[0] = 1.0;
        fft->Forward(a.data());
        for (int i = 0; i < n; ++i) ASSERT_NEAR(a[i], (i < 2 || i % 2 == 0) ? 1.0 : 0.0, 1e-14);
        // sin(2 pi j / n): I[1] = +n/2, everything else 0.
        for (int j = 0; j < n; ++j) a[j] = std::sin(2.0 * M_PI * j / n);
        fft->Forward(a.data());
        for (int i = 0; i < n; ++i) ASSERT_NEAR(a[i], i == 3 ? n / 2.0 : 0.0, 1e-11) << i;
    }
}

// Two lanes carry two independent transforms; the pair result equals the two
// single transforms bit for bit, and the float types agree with double to
// single precision.
TEST(RealFFT, PairsAndFloatTypes) {
    for (int bits : {4, 7, 11, 14}) {
        const int n = 1 << bits;
        const auto x0 = RandomSignal(n, 7 + bits);
        const auto x1 = RandomSignal(n, 70 + bits);
        std::vector<double> d0 = x0, d1 = x1;
        r8b::CRealFFTHolder<double> fd(bits);
        fd->Forward(d0.data());
        fd->Forward(d1.data());
        std::vector<vfloat64_x2_t> p(n);
        for (int i = 0; i < n; ++i) p[i] = vfloat64_x2_t(x0[i], x1[i]);
        r8b::CRealFFTHolder<vfloat64_x2_t> fp(bits);
        fp->Forward(p.data());
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(p[i][0], d0[i]);
            ASSERT_EQ(p[i][1], d1[i]);
        }

        std::vector<float> f0(n), f1(n);
        std::vector<vfloat_x2_t> fpair(n);
        for (int i = 0; i < n; ++i) {
            f0[i] = static_cast<float>(x0[i]);
            f1[i] = static_cast<float>(x1[i]);
            fpair[i] = vfloat_x2_t(f0[i], f1[i]);
        }
        r8b::CRealFFTHolder<float> ff(bits);
        r8b::CRealFFTHolder<vfloat_x2_t> ffp(bits);
        ff->Forward(f0.data());
        ff->Forward(f1.data());
        ffp->Forward(fpair.data());
        const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * bits;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(fpair[i][0], f0[i]);
            ASSERT_EQ(fpair[i][1], f1[i]);
            ASSERT_NEAR(f0[i], d0[i], tol) << "n=" << n << " i=" << i;
        }
        ff->Inverse(f0.data());
        for (int i = 0; i < n; ++i) ASSERT_NEAR(f0[i] * ff->scale, x0[i], 1e-5 * bits);
    }
}

// Objects come back from the pool with their tables built; the newest
// released object is the next one handed out.
TEST(RealFFT, PoolKeepsTablesAndHandsOutLastReleased) {
    const int bits = 9;
    r8b::CRealFFT<double>* first = r8b::CRealFFTPool<double>::Acquire(bits);
    r8b::CRealFFT<double>* second = r8b::CRealFFTPool<double>::Acquire(bits);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->n, 512);
    EXPECT_EQ(first->scale, 2.0 / 512);
    EXPECT_EQ(first->next, nullptr);
    auto x = RandomSignal(512, 3);
    auto y = x;
    first->Forward(x.data());
    EXPECT_EQ(first->workIndices[0], 128);
    EXPECT_EQ(first->workIndices[1], 128);
    r8b::CRealFFTPool<double>::Release(second);
    r8b::CRealFFTPool<double>::Release(first);
    r8b::CRealFFT<double>* again = r8b::CRealFFTPool<double>::Acquire(bits);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->workIndices[0], 128);
    again->Forward(y.data());
    EXPECT_EQ(x, y);  // same object, same tables, same data: same result
    r8b::CRealFFTPool<double>::Release(again);
}

// One-lane doubles run kernels built for AVX2 where the processor has it; the
// portable ones must give the same bits in both directions at every size.
TEST(RealFFT, PortableAndAvx2KernelsAgree) {
    for (int bits = 1; bits <= 14; ++bits) {
        const int n = 1 << bits;
        const auto x = RandomSignal(n, 500 + bits);
        std::vector<double> results[2];
        for (int off = 0; off < 2; ++off) {
            ovix::sfx::UsePortableKernelsOnly(off == 1);
            r8b::CRealFFTHolder<double> fft(bits);
            ASSERT_TRUE(fft);
            std::vector<double> a = x;
            fft->Forward(a.data());
            results[off] = a;
            fft->Inverse(a.data());
            results[off].insert(results[off].end(), a.begin(), a.end());
        }
        ovix::sfx::UsePortableKernelsOnly(false);
        EXPECT_EQ(results[0], results[1]) << "n=" << n;
    }
}

// Two-channel pairs (double and float lanes) run their long runs of
// butterflies several values at a time in kernels built for AVX2; the
// portable ones must give the same bits, lane by lane, at every size.
template <class T>
void ExpectPairKernelsAgree() {
    using lane_t = r8b::lane_of_t<T>;
    for (int bits = 1; bits <= 14; ++bits) {
        const int n = 1 << bits;
        const auto x = RandomSignal(n, 700 + bits);
        const auto y = RandomSignal(n, 900 + bits);
        std::vector<T> in(n);
        for (int i = 0; i < n; ++i) in[i] = T(static_cast<lane_t>(x[i]), static_cast<lane_t>(y[i]));
        std::vector<T> results[2];
        for (int off = 0; off < 2; ++off) {
            ovix::sfx::UsePortableKernelsOnly(off == 1);
            r8b::CRealFFTHolder<T> fft(bits);
            ASSERT_TRUE(fft);
            std::vector<T> a = in;
            fft->Forward(a.data());
            results[off] = a;
            fft->Inverse(a.data());
            results[off].insert(results[off].end(), a.begin(), a.end());
        }
        ovix::sfx::UsePortableKernelsOnly(false);
        ASSERT_EQ(results[0].size(), results[1].size());
        EXPECT_EQ(0,
                  std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(T)))
            << "n=" << n;
    }
}

TEST(RealFFT, PortableAndAvx2PairKernelsAgree) {
    ExpectPairKernelsAgree<oxa::math::vfloat64_x2_t>();
    ExpectPairKernelsAgree<oxa::math::vfloat_x2_t>();
}

// The inverse of a spectrum (doubled or not) times a kernel, the product
// taken on the way, against the steps apart (the doubling written out here,
// the product, the plain inverse): the same bits for every sample type, with
// the AVX2 kernels and without, real and complex kernels, at sizes with and
// without kernels of their own. Half of the input is silence and the kernel
// has signed zeros, so that zero signs are checked too.
template <class T>
T Lanes(r8b::lane_of_t<T> first, r8b::lane_of_t<T> second) {
    if constexpr (r8b::SampleTraits<T>::kLanes == 2) {
        return T(first, second);
    } else {
        (void)second;
        return first;
    }
}

template <class T>
void ExpectDoubledInverseMatchesSteps() {
    using lane_t = r8b::lane_of_t<T>;
    const T zero = T(lane_t(0));
    for (int bits : {4, 5, 6, 9, 11, 14}) {
        const int n = 1 << bits;  // the inverse; the forward has n/2 points
        const int half = n / 2;
        const auto x = RandomSignal(half, 300 + bits);
        const auto y = RandomSignal(half, 400 + bits);
        const auto kr = RandomSignal(n, 500 + bits);
        std::vector<T> signal(half), kernel(n);
        for (int i = 0; i < half; ++i) {
            const bool silent = i >= half / 2;
            signal[i] = Lanes<T>(silent ? lane_t(0) : static_cast<lane_t>(x[i]),
                                 silent ? lane_t(0) : static_cast<lane_t>(y[i]));
        }
        for (int i = 0; i < n; ++i) {
            const lane_t v = i % 7 == 3 ? lane_t(-0.0) : static_cast<lane_t>(kr[i]);
            kernel[i] = Lanes<T>(v, v * lane_t(0.5));
        }
        for (bool realKernel : {true, false}) {
            for (int off = 0; off < 2; ++off) {
                ovix::sfx::UsePortableKernelsOnly(off == 1);
                r8b::CRealFFTHolder<T> forward(bits - 1);
                r8b::CRealFFTHolder<T> inverse(bits);
                ASSERT_TRUE(forward && inverse);
                std::vector<T> a(n, zero);
                std::copy(signal.begin(), signal.end(), a.begin());
                forward->Forward(a.data());
                std::vector<T> b = a;

                // Doubling: the images of the short spectrum above its band.
                b[half] = b[1];
                b[half + 1] = zero;
                for (int k = half / 2 + 1; k < half; ++k) {
                    b[2 * k] = b[2 * (half - k)];
                    b[2 * k + 1] = -b[2 * (half - k) + 1];
                }
                b[1] = b[0];
                auto multiply = [&](std::vector<T>& v) {
                    v[0] = v[0] * kernel[0];
                    v[1] = v[1] * kernel[1];
                    for (int i = 2; i < n; i += 2) {
                        const T re = v[i], im = v[i + 1];
                        if (realKernel) {
                            v[i] = re * kernel[i];
                            v[i + 1] = im * kernel[i];
                        } else {
                            v[i] = re * kernel[i] - im * kernel[i + 1];
                            v[i + 1] = re * kernel[i + 1] + im * kernel[i];
                        }
                    }
                };
                multiply(b);
                inverse->Inverse(b.data());
                inverse->InverseDoubled(a.data(), kernel.data(), realKernel);
                EXPECT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(T) * n))
                    << "doubled n=" << n << " real kernel=" << realKernel << " portable=" << off;

                // Without the doubling: the spectrum of the signal twice over.
                std::vector<T> c(n);
                for (int i = 0; i < n; ++i) c[i] = signal[i % half];
                inverse->Forward(c.data());
                std::vector<T> d = c;
                multiply(d);
                inverse->Inverse(d.data());
                inverse->InverseProduct(c.data(), kernel.data(), realKernel);
                EXPECT_EQ(0, std::memcmp(c.data(), d.data(), sizeof(T) * n))
                    << "plain n=" << n << " real kernel=" << realKernel << " portable=" << off;
            }
            ovix::sfx::UsePortableKernelsOnly(false);
        }
    }
}

TEST(RealFFT, ProductInversesMatchTheStepsApart) {
    ExpectDoubledInverseMatchesSteps<double>();
    ExpectDoubledInverseMatchesSteps<float>();
    ExpectDoubledInverseMatchesSteps<vfloat64_x2_t>();
    ExpectDoubledInverseMatchesSteps<vfloat_x2_t>();
}

// A scratch array handed in by the caller (the pairs' kernels use it to
// reverse on the way) changes no bit against none (the reversal in a pass of
// its own), whichever of its two starts the transform takes: the array is
// placed at both distances from the data. The sizes: the first stage's
// blocks up to 32 alone (16, 32), one run of float pairs' wide first stage
// after them (64), and many.
template <class T>
void ExpectScratchPlacementKeepsTheBits() {
    using lane_t = r8b::lane_of_t<T>;
    for (int bits : {4, 5, 6, 11}) {
        const int n = 1 << bits;
        const auto x = RandomSignal(n, 31 + bits), y = RandomSignal(n, 37 + bits);
        std::vector<T> in(n);
        for (int i = 0; i < n; ++i) in[i] = T(static_cast<lane_t>(x[i]), static_cast<lane_t>(y[i]));
        r8b::CRealFFTHolder<T> fft(bits);
        ASSERT_TRUE(fft);
        auto run = [&](T* scratch) {
            std::vector<T> a = in;
            r8b::RealDFT<T>(n, 1, a.data(), fft->workIndices, fft->table, scratch);
            std::vector<T> out = a;
            r8b::RealDFT<T>(n, -1, a.data(), fft->workIndices, fft->table, scratch);
            out.insert(out.end(), a.begin(), a.end());
            return out;
        };
        const auto plain = run(nullptr);
        // Room for n values, the slack, and 4 KiB to slide the start along.
        const size_t room = sizeof(T) * n + r8b::kRealFFTScratchSlack + 4096;
        std::vector<unsigned char> storage(room + 64);
        auto* base = reinterpret_cast<unsigned char*>(
            (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63});
        for (size_t shift : {size_t{0}, size_t{1024}, size_t{2048}, size_t{3072}}) {
            const auto out = run(reinterpret_cast<T*>(base + shift));
            ASSERT_EQ(out.size(), plain.size());
            EXPECT_EQ(0, std::memcmp(out.data(), plain.data(), sizeof(T) * out.size()))
                << "n " << n << " shift " << shift;
        }
    }
}

TEST(RealFFT, ScratchPlacementKeepsTheBits) {
    ExpectScratchPlacementKeepsTheBits<vfloat64_x2_t>();
    ExpectScratchPlacementKeepsTheBits<vfloat_x2_t>();
}

// The pairs' transforms run kernels built for 512-bit vectors where the
// processor has AVX-512 (float pairs from 64 points up), else those built for
// AVX2 where it has that, else the portable ones. The three picks (the
// widest, the widest with AVX-512 withheld, portable) must give the same
// bits, lane by lane, for both pair types at every size in every direction:
// forward, inverse, and the product inverses, doubled and not, with real and
// complex kernels (the objects' own scratch arrays in use, as the chains have
// them). On any processor: where it lacks a width, the picks that would run it
// run the next one, which is what the engine must do there.
template <class T>
void ExpectThreeUnitsAgree() {
    using lane_t = r8b::lane_of_t<T>;
    for (int bits = 1; bits <= 14; ++bits) {
        const int n = 1 << bits;
        const auto x = RandomSignal(n, 1100 + bits), y = RandomSignal(n, 1300 + bits);
        const auto kr = RandomSignal(n, 1500 + bits);
        std::vector<T> in(n), kernel(n);
        for (int i = 0; i < n; ++i) {
            in[i] = T(static_cast<lane_t>(x[i]), static_cast<lane_t>(y[i]));
            const lane_t v = i % 5 == 2 ? lane_t(-0.0) : static_cast<lane_t>(kr[i]);
            kernel[i] = T(v, v * lane_t(0.75));
        }
        std::vector<T> results[3];
        for (int unit = 0; unit < 3; ++unit) {
            ovix::sfx::LeaveOutKernelsFor(unit == 1 ? uint32_t{oxa::os::cpu_avx512} : 0u);
            ovix::sfx::UsePortableKernelsOnly(unit == 2);
            r8b::CRealFFTHolder<T> fft(bits);
            ASSERT_TRUE(fft);
            std::vector<T>& out = results[unit];
            std::vector<T> a = in;
            fft->Forward(a.data());
            out.insert(out.end(), a.begin(), a.end());
            std::vector<T> b = a;
            fft->Inverse(b.data());
            out.insert(out.end(), b.begin(), b.end());
            if (n >= 16) {
                for (bool realKernel : {true, false}) {
                    b = a;
                    fft->InverseProduct(b.data(), kernel.data(), realKernel);
                    out.insert(out.end(), b.begin(), b.end());
                    // The doubled inverse reads the first half as a spectrum
                    // of n/2 points.
                    b = a;
                    fft->InverseDoubled(b.data(), kernel.data(), realKernel);
                    out.insert(out.end(), b.begin(), b.end());
                }
            }
        }
        ovix::sfx::LeaveOutKernelsFor(0);
        ovix::sfx::UsePortableKernelsOnly(false);
        for (int unit = 1; unit < 3; ++unit) {
            ASSERT_EQ(results[0].size(), results[unit].size());
            EXPECT_EQ(0, std::memcmp(results[0].data(), results[unit].data(),
                                     results[0].size() * sizeof(T)))
                << "n=" << n
                << (unit == 1 ? " widest against AVX-512 withheld" : " widest against portable");
        }
    }
}

TEST(RealFFT, PairKernelsOfEveryWidthAgree) {
    resample_test::RecordKernelWidths();
    ExpectThreeUnitsAgree<oxa::math::vfloat64_x2_t>();
    ExpectThreeUnitsAgree<oxa::math::vfloat_x2_t>();
}
