// The master mix and sub-mixes on a started engine: driverless rendering of
// memory PCM sounds through a sub-mix (a sub-mix's gain changed between
// blocks moving across the next block, a glide of its gain frame by frame,
// the master volume over the next block's start), the master mix's operations and
// result codes, and the connection lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../sound/sound_test_support.h"
#include "mixer/master_mix.h"
#include "mixer/sub_mix.h"
#include "mixer_test_support.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using mixer_test::NewMaster;
using sound_test::Engine;

constexpr uint32_t kFrames = 480;  // 48000 Hz at 100 blocks per second

CSubMix* NewSubMix() {
    void* out = nullptr;
    EXPECT_EQ(CreateSubMix(nullptr, &out), 0u);
    return static_cast<CSubMix*>(static_cast<ISubMix*>(out));
}

SMasterMixArgs DriverlessArgs(ISystem* system) {
    SMasterMixArgs a{};
    a.system = system;
    a.openFlags = kMasterDriverless | kMasterNoPanner;
    a.format = kUnsetAudioFormat;
    a.format.sampleKind = kSampleKindFloat;
    a.format.channels = 2;
    a.format.bitsPerSample = 32;
    a.format.sampleRate = 48000;
    a.format.channelMask = 3;
    a.blockRate = 100000;
    a.speedOfSound = 343.5f;
    a.deviceIndex = -1;
    return a;
}

// A memory PCM sound of a constant 16-bit stereo value.
struct ConstantSound {
    std::vector<int16_t> pcm;
    CSoundSW* sound = nullptr;
    ConstantSound(Engine& e, int16_t value, uint32_t frames) : pcm(frames * 2, value) {
        sound = e.NewSound();
        SSoundDesc d{};
        d.system = e.system;
        d.openFlags = kSoundOpenStream;
        d.memoryData = pcm.data();
        MakeAudioFormat(&d.memoryFormat, 2, 16, 48000);
        d.memoryFormat.sampleKind = kSampleKindSigned;
        d.memoryFormat.totalFrames = frames;
        d.memoryFramesPerBlock = kFrames;
        EXPECT_EQ(sound->Open(&d, 128), 0u);
    }
    ~ConstantSound() { sound->Release(); }
};

std::vector<float> RenderOne(CMasterMix* m) {
    std::vector<float> out(kFrames * 2, -9.0f);
    EXPECT_EQ(m->RenderBlock(out.data(), kFrames * 2 * 4), kFrames * 2 * 4);
    return out;
}

// `blocks` blocks rendered one after the other, as one run of samples.
std::vector<float> RenderBlocks(CMasterMix* m, int blocks) {
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block) {
        const auto one = RenderOne(m);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// A driverless master with one sub-mix, a constant tone of 0.5 playing
// through it, as the gain tests stand them; taken down in the graph's order,
// the tone's sound let go last.
struct SToneThroughSubMix {
    CMasterMix* master = NewMaster();
    CSubMix* sub = NewSubMix();
    IVoice* subBus = static_cast<ISubMix*>(sub);
    std::optional<ConstantSound> tone;
    bool playing = false;

    explicit SToneThroughSubMix(Engine& e) {
        SMasterMixArgs a = DriverlessArgs(e.system);
        if (master->Open(&a, 160) != 0u || sub->Open(e.system, &a.format) != 0u) return;
        IVoice* to = master;
        if (sub->SetOutputs(&to, 1) != 0u) return;
        tone.emplace(e, 16384, kFrames * 8);
        playing = tone->sound->SetOutputs(&subBus, 1) == 0u && tone->sound->Play(0) == 0u;
        e.Pump();
    }
    ~SToneThroughSubMix() {
        if (tone) tone->sound->SetOutputs(nullptr, 0);
        sub->SetOutputs(nullptr, 0);
        sub->Release();
        master->Release();
        tone.reset();
    }
    bool Playing() const { return playing; }
};

TEST(MasterMix, OpenChecksAndDriverlessOperations) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    EXPECT_EQ(m->Open(nullptr, 160), 3u);
    EXPECT_EQ(m->Open(&a, 159), 3u);
    EXPECT_EQ(m->Open(&a, 161), 3u);
    a.speedOfSound = INFINITY;
    EXPECT_EQ(m->Open(&a, 160), 3u);
    a.speedOfSound = NAN;
    EXPECT_EQ(m->Open(&a, 160), 3u);
    a = DriverlessArgs(e.system);
    a.format.channels = 12;
    a.format.channelMask = 0;
    a.blockRate = 200000;
    a.format.sampleRate = 44100;
    ASSERT_EQ(m->Open(&a, 160), 0u);
    SAudioFormat f;
    ASSERT_EQ(m->GetFormat(&f), 0u);
    EXPECT_EQ(f.channels, 8u);
    EXPECT_EQ(m->Bus().BlockRate(), 196875u);
    EXPECT_EQ(m->FramesPerBlock(), 224u);
    EXPECT_EQ(m->GetId() >> 56, 0x30u);
    EXPECT_EQ(m->GetType(), 5u);

    EXPECT_EQ(m->Start(8), 0u);
    EXPECT_EQ(m->Stop(), 7u);
    EXPECT_EQ(m->Process(), 7u);
    EXPECT_EQ(m->GetState(), 4u);
    m->SetMute(true);
    EXPECT_EQ(m->GetState(), 0x24u);
    m->SetMute(false);

    m->SetVolume(250.0f);
    EXPECT_EQ(m->GetVolume(), 100.0f);
    m->SetVolume(-1.0f);
    EXPECT_EQ(m->GetVolume(), 0.0f);
    m->SetVolume(1.0f);

    EXPECT_EQ(m->Unlock(), 0);
    EXPECT_EQ(m->Lock(), 1);
    EXPECT_EQ(m->Unlock(), 0);

    uint8_t status[24];
    std::memset(status, 0xEE, sizeof status);
    EXPECT_EQ(m->GetStatus(status, 8), 0u);
    uint32_t words[2];
    std::memcpy(words, status, 8);
    EXPECT_EQ(words[0], a.openFlags);
    EXPECT_EQ(words[1], 224u);
    EXPECT_EQ(status[8], 0xEE);
    EXPECT_EQ(m->GetStatus(nullptr, 8), 3u);

    // One pass per BeginRender ... EndRender; every length error still ends it.
    const uint32_t block = 224 * 8 * 4;
    std::vector<uint8_t> buf(block * 2 + 1, 0x55);
    struct Case {
        uint32_t length;
        uint32_t code;
    } cases[] = {{block + 1, 32}, {block * 2, 33}, {0, 33}, {block, 0}};
    EXPECT_EQ(m->RenderedFrames(), 0u);
    for (const Case& c : cases) {
        ASSERT_EQ(m->BeginRender(), 0u);
        EXPECT_EQ(m->RenderInputs(), 0u);
        uint32_t n = c.length;
        EXPECT_EQ(m->EndRender(buf.data(), &n), c.code);
    }
    ASSERT_EQ(m->BeginRender(), 0u);
    EXPECT_EQ(m->EndRender(buf.data(), nullptr), 3u);
    EXPECT_EQ(m->RenderInputs(), 31u);  // no pass open
    // Every pass counts its block, silent or refused: the frames went by.
    EXPECT_EQ(m->RenderedFrames(), 5u * 224u);
    // Without inputs a block is silence over its full length.
    for (uint32_t i = 0; i < block; ++i) ASSERT_EQ(buf[i], 0) << i;
    m->Release();
}

TEST(MasterMix, DriverModeWithoutADriverIsRefused) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    a.openFlags = kMasterNoPanner;
    a.driverKey = "DRV<nothing-here>";
    EXPECT_EQ(m->Open(&a, 160), 7u);
    EXPECT_EQ(m->Start(0), 9u);
    EXPECT_EQ(m->BeginRender(), 5u);
    m->Release();
}

TEST(MixGraph, SubMixGainIsAppliedOnce) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    CSubMix* sub = NewSubMix();
    SAudioFormat sf = a.format;
    sf.sampleKind = kSampleKindSigned;
    sf.bitsPerSample = 16;
    ASSERT_EQ(sub->Open(e.system, &sf), 0u);
    SAudioFormat got;
    sub->GetFormat(&got);
    EXPECT_EQ(got.sampleKind, kSampleKindFloat);
    EXPECT_EQ(got.bitsPerSample, 32u);
    EXPECT_EQ(got.channelMask, 3u);
    IVoice* master = m;
    ASSERT_EQ(sub->SetOutputs(&master, 1), 0u);
    EXPECT_EQ(sub->Target().ownerMaster, m);

    ConstantSound direct(e, 8192, kFrames * 4);   // 0.25 straight into the master
    ConstantSound nested(e, 16384, kFrames * 4);  // 0.5 through the sub-mix
    IVoice* subBus = static_cast<ISubMix*>(sub);
    ASSERT_EQ(direct.sound->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(nested.sound->SetOutputs(&subBus, 1), 0u);
    sub->SetVolume(0.5f);
    ASSERT_EQ(direct.sound->Play(0), 0u);
    ASSERT_EQ(nested.sound->Play(0), 0u);
    e.Pump();

    IVoice* inputs[4];
    uint32_t count = 1;
    EXPECT_EQ(m->GetInputs(inputs, &count), 11u);
    EXPECT_EQ(count, 1u);
    count = 4;
    EXPECT_EQ(m->GetInputs(inputs, &count), 0u);
    EXPECT_EQ(count, 2u);

    const auto out = RenderOne(m);
    // 0.25 + 0.5 x 0.5: the sub-mix's gain counts once.
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_EQ(out[i], 0.5f) << i;

    // A muted master mix mixes nothing while its sounds advance.
    m->SetMute(true);
    const auto muted = RenderOne(m);
    for (float v : muted) ASSERT_EQ(v, 0.0f);
    m->SetMute(false);

    // A sub-mix whose sounds are silenced still delivers a cleared block.
    sub->SetMute(true);
    const auto half = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_EQ(half[i], 0.25f) << i;

    direct.sound->SetOutputs(nullptr, 0);
    nested.sound->SetOutputs(nullptr, 0);
    sub->SetOutputs(nullptr, 0);
    sub->Release();
    m->Release();
}

// A sub-mix's gain set between two blocks that hold sound (a fade or a
// volume move, made once a block) moves across the second block frame by
// frame to the new gain, which the block after keeps: a step at the block's
// start is a click. A gain set while the sub-mix held no sound (muted), or as
// another sound takes over, starts at once: there is no step to smooth.
TEST(MixGraph, ASubMixGainChangedBetweenBlocksMovesAcrossTheNextBlock) {
    Engine e;
    SToneThroughSubMix g(e);
    ASSERT_TRUE(g.Playing());
    CMasterMix* m = g.master;
    CSubMix* sub = g.sub;
    ConstantSound& tone = *g.tone;
    IVoice* subBus = g.subBus;

    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);
    sub->SetVolume(0.25f);
    const auto moving = RenderOne(m);
    // From just below the old level down to the new one, in even steps.
    EXPECT_GT(moving[0], 0.49f);
    EXPECT_LT(moving[0], 0.5f);
    EXPECT_FLOAT_EQ(moving[(kFrames - 1) * 2], 0.125f);
    const float step = (0.5f - 0.125f) / static_cast<float>(kFrames);
    for (uint32_t f = 1; f < kFrames; ++f) {
        ASSERT_EQ(moving[f * 2], moving[f * 2 + 1]) << f;
        ASSERT_LE(moving[f * 2], moving[(f - 1) * 2]) << f;
        ASSERT_NEAR(moving[(f - 1) * 2] - moving[f * 2], step, step * 1e-3f) << f;
    }
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.125f);

    // Muted, it moves down to silence across one block (see below).
    sub->SetMute(true);
    EXPECT_LT(RenderOne(m)[(kFrames - 1) * 2], 0.001f);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);
    sub->SetVolume(1.0f);
    sub->SetMute(false);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);

    // Nor does a gain set as another sound takes over (the next track): it
    // starts at its gain.
    ConstantSound next(e, 8192, kFrames * 8);  // 0.25
    ASSERT_EQ(next.sound->SetOutputs(&subBus, 1), 0u);
    tone.sound->Stop(0);
    ASSERT_EQ(next.sound->Play(0), 0u);
    sub->SetVolume(0.5f);
    e.Pump();
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.125f);

    next.sound->SetOutputs(nullptr, 0);
}

// A glide of a sub-mix's gain keeps to the frames it renders, whatever its
// caller does between blocks: down over 1000 frames every frame lies on the
// straight line from the old gain, block after block (the last, partial
// block takes the rest of the line across its whole length), and silence
// follows; up again from that silence (a mute's end), the first frame is
// one step above 0, not a block's worth, and the block after the glide has
// the new gain. A glide set from a caller's frame was a step at each frame.
TEST(MixGraph, ASubMixGainGlidesFrameByFrameAcrossTheBlocks) {
    Engine e;
    SToneThroughSubMix g(e);
    ASSERT_TRUE(g.Playing());
    CMasterMix* m = g.master;
    CSubMix* sub = g.sub;
    constexpr uint64_t kDown = 1000;
    ASSERT_EQ(sub->GlideVolume(0.0f, kDown, 0), 0u);
    EXPECT_EQ(sub->GlideFramesLeft(), kDown);
    const std::vector<float> down = RenderBlocks(m, 3);
    EXPECT_EQ(sub->GlideFramesLeft(), 0u);
    for (uint32_t f = 0; f < 2 * kFrames; ++f) {
        const float want = 0.5f * (1.0f - static_cast<float>(f + 1) / static_cast<float>(kDown));
        ASSERT_NEAR(down[f * 2], want, 1e-5f) << f;
        ASSERT_EQ(down[f * 2], down[f * 2 + 1]) << f;
    }
    for (uint32_t f = 1; f < 3 * kFrames; ++f) {
        ASSERT_LE(down[f * 2], down[(f - 1) * 2]) << f;
        ASSERT_LE(down[(f - 1) * 2] - down[f * 2], 0.5f / kDown * 1.001f) << f;
    }
    EXPECT_EQ(down[(3 * kFrames - 1) * 2], 0.0f);
    EXPECT_EQ(sub->GetVolume(), 0.0f);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);

    constexpr uint64_t kUp = 2 * kFrames;
    ASSERT_EQ(sub->GlideVolume(1.0f, kUp, 0), 0u);
    const std::vector<float> up = RenderBlocks(m, 2);
    for (uint32_t f = 0; f < kUp; ++f)
        ASSERT_NEAR(up[f * 2], 0.5f * static_cast<float>(f + 1) / kUp, 1e-5f) << f;
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);

    // A volume set during a glide ends it there.
    ASSERT_EQ(sub->GlideVolume(0.0f, kDown, 0), 0u);
    sub->SetVolume(0.5f);
    EXPECT_EQ(sub->GlideFramesLeft(), 0u);
    EXPECT_EQ(sub->GetVolume(), 0.5f);
}

// A glide that holds its sounds at its end (a pause's fade) moves down over
// its last block towards 0 at the next block's first frame, so that each
// frame the sound played is heard, and the sound holds from there: nothing
// of it goes out silent, and a play after the next volume goes on with the
// frame after the last one heard, at its gain at once.
TEST(MixGraph, ASubMixGlideThatHoldsItsSoundsLosesNoFrame) {
    Engine e;
    SToneThroughSubMix g(e);
    ASSERT_TRUE(g.Playing());
    CMasterMix* m = g.master;
    CSoundSW* tone = g.tone->sound;
    ASSERT_EQ(g.sub->GlideVolume(0.0f, 2 * kFrames, kGlideHoldsSounds), 0u);
    const auto first = RenderOne(m);
    EXPECT_NEAR(first[(kFrames - 1) * 2], 0.25f, 1e-6f);
    const auto last = RenderOne(m);
    const float step = 0.25f / static_cast<float>(kFrames + 1);
    for (uint32_t f = 0; f < kFrames; ++f)
        ASSERT_NEAR(last[f * 2], 0.25f - step * static_cast<float>(f + 1), 1e-6f) << f;
    EXPECT_GT(last[(kFrames - 1) * 2], 0.0f) << "its last frame sounds";
    EXPECT_EQ(tone->GetPlayState() & kPlayStateHeld, 0u) << "asked of the next block";
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);
    EXPECT_NE(tone->GetPlayState() & kPlayStateHeld, 0u);
    EXPECT_EQ(tone->Position(), 2 * int64_t{kFrames});
    g.sub->SetVolume(1.0f);
    ASSERT_EQ(tone->Play(0), 0u);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);
    EXPECT_EQ(tone->Position(), 3 * int64_t{kFrames});
}

// A sub-mix muted or set to a gain of 0 right after a block of sound (the
// end of a mute's fade), or whose sound is stopped to hold after its next
// block (a stop's fade), takes its sounds for one block more, across which
// its gain moves down in even steps to silence at the next block's start,
// and is silent after it: cut off at once, the sound would end in a click
// at its last level. A muted
// sound plays on silently; a held one keeps the frame after that block, and
// a play goes on from it.
TEST(MixGraph, ASubMixSilencedAfterSoundMovesDownAcrossOneBlock) {
    const auto state = [](CSoundSW* s) {
        return s->GetPlayState() & (kPlayStatePlaying | kPlayStateStopped | kPlayStateHeld);
    };
    struct SCase {
        const char* name;
        void (*silence)(SToneThroughSubMix&);
        bool held;
    };
    const SCase cases[] = {
        {"muted", [](SToneThroughSubMix& g) { g.sub->SetMute(true); }, false},
        {"gain 0", [](SToneThroughSubMix& g) { g.sub->SetVolume(0.0f); }, false},
        {"held", [](SToneThroughSubMix& g) { g.tone->sound->Stop(kStopHoldAfterBlock); }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        SToneThroughSubMix g(e);
        ASSERT_TRUE(g.Playing());
        CMasterMix* m = g.master;
        CSoundSW* tone = g.tone->sound;
        g.sub->SetVolume(0.5f);
        for (float v : RenderOne(m)) ASSERT_EQ(v, 0.25f);
        const int64_t before = tone->Position();
        c.silence(g);
        EXPECT_EQ(tone->GetPlayState() & kPlayStateHeld, 0u);
        const auto closing = RenderOne(m);
        const float step = 0.25f / static_cast<float>(kFrames + 1);
        EXPECT_NEAR(closing[0], 0.25f - step, 1e-6f);
        EXPECT_NEAR(closing[(kFrames - 1) * 2], step, 1e-6f);
        for (uint32_t f = 1; f < kFrames; ++f) {
            ASSERT_EQ(closing[f * 2], closing[f * 2 + 1]) << f;
            ASSERT_NEAR(closing[(f - 1) * 2] - closing[f * 2], step, 1e-6f) << f;
        }
        for (int block = 0; block < 2; ++block)
            for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);
        const int64_t blocks = c.held ? 1 : 3;
        EXPECT_EQ(tone->Position(), before + blocks * kFrames);
        EXPECT_EQ(state(tone), kPlayStatePlaying | (c.held ? kPlayStateHeld : 0u));
    }

    // Held, a play goes on from the frame it holds at (after silence: at its
    // gain at once), and a stop stops it.
    Engine e;
    SToneThroughSubMix g(e);
    ASSERT_TRUE(g.Playing());
    CSoundSW* tone = g.tone->sound;
    for (float v : RenderOne(g.master)) ASSERT_EQ(v, 0.5f);
    ASSERT_EQ(tone->Stop(kStopHoldAfterBlock), 0u);
    RenderOne(g.master);
    for (float v : RenderOne(g.master)) ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(tone->Play(0), 0u);
    EXPECT_EQ(state(tone), kPlayStatePlaying);
    for (float v : RenderOne(g.master)) ASSERT_EQ(v, 0.5f);
    EXPECT_EQ(tone->Position(), 3 * int64_t{kFrames});
    ASSERT_EQ(tone->Stop(kStopHoldAfterBlock), 0u);
    ASSERT_EQ(tone->Stop(0), 0u);
    EXPECT_EQ(state(tone), kPlayStateStopped);
    for (float v : RenderOne(g.master)) ASSERT_EQ(v, 0.0f);
}

// The master mix's volume (the system volume, the player's volume) set
// between two blocks that hold sound moves to the new gain over the first
// 64 frames of the next block and holds it after: a step at the block's
// start is a click, and a move across the whole block would smear the
// change over 10 ms. Set after a silent block it starts at once.
TEST(MixGraph, AMasterVolumeChangedBetweenBlocksMovesOverTheNextBlocksStart) {
    Engine e;
    SToneThroughSubMix g(e);
    ASSERT_TRUE(g.Playing());
    CMasterMix* m = g.master;
    CSubMix* sub = g.sub;

    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);
    m->SetVolume(0.5f);
    const auto moving = RenderOne(m);
    constexpr uint32_t kMove = 64;
    const float step = (0.5f - 0.25f) / static_cast<float>(kMove);
    EXPECT_NEAR(moving[0], 0.5f - step, 1e-6f);
    for (uint32_t f = 1; f < kMove; ++f) {
        ASSERT_EQ(moving[f * 2], moving[f * 2 + 1]) << f;
        ASSERT_NEAR(moving[(f - 1) * 2] - moving[f * 2], step, 1e-6f) << f;
    }
    for (uint32_t f = kMove - 1; f < kFrames; ++f) ASSERT_EQ(moving[f * 2], 0.25f) << f;
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.25f);

    // Muted, the sub-mix moves down to silence across one block first.
    sub->SetMute(true);
    EXPECT_LT(RenderOne(m)[(kFrames - 1) * 2], 0.001f);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);
    m->SetVolume(1.0f);
    sub->SetMute(false);
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.5f);
}

// A sub-mix walked in a pass where none of its inputs writes its bus (its
// one input, a sub-mix, lies outside the pass's groups) hands on silence, not
// the block it held from the pass before.
TEST(MixGraph, SubMixWithNothingWrittenHandsOnSilence) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    CSubMix* outer = NewSubMix();
    CSubMix* inner = NewSubMix();
    ASSERT_EQ(outer->Open(e.system, &a.format), 0u);
    ASSERT_EQ(inner->Open(e.system, &a.format), 0u);
    IVoice* master = m;
    IVoice* outerBus = static_cast<ISubMix*>(outer);
    IVoice* innerBus = static_cast<ISubMix*>(inner);
    ASSERT_EQ(outer->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(inner->SetOutputs(&outerBus, 1), 0u);
    ConstantSound tone(e, 16384, kFrames * 4);  // 0.5
    ASSERT_EQ(tone.sound->SetOutputs(&innerBus, 1), 0u);
    ASSERT_EQ(tone.sound->Play(0), 0u);
    e.Pump();

    const auto first = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_EQ(first[i], 0.5f) << i;

    // Group 0 only; the inner sub-mix moves to group 1.
    m->SetGroupMask(1);
    ASSERT_EQ(inner->SetGroupIndex(1), 0u);
    const auto second = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_EQ(second[i], 0.0f) << i;

    tone.sound->SetOutputs(nullptr, 0);
    inner->SetOutputs(nullptr, 0);
    outer->SetOutputs(nullptr, 0);
    inner->Release();
    outer->Release();
    m->Release();
}

// One sound on two sub-mixes at other rates than its own (48000 and 32000
// Hz for a 44100 Hz sound; each sub-mix on a master mix of its rate),
// through its own low-pass filter: each sub-mix
// renders it exactly as it would with that sub-mix as the sound's only
// output, to the end of the resampler's flush. The sound's gain is shared
// among its outputs, so the lone runs play it at half gain.
TEST(MixGraph, SoundOnTwoSubMixesRendersOnEachAsAlone) {
    constexpr uint32_t kSoundFrames = 13000;  // no whole number of blocks
    std::vector<int16_t> pcm(kSoundFrames * 2);
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < kSoundFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double tone = 9000.0 * std::sin(2 * M_PI * 997.0 * i / 44100.0);
        pcm[2 * i] = static_cast<int16_t>(tone + static_cast<int16_t>(noise >> 16) / 8);
        pcm[2 * i + 1] = static_cast<int16_t>(-tone);
    }
    const uint32_t rates[2] = {48000, 32000};
    // Each sub-mix's blocks, for a run with the sound on the sub-mixes in `on`.
    auto run = [&](bool onFirst, bool onSecond) {
        std::vector<std::vector<bus_sample_t>> blocks[2];
        // A sub-mix runs at its master's rate: one master for each.
        Engine e;
        CMasterMix* masters[2];
        CSubMix* subs[2];
        IVoice* buses[2];
        for (int i = 0; i < 2; ++i) {
            masters[i] = NewMaster();
            SMasterMixArgs a = DriverlessArgs(e.system);
            a.format.sampleRate = rates[i];
            EXPECT_EQ(masters[i]->Open(&a, 160), 0u);
            IVoice* master = masters[i];
            subs[i] = NewSubMix();
            EXPECT_EQ(subs[i]->Open(e.system, &a.format), 0u);
            EXPECT_EQ(subs[i]->SetOutputs(&master, 1), 0u);
            buses[i] = static_cast<ISubMix*>(subs[i]);
        }
        CSoundSW* s = e.NewSound();
        SSoundDesc d{};
        d.system = e.system;
        d.openFlags = kSoundOpenStream;
        d.memoryData = pcm.data();
        MakeAudioFormat(&d.memoryFormat, 2, 16, 44100);
        d.memoryFormat.sampleKind = kSampleKindSigned;
        d.memoryFormat.totalFrames = kSoundFrames;
        d.memoryFramesPerBlock = 441;
        EXPECT_EQ(s->Open(&d, 128), 0u);
        const SFilterParams lowPass{kFilterKindLowPass, 3000.0f, 0, 0.7f, 0.0f};
        EXPECT_EQ(s->SetFilter(&lowPass), 0u);
        IVoice* outputs[2];
        uint32_t count = 0;
        if (onFirst) outputs[count++] = buses[0];
        if (onSecond) outputs[count++] = buses[1];
        EXPECT_EQ(s->SetOutputs(outputs, count), 0u);
        if (count == 1) s->SetVolume(0.5f);
        EXPECT_EQ(s->Play(0), 0u);
        e.Pump();
        for (int block = 0; block < 60; ++block) {
            for (int i = 0; i < 2; ++i) {
                const uint32_t n = masters[i]->FramesPerBlock();
                std::vector<float> out(n * 2);
                EXPECT_EQ(masters[i]->RenderBlock(out.data(), n * 2 * 4), n * 2 * 4);
                const AudioRender& bus = subs[i]->Target().bus;
                std::vector<bus_sample_t> frames;
                for (int32_t f = 0; f < bus.frames; ++f)
                    for (uint32_t c = 0; c < bus.format.channels; ++c)
                        frames.push_back(bus.channelBuffers[c][f]);
                blocks[i].push_back(frames);
            }
            e.Pump();
        }
        EXPECT_EQ(s->GetPlayState() & 0x7, kPlayStateStopped);
        s->SetOutputs(nullptr, 0);
        s->Release();
        for (int i = 0; i < 2; ++i) {
            subs[i]->SetOutputs(nullptr, 0);
            subs[i]->Release();
            masters[i]->Release();
        }
        return std::array<std::vector<std::vector<bus_sample_t>>, 2>{blocks[0], blocks[1]};
    };
    const auto both = run(true, true);
    const auto first = run(true, false);
    const auto second = run(false, true);
    for (int i = 0; i < 2; ++i) {
        const auto& alone = i == 0 ? first[0] : second[1];
        ASSERT_EQ(both[i].size(), alone.size());
        double energy = 0;
        for (size_t b = 0; b < alone.size(); ++b) {
            for (bus_sample_t v : alone[b]) energy += static_cast<double>(v) * v;
            ASSERT_EQ(both[i][b].size(), alone[b].size());
            for (size_t k = 0; k < alone[b].size(); ++k)
                ASSERT_EQ(both[i][b][k], alone[b][k])
                    << "sub-mix at " << rates[i] << " Hz, block " << b << ", sample " << k;
        }
        EXPECT_GT(energy, 100.0) << rates[i];
    }
}

TEST(MixGraph, ZeroPitchSoundStaysSilentAndValid) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    ConstantSound s(e, 16384, kFrames * 8);
    IVoice* master = m;
    ASSERT_EQ(s.sound->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s.sound->SetPitch(0.0f), 0u);
    ASSERT_EQ(s.sound->Play(0), 0u);
    e.Pump();
    for (int i = 0; i < 3; ++i) {
        const auto out = RenderOne(m);
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
    s.sound->SetOutputs(nullptr, 0);
    m->Release();
}

// Just above 1, the 32-bit build's per-sound set-up stays on the direct
// path: a pitch of 1.00005 has the 18.14 step (1, 0) and a volume of
// 1.0000005 counts as unity, so a constant passes unchanged from the first
// frame. In the 64-bit build (20.44 step, tolerance 1e-8) the pitch goes
// through the resampler and the volume is multiplied.
TEST(MixGraph, PitchAndVolumeJustAboveOne) {
    struct Row {
        float pitch, volume;
        bool exact64, exact32;
    };
    const Row rows[] = {
        {1.0f, 1.0f, true, true},        {1.00005f, 1.0f, false, true},
        {1.0f, 1.0000005f, false, true}, {1.0f, 1.000002f, false, false},
        {0.99995f, 1.0f, false, false},
    };
    for (const Row& row : rows) {
        Engine e;
        CMasterMix* m = NewMaster();
        SMasterMixArgs a = DriverlessArgs(e.system);
        ASSERT_EQ(m->Open(&a, 160), 0u);
        ConstantSound s(e, 16384, kFrames * 8);
        IVoice* master = m;
        ASSERT_EQ(s.sound->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(s.sound->SetPitch(row.pitch), 0u);
        s.sound->SetVolume(row.volume);
        ASSERT_EQ(s.sound->Play(0), 0u);
        e.Pump();
        const auto out = RenderOne(m);
        bool exact = true;
        for (float v : out) exact &= v == 0.5f;
        EXPECT_EQ(exact, ByBuild(row.exact64, row.exact32)) << row.pitch << " " << row.volume;
        s.sound->SetOutputs(nullptr, 0);
        m->Release();
    }
}

TEST(RenderTarget, ConnectionCountsAndQueuedChanges) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    CSubMix* sub = NewSubMix();
    ASSERT_EQ(sub->Open(e.system, &a.format), 0u);
    // Twice the same source: one active entry, one connection.
    m->Target().AddInput(sub, 0);
    m->Target().AddInput(sub, 0);
    EXPECT_EQ(m->Target().ActiveCount(), 1u);
    EXPECT_EQ(sub->AttachCount().load(), 1u);
    m->Target().RemoveInput(sub);
    EXPECT_EQ(m->Target().ActiveCount(), 0u);
    EXPECT_EQ(sub->AttachCount().load(), 0u);
    m->Target().RemoveInput(sub);  // not connected: nothing happens
    EXPECT_EQ(sub->AttachCount().load(), 0u);
    sub->Release();
    m->Release();
}

// Emptying the inputs while another input's removal waits in the queue (its
// list was busy on another thread when it was removed): the first detach
// applies the queue at once, the master being stopped, and takes that input
// out of the list being walked. Every input ends detached, none twice.
TEST(RenderTarget, EmptyingTheInputsWithARemovalQueuedDetachesEachOnce) {
    Engine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = DriverlessArgs(e.system);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    std::array<CSubMix*, 3> subs{NewSubMix(), NewSubMix(), NewSubMix()};
    for (CSubMix* sub : subs) {
        ASSERT_EQ(sub->Open(e.system, &a.format), 0u);
        m->Target().AddInput(sub, 0);
    }
    ASSERT_EQ(m->Target().ActiveCount(), 3u);
    {
        std::mutex held;
        std::condition_variable changed;
        bool locked = false, done = false;
        std::thread holder([&] {
            std::lock_guard<oxa::threads::recursive_mutex> busy(m->Target().inputsLock);
            std::unique_lock<std::mutex> l(held);
            locked = true;
            changed.notify_all();
            changed.wait(l, [&] { return done; });
        });
        {
            std::unique_lock<std::mutex> l(held);
            changed.wait(l, [&] { return locked; });
        }
        m->Target().RemoveInput(subs[1]);
        {
            std::lock_guard<std::mutex> l(held);
            done = true;
        }
        changed.notify_all();
        holder.join();
    }
    EXPECT_EQ(m->Target().ActiveCount(), 3u);  // the removal waits
    m->Target().SetInputs(nullptr, 0);
    EXPECT_EQ(m->Target().ActiveCount(), 0u);
    for (CSubMix* sub : subs) {
        EXPECT_EQ(sub->AttachCount().load(), 0u);
        sub->Release();
    }
    m->Release();
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
