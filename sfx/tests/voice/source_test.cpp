// The voice base: gains, channel gains, groups, outputs, filters, effect
// chain, output matrices and the reference count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "voice_fakes.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using testing_voice::FloatFormat;
using testing_voice::TestBus;
using testing_voice::TestEffect;
using testing_voice::TestVoice;

TEST(VoiceGain, ClampSilentFlagAndRange) {
    TestVoice v;
    v.Open(FloatFormat(2, 48000));
    // The default range ends at 1000, so larger requests are held there without an error being
    // reported.
    v.SetVolume(2000.0f);
    EXPECT_EQ(v.GetVolume(), 1000.0f);
    // A gain this small is flagged as silent although it is not exactly zero. The next audible
    // volume has to clear the flag again.
    v.SetVolume(0.0000005f);
    EXPECT_NE(v.Status() & kSourceSilentGain, 0u);
    v.SetVolume(0.5f);
    EXPECT_EQ(v.Status() & kSourceSilentGain, 0u);
    v.SetVolume(-3.0f);  // below the minimum 0
    EXPECT_EQ(v.GetVolume(), 0.0f);

    // The range is stored as given; the stored gain is not clamped again.
    v.SetVolume(0.9f);
    v.SetVolumeRange(0.2f, 0.5f);
    float lo = 0, hi = 0;
    v.GetVolumeRange(&lo, &hi);
    EXPECT_EQ(lo, 0.2f);
    EXPECT_EQ(hi, 0.5f);
    EXPECT_EQ(v.GetVolume(), 0.9f);
    // The new range takes effect with the next SetVolume, which raises 0.1 to the minimum of 0.2.
    v.SetVolume(0.1f);
    EXPECT_EQ(v.GetVolume(), 0.2f);

    v.SetMute(true);
    EXPECT_TRUE(v.IsMuted());
    EXPECT_NE(v.Status() & kSourceMuted, 0u);
    v.SetMute(false);
    EXPECT_FALSE(v.IsMuted());
    EXPECT_EQ(v.ReservedOperation(&v, 1), 7u);
    EXPECT_EQ(v.ReservedOperation(nullptr, 1), 3u);
    EXPECT_EQ(v.ReservedOperation(&v, 0), 3u);
}

TEST(VoiceGain, ChannelGainsUnityTest) {
    // A gain counts as unity within 1e-8 x max(|g|, 1) in the 64-bit build and
    // 1e-6 x max(|g|, 1) in the 32-bit build.
    struct Case {
        float a, b;
        // flaggedWide is the answer expected in the 64-bit build, flaggedNarrow the one in the
        // 32-bit build. They differ only for gains between the two tolerances, such as 1 + 2^-20.
        bool flaggedWide, flaggedNarrow;
    };
    const Case cases[] = {
        {1.0f, 1.0f, false, false},
        {1.0f, 1.000000005f, false, false},  // rounds to 1.0f: within 1e-8 either way
        {1.0f, 1.0001f, true, true},
        {0.5f, 1.0f, true, true},
        {1.0f, 1.0f + 0x1p-20f, true, false},  // 9.5e-7 off
        {1.0f, 1.0f - 0x1p-20f, true, false},
        {1.0f, 1.0f + 0x1p-19f, true, true},  // 1.9e-6 off
    };
    for (const Case& c : cases) {
        // Floats next to 1 are at least 2^-24, about 6e-8, away from it. In the 64-bit build only
        // 1.0f itself therefore passes as unity, while the 32-bit build also accepts close
        // neighbours.
        const bool flagged = ByBuild(c.flaggedWide, c.flaggedNarrow);
        TestVoice v;
        v.Open(FloatFormat(2, 44100));
        const float gains[2] = {c.a, c.b};
        EXPECT_EQ(v.SetChannelVolumes(gains, 2), 0u);
        EXPECT_EQ((v.Status() & kSourceChannelGains) != 0, flagged) << c.a << " " << c.b;
        float back[2] = {};
        EXPECT_EQ(v.GetChannelVolumes(back, 2), 0u);
        EXPECT_EQ(back[0], c.a);
        EXPECT_EQ(back[1], c.b);
    }
    TestVoice v;
    v.Open(FloatFormat(2, 44100));
    const float gains[2] = {0.25f, 3000.0f};
    EXPECT_EQ(v.SetChannelVolumes(gains, 2), 0u);
    EXPECT_EQ(v.ChannelGains()[1], bus_sample_t(1000));  // clamped into the range
    EXPECT_EQ(v.SetChannelVolumes(gains, 1), 3u);        // fewer than the channels
    EXPECT_EQ(v.ChannelGains()[0], bus_sample_t(0.25));
    float small[1];
    EXPECT_EQ(v.GetChannelVolumes(small, 1), 3u);
    EXPECT_EQ(v.GetChannelVolumes(nullptr, 2), 3u);
    // A null pointer with count 0 is the reset request: the channel gains return to 1 and the flag
    // is cleared. A null pointer on the reading side is an error instead.
    EXPECT_EQ(v.SetChannelVolumes(nullptr, 0), 0u);
    EXPECT_EQ(v.ChannelGains()[0], bus_sample_t(1));
    EXPECT_EQ(v.Status() & kSourceChannelGains, 0u);
}

TEST(VoiceGroup, IndexAndMask) {
    TestVoice v;
    EXPECT_EQ(v.GetGroupIndex(), 0u);
    EXPECT_EQ(v.SetGroupIndex(63), 0u);
    EXPECT_EQ(v.GetGroupIndex(), 63u);
    // The shift is done on a 64-bit one, because group 63 needs the top bit; shifting a plain int
    // that far is undefined. Group 64 would have no bit in the mask and is refused, leaving 63 in
    // place.
    EXPECT_EQ(v.GroupMask(), uint64_t{1} << 63);
    EXPECT_EQ(v.SetGroupIndex(64), 3u);
    EXPECT_EQ(v.GetGroupIndex(), 63u);
}

TEST(VoiceOutputs, ConnectDisconnectAndErrors) {
    TestBus a(kVoiceKindMasterMix, FloatFormat(2, 48000));
    TestBus b(kVoiceKindSubMix, FloatFormat(2, 48000));
    TestVoice v(kVoiceKindSound);
    // Bus a is listed twice to show that duplicates collapse: three entries end up as two outputs,
    // in order of first appearance.
    IVoice* list[] = {&a, &a, &b};
    EXPECT_EQ(v.SetOutputs(list, 3), 4u);  // no format yet
    v.Open(FloatFormat(2, 48000));
    // A count of 0 with a real list is an error. Disconnecting everything takes a null list with
    // count 0, as done further down.
    EXPECT_EQ(v.SetOutputs(list, 0), 3u);
    EXPECT_EQ(v.SetOutputs(list, 3), 0u);
    IVoice* out[4] = {};
    // n carries the capacity in and the number of outputs back. When the capacity is too small the
    // answer is 11 and n keeps the caller's value.
    uint32_t n = 4;
    EXPECT_EQ(v.GetOutputs(out, &n), 0u);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(out[0], &a);
    EXPECT_EQ(out[1], &b);
    n = 1;
    EXPECT_EQ(v.GetOutputs(out, &n), 11u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(v.GetOutputs(nullptr, &n), 3u);

    const SFilterParams lp{kFilterKindLowPass, 1000.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(v.SetFilter(&lp), 0u);
    // One filter exists per channel of the voice, so stereo gives two. They go away when the
    // outputs are disconnected.
    EXPECT_EQ(v.SourceFilters().size(), 2u);
    EXPECT_EQ(v.SetOutputs(nullptr, 0), 0u);
    n = 4;
    EXPECT_EQ(v.GetOutputs(out, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(v.SourceFilters().empty());

    // The valid bus comes before the null entry, so an empty result proves that the whole list is
    // checked before anything is connected.
    IVoice* with_null[] = {&a, nullptr};
    EXPECT_EQ(v.SetOutputs(with_null, 2), 3u);
    n = 4;
    v.GetOutputs(out, &n);
    EXPECT_EQ(n, 0u);  // nothing changed
}

TEST(VoiceOutputs, SubMixRegistersAndChecksMaster) {
    TestBus master(kVoiceKindMasterMix, FloatFormat(2, 48000));
    // This bus differs from the first only in its sample rate, which is enough for a sub-mix at
    // 48000 to be refused with 34.
    TestBus other(kVoiceKindMasterMix, FloatFormat(2, 44100));
    TestVoice sub(kVoiceKindSubMix);
    sub.Open(FloatFormat(2, 48000));
    IVoice* wrong[] = {&other};
    EXPECT_EQ(sub.SetOutputs(wrong, 1), 34u);
    IVoice* list[] = {&master};
    EXPECT_EQ(sub.SetOutputs(list, 1), 0u);
    // A sub-mix registers itself with the bus as part of SetOutputs. For the plain sounds in these
    // tests, AddInput is called by hand.
    ASSERT_EQ(master.inputs.size(), 1u);
    EXPECT_EQ(sub.AttachCount().load(), 1u);
    EXPECT_NE(sub.FindOutputMatrix(&master), nullptr);
    EXPECT_EQ(sub.SetOutputs(nullptr, 0), 0u);
    EXPECT_TRUE(master.inputs.empty());
    EXPECT_EQ(sub.AttachCount().load(), 0u);
    // The per-bus matrix stays for a later connection.
    EXPECT_NE(sub.FindOutputMatrix(&master), nullptr);
}

TEST(VoiceFilters, SourceAndBusFilters) {
    TestVoice v(kVoiceKindSound);
    v.Open(FloatFormat(2, 44100));
    // Both values are out of range on purpose. The frequency is held at 22030, 20 below half of
    // the 44100 rate, and the width of 0 is raised to 1e-6, so it never reaches zero.
    const SFilterParams high{kFilterKindLowPass, 30000.0f, 0, 0.0f, 0.0f};
    EXPECT_EQ(v.SetFilter(&high), 0u);
    ASSERT_EQ(v.SourceFilters().size(), 2u);
    for (auto& f : v.SourceFilters()) {
        EXPECT_EQ(f->setup.frequency, 22030.0f);
        EXPECT_EQ(f->setup.width, 1e-6f);
        EXPECT_EQ(f->sampleRate, 44100.0);
    }
    // Same kind and rate: retuned in place.
    const auto* first = v.SourceFilters()[0].get();
    const SFilterParams lower{kFilterKindLowPass, 500.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(v.SetFilter(&lower), 0u);
    EXPECT_EQ(v.SourceFilters()[0].get(), first);
    EXPECT_EQ(v.SourceFilters()[0]->setup.frequency, 500.0f);

    const SFilterParams custom{kFilterKindCustom, 500.0f, 0, 0.7f, 0.0f};
    // The refusal is not free of effects: the filters already in place are removed along with it.
    // The null kind removes them too, but counts as success.
    EXPECT_EQ(v.SetFilter(&custom), 2u);
    EXPECT_TRUE(v.SourceFilters().empty());
    EXPECT_EQ(v.SetFilter(&lower), 0u);
    const SFilterParams none{kFilterKindNull, 500.0f, 0, 0.7f, 0.0f};
    EXPECT_EQ(v.SetFilter(&none), 0u);
    EXPECT_TRUE(v.SourceFilters().empty());

    TestBus bus(kVoiceKindMasterMix, FloatFormat(2, 44100));
    // Never connected to the voice, so it can only be refused as a target for output parameters.
    TestBus stranger(kVoiceKindMasterMix, FloatFormat(2, 44100));
    IVoice* list[] = {&bus};
    ASSERT_EQ(v.SetOutputs(list, 1), 0u);
    EXPECT_EQ(v.SetOutputParams(nullptr, &lower), 3u);
    EXPECT_EQ(v.SetOutputParams(&stranger, &lower), 3u);
    const SFilterParams peak{kFilterKindPeakingEQ, 1000.0f, 0, 1.0f, 6.0f};
    EXPECT_EQ(v.SetOutputParams(&bus, &peak), 0u);
    SOutputParams* op = v.FindOutputParams(&bus);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->filters.size(), 2u);
    EXPECT_EQ(op->params.gain, 6.0f);
    EXPECT_EQ(v.SetOutputParams(&bus, &custom), 2u);
    // Null parameters remove the entry for this bus, so a pointer obtained from FindOutputParams
    // before this call must not be used after it.
    EXPECT_EQ(v.SetOutputParams(&bus, nullptr), 0u);
    EXPECT_EQ(v.FindOutputParams(&bus), nullptr);

    // Once the voice is positional, SetFilter answers 5.
    v.MakePositional();
    EXPECT_EQ(v.SetFilter(&lower), 5u);
}

TEST(VoiceEffects, ChainChecksAndLimits) {
    TestVoice v;
    v.Open(FloatFormat(2, 48000));
    TestEffect e1(testing_voice::kOwnWidth, 8), e2(testing_voice::kOwnWidth, 8);
    // Each entry names the effect, its initial state and the channel count it asks for. Both
    // effects accept at most 8 channels.
    SEffectChainEntry entries[2] = {{&e1, 1, 2}, {&e2, 1, 2}};
    SEffectChain chain{entries, 2};
    ASSERT_EQ(v.SetEffectChain(&chain), 0u);
    // One reference belongs to the test and one to the chain. The counts below all start from
    // this.
    EXPECT_EQ(e1.refs, 2);
    EXPECT_EQ(e1.prepared, 1);
    EXPECT_EQ(e1.lastFormat.sampleRate, 48000u);
    EXPECT_EQ(e1.lastFormat.bitsPerSample, kBusSampleBits);

    // A null entry is refused before anything is touched.
    SEffectChainEntry bad[2] = {{&e1, 1, 2}, {nullptr, 1, 2}};
    SEffectChain bad_chain{bad, 2};
    EXPECT_EQ(v.SetEffectChain(&bad_chain), 3u);
    EXPECT_EQ(v.EffectChain().size(), 2u);
    // No object lives at this address. The answer 3 has to come from looking at the pointer value
    // alone, since a call through it would crash.
    SEffectChainEntry filled[1] = {{reinterpret_cast<IEffect*>(0xFEEEFEEEFEEEFEEEull), 1, 2}};
    SEffectChain filled_chain{filled, 1};
    EXPECT_EQ(v.SetEffectChain(&filled_chain), 3u);

    SEffectChainEntry got[2] = {};
    // Room for one entry is too little for a chain of two: the answer is 11 and the array stays
    // untouched, so no references are handed out either.
    SEffectChain out{got, 1};
    EXPECT_EQ(v.GetEffectChain(&out), 11u);
    EXPECT_EQ(got[0].effect, nullptr);
    out.count = 2;
    EXPECT_EQ(v.GetEffectChain(&out), 0u);
    EXPECT_EQ(got[1].effect, &e2);
    // Reading the chain adds a reference to each returned effect, which the caller owes back: one
    // for the test, one for the chain and one for got. The counts are lowered by hand below so
    // that later checks stay valid.
    EXPECT_EQ(e2.refs, 3);
    e1.refs -= 1;
    e2.refs -= 1;

    // Switching an effect off resets it, and switching it on again notifies it once. Index 2 is
    // past the end of a chain of two.
    EXPECT_EQ(v.EnableEffect(1, false), 0u);
    EXPECT_EQ(e2.resets, 1);
    EXPECT_EQ(v.EnableEffect(1, true), 0u);
    EXPECT_EQ(e2.enables, 1);
    EXPECT_EQ(v.EnableEffect(2, true), 8u);

    // First entry asks for 10 channels while its effect takes at most 8: the
    // second entry is refused, the chain is dropped, the second effect stays
    // prepared.
    TestEffect f1(testing_voice::kOwnWidth, 8), f2(testing_voice::kOwnWidth, 8);
    SEffectChainEntry wide[2] = {{&f1, 1, 10}, {&f2, 1, 1}};
    SEffectChain wide_chain{wide, 2};
    // Unlike the null entry above, this error is found after the old chain has been given up. A
    // caller cannot rely on the previous effects still being there after every failed call.
    EXPECT_EQ(v.SetEffectChain(&wide_chain), 3u);
    EXPECT_TRUE(v.EffectChain().empty());
    EXPECT_EQ(e1.prepared, 0);
    EXPECT_EQ(e1.refs, 1);
    EXPECT_EQ(f1.prepared, 0);
    EXPECT_EQ(f1.refs, 1);
    EXPECT_EQ(f2.prepared, 1);
    EXPECT_EQ(f2.refs, 1);

    TestEffect other_width(0, 8);
    SEffectChainEntry ow[1] = {{&other_width, 1, 2}};
    SEffectChain ow_chain{ow, 1};
    EXPECT_EQ(v.SetEffectChain(&ow_chain), 34u);
    // The third argument is the code this effect answers when it is prepared, and the voice passes
    // that 9 on unchanged.
    TestEffect refuses(testing_voice::kOwnWidth, 8, 9);
    SEffectChainEntry rf[1] = {{&refuses, 1, 2}};
    SEffectChain rf_chain{rf, 1};
    EXPECT_EQ(v.SetEffectChain(&rf_chain), 9u);
    EXPECT_TRUE(v.EffectChain().empty());
    EXPECT_EQ(v.GetEffectChain(nullptr), 3u);
}

// --- Output matrices -----------------------------------------------------------------------

constexpr double kA = 0.70710677;  // the 32-bit float nearest sqrt(0.5)
// These values are bit positions in a channel mask and at the same time row and column numbers of
// the matrix. The eleven names match its smallest dimension of 11.
enum { FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR };

struct Attached {
    // The bus is declared before the voice so that it is destroyed after it; a voice that is still
    // connected then never outlives its output.
    TestBus bus;
    TestVoice voice;
    CSource::OutputMatrix* matrix = nullptr;
    Attached(uint32_t voice_channels, uint32_t voice_mask, uint32_t bus_channels, uint32_t bus_mask,
             uint32_t mapping = 0)
        : bus(kVoiceKindMasterMix, FloatFormat(bus_channels, 48000, bus_mask)),
          voice(kVoiceKindSound) {
        // The mapping has to be set before the voice is attached, because attaching fills the
        // matrix.
        voice.mapping = mapping;
        voice.Open(FloatFormat(voice_channels, 48000, voice_mask));
        IVoice* list[] = {&bus};
        voice.SetOutputs(list, 1);
        bus.AddInput(&voice, 0);
        matrix = voice.FindOutputMatrix(&bus);
    }
    // Rows are output speakers and columns are input speakers.
    double At(uint32_t o, uint32_t i) const { return static_cast<double>(matrix->matrix.At(o, i)); }
};

TEST(OutputMatrix, StereoInto51) {
    Attached t(2, 0x3, 6, 0x3F);
    ASSERT_NE(t.matrix, nullptr);
    EXPECT_EQ(t.matrix->matrix.rowCount, 11u);
    EXPECT_EQ(t.matrix->matrix.rowLength, 11u);
    EXPECT_EQ(t.matrix->matrix.passThrough, 0);
    const int rows[] = {FL, FR, FC, LFE, BL, BR};
    for (int o : rows)
        for (int i : {FL, FR}) {
            // Each front channel keeps full gain in its own front and back speaker, and adds
            // 0.7071 to the centre and to LFE. Nothing crosses from left to right.
            double want = 0;
            if ((o == FL && i == FL) || (o == FR && i == FR)) want = 1;
            if (o == FC || o == LFE) want = static_cast<double>(static_cast<float>(kA));
            if ((o == BL && i == FL) || (o == BR && i == FR)) want = 1;
            EXPECT_EQ(t.At(o, i), want) << o << "," << i;
        }
}

TEST(OutputMatrix, DownMixes) {
    Attached t(6, 0x3F, 2, 0x3);
    // Rounding to float first allows exact comparison with the stored gains.
    const double a = static_cast<float>(kA);
    EXPECT_EQ(t.At(FL, FL), 1.0);
    EXPECT_EQ(t.At(FL, FC), a);
    EXPECT_EQ(t.At(FL, LFE), a);
    EXPECT_EQ(t.At(FL, BL), 1.0);
    EXPECT_EQ(t.At(FL, FR), 0.0);
    EXPECT_EQ(t.At(FL, BR), 0.0);
    EXPECT_EQ(t.At(FR, FR), 1.0);
    EXPECT_EQ(t.At(FR, FC), a);
    EXPECT_EQ(t.At(FR, BR), 1.0);

    Attached mono_in(1, 0x1, 2, 0x3);
    EXPECT_EQ(mono_in.At(FL, FL), 1.0);
    EXPECT_EQ(mono_in.At(FR, FL), 1.0);
    Attached mono_out(2, 0x3, 1, 0x1);
    // Two equal channels add up to 0.5 + 0.5 = 1, so folding to mono does not raise their level.
    // The opposite direction copies the one channel at full gain to both sides.
    EXPECT_EQ(mono_out.At(FL, FL), 0.5);
    EXPECT_EQ(mono_out.At(FL, FR), 0.5);
    Attached same(2, 0x3, 2, 0x3);
    EXPECT_EQ(same.matrix->matrix.passThrough, 1);
}

TEST(OutputMatrix, MasksAndSizes) {
    Attached keeps(2, 0x5, 2, 0x3);
    EXPECT_EQ(keeps.matrix->matrix.inputMask, 0x5u);
    // Mask 0x7 names three speakers for two channels, so the default 0x3 replaces it, also in the
    // voice's own format. Mask 0x5 names exactly two and is kept.
    Attached normalised(2, 0x7, 2, 0x3);
    EXPECT_EQ(normalised.matrix->matrix.inputMask, 0x3u);
    EXPECT_EQ(normalised.voice.Format().channelMask, 0x3u);

    Attached ten(2, 0x3, 10, 0x563F);
    // The highest bit in 0x563F is 14, so positions 0 to 14 need 15 rows, although the bus has
    // only ten channels.
    EXPECT_EQ(ten.matrix->matrix.rowCount, 15u);
    EXPECT_EQ(ten.matrix->matrix.rowLength, 15u);
    const double a = static_cast<float>(kA);
    EXPECT_EQ(ten.At(FL, FL), 1.0);
    EXPECT_EQ(ten.At(FC, FL), a);
    EXPECT_EQ(ten.At(LFE, FR), a);
    EXPECT_EQ(ten.At(BL, FL), 1.0);
    EXPECT_EQ(ten.At(SR, FR), 1.0);
    EXPECT_EQ(ten.At(FL, FR), 0.0);

    // Mapping 2 fills just the diagonal: the centre and back speakers get nothing from the fronts,
    // and the direct flag is set even on a wider bus.
    Attached dop(2, 0x3, 6, 0x3F, 2);
    EXPECT_EQ(dop.At(FL, FL), 1.0);
    EXPECT_EQ(dop.At(FR, FR), 1.0);
    EXPECT_EQ(dop.At(FC, FL), 0.0);
    EXPECT_EQ(dop.At(BL, FL), 0.0);
    EXPECT_EQ(dop.matrix->matrix.passThrough, 1);
}

// One dimension serves as row count and row stride, from the highest position
// of either mask: top speakers (11 and up) on one side only neither run past
// the gains nor fold into a neighbouring row. The direct flag needs the same
// speakers on both sides and a bus with a channel for each voice channel.
TEST(OutputMatrix, SquareLayoutCoversBothMasks) {
    // The dimension is the highest used bit plus one, but at least 11. Mask 0x3000 ends at bit 13
    // and gives 14; 0x80000 ends at bit 19 and gives 20.
    const struct {
        uint32_t voiceChannels, voiceMask, busChannels, busMask;
        uint32_t dimension, inputMask, outputMask;
        uint8_t direct;
    } cases[] = {
        {2, 0x3, 2, 0x3, 11, 0x3, 0x3, 1},
        {2, 0x3, 10, 0x563F, 15, 0x3, 0x563F, 0},  // top positions on the bus only
        {2, 0x3000, 2, 0x3, 14, 0x3000, 0x3, 0},   // top positions on the voice only
        {2, 0x3, 2, 0x3000, 14, 0x3, 0x3000, 0},   // a bus of top speakers only
        {2, 0x30000, 2, 0x30000, 18, 0x30000, 0x30000, 1},
        {1, 0x80000, 1, 0x80000, 20, 0x80000, 0x80000, 1},
        {4, 0x3, 2, 0x3, 11, 0x33, 0x3, 0},  // fewer bits than channels: default mask
        {3, 0x7, 2, 0x7, 11, 0x7, 0x3, 0},   // same mask, but wider than the bus
        {2, 0x1000, 6, 0x60F, 11, 0x3, 0x60F, 0},
    };
    // Masks are corrected before the size is taken. In the last row 0x1000 has one bit for two
    // channels and becomes 0x3, so its bit 12 no longer counts, and bit 10 of 0x60F gives 11.
    for (const auto& c : cases) {
        Attached t(c.voiceChannels, c.voiceMask, c.busChannels, c.busMask);
        ASSERT_NE(t.matrix, nullptr);
        const auto& mx = t.matrix->matrix;
        const std::string what = std::to_string(c.voiceMask) + " on " + std::to_string(c.busMask);
        EXPECT_EQ(mx.rowCount, c.dimension) << what;
        EXPECT_EQ(mx.rowLength, c.dimension) << what;
        EXPECT_EQ(mx.gains.size(), size_t{c.dimension} * c.dimension) << what;
        EXPECT_EQ(mx.inputMask, c.inputMask) << what;
        EXPECT_EQ(mx.outputMask, c.outputMask) << what;
        EXPECT_EQ(mx.passThrough, c.direct) << what;
        EXPECT_EQ(t.voice.Format().channelMask, c.inputMask) << what;
    }

    // Direct mapping reaches the top positions on the diagonal.
    Attached top(2, 0x30000, 2, 0x30000, 1);
    EXPECT_EQ(top.At(16, 16), 1.0);
    EXPECT_EQ(top.At(17, 17), 1.0);
    EXPECT_EQ(top.At(16, 17), 0.0);

    // The wider voice is mixed through the bus table: its centre folds into
    // both fronts instead of being written as a third bus channel.
    const double a = static_cast<float>(kA);
    Attached wide(3, 0x7, 2, 0x7);
    EXPECT_EQ(wide.At(FL, FL), 1.0);
    EXPECT_EQ(wide.At(FR, FR), 1.0);
    EXPECT_EQ(wide.At(FL, FC), a);
    EXPECT_EQ(wide.At(FR, FC), a);

    // A caller's matrix over the whole square reads back unchanged, bus
    // rows of top speakers included.
    Attached tall(2, 0x3, 2, 0x3000);
    std::vector<float> full(14 * 14);
    // Each cell gets its own value, so a wrong stride or swapped index cannot go unnoticed. Cell
    // (13, 1) is entry 13 x 14 + 1 = 183 and holds 183.5.
    for (size_t k = 0; k < full.size(); ++k) full[k] = 0.5f + static_cast<float>(k);
    ASSERT_EQ(tall.voice.SetOutputMatrix(&tall.bus, full.data(), 14, 14), 0u);
    EXPECT_EQ(tall.At(13, 1), full[13 * 14 + 1]);
    EXPECT_EQ(tall.At(12, 0), full[12 * 14 + 0]);
    // Filling with -1, a value absent from the matrix, exposes any cell that the call leaves
    // unwritten.
    std::vector<float> back(14 * 14, -1.0f);
    ASSERT_EQ(tall.voice.GetOutputMatrix(&tall.bus, back.data(), 14, 14), 0u);
    EXPECT_EQ(back, full);
}

TEST(OutputMatrix, CallerMatrices) {
    Attached t(2, 0x3, 2, 0x3);
    std::vector<float> full(121);
    for (size_t k = 0; k < full.size(); ++k) full[k] = 0.01f * static_cast<float>(k);
    EXPECT_EQ(t.voice.SetOutputMatrix(&t.bus, full.data(), 11, 11), 0u);
    std::vector<float> back(121, -1.0f);
    EXPECT_EQ(t.voice.GetOutputMatrix(&t.bus, back.data(), 11, 11), 0u);
    EXPECT_EQ(back, full);
    EXPECT_EQ(t.matrix->matrix.passThrough, 0);

    // A smaller matrix replaces the whole stored one: its four values land in the top left corner,
    // row by row, and the rest becomes 0 instead of keeping the gains set above.
    const float two[4] = {1, 2, 3, 4};
    EXPECT_EQ(t.voice.SetOutputMatrix(&t.bus, two, 2, 2), 0u);
    for (uint32_t o = 0; o < 11; ++o)
        for (uint32_t i = 0; i < 11; ++i) {
            const double want = o < 2 && i < 2 ? two[o * 2 + i] : 0.0;
            EXPECT_EQ(t.At(o, i), want);
        }
    // The destination is wider than the stored matrix. Rows follow the caller's width of 12, so
    // entry 12 is row 1, column 0, and the column past the stored eleven reads as 0.
    float bigger[4 * 12];
    EXPECT_EQ(t.voice.GetOutputMatrix(&t.bus, bigger, 4, 12), 0u);
    EXPECT_EQ(bigger[1 * 12 + 0], 3.0f);
    EXPECT_EQ(bigger[0 * 12 + 11], 0.0f);

    TestBus stranger(kVoiceKindMasterMix, FloatFormat(2, 48000));
    EXPECT_EQ(t.voice.SetOutputMatrix(&stranger, two, 2, 2), 8u);
    EXPECT_EQ(t.voice.GetOutputMatrix(&stranger, bigger, 2, 2), 8u);
    EXPECT_EQ(t.voice.SetOutputMatrix(&t.bus, two, 0, 2), 3u);
    EXPECT_EQ(t.voice.GetOutputMatrix(nullptr, bigger, 2, 2), 3u);

    // A matrix set by the caller lasts until the next attachment.
    EXPECT_EQ(t.voice.SetOutputMatrix(&t.bus, two, 2, 2), 0u);
    // Attaching again recomputes the default gains for this pair of layouts, so the cross gain of
    // 2 set above is gone.
    t.bus.AddInput(&t.voice, 0);
    EXPECT_EQ(t.At(FL, FR), 0.0);
    EXPECT_EQ(t.At(FL, FL), 1.0);

    // A positional sound gets its output gains from the panning computation, so a matrix from the
    // caller is refused with 5.
    t.voice.MakePositional();
    EXPECT_EQ(t.voice.SetOutputMatrix(&t.bus, two, 2, 2), 5u);
}

TEST(VoiceLifecycle, CollectableAndRelease) {
    TestBus bus(kVoiceKindMasterMix, FloatFormat(2, 48000));
    // The voice has to be on the heap, because its last Release deletes it.
    auto* v = new TestVoice(kVoiceKindSubMix);
    v->Open(FloatFormat(2, 48000));
    IVoice* list[] = {&bus};
    ASSERT_EQ(v->SetOutputs(list, 1), 0u);
    v->LockVoice();
    EXPECT_FALSE(v->IsCollectable(false));  // attached
    v->UnlockVoice();
    EXPECT_EQ(v->AddRef(), 2u);
    EXPECT_EQ(v->Release(), 1u);
    v->PendingRequests().store(kTaskChange);
    EXPECT_FALSE(v->IsCollectable(true));
    v->PendingRequests().store(0);
    // Without a system the last release disconnects and deletes at once.
    EXPECT_EQ(v->Release(), 0u);
    EXPECT_TRUE(bus.inputs.empty());
}

// The render thread reads a voice under its lock while the host changes it.
TEST(VoiceConcurrency, HostAndRenderThreads) {
    TestBus bus(kVoiceKindMasterMix, FloatFormat(2, 48000));
    TestVoice v(kVoiceKindSound);
    v.Open(FloatFormat(2, 48000));
    IVoice* list[] = {&bus};
    // The connection is asserted before any thread starts. Leaving the test while a std::thread is
    // still joinable would end the whole program.
    ASSERT_EQ(v.SetOutputs(list, 1), 0u);
    bus.AddInput(&v, 0);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bad{0};
    std::thread render([&] {
        while (!stop.load()) {
            // The lock covers both the lookups and the use of what they return: the matrix pointer
            // and the reference to the gains are only valid while no host thread can change the
            // voice.
            v.GetSyncLock()->Lock();
            auto* m = v.GetOrCreateOutputMatrix(&bus);
            const auto& g = v.ChannelGains();
            // Failures are counted in an atomic and judged once at the end. The expected size 121
            // is the 11 x 11 matrix.
            if (m == nullptr || g.size() != 2 || m->matrix.gains.size() != 121) ++bad;
            const float gain = v.Gain();
            if (!(gain >= 0.0f && gain <= 1000.0f)) ++bad;
            v.GetSyncLock()->Unlock();
        }
    });
    std::vector<std::thread> hosts;
    for (int t = 0; t < 3; ++t)
        hosts.emplace_back([&, t] {
            const float two[4] = {1, 0, 0, 1};
            for (int k = 0; k < 2000; ++k) {
                // The offset t makes the three threads write different volumes at the same time,
                // between 0 and 1.5, so each value the reader sees has to lie within the default
                // range.
                v.SetVolume(static_cast<float>((k + t) % 7) * 0.25f);
                const float gains[2] = {0.5f, static_cast<float>(k % 3)};
                v.SetChannelVolumes(gains, 2);
                v.SetOutputMatrix(&bus, two, 2, 2);
                // The frequency changes on each pass, so the filters are set up again 2000 times
                // per thread while the others work on the same voice.
                const SFilterParams lp{kFilterKindLowPass, 100.0f + k, 0, 0.7f, 0.0f};
                v.SetFilter(&lp);
            }
        });
    // The hosts are joined before stop is set, so the reader keeps running through all their
    // changes. Joining it as well before bad is read makes the count final.
    for (auto& h : hosts) h.join();
    stop.store(true);
    render.join();
    EXPECT_EQ(bad.load(), 0u);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
