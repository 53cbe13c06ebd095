// Sounds rendered through a driverless master mix: positional panning into
// the output matrix, the private effect sub-mix, the resampler's flush at the
// end of a sound (against sox, also for one that goes on with the resampler
// of the sound before), the matrix dropped with a connection, and the
// positional values read while other threads change them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mixer/master_mix.h"
#include "mixer/render_target.h"
#include "mixer/sub_mix.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sound_mix_support.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using sound_test::Engine;
using sound_test::kFrames;
using sound_test::OpenMaster;
using sound_test::OpenPcm;
using sound_test::RenderOne;

// The panning table the master mix would build for a stereo bus.
SPanTable* StereoTable() {
    static SPanTable* table = [] {
        auto* t = new SPanTable;
        InitPanTable(t);
        EXPECT_EQ(BuildPanTable(t, 0x3, nullptr, 343.5f), 0u);
        return t;
    }();
    return table;
}

class PanTableLookup {
public:
    PanTableLookup() {
        SetMasterPanTableLookup([](CMasterMix*) -> const SPanTable* { return StereoTable(); });
    }
    ~PanTableLookup() { SetMasterPanTableLookup(nullptr); }
};

// ---------------------------------------------------------------------------------------------
// Positional panning through the output matrix

TEST(SoundMix, PositionalSoundIsPannedByItsUpdate) {
    Engine e;
    PanTableLookup lookup;
    CMasterMix* m = OpenMaster(e, true);
    std::vector<int16_t> pcm(48000, 16384);  // 0.5, one second, mono
    CSoundSW* s = OpenPcm(e, pcm, 1, 48000, 0x4);
    ASSERT_NE(s->PositionalState(), nullptr);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    // Inverse clamped distance (the engine's system), minimum distance 1,
    // rolloff 1: gain 1 / (1 + (d - 1)). With the default orientation the
    // right axis is front x up = -x, so +x lies to the left.
    const float left_of[3] = {5.0f, 0.0f, 0.0f};
    ASSERT_EQ(s->SetPosition(left_of), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    // Until an update has run, the sound is not mixed; the pass records the bus.
    for (float v : RenderOne(m)) ASSERT_EQ(v, 0.0f);
    e.Pump();

    struct Case {
        float position[3];
        float left;
        float right;
    };
    const Case cases[] = {
        {{5.0f, 0.0f, 0.0f}, 0.5f * 0.2f, 0.0f},
        {{-5.0f, 0.0f, 0.0f}, 0.0f, 0.5f * 0.2f},
        {{-2.0f, 0.0f, 0.0f}, 0.0f, 0.5f * 0.5f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(s->SetPosition(c.position), 0u);
        e.Pump();
        // Vectors are normalised with the inverse square root estimate (one
        // refinement step, below 0.2 % off), so the gains are that close.
        auto near = [](float expected) { return expected * 2e-3f + 1e-6f; };
        float matrix[4] = {};
        ASSERT_EQ(s->GetOutputMatrix(master, matrix, 2, 2), 0u);
        EXPECT_NEAR(matrix[0], c.left * 2.0f, near(c.left * 2.0f)) << c.position[0];
        EXPECT_NEAR(matrix[2], c.right * 2.0f, near(c.right * 2.0f)) << c.position[0];
        const auto out = RenderOne(m);
        for (uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_NEAR(out[2 * i], c.left, near(c.left)) << c.position[0] << " frame " << i;
            ASSERT_NEAR(out[2 * i + 1], c.right, near(c.right)) << c.position[0] << " frame " << i;
        }
    }
    EXPECT_FLOAT_EQ(s->PositionalState()->rateFactor, 1.0f);
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

TEST(SoundMix, PositionalSoundOnABusWithoutPanningStillPlays) {
    Engine e;
    CMasterMix* m = OpenMaster(e, false);  // no panning table
    std::vector<int16_t> pcm(2 * 48000, 16384);
    CSoundSW* s = OpenPcm(e, pcm, 2, 48000, 0x4);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    RenderOne(m);  // records the bus
    e.Pump();
    const auto out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

// ---------------------------------------------------------------------------------------------
// The private effect sub-mix

// An effect that scales every sample by a fixed factor.
class ScaleEffect final : public IEffect {
public:
    explicit ScaleEffect(double factor) : factor_(factor) {}
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t GetDescriptor(void* destination, uint32_t length) override {
        ovix::sfx::SEffectDescriptor d{};
        d.SampleWidths = ovix::sfx::kSampleWidthFloat32 | ovix::sfx::kSampleWidthFloat64;
        d.InputChannels[0] = d.OutputChannels[0] = -1;
        d.InputChannels[1] = d.OutputChannels[1] = 1;
        d.InputChannels[2] = d.OutputChannels[2] = 8;
        std::memcpy(destination, &d, length < sizeof(d) ? length : sizeof(d));
        return 0;
    }
    uint32_t EnumerateEffects(EffectEnumerateCallback, void*) override { return 0; }
    uint32_t Initialize(const ovix::sfx::SEffectDescriptor*,
                        const ovix::sfx::SEffectParams*) override {
        return 0;
    }
    uint32_t GetParameters(ovix::sfx::SEffectParams*) override { return 7; }
    uint32_t GetParameterValues(uint64_t, float*, uint32_t) override { return 7; }
    uint32_t SetParameters(const ovix::sfx::SEffectParams*) override { return 7; }
    uint32_t SetParameterValues(uint64_t, const float*, uint32_t) override { return 7; }
    uint32_t Prepare(const SEffectFormat* format) override {
        prepared = *format;
        return 0;
    }
    uint32_t Unprepare() override { return 0; }
    uint32_t Reset() override { return 0; }
    uint32_t OnEnable() override { return 0; }
    uint32_t Process(SRenderBlock* in, SRenderBlock* out) override {
        for (uint32_t c = 0; c < in->channels; ++c)
            for (uint32_t f = 0; f < in->frames; ++f)
                out->data[c][f] = static_cast<bus_sample_t>(in->data[c][f] * factor_);
        out->channels = in->channels;
        out->frames = in->frames;
        ++calls;
        return 1;
    }
    uint32_t EndProcess() override { return 0; }
    uint32_t Reserved17() override { return 0; }
    uint32_t GetResponse(uint32_t, SEffectValues*, SEffectValues*) override { return 7; }
    uint32_t AddEventListener(IEventListener*) override { return 7; }

    std::atomic<int> refs{1};
    int calls = 0;
    SEffectFormat prepared{};

private:
    double factor_;
};

TEST(SoundMix, EffectChainRunsOnThePrivateSubMix) {
    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    std::vector<int16_t> pcm(2 * 48000, 16384);  // 0.5 stereo
    CSoundSW* s = OpenPcm(e, pcm, 2, 48000, 0);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);

    ScaleEffect quarter(0.25);
    SEffectChainEntry entry{&quarter, 1, 2};
    SEffectChain chain{&entry, 1};
    ASSERT_EQ(s->SetEffectChain(&chain), 0u);
    ASSERT_NE(s->EffectBus(), nullptr);
    EXPECT_EQ(quarter.refs.load(), 2);  // held by the sub-mix's chain
    EXPECT_EQ(quarter.prepared.channels, 2u);
    EXPECT_EQ(quarter.prepared.sampleRate, 48000u);
    SEffectChainEntry got[2] = {};
    SEffectChain query{got, 2};
    ASSERT_EQ(s->GetEffectChain(&query), 0u);
    EXPECT_EQ(query.count, 1u);
    EXPECT_EQ(got[0].effect, &quarter);
    got[0].effect->Release();

    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    auto out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.125f) << i;
    EXPECT_EQ(quarter.calls, 1);

    // A disabled entry leaves the signal as it is.
    ASSERT_EQ(s->EnableEffect(0, false), 0u);
    out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
    ASSERT_EQ(s->EnableEffect(0, true), 0u);
    out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.125f) << i;

    // Without a chain the sound is mixed directly again and the effect is let go.
    ASSERT_EQ(s->SetEffectChain(nullptr), 0u);
    EXPECT_EQ(s->EffectBus(), nullptr);
    EXPECT_EQ(quarter.refs.load(), 1);
    EXPECT_EQ(s->EnableEffect(0, true), 8u);
    out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;

    // A chain set again is released with the sound.
    ASSERT_EQ(s->SetEffectChain(&chain), 0u);
    s->SetOutputs(nullptr, 0);
    s->Release();
    EXPECT_EQ(quarter.refs.load(), 1);
    m->Release();
}

TEST(SoundMix, EffectChainNeedsAnOpenStream) {
    Engine e;
    CSoundSW* s = e.NewSound();
    ScaleEffect half(0.5);
    SEffectChainEntry entry{&half, 1, 2};
    SEffectChain chain{&entry, 1};
    EXPECT_EQ(s->SetEffectChain(&chain), 1u);
    EXPECT_EQ(s->EffectBus(), nullptr);
    EXPECT_EQ(half.refs.load(), 1);
    s->Release();
}

// ---------------------------------------------------------------------------------------------
// The end of a resampled sound, against sox

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/sfx_sound_mix_XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

template <class T>
std::vector<T> ReadRaw(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

size_t LastAudible(const std::vector<float>& v) {
    for (size_t i = v.size(); i-- > 0;)
        if (std::fabs(v[i]) > 1e-3f) return i + 1;
    return 0;
}

double Energy(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
    return sum;
}

// 0.3 s of silence, then a 1 kHz tone up to the very last frame (mono,
// 16-bit, 44.1 kHz), and sox's resampling of it to the mix's 48 kHz.
struct SToneAndReference {
    std::vector<int16_t> mono;
    std::vector<float> expected;
};

void MakeToneAndReference(SToneAndReference& out) {
    TempDir dir;
    const std::string in = dir.path + "/in.raw";
    const std::string ref = dir.path + "/ref.raw";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 -e signed-integer -t raw '" + in +
                           "' synth 0.5 sine 1000 vol 0.5 pad 0.3 0")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("sox -t raw -r 44100 -c 1 -b 16 -e signed-integer '" + in +
                           "' -t raw -e floating-point -b 32 '" + ref + "' rate 48000")
                              .c_str()),
              0);
    out.mono = ReadRaw<int16_t>(in);
    out.expected = ReadRaw<float>(ref);
    ASSERT_EQ(out.mono.size(), 35280u);
}

// The tone's end in `left` where sox has it: its last audible frame within
// 1 ms of sox's, and its last 20 ms with sox's energy.
void ExpectTheEndSoxHas(const std::vector<float>& expected, const std::vector<float>& left) {
    const size_t want = LastAudible(expected);
    EXPECT_NEAR(static_cast<double>(LastAudible(left)), static_cast<double>(want), 48.0);
    const double e_ref = Energy(expected, want - 960, want);
    ASSERT_GT(e_ref, 1.0);
    EXPECT_NEAR(Energy(left, want - 960, want) / e_ref, 1.0, 0.02);
}

TEST(SoundMix, ResampledSoundKeepsItsLastFrames) {
    SToneAndReference source;
    ASSERT_NO_FATAL_FAILURE(MakeToneAndReference(source));
    const std::vector<int16_t>& mono = source.mono;
    const std::vector<float>& expected = source.expected;
    std::vector<int16_t> pcm;  // the same on both channels
    for (int16_t v : mono) pcm.insert(pcm.end(), {v, v});
    ASSERT_GT(expected.size(), 38000u);

    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    CSoundSW* s = OpenPcm(e, pcm, 2, 44100, 0);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    ASSERT_NE(s->Resampler(), nullptr);
    std::vector<float> left;
    for (int block = 0; block < 200; ++block) {
        const auto out = RenderOne(m);
        for (uint32_t i = 0; i < kFrames; ++i) left.push_back(out[2 * i]);
        e.Pump();
        if ((s->GetPlayState() & 0x7) == kPlayStateStopped && block > 90) break;
    }
    EXPECT_EQ(s->GetPlayState() & 0x7, kPlayStateStopped);

    ExpectTheEndSoxHas(expected, left);
    // The position does not count the flush.
    SSoundPlaybackInfo info{};
    ASSERT_EQ(s->GetPlaybackInfo(&info, sizeof(info), false), 0u);
    EXPECT_LE(info.positionFrames, info.totalFrames);
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

// Two sounds played as one (the second linked to the first, so that it goes
// on with the first's resampler): the second's end comes out of that
// resampler as a sound's own end does, against sox of the two joined.
TEST(SoundMix, ASoundOnTheResamplerBeforeKeepsItsLastFrames) {
    SToneAndReference source;
    ASSERT_NO_FATAL_FAILURE(MakeToneAndReference(source));
    const std::vector<int16_t>& mono = source.mono;
    const std::vector<float>& expected = source.expected;
    // Split at no block's multiple: the first sound ends inside the tone.
    constexpr size_t kSplit = 20011;
    std::vector<int16_t> first, second;
    for (size_t i = 0; i < mono.size(); ++i)
        (i < kSplit ? first : second)
            .insert((i < kSplit ? first : second).end(), {mono[i], mono[i]});

    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    CSoundSW* a = OpenPcm(e, first, 2, 44100, 0);
    CSoundSW* b = OpenPcm(e, second, 2, 44100, 0);
    IVoice* master = m;
    ASSERT_EQ(a->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(b->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(a->SetNextSound(b), 0u);
    ASSERT_EQ(a->Play(0), 0u);
    e.Pump();
    const IResampler* handed = a->Resampler();
    ASSERT_NE(handed, nullptr);
    std::vector<float> left;
    for (int block = 0; block < 200; ++block) {
        const auto out = RenderOne(m);
        for (uint32_t i = 0; i < kFrames; ++i) left.push_back(out[2 * i]);
        e.Pump();
        if ((b->GetPlayState() & 0x7) == kPlayStateStopped && block > 90) break;
    }
    EXPECT_EQ(b->Resampler(), handed);
    EXPECT_EQ(b->GetPlayState() & 0x7, kPlayStateStopped);

    ExpectTheEndSoxHas(expected, left);
    a->SetOutputs(nullptr, 0);
    b->SetOutputs(nullptr, 0);
    a->Release();
    b->Release();
    m->Release();
}

// A resampled sound followed by one at the mix's own rate, then by another
// of the first's rate (the files of a list at 44.1 and 48 kHz on a 48 kHz
// output): the first's end comes out of its resampler before the second
// starts, as sox has it, and nothing of it is left for the third, silent one.
TEST(SoundMix, ASoundBeforeOneAtAnotherRateKeepsItsEndAndLeavesNothingBehind) {
    SToneAndReference source;
    ASSERT_NO_FATAL_FAILURE(MakeToneAndReference(source));
    const std::vector<int16_t>& mono = source.mono;
    const std::vector<float>& expected = source.expected;
    std::vector<int16_t> tone;
    for (int16_t v : mono) tone.insert(tone.end(), {v, v});
    const std::vector<int16_t> quiet48(2 * 9600, 0);  // 0.2 s at the mix's rate
    const std::vector<int16_t> quiet44(2 * 22050, 0);

    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    CSoundSW* a = OpenPcm(e, tone, 2, 44100, 0);
    CSoundSW* b = OpenPcm(e, quiet48, 2, 48000, 0);
    CSoundSW* c = OpenPcm(e, quiet44, 2, 44100, 0);
    IVoice* master = m;
    for (CSoundSW* s : {a, b, c}) ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(a->SetNextSound(b), 0u);
    ASSERT_EQ(b->SetNextSound(c), 0u);
    ASSERT_EQ(a->Play(0), 0u);
    e.Pump();
    std::vector<float> left;
    bool thirdPlayed = false;
    for (int block = 0; block < 300; ++block) {
        const auto out = RenderOne(m);
        for (uint32_t i = 0; i < kFrames; ++i) left.push_back(out[2 * i]);
        e.Pump();
        const uint32_t state = c->GetPlayState() & 0x7;
        thirdPlayed = thirdPlayed || state == kPlayStatePlaying;
        if (thirdPlayed && state == kPlayStateStopped) break;
    }
    EXPECT_TRUE(thirdPlayed);
    EXPECT_EQ(c->GetPlayState() & 0x7, kPlayStateStopped);

    ASSERT_GT(left.size(), LastAudible(expected) + 9600);
    // The first sound's last 20 ms where sox has them, and nothing audible
    // after them: not in the second sound, not at the third's start.
    ExpectTheEndSoxHas(expected, left);
    for (CSoundSW* s : {a, b, c}) {
        s->SetOutputs(nullptr, 0);
        s->Release();
    }
    m->Release();
}

// A mono sound at another rate on a stereo bus: the resampler feeds one
// channel into both bus channels.
TEST(SoundMix, MonoSoundIsResampledOntoAStereoBus) {
    std::vector<int16_t> mono(44100 / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    CSoundSW* s = OpenPcm(e, mono, 1, 44100, 0);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    double left = 0.0, right = 0.0;
    for (int block = 0; block < 80; ++block) {
        const auto out = RenderOne(m);
        for (uint32_t i = 0; i < kFrames; ++i) {
            left += double{out[2 * i]} * out[2 * i];
            right += double{out[2 * i + 1]} * out[2 * i + 1];
        }
        e.Pump();
        if ((s->GetPlayState() & 0x7) == kPlayStateStopped) break;
    }
    EXPECT_EQ(s->GetPlayState() & 0x7, kPlayStateStopped);
    // Both channels carry the tone: about 0.5 s of a sine at 8000/32768.
    const double expected = 0.5 * 48000 * 0.5 * (8000.0 / 32768) * (8000.0 / 32768);
    EXPECT_GT(left, 0.5 * expected);
    EXPECT_GT(right, 0.5 * expected);
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

// ---------------------------------------------------------------------------------------------
// Channel masks and pan through the output matrix

std::vector<float> RenderWide(CMasterMix* m, uint32_t channels) {
    std::vector<float> out(kFrames * channels, -9.0f);
    const uint32_t bytes = kFrames * channels * 4;
    EXPECT_EQ(m->RenderBlock(out.data(), bytes), bytes);
    return out;
}

// A stream whose mask does not name one speaker per channel plays as the
// default layout of its channel count: its speaker positions (which the
// mixer's index tables start from) come from the same mask as its matrices.
// Before, a stereo stream with the single bit 12 indexed the matrix from
// position 12 and read past its end towards a bus with side speakers.
// Top speakers (positions 12 and 13) on either side stay inside the matrix:
// no layout table names them, so they meet only themselves.
TEST(SoundMix, MaskWithoutOneSpeakerPerChannelPlaysAsTheDefault) {
    const float h = 0.70710677f;
    const struct {
        uint32_t mask, opened;
        uint32_t busChannels, busMask;
        // Bus channel = a x left + b x right.
        std::vector<std::pair<float, float>> routes;
    } cases[] = {
        {0x1000, 0x3, 6, 0x60F, {{1, 0}, {0, 1}, {h, h}, {h, h}, {1, 0}, {0, 1}}},
        {0x0, 0x3, 6, 0x60F, {{1, 0}, {0, 1}, {h, h}, {h, h}, {1, 0}, {0, 1}}},
        {0x7, 0x3, 2, 0x3, {{1, 0}, {0, 1}}},
        {0x3, 0x3, 6, 0x60F, {{1, 0}, {0, 1}, {h, h}, {h, h}, {1, 0}, {0, 1}}},
        {0x3, 0x3, 2, 0x3000, {{0, 0}, {0, 0}}},
        {0x3000, 0x3000, 6, 0x60F, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {0x3000, 0x3000, 2, 0x3000, {{1, 0}, {0, 1}}},
    };
    for (const auto& c : cases) {
        Engine e;
        e.script.channelMask = c.mask;
        CMasterMix* m = OpenMaster(e, false, c.busChannels, c.busMask);
        CSoundSW* s = e.NewSound();
        SSoundDesc d = e.Desc("mask", 0);
        ASSERT_EQ(s->Open(&d, 128), 0u);
        SAudioFormat f{};
        ASSERT_EQ(s->GetFormat(&f), 0u);
        EXPECT_EQ(f.channelMask, c.opened) << c.mask;
        IVoice* master = m;
        ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(s->Play(0), 0u);
        e.Pump();
        const auto out = RenderWide(m, c.busChannels);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const double left = sound_test::PatternSample(i, 0) / 32768.0;
            const double right = sound_test::PatternSample(i, 1) / 32768.0;
            for (uint32_t b = 0; b < c.busChannels; ++b) {
                const double want = c.routes[b].first * left + c.routes[b].second * right;
                ASSERT_NEAR(out[i * c.busChannels + b], want, 1e-6)
                    << "mask " << c.mask << " frame " << i << " channel " << b;
            }
        }
        s->SetOutputs(nullptr, 0);
        s->Release();
        m->Release();
    }
}

// SetPan writes the two gains of one channel and clears the direct flag: a
// stereo sound on a stereo bus is routed channel to channel until then, and
// would otherwise ignore the pan. Channel 0 at 0.5 goes to the left at
// 1 - 0.5 and to the right at 1 + 0.5; channel 1 keeps its right-only route.
TEST(SoundMix, PanMovesOneChannelOfAStereoSoundOnAStereoBus) {
    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    std::vector<int16_t> pcm(2 * 48000);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        pcm[i] = 16384;     // 0.5 left
        pcm[i + 1] = 8192;  // 0.25 right
    }
    CSoundSW* s = OpenPcm(e, pcm, 2, 48000, 0);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    auto out = RenderOne(m);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.25f);

    ASSERT_EQ(s->SetPan(0, 0.5f), 0u);
    float matrix[4] = {};
    ASSERT_EQ(s->GetOutputMatrix(master, matrix, 2, 2), 0u);
    EXPECT_EQ(matrix[0], 0.5f);  // left from channel 0
    EXPECT_EQ(matrix[1], 0.0f);  // left from channel 1
    EXPECT_EQ(matrix[2], 1.5f);  // right from channel 0
    EXPECT_EQ(matrix[3], 1.0f);  // right from channel 1
    out = RenderOne(m);
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(out[2 * i], 0.25f) << i;
        ASSERT_EQ(out[2 * i + 1], 1.0f) << i;
    }

    // Out of range and unknown channels. The 64-bit build limits the pan to
    // -1..1; the 32-bit build ignores a pan below -1 and takes NaN as 1.
    EXPECT_EQ(s->SetPan(2, 0.5f), 3u);
    ASSERT_EQ(s->SetPan(0, -2.0f), 0u);
    ASSERT_EQ(s->GetOutputMatrix(master, matrix, 2, 2), 0u);
    EXPECT_EQ(matrix[0], ByBuild(2.0f, 0.5f));
    EXPECT_EQ(matrix[2], ByBuild(0.0f, 1.5f));
    ASSERT_EQ(s->SetPan(1, NAN), 0u);
    ASSERT_EQ(s->GetOutputMatrix(master, matrix, 2, 2), 0u);
    EXPECT_EQ(matrix[1], ByBuild(2.0f, 0.0f));
    EXPECT_EQ(matrix[3], ByBuild(0.0f, 2.0f));
    // Centred again, each channel goes to its own side only.
    ASSERT_EQ(s->SetPan(0, 0.0f), 0u);
    ASSERT_EQ(s->SetPan(1, 0.0f), 0u);
    ASSERT_EQ(s->GetOutputMatrix(master, matrix, 2, 2), 0u);
    EXPECT_EQ(matrix[0], 1.0f);
    EXPECT_EQ(matrix[1], 0.0f);
    EXPECT_EQ(matrix[2], 0.0f);
    EXPECT_EQ(matrix[3], 1.0f);
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

// A sound on one bus is rendered through its own resampler and its own
// filter set, stepped once per render pass: the output states that a sound
// on several buses keeps per bus leave the lone sound alone. Two such
// sounds, each on a master mix of its own and rendered pass for pass side
// by side, give the same bits, and each resampler has mixed exactly the
// frames of its bus.
TEST(SoundMix, SoundOnOneBusStepsItsOwnResamplerOncePerPass) {
    constexpr uint32_t kSoundFrames = 20000;
    std::vector<int16_t> pcm(kSoundFrames * 2);
    uint32_t noise = 777;
    for (uint32_t i = 0; i < kSoundFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        pcm[2 * i] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * 1234.0 * i / 44100.0));
        pcm[2 * i + 1] = static_cast<int16_t>(static_cast<int16_t>(noise >> 16) / 4);
    }
    Engine e;
    CMasterMix* masters[2] = {OpenMaster(e, false), OpenMaster(e, false)};
    CSoundSW* sounds[2];
    const SFilterParams lowPass{kFilterKindLowPass, 3000.0f, 0, 0.7f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        sounds[i] = OpenPcm(e, pcm, 2, 44100, 0);
        ASSERT_EQ(sounds[i]->SetFilter(&lowPass), 0u);
        IVoice* master = masters[i];
        ASSERT_EQ(sounds[i]->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(sounds[i]->Play(0), 0u);
    }
    e.Pump();
    double energy = 0.0;
    for (uint32_t block = 1; block <= 20; ++block) {
        const auto a = RenderOne(masters[0]);
        const auto b = RenderOne(masters[1]);
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k], b[k]) << "block " << block << ", sample " << k;
            energy += static_cast<double>(a[k]) * a[k];
        }
        for (CSoundSW* s : sounds) {
            std::lock_guard<oxa::threads::recursive_mutex> g(*s);
            const auto* core = static_cast<const CResampleCoreR8BT*>(s->Resampler());
            ASSERT_NE(core, nullptr);
            ASSERT_EQ(core->mixedFrames, int64_t{block} * kFrames) << "block " << block;
        }
        e.Pump();
    }
    EXPECT_GT(energy, 1.0);
    for (int i = 0; i < 2; ++i) {
        sounds[i]->SetOutputs(nullptr, 0);
        sounds[i]->Release();
        masters[i]->Release();
    }
}

// ---------------------------------------------------------------------------------------------
// Connections

// A stereo sound on a 5.1 bus: by the layouts the centre and the low
// frequencies take both sides at 0.70710677 and the back the sides at 1;
// opened for direct channels only the front pair sounds.
TEST(SoundMix, DirectChannelsKeepAStereoSoundOnTheFrontPairOfA51Bus) {
    constexpr float a = 0.70710677f;
    struct SCase {
        uint32_t flags;
        float left[6], right[6];  // the gain of each input into FL FR FC LFE BL BR
    } const cases[] = {
        {0, {1, 0, a, a, 1, 0}, {0, 1, a, a, 0, 1}},
        {kSoundOpenDirectChannels, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.flags);
        Engine e;
        CMasterMix* m = OpenMaster(e, false, 6, 0x3F);
        // Left 0.5, right 0.25.
        std::vector<int16_t> pcm(2 * 4800);
        for (size_t i = 0; i < pcm.size(); i += 2) pcm[i] = 16384, pcm[i + 1] = 8192;
        CSoundSW* s = OpenPcm(e, pcm, 2, 48000, c.flags);
        IVoice* master = m;
        ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
        float gains[6 * 2] = {};
        ASSERT_EQ(s->GetOutputMatrix(master, gains, 6, 2), 0u);
        for (int o = 0; o < 6; ++o) {
            EXPECT_FLOAT_EQ(gains[o * 2], c.left[o]) << o;
            EXPECT_FLOAT_EQ(gains[o * 2 + 1], c.right[o]) << o;
        }
        ASSERT_EQ(s->Play(0), 0u);
        e.Pump();
        std::vector<float> out(kFrames * 6, -9.0f);
        for (int block = 0; block < 2; ++block) {
            ASSERT_EQ(m->RenderBlock(out.data(), kFrames * 6 * 4), kFrames * 6 * 4);
            e.Pump();
        }
        for (uint32_t i = 0; i < kFrames; ++i)
            for (int o = 0; o < 6; ++o)
                ASSERT_NEAR(out[i * 6 + o], 0.5f * c.left[o] + 0.25f * c.right[o], 1e-6f)
                    << "frame " << i << ", channel " << o;
        s->SetOutputs(nullptr, 0);
        s->Release();
        m->Release();
    }
}

TEST(SoundMix, RemovedInputDropsItsMatrix) {
    Engine e;
    CMasterMix* m = OpenMaster(e, false);
    std::vector<int16_t> pcm(2 * 4800, 8192);
    CSoundSW* s = OpenPcm(e, pcm, 2, 48000, 0);
    IVoice* master = m;
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    const float swap[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    ASSERT_EQ(s->SetOutputMatrix(master, swap, 2, 2), 0u);
    EXPECT_NE(s->FindOutputMatrix(&m->Target()), nullptr);
    m->Target().RemoveInput(s);
    {
        std::lock_guard<oxa::threads::recursive_mutex> g(*s);
        EXPECT_EQ(s->FindOutputMatrix(&m->Target()), nullptr);
    }
    float got[4] = {9, 9, 9, 9};
    EXPECT_EQ(s->GetOutputMatrix(master, got, 2, 2), 8u);
    // Connected again, the default mapping comes back.
    s->SetOutputs(nullptr, 0);
    ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(s->GetOutputMatrix(master, got, 2, 2), 0u);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[1], 0.0f);
    EXPECT_FLOAT_EQ(got[2], 0.0f);
    EXPECT_FLOAT_EQ(got[3], 1.0f);
    s->SetOutputs(nullptr, 0);
    s->Release();
    m->Release();
}

// ---------------------------------------------------------------------------------------------
// Child voices follow their parent through the change task

TEST(SoundMix, ChangeTaskCopiesTheParentToItsChildren) {
    Engine e;
    CSoundSW* s = e.NewSound();
    SSoundDesc d = e.Desc("parent", kSoundOpenShared);
    d.childCount = 2;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Children().size(), 2u);
    ASSERT_EQ(s->MakePositional(0x4), 0u);
    for (CSoundSW* child : s->Children()) ASSERT_NE(child->PositionalState(), nullptr);
    const float where[3] = {3.0f, -1.0f, 2.0f};
    ASSERT_EQ(s->SetPosition(where), 0u);
    ASSERT_EQ(s->SetPitch(2.0f), 0u);
    const float channel_gains[2] = {0.25f, 0.75f};
    ASSERT_EQ(s->SetChannelVolumes(channel_gains, 2), 0u);
    s->SetMute(true);
    s->SetVolume(0.5f);  // each change posts the parent's change task
    e.Pump();
    for (CSoundSW* child : s->Children()) {
        EXPECT_FLOAT_EQ(child->GetVolume(), 0.5f);
        EXPECT_TRUE(child->IsMuted());
        EXPECT_FLOAT_EQ(child->GetPitch(), 2.0f);
        float gains[2] = {};
        ASSERT_EQ(child->GetChannelVolumes(gains, 2), 0u);
        EXPECT_FLOAT_EQ(gains[0], 0.25f);
        EXPECT_FLOAT_EQ(gains[1], 0.75f);
        float got[3] = {};
        ASSERT_EQ(child->GetPosition(got), 0u);
        EXPECT_FLOAT_EQ(got[0], 3.0f);
        EXPECT_FLOAT_EQ(got[1], -1.0f);
        EXPECT_FLOAT_EQ(got[2], 2.0f);
    }
    s->Release();
}

// ---------------------------------------------------------------------------------------------
// Threads: positional updates read the system's values under the sound lock
// while another thread changes them (run under the thread sanitizer).

TEST(SoundMix, PositionalValuesAreReadWithoutTheSystemLock) {
    Engine e(true);
    PanTableLookup lookup;
    CMasterMix* m = OpenMaster(e, true);
    std::vector<int16_t> pcm(480000, 4096);  // ten seconds
    std::vector<CSoundSW*> sounds;
    IVoice* master = m;
    for (int i = 0; i < 4; ++i) {
        CSoundSW* s = OpenPcm(e, pcm, 1, 48000, 0x4);
        ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(s->Play(kPlayRewind), 0u);
        sounds.push_back(s);
    }
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<float> out(kFrames * 2);
        while (!stop.load()) m->RenderBlock(out.data(), kFrames * 2 * 4);
    });
    std::thread scale([&] {
        for (int i = 0; i < 2000; ++i) {
            e.system->SetDistanceScale(1.0f + static_cast<float>(i % 7));
            EXPECT_GE(e.system->DopplerFactor(), 0.0f);
        }
    });
    std::vector<std::thread> movers;
    for (int t = 0; t < 2; ++t) {
        movers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CSoundSW* s = sounds[(i + t) % sounds.size()];
                const float p[3] = {static_cast<float>(i % 11) - 5.0f, 0.0f, 1.0f + t};
                s->SetPosition(p);
            }
        });
    }
    scale.join();
    for (auto& t : movers) t.join();
    stop.store(true);
    render.join();
    for (CSoundSW* s : sounds) {
        s->SetOutputs(nullptr, 0);
        s->Release();
    }
    m->Release();
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
