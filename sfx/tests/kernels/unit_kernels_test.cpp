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

#include "kernels/mix_kernels.h"
#include "kernels/mix_select.h"
#include "kernels/unit_kernel_sets.h"
#include "kernels_test_util.h"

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
    return c;
}

// Only the 64-bit build checks against the exact reference (below).
[[maybe_unused]] void WriteCase(std::ostream& out, const Case& c) {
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

#if OVIX_SFX_BITS == 64
// Bit identity with a model that rounds every step to a double: the 64-bit build's own numbers.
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
                for (int rep = 0; rep < 3; ++rep)
                    cases.push_back(Draw(rng, family, mode, p[0], p[1]));
            }
        }
    }
    const std::string in = dir.path() + "/cases.txt", out = dir.path() + "/expected.txt";
    {
        std::ofstream f(in);
        for (const Case& c : cases) WriteCase(f, c);
    }
    ASSERT_TRUE(
        kernels_test::RunPython(std::string(SFX_KERNELS_TEST_DIR) + "/unit_reference.py", in, out));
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
#endif

// The same signal in every family (16-bit v, packed 24-bit 256 v, 32-bit
// 65536 v, float and double v / 32768) gives bit-identical buses and filter
// state in every mode, for stereo, mono and five-channel sources; a mono
// packed 24-bit source with a filter is the one exception (its fused first
// filter state).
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
                    if (family == 2) c.ints.push_back(v * 65536);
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

// Fixed values: full-scale conversion, the fused mode-0 step, the gain fused
// in mode 1 but rounded before the filter in mode 3, and the matrix nesting.
TEST(UnitKernels, FixedValuesOfConversionAndRounding) {
    struct Row {
        int family;
        uint32_t mode;
        std::vector<int64_t> ints;
        std::vector<double> reals;
        double gain, busBefore, expected;
        bool roundsAsDouble = false;  // the expected value is a double's rounding
    };
    const Row rows[] = {
        {0, 0, {-32768}, {}, 1.0, 0.0, -1.0},
        {0, 0, {32767}, {}, 1.0, 0.0, 0.999969482421875},
        {0, 0, {1}, {}, 1.0, 1.0, 1.000030517578125},
        {1, 0, {-8388608}, {}, 1.0, 0.0, -1.0},
        {1, 0, {8388607}, {}, 1.0, 0.0, 0.99999988079071044921875},
        {1, 0, {-1}, {}, 1.0, 0.0, -0x1p-23},
        {1, 1, {-8388608}, {}, 0.3, 0.5, 0.5 - 0.3, true},  // exactly -g before the one rounding
        {2, 0, {INT32_MIN}, {}, 1.0, 0.0, -1.0},
        {4, 1, {}, {10.0}, 0.1, -1.0, 0x1p-54, true},  // fused: 0.1 x 10 - 1 rounded once
        {4, 3, {}, {10.0}, 0.1, -1.0, 0.0, true},      // rounded product, pass-through filter
    };
    for (const Row& row : rows) {
        // The conversions are exact in both builds; the roundings are a double's.
        if (OVIX_SFX_BITS != 64 && row.roundsAsDouble) continue;
        Case c{row.family,
               row.mode,
               1,
               1,
               4,
               0,
               1,
               row.ints,
               row.reals,
               {row.gain},
               {1.0},
               {row.busBefore, 0.0, 0.0, 0.0},
               {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
        const Outcome o = RunCase(c);
        ExpectSame(row.expected, o.bus[0][0], std::string(kFamilies[row.family].name));
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.position, 1);
    }
    // Two source channels into one bus sample: fma(M1, y1, fma(M0, y0, old));
    // the other nesting rounds the tie the other way (ties of a double).
    if constexpr (OVIX_SFX_BITS != 64) return;
    const double m0 = 0x1p-53, m1 = 0x1p-52;
    Case c{4,          kMixModeMatrix,
           2,          1,
           4,          0,
           1,          {},
           {1.0, 1.0}, {1.0, 1.0},
           {m0, m1},   {1.0, 0, 0, 0, 0, 0, 0, 0},
           {}};  // two bus buffers: one per source channel
    const Outcome o = RunCase(c);
    ExpectSame(1.0 + 0x1p-52, o.bus[0][0], "nesting");
    ExpectSame(std::fma(m0, 1.0, std::fma(m1, 1.0, 1.0)), 1.0 + 0x1p-51, "other nesting");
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

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
