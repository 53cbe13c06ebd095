// Output conversion: formats, rounding toward zero, clipping, gain, DC offset,
// channel maps and the dither generators. Integer results are checked against
// an exact reference (the product of two doubles held as a 128-bit integer
// mantissa), so no rounding of the reference can hide a fault.
#include "mixer/output_convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/processor_features.h"

namespace ovix::OVIX_SFX_NS {
namespace {

SAudioFormat Format(int32_t kind, uint16_t bits, uint16_t valid = 0) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kind;
    f.bitsPerSample = bits;
    f.validBits = valid;
    return f;
}

// trunc(x * g * 2^scaleLog2) computed exactly, then saturated to [lo, hi]. Only the 64-bit
// build's rounding rows use it.
[[maybe_unused]] int64_t ExactTruncate(double x, double g, int scaleLog2, int64_t lo, int64_t hi) {
    if (x == 0.0 || g == 0.0) return 0;
    int ex, eg;
    const double mx = std::frexp(x, &ex), mg = std::frexp(g, &eg);
    const __int128 ix = static_cast<__int128>(std::ldexp(mx, 53));
    const __int128 ig = static_cast<__int128>(std::ldexp(mg, 53));
    __int128 p = ix * ig;  // exact: x * g = p * 2^(ex + eg - 106)
    int shift = ex + eg - 106 + scaleLog2;
    const bool neg = p < 0;
    if (neg) p = -p;
    if (shift >= 0) {
        if (shift > 40) return neg ? lo : hi;
        p <<= shift;
    } else {
        p = -shift >= 127 ? 0 : p >> -shift;  // magnitude truncation = toward zero
    }
    if (p > static_cast<__int128>(hi) + 1) p = static_cast<__int128>(hi) + 1;
    int64_t v = static_cast<int64_t>(p);
    if (neg) v = -v;
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

template <class T>
std::vector<T> ConvertMono(const std::vector<bus_sample_t>& in, const SAudioFormat& f, double gain,
                           SDitherState* dither = nullptr, bool shaped = false,
                           const double* dc = nullptr) {
    std::vector<T> out(in.size());
    const bus_sample_t* bus[1] = {in.data()};
    if (shaped)
        ConvertOutputShaped(bus, 1, static_cast<int32_t>(in.size()), out.data(), f, nullptr,
                            nullptr, nullptr, gain, dither, dc);
    else
        ConvertOutput(bus, 1, static_cast<int32_t>(in.size()), out.data(), f, nullptr, nullptr,
                      nullptr, gain, dither, dc);
    return out;
}

TEST(OutputConvert, EdgeValuesOfEachFormat) {
    const std::vector<bus_sample_t> in = {1.0, -1.0, 0.5, -0.3, 2.0, -7.0, 0.0};
    const auto s16 = ConvertMono<int16_t>(in, Format(0, 16), 1.0);
    EXPECT_EQ(s16, (std::vector<int16_t>{32767, -32768, 16384, -9830, 32767, -32768, 0}));

    std::vector<uint8_t> p24(in.size() * 3);
    const bus_sample_t* bus[1] = {in.data()};
    ConvertOutput(bus, 1, 2, p24.data(), Format(0, 24), nullptr, nullptr, nullptr, 1.0, nullptr,
                  nullptr);
    EXPECT_EQ(p24[0], 0xFF);
    EXPECT_EQ(p24[1], 0xFF);
    EXPECT_EQ(p24[2], 0x7F);
    EXPECT_EQ(p24[3], 0x00);
    EXPECT_EQ(p24[4], 0x00);
    EXPECT_EQ(p24[5], 0x80);

    const auto w = ConvertMono<uint32_t>(in, Format(0, 32, 24), 1.0);
    EXPECT_EQ(w[0], 0x7FFFFF00u);
    EXPECT_EQ(w[1], 0x80000000u);
    const auto i32 = ConvertMono<int32_t>(in, Format(0, 32), 1.0);
    EXPECT_EQ(i32[0], INT32_MAX);
    EXPECT_EQ(i32[1], INT32_MIN);
    EXPECT_EQ(i32[2], 1 << 30);

    const std::vector<bus_sample_t> fin = {1.5, 0.1, -3.0, NAN};
    const auto f32 = ConvertMono<float>(fin, Format(2, 32), 1.0);
    EXPECT_EQ(f32[0], 1.0f);
    if constexpr (kWideBuild) {
        // Round toward zero: the largest single below 0.1, not the nearest one.
        EXPECT_EQ(f32[1], std::nextafter(0.1f, 0.0f));
    }
    EXPECT_EQ(f32[2], -1.0f);
    EXPECT_EQ(f32[3], 1.0f);
    const auto f64 = ConvertMono<double>(fin, Format(2, 64), 1.0);
    EXPECT_EQ(f64[0], 1.0);
    EXPECT_EQ(f64[1], static_cast<double>(static_cast<bus_sample_t>(0.1)));
    EXPECT_EQ(f64[3], 1.0);

    // Integer formats: NaN gives 0, infinities the range's ends.
    const std::vector<bus_sample_t> odd = {NAN, INFINITY, -INFINITY};
    EXPECT_EQ(ConvertMono<int16_t>(odd, Format(0, 16), 1.0),
              (std::vector<int16_t>{0, 32767, -32768}));
}

TEST(OutputConvert, RestoresTheRoundingMode) {
    std::fesetround(FE_UPWARD);
    ConvertMono<int16_t>({0.25}, Format(0, 16), 1.0);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

// Whatever mode the caller runs in, the block is converted toward zero, the
// caller's mode comes back, and the exception flags the conversion raises
// stay raised. The float products below round differently to nearest, so a
// conversion left in the caller's mode would show.
TEST(OutputConvert, RoundsTowardZeroWhateverTheCallersMode) {
    std::vector<bus_sample_t> in;
    for (int i = 1; i <= 64; ++i) in.push_back(static_cast<bus_sample_t>(i / 67.0 - 0.5));
    const double gain = 0.296875;  // a float too: its narrowing cannot round
    std::fesetround(FE_TOWARDZERO);
    const auto expected = ConvertMono<float>(in, Format(2, 32), gain);
    std::fesetround(FE_TONEAREST);
    const auto nearest = [&] {
        std::vector<float> v;
        for (bus_sample_t x : in) {
            if constexpr (OVIX_SFX_BITS == 64)
                v.push_back(static_cast<float>(static_cast<double>(x) * gain));
            else
                v.push_back(x * static_cast<float>(gain));
        }
        return v;
    }();
    ASSERT_NE(nearest, expected) << "the products do not depend on the mode";

    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        std::fesetround(mode);
        std::feclearexcept(FE_ALL_EXCEPT);
        const auto out = ConvertMono<float>(in, Format(2, 32), gain);
        const bool inexact = std::fetestexcept(FE_INEXACT) != 0;
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(after, mode);
        EXPECT_TRUE(inexact);
    }
}

#if OVIX_SFX_BITS == 64
TEST(OutputConvert, IntegerFormatsMatchExactTruncation) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> sample(-1.3, 1.3), gain(0.2, 1.8);
    struct Case {
        SAudioFormat format;
        int scale;
        int64_t lo, hi;
    } cases[] = {{Format(0, 16), 15, -32768, 32767},
                 {Format(0, 24), 23, -8388608, 8388607},
                 {Format(0, 32, 24), 23, -8388608, 8388607},
                 {Format(0, 32), 31, INT32_MIN, INT32_MAX}};
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            const double g = gain(rng);
            std::vector<double> in(257);
            for (double& v : in) v = sample(rng);
            std::vector<uint8_t> out(in.size() * 4);
            const double* bus[1] = {in.data()};
            ConvertOutput(bus, 1, 257, out.data(), c.format, nullptr, nullptr, nullptr, g, nullptr,
                          nullptr);
            for (size_t i = 0; i < in.size(); ++i) {
                int64_t got;
                if (c.format.bitsPerSample == 16) {
                    int16_t v;
                    std::memcpy(&v, &out[i * 2], 2);
                    got = v;
                } else if (c.format.bitsPerSample == 24) {
                    int32_t v = out[i * 3] | (out[i * 3 + 1] << 8) | (out[i * 3 + 2] << 16);
                    got = (v ^ 0x800000) - 0x800000;
                } else {
                    int32_t v;
                    std::memcpy(&v, &out[i * 4], 4);
                    got = c.format.validBits == 24 ? (v >> 8) : v;
                }
                ASSERT_EQ(got, ExactTruncate(in[i], g, c.scale, c.lo, c.hi))
                    << "bits " << c.format.bitsPerSample << " x " << in[i] << " g " << g;
            }
        }
    }
}
#endif

TEST(OutputConvert, FloatUnityGainTolerance) {
    const std::vector<bus_sample_t> in = {0.7};
    // Within the tolerance (1e-8 in double, 1e-6 in single precision) the
    // gain is left out; beyond it the product rounds toward zero.
    const double nearUnity = ByBuild(1.0 + 5e-9, 1.0000005),
                 notUnity = ByBuild(1.0 + 2e-8, 1.000002);
    EXPECT_EQ(ConvertMono<double>(in, Format(2, 64), nearUnity)[0], static_cast<double>(in[0]));
    if constexpr (kWideBuild) {
        std::fesetround(FE_TOWARDZERO);
        const double scaled = static_cast<double>(in[0]) * notUnity;
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(ConvertMono<double>(in, Format(2, 64), notUnity)[0], scaled);
        EXPECT_NE(scaled, static_cast<double>(in[0]));
    } else {
        // output_convert_reference.py: 0x3F333333 x 0x3F800011 toward zero
        // (to nearest it would be 0x3F33334B), clipped in float, widened.
        const double got = ConvertMono<double>(in, Format(2, 64), notUnity)[0];
        EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(got)), 0x3F33334Au);
        EXPECT_EQ(got, static_cast<double>(static_cast<float>(got)));
    }
}

#if OVIX_SFX_BITS == 32
// The single-precision output stage against output_convert_reference.py.
TEST(OutputConvert, SinglePrecisionGainProductsAndDitherSums) {
    // 1.000001 as a float (0x3F800008) counts as 1 on one-channel float
    // output (32 and 64), but the two-channel float 32 loop multiplies.
    const double g = 1.000001;
    const bus_sample_t x = 0.7f;  // 0x3F333333
    EXPECT_EQ(ConvertMono<float>({x}, Format(2, 32), g)[0], x);
    EXPECT_EQ(ConvertMono<double>({x}, Format(2, 64), g)[0], static_cast<double>(x));
    const std::vector<bus_sample_t> l = {x}, r = {x};
    const bus_sample_t* pair[2] = {l.data(), r.data()};
    float out2[2];
    ConvertOutput(pair, 2, 2, out2, Format(2, 32), nullptr, nullptr, nullptr, g, nullptr, nullptr);
    EXPECT_EQ(std::bit_cast<uint32_t>(out2[0]), 0x3F33333Eu);
    EXPECT_EQ(std::bit_cast<uint32_t>(out2[1]), 0x3F33333Eu);

    // Integer output always multiplies: 16-bit in float (0x3EFFFFF6 x
    // 32768 x g crosses 16384), 32-bit in double (1503239961; a float
    // product would give 1503239936).
    const bus_sample_t edge = std::bit_cast<float>(0x3EFFFFF6u);
    EXPECT_EQ(ConvertMono<int16_t>({edge}, Format(0, 16), g)[0], 16384);
    EXPECT_EQ(ConvertMono<int16_t>({edge}, Format(0, 16), 1.0)[0], 16383);
    EXPECT_EQ(ConvertMono<int32_t>({x}, Format(0, 32), g)[0], 1503239961);

    // The first plain dither value, 3174 x the float 3.0518509e-5 toward zero
    // (0x3DC6618C), is added in float for 16-bit output and in double for
    // 32-bit integer output.
    const bus_sample_t near = std::bit_cast<float>(0x3EFFFFCDu);  // 16383.95 / 32768
    SDitherState s;
    ResetDitherState(&s);
    EXPECT_EQ(ConvertMono<int16_t>({near}, Format(0, 16), 1.0, &s)[0], 16384);
    EXPECT_EQ(ConvertMono<int16_t>({near}, Format(0, 16), 1.0)[0], 16383);
    ResetDitherState(&s);
    EXPECT_EQ(ConvertMono<int32_t>({x}, Format(0, 32, 0), g, &s)[0], 1503239961);
}
#endif

TEST(OutputConvert, DcOffsetComesFirstAndClips) {
    const double dc = 0.25;
    const std::vector<bus_sample_t> in = {0.8, 0.5};
    EXPECT_EQ(ConvertMono<double>(in, Format(2, 64), 1.0, nullptr, false, &dc),
              (std::vector<double>{1.0, 0.75}));
    EXPECT_EQ(ConvertMono<int16_t>(in, Format(0, 16), 1.0, nullptr, false, &dc),
              (std::vector<int16_t>{32767, 24576}));
}

TEST(OutputConvert, ChannelLayoutsAndMaps) {
    // Six channels with a map: output channel c carries bus channel map[c].
    std::vector<std::vector<bus_sample_t>> ch(6, std::vector<bus_sample_t>(4));
    for (int c = 0; c < 6; ++c)
        for (int f = 0; f < 4; ++f) ch[c][f] = (c * 4 + f) / 64.0;
    const bus_sample_t* bus[6];
    for (int c = 0; c < 6; ++c) bus[c] = ch[c].data();
    const int32_t map[6] = {2, 3, 0, 1, 4, 5};
    std::vector<int16_t> out(24 + 1, 0x5555);
    ConvertOutput(bus, 6, 24 + 5, out.data(), Format(0, 16), map, nullptr, nullptr, 1.0, nullptr,
                  nullptr);
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(out[f * 6 + c], (map[c] * 4 + f) * 512);
    EXPECT_EQ(out[24], 0x5555);  // a partial frame is not written

    // Fewer samples than channels write nothing; channel counts above 8 are refused.
    std::vector<int16_t> none(8, 0x1234);
    ConvertOutput(bus, 6, 5, none.data(), Format(0, 16), nullptr, nullptr, nullptr, 1.0, nullptr,
                  nullptr);
    EXPECT_EQ(none[0], 0x1234);
}

TEST(OutputConvert, StereoMatchesEachChannelAlone) {
    // Two channels to 16 or 24 bits or to floats take frames in groups; one channel goes
    // sample by sample. Both must give the same bytes, at the bounds, for NaN
    // and infinities, and for every count of frames left after the groups;
    // the SSE2 loops and those a processor with AVX2 runs alike.
    const double inf = INFINITY;
    const double edges[] = {0.0,
                            -0.0,
                            NAN,
                            inf,
                            -inf,
                            1.0,
                            -1.0,
                            32767.0 / 32768.0,
                            32767.5 / 32768,
                            -32767.5 / 32768,
                            -32768.5 / 32768,
                            8388607.0 / 8388608,
                            8388607.5 / 8388608,
                            -8388608.5 / 8388608,
                            0.5 / 32768,
                            -0.5 / 8388608,
                            1.5,
                            -1.5,
                            1e-300};
    const size_t edgeCount = sizeof(edges) / sizeof(edges[0]);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.2, 1.2);
    for (const bool sse2Only : {false, true}) {
        ovix::sfx::UsePortableKernelsOnly(sse2Only);
        for (const SAudioFormat& format : {Format(0, 16), Format(0, 24), Format(2, 32)}) {
            const uint16_t bits = format.bitsPerSample;
            const size_t bytes = bits / 8u;
            for (const double gain : {1.0, 0.7, 1.3}) {
                for (int32_t frames = 1; frames <= 21; ++frames) {
                    std::vector<bus_sample_t> ch[2];
                    for (int c = 0; c < 2; ++c)
                        for (int32_t f = 0; f < frames; ++f) {
                            const size_t e = static_cast<size_t>(f * 2 + c + frames);
                            ch[c].push_back(
                                static_cast<bus_sample_t>(e % 3 ? u(rng) : edges[e % edgeCount]));
                        }
                    const bus_sample_t* bus[2] = {ch[0].data(), ch[1].data()};
                    std::vector<uint8_t> out((static_cast<size_t>(frames) * 2 + 1) * bytes, 0x55);
                    ConvertOutput(bus, 2, frames * 2, out.data(), format, nullptr, nullptr, nullptr,
                                  gain, nullptr, nullptr);
                    std::vector<uint8_t> mono[2];
                    for (int c = 0; c < 2; ++c) {
                        mono[c].resize(static_cast<size_t>(frames) * bytes);
                        const bus_sample_t* one[1] = {ch[c].data()};
                        ConvertOutput(one, 1, frames, mono[c].data(), format, nullptr, nullptr,
                                      nullptr, gain, nullptr, nullptr);
                    }
                    for (int32_t f = 0; f < frames; ++f)
                        for (int c = 0; c < 2; ++c)
                            ASSERT_EQ(0, std::memcmp(&out[(f * 2 + c) * bytes], &mono[c][f * bytes],
                                                     bytes))
                                << bits << " bits, channel " << c << ", frame " << f << " of "
                                << frames << (sse2Only ? ", SSE2 only" : "");
                    for (size_t i = static_cast<size_t>(frames) * 2 * bytes; i < out.size(); ++i)
                        EXPECT_EQ(out[i], 0x55);
                }
            }
        }
    }
    ovix::sfx::UsePortableKernelsOnly(false);
}

TEST(Dither, FirstDifferencesOfTheScalarGenerator) {
    SDitherState s;
    ResetDitherState(&s);
    EXPECT_EQ(DrawDither(s), 3174);
    EXPECT_EQ(DrawDither(s), -16334);
    EXPECT_EQ(DrawDither(s), 7137);
    EXPECT_EQ(DrawDither(s), 7891);
    ResetDitherState(&s);
    EXPECT_EQ(s.laneA[3], 22225u);
    EXPECT_EQ(s.laneB[0], 5555555u);
}

TEST(Dither, PlainAndShapedOnAConstant) {
    const std::vector<bus_sample_t> in(4, static_cast<bus_sample_t>(10.9 / 32768.0));
    SDitherState s;
    ResetDitherState(&s);
    EXPECT_EQ(ConvertMono<int16_t>(in, Format(0, 16), 1.0, &s),
              (std::vector<int16_t>{10, 10, 11, 11}));
    ResetDitherState(&s);
    // Step by step to see the shaping memory after each sample.
    const double expectErr[4] = {0.9, 0.62, 0.396, 0.2168};
    const int16_t expectOut[4] = {10, 11, 11, 11};
    for (int i = 0; i < 4; ++i) {
        const auto o = ConvertMono<int16_t>({in[0]}, Format(0, 16), 1.0, &s, true);
        EXPECT_EQ(o[0], expectOut[i]);
        EXPECT_NEAR(s.err[0], expectErr[i], 1e-5);
    }
}

TEST(Dither, StateCarriesAcrossCallsAndFloatIgnoresIt) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    std::vector<bus_sample_t> in(200);
    for (auto& v : in) v = static_cast<bus_sample_t>(u(rng));
    for (bool shaped : {false, true}) {
        SDitherState a, b;
        ResetDitherState(&a);
        ResetDitherState(&b);
        const auto whole = ConvertMono<int16_t>(in, Format(0, 16), 0.8, &a, shaped);
        std::vector<bus_sample_t> h1(in.begin(), in.begin() + 100), h2(in.begin() + 100, in.end());
        auto p1 = ConvertMono<int16_t>(h1, Format(0, 16), 0.8, &b, shaped);
        const auto p2 = ConvertMono<int16_t>(h2, Format(0, 16), 0.8, &b, shaped);
        p1.insert(p1.end(), p2.begin(), p2.end());
        EXPECT_EQ(whole, p1);
    }
    SDitherState s, fresh;
    ResetDitherState(&s);
    ResetDitherState(&fresh);
    ConvertMono<float>(in, Format(2, 32), 1.0, &s);
    EXPECT_EQ(std::memcmp(&s, &fresh, sizeof s), 0);
}

TEST(Dither, StereoSixteenBitGroupsDrawFromTheLanes) {
    // Three stereo frames of 16384.45 / 32768 (0x3F0000E6) to 16-bit with
    // plain dither. The 32-bit build takes frames 0 and 1 from lanes 0 to 3
    // (one draw each) and frame 2 from the scalar generator; the 64-bit
    // build draws all six from the scalar generator. Expected states from
    // output_convert_reference.py.
    const bus_sample_t v = std::bit_cast<float>(0x3F0000E6u);
    const std::vector<bus_sample_t> l(3, v), r(3, v);
    const bus_sample_t* bus[2] = {l.data(), r.data()};
    int16_t out[6];
    SDitherState s, fresh;
    ResetDitherState(&s);
    ResetDitherState(&fresh);
    ConvertOutput(bus, 2, 6, out, Format(0, 16), nullptr, nullptr, nullptr, 1.0, &s, nullptr);
    if constexpr (!kWideBuild) {
        const int16_t want[6] = {16384, 16384, 16384, 16384, 16384, 16383};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
        const uint32_t laneA[4] = {0xEEF79411u, 0xFAAB1846u, 0x065E9C7Bu, 0x121220B0u};
        const uint32_t laneB[4] = {0x42A64CEAu, 0x4E59D11Fu, 0x5A0D5554u, 0x65C0D989u};
        const int32_t lanePrev[4] = {3174, 4672, 6170, 7668};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.laneA[k], laneA[k]) << k;
            EXPECT_EQ(s.laneB[k], laneB[k]) << k;
            EXPECT_EQ(s.lanePrev[k], lanePrev[k]) << k;
        }
        EXPECT_EQ(s.scalarA, 2593574640u);
        EXPECT_EQ(s.scalarB, 2546857949u);
        EXPECT_EQ(s.scalarPrev, -13160);
    } else {
        EXPECT_EQ(std::memcmp(s.laneA, fresh.laneA, sizeof s.laneA), 0);
        EXPECT_EQ(std::memcmp(s.lanePrev, fresh.lanePrev, sizeof s.lanePrev), 0);
        SDitherState scalar = fresh;
        for (int i = 0; i < 6; ++i) DrawDither(scalar);
        EXPECT_EQ(s.scalarPrev, scalar.scalarPrev);
        EXPECT_EQ(s.scalarA, scalar.scalarA);
    }

    // Shaped: lane 0 left and lane 1 right for frames 0 and 1 (two draws
    // each), lanes 2 and 3 unused, frame 2 from the scalar generator.
    ResetDitherState(&s);
    ConvertOutputShaped(bus, 2, 6, out, Format(0, 16), nullptr, nullptr, nullptr, 1.0, &s, nullptr);
    SDitherState twice = fresh;
    for (int k = 0; k < 2; ++k) {
        DrawDitherLane(twice, k);
        DrawDitherLane(twice, k);
    }
    DrawDither(twice);
    DrawDither(twice);
    if constexpr (!kWideBuild) {
        EXPECT_EQ(std::memcmp(s.laneA, twice.laneA, sizeof s.laneA), 0);
        EXPECT_EQ(std::memcmp(s.laneB, twice.laneB, sizeof s.laneB), 0);
        EXPECT_EQ(std::memcmp(s.lanePrev, twice.lanePrev, sizeof s.lanePrev), 0);
        EXPECT_EQ(s.scalarPrev, twice.scalarPrev);
    }
}

TEST(Dither, ShapedMemoryRecoversFromNonFiniteInput) {
    SDitherState s;
    ResetDitherState(&s);
    ConvertMono<int16_t>({NAN, 0.5}, Format(0, 16), 1.0, &s, true);
    EXPECT_EQ(s.err[0], 0.0);
    const auto next = ConvertMono<int16_t>({0.25}, Format(0, 16), 1.0, &s, true);
    EXPECT_NEAR(next[0], 8192, 1);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
