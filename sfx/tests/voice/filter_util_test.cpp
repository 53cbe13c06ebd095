// The filter-utility entries against Audio EQ Cookbook designs and scipy
// responses computed by filter_reference.py.
#include "voice/filter_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/builtins_table.h"
#include "kestrov/testing.h"
#include "sfx/library.h"
#include "voice/listener.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {
namespace {

struct Case {
    SFilterParams p;
    uint32_t rate;
    uint32_t stages;
};

// Writes one case as a single shell word, for example 11,4000,1,0.5,-12,44100,3. Nine significant
// digits are enough to carry a float through text unchanged, so the script computes from the same
// inputs as the code under test.
std::string CaseText(const Case& c) {
    char text[160];
    std::snprintf(text, sizeof(text), "%u,%.9g,%u,%.9g,%.9g,%u,%u", c.p.kind,
                  static_cast<double>(c.p.frequency), c.p.widthForm, static_cast<double>(c.p.width),
                  static_cast<double>(c.p.gain), c.rate, c.stages);
    return text;
}

// One line per case from the reference script: 5 coefficients, 5 responses.
std::vector<std::vector<double>> Reference(const std::vector<Case>& cases) {
    // One run of the script serves the whole list, with one argument per case. Its error output is
    // discarded, so a failure shows up as missing rows, which the caller checks.
    std::string command =
        "/usr/bin/python3 " +
        kestrov::testing::ShellWord(std::string(SFX_VOICE_TEST_DIR) + "/filter_reference.py");
    for (const Case& c : cases) command += " " + CaseText(c);
    command += " 2>/dev/null";
    std::vector<std::vector<double>> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return rows;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream in(line);
        std::vector<double> row;
        // Words are parsed with strtod because it accepts "nan", which stream extraction into a
        // double does not; the response check depends on seeing it.
        std::string word;
        while (in >> word) row.push_back(std::strtod(word.c_str(), nullptr));
        rows.push_back(row);
    }
    pclose(pipe);
    return rows;
}

const float kFreqs[5] = {20.0f, 100.0f, 1000.0f, 5000.0f, 15000.0f};

TEST(FilterUtil, CoefficientsAndResponsesAgainstCookbook) {
    // Two rows worked out: 30000 Hz at a rate of 44100 is held at 22050 - 20 = 22030 Hz, and a
    // gain of -6200 dB is a factor of 10^-310, below the smallest normal double of about 2.2e-308.
    const std::vector<Case> cases = {
        {{1, 1000.0f, 0, 0.7071f, 0.0f}, 44100, 1},
        {{2, 1000.0f, 0, 0.7071f, 0.0f}, 44100, 1},  // the same design as kind 1
        {{1, 2000.0f, 0, 0.7f, -6.0f}, 48000, 1},    // gain scales the numerator
        {{1, 30000.0f, 0, 0.7f, 0.0f}, 44100, 1},    // held at rate / 2 - 20
        {{1, 800.0f, 0, 0.0f, 0.0f}, 44100, 1},      // width raised to 1e-6
        {{4, 300.0f, 3, 0.5f, 3.0f}, 44100, 1},
        {{5, 300.0f, 1, 1.5f, 0.0f}, 96000, 1},
        {{7, 2500.0f, 1, 2.0f, 0.0f}, 48000, 1},
        {{9, 50.0f, 0, 4.0f, 0.0f}, 44100, 1},
        {{11, 1000.0f, 0, 1.0f, 6.0f}, 48000, 2},
        {{11, 4000.0f, 1, 0.5f, -12.0f}, 44100, 3},
        {{12, 200.0f, 2, 1.0f, 9.0f}, 44100, 1},
        {{12, 200.0f, 0, 0.7f, -9.0f}, 48000, 1},
        {{13, 6000.0f, 2, 0.5f, 4.0f}, 48000, 1},
        {{13, 6000.0f, 1, 1.0f, -4.0f}, 44100, 2},
        {{1, 30000.0f, 0, 0.7f, -6200.0f}, 44100, 1},  // subnormal numerator: flushed
        {{1, 1000.0f, 0, 0.7f, 0.0f}, 0, 1},           // no rate: identity
    };
    const auto ref = Reference(cases);
    // Stops here on a short reply, since the loop indexes the reference rows by case number.
    ASSERT_EQ(ref.size(), cases.size()) << "reference script failed";
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // Five coefficients come first and five responses after them, hence the offset of 5
        // further down.
        ASSERT_EQ(ref[k].size(), 10u);
        double coeffs[5] = {};
        SFilterCoefficients block{coeffs, 5};
        ASSERT_EQ(GetFilterCoefficients(&c.p, c.rate, &block), 0u) << CaseText(c);
        // The tolerance is absolute up to a magnitude of 1 and relative above it.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(coeffs[i], ref[k][i], 1e-9 * std::max(1.0, std::fabs(ref[k][i])))
                << CaseText(c) << " coefficient " << i;
        // Without a rate just the coefficients are compared.
        if (c.rate == 0) continue;
        float freqs[5], out[5] = {};
        // The array descriptor takes a pointer to writable floats, so the constant table is copied
        // first.
        std::copy(kFreqs, kFreqs + 5, freqs);
        SFloatArray f{freqs, 5}, r{out, 5};
        // The stage count enters here alone; the coefficients above describe one stage whatever
        // the count.
        const SFilterResponseRequest request{0, &c.p, c.stages};
        ASSERT_EQ(FilterFrequencyResponse(&r, &request, c.rate, &f, 0), 0u);
        for (int i = 0; i < 5; ++i) {
            // A NaN from the reference marks a point with no value to compare.
            if (std::isnan(ref[k][5 + i])) continue;
            // The relative part matters for very deep attenuation: at -6000 dB the allowance is
            // 0.002 + 0.06 = 0.062 dB.
            EXPECT_NEAR(out[i], ref[k][5 + i], 2e-3 + 1e-5 * std::fabs(ref[k][5 + i]))
                << CaseText(c) << " response " << i;
        }
    }
}

TEST(FilterUtil, EntriesAndEdges) {
    SFilterParams s{11, 0.0f, 0, 0.0f, 5.0f};
    // The frequency is the geometric mean, sqrt(100 * 400) = 200, and the width is log2(400 / 100)
    // = 2, stored with width form 1. Kind and gain must come through unchanged.
    EXPECT_EQ(FilterSetupFromFrequencyRange(&s, 100, 400), 0u);
    EXPECT_FLOAT_EQ(s.frequency, 200.0f);
    EXPECT_EQ(s.widthForm, 1u);
    EXPECT_NEAR(s.width, 2.0, 1e-5);
    EXPECT_EQ(s.kind, 11u);
    EXPECT_EQ(s.gain, 5.0f);
    // Keeps a copy to show that a refused range, whether empty or reversed, leaves the setup as it
    // was.
    SFilterParams before = s;
    EXPECT_EQ(FilterSetupFromFrequencyRange(&s, 400, 400), 3u);
    EXPECT_EQ(FilterSetupFromFrequencyRange(&s, 400, 100), 3u);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof(s)), 0);
    EXPECT_EQ(FilterSetupFromFrequencyRange(nullptr, 1, 2), 3u);
    // A lower edge of zero is accepted: the mean becomes 0 and the ratio, and so the width,
    // infinite.
    EXPECT_EQ(FilterSetupFromFrequencyRange(&s, 0, 400), 0u);
    EXPECT_EQ(s.frequency, 0.0f);
    EXPECT_TRUE(std::isinf(s.width));

    // The nines make it visible that kind 0 really writes five zeros. A block with room for four
    // is refused with 3.
    double c[5] = {9, 9, 9, 9, 9};
    SFilterCoefficients four{c, 4}, five{c, 5};
    const SFilterParams lp{1, 1000.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(GetFilterCoefficients(&lp, 44100, &four), 3u);
    const SFilterParams none{0, 1000.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(GetFilterCoefficients(&none, 44100, &five), 0u);
    for (double v : c) EXPECT_EQ(v, 0.0);
    const SFilterParams custom{14, 1000.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(GetFilterCoefficients(&custom, 44100, &five), 2u);

    // Ten frequencies are paired with eight outputs, so the call has to accept arrays of different
    // lengths.
    float freqs[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    float out[8];
    std::fill(out, out + 8, 7.0f);
    SFloatArray f{freqs, 10}, r{out, 8};
    SFilterResponseRequest req{0, &none, 1};
    // The last argument chooses between adding to the curve and replacing it. Kind 0 contributes
    // nothing, so adding leaves the sevens in place, while replacing sets the outputs to 0.
    EXPECT_EQ(FilterFrequencyResponse(&r, &req, 44100, &f, 1), 0u);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(FilterFrequencyResponse(&r, &req, 44100, &f, 0), 0u);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    req.params = &custom;
    EXPECT_EQ(FilterFrequencyResponse(&r, &req, 44100, &f, 0), 2u);
    req.params = nullptr;
    EXPECT_EQ(FilterFrequencyResponse(&r, &req, 44100, &f, 0), 3u);

    // Two bands drawn into one curve add up in dB.
    const SFilterParams peak1{11, 200.0f, 0, 1.0f, 6.0f};
    const SFilterParams peak2{11, 800.0f, 0, 1.0f, -3.0f};
    float a[8], b[8], sum[8];
    SFloatArray ra{a, 8}, rb{b, 8}, rs{sum, 8};
    SFilterResponseRequest q1{0, &peak1, 1}, q2{0, &peak2, 1};
    FilterFrequencyResponse(&ra, &q1, 44100, &f, 0);
    FilterFrequencyResponse(&rb, &q2, 44100, &f, 0);
    // The first band has to replace, because the array is still uninitialised; the second then
    // adds to it.
    FilterFrequencyResponse(&rs, &q1, 44100, &f, 0);
    FilterFrequencyResponse(&rs, &q2, 44100, &f, 1);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(sum[i], a[i] + b[i], 1e-4);
    // Index 1 is 200 Hz, the centre of the first band, where the full 6 dB is reached.
    EXPECT_NEAR(a[1], 6.0, 1e-3);

    // The two-section model: the low-pass section's level at DC is t.
    const float model[2] = {1000.0f, 6.0f};
    float dc_freq[1] = {0.0f}, dc[1];
    SFloatArray fd{dc_freq, 1}, rd{dc, 1};
    SFilterResponseRequest mq{1, model, 1};
    EXPECT_EQ(FilterFrequencyResponse(&rd, &mq, 44100, &fd, 0), 0u);
    EXPECT_NEAR(dc[0], 0.5 * (-(5.0 / 6.0) * 6.0 - 3.0), 1e-4);  // half of 20 log10 t

    struct Active {
        SFilterParams p;
        bool active;
    };
    // Kind 11 with no gain counts as inactive, as do kind 1 with no width and kind 4 at 0 Hz. Kind
    // 1 needs no gain to be active. Kind 14 is active although the coefficient call above answers
    // 2 for it.
    const Active table[] = {
        {{11, 1000, 0, 1, 0}, false}, {{1, 1000, 0, 0.7f, 0}, true}, {{0, 1000, 0, 1, 3}, false},
        {{1, 1000, 0, 0, 0}, false},  {{12, 100, 0, 1, 2}, true},    {{14, 100, 0, 1, 0}, true},
        {{4, 0, 0, 1, 0}, false},
    };
    for (const Active& t : table) EXPECT_EQ(FilterIsActive(&t.p), t.active) << t.p.kind;
    EXPECT_FALSE(FilterIsActive(nullptr));
}

// The exported entries reach these bodies through the builtins table.
TEST(FilterUtil, BuiltinsWiring) {
    SEngineBuiltins& b = Builtins();
    // The table is shared by the whole process, so it is copied here and put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early and so cannot skip the
    // restore.
    const SEngineBuiltins saved = b;
    b.filter_setup_from_range = &FilterSetupFromFrequencyRange;
    b.get_filter = &GetFilterCoefficients;
    b.filter_frequency_response = &FilterFrequencyResponse;
    b.is_filter_active = &FilterIsActive;
    // The listener and positional entries are assigned but not called; the assignments make the
    // compiler check that the signatures agree.
    b.create_listener = &CreateListener;
    b.destroy_listener = &DestroyListener;
    b.set_listener_distance_scale = &SetListenerDistanceScale;
    b.init_positional_defaults = &InitPositionalDefaults;
    // Starts with zero frequency and width, so being active afterwards depends on the range call
    // having filled in both.
    SFilterParams s{1, 0, 0, 0, 0};
    EXPECT_EQ(IUtil::GetFilterSetupFromFrequencyRange(&s, 100, 400), 0u);
    EXPECT_FLOAT_EQ(s.frequency, 200.0f);
    EXPECT_TRUE(IUtil::IsFilterActive(&s));
    double c[5];
    SFilterCoefficients block{c, 5};
    EXPECT_EQ(IUtil::GetFilter(&s, 44100, &block), 0u);
    b = saved;
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
