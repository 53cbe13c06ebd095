// Every source sample family end to end: memory PCM of 16-bit, packed
// 24-bit, 32-bit integer, 32-bit float and 64-bit float samples (and the
// layouts the sound converts when it opens them) is played through the
// engine client's 32-bit build at unity gain and at the bus rate into the
// file driver's 32-bit float WAV. Each output sample must be the source
// sample as that build loads it: int16 x 2^-15, packed 24 x 2^-23, a 32-bit
// integer's top 24 bits x 2^-23, a float as it is and a double rounded to
// its nearest float. -0 arrives as +0 (the bus starts at +0); samples beyond
// full scale are left to the output stage.
//
// Only the 32-bit build: the memory callback is an object of the client's
// interface declarations, which are the 32-bit build's types (handing it to
// the 64-bit build is what the sanitizer's type check rightly refuses).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "file_render.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/driver.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

// Unity builds put this file beside the playback test: its helpers keep a
// namespace of their own.
namespace sfx_mini_families {
namespace {

using kestrov::testing::Bytes;
using kestrov::testing::TempDir;
using namespace ovix::sfx;
using ovix::sfx::mini::System;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrames = 3000;  // several bus blocks, a partial one at the end

void Ignore(uint32_t, const char*, void*) {}

// One family's source: its layout, its bytes, and per sample what the
// output holds (NaN: not compared, beyond full scale).
struct Source {
    std::string name;
    int32_t kind;
    uint16_t bits;
    std::vector<uint8_t> bytes;
    std::vector<float> want;
};

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The expected output of a value the bus holds exactly: +0 for either
// zero, not compared beyond full scale.
float Expected(double v) {
    if (!(std::fabs(v) <= 1.0)) return NAN;
    const float f = static_cast<float>(v);
    return f == 0.0f ? 0.0f : f;
}

std::vector<Source> Sources() {
    std::mt19937_64 rng(0x5eed0e2e);
    const size_t n = size_t{kFrames} * kChannels;
    std::vector<Source> all;
    {
        Source s{"int16", kSampleKindSigned, 16, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const int16_t v = i == 0 ? -32768 : i == 1 ? 32767 : static_cast<int16_t>(rng());
            Put(s.bytes, static_cast<uint16_t>(v), 2);
            s.want.push_back(Expected(std::ldexp(v, -15)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"packed 24", kSampleKindSigned, 24, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = i == 0   ? -8388608
                              : i == 1 ? 8388607
                                       : static_cast<int32_t>(rng() % 16777216) - 8388608;
            Put(s.bytes, static_cast<uint32_t>(v), 3);
            s.want.push_back(Expected(std::ldexp(v, -23)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"int32", kSampleKindSigned, 32, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = i == 0   ? INT32_MIN
                              : i == 1 ? INT32_MAX
                              : i == 2 ? 0x7FFFFF80  // rounds up to 1.0 as a whole, 1 - 2^-23 cut
                              : i == 3 ? -1
                                       : static_cast<int32_t>(rng());
            Put(s.bytes, static_cast<uint32_t>(v), 4);
            s.want.push_back(Expected(std::ldexp(v >> 8, -23)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"float", kSampleKindFloat, 32, {}, {}};
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (size_t i = 0; i < n; ++i) {
            const float v = i == 0 ? -0.0f : i == 1 ? 1.5f : i == 2 ? -1.0f : unit(rng);
            Put(s.bytes, std::bit_cast<uint32_t>(v), 4);
            s.want.push_back(Expected(v));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"double", kSampleKindFloat, 64, {}, {}};
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (size_t i = 0; i < n; ++i) {
            double v = unit(rng);
            if (i % 7 == 0) {
                // Half-way between two floats: to even.
                const float f = static_cast<float>(v);
                v = (static_cast<double>(f) + std::nextafter(f, 2.0f)) / 2;
            }
            if (i == 0) v = -0.0;
            if (i == 1) v = -2.0;
            Put(s.bytes, std::bit_cast<uint64_t>(v), 8);
            s.want.push_back(Expected(v));
        }
        all.push_back(std::move(s));
    }
    // Layouts no kernel reads, converted when the sound opens them: signed
    // integers of other widths to 16 bits (their top 16), unsigned integers
    // and half floats to doubles.
    {
        Source s{"signed 8", kSampleKindSigned, 8, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const int8_t v = i == 0 ? -128 : static_cast<int8_t>(rng());
            Put(s.bytes, static_cast<uint8_t>(v), 1);
            s.want.push_back(Expected(std::ldexp(v, -7)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"unsigned 8", kSampleKindUnsigned, 8, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const uint8_t v = i == 0 ? 0 : i == 1 ? 128 : static_cast<uint8_t>(rng());
            Put(s.bytes, v, 1);
            s.want.push_back(Expected(std::ldexp(v - 128, -7)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"unsigned 32", kSampleKindUnsigned, 32, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = static_cast<uint32_t>(rng());
            Put(s.bytes, v, 4);
            // A double, then the nearest float (not the top 24 bits).
            s.want.push_back(Expected(std::ldexp(static_cast<double>(v) - 2147483648.0, -31)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"signed 64", kSampleKindSigned, 64, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            const int64_t v = static_cast<int64_t>(rng());
            Put(s.bytes, static_cast<uint64_t>(v), 8);
            s.want.push_back(Expected(std::ldexp(v >> 48, -15)));
        }
        all.push_back(std::move(s));
    }
    {
        Source s{"half float", kSampleKindFloat, 16, {}, {}};
        for (size_t i = 0; i < n; ++i) {
            // Finite halves within full scale, both signs, subnormals included.
            const uint16_t h = static_cast<uint16_t>((i * 5 % 0x3C01) | (i & 1 ? 0x8000 : 0));
            Put(s.bytes, h, 2);
            const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
            const double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(m + 1024, e - 25);
            s.want.push_back(Expected(h & 0x8000 ? -v : v));
        }
        all.push_back(std::move(s));
    }
    return all;
}

// The memory PCM of a sound: the bytes behind the callback the sound's
// memory stream reads (the stream destroys it).
class BytesCallback final : public IRWCallback {
public:
    explicit BytesCallback(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* buffer, uint32_t n) override {
        const size_t take = std::min<size_t>(n, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, take);
        at_ += take;
        return static_cast<uint32_t>(take);
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t position) override {
        if (position > bytes_.size()) return false;
        at_ = static_cast<size_t>(position);
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

struct Played {
    std::vector<float> samples;
    std::string error;
};

// Plays memory PCM of `layout` through one build's engine client into a
// 32-bit float WAV at the source's rate.
Played Play(const char* build, const SAudioFormat& layout, const std::vector<uint8_t>& bytes,
            const std::string& target) {
    Played p;
    System client;
    if (client.InitializeBegin("families", build, &Ignore, nullptr, nullptr) != 0) {
        p.error = "the engine did not start";
        client.Shutdown();
        return p;
    }
    void* object = nullptr;
    const ovix::SIdRecord id{0xbeca3c86, 1, 0x7c3ee14a};  // a sound of the engine family
    if (ovix::sfx::mini::Entries().query_interface(&id, &object) != result::kOk) {
        p.error = "no sound object";
        client.Shutdown();
        return p;
    }
    auto* sound = static_cast<ISound*>(object);
    SSoundDesc desc{};
    auto* callback = new BytesCallback(bytes);
    desc.memoryData = static_cast<IRWCallback*>(callback);
    desc.memoryFormat = layout;
    desc.memoryFramesPerBlock = 1024;
    desc.system = client.system;
    desc.openFlags = kSoundOpenShared | kSoundOpenSyncFill;
    if (const uint32_t r = sound->Open(&desc, sizeof desc); r != result::kOk) {
        p.error = "the sound did not open: " + std::to_string(r);
        callback->Destroy();  // a failed open leaves it with the caller
        sound->Release();
        client.Shutdown();
        return p;
    }
    bool ok = sfx_mini_testing::OpenWavOutput(client, layout, layout.sampleRate, 19, target);
    if (ok) {
        ok = sfx_mini_testing::PlayToEnd(client, sound, 100000);
        client.CloseBackend(0);  // the driver finalises the file
        if (!ok) p.error = "playback failed";
    } else {
        p.error = "no file output";
    }
    sound->Release();
    client.Shutdown();
    if (ok) p.samples = sfx_mini_testing::FloatWaveSamples<float>(target);
    return p;
}

SAudioFormat Layout(int32_t kind, uint16_t bits) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kind;
    f.channels = kChannels;
    f.bitsPerSample = bits;
    f.sampleRate = kRate;
    f.channelMask = 3;
    f.blockAlign = kChannels * bits / 8;
    f.totalFrames = kFrames;
    return f;
}

void ExpectPlayed(const Played& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_TRUE(got.error.empty()) << what << ": " << got.error;
    ASSERT_GE(got.samples.size(), want.size()) << what << ": the file ends early";
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) continue;
        if (std::bit_cast<uint32_t>(got.samples[i]) != std::bit_cast<uint32_t>(want[i])) {
            if (bad++ == 0) first = i;
        }
    }
    EXPECT_EQ(bad, 0u) << what << ": first at sample " << first << ", expected " << want[first]
                       << " got " << got.samples[first];
}

TEST(Families, EveryFamilyPlaysAsTheBuildLoadsIt) {
    TempDir dir("families");
    for (const Source& s : Sources()) {
        const Played got = Play("_32", Layout(s.kind, s.bits), s.bytes, dir.File("out.wav"));
        ExpectPlayed(got, s.want, s.name);
    }
}

}  // namespace
}  // namespace sfx_mini_families
