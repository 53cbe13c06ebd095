// Speed of the output stage and of a whole render pass.
//
// Output conversion per sample: the engine's conversion (16-bit with and
// without dither, 24-in-32) beside the loop a user would write instead
// (lrint with a clamp, in the default rounding mode).
// Render pass: 32 stereo sounds (memory PCM) over 2 sub-mixes into a
// driverless 48 kHz master mix; the counter "realtime" is audio seconds
// rendered per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "../tests/sound/sound_test_support.h"
#include "mixer/master_mix.h"
#include "mixer/output_convert.h"
#include "mixer/sub_mix.h"

namespace {

namespace engine = ::ovix::OVIX_SFX_NS;
// Measures two things: converting a finished stereo block to integer samples, and rendering whole
// blocks through a graph of sounds, sub-mixes and a master. The conversion runs share one noise
// block and a gain of 0.8, so their figures differ only by output format, dither and method. The
// graph is wired from the master outwards before timing and taken apart in the opposite direction
// afterwards. At 48 kHz a block of 480 frames is 10 ms of audio.
constexpr int kFrames = 480;

struct Block {
    std::vector<engine::bus_sample_t> l, r;
    // Points into l and r of the same object, so a copied Block would still read the original's
    // samples.
    const engine::bus_sample_t* bus[2];
    Block() : l(kFrames), r(kFrames) {
        std::mt19937 rng(1);
        // With the 0.8 gain, peaks reach at most 0.72, about 23593 in 16 bits, so the runs measure
        // conversion without clipping.
        std::uniform_real_distribution<double> u(-0.9, 0.9);
        for (int i = 0; i < kFrames; ++i) {
            l[i] = static_cast<engine::bus_sample_t>(u(rng));
            r[i] = static_cast<engine::bus_sample_t>(u(rng));
        }
        bus[0] = l.data();
        bus[1] = r.data();
    }
};

engine::SAudioFormat Format(uint16_t bits, uint16_t valid) {
    engine::SAudioFormat f = engine::kUnsetAudioFormat;
    f.sampleKind = engine::kSampleKindSigned;
    f.channels = 2;
    f.bitsPerSample = bits;
    f.validBits = valid;
    return f;
}

// The engine's conversion of one stereo block at 0.8 gain into `Word`
// samples of `bits` bits (`valid` of them significant), with plain dither or
// none.
template <class Word>
void RunConvert(benchmark::State& state, uint16_t bits, uint16_t valid, bool dither) {
    Block b;
    std::vector<Word> out(kFrames * 2);
    const auto f = Format(bits, valid);
    engine::SDitherState d;
    // Reset once, before the loop, so the dither state carries on from block to block as it would
    // in a stream. A null pointer turns dither off.
    engine::ResetDitherState(&d);
    engine::SDitherState* use = dither ? &d : nullptr;
    for (auto _ : state) {
        engine::ConvertOutput(b.bus, 2, kFrames * 2, out.data(), f, nullptr, nullptr, nullptr, 0.8,
                              use, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}

void BM_Convert16(benchmark::State& state) { RunConvert<int16_t>(state, 16, 0, false); }
BENCHMARK(BM_Convert16);

void BM_Convert16Dither(benchmark::State& state) { RunConvert<int16_t>(state, 16, 0, true); }
BENCHMARK(BM_Convert16Dither);

void BM_Convert24In32(benchmark::State& state) { RunConvert<int32_t>(state, 32, 24, false); }
BENCHMARK(BM_Convert24In32);

// What one would write without the engine: interleave, scale, lrint, clamp.
void BM_Naive16Lrint(benchmark::State& state) {
    Block b;
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            for (int c = 0; c < 2; ++c) {
                long v = std::lrint(static_cast<double>(b.bus[c][i]) * 0.8 * 32768.0);
                // The clamp works on the wider long, before the narrowing cast, since a value past
                // the limits would wrap around in int16_t.
                out[i * 2 + c] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_Naive16Lrint);

void BM_RenderPass32Sounds(benchmark::State& state) {
    sound_test::Engine e;
    void* out = nullptr;
    engine::CreateMasterMix(nullptr, &out);
    auto* master = static_cast<engine::CMasterMix*>(static_cast<engine::IMasterMix*>(out));
    engine::SMasterMixArgs a{};
    a.system = e.system;
    a.openFlags = engine::kMasterDriverless | engine::kMasterNoPanner;
    a.format = engine::kUnsetAudioFormat;
    a.format.sampleKind = engine::kSampleKindFloat;
    a.format.channels = 2;
    a.format.bitsPerSample = 32;
    a.format.sampleRate = 48000;
    a.format.channelMask = 3;
    a.blockRate = 100000;
    a.speedOfSound = 343.5f;
    master->Open(&a, sizeof a);
    engine::IVoice* masterVoice = master;
    engine::CSubMix* subs[2];
    // Iterates by reference so that the new sub-mix is stored in the array, where the sounds'
    // wiring and the teardown find it.
    for (auto*& s : subs) {
        engine::CreateSubMix(nullptr, &out);
        s = static_cast<engine::CSubMix*>(static_cast<engine::ISubMix*>(out));
        s->Open(e.system, &a.format);
        s->SetOutputs(&masterVoice, 1);
        s->SetVolume(0.5f);
    }
    // Ten seconds is 1000 blocks of 480 frames, more than the loop below plays before it rewinds.
    const uint32_t total = 48000 * 10;
    std::vector<int16_t> pcm(total * 2);
    // The arithmetic is unsigned, so values below 10000 wrap around, and the cast to 16 bits
    // brings them back as negatives: i = 0 gives -10000, i = 271 gives 10027 - 10000 = 27. All the
    // sounds read this one buffer, which is freed only after they are released.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    std::vector<engine::CSoundSW*> sounds;
    for (int i = 0; i < 32; ++i) {
        engine::CSoundSW* s = e.NewSound();
        engine::SSoundDesc d{};
        d.system = e.system;
        d.openFlags = engine::kSoundOpenStream;
        d.memoryData = pcm.data();
        engine::MakeAudioFormat(&d.memoryFormat, 2, 16, 48000);
        // Follows MakeAudioFormat, which fills in the same structure and could otherwise overwrite
        // these fields.
        d.memoryFormat.sampleKind = engine::kSampleKindSigned;
        d.memoryFormat.totalFrames = total;
        d.memoryFramesPerBlock = kFrames;
        s->Open(&d, 128);
        // Alternates between the two sub-mixes, 16 sounds to each.
        engine::IVoice* bus = static_cast<engine::ISubMix*>(subs[i % 2]);
        s->SetOutputs(&bus, 1);
        s->SetVolume(0.05f);
        s->Play(0);
        sounds.push_back(s);
    }
    std::vector<float> block(kFrames * 2);
    int passes = 0;
    for (auto _ : state) {
        // Rewinds after at most 900 blocks, or 432,000 of the 480,000 frames, so no sound runs out
        // and makes later passes cheaper. Timing is paused so that the restart is not counted.
        if (++passes == 900) {
            state.PauseTiming();
            for (auto* s : sounds) {
                s->Rewind();
                s->Play(0);
            }
            passes = 0;
            state.ResumeTiming();
        }
        // The size is in bytes: 480 frames of two 4-byte floats, 3840 in all.
        benchmark::DoNotOptimize(master->RenderBlock(block.data(), kFrames * 2 * 4));
    }
    // Each pass adds 0.01 s of audio, so 10,000 passes in 0.2 s of work report 500.
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / 48000.0, benchmark::Counter::kIsRate);
    // Takes the graph down from the sources towards the master, detaching each voice before its
    // release, so that nothing still feeds a mix that is already gone.
    for (auto* s : sounds) {
        s->SetOutputs(nullptr, 0);
        s->Release();
    }
    for (auto* s : subs) {
        s->SetOutputs(nullptr, 0);
        s->Release();
    }
    master->Release();
}
BENCHMARK(BM_RenderPass32Sounds)->Unit(benchmark::kMicrosecond);

}  // namespace
