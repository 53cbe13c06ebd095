// The bus block: opening, pass bookkeeping, the master output step, its
// options and the silence detector.
#include "mixer/audio_render.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace ovix::OVIX_SFX_NS {
namespace {

// Drives a bus through its public calls and checks the samples, return codes and option state that
// result. A typical test opens a bus, writes constant samples straight into its channel buffers,
// sets options, then runs PostProcess for the in-place steps or RenderOutput for the whole way to
// bytes. Open has to come before anything that touches samples, because the buffers and the block
// length come from it. The silence detector is tested both alone, on hand-made blocks, and through
// RenderOutput, where its verdict decides whether bytes are delivered.
SAudioFormat Fmt(int32_t kind, uint32_t channels, uint16_t bits, uint32_t rate, uint32_t mask = 0,
                 uint16_t valid = 0) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kind;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.validBits = valid;
    f.sampleRate = rate;
    f.channelMask = mask;
    return f;
}

TEST(AudioRender, OpenSizesAndPositions) {
    AudioRender bus;
    const SAudioFormat s16 = Fmt(0, 2, 16, 44100, 3);
    // The block rate is in thousandths of a block per second: 44100 x 1000 / 100000 = 441 frames,
    // and the bus holds 444, the next multiple of four.
    EXPECT_EQ(bus.Open(&s16, 100000, 0, nullptr, 0, 0), 0u);
    EXPECT_EQ(bus.frames, 444);
    EXPECT_NE(bus.channelBuffers[1], nullptr);

    // Channel counts just outside 1 to 8 are refused with code 34, and nothing may be allocated on
    // that path.
    for (uint32_t ch : {0u, 9u}) {
        AudioRender b;
        const SAudioFormat f = Fmt(0, ch, 16, 44100);
        EXPECT_EQ(b.Open(&f, 100000, 0, nullptr, 0, 0), 34u);
        EXPECT_EQ(b.channelBuffers[0], nullptr);
    }
    AudioRender zeroRate;
    const SAudioFormat z = Fmt(0, 2, 16, 0);
    EXPECT_EQ(zeroRate.Open(&z, 100000, 0, nullptr, 0, 0), 34u);

    AudioRender six;
    // A mask whose bit count disagrees with the channel count is replaced by the default for that
    // count. Here 0x60F has bits 0 to 3, 9 and 10 set, which become the positions below; unused
    // slots hold -1.
    const SAudioFormat f6 = Fmt(2, 6, 32, 48000, 0x1F);  // five bits set
    // A block rate of 0 is accepted, but without a block length no buffers can be sized yet.
    EXPECT_EQ(six.Open(&f6, 0, 0, nullptr, 0, 0), 0u);
    EXPECT_EQ(six.format.channelMask, 0x60Fu);
    const int32_t want[8] = {0, 1, 2, 3, 9, 10, -1, -1};
    EXPECT_EQ(std::memcmp(six.ChannelPositions(), want, sizeof want), 0);
    EXPECT_FALSE(six.HasBuffers());
    // A sub-mix bus without a block rate cannot begin a pass on its own ...
    EXPECT_EQ(six.BeginPass(nullptr, 5, 1), -1);
    // ... and inherits one from its parent.
    AudioRender parent;
    const SAudioFormat pf = Fmt(2, 2, 32, 48000, 3);
    parent.Open(&pf, 100000, 1, nullptr, 0, 0);
    EXPECT_EQ(six.BeginPass(&parent, 6, 1), 0);
    EXPECT_EQ(six.frames, 480);
    // The flag comes from the parent, whose third Open argument was 1 while this bus was opened
    // with 0.
    EXPECT_EQ(six.EffectFlag(), 1);
    EXPECT_EQ(six.clearPending, 1);
    // The same pass with a mask inside the recorded one: already rendered.
    EXPECT_EQ(six.BeginPass(&parent, 6, 1), 1);
    // Mask 3 has a bit that the recorded mask 1 lacks, so the same pass number has to be rendered
    // again.
    EXPECT_EQ(six.BeginPass(&parent, 6, 3), 0);
}

// Listener that records what the bus reports. Destroy deletes the object, so it has to be created
// with new, and the bus owns it once it is set.
struct CountingListener : IOutputListener {
    int calls = 0;
    uint64_t pass = 0;
    uint32_t frames = 0;
    // Points at a counter outside the object, because the object is gone by the time a test can
    // look.
    int* destroyed = nullptr;
    void OnOutputData(uint64_t id, bus_sample_t**, uint32_t n) override {
        ++calls;
        pass = id;
        frames = n;
    }
    void Destroy() override {
        if (destroyed) ++*destroyed;
        delete this;
    }
};

class OutputStep : public ::testing::Test {
protected:
    // 48000 x 1000 / 93750 = 512, already a multiple of four, so the block is not padded.
    void OpenStereo(uint64_t blockRate = 93750) {  // 512 frames at 48000
        const SAudioFormat f = Fmt(0, 2, 16, 48000, 3);
        ASSERT_EQ(bus.Open(&f, blockRate, 0, nullptr, 0, 0), 0u);
    }
    // Writes the first two channels directly, bypassing the mixing path. The bus must be open with
    // at least two channels, or the pointers are not valid.
    void Fill(double l, double r) {
        for (int i = 0; i < bus.frames; ++i) {
            bus.channelBuffers[0][i] = static_cast<bus_sample_t>(l);
            bus.channelBuffers[1][i] = static_cast<bus_sample_t>(r);
        }
    }
    AudioRender bus;
};

TEST_F(OutputStep, MonoFoldPolarityAndTailClearing) {
    OpenStereo();
    ASSERT_EQ(bus.frames, 512);
    bus.SetMonoFold(true);
    Fill(0.5, -0.25);
    double g = 1.0;
    bus.PostProcess(&g);
    // The fold writes the mean to both channels: (0.5 - 0.25) / 2 = 0.125.
    EXPECT_EQ(bus.channelBuffers[0][0], 0.125);
    EXPECT_EQ(bus.channelBuffers[1][7], 0.125);
    bus.SetMonoFold(false);

    // The argument is a bit mask over channels: 2 is bit 1, so the second channel alone changes
    // sign.
    bus.SetPhaseInvert(2);
    Fill(0.5, 0.5);
    bus.PostProcess(&g);
    EXPECT_EQ(bus.channelBuffers[1][0], -0.5);
    EXPECT_EQ(bus.channelBuffers[0][0], 0.5);
    bus.SetPhaseInvert(0);
    // Clearing the mask empties the gain table instead of filling it with ones.
    EXPECT_TRUE(bus.PolarityGains().empty());

    auto* listener = new CountingListener;
    bus.SetOutputListener(listener);
    Fill(0.25, -0.25);
    // Room for 1024 frames of 4 bytes, while the bus holds 512. The first 2048 bytes are converted
    // samples and the rest must be zeroed, yet the full size is returned. The 0xAB prefill exposes
    // bytes left unwritten.
    std::vector<uint8_t> out(4096, 0xAB);
    const SAudioFormat s16 = Fmt(0, 2, 16, 48000, 3);
    EXPECT_EQ(bus.RenderOutput(out.data(), 4096, s16, 1.0), 4096u);
    int16_t first[2];
    std::memcpy(first, out.data(), 4);
    // 0.25 x 32768 = 8192.
    EXPECT_EQ(first[0], 8192);
    EXPECT_EQ(first[1], -8192);
    for (size_t i = 2048; i < 4096; ++i) ASSERT_EQ(out[i], 0) << i;
    std::vector<uint8_t> small(1024, 0xAB);
    EXPECT_EQ(bus.RenderOutput(small.data(), 1024, s16, 1.0), 1024u);
    EXPECT_EQ(listener->calls, 2);
    // The second request had room for 256 frames, but the listener still gets the whole block.
    EXPECT_EQ(listener->frames, 512u);
}

// The reciprocal of 2 is exact, those of 3 and 7 are not, so the longer rows also depend on the
// order of the sum and on multiplying by the rounded reciprocal instead of dividing.
TEST(MonoFold, MeanInTheBuildsPrecision) {
    // Expected bits from mono_fold_reference.py: the channel-order sum times
    // 1 / channels, in double, or in float with the float nearest 1 / n.
    struct Row {
        std::vector<float> in;
        uint64_t bits64;
        uint32_t bits32;
    };
    const Row rows[] = {
        {{0.5f, 0.1f}, 0x3FD3333334000000ull, 0x3E99999Au},
        {{0.1f, 0.2f, 0.7f}, 0x3FD5555552AAAAAAull, 0x3EAAAAABu},
        {{0.1f, -0.35f, 0.77f, 0.01f, -0.6f, 0.123f, 0.9f}, 0x3FC16D20FE492492ull, 0x3E0B6908u},
    };
    for (const Row& row : rows) {
        AudioRender bus;
        const uint32_t n = static_cast<uint32_t>(row.in.size());
        const SAudioFormat f = Fmt(2, n, 32, 48000);
        ASSERT_EQ(bus.Open(&f, 93750, 0, nullptr, 0, 0), 0u);
        for (uint32_t c = 0; c < n; ++c)
            for (int i = 0; i < bus.frames; ++i) bus.channelBuffers[c][i] = row.in[c];
        bus.SetMonoFold(true);
        double g = 1.0;
        bus.PostProcess(&g);
        for (uint32_t c = 0; c < n; ++c) {
            // Checks the last frame, so a fold that stops short of the block's end fails.
            const bus_sample_t v = bus.channelBuffers[c][bus.frames - 1];
            // Outside a template both branches are still compiled, so the casts are needed to give
            // bit_cast a source of matching size in either build.
            if constexpr (kWideBuild)
                EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(v)), row.bits64) << n;
            else
                EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(v)), row.bits32) << n;
        }
    }
}

// DoP carries DSD bits inside PCM samples, so any change of value destroys the payload. Offset,
// dither and a gain of 0.3 are all requested here, and none may be applied.
TEST_F(OutputStep, DopBlocksPassUntouched) {
    OpenStereo();
    bus.SetDcOffset(0.5f);
    ASSERT_EQ(bus.SetDither(1), 0u);
    Fill(0.25, -0.125);
    bus.dopOutput = 1;
    std::vector<uint8_t> out(512 * 2 * 3);
    const SAudioFormat s24 = Fmt(0, 2, 24, 48000, 3);
    EXPECT_EQ(bus.RenderOutput(out.data(), static_cast<uint32_t>(out.size()), s24, 0.3),
              out.size());
    // Little-endian 24-bit: 0.25 x 2^23 = 0x200000, and -0.125 x 2^23 = -0x100000, which is
    // 0xF00000 in two's complement.
    EXPECT_EQ(out[0] | (out[1] << 8) | (out[2] << 16), 0x200000);
    EXPECT_EQ(out[3] | (out[4] << 8) | (out[5] << 16), 0xF00000);
}

TEST_F(OutputStep, FillDopIdleWritesThePair) {
    const SAudioFormat f = Fmt(0, 2, 24, 44100, 3);
    ASSERT_EQ(bus.Open(&f, 172266, 0, nullptr, 0, 0), 0u);  // 256 frames
    ASSERT_EQ(bus.frames, 256);
    Fill(0.5, 0.5);
    // Fills from frame 253 to the end of the block. The two values alternate by frame and are the
    // same in both channels; both are multiples of 2^-23, so they compare exactly in either sample
    // type.
    bus.FillDopIdle(0, 253);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(bus.channelBuffers[c][252], 0.5);
        EXPECT_EQ(bus.channelBuffers[c][253], 0.04365801811218262);
        EXPECT_EQ(bus.channelBuffers[c][254], -0.04227948188781738);
        EXPECT_EQ(bus.channelBuffers[c][255], 0.04365801811218262);
    }
}

TEST_F(OutputStep, StaleBlockIsClearedBeforeOutput) {
    OpenStereo();
    Fill(0.5, 0.5);
    // Nothing is mixed after the pass begins, so the 0.5 samples belong to an earlier pass and
    // must not be heard. The pass number needs more than 32 bits.
    ASSERT_EQ(bus.BeginPass(nullptr, 0x100000001ull, ~0ull), 0);
    std::vector<int16_t> out(1024, 7);
    const SAudioFormat s16 = Fmt(0, 2, 16, 48000, 3);
    bus.RenderOutput(out.data(), 2048, s16, 1.0);
    for (int16_t v : out) ASSERT_EQ(v, 0);
}

TEST_F(OutputStep, EqualiserGainReachesTheConversion) {
    OpenStereo();
    // SetEqualizer receives no size, so the buffer has to cover the whole parameter block it
    // reads.
    std::vector<uint8_t> params(1216, 0);  // no bands
    ASSERT_EQ(bus.SetEqualizer(params.data(), 0.5f), 0u);
    ASSERT_NE(bus.Equaliser(), nullptr);
    double g = 1.0;
    bus.PostProcess(&g);
    // The equaliser's gain is handed back through the pointer, 1.0 x 0.5, for the later conversion
    // to apply.
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(bus.SetEqualizer(nullptr, 1.0f), 0u);
    EXPECT_EQ(bus.Equaliser(), nullptr);
    // Removing an equaliser that is not there also succeeds.
    EXPECT_EQ(bus.SetEqualizer(nullptr, 1.0f), 0u);
}

TEST(OutputOptions, DitherSelection) {
    // Dither is accepted for integer output of up to 24 valid bits, including 24 valid bits in a
    // 32-bit container. Float and full 32-bit integer formats return 3 and leave the kind at 0.
    // The unknown kind 7 returns success but also ends as 0.
    struct Case {
        SAudioFormat format;
        uint32_t kind, result, after;
    } cases[] = {{Fmt(0, 2, 16, 48000, 3), 1, 0, 1},     {Fmt(2, 2, 32, 48000, 3), 2, 3, 0},
                 {Fmt(0, 2, 32, 48000, 3, 24), 1, 0, 1}, {Fmt(0, 2, 16, 48000, 3), 7, 0, 0},
                 {Fmt(0, 2, 32, 48000, 3), 1, 3, 0},     {Fmt(2, 2, 64, 48000, 3), 1, 3, 0},
                 {Fmt(0, 2, 24, 48000, 3), 2, 0, 2}};
    for (const Case& c : cases) {
        AudioRender bus;
        ASSERT_EQ(bus.Open(&c.format, 100000, 0, nullptr, 0, 0), 0u);
        EXPECT_EQ(bus.SetDither(c.kind), c.result);
        EXPECT_EQ(bus.DitherKind(), c.after);
        if (c.after != 0) {
            SDitherState* s = bus.DitherState(c.after);
            ASSERT_NE(s, nullptr);
            // Both kinds start from the same fixed state, which makes dithered output repeatable.
            EXPECT_EQ(s->scalarA, 22222u);
            EXPECT_EQ(s->laneB[3], 5555558u);
        }
    }
}

TEST(OutputOptions, DcOffsetPolarityAndReverseStereo) {
    AudioRender stereo;
    const SAudioFormat f2 = Fmt(0, 2, 16, 48000, 3);
    stereo.Open(&f2, 100000, 0, nullptr, 0, 0);
    // The activation threshold lies between 1e-6 and 1e-5; smaller offsets count as none.
    stereo.SetDcOffset(0.000001f);
    EXPECT_FALSE(stereo.DcOffsetActive());
    stereo.SetDcOffset(0.00001f);
    EXPECT_TRUE(stereo.DcOffsetActive());
    stereo.SetPhaseInvert(2);
    // The table has eight entries whatever the channel count.
    EXPECT_EQ(stereo.PolarityGains(), (std::vector<double>{1, -1, 1, 1, 1, 1, 1, 1}));
    stereo.SetReverseStereo(1);
    EXPECT_EQ(stereo.ReverseOrder(), (std::vector<int32_t>{1, 0}));
    stereo.SetReverseStereo(0);
    EXPECT_TRUE(stereo.ReverseOrder().empty());

    // Pairs are found by speaker position, not by slot: positions 0/1, 4/5 and 9/10 trade places,
    // while 2 and 3 stay. With mask 0x3b position 2 is absent, so 4 and 5 sit in slots 3 and 4 and
    // those two swap.
    struct Case {
        uint32_t channels, mask;
        std::vector<int32_t> order;
    } cases[] = {{6, 0x3f, {1, 0, 2, 3, 5, 4}},
                 {8, 0x63f, {1, 0, 2, 3, 5, 4, 7, 6}},
                 {4, 0x33, {1, 0, 3, 2}},
                 {5, 0x3b, {1, 0, 2, 4, 3}}};
    for (const Case& c : cases) {
        AudioRender bus;
        const SAudioFormat f = Fmt(0, c.channels, 16, 48000, c.mask);
        bus.Open(&f, 100000, 0, nullptr, 0, 0);
        bus.SetReverseStereo(1);
        EXPECT_EQ(bus.ReverseOrder(), c.order) << std::hex << c.mask;
    }
    AudioRender ordered;
    const SAudioFormat f3 = Fmt(0, 3, 16, 48000, 0xb);
    // Each entry names which set bit of the mask the slot carries. Mask 0xb has positions 0, 1 and
    // 3, so slot 0 holds position 3 and stays, while slots 1 and 2 hold the front pair and swap.
    const uint32_t order[3] = {2, 0, 1};
    ordered.Open(&f3, 100000, 0, order, 0, 0);
    ordered.SetReverseStereo(1);
    EXPECT_EQ(ordered.ReverseOrder(), (std::vector<int32_t>{0, 2, 1}));

    AudioRender surround51;
    const SAudioFormat f6 = Fmt(0, 6, 16, 48000, 0x3f);
    surround51.Open(&f6, 100000, 0, nullptr, 0, 0);
    surround51.SetPhaseInvert(8);
    EXPECT_EQ(surround51.PolarityGains()[3], -1.0);
    EXPECT_EQ(surround51.PolarityGains()[2], 1.0);
}

TEST(SilenceDetection, CountsFromTimes) {
    AudioRender early;
    // Threshold in dB, then the reopen and close times in milliseconds. A block of 480 frames at
    // 48000 Hz lasts 10 ms, hence the counts 1000 / 10 = 100 and 500 / 10 = 50.
    const SSilenceDetectionParams p{-60.0f, 1000, 500};
    early.SetSilenceDetection(&p);  // before the buffers exist: ignored
    EXPECT_EQ(early.SilenceDetector(), nullptr);
    AudioRender bus;
    const SAudioFormat f = Fmt(0, 2, 16, 48000, 3);
    bus.Open(&f, 100000, 0, nullptr, 0, 0);
    bus.SetSilenceDetection(&p);
    ASSERT_NE(bus.SilenceDetector(), nullptr);
    EXPECT_EQ(bus.SilenceDetector()->reopenCount(), 100u);
    EXPECT_EQ(bus.SilenceDetector()->closeCount(), 50u);
    bus.SetSilenceDetection(nullptr);
    EXPECT_EQ(bus.SilenceDetector(), nullptr);
}

// Process returns 0 to deliver a block and 1 to hold it. State 2 is open and state 4 is closed.
TEST(SilenceDetection, StateMachine) {
    std::vector<bus_sample_t> loud(480, 0.5), quiet(480, 0.0);
    const bus_sample_t* L[1] = {loud.data()};
    const bus_sample_t* Q[1] = {quiet.data()};
    CSilenceDetector d;
    // 48000 Hz, 480-frame blocks: reopen 1 block (10 ms), close 3 blocks (30 ms).
    d.Configure(-60.0f, 10, 30, 48000, 480);
    // A loud first block opens the output and is delivered.
    EXPECT_EQ(d.Process(L, 480), 0u);
    EXPECT_EQ(d.state(), 2u);
    EXPECT_EQ(d.Process(Q, 480), 0u);
    EXPECT_EQ(d.Process(Q, 480), 0u);
    // The third quiet block completes the close count and is itself held, so two quiet blocks were
    // delivered.
    EXPECT_EQ(d.Process(Q, 480), 1u);
    EXPECT_EQ(d.state(), 4u);
    // The block that leaves the closed state is held even with a reopen count of 1.
    EXPECT_EQ(d.Process(L, 480), 1u);  // reopening
    EXPECT_EQ(d.Process(L, 480), 0u);  // open
    // A single quiet block between loud ones returns to open.
    EXPECT_EQ(d.Process(Q, 480), 0u);
    EXPECT_EQ(d.Process(L, 480), 0u);
    EXPECT_EQ(d.state(), 2u);

    CSilenceDetector fresh;
    fresh.Configure(-60.0f, 10, 30, 48000, 480);
    // A quiet first block opens the output as well, so a new stream is not held from its start.
    EXPECT_EQ(fresh.Process(Q, 480), 0u);
    EXPECT_EQ(fresh.state(), 2u);
    // Reconfiguring keeps the state.
    fresh.set_state(4);
    fresh.Configure(-50.0f, 10, 30, 48000, 480);
    EXPECT_EQ(fresh.state(), 4u);
}

TEST(SilenceDetection, HoldAndResumeCountsOverLongRuns) {
    // -60 dB, resume 100 ms, hold 2000 ms, 48000 Hz, 480-frame periods:
    // resume count 10, hold count 200.
    std::vector<bus_sample_t> loud(480, 0.01f), quiet(480, 0.0f);
    const bus_sample_t* L[1] = {loud.data()};
    const bus_sample_t* Q[1] = {quiet.data()};
    CSilenceDetector d;
    d.Configure(-60.0f, 100, 2000, 48000, 480);
    EXPECT_EQ(d.reopenCount(), 10u);
    EXPECT_EQ(d.closeCount(), 200u);
    // Silence: delivered for 200 periods (open, then closing 1 .. 199), held
    // from the 201st on.
    for (int k = 1; k <= 200; ++k) ASSERT_EQ(d.Process(Q, 480), 0u) << k;
    EXPECT_EQ(d.Process(Q, 480), 1u);
    EXPECT_EQ(d.state(), 4u);
    // Loud periods: held while reopening (counter 1 .. 9), delivered from the
    // tenth; a quiet period in between closes again.
    EXPECT_EQ(d.Process(L, 480), 1u);
    EXPECT_EQ(d.Process(Q, 480), 1u);
    EXPECT_EQ(d.state(), 4u);
    // The quiet period restarted the counter. Had the earlier loud period still counted, the ninth
    // one here would already be delivered.
    for (int k = 1; k <= 9; ++k) ASSERT_EQ(d.Process(L, 480), 1u) << k;
    EXPECT_EQ(d.Process(L, 480), 0u);
    EXPECT_EQ(d.state(), 2u);
}

TEST_F(OutputStep, HeldBlockDeliversNothingButReachesTheListener) {
    OpenStereo();
    // With both times at zero, the first quiet block is still delivered while closing and the
    // second is held.
    const SSilenceDetectionParams p{-60.0f, 0, 0};
    bus.SetSilenceDetection(&p);
    auto* listener = new CountingListener;
    bus.SetOutputListener(listener);
    // Starts from open, so the first block is not spent on opening the output.
    bus.SilenceDetector()->set_state(2);
    Fill(0.0, 0.0);
    std::vector<uint8_t> out(2048);
    const SAudioFormat s16 = Fmt(0, 2, 16, 48000, 3);
    EXPECT_EQ(bus.RenderOutput(out.data(), 2048, s16, 1.0), 2048u);  // closing
    // A held block returns 0 bytes, which tells the caller that nothing was delivered.
    EXPECT_EQ(bus.RenderOutput(out.data(), 2048, s16, 1.0), 0u);     // closed
    EXPECT_TRUE(bus.OutputHeld());
    EXPECT_EQ(listener->calls, 2);
    int destroyed = 0;
    listener->destroyed = &destroyed;
    // Setting the same pointer again must not destroy it, or the bus would keep a deleted
    // listener.
    bus.SetOutputListener(listener);  // the same one: kept
    EXPECT_EQ(destroyed, 0);
    bus.SetOutputListener(nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(StereoStages, ExcludeEachOtherAndKeepMemory) {
    AudioRender bus;
    const SAudioFormat f = Fmt(0, 2, 16, 44100, 3);
    bus.Open(&f, 100000, 0, nullptr, 0, 0);
    const SCrossfeedParams xf{700.0f, 4.5f};
    EXPECT_EQ(SetupCrossfeed(&bus, &xf), 0u);
    ASSERT_NE(bus.Crossfeed(), nullptr);
    // Marks the filter memory, to show that new parameters update the existing state in place and
    // do not cut the sound's history.
    bus.Crossfeed()->lowL = 0.25;  // memory
    const SCrossfeedParams xf2{900.0f, 6.0f};
    SetupCrossfeed(&bus, &xf2);
    EXPECT_EQ(bus.Crossfeed()->lowL, 0.25);
    const SSurroundParams sp{0, 3.0f, 60.0f, 200, 8000};
    EXPECT_EQ(SetupSurround(&bus, &sp), 0u);
    // Setting up one stage removes the other, in both directions.
    EXPECT_EQ(bus.Crossfeed(), nullptr);
    ASSERT_NE(bus.Surround(), nullptr);
    EXPECT_EQ(SetupCrossfeed(&bus, &xf), 0u);
    EXPECT_EQ(bus.Surround(), nullptr);
    EXPECT_EQ(bus.Crossfeed()->lowL, 0.0);  // a new state starts from zero
    EXPECT_EQ(SetupSurround(&bus, &sp), 0u);
    // Null parameters remove the stage. Crossfeed does not return, since it was discarded when
    // surround was set up.
    EXPECT_EQ(SetupSurround(&bus, nullptr), 0u);
    EXPECT_EQ(bus.Surround(), nullptr);
    EXPECT_EQ(bus.Crossfeed(), nullptr);

    AudioRender six;
    const SAudioFormat f6 = Fmt(0, 6, 16, 44100, 0x3f);
    six.Open(&f6, 100000, 0, nullptr, 0, 0);
    SetupSurround(&six, &sp);
    // Crossfeed needs two channels. On six the call reports success but changes nothing, so the
    // surround stage survives.
    EXPECT_EQ(SetupCrossfeed(&six, &xf), 0u);
    EXPECT_EQ(six.Crossfeed(), nullptr);
    EXPECT_NE(six.Surround(), nullptr);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
