// The effect records: layouts, the type table, the clamp and the copy of the
// equaliser's per-channel band sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect_test_support.h"

namespace {

using namespace effect_test;
using ovix::sfx::ClampEffectParams;

// The record is taken by value and handed over as both source and destination, so every clamp test
// also exercises clamping in place, while the caller's own record keeps its raw values for the
// next check.
SEffectParams Clamped(SEffectParams p, uint32_t rate) {
    ClampEffectParams(&p, &p, rate);
    return p;
}

TEST(EffectRecords, TypeTableAndMask) {
    EXPECT_STREQ(ovix::sfx::EffectTypeName(0), "EFFECT__NULL");
    EXPECT_STREQ(ovix::sfx::EffectTypeName(14), "EFFECT__EQUALISER");
    EXPECT_STREQ(ovix::sfx::EffectTypeName(20), "EFFECT__CUSTOM");
    EXPECT_EQ(ovix::sfx::EffectTypeName(21), nullptr);
    // Bit t is set when type t is implemented, so the expected mask spells out types 1 to 6, 9 to
    // 14, 16 and 19. Adding or removing an implementation changes this constant.
    uint32_t mask = 0;
    for (uint32_t t = 0; t < 21; ++t)
        if (ovix::sfx::IsImplementedEffectType(t)) mask |= 1u << t;
    EXPECT_EQ(mask, 0x97e7eu);
    // The query has to answer false for numbers far outside the table too, not just for the gaps
    // inside it.
    EXPECT_FALSE(ovix::sfx::IsImplementedEffectType(0xffffffffu));
}

TEST(EffectRecords, ReverbRangesAndFlag) {
    SEffectParams p = MakeParams(1);
    const float defaults[] = {1.0f,   -1000, -100,   0.0f, 1.49f, 0.83f, -2602,
                              0.007f, 200,   0.011f, 100,  100,   5000,  -5.23f};
    // All fourteen values lie inside their ranges and must come back bit for bit. Slot 13 keeps
    // the fraction of -5.23, so whole-number truncation belongs to particular slots such as slot 1
    // and not to the record as a whole.
    for (uint32_t k = 0; k < 14; ++k) p.SetSlotF(k, defaults[k]);
    p.SetSlotI(14, 1);
    SEffectParams c = Clamped(p, 44100);
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(c.SlotF(k), defaults[k]) << k;
    EXPECT_EQ(c.SlotI(14), 1);

    p.SetSlotF(10, 150.0f);  // diffusion
    p.SetSlotF(11, -5.0f);   // density
    p.SetSlotF(1, -123.9f);  // a level: truncated toward zero
    p.SetSlotF(6, 5000.0f);  // beyond the top
    p.SetSlotF(0, NAN);      // a NaN slot becomes the lower bound
    p.SetSlotI(14, 7);
    // The rate is 0 here, so the reverb's limits must hold without a known sample rate.
    c = Clamped(p, 0);
    EXPECT_EQ(c.SlotF(10), 100.0f);
    EXPECT_EQ(c.SlotF(11), 0.0f);
    EXPECT_EQ(c.SlotF(1), -123.0f);
    EXPECT_EQ(c.SlotF(6), 1000.0f);
    EXPECT_EQ(c.SlotF(0), 0.0f);
    EXPECT_EQ(c.SlotI(14), 1);
    // Together with the 7 above, which became 1, this pins both ends of the flag: larger integers
    // come down to 1 and negative ones rise to 0.
    p.SetSlotI(14, -4);
    EXPECT_EQ(Clamped(p, 0).SlotI(14), 0);
}

TEST(EffectRecords, IntegerSlotsTruncateAndSaturate) {
    SEffectParams p = MakeParams(2);
    // One input goes into both slots, which share the conversion but not the range: 0 to 2 for the
    // waveform, -180 to 180 for the phase. So 1e30 ends as 2 and 180, and -180.7 as 0 and -180.
    // NaN gives 0 in both, which for the phase is not the lower bound, unlike the reverb's float
    // slots.
    struct Case {
        float in;
        float waveform;
        float phase;
    } cases[] = {
        {1.9f, 1.0f, 1.0f},    {-0.7f, 0.0f, 0.0f},     {NAN, 0.0f, 0.0f},
        {1e30f, 2.0f, 180.0f}, {-1e30f, 0.0f, -180.0f}, {-180.7f, 0.0f, -180.0f},
    };
    for (const Case& c : cases) {
        p.SetSlotF(1, c.in);
        p.SetSlotF(2, c.in);
        const SEffectParams out = Clamped(p, 48000);
        EXPECT_EQ(out.SlotF(1), c.waveform) << c.in;
        EXPECT_EQ(out.SlotF(2), c.phase) << c.in;
    }
    // The flanger differs from the chorus only in its delay limit.
    SEffectParams f = MakeParams(5);
    // 0.016 is the chorus's upper limit but four times the flanger's, so this value tells the two
    // ranges apart.
    f.SetSlotF(6, 0.016f);
    p.SetSlotF(6, 0.5f);
    EXPECT_EQ(Clamped(f, 0).SlotF(6), 0.004f);
    EXPECT_EQ(Clamped(p, 0).SlotF(6), 0.016f);
}

TEST(EffectRecords, PhaserStagesSnap) {
    // The result is the nearest of 4, 6, 8 and 12, and a tie goes to the smaller: 5 gives 4, and
    // 10, equally far from 8 and 12, gives 8, while 11 gives 12. Values outside the range end at 4
    // or 12.
    const int32_t cases[][2] = {{4, 4},  {6, 6},   {8, 8},    {12, 12}, {5, 4},  {7, 6},
                                {10, 8}, {11, 12}, {100, 12}, {0, 4},   {-3, 4}, {9, 8}};
    for (const auto& c : cases) {
        SEffectParams p = MakeParams(6);
        p.SetSlotI(1, c[0]);
        EXPECT_EQ(Clamped(p, 44100).SlotI(1), c[1]) << c[0];
    }
}

TEST(EffectRecords, AgcMinimumNeverAboveMaximum) {
    SEffectParams p = MakeParams(12);
    p.SetSlotF(1, 0.08f);
    // The minimum of 50 lies above the maximum of 10. The minimum is the one that gives way, so
    // both slots end at 10.
    p.SetSlotF(2, 50.0f);
    p.SetSlotF(3, 10.0f);
    SEffectParams c = Clamped(p, 44100);
    EXPECT_EQ(c.SlotF(2), 10.0f);
    EXPECT_EQ(c.SlotF(3), 10.0f);
    p.SetSlotF(1, 0.0f);
    EXPECT_EQ(Clamped(p, 44100).SlotF(1), 0.001f);
}

TEST(EffectRecords, EqualiserBands) {
    SEffectParams p = MakeParams(14);
    // The count asks for more than the 60 records a block can hold. Records start at byte 16 and
    // take 20 bytes each, so the sixtieth ends at 1216, exactly where the table address begins.
    p.Put<uint32_t>(8, 70);
    for (uint32_t i = 0; i < 60; ++i)
        p.Put(16 + 20 * i, SBandRecord{11, 30000.0f, 0, i % 2 ? NAN : 0.0f, 3.0f});
    p.Put<uint64_t>(1216, 0x1234);
    // Before the first preparation the rate is 0: only the widths are floored.
    SEffectParams c = Clamped(p, 0);
    EXPECT_EQ(c.At<uint32_t>(8), 60u);
    for (uint32_t i = 0; i < 60; ++i) {
        const auto b = c.At<SBandRecord>(16 + 20 * i);
        EXPECT_EQ(b.frequency, 30000.0f);
        EXPECT_EQ(b.width, 0.000001f);
    }
    // The upper frequency bound is half the rate less 20 Hz: 44100 / 2 - 20 = 22030, and 48000 / 2
    // - 20 = 23980.
    c = Clamped(p, 44100);
    EXPECT_EQ(c.At<SBandRecord>(16).frequency, 22030.0f);
    EXPECT_EQ(Clamped(p, 48000).At<SBandRecord>(16).frequency, 23980.0f);
    // Below 40 Hz the bound wraps and no longer limits.
    EXPECT_EQ(Clamped(p, 30).At<SBandRecord>(16).frequency, 30000.0f);
    EXPECT_EQ(c.At<uint64_t>(1216), 0x1234u);  // carried, never read here

    SEffectParams none = MakeParams(14);
    // The same out-of-range record as above, but with the count left at 0. Clamping follows the
    // count, not the contents of the records.
    none.Put(16, SBandRecord{11, 30000.0f, 0, 0.0f, 3.0f});
    EXPECT_EQ(Clamped(none, 44100).At<SBandRecord>(16).width, 0.0f);  // count 0: untouched
}

TEST(EffectRecords, CrossoverRecords) {
    SEffectParams p = MakeParams(16);
    // Eleven outputs of 40 bytes follow each other from byte 12. Odd ones set the filter flag and
    // even ones leave it clear, so one pass covers both paths.
    for (uint32_t i = 0; i < 11; ++i) {
        ovix::sfx::SCrossoverOutput o{};
        o.delayMs = 25.0f;
        o.gainDb = i % 2 ? -7.0f : 2.0f;
        o.filterFlag = i % 2;
        o.band = SBandRecord{1, 40000.0f, 0, 0.0f, 0.0f};
        o.splitFrequency = 900.0f;
        p.Put(12 + 40 * i, o);
    }
    const SEffectParams c = Clamped(p, 44100);
    for (uint32_t i = 0; i < 11; ++i) {
        const auto o = c.At<ovix::sfx::SCrossoverOutput>(12 + 40 * i);
        EXPECT_EQ(o.delayMs, 20.0f);
        // The gain range is -3 to 0 dB: -7 rises to -3 and 2 falls to 0.
        EXPECT_EQ(o.gainDb, i % 2 ? -3.0f : 0.0f);
        EXPECT_EQ(o.splitFrequency, 500.0f);
        // A band is bounded only when its output's filter flag is set. Delay, gain and split
        // frequency are bounded either way.
        EXPECT_EQ(o.band.frequency, i % 2 ? 22030.0f : 40000.0f);
        EXPECT_EQ(o.band.width, i % 2 ? 0.000001f : 0.0f);
    }
}

TEST(EffectRecords, OtherTypesPassThrough) {
    for (uint32_t type : {0u, 7u, 8u, 11u, 15u, 17u, 18u, 19u, 20u}) {
        SEffectParams p = MakeParams(type);
        // 1e9 is far beyond the ranges seen in the other tests, so a clamp applied to one of these
        // types by mistake would show up in the byte comparison.
        for (uint32_t k = 0; k < 304; ++k) p.SetSlotF(k, 1e9f);
        const SEffectParams c = Clamped(p, 44100);
        EXPECT_EQ(std::memcmp(&p, &c, sizeof(p)), 0) << type;
    }
    // The pitch shifter's algorithm and FFT slots are not clamped.
    SEffectParams p = MakeParams(9);
    p.SetSlotI(0, 7);
    p.SetSlotF(1, 40.0f);
    p.SetSlotF(2, -80.0f);
    p.SetSlotU(3, 99);
    p.SetSlotU(4, 12);
    const SEffectParams c = Clamped(p, 44100);
    EXPECT_EQ(c.SlotI(0), 7);
    EXPECT_EQ(c.SlotF(1), 19.0f);
    EXPECT_EQ(c.SlotF(2), -50.0f);
    EXPECT_EQ(c.SlotU(3), 99u);
    EXPECT_EQ(c.SlotU(4), 12u);
}

TEST(EffectRecords, BandSetsAreCopiedAsBounded) {
    // Nine channels of 70 bands exceed both limits of the copy, 8 sets and 60 bands. The frequency
    // encodes the channel and the gain the band index, so a misplaced record is recognisable: set
    // 7 must start at 100 * 8 = 800 Hz.
    std::vector<std::vector<SBandRecord>> channels(9, std::vector<SBandRecord>(70));
    std::vector<const SBandRecord*> table;
    for (uint32_t c = 0; c < 9; ++c) {
        for (uint32_t k = 0; k < 70; ++k)
            channels[c][k] = SBandRecord{11, 100.0f * (c + 1), 0, 1.0f, static_cast<float>(k)};
        table.push_back(channels[c].data());
    }
    table[3] = nullptr;  // a missing set reads as zero records
    SEffectParams p = MakeParams(14);
    p.Put<uint32_t>(8, 70);
    p.Put<uint32_t>(12, 9);
    // The block stores only the address of the pointer table, so the table and the records behind
    // it must stay alive until the capture has run.
    p.Put<uint64_t>(1216, reinterpret_cast<uintptr_t>(table.data()));
    ovix::sfx::SEqualiserBandSets sets;
    ASSERT_TRUE(ovix::sfx::CaptureEqualiserBandSets(p, sets));
    EXPECT_EQ(sets.sets, 8u);
    EXPECT_EQ(sets.bands, 60u);
    EXPECT_EQ(sets.records[2][59].gain, 59.0f);
    EXPECT_EQ(sets.records[7][0].frequency, 800.0f);
    EXPECT_EQ(sets.records[3][0].kind, 0u);
    // Without a table address there is nothing to copy, and the capture reports false even though
    // the counts are still set.
    p.Put<uint64_t>(1216, 0);
    EXPECT_FALSE(ovix::sfx::CaptureEqualiserBandSets(p, sets));
}

}  // namespace
