// Unit-step mix kernels of every sample family against an exact-arithmetic
// reference (unit_reference.py), plus the cross-family identity and the
// fixed values of full-scale conversion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/processor_features.h"
#include "kernels/mix_kernels.h"
#include "kernels/mix_select.h"
#include "kernels/unit_kernel_sets.h"
#include "kernels_test_util.h"
#include "kestrov/testing.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using kernels_test::MixRig;

struct FamilyInfo {
    const char* name;
    int32_t kind;
    uint16_t bits;
};
constexpr FamilyInfo kFamilies[] = {
    {"int16", kSampleKindSigned, 16}, {"int24", kSampleKindSigned, 24},
    {"int32", kSampleKindSigned, 32}, {"float", kSampleKindFloat, 32},
    {"double", kSampleKindFloat, 64},
};

std::string Hex(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// One randomly drawn case and the rig that runs it.
struct Case {
    int family;
    uint32_t mode;
    uint32_t S, B;
    int32_t F, pos, A;
    std::vector<int64_t> ints;  // integer families
    std::vector<double> reals;  // float (widened) and double families
    std::vector<double> gains, matrix, bus;
    std::vector<double> filters;  // 7 per channel
};

Case Draw(std::mt19937_64& rng, int family, uint32_t mode, uint32_t S, uint32_t B) {
    Case c{family, mode, S, B, 0, 0, 0, {}, {}, {}, {}, {}, {}};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    c.F = 4 * static_cast<int32_t>(2 + rng() % 12);
    switch (rng() % 5) {  // frame accounting edges and random runs
        case 0:
            c.pos = 0;
            c.A = c.F;
            break;  // exactly fills
        case 1:
            c.pos = c.F;
            c.A = 5;
            break;  // bus already full
        case 2:
            c.pos = static_cast<int32_t>(rng() % c.F);
            c.A = 0;
            break;  // empty block
        default:
            c.pos = static_cast<int32_t>(rng() % c.F);
            c.A = static_cast<int32_t>(rng() % (c.F + 8));
    }
    const size_t samples = static_cast<size_t>(c.A) * S;
    for (size_t i = 0; i < samples; ++i) {
        switch (family) {
            case 0:
                c.ints.push_back(static_cast<int16_t>(rng()));
                break;
            case 1:
                c.ints.push_back(static_cast<int32_t>(rng() % 16777216) - 8388608);
                break;
            case 2:
                c.ints.push_back(static_cast<int32_t>(rng()));
                break;
            case 3:
                c.reals.push_back(static_cast<float>(unit(rng) * 1.5));
                break;
            default:
                c.reals.push_back(unit(rng) * 1.5);
                break;
        }
    }
    // Full-scale corners now and then.
    if (samples > 0 && family < 3)
        c.ints[0] = family == 0 ? -32768 : family == 1 ? -8388608 : INT32_MIN;
    for (uint32_t s = 0; s < S; ++s) c.gains.push_back(unit(rng) * 2.0);
    for (uint32_t i = 0; i < B * S; ++i) c.matrix.push_back(i % 5 == 3 ? 0.0 : unit(rng));
    const uint32_t channels = std::max(S, B);
    for (uint32_t i = 0; i < channels * static_cast<uint32_t>(c.F); ++i) c.bus.push_back(unit(rng));
    for (uint32_t s = 0; s < S; ++s) {
        // A stable low-pass-like section with some state.
        const double f[7] = {0.2 + 0.1 * unit(rng), 0.4 * unit(rng),        0.2 * unit(rng),
                             1.1 + 0.3 * unit(rng), -0.5 + 0.1 * unit(rng), 0.01 * unit(rng),
                             0.01 * unit(rng)};
        c.filters.insert(c.filters.end(), f, f + 7);
    }
    // The records hold these in the bus type: the case carries what they hold.
    for (auto* values : {&c.gains, &c.matrix, &c.bus, &c.filters})
        for (double& v : *values) v = static_cast<bus_sample_t>(v);
    return c;
}

void WriteCase(std::ostream& out, const Case& c) {
    out << "case " << kFamilies[c.family].name << ' ' << c.mode << ' ' << c.S << ' ' << c.B << ' '
        << c.F << ' ' << c.pos << ' ' << c.A << "\nsamples";
    for (int64_t v : c.ints) out << ' ' << v;
    for (double v : c.reals) out << ' ' << Hex(v);
    out << "\ngains";
    for (double v : c.gains) out << ' ' << Hex(v);
    out << "\nmatrix";
    for (double v : c.matrix) out << ' ' << Hex(v);
    out << '\n';
    if (c.mode & kMixModeFilter) {
        for (uint32_t s = 0; s < c.S; ++s) {
            out << "filter";
            for (int i = 0; i < 7; ++i) out << ' ' << Hex(c.filters[s * 7 + i]);
            out << '\n';
        }
    }
    const uint32_t channels = std::max(c.S, c.B);
    for (uint32_t b = 0; b < channels; ++b) {
        out << "bus";
        for (int32_t i = 0; i < c.F; ++i) out << ' ' << Hex(c.bus[b * c.F + i]);
        out << '\n';
    }
    out << "end\n";
}

// Source bytes of a case in the family's layout; packed 24-bit data starts at
// an odd address to show that no alignment is needed.
std::vector<uint8_t> SourceBytes(const Case& c, size_t& offset) {
    std::vector<uint8_t> bytes(1);
    offset = c.family == 1 ? 1 : 0;
    if (offset == 0) bytes.clear();
    for (size_t i = 0; i < c.ints.size() || i < c.reals.size(); ++i) {
        switch (c.family) {
            case 0:
                kernels_test::PutLE(bytes, static_cast<uint64_t>(c.ints[i]), 2);
                break;
            case 1:
                kernels_test::PutLE(bytes, static_cast<uint64_t>(c.ints[i]), 3);
                break;
            case 2:
                kernels_test::PutLE(bytes, static_cast<uint64_t>(c.ints[i]), 4);
                break;
            case 3:
                kernels_test::PutLE(bytes, std::bit_cast<uint32_t>(static_cast<float>(c.reals[i])),
                                    4);
                break;
            default:
                kernels_test::PutLE(bytes, std::bit_cast<uint64_t>(c.reals[i]), 8);
                break;
        }
    }
    bytes.push_back(0xEE);  // never read: guards the end
    return bytes;
}

struct Outcome {
    int32_t result, position, consumed, left;
    std::vector<std::vector<double>> bus;
    std::vector<double> state;  // s1, s2 per filtered channel
};

// Runs a case through the selector, or straight through `kernel` when given.
Outcome RunCase(const Case& c, MixKernelFn kernel = nullptr) {
    MixRig rig(kFamilies[c.family].kind, kFamilies[c.family].bits, c.S, c.B, c.F);
    const uint32_t channels = std::max(c.S, c.B);
    for (uint32_t b = 0; b < channels; ++b) std::copy_n(&c.bus[b * c.F], c.F, rig.Bus(b));
    rig.SetMode(c.mode, c.gains, c.matrix,
                c.mode & kMixModeFilter ? c.filters : std::vector<double>{});
    size_t offset;
    std::vector<uint8_t> bytes = SourceBytes(c, offset);
    rig.block.data = bytes.data() + offset;
    rig.block.frames = c.A;
    int32_t position = c.pos;
    Outcome o;
    o.result = kernel != nullptr ? kernel(&rig.render, &rig.params, &rig.block, &position)
                                 : SelectMixKernel(&rig.render, &rig.params, &rig.block, &position);
    o.position = position;
    o.consumed = rig.block.framesConsumed;
    o.left = rig.block.framesLeft;
    for (uint32_t b = 0; b < channels; ++b) o.bus.emplace_back(rig.Bus(b), rig.Bus(b) + c.F);
    if (c.mode & kMixModeFilter) {
        for (uint32_t s = 0; s < c.S; ++s) {
            o.state.push_back(rig.filters[s]->s1);
            o.state.push_back(rig.filters[s]->s2);
        }
    }
    return o;
}

// Bit equality, so that -0.0 and 0.0 (and the last ulp) count.
void ExpectSame(double expected, double actual, const std::string& where) {
    EXPECT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(actual))
        << where << ": expected " << Hex(expected) << " got " << Hex(actual);
}

// The reference's precision: every step rounds to the build's bus type.
const char* const kReferencePrecision = ByBuild("binary64", "binary32");

// Bit identity with a model that rounds every step to the build's bus type
// (a double, or a float reached directly from the exact value).
TEST(UnitKernels, EveryFamilyModeAndChannelCaseMatchesExactReference) {
    kernels_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937_64 rng(0x5eed0001);
    // (S, B): direct modes need B >= S; matrix modes take any pair.
    const uint32_t kDirectPairs[][2] = {{1, 1}, {2, 2}, {1, 2}, {6, 6}, {8, 8}, {3, 5}};
    const uint32_t kMatrixPairs[][2] = {{2, 2}, {1, 2}, {6, 2}, {8, 8}, {1, 6}, {7, 3}};
    std::vector<Case> cases;
    for (int family = 0; family < 5; ++family) {
        for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
            const auto& pairs = (mode & kMixModeMatrix) ? kMatrixPairs : kDirectPairs;
            for (const auto& p : pairs) {
                for (int rep = 0; rep < 2; ++rep)
                    cases.push_back(Draw(rng, family, mode, p[0], p[1]));
            }
        }
    }
    const std::string in = dir.path() + "/cases.txt", out = dir.path() + "/expected.txt";
    {
        std::ofstream f(in);
        for (const Case& c : cases) WriteCase(f, c);
    }
    ASSERT_TRUE(kernels_test::RunPython(std::string(SFX_KERNELS_TEST_DIR) + "/unit_reference.py",
                                        in, out, kReferencePrecision));
    // Through the selector (the active set), then each instruction-set
    // variant directly.
    std::vector<const unit::UnitKernelTable*> sets = {nullptr, &unit::PortableUnitKernels()};
    if (unit::FmaUnitKernels() != nullptr) sets.push_back(unit::FmaUnitKernels());
    for (const unit::UnitKernelTable* set : sets) {
        std::ifstream expected(out);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const Outcome o = RunCase(c, set != nullptr ? (*set)[c.family][c.mode] : nullptr);
            std::ostringstream label;
            label << "case " << i << " " << kFamilies[c.family].name << " mode " << c.mode << " S "
                  << c.S << " B " << c.B << " F " << c.F << " pos " << c.pos << " A " << c.A;
            std::string tag;
            int32_t r, p, n, l;
            expected >> tag >> r >> p >> n >> l;
            ASSERT_EQ(tag, "result");
            EXPECT_EQ(r, o.result) << label.str();
            EXPECT_EQ(p, o.position) << label.str();
            EXPECT_EQ(n, o.consumed) << label.str();
            EXPECT_EQ(l, o.left) << label.str();
            for (const auto& row : o.bus) {
                expected >> tag;
                ASSERT_EQ(tag, "bus");
                for (int32_t f = 0; f < c.F; ++f) {
                    std::string h;
                    expected >> h;
                    ExpectSame(std::strtod(h.c_str(), nullptr), row[f],
                               label.str() + " frame " + std::to_string(f));
                }
            }
            for (size_t s = 0; s < o.state.size(); s += 2) {
                std::string h1, h2;
                expected >> tag >> h1 >> h2;
                ASSERT_EQ(tag, "filter");
                ExpectSame(std::strtod(h1.c_str(), nullptr), o.state[s], label.str() + " s1");
                ExpectSame(std::strtod(h2.c_str(), nullptr), o.state[s + 1], label.str() + " s2");
            }
            expected >> tag;
            ASSERT_EQ(tag, "end");
            if (HasFailure()) return;  // one case's report is enough
        }
    }
}

// The same signal in every family (16-bit v, packed 24-bit 256 v, 32-bit
// 65536 v, float and double v / 32768) gives bit-identical buses and filter
// state in every mode, for stereo, mono and five-channel sources; a mono
// packed 24-bit source with a filter is the one exception (its fused first
// filter state). The 32-bit build reads a 32-bit sample's top 24 bits only,
// so there any low byte under 65536 v gives the same buses too.
TEST(UnitKernels, EquivalentSamplesOfEveryFamilyGiveIdenticalBuses) {
    std::mt19937_64 rng(0x5eed0002);
    const uint32_t kSources[] = {2, 1, 5};
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        for (const uint32_t S : kSources) {
            const uint32_t B = (mode & kMixModeMatrix) ? 3 : std::max(S, 2u);
            Case base = Draw(rng, 0, mode, S, B);
            base.pos = 3;
            base.A = 13;
            base.F = 16;
            base.bus.assign(std::max(S, B) * base.F, 0.25);
            base.ints.clear();
            for (int i = 0; i < base.A * static_cast<int>(S); ++i)
                base.ints.push_back(static_cast<int16_t>(rng()));
            base.ints[0] = -32768;
            base.ints[1] = 32767;
            std::vector<Outcome> outcomes;
            for (int family = 0; family < 5; ++family) {
                Case c = base;
                c.family = family;
                c.ints.clear();
                c.reals.clear();
                for (int64_t v : base.ints) {
                    if (family == 0) c.ints.push_back(v);
                    if (family == 1) c.ints.push_back(v * 256);
                    if (family == 2)
                        c.ints.push_back(v * 65536 +
                                         (kWideBuild ? 0 : static_cast<int64_t>(rng() & 0xFF)));
                    if (family >= 3) c.reals.push_back(static_cast<double>(v) / 32768.0);
                }
                outcomes.push_back(RunCase(c));
            }
            for (int family = 1; family < 5; ++family) {
                if (family == 1 && S == 1 && (mode & kMixModeFilter)) continue;
                for (size_t b = 0; b < outcomes[0].bus.size(); ++b) {
                    for (int32_t f = 0; f < base.F; ++f) {
                        ExpectSame(outcomes[0].bus[b][f], outcomes[family].bus[b][f],
                                   std::string(kFamilies[family].name) + " mode " +
                                       std::to_string(mode) + " S " + std::to_string(S));
                    }
                }
                EXPECT_EQ(outcomes[0].state, outcomes[family].state);
                EXPECT_EQ(outcomes[0].result, outcomes[family].result);
                EXPECT_EQ(outcomes[0].consumed, outcomes[family].consumed);
            }
        }
    }
}

// Fixed values: full-scale conversion (the 32-bit build keeps a 32-bit
// sample's top 24 bits, and rounds a double source to its nearest float,
// ties to even), the fused mode-0 step, the gain fused in mode 1 but rounded
// before the filter in mode 3, and the matrix nesting. The rounded values
// are the exact rationals rounded once to each format (exact_binary.py):
// mode 1, gain 0.1, sample 10, bus -1: fma gives 10 x (nearest 0.1) - 1,
// 2^-54 in double and 2^-26 in float, where rounding the product first
// gives 0; packed 24 mode 1, gain 0.3, sample -2^23, bus 0.5: 0.5 - g
// exactly, g being 0.3 in the bus type (0x1.999998p-3 in float).
TEST(UnitKernels, FixedValuesOfConversionAndRounding) {
    struct Row {
        int family;
        uint32_t mode;
        std::vector<int64_t> ints;
        std::vector<double> reals;
        double gain, busBefore, expected64, expected32;
    };
    const double kPointThreeOff = 0.5 - static_cast<double>(static_cast<float>(0.3));
    const Row rows[] = {
        {0, 0, {-32768}, {}, 1.0, 0.0, -1.0, -1.0},
        {0, 0, {32767}, {}, 1.0, 0.0, 0.999969482421875, 0.999969482421875},
        {0, 0, {1}, {}, 1.0, 1.0, 1.000030517578125, 1.000030517578125},
        {1, 0, {-8388608}, {}, 1.0, 0.0, -1.0, -1.0},
        {1, 0, {8388607}, {}, 1.0, 0.0, 0.99999988079071044921875, 0.99999988079071044921875},
        {1, 0, {-1}, {}, 1.0, 0.0, -0x1p-23, -0x1p-23},
        {1, 1, {-8388608}, {}, 0.3, 0.5, 0.5 - 0.3, kPointThreeOff},  // -g, one rounding
        {2, 0, {INT32_MIN}, {}, 1.0, 0.0, -1.0, -1.0},
        {2, 0, {INT32_MAX}, {}, 1.0, 0.0, 1.0 - 0x1p-31, 1.0 - 0x1p-23},
        {2, 0, {-1}, {}, 1.0, 0.0, -0x1p-31, -0x1p-23},  // s >> 8 rounds toward -inf
        {2, 0, {255}, {}, 1.0, 0.0, 255 * 0x1p-31, 0.0},
        {2, 0, {0x7FFFFF80}, {}, 1.0, 0.0, 0x7FFFFF80 * 0x1p-31, 1.0 - 0x1p-23},
        {3, 0, {}, {-0.0}, 1.0, 0.0, 0.0, 0.0},  // -0 arrives as +0 on a cleared bus
        {4, 0, {}, {1.0 + 0x1p-24}, 1.0, 0.0, 1.0 + 0x1p-24, 1.0},  // a tie: to even
        {4, 0, {}, {1.0 + 3 * 0x1p-24}, 1.0, 0.0, 1.0 + 3 * 0x1p-24, 1.0 + 0x1p-22},
        {4, 0, {}, {0x1p-150}, 1.0, 0.0, 0x1p-150, 0.0},  // half the least float: to even
        {4, 1, {}, {10.0}, 0.1, -1.0, 0x1p-54, 0x1p-26},  // fused: 0.1 x 10 - 1 rounded once
        {4, 3, {}, {10.0}, 0.1, -1.0, 0.0, 0.0},          // rounded product, pass-through filter
    };
    for (const Row& row : rows) {
        Case c{row.family,
               row.mode,
               1,
               1,
               4,
               0,
               1,
               row.ints,
               row.reals,
               {static_cast<bus_sample_t>(row.gain)},
               {1.0},
               {row.busBefore, 0.0, 0.0, 0.0},
               {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
        const Outcome o = RunCase(c);
        ExpectSame(ByBuild(row.expected64, row.expected32), o.bus[0][0],
                   std::string(kFamilies[row.family].name) + " mode " + std::to_string(row.mode));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.position, 1);
    }
    // Two source channels into one bus sample: fma(M1, y1, fma(M0, y0, old))
    // with M0 half an ulp of 1 and M1 a whole one; the other nesting rounds
    // the tie the other way.
    constexpr int kDigits = std::numeric_limits<bus_sample_t>::digits;
    const double m0 = std::ldexp(1.0, -kDigits), m1 = std::ldexp(1.0, 1 - kDigits);
    Case c{4,          kMixModeMatrix,
           2,          1,
           4,          0,
           1,          {},
           {1.0, 1.0}, {1.0, 1.0},
           {m0, m1},   {1.0, 0, 0, 0, 0, 0, 0, 0},
           {}};  // two bus buffers: one per source channel
    const Outcome o = RunCase(c);
    ExpectSame(1.0 + m1, o.bus[0][0], "nesting");
    const bus_sample_t one = 1, bm0 = static_cast<bus_sample_t>(m0),
                       bm1 = static_cast<bus_sample_t>(m1);
    ExpectSame(std::fma(bm0, one, std::fma(bm1, one, one)), 1.0 + 2 * m1, "other nesting");
}

// In the 32-bit build a double source is its nearest float before anything
// else: every mode mixes it exactly as the float family mixes that float
// (ties included, rounded to even). The 64-bit build keeps the double.
TEST(UnitKernels, DoubleSourceMixesAsItsNearestFloat) {
    if constexpr (kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build mixes the double itself";
    std::mt19937_64 rng(0x5eed0005);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        for (const uint32_t S : {1u, 2u, 6u}) {
            const uint32_t B = (mode & kMixModeMatrix) ? 2 : S;
            Case d = Draw(rng, 4, mode, S, B);
            d.pos = 1;
            d.F = 16;
            d.A = 12;
            d.bus.assign(std::max(S, B) * d.F, 0.0);
            d.reals.clear();
            for (int i = 0; i < d.A * static_cast<int>(S); ++i) {
                const float f = static_cast<float>(unit(rng));
                // Half-way points between neighbouring floats, and points off them.
                const float g = std::nextafter(f, 2.0f);
                d.reals.push_back(i % 3 == 0   ? f
                                  : i % 3 == 1 ? (static_cast<double>(f) + g) / 2
                                               : f + (static_cast<double>(g) - f) * 0.3);
            }
            Case f = d;
            f.family = 3;
            for (double& v : f.reals) v = static_cast<float>(v);
            const Outcome od = RunCase(d), of = RunCase(f);
            for (size_t b = 0; b < od.bus.size(); ++b)
                for (int32_t k = 0; k < d.F; ++k)
                    ExpectSame(of.bus[b][k], od.bus[b][k], "mode " + std::to_string(mode));
            EXPECT_EQ(of.state, od.state);
        }
    }
}

// A one-channel packed 24-bit source forms its first filter state as
// fma(c1, y, fma(b1, u, s2)); every other source as fma(c1, y, b1 u) + s2.
// With u = 1 - 2^-23 (the largest packed sample, or a 32-bit one's top 24
// bits), b1 = 1 + 2^-e and s2 = -(b1 u rounded), the fused state keeps the
// dropped -2^-(23 + e) and the unfused one cancels to +0. e = 40 in double
// and 12 in float, so b1 u loses exactly that term to its rounding.
TEST(UnitKernels, MonoPackedSourceFusesItsFirstFilterStateAtTheUnitStep) {
    const int e = ByBuild(40, 12);
    const double u = 1.0 - 0x1p-23, b1 = 1.0 + std::ldexp(1.0, -e);
    const double rounded = u + std::ldexp(1.0, -e);  // b1 u without its last term
    ASSERT_EQ(static_cast<double>(static_cast<bus_sample_t>(b1) * static_cast<bus_sample_t>(u)),
              rounded);
    const double dropped = -std::ldexp(1.0, -23 - e);
    struct Row {
        int family;
        uint32_t S;
        int64_t sample;
        double s1;
    };
    const Row rows[] = {
        {1, 1, 0x7FFFFF, dropped},
        {1, 2, 0x7FFFFF, 0.0},
        {2, 1, 0x7FFFFFFF, 0.0},  // 2^31 - 1: u only in the 32-bit build
    };
    for (const Row& row : rows) {
        if (kWideBuild && row.family == 2) continue;  // its sample is not u there
        for (const uint32_t mode : {2u, 3u, 6u, 7u}) {
            Case c{row.family, mode, row.S, row.S, 4, 0, 1, {}, {}, {}, {}, {}, {}};
            c.ints.assign(row.S, row.sample);
            c.gains.assign(row.S, 1.0);
            c.matrix.assign(row.S * row.S, 1.0);
            c.bus.assign(row.S * 4, 0.0);
            for (uint32_t s = 0; s < row.S; ++s)
                c.filters.insert(c.filters.end(), {0.0, b1, 0.0, 0.5, 0.0, 0.0, -rounded});
            const Outcome o = RunCase(c);
            for (uint32_t s = 0; s < row.S; ++s) {
                const std::string where = std::string(kFamilies[row.family].name) + " S " +
                                          std::to_string(row.S) + " mode " + std::to_string(mode);
                ExpectSame(row.s1, o.state[2 * s], where + " s1");
                ExpectSame(0.0, o.state[2 * s + 1], where + " s2");
            }
        }
    }
}

// Direct routing writes bus channel s for every source channel s and leaves
// the wider bus channels alone (a mono DoP sound on a stereo bus).
TEST(UnitKernels, DirectRoutingLeavesExtraBusChannelsUntouched) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
        std::mt19937_64 rng(0x5eed0003 + mode);
        Case c = Draw(rng, 0, mode, 1, 2);
        c.pos = 0;
        c.A = 3;
        c.ints.assign(3, 1000);
        const Outcome o = RunCase(c);
        for (int32_t f = 0; f < c.F; ++f) {
            // As the bus holds it.
            const bus_sample_t before = static_cast<bus_sample_t>(c.bus[c.F + f]);
            ExpectSame(before, o.bus[1][f], "bus channel 1");
        }
        EXPECT_NE(std::bit_cast<uint64_t>(c.bus[0]), std::bit_cast<uint64_t>(o.bus[0][0]));
    }
}

// A block mixed in two calls (the second from the split frame on, at the
// returned position) gives the same bus and filter state as one call.
TEST(UnitKernels, SplitBlocksGiveTheSameResultAsOneBlock) {
    std::mt19937_64 rng(0x5eed0004);
    for (uint32_t mode = 0; mode < kMixModeCount; ++mode) {
        Case whole = Draw(rng, 3, mode, 2, 2);
        whole.F = 32;
        whole.pos = 0;
        whole.A = 20;
        whole.bus.assign(2 * 32, 0.0);
        whole.reals.resize(40, 0.125);
        Case first = whole, second = whole;
        first.A = 7;
        first.reals.resize(14);
        second.A = 13;
        second.reals.assign(whole.reals.begin() + 14, whole.reals.end());
        second.pos = 7;
        // Run the halves on one rig so the filters carry over.
        MixRig rig(kSampleKindFloat, 32, 2, 2, 32);
        rig.SetMode(mode, whole.gains, whole.matrix,
                    mode & kMixModeFilter ? whole.filters : std::vector<double>{});
        std::vector<float> samples(whole.reals.begin(), whole.reals.end());
        int32_t position = 0;
        rig.block.data = samples.data();
        rig.block.frames = 7;
        EXPECT_EQ(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position), 1);
        EXPECT_EQ(position, 7);
        rig.block.data = samples.data() + 14;
        rig.block.frames = 13;
        EXPECT_EQ(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position), 1);
        EXPECT_EQ(position, 20);
        const Outcome o = RunCase(whole);
        for (uint32_t b = 0; b < 2; ++b)
            for (int32_t f = 0; f < 32; ++f) ExpectSame(o.bus[b][f], rig.Bus(b)[f], "split");
        if (mode & kMixModeFilter) {
            EXPECT_EQ(o.state[0], rig.filters[0]->s1);
            EXPECT_EQ(o.state[3], rig.filters[1]->s2);
        }
    }
}

// The named kernels run the FMA set where the processor has it, and the
// portable set while the engine's switch asks for the portable kernels.
TEST(UnitKernels, SelectorFollowsTheProcessorAndThePortableSwitch) {
    const unit::UnitKernelTable* fma = unit::FmaUnitKernels();
    EXPECT_EQ(&unit::ActiveUnitKernels(), fma != nullptr ? fma : &unit::PortableUnitKernels());
    ovix::sfx::UsePortableKernelsOnly(true);
    EXPECT_EQ(&unit::ActiveUnitKernels(), &unit::PortableUnitKernels());
    ovix::sfx::UsePortableKernelsOnly(false);
    EXPECT_EQ(&unit::ActiveUnitKernels(), fma != nullptr ? fma : &unit::PortableUnitKernels());
}

// The FMA set takes the plain and gain modes a register of frames at a time
// and finishes the tail frame by frame; the portable set goes frame by
// frame. Both must give the same bits for every family, every length around
// the register widths (4 and 8 frames), odd bus offsets, and samples at the
// edges: full scale, zero of either sign, subnormal and huge doubles (which
// round or overflow in the 32-bit build), and infinities. On a processor
// without FMA the set the named kernels run stands in: it must then be the
// portable one (its run is recorded as the property "kernels").
TEST(UnitKernels, VectorPlainAndGainModesMatchTheFrameByFrameSet) {
    const unit::UnitKernelTable& portable = unit::PortableUnitKernels();
    const unit::UnitKernelTable* fma = unit::FmaUnitKernels();
    RecordProperty("kernels", fma != nullptr ? "fma portable" : "portable");
    if (fma == nullptr) {
        ASSERT_EQ(&unit::ActiveUnitKernels(), &portable);
        fma = &unit::ActiveUnitKernels();
    }
    std::mt19937_64 rng(0x5eed0005);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double kRealEdges[] = {
        0.0, -0.0, 1.0, -1.0, 0x1p-1074, -0x1p-149, 0x1p-130, 0x1.fffffffp+127, 1e300, -INFINITY};
    const int64_t kIntEdges[3][2] = {{-32768, 32767}, {-8388608, 8388607}, {INT32_MIN, INT32_MAX}};
    const uint32_t kChannels[] = {1, 2, 3, 8};
    for (int family = 0; family < 5; ++family) {
        for (const uint32_t mode : {uint32_t{0}, uint32_t{kMixModeGain}}) {
            for (const uint32_t S : kChannels) {
                for (int32_t A = 1; A <= 19; ++A) {
                    Case c = Draw(rng, family, mode, S, S);
                    c.F = 24;
                    c.pos = static_cast<int32_t>(rng() % 5);  // odd offsets: unaligned bus
                    c.A = A;
                    c.bus.assign(S * c.F, 0.0);
                    for (double& v : c.bus) v = static_cast<bus_sample_t>(unit(rng));
                    c.bus[1] = -0.0;
                    c.ints.clear();
                    c.reals.clear();
                    for (int32_t i = 0; i < A * static_cast<int32_t>(S); ++i) {
                        const bool edge = rng() % 4 == 0;
                        if (family < 3) {
                            const uint64_t r = rng();
                            const int64_t v = family == 0 ? static_cast<int16_t>(r)
                                              : family == 1
                                                  ? static_cast<int64_t>(r % 16777216) - 8388608
                                                  : static_cast<int32_t>(r);
                            c.ints.push_back(edge ? kIntEdges[family][rng() % 2] : v);
                        } else {
                            double v = edge ? kRealEdges[rng() % 10] : unit(rng) * 1.5;
                            if (family == 3) v = static_cast<float>(v);
                            c.reals.push_back(v);
                        }
                    }
                    const Outcome want = RunCase(c, portable[family][mode]);
                    const Outcome got = RunCase(c, (*fma)[family][mode]);
                    const std::string label = std::string(kFamilies[family].name) + " mode " +
                                              std::to_string(mode) + " S " + std::to_string(S) +
                                              " A " + std::to_string(A) + " pos " +
                                              std::to_string(c.pos);
                    EXPECT_EQ(want.result, got.result) << label;
                    EXPECT_EQ(want.consumed, got.consumed) << label;
                    for (uint32_t b = 0; b < S; ++b) {
                        for (int32_t f = 0; f < c.F; ++f) {
                            ExpectSame(want.bus[b][f], got.bus[b][f],
                                       label + " channel " + std::to_string(b) + " frame " +
                                           std::to_string(f));
                        }
                    }
                    if (HasFailure()) return;  // one case's report is enough
                }
            }
        }
    }
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
