// The delta-sigma modulator and the DoP packing: bits against a numpy-side
// reference loop, the word layouts, markers, the output bound and the dither
// sharing of the two forms.
#include "dsd/dsd_modulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsd/dsd_modulator_kernel.h"
#include "dsd_test_support.h"
#include "kestrov/testing.h"

namespace {

using namespace ovix::OVIX_SFX_NS;
using dsd::pair_t;
using T = bus_sample_t;

constexpr dsd::SChannelDither kChannelSeeds{22222, 5555555, 0};
constexpr dsd::SPairDither kPairSeeds{{22222, 22223}, {5555555, 5555556}, {0, 0}};

// The 16 DSD bits of channel a's word in frame f.
uint16_t Bits(const std::vector<uint8_t>& out, uint32_t f, uint32_t a, uint32_t channels,
              uint32_t wordBytes) {
    const uint8_t* w = out.data() + (static_cast<size_t>(f) * channels + a) * wordBytes;
    if (wordBytes == 4) ++w;
    return static_cast<uint16_t>(w[0] | w[1] << 8);
}

uint8_t Marker(const std::vector<uint8_t>& out, uint32_t f, uint32_t a, uint32_t channels,
               uint32_t wordBytes) {
    return out[(static_cast<size_t>(f) * channels + a) * wordBytes + wordBytes - 1];
}

// The reference loop of the build: in double for the 64-bit build; for the
// 32-bit build in binary32 with the quantiser sum and the feedback updates
// fused.
constexpr const char* kModulateMode = kBusSampleBits == 64 ? "modulate" : "modulate32";
constexpr const char* kModulatePairMode =
    kBusSampleBits == 64 ? "modulate_pair" : "modulate_pair32";

struct Reference {
    uint32_t guards = 0;
    std::vector<uint16_t> words;
};

bool RunModulatorReference(const char* mode, const std::vector<double>& y, bool dither,
                           Reference& ref) {
    std::vector<uint8_t> out;
    if (!dsd_test::RunReference(mode, dsd_test::Bytes(y), {dither ? "1" : "0"}, out) ||
        out.size() < 4)
        return false;
    std::memcpy(&ref.guards, out.data(), 4);
    ref.words = dsd_test::Values<uint16_t>(std::vector<uint8_t>(out.begin() + 4, out.end()));
    return true;
}

struct ChannelCase {
    const char* name;
    double constant;   // used when amplitude is 0
    double amplitude;  // uniform noise of this amplitude
    bool dither;
    uint32_t n;
};

class ModulatorChannel : public ::testing::TestWithParam<ChannelCase> {};

// Channel 1 of a three-channel 32-bit layout gets exactly the reference's bits
// and touches no other channel's words.
TEST_P(ModulatorChannel, MatchesReferenceLoop) {
    const ChannelCase c = GetParam();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-c.amplitude, c.amplitude);
    std::vector<double> y(c.n);
    for (double& v : y) v = c.amplitude > 0 ? dist(rng) : c.constant;
    Reference ref;
    ASSERT_TRUE(RunModulatorReference(kModulateMode, y, c.dither, ref));

    const uint32_t frames = dsd::DopFramesFor(c.n);
    std::vector<uint8_t> out(static_cast<size_t>(frames) * 3 * 4, 0xAB);
    dsd::SDopTarget target{out.data(), 3, 4, frames};
    dsd::SIntegrators state{};
    uint8_t marker = 0x05;
    dsd::SChannelDither gen = kChannelSeeds;
    std::vector<T> yt(y.begin(), y.end());
    ASSERT_EQ(dsd::ModulateChannel(yt.data(), c.n, 1, target, state, marker, c.dither, gen),
              frames);
    ASSERT_EQ(ref.words.size(), frames);
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(Bits(out, f, 1, 3, 4), ref.words[f]) << "frame " << f;
        EXPECT_EQ(Marker(out, f, 1, 3, 4), f % 2 == 0 ? 0x05 : 0xFA);
        EXPECT_EQ(out[(f * 3 + 1) * 4], 0) << "low byte of a 32-bit word";
        for (uint32_t a : {0u, 2u}) {
            for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(out[(f * 3 + a) * 4 + i], 0xAB);
        }
    }
    EXPECT_EQ(marker, frames % 2 == 0 ? 0x05 : 0xFA);

    const std::string name = c.name;
    if (name == "half") {
        EXPECT_EQ(ref.guards, 0u);
    } else if (name == "unstable") {
        EXPECT_GT(ref.guards, 10u);
    } else if (name == "full_scale") {
        EXPECT_EQ(ref.guards, 0u);
        for (uint16_t w : ref.words) ASSERT_EQ(w, 0xFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ModulatorChannel,
                         ::testing::Values(ChannelCase{"silence", 0.0, 0.0, false, 64},
                                           ChannelCase{"noise", 0.0, 0.5, false, 16 * 300 + 5},
                                           ChannelCase{"noise_dither", 0.0, 0.5, true, 16 * 300},
                                           ChannelCase{"half", 0.5, 0.0, false, 16 * 400},
                                           ChannelCase{"unstable", 0.7, 0.0, false, 16 * 400},
                                           ChannelCase{"full_scale", 1.0, 0.0, false, 16 * 100}),
                         [](const ::testing::TestParamInfo<ChannelCase>& i) {
                             return std::string(i.param.name);
                         });

// Silence into a new modulator: the first bit (bit 23 of a 32-bit word) is 1,
// as all integrators at 0 give a quantiser input of 0; markers 0x05 then 0xFA.
TEST(Modulator, SilenceStartsWithOneAndMarkers) {
    std::vector<T> y(32, T(0));
    std::vector<uint8_t> out(8, 0);
    dsd::SDopTarget target{out.data(), 1, 4, 2};
    dsd::SIntegrators state{};
    uint8_t marker = 0x05;
    dsd::SChannelDither gen = kChannelSeeds;
    ASSERT_EQ(dsd::ModulateChannel(y.data(), 32, 0, target, state, marker, false, gen), 2u);
    uint32_t w0, w1;
    std::memcpy(&w0, out.data(), 4);
    std::memcpy(&w1, out.data() + 4, 4);
    EXPECT_EQ(w0 >> 24, 0x05u);
    EXPECT_EQ(w1 >> 24, 0xFAu);
    EXPECT_NE(w0 & (1u << 23), 0u);
    EXPECT_EQ(w0 & 0xFFu, 0u);
}

// n = 20 makes two frames; the second holds y[16] for all of its 16 bits, so
// y[17..19] do not matter.
TEST(Modulator, PartialGroupUsesItsFirstSample) {
    auto run = [](T tail) {
        std::vector<T> y(20, T(0.25));
        y[16] = T(-0.4);
        for (int i = 17; i < 20; ++i) y[i] = tail;
        std::vector<uint8_t> out(8, 0);
        dsd::SDopTarget target{out.data(), 1, 4, 10};
        dsd::SIntegrators state{};
        uint8_t marker = 0x05;
        dsd::SChannelDither gen = kChannelSeeds;
        EXPECT_EQ(dsd::ModulateChannel(y.data(), 20, 0, target, state, marker, false, gen), 2u);
        return out;
    };
    const std::vector<uint8_t> a = run(T(0.9));
    EXPECT_EQ(a, run(T(-0.9)));
    // The held value -0.4 pushes the second frame toward zeros.
    EXPECT_LT(__builtin_popcount(Bits(a, 1, 0, 1, 4)), 8);
}

// The 24-bit container carries the same bits in 3 bytes: bits, then marker.
TEST(Modulator, ContainersCarryTheSameBits) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-0.4, 0.4);
    std::vector<T> y(16 * 50);
    for (T& v : y) v = static_cast<T>(dist(rng));
    std::vector<uint8_t> outs[2];
    const uint32_t wordBytes[2] = {3, 4};
    for (int k = 0; k < 2; ++k) {
        outs[k].assign(50 * 2 * wordBytes[k], 0xCD);
        dsd::SDopTarget target{outs[k].data(), 2, wordBytes[k], 50};
        dsd::SIntegrators state{};
        uint8_t marker = 0x05;
        dsd::SChannelDither gen = kChannelSeeds;
        std::vector<T> copy = y;
        ASSERT_EQ(dsd::ModulateChannel(copy.data(), 16 * 50, 0, target, state, marker, false, gen),
                  50u);
    }
    for (uint32_t f = 0; f < 50; ++f) {
        EXPECT_EQ(Bits(outs[0], f, 0, 2, 3), Bits(outs[1], f, 0, 2, 4));
        EXPECT_EQ(Marker(outs[0], f, 0, 2, 3), f % 2 ? 0xFA : 0x05);
        EXPECT_EQ(outs[0][(f * 2 + 1) * 3], 0xCD) << "the other channel's word";
    }
}

// No more frames than the target holds; the marker and the state follow the
// frames written; n = 0 writes nothing.
TEST(Modulator, StopsAtTheTargetsEnd) {
    std::vector<T> y(16 * 4, T(0.1));
    std::vector<uint8_t> out(4 * 4, 0xEE);
    dsd::SDopTarget target{out.data(), 1, 4, 2};
    dsd::SIntegrators state{};
    uint8_t marker = 0x05;
    dsd::SChannelDither gen = kChannelSeeds;
    EXPECT_EQ(dsd::ModulateChannel(y.data(), 64, 0, target, state, marker, false, gen), 2u);
    EXPECT_EQ(marker, 0x05);
    for (size_t i = 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
    EXPECT_EQ(dsd::ModulateChannel(y.data(), 0, 0, target, state, marker, false, gen), 0u);
    dsd::SIntegrators right{};
    dsd::SPairDither pairGen = kPairSeeds;
    EXPECT_EQ(dsd::ModulatePair(nullptr, 0, dsd::SDopTarget{out.data(), 2, 4, 2}, state, right,
                                marker, false, pairGen),
              0u);
    for (size_t i = 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
}

// The paired form: both lanes against the reference loop (left and right
// carry different signals), with and without dither.
TEST(Modulator, PairMatchesReferenceLoop) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-0.45, 0.45);
    const uint32_t n = 16 * 250 + 9;
    std::vector<double> y(2 * n);
    for (double& v : y) v = dist(rng);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dither" : "no dither");
        Reference ref;
        ASSERT_TRUE(RunModulatorReference(kModulatePairMode, y, dither, ref));
        std::vector<pair_t> pairs(n);
        for (uint32_t i = 0; i < n; ++i) pairs[i] = pair_t(T(y[2 * i]), T(y[2 * i + 1]));
        const uint32_t frames = dsd::DopFramesFor(n);
        std::vector<uint8_t> out(frames * 2 * 4);
        dsd::SIntegrators left{}, right{};
        uint8_t marker = 0x05;
        dsd::SPairDither gen = kPairSeeds;
        ASSERT_EQ(dsd::ModulatePair(pairs.data(), n, dsd::SDopTarget{out.data(), 2, 4, frames},
                                    left, right, marker, dither, gen),
                  frames);
        ASSERT_EQ(ref.words.size(), 2u * frames);
        for (uint32_t f = 0; f < frames; ++f) {
            ASSERT_EQ(Bits(out, f, 0, 2, 4), ref.words[2 * f]) << "left, frame " << f;
            ASSERT_EQ(Bits(out, f, 1, 2, 4), ref.words[2 * f + 1]) << "right, frame " << f;
            ASSERT_EQ(Marker(out, f, 0, 2, 4), Marker(out, f, 1, 2, 4));
        }
    }
}

// The same signal on two channels: the per-channel form gives both the same
// dither (every channel starts from the same generators), the paired form
// gives each lane its own.
TEST(Modulator, DitherSharing) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-0.3, 0.3);
    const uint32_t frames = 200;
    std::vector<T> y(16 * frames);
    for (T& v : y) v = static_cast<T>(dist(rng));

    std::vector<uint8_t> plain(frames * 2 * 4), dithered(frames * 2 * 4);
    for (auto* out : {&plain, &dithered}) {
        const bool dither = out == &dithered;
        uint8_t endMarker = 0;
        for (uint32_t a = 0; a < 2; ++a) {
            dsd::SIntegrators state{};
            uint8_t marker = 0x05;
            dsd::SChannelDither gen = kChannelSeeds;
            std::vector<T> copy = y;
            dsd::ModulateChannel(copy.data(), 16 * frames, a,
                                 dsd::SDopTarget{out->data(), 2, 4, frames}, state, marker, dither,
                                 gen);
            endMarker = marker;
        }
        EXPECT_EQ(endMarker, 0x05);
    }
    EXPECT_NE(plain, dithered);
    int differing = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(Bits(dithered, f, 0, 2, 4), Bits(dithered, f, 1, 2, 4));
        differing += Bits(plain, f, 0, 2, 4) != Bits(dithered, f, 0, 2, 4);
    }
    EXPECT_GT(differing, 10);

    std::vector<pair_t> pairs(y.size());
    for (size_t i = 0; i < y.size(); ++i) pairs[i] = pair_t(y[i], y[i]);
    std::vector<uint8_t> out(frames * 2 * 4);
    dsd::SIntegrators left{}, right{};
    uint8_t marker = 0x05;
    dsd::SPairDither gen = kPairSeeds;
    dsd::ModulatePair(pairs.data(), 16 * frames, dsd::SDopTarget{out.data(), 2, 4, frames}, left,
                      right, marker, true, gen);
    int laneDiffs = 0;
    for (uint32_t f = 0; f < frames; ++f)
        laneDiffs += Bits(out, f, 0, 2, 4) != Bits(out, f, 1, 2, 4);
    EXPECT_GT(laneDiffs, 10);
    // Without dither the lanes agree, as the signals do.
    gen = kPairSeeds;
    left = right = dsd::SIntegrators{};
    dsd::ModulatePair(pairs.data(), 16 * frames, dsd::SDopTarget{out.data(), 2, 4, frames}, left,
                      right, marker, false, gen);
    for (uint32_t f = 0; f < frames; ++f) ASSERT_EQ(Bits(out, f, 0, 2, 4), Bits(out, f, 1, 2, 4));
}

// The loops built for fused multiply-add instructions give the portable
// loops' bits: words, integrators and generators, one and two lanes, with
// and without dither, over a signal that also drives the loop out of range.
// The 64-bit build's loop has no fused steps and no such loops; on a
// processor without FMA the portable loops stand in (the run is recorded as
// the property "kernels").
TEST(Modulator, InstructionSetsGiveTheSameBits) {
    if constexpr (ovix::OVIX_SFX_NS::kWideBuild)
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "the 64-bit build's loop has no fused steps";
    const dsd::detail::SModulatorKernels* portable = dsd::detail::PortableModulatorKernels();
    const dsd::detail::SModulatorKernels* fma = dsd::detail::FmaModulatorKernels();
    RecordProperty("kernels", fma != nullptr ? "fma portable" : "portable");
    if (fma == nullptr) fma = portable;
    constexpr uint32_t kFrames = 300;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-0.7, 0.7);
    std::vector<bus_sample_t> y(kFrames * 16 * 2);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<bus_sample_t>(i > y.size() / 2 && i < y.size() / 2 + 64 ? 40.0 : d(rng));
    for (int lanes = 1; lanes <= 2; ++lanes) {
        for (int dither = 0; dither < 2; ++dither) {
            std::vector<uint8_t> out[2];
            dsd::SIntegrators states[2][2] = {};
            dsd::detail::SGenerators gens[2];
            uint8_t markers[2] = {0x05, 0x05};
            for (int k = 0; k < 2; ++k) {
                out[k].assign(kFrames * 2 * 4, 0);
                gens[k] = {{0x1234u, 0x5678u}, {0x9abcu, 0xdef0u}, {3, -3}};
                dsd::SIntegrators* s[2] = {&states[k][0], &states[k][1]};
                const dsd::detail::SModulatorKernels* set = k == 0 ? portable : fma;
                const auto fn = lanes == 1 ? set->one[dither] : set->two[dither];
                EXPECT_EQ(fn(y.data(), kFrames, out[k].data(), 2 * 4, 4, s, markers[k], gens[k]),
                          kFrames);
            }
            SCOPED_TRACE("lanes " + std::to_string(lanes) + " dither " + std::to_string(dither));
            EXPECT_EQ(out[0], out[1]);
            EXPECT_EQ(std::memcmp(states[0], states[1], sizeof states[0]), 0);
            EXPECT_EQ(std::memcmp(&gens[0], &gens[1], sizeof gens[0]), 0);
            EXPECT_EQ(markers[0], markers[1]);
        }
    }
}

}  // namespace
