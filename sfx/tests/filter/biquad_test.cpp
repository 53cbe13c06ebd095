// Biquad sections: designs against the Audio EQ Cookbook and scipy's
// filter designs (computed by a test-time Python script), and the section
// life cycle (update mark, copy, defaults, fallbacks).
#include "filter/biquad.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "python_reference.h"

namespace ovix::OVIX_SFX_NS::filter {
namespace {

using Section = ISoftwareFilter_BiQuadT<double>;
using SectionPtr = std::unique_ptr<Section>;
using oxa::math::vfloat_x2_t;

SectionPtr Make(int32_t type) { return SectionPtr(CreateBiQuadFilter(type)); }

void Design(Section& s, int32_t type, float f, int32_t wf, float width, float gain, double sr) {
    s.setup = {type, f, wf, width, gain};
    s.sampleRate = sr;
    s.changed = 1;
    s.Update();
}

std::array<double, 5> Coefficients(const Section& s) { return {s.b0, s.b1, s.b2, s.f1, s.f2}; }

std::array<uint64_t, 11> DesignBits(const Section& s) {
    return {std::bit_cast<uint64_t>(s.terms.A0), std::bit_cast<uint64_t>(s.terms.A1),
            std::bit_cast<uint64_t>(s.terms.A2), std::bit_cast<uint64_t>(s.terms.B0),
            std::bit_cast<uint64_t>(s.terms.B1), std::bit_cast<uint64_t>(s.terms.B2),
            std::bit_cast<uint64_t>(s.b0),       std::bit_cast<uint64_t>(s.b1),
            std::bit_cast<uint64_t>(s.b2),       std::bit_cast<uint64_t>(s.f1),
            std::bit_cast<uint64_t>(s.f2)};
}

bool IsPassThrough(const Section& s) {
    return std::bit_cast<uint64_t>(s.b0) == std::bit_cast<uint64_t>(1.0) &&
           std::bit_cast<uint64_t>(s.b1) == 0 && std::bit_cast<uint64_t>(s.b2) == 0 &&
           std::bit_cast<uint64_t>(s.f1) == 0 && std::bit_cast<uint64_t>(s.f2) == 0;
}

// |H(e^jw)| of a section's coefficients.
double Magnitude(const Section& s, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.f1 * z1 - s.f2 * z2));
}

const float kNaNWithPayload = std::bit_cast<float>(0x7FC12345u);

struct DesignCase {
    int32_t type;
    float frequency;
    int32_t widthForm;
    float width;
    float gain;
    double sampleRate;
};

// Every kind, every width form, the Nyquist cap, the gain laws, the
// Butterworth damping limits and the fallbacks (sample rate 0, NaN gain with
// a payload, subnormal numerator, zero bandwidth).
const DesignCase kDesignCases[] = {
    {1, 1000, 0, 0.7071f, 0, 44100},
    {1, 1000, 0, 0.7071f, 6, 44100},
    {2, 250, 1, 1.5f, -3, 48000},
    {1, 30000, 0, 0.7071f, 0, 44100},
    {1, 22046, 0, 0.7071f, 0, 44100},
    {1, 5000, 2, 1.0f, 6, 96000},
    {1, 5000, 3, 2.0f, 0, 96000},
    {4, 80, 0, 0.5f, 0, 44100},
    {5, 12000, 1, 0.3f, 3, 48000},
    {4, 3000, 2, 0.8f, -6, 44100},
    {7, 2000, 0, 2.0f, 6, 44100},
    {7, 2000, 1, 0.5f, 6, 44100},
    {7, 2000, 2, 1.0f, 6, 44100},
    {9, 5000, 0, 1.0f, 0, 48000},
    {9, 700, 1, 2.0f, -2, 44100},
    {11, 1000, 0, 1.4f, 12, 44100},
    {11, 60, 1, 1.0f, -9, 48000},
    {11, 15000, 2, 1.0f, 3, 44100},
    {11, 1000, 0, 1.0f, 0, 44100},
    {12, 200, 2, 1.0f, 6, 44100},
    {12, 150, 0, 0.707f, -6, 48000},
    {12, 400, 1, 2.0f, 4, 96000},
    {12, 1000, 0, 0.7f, 0, 44100},
    {13, 8000, 2, 0.5f, 4, 44100},
    {13, 6000, 0, 0.9f, -10, 48000},
    {13, 3000, 1, 1.0f, 2, 44100},
    {13, 25000, 0, 0.7f, 0, 44100},
    {3, 1000, 0, 0.08578644f, 0, 44100},
    {3, 500, 0, 0.7f, 0, 48000},
    {3, 500, 0, 2.0f, 0, 48000},
    {3, 500, 0, -1.0f, 0, 48000},
    {3, 500, 1, 1.0f, 0, 48000},
    {6, 2000, 0, 0.08578644f, 0, 44100},
    {6, 100, 0, 1.0f, 5, 44100},
    {6, 9000, 2, 1.0f, 0, 44100},
    {8, 1000, 1, 1.0f, 0, 48000},
    {8, 1000, 0, 2.0f, 0, 48000},
    {8, 1000, 2, 1.0f, 0, 48000},
    {8, 200, 0, 0.7f, 9, 44100},
    {10, 1000, 1, 1.0f, 0, 48000},
    {10, 3000, 0, 4.0f, 0, 44100},
    {0, 1000, 0, 1.0f, 0, 44100},
    {11, 1000, 0, 1.0f, 3, 0},
    {4, 1000, 0, 0.7f, -6160, 44100},
    {1, 1000, 0, 0.7f, kNaNWithPayload, 44100},
};

TEST(BiQuadDesign, MatchesCookbookAndScipyReferences) {
    std::vector<uint8_t> in;
    for (const DesignCase& c : kDesignCases) {
        filter_test::Put(in, c.type);
        filter_test::Put(in, c.frequency);
        filter_test::Put(in, c.widthForm);
        filter_test::Put(in, c.width);
        filter_test::Put(in, c.gain);
        filter_test::Put(in, c.sampleRate);
    }
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(filter_test::RunFilterReference("biquad", in, out, error)) << error;
    const size_t count = std::size(kDesignCases);
    ASSERT_EQ(out.size(), count * 5 * sizeof(double));
    size_t pos = 0;
    const std::vector<double> expected = filter_test::Take<double>(out, pos, count * 5);

    for (size_t i = 0; i < count; ++i) {
        const DesignCase& c = kDesignCases[i];
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": type " << c.type << " f " << c.frequency << " form "
                     << c.widthForm << " width " << c.width << " gain " << c.gain << " rate "
                     << c.sampleRate);
        SectionPtr s = Make(c.type);
        ASSERT_NE(s, nullptr);
        Design(*s, c.type, c.frequency, c.widthForm, c.width, c.gain, c.sampleRate);
        const std::array<double, 5> got = Coefficients(*s);
        for (int j = 0; j < 5; ++j) {
            const double want = expected[i * 5 + j];
            if (want == 0.0) {
                // Exact zeros (flushed subnormals, identity) must be +0.
                EXPECT_EQ(std::bit_cast<uint64_t>(got[j]), std::bit_cast<uint64_t>(want)) << j;
            } else {
                EXPECT_NEAR(got[j], want, 1e-11 * std::fabs(want) + 1e-15) << "coefficient " << j;
            }
        }
    }
}

TEST(BiQuadSection, ClearMarkLeavesSectionUntouched) {
    SectionPtr s = Make(11);
    Design(*s, 11, 1000, 0, 1.0f, 6, 44100);
    const auto before = DesignBits(*s);
    s->setup.frequency = 5000;
    s->setup.gain = -12;
    s->sampleRate = 96000;
    s->Update();  // mark clear: nothing happens
    EXPECT_EQ(DesignBits(*s), before);
    s->changed = 1;
    s->Update();
    EXPECT_NE(DesignBits(*s), before);
    EXPECT_EQ(s->changed, 0);
}

TEST(BiQuadSection, KindsClassesAndDefaults) {
    // Type id -> the kind the section carries (pass-through carries 14).
    const int32_t kKinds[] = {14, 1, 1, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    const char* const kNames[] = {
        "FILTER__NULL",        "FILTER__LOWPASS",     "FILTER__LOWPASS_OCCLUSION",
        "FILTER__LOWPASS_BW",  "FILTER__HIGHPASS",    "FILTER__HIGHPASS_OCCLUSION",
        "FILTER__HIGHPASS_BW", "FILTER__BANDPASS",    "FILTER__BANDPASS_BW",
        "FILTER__BANDSTOP",    "FILTER__BANDSTOP_BW", "FILTER__PEAKEQ",
        "FILTER__LOWSHELF",    "FILTER__HIGHSHELF",   "FILTER__CUSTOM"};
    for (int32_t type = 0; type < 15; ++type) EXPECT_STREQ(FilterTypeName(type), kNames[type]);
    EXPECT_EQ(FilterTypeName(15), nullptr);
    EXPECT_EQ(FilterTypeName(-1), nullptr);

    for (int32_t type = 0; type < 14; ++type) {
        SCOPED_TRACE(type);
        SectionPtr s = Make(type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, kKinds[type]);
        EXPECT_EQ(BiQuadKindForType(type), kKinds[type]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.get()) % 16, 0u);
        EXPECT_EQ(s->changed, 1);
        EXPECT_EQ(s->setup.type, 0);
        EXPECT_EQ(s->setup.frequency, 0.0f);
        EXPECT_EQ(s->setup.widthForm, 3);
        EXPECT_EQ(s->setup.width, 0.000001f);
        EXPECT_EQ(s->setup.gain, 0.0f);
        EXPECT_EQ(s->sampleRate, 0.0);
        EXPECT_EQ(s->terms.A0, 0.0);
        EXPECT_EQ(s->terms.B2, 0.0);
        EXPECT_EQ(s->b0, type == 0 ? 1.0 : 0.0);
        EXPECT_EQ(s->b1, 0.0);
        EXPECT_EQ(s->f2, 0.0);
        EXPECT_EQ(s->s1, 0.0);
        EXPECT_EQ(s->s2, 0.0);
    }
    EXPECT_EQ(Make(14), nullptr);  // no section serves FILTER__CUSTOM
    EXPECT_EQ(Make(15), nullptr);
    EXPECT_EQ(Make(-1), nullptr);
    EXPECT_EQ(BiQuadKindForType(14), -1);

    // The pass-through stays the identity through any design.
    SectionPtr pass = Make(0);
    for (float f : {100.0f, 30000.0f}) {
        Design(*pass, 0, f, 0, 0.5f, 12, 44100);
        EXPECT_TRUE(IsPassThrough(*pass));
    }
}

TEST(BiQuadSection, NyquistCapAndWidthForms) {
    // Above the cap and exactly at it design alike; the set-up keeps its value.
    SectionPtr over = Make(1), at = Make(1);
    Design(*over, 1, 30000, 0, 0.7071f, 0, 44100);
    Design(*at, 1, 22046, 0, 0.7071f, 0, 44100);
    EXPECT_EQ(DesignBits(*over), DesignBits(*at));
    EXPECT_EQ(over->setup.frequency, 30000.0f);
    SectionPtr below = Make(1);
    Design(*below, 1, 22045, 0, 0.7071f, 0, 44100);
    EXPECT_NE(DesignBits(*below), DesignBits(*at));

    // Width form 3 (and any unknown form) designs as Q, for every kind.
    for (int32_t type = 1; type < 14; ++type) {
        for (int32_t form : {3, -7}) {
            SectionPtr q = Make(type), other = Make(type);
            Design(*q, type, 1500, 0, 1.3f, 4, 48000);
            Design(*other, type, 1500, form, 1.3f, 4, 48000);
            EXPECT_EQ(DesignBits(*q), DesignBits(*other)) << type << " form " << form;
        }
    }
}

TEST(BiQuadSection, PassBandGainLaws) {
    // Low-pass: unit gain at zero frequency at 0 dB, 10^0.3 at +6 dB.
    SectionPtr lp = Make(1);
    for (float gain : {0.0f, 6.0f}) {
        Design(*lp, 1, 2500, 0, 0.7071f, gain, 44100);
        const double dc = (lp->b0 + lp->b1 + lp->b2) / (1.0 - lp->f1 - lp->f2);
        EXPECT_NEAR(dc, gain == 0 ? 1.0 : std::pow(10.0, 0.3), 1e-12);
    }
    // Band-pass: the set-up gain at the centre, 10^(g/20) for Q and
    // bandwidth, 10^(g/40) in the slope form.
    SectionPtr bp = Make(7);
    const struct {
        int32_t form;
        float width;
        float gain;
        double want;
    } kCentre[] = {{0, 2.0f, 0, 1.0},
                   {0, 2.0f, 6, std::pow(10.0, 0.3)},
                   {1, 0.7f, 6, std::pow(10.0, 0.3)},
                   {2, 1.0f, 6, std::pow(10.0, 0.15)}};
    for (const auto& c : kCentre) {
        Design(*bp, 7, 3000, c.form, c.width, c.gain, 48000);
        EXPECT_NEAR(Magnitude(*bp, 2 * M_PI * 3000 / 48000), c.want, 1e-12) << c.form;
    }
    // Peaking and shelves at 0 dB pass the signal unchanged.
    for (int32_t type : {11, 12, 13}) {
        SectionPtr s = Make(type);
        Design(*s, type, 800, 0, 0.9f, 0, 44100);
        for (double w : {0.01, 0.3, 1.0, 2.5}) EXPECT_NEAR(Magnitude(*s, w), 1.0, 1e-13) << type;
    }
    // Butterworth band-stop: zero at the centre, unit at 0 and Nyquist.
    SectionPtr bs = Make(10);
    Design(*bs, 10, 1000, 1, 1.0f, 0, 48000);
    EXPECT_NEAR(Magnitude(*bs, 2 * M_PI * 1000 / 48000), 0.0, 1e-12);
    EXPECT_NEAR(Magnitude(*bs, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(Magnitude(*bs, M_PI), 1.0, 1e-12);
}

TEST(BiQuadSection, InvalidDesignsFallBackToPassThrough) {
    // A zero denominator (alpha = -1) from a design record of the caller's
    // own: the identity, with the design values kept as computed.
    for (int32_t type : {1, 4, 7, 9, 11}) {
        SectionPtr s = Make(type);
        SBiQuadDesign d{};
        d.frequency = 1000;
        d.sampleRate = 44100;
        d.a = 1.0;
        d.cosW0 = 0.5;
        d.alpha = -1.0;
        s->ComputeCoefficients(d);
        EXPECT_TRUE(IsPassThrough(*s)) << type;
        EXPECT_EQ(s->terms.A0, 0.0) << type;
        EXPECT_EQ(s->changed, 1) << type;  // ComputeCoefficients leaves the mark alone
    }
    // Sample rate 0, infinite gain, and a NaN gain whose payload is not the
    // default NaN's: never NaN coefficients.
    for (float gain : {3.0f, std::numeric_limits<float>::infinity(), kNaNWithPayload}) {
        const double rate = gain == 3.0f ? 0.0 : 44100.0;
        SectionPtr s = Make(11);
        Design(*s, 11, 1000, 0, 1.0f, gain, rate);
        EXPECT_TRUE(IsPassThrough(*s)) << gain;
    }
    // Butterworth band-pass with zero bandwidth (slope form): identity.
    SectionPtr bw = Make(8);
    Design(*bw, 8, 1000, 2, 1.0f, 0, 48000);
    EXPECT_TRUE(IsPassThrough(*bw));

    // Subnormal coefficients become +0 (never -0); the normal ones stay.
    SectionPtr hp = Make(4);
    Design(*hp, 4, 1000, 0, 0.7f, -6160, 44100);
    for (double c : {hp->b0, hp->b1, hp->b2}) EXPECT_EQ(std::bit_cast<uint64_t>(c), 0u);
    EXPECT_TRUE(std::isnormal(hp->f1));
    EXPECT_TRUE(std::isnormal(hp->f2));
}

TEST(BiQuadSection, CopyFromTakesSetupAndCoefficientsOnly) {
    SectionPtr src = Make(12), dst = Make(11);
    Design(*src, 12, 300, 2, 1.0f, 5, 48000);
    src->changed = 1;
    Design(*dst, 11, 2000, 0, 2.0f, -3, 44100);
    dst->s1 = 0.25;
    dst->s2 = -0.5;
    const SBiQuadTerms ownTerms = dst->terms;
    dst->CopyFrom(*src);
    EXPECT_EQ(dst->changed, 1);
    EXPECT_EQ(std::memcmp(&dst->setup, &src->setup, sizeof(SFilterSetup)), 0);
    EXPECT_EQ(dst->sampleRate, 48000.0);
    EXPECT_EQ(dst->kind, 12);
    EXPECT_EQ(Coefficients(*dst), Coefficients(*src));
    EXPECT_EQ(std::memcmp(&dst->terms, &ownTerms, sizeof(SBiQuadTerms)), 0);
    EXPECT_EQ(dst->s1, 0.25);
    EXPECT_EQ(dst->s2, -0.5);
    // Its next design is its own class's (a peaking design with the copied
    // kind's quarter gain law).
    dst->Update();
    SectionPtr peq = Make(11);
    Design(*peq, 12, 300, 2, 1.0f, 5, 48000);
    EXPECT_EQ(Coefficients(*dst), Coefficients(*peq));
}

TEST(BiQuadSection, TwoLaneLowPassRoundsTheDoubleDesign) {
    auto pair = std::make_unique<CSoftwareFilter_LowPassT<vfloat_x2_t>>();
    EXPECT_EQ(pair->kind, 1);
    EXPECT_EQ(pair->setup.widthForm, 3);
    EXPECT_EQ(pair->b0[0], 0.0f);
    EXPECT_EQ(pair->s2[1], 0.0f);
    SectionPtr single = Make(1);
    for (float f : {40.0f, 1000.0f, 15000.0f}) {
        pair->setup = {1, f, 0, 0.70710677f, 0};
        pair->sampleRate = 44100;
        pair->changed = 1;
        pair->Update();
        Design(*single, 1, f, 0, 0.70710677f, 0, 44100);
        EXPECT_EQ(std::memcmp(&pair->terms, &single->terms, sizeof(SBiQuadTerms)), 0);
        const vfloat_x2_t got[5] = {pair->b0, pair->b1, pair->b2, pair->f1, pair->f2};
        const std::array<double, 5> want = Coefficients(*single);
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(std::bit_cast<uint32_t>(got[j][0]), std::bit_cast<uint32_t>(got[j][1]));
            const float rounded = static_cast<float>(want[j]);
            EXPECT_LE(std::fabs(got[j][0] - rounded),
                      std::fabs(std::nextafter(rounded, 2.0f * rounded) - rounded))
                << f << " coefficient " << j;
        }
    }
}

// The single-precision sections of the 32-bit build's effects: each term
// times r = 1/A0 (in double) rounded to float; results that are subnormal in
// float become 0; a term beyond the float range falls back to the identity,
// which the double section of the same design does not. Expected values from
// Python fractions, rounded to binary64 and then to binary32.
TEST(BiQuadSection, SinglePrecisionSectionRoundsTermsTimesTheReciprocal) {
    SBiQuadDesign d{};
    d.a = 1.0;
    d.alpha = 0.1;
    d.cosW0 = 0.3;
    CSoftwareFilter_HighPassT<float> f;
    f.ComputeCoefficients(d);
    EXPECT_EQ(f.b0, 0x1.2e8ba2p-1f);
    EXPECT_EQ(f.b1, -0x1.2e8ba2p+0f);
    EXPECT_EQ(f.b2, 0x1.2e8ba2p-1f);
    EXPECT_EQ(f.f1, 0x1.1745d2p-1f);
    EXPECT_EQ(f.f2, -0x1.a2e8bap-1f);

    // Gain factor 1e-40: the numerator is normal in double, subnormal in float.
    d.a = 1e-40;
    f.ComputeCoefficients(d);
    CSoftwareFilter_HighPassT<double> wide;
    wide.ComputeCoefficients(d);
    EXPECT_NE(wide.b0, 0.0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f.b0), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(f.b1), 0u);
    EXPECT_EQ(f.f1, 0x1.1745d2p-1f);  // the denominator is untouched

    // Gain factor 1e39: finite in double, beyond float.
    d.a = 1e39;
    f.ComputeCoefficients(d);
    wide.ComputeCoefficients(d);
    EXPECT_TRUE(std::isfinite(wide.b0));
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.b1, 0.0f);
    EXPECT_EQ(f.b2, 0.0f);
    EXPECT_EQ(f.f1, 0.0f);
    EXPECT_EQ(f.f2, 0.0f);

    // A design at rate 0 is the identity, and the pass section is one.
    CSoftwareFilter_LowPassT<float> atZero;
    atZero.setup = {1, 1000.0f, 0, 0.7f, 0.0f};
    atZero.sampleRate = 0.0;
    atZero.Update();
    EXPECT_EQ(atZero.b0, 1.0f);
    EXPECT_EQ(atZero.f1, 0.0f);
    CSoftwareFilter_PassT<float> pass;
    EXPECT_EQ(pass.b0, 1.0f);
    EXPECT_EQ(pass.b1, 0.0f);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS::filter
