// Kernel selection (family, mode, path), the subnormal flush of the filter
// state, the refusal of formats no kernel reads, and the per-sound record
// helpers (gains and unity, the fixed-point step, the gain indices).
#include "kernels/mix_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kernels/mix_kernels.h"
#include "kernels_test_util.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using kernels_test::MixRig;

// The mode is a bit set: 1 gain, 2 filter, 4 matrix, so mode 5 expects a GainMatrix kernel. The
// unit step picks a Unit kernel even with a per-channel processor present. For other steps the
// processor decides between PerChannel and Paired, and S >= B gives Wide, S < B Narrow: 2 into 6
// is Narrow, 6 into 2 is Wide.
TEST(MixSelect, FamilyModeAndPathPickTheNamedKernel) {
    // Step 1/0 is the unit step; anything else resamples.
    struct Row {
        int32_t kind;
        uint16_t bits;
        uint32_t S, B;
        uint32_t mode;
        int32_t stepInteger;
        // The row values stay below 2^14, so they fit the fraction of either build.
        uint64_t stepFraction;
        bool perChannel;
        MixKernelFn expected;
    };
    const Row rows[] = {
        {kSampleKindSigned, 16, 2, 2, 0, 1, 0, true, &MixKernelInt16Unit_Direct},
        {kSampleKindSigned, 16, 2, 2, 7, 1, 0, true, &MixKernelInt16Unit_GainFilterMatrix},
        {kSampleKindSigned, 16, 1, 1, 0, 1, 1, true, &MixKernelInt16PerChannelWide_Direct},
        {kSampleKindSigned, 16, 2, 6, 5, 2, 0, true, &MixKernelInt16PerChannelNarrow_GainMatrix},
        {kSampleKindSigned, 16, 2, 2, 6, 0, 123, false, &MixKernelInt16PairedWide_FilterMatrix},
        {kSampleKindSigned, 16, 1, 2, 1, 1, 5, true, &MixKernelInt16PerChannelNarrow_GainDirect},
        {kSampleKindSigned, 16, 1, 2, 3, 1, 5, false, &MixKernelInt16PairedNarrow_GainFilterDirect},
        {kSampleKindSigned, 24, 2, 2, 0, 1, 0, true, &MixKernelInt24Unit_Direct},
        {kSampleKindSigned, 24, 2, 2, 1, 1, 0, true, &MixKernelInt24Unit_GainDirect},
        {kSampleKindSigned, 24, 2, 2, 1, 1, 9, true, &MixKernelInt24PerChannelWide_GainDirect},
        {kSampleKindSigned, 24, 1, 2, 1, 1, 9, true, &MixKernelInt24PerChannelNarrow_GainDirect},
        {kSampleKindSigned, 24, 1, 6, 5, 1, 9, true, &MixKernelInt24PerChannelNarrow_GainMatrix},
        {kSampleKindSigned, 32, 2, 2, 4, 1, 0, true, &MixKernelInt32Unit_Matrix},
        {kSampleKindFloat, 32, 2, 2, 2, 1, 0, true, &MixKernelFloatUnit_FilterDirect},
        {kSampleKindFloat, 32, 6, 2, 3, 3, 0, false, &MixKernelFloatPairedWide_GainFilterDirect},
        {kSampleKindFloat, 64, 8, 8, 5, 1, 0, true, &MixKernelDoubleUnit_GainMatrix},
        {kSampleKindFloat, 64, 8, 8, 5, 0, 1, true, &MixKernelDoublePerChannelWide_GainMatrix},
    };
    for (const Row& row : rows) {
        MixRig rig(row.kind, row.bits, row.S, row.B, 64);
        // Empty lists suffice because selection depends on the flags SetMode writes, not on the
        // values: with the gain bit, unity is 0 although each gain defaults to 1.0.
        rig.SetMode(row.mode, {}, {}, {});
        rig.params.stepInteger = row.stepInteger;
        rig.params.stepFraction = row.stepFraction;
        // The block only borrows this core, so it has to live until the checks of its row are
        // done.
        CResampleCoreR8BT core(1);
        if (row.perChannel) core.perChannel = new CResampleCoreR8BT::Processor_MC(&core);
        rig.block.resampler = &core;
        EXPECT_EQ(SelectedMixKernel(&rig.render, &rig.params, &rig.block), row.expected)
            << "kind " << row.kind << " bits " << row.bits << " S " << row.S << " B " << row.B
            << " mode " << row.mode;
        // The mode is read back from the records alone, which ties SetMode's flags to the
        // selector's reading of them.
        EXPECT_EQ(MixKernelModeOf(&rig.params, &rig.block), row.mode);
    }
}

TEST(MixSelect, FormatsOfNoFamilyAreRefusedWithoutMixing) {
    struct Row {
        int32_t kind;
        uint16_t bits;
    };
    // Width alone does not make a family: 16 and 24 bits are accepted as signed samples but
    // refused as float.
    const Row rows[] = {{kSampleKindUnsigned, 8}, {kSampleKindSigned, 8}, {kSampleKindSigned, 20},
                        {kSampleKindFloat, 16},   {kSampleKindFloat, 24}, {kSampleKindUnknown, 16}};
    for (const Row& row : rows) {
        MixRig rig(row.kind, row.bits, 2, 2, 8);
        const uint8_t data[32] = {};
        rig.block.data = data;
        rig.block.frames = 4;
        // Starts off zero so that the reset to 0 on refusal is visible.
        int32_t position = 3;
        EXPECT_EQ(MixSampleFamilyOf(rig.block.format), MixSampleFamily::None);
        EXPECT_EQ(SelectedMixKernel(&rig.render, &rig.params, &rig.block), nullptr);
        // A refusal returns 0 and reports all 4 frames as left, so the caller can tell it from a
        // finished block, which returns 1.
        EXPECT_EQ(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position), 0);
        EXPECT_EQ(position, 0);
        EXPECT_EQ(rig.block.framesConsumed, 0);
        EXPECT_EQ(rig.block.framesLeft, 4);
        for (double v : rig.buses[0]) EXPECT_EQ(v, 0.0);
    }
}

// Subnormal in the state's own type: a float's range in the 32-bit build,
// a double's in the 64-bit build (where 1e-40 is a normal number).
TEST(MixSelect, SubnormalFilterStateIsFlushedBeforeTheKernel) {
    using T = bus_sample_t;
    using Bits = kernels_test::bus_bits_t;
    using limits = std::numeric_limits<T>;
    const T kSmallestNormal = limits::min();
    // One step below the smallest normal number, so the rows test both sides of the flush limit.
    const T kLargestSubnormal = std::nextafter(kSmallestNormal, T{0});
    const T kSmallestSubnormal = limits::denorm_min();
    const T inf = limits::infinity();
    const T nan = limits::quiet_NaN();
    const T tiny = static_cast<T>(1e-40);  // subnormal as a float only
    struct Row {
        T before;
        T after;
    };
    // Zero is not subnormal, so -0.0 keeps its sign, while a negative subnormal becomes +0.0.
    // Infinities and NaN pass through unchanged.
    const Row rows[] = {
        {kLargestSubnormal, T{0}},
        {kSmallestNormal, kSmallestNormal},
        {T{-0.0}, T{-0.0}},
        {-kSmallestSubnormal, T{0}},
        {kSmallestSubnormal, T{0}},
        {-kLargestSubnormal, T{0}},
        {inf, inf},
        {-inf, -inf},
        {nan, nan},
        {T{0.5}, T{0.5}},
        {static_cast<T>(1e-30), static_cast<T>(1e-30)},
        {tiny, ByBuild(tiny, T{0})},
        {-tiny, ByBuild(-tiny, T{0})},
    };
    for (const Row& row : rows) {
        // A zero-frame call: the flush runs, nothing else touches the state.
        MixRig rig(kSampleKindSigned, 16, 2, 2, 8);
        // SetMode builds new filters, so the states have to be written after it.
        rig.SetMode(kMixModeFilter, {}, {}, {});
        // The value goes into s1 of one filter and s2 of the other, which shows that both words of
        // both channels are visited; the remaining two stay zero for the checks at the end.
        rig.filters[0]->s1 = row.before;
        rig.filters[1]->s2 = row.before;
        int32_t position = 0;
        rig.block.frames = 0;
        EXPECT_EQ(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position), 1);
        // Bits are compared because == would accept -0.0 for 0.0 and reject NaN against itself.
        EXPECT_EQ(std::bit_cast<Bits>(rig.filters[0]->s1), std::bit_cast<Bits>(row.after))
            << row.before;
        EXPECT_EQ(std::bit_cast<Bits>(rig.filters[1]->s2), std::bit_cast<Bits>(row.after))
            << row.before;
        // The other words of the two filters are left alone.
        EXPECT_EQ(std::bit_cast<Bits>(rig.filters[0]->s2), Bits{0});
        EXPECT_EQ(std::bit_cast<Bits>(rig.filters[1]->s1), Bits{0});
    }
    // No filters, or no channels: nothing is touched.
    FlushSubnormalFilterState(nullptr, 2);
    MixRig rig(kSampleKindSigned, 16, 1, 1, 8);
    rig.SetMode(kMixModeFilter, {}, {}, {});
    rig.filters[0]->s1 = kSmallestSubnormal;
    // With a count of 0 even a valid table is left unread, so the subnormal survives.
    FlushSubnormalFilterState(rig.block.filters, 0);
    EXPECT_EQ(rig.filters[0]->s1, kSmallestSubnormal);
}

TEST(MixSelect, PerSoundRecordHelpers) {
    // The 32-bit build's tolerance and 18.14 step: mix_job_test.cpp.
    if constexpr (kWideBuild) {
        // Unity tolerance: 1e-8 absolute below 1, relative from 1 on.
        SMixParams params{};
        // Both gains lie 5e-9 from 1, inside the 1e-8 tolerance on either side.
        const bus_sample_t gainsNear[2] = {bus_sample_t(1.0 + 5e-9), bus_sample_t(1.0 - 5e-9)};
        FillMixGains(&params, 1.0, gainsNear, 2);
        EXPECT_EQ(params.unity, 1);
        // Just outside the tolerance; in a float bus the nearest float above 1.
        const bus_sample_t gainsOff[2] = {
            1.0,
            std::max(bus_sample_t(1.00000002), std::nextafter(bus_sample_t{1}, bus_sample_t{2}))};
        // One channel outside the tolerance clears unity for the whole sound, though the first
        // gain is exactly 1.
        FillMixGains(&params, 1.0, gainsOff, 2);
        EXPECT_EQ(params.unity, 0);
        EXPECT_EQ(params.gain[1], gainsOff[1]);
        // With no channels there is no gain to differ from 1, so unity is 1 despite the voice gain
        // of 0.5.
        FillMixGains(&params, 0.5, gainsOff, 0);
        EXPECT_EQ(params.unity, 1);
        EXPECT_TRUE(IsUnityMixGain(-1.0 + 2.0));
        // The sign counts: a gain of -1 inverts the signal and cannot be skipped as unity.
        EXPECT_FALSE(IsUnityMixGain(-1.0));

        // Rate step in 20.44 fixed point, truncated toward zero.
        struct StepRow {
            double t;
            int32_t integer;
            uint64_t fraction;
            bool unit;
        };
        // Truncation shows just below 1: 1 - 2^-53 gives integer 0 and a fraction of 44 one bits,
        // where rounding would give the unit step. A zero fraction is not enough for the unit step
        // either, as 2.0 shows.
        const StepRow steps[] = {
            {1.0, 1, 0, true},
            {1.0 + 0x1p-45, 1, 0, true},  // below 2^-44 above 1: still the unit step
            {1.0 + 0x1p-44, 1, 1, false},
            {1.0 - 0x1p-53, 0, (uint64_t{1} << 44) - 1, false},
            {2.0, 2, 0, false},
            {1.5, 1, uint64_t{1} << 43, false},
            {44100.0 / 48000.0, 0, static_cast<uint64_t>(44100.0 / 48000.0 * 0x1p44), false},
            {0.0, 0, 0, false},
        };
        for (const StepRow& row : steps) {
            SMixParams p{};
            EXPECT_EQ(ComputeMixStep(row.t, &p), row.unit) << row.t;
            EXPECT_EQ(p.stepInteger, row.integer) << row.t;
            EXPECT_EQ(p.stepFraction, row.fraction) << row.t;
        }
    }

    // Gain indices: source slot + bus slot x stride, only inside the counts.
    SMixBusBlock render{};
    render.format.channels = 2;
    render.speakerSlot[0] = 0;
    render.speakerSlot[1] = 5;
    // Markers just outside the counts: [0][1] is past the single source channel and [2][0] past
    // the two bus channels, so a loop running too far overwrites one.
    render.gainIndex[0][1] = 999;
    render.gainIndex[2][0] = 777;
    const uint32_t base[8] = {2, 3};
    // Stride 11 and one source channel: base[0] = 2 gives 2 + 0 x 11 = 2 for slot 0 and 2 + 5 x 11
    // = 57 for slot 5. base[1] = 3 lies beyond the count and is not used.
    FillGainIndex(&render, base, 11, 1);
    EXPECT_EQ(render.gainIndex[0][0], 2u);
    EXPECT_EQ(render.gainIndex[1][0], 57u);
    EXPECT_EQ(render.gainIndex[0][1], 999u);
    EXPECT_EQ(render.gainIndex[2][0], 777u);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
