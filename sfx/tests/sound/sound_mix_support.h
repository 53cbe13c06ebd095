// Test scaffolding for sounds rendered through the real mixer: a driverless
// master mix the test renders block by block, and memory PCM sounds over
// caller-owned samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mixer/master_mix.h"
#include "sound_test_support.h"

namespace sound_test {

inline constexpr uint32_t kFrames = 480;  // 48000 Hz at 100 blocks per second

// A driverless 48000 Hz float master mix of `channels` (speaker `mask`), with
// or without its panning table.
inline engine::CMasterMix* OpenMaster(Engine& e, bool panner, uint32_t channels = 2,
                                      uint32_t mask = 3) {
    void* out = nullptr;
    EXPECT_EQ(engine::CreateMasterMix(nullptr, &out), 0u);
    auto* m = static_cast<engine::CMasterMix*>(static_cast<engine::IMasterMix*>(out));
    engine::SMasterMixArgs a{};
    a.system = e.system;
    a.openFlags = engine::kMasterDriverless | (panner ? 0u : engine::kMasterNoPanner);
    a.format = engine::kUnsetAudioFormat;
    a.format.sampleKind = engine::kSampleKindFloat;
    a.format.channels = channels;
    a.format.bitsPerSample = 32;
    a.format.sampleRate = 48000;
    a.format.channelMask = mask;
    a.blockRate = 100000;
    a.speedOfSound = 343.5f;
    a.deviceIndex = -1;
    EXPECT_EQ(m->Open(&a, 160), 0u);
    return m;
}

// One block of kFrames stereo frames.
inline std::vector<float> RenderOne(engine::CMasterMix* m) {
    std::vector<float> out(kFrames * 2, -9.0f);
    EXPECT_EQ(m->RenderBlock(out.data(), kFrames * 2 * 4), kFrames * 2 * 4);
    return out;
}

// A memory PCM sound over caller-owned 16-bit samples (streamed from
// buffers), with the open's `callback`.
inline engine::CSoundSW* OpenPcm(Engine& e, const std::vector<int16_t>& pcm, uint32_t channels,
                                 uint32_t rate, uint32_t flags,
                                 engine::ISoundCallback* callback = nullptr) {
    engine::CSoundSW* s = e.NewSound();
    engine::SSoundDesc d{};
    d.system = e.system;
    d.openFlags = engine::kSoundOpenStream | flags;
    d.memoryData = pcm.data();
    engine::MakeAudioFormat(&d.memoryFormat, channels, 16, rate);
    d.memoryFormat.sampleKind = engine::kSampleKindSigned;
    d.memoryFormat.totalFrames = static_cast<int64_t>(pcm.size() / channels);
    d.memoryFramesPerBlock = rate / 100;
    d.callback = callback;
    EXPECT_EQ(s->Open(&d, 128), 0u);
    return s;
}

}  // namespace sound_test
