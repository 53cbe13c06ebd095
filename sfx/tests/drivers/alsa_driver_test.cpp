// The platform driver over ALSA, on the always-present "null" device: open
// checks, buffer arithmetic, device records, playback through the renderer
// (with allocation counting on the driver threads), capture, the pace kept
// for a device that does not wait, and the fill's carry-over and silence.
#include "drivers/alsa_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drivers/alsa_devices.h"
#include "drivers/period_layout.h"
#include "drivers_test_support.h"
#include "kestrov/testing.h"
#include "oxalib/hash.h"
#include "oxalib/thread.h"
#include "sfx/result.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;
using drivers_test::CountingSource;

struct DriverCloser {
    void operator()(engine::IDriver* d) const {
        if (d != nullptr) d->Close();
    }
};
using DriverPtr = std::unique_ptr<engine::IDriver, DriverCloser>;

int64_t NullIndex() { return static_cast<int64_t>(oxa::hash::hash_bytes("null", 4)); }

engine::SDriverOpenParams Params(int64_t index, engine::IRWCallback* callback,
                                 uint32_t rate = 48000, uint32_t frames = 240,
                                 uint32_t latency = 40) {
    engine::SDriverOpenParams p = engine::MakeEmptyDriverOpenParams();
    p.deviceIndex = index;
    p.format.sampleKind = engine::kSampleKindSigned;
    p.format.channels = 2;
    p.format.bitsPerSample = 16;
    p.format.sampleRate = rate;
    p.format.totalFrames = -1;
    p.framesPerBlock = frames;
    p.latencyMs = latency;
    p.callback = callback;
    return p;
}

TEST(PeriodLayout, BufferArithmetic) {
    // Latency 40 ms, 384-frame blocks at 48000 Hz, a device period of 240 frames.
    const auto base = engine::ComputeBaseLayout(48000, 384, 40, 5, 500);
    EXPECT_EQ(base.bufferFrames, 1920u);
    EXPECT_EQ(base.latencyMs, 40u);
    const auto dev = engine::ComputeDeviceLayout(48000, base.bufferFrames, 240);
    EXPECT_EQ(dev.periods, 8u);
    EXPECT_EQ(dev.latencyMs, 40u);
    EXPECT_EQ(dev.periodsPer1000s, 200000u);
    EXPECT_EQ(dev.unitFrames, 240u);
    // A period of 0 frames.
    const auto zero = engine::ComputeDeviceLayout(48000, 1920, 0);
    EXPECT_EQ(zero.periods, 2u);
    EXPECT_EQ(zero.latencyMs, 0u);
    EXPECT_EQ(zero.periodsPer1000s, 0u);
    EXPECT_EQ(zero.unitFrames, 0u);
    // The latency is held within the device's limits, and never below two blocks.
    EXPECT_EQ(engine::ComputeBaseLayout(48000, 240, 40, 240, 240).bufferFrames, 11520u);
    EXPECT_EQ(engine::ComputeBaseLayout(48000, 4800, 1, 5, 500).bufferFrames, 9600u);
    EXPECT_EQ(engine::ComputeBaseLayout(48000, 4800, 1, 5, 500).latencyMs, 200u);
}

// Names of ports, in their order.
std::vector<std::string> Names(const std::vector<engine::AlsaPort>& ports) {
    std::vector<std::string> out;
    for (const engine::AlsaPort& port : ports) out.push_back(port.name);
    return out;
}

// The PCM names `aplay -L` lists, both directions, in ALSA's order.
std::vector<std::string> AplayNames() {
    std::string text;
    if (!kestrov::testing::RunCapture({"aplay", "-L"}, text)) return {"<aplay failed>"};
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = std::min(text.find('\n', at), text.size());
        if (eol > at && text[at] != ' ') out.push_back(text.substr(at, eol - at));
        at = eol + 1;
    }
    return out;
}

// ALSA's configuration for the process: a file of the test's own devices.
// alsa-lib splits ALSA_CONFIG_PATH at blanks, so the file lives in a folder
// of its own below /tmp rather than in the build's scratch area, whose path
// is the checkout's and may hold one.
class CAlsaConfig {
public:
    CAlsaConfig()
        : dir_(kestrov::testing::MakeScratchFolder("/tmp/kestrov-alsa-XXXXXX")),
          path_(dir_ + "/asound.conf") {
        ::setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
    }
    ~CAlsaConfig() {
        ::unsetenv("ALSA_CONFIG_PATH");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    CAlsaConfig(const CAlsaConfig&) = delete;
    CAlsaConfig& operator=(const CAlsaConfig&) = delete;
    void Write(const std::string& text) const { kestrov::testing::WriteFile(path_, text); }

private:
    std::string dir_;
    std::string path_;
};

// A device of both directions, as ALSA's configuration defines one.
std::string Pcm(const std::string& name) {
    return "pcm." + name + " { type null; hint { show on; description \"The " + name +
           " device\"; } }\n";
}

TEST(AlsaDevices, OneListingServesBothDirectionsWhileItsScopeLasts) {
    CAlsaConfig config;
    config.Write(Pcm("first") + Pcm("second"));
    const std::vector<std::string> listed = {"first", "second"};
    const std::vector<std::string> grown = {"first", "second", "later"};
    ASSERT_EQ(AplayNames(), listed);
    EXPECT_EQ(Names(engine::ListAlsaPorts(true)), listed);
    EXPECT_EQ(Names(engine::ListAlsaPorts(false)), listed);
    {
        const engine::AlsaListingScope scope;
        const std::vector<engine::AlsaPort> out = engine::ListAlsaPorts(true);
        ASSERT_EQ(Names(out), listed);
        EXPECT_EQ(out[1].description, "The second device");
        EXPECT_EQ(out[1].hash, oxa::hash::hash_bytes("second", 6));
        // A device added now is in neither direction's listing of this
        // scope, nested or not; another thread lists for itself.
        config.Write(Pcm("first") + Pcm("second") + Pcm("later"));
        ASSERT_EQ(AplayNames(), grown);
        EXPECT_EQ(Names(engine::ListAlsaPorts(false)), listed);
        const engine::AlsaListingScope nested;
        EXPECT_EQ(Names(engine::ListAlsaPorts(true)), listed);
        std::vector<std::string> elsewhere;
        std::thread([&] { elsewhere = Names(engine::ListAlsaPorts(true)); }).join();
        EXPECT_EQ(elsewhere, grown);
    }
    // Once the outermost scope ends, the next listing is ALSA's again.
    EXPECT_EQ(Names(engine::ListAlsaPorts(false)), grown);
    EXPECT_EQ(Names(engine::ListAlsaPorts(true)), grown);
}

// ALSA lists "null" first; the default bit goes to what the system plays to.
TEST(AlsaDevices, TheSystemsDefaultLeadsAndCarriesTheDefaultBit) {
    struct Case {
        std::vector<std::string> listed;  // as ALSA lists them
        std::string expected;             // the one carrying the default bit
    };
    const Case cases[] = {
        // A card, no sound server.
        {{"null", "hw", "plughw", "sysdefault", "front"}, "sysdefault"},
        // A sound server: its "default" after its own devices.
        {{"null", "pipewire", "pulse", "default", "hw", "sysdefault"}, "default"},
        // A card's devices but no default among them.
        {{"null", "hw", "front"}, "hw"},
        // No card: the null device alone.
        {{"null"}, "null"},
    };
    for (const Case& c : cases) {
        // A file of its own for each: alsa-lib reads a file again only when
        // its time or inode has changed, and a rewrite may keep both.
        const CAlsaConfig config;
        // Records kept from another configuration would carry its names.
        engine::ClearAlsaDeviceCache();
        std::string text;
        for (const std::string& name : c.listed) text += Pcm(name);
        config.Write(text);
        ASSERT_EQ(AplayNames(), c.listed);
        for (bool output : {true, false}) {
            const std::vector<std::string> names = Names(engine::ListAlsaPorts(output));
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.front(), c.expected);
            // The others keep ALSA's order; nothing is lost or doubled.
            std::vector<std::string> rest = c.listed;
            rest.erase(std::find(rest.begin(), rest.end(), c.expected));
            EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), rest);

            DriverPtr d(engine::CreatePlatformDriver(output));
            std::vector<std::pair<std::string, bool>> seen;
            d->EnumerateDevices(
                [](const engine::SAudioDeviceInfo* info, uint32_t, void* user) -> uint32_t {
                    static_cast<std::vector<std::pair<std::string, bool>>*>(user)->emplace_back(
                        info->name, (info->capabilities & 1u) != 0);
                    return 1;
                },
                &seen);
            ASSERT_EQ(seen.size(), c.listed.size());
            for (const auto& [name, is_default] : seen)
                EXPECT_EQ(is_default, name == "The " + c.expected + " device (" + c.expected + ")")
                    << name;
        }
    }
}

TEST(AlsaDriver, OpenRefusesBadRecords) {
    DriverPtr d(engine::CreatePlatformDriver(true));
    ASSERT_NE(d, nullptr);
    CountingSource source;
    auto p = Params(NullIndex(), &source);
    EXPECT_EQ(d->Open(nullptr, 136), 3u);
    EXPECT_EQ(d->Open(&p, 135), 3u);
    const auto empty = engine::MakeEmptyDriverOpenParams();
    EXPECT_EQ(d->Open(&empty, 136), 3u);
    auto no_frames = p;
    no_frames.framesPerBlock = 0;
    EXPECT_EQ(d->Open(&no_frames, 136), 3u);
    auto unset = p;
    unset.format = engine::kUnsetAudioFormat;
    EXPECT_EQ(d->Open(&unset, 136), 3u);
    auto minus_one = p;
    minus_one.deviceIndex = -1;
    EXPECT_EQ(d->Open(&minus_one, 136), 8u);
    auto unknown = p;
    unknown.deviceIndex = NullIndex() ^ 0x5a5a5a5a;
    EXPECT_EQ(d->Open(&unknown, 136), 8u);
}

TEST(AlsaDriver, InfoBeforeOpenAndWithoutDevice) {
    DriverPtr d(engine::CreatePlatformDriver(true));
    engine::SDriverInfo info;
    ASSERT_EQ(d->GetInfo(&info, sizeof(info)), 0u);
    EXPECT_EQ(info.driverKey, nullptr);
    EXPECT_EQ(info.deviceIndex, -1);
    EXPECT_EQ(info.format.sampleKind, -1);
    EXPECT_EQ(info.device.driverIndex, -1);
    EXPECT_EQ(d->GetInfo(nullptr, 440), 3u);
    EXPECT_EQ(d->GetInfo(&info, 0), 3u);
    EXPECT_EQ(d->Poll(), 5u);

    // Device index 0 opens without a device; Start then cannot select it.
    CountingSource* source = new CountingSource();
    auto p = Params(0, source);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    EXPECT_EQ(d->Start(0), 8u);
    EXPECT_EQ(d->Stop(), 0u);
    struct {
        const char* key;
        int64_t index;
        uint32_t canary;
    } head{nullptr, 77, 0xDEADBEEF};
    ASSERT_EQ(d->GetInfo(&head, 16), 0u);
    EXPECT_STREQ(head.key, "DRV<default>");
    EXPECT_EQ(head.index, 0);
    EXPECT_EQ(head.canary, 0xDEADBEEFu);
    EXPECT_EQ(source->reads.load(), 0u);
}

TEST(AlsaDriver, NullDeviceRecords) {
    for (bool output : {true, false}) {
        DriverPtr d(engine::CreatePlatformDriver(output));
        std::vector<engine::SAudioDeviceInfo> devices;
        const uint32_t n = d->EnumerateDevices(
            [](const engine::SAudioDeviceInfo* info, uint32_t size, void* user) -> uint32_t {
                EXPECT_EQ(size, 368u);
                static_cast<std::vector<engine::SAudioDeviceInfo>*>(user)->push_back(*info);
                return 1;
            },
            &devices);
        ASSERT_EQ(n, devices.size());
        ASSERT_GE(n, 1u);
        // Only the first device of an enumeration carries the default bit.
        EXPECT_EQ(devices[0].capabilities & 1u, 1u);
        for (size_t i = 1; i < devices.size(); ++i) EXPECT_EQ(devices[i].capabilities & 1u, 0u);
        const engine::SAudioDeviceInfo* null = nullptr;
        for (const auto& dev : devices)
            if (dev.driverIndex == NullIndex()) null = &dev;
        ASSERT_NE(null, nullptr);
        EXPECT_STREQ(null->apiKey, "API<ovixsfx>");
        EXPECT_STREQ(null->driverKey, "DRV<default>");
        EXPECT_EQ(null->driverKind, 8u);
        EXPECT_EQ(null->driverClass, 1u);
        EXPECT_EQ(null->capabilities & 6u, output ? 2u : 4u);
        // The null device takes every rate: the table from the lowest rate tried up.
        EXPECT_EQ(null->rateMask, output ? 0x1FFC0u : 0x1FFFEu);
        EXPECT_EQ(null->format.sampleRate, 44100u);
        EXPECT_EQ(null->format.sampleKind, output ? 0 : 2);
        EXPECT_EQ(null->format.bitsPerSample, 32u);
        EXPECT_EQ(null->format.channels, 8u);
        EXPECT_EQ(null->format.blockAlign, 32u);
        const uint32_t values[5] = {23, 5, 500, 1, 8};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(null->driverValues[i], values[i]) << i;
        // The walk stops when the function answers 0.
        uint32_t calls = 0;
        EXPECT_EQ(d->EnumerateDevices(
                      [](const engine::SAudioDeviceInfo*, uint32_t, void* user) -> uint32_t {
                          ++*static_cast<uint32_t*>(user);
                          return 0;
                      },
                      &calls),
                  1u);
        EXPECT_EQ(calls, 1u);
        EXPECT_EQ(d->EnumerateDevices(nullptr, nullptr), 0u);
    }
}

// Plays through the renderer to the null device; once the render-ahead has
// grown to its limit, the driver threads allocate nothing.
TEST(AlsaDriver, PlaysThroughRendererOnNullDevice) {
    std::atomic<bool> destroyed{false};
    auto* source = new CountingSource(&destroyed);
    DriverPtr d(engine::CreatePlatformDriver(true));
    // 40 ms blocks: the render-ahead may grow from 2 to 200 / 40 = 5 blocks.
    auto p = Params(NullIndex(), source, 48000, 1920, 40);
    // Unpaced: the null device takes the periods as fast as the source gives
    // them, so that the steady reads below take no 40 ms each.
    p.flags = engine::kDriverFlagUnpaced;
    ASSERT_EQ(d->Open(&p, 136), 0u);
    auto* alsa = static_cast<engine::CAlsaDriver*>(d.get());
    ASSERT_NE(alsa->Renderer(), nullptr);
    engine::SDriverInfo info;
    ASSERT_EQ(d->GetInfo(&info, sizeof(info)), 0u);
    EXPECT_STREQ(info.driverKey, "DRV<default>");
    EXPECT_EQ(info.deviceIndex, NullIndex());
    EXPECT_EQ(info.device.driverIndex, NullIndex());
    EXPECT_EQ(info.format.blockAlign, 4u);
    EXPECT_EQ(info.format.channelMask, 3u);
    // A 40 ms device period (1920 frames), G = max(1920, 3840): 2 periods.
    EXPECT_EQ(alsa->DevicePeriodFrames(), 1920u);
    EXPECT_EQ(info.periodsPer1000s, 25000u);
    EXPECT_EQ(info.latencyMs, 80u);
    EXPECT_EQ(alsa->PeriodBytes(), 1920u * 4u);
    EXPECT_EQ(alsa->Renderer()->MinimumBlocks(), 2);

    // A source slower than the device makes the consumer wait: the target grows.
    source->delay_ms = 60;
    ASSERT_EQ(d->Start(0), 0u);
    EXPECT_EQ(d->Start(0), 0u);  // already started
    while (alsa->Renderer()->TargetBlocks() < 5) oxa::threads::sleep(5);
    source->delay_ms = 0;
    oxa::threads::sleep(400);  // growth makes at most one block per 50 ms
    drivers_test::SetCountDriverThreadAllocations(true);
    const uint64_t before = drivers_test::DriverThreadAllocations();
    const uint64_t reads = source->reads.load();
    while (source->reads.load() < reads + 200) oxa::threads::sleep(1);
    drivers_test::SetCountDriverThreadAllocations(false);
    EXPECT_EQ(drivers_test::DriverThreadAllocations(), before);
    EXPECT_EQ(alsa->Renderer()->TargetBlocks(), 5);

    ASSERT_EQ(d->Stop(), 0u);
    EXPECT_EQ(d->Stop(), 0u);
    // Started again after a stop, it plays on.
    const uint64_t again = source->reads.load();
    ASSERT_EQ(d->Start(0), 0u);
    while (source->reads.load() < again + 20) oxa::threads::sleep(1);
    EXPECT_FALSE(destroyed.load());
    d.reset();  // Close destroys the callback
    EXPECT_TRUE(destroyed.load());
}

TEST(AlsaDriver, RenderAheadControl) {
    auto* source = new CountingSource();
    DriverPtr d(engine::CreatePlatformDriver(true));
    auto p = Params(NullIndex(), source, 48000, 240, 40);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    auto* alsa = static_cast<engine::CAlsaDriver*>(d.get());
    engine::SDriverInfo info;
    ASSERT_EQ(d->GetInfo(&info, sizeof(info)), 0u);
    const int32_t minimum = alsa->Renderer()->MinimumBlocks();
    uint32_t on = 1, length = 4;
    EXPECT_EQ(d->Control(2, &on, &length), 7u);
    EXPECT_EQ(d->Control(1, nullptr, &length), 3u);
    EXPECT_EQ(d->Control(1, &on, nullptr), 3u);
    ASSERT_EQ(d->Control(1, &on, &length), 0u);
    const uint32_t extra_ms = 500 - info.latencyMs;
    const int32_t d_blocks =
        static_cast<int32_t>(extra_ms * 48000u * 4u / 1000u / alsa->PeriodBytes());
    EXPECT_EQ(alsa->Renderer()->TargetBlocks(), d_blocks + minimum);
    length = 0;  // no bytes: the value 0, back to the minimum
    ASSERT_EQ(d->Control(1, &on, &length), 0u);
    EXPECT_EQ(alsa->Renderer()->TargetBlocks(), minimum);
}

TEST(AlsaDriver, RealtimeCountersOnNullDevice) {
    auto* source = new CountingSource();
    DriverPtr d(engine::CreatePlatformDriver(true));
    auto p = Params(NullIndex(), source, 48000, 480, 40);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    auto* alsa = static_cast<engine::CAlsaDriver*>(d.get());
    auto read = [&] {
        engine::SDriverRealtimeCounters c{};
        uint32_t length = 100;
        EXPECT_EQ(d->Control(engine::kDriverControlRealtimeCounters, &c, &length), 0u);
        EXPECT_EQ(length, sizeof c);
        return c;
    };
    engine::SDriverRealtimeCounters before = read();
    EXPECT_EQ(before.renderedBlocks, 0u);
    EXPECT_EQ(before.worstRenderCpuNs, 0u);
    EXPECT_EQ(before.blockFrames, alsa->PeriodBytes() / 4);
    EXPECT_EQ(before.sampleRate, 48000u);
    uint32_t length = 8;  // the first field only
    uint64_t xruns = 99;
    ASSERT_EQ(d->Control(engine::kDriverControlRealtimeCounters, &xruns, &length), 0u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(xruns, 0u);
    EXPECT_EQ(d->Control(engine::kDriverControlRealtimeCounters, nullptr, &length), 3u);

    // Each block costs the render thread 2 ms of CPU; the one sleeping read
    // after them costs wall time only.
    source->busy_us = 2000;
    ASSERT_EQ(d->Start(0), 0u);
    while (source->reads.load() < 12) oxa::threads::sleep(1);
    source->busy_us = 0;
    source->delay_ms = 50;
    const uint64_t reads = source->reads.load();
    while (source->reads.load() < reads + 2) oxa::threads::sleep(1);
    ASSERT_EQ(d->Stop(), 0u);
    const engine::SDriverRealtimeCounters c = read();
    EXPECT_EQ(c.renderedBlocks, source->reads.load());
    EXPECT_GE(c.renderCpuNs, 10u * 2000000u);  // a read under way may have missed the spin
    EXPECT_GE(c.worstRenderCpuNs, 2000000u);
    EXPECT_LT(c.worstRenderCpuNs, 40000000u) << "sleeping is no CPU time";
    EXPECT_LE(c.worstRenderCpuNs, c.renderCpuNs);
    EXPECT_GE(c.worstRenderCpuNs * c.renderedBlocks, c.renderCpuNs);
}

TEST(AlsaDriver, RecoveredXrunsAreCounted) {
    snd_pcm_t* raw = nullptr;
    ASSERT_EQ(snd_pcm_open(&raw, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
    engine::PcmHandle pcm(raw);
    ASSERT_EQ(snd_pcm_set_params(raw, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                 48000, 1, 50000),
              0);
    const struct {
        int error;
        bool recovers;
        uint64_t xruns;  // counted after this case
    } cases[] = {
        {-EPIPE, true, 1},     // an underrun: prepared again and counted
        {-ESTRPIPE, true, 1},  // a suspend: resumed, no xrun
        {-EPIPE, true, 2},
        {-EIO, false, 2},  // nothing to recover from
    };
    engine::CRealtimeCounters counters;
    for (const auto& c : cases) {
        EXPECT_EQ(engine::RecoverDevice(raw, c.error, &counters), c.recovers) << c.error;
        EXPECT_EQ(counters.Xruns(), c.xruns) << c.error;
    }
    EXPECT_TRUE(engine::RecoverDevice(raw, -EPIPE, nullptr));
}

// The pace kept for a device that does not wait: playback a buffer ahead of
// the clock, capture none, and a stall longer than the buffer counted again
// from its end instead of hurried through. Times in ns from the start.
TEST(DeviceClock, KeepsAPlaybackBufferAheadAndStartsAgainAfterAStall) {
    constexpr uint64_t kMs = 1000000;
    const struct {
        uint32_t frames;  // written (or read) by then
        uint64_t now;
        uint64_t due;  // what the thread waits for
    } playback[] = {
        // 48 kHz, 480-frame periods, a 1920-frame (40 ms) buffer: the first
        // four periods go at once, as into an empty card buffer.
        {480, 0, 0},
        {480, 0, 0},
        {480, 1 * kMs, 0},
        {480, 1 * kMs, 0},
        // From then on one period (10 ms) of the clock for each.
        {480, 1 * kMs, 10 * kMs},
        {480, 10 * kMs, 20 * kMs},
        {480, 25 * kMs, 30 * kMs},
        // Late, but within the buffer: no wait, the count goes on.
        {480, 75 * kMs, 40 * kMs},
        {480, 75 * kMs, 50 * kMs},
        // 60 ms is due; at 200 ms that is 140 ms late, more than the buffer:
        // counted again from 200 ms with this period the first.
        {480, 200 * kMs, 200 * kMs},
        {480, 200 * kMs, 200 * kMs},
        {480, 200 * kMs, 200 * kMs},
        {480, 200 * kMs, 200 * kMs},
        {480, 201 * kMs, 210 * kMs},
    };
    engine::CDeviceClock clock;
    const uint64_t base = 5000 * kMs;
    clock.Start(48000, 1920, base);
    int step = 0;
    for (const auto& c : playback)
        EXPECT_EQ(clock.Advance(c.frames, base + c.now), base + c.due)
            << "playback step " << step++;

    // Capture: a period is due when its last frame would have come in;
    // 44.1 kHz, 441-frame periods.
    const struct {
        uint32_t frames;
        uint64_t now;
        uint64_t due;
    } capture[] = {
        {441, 0, 10 * kMs},
        {441, 10 * kMs, 20 * kMs},
        {882, 20 * kMs, 40 * kMs},
        // 40 ms due, 90 ms now: more than a period late, counted from now.
        {441, 90 * kMs, 100 * kMs},
    };
    clock.Start(44100, 0, base);
    step = 0;
    for (const auto& c : capture)
        EXPECT_EQ(clock.Advance(c.frames, base + c.now), base + c.due) << "capture step " << step++;

    // No rate: nothing to pace by.
    clock.Start(0, 1920, base);
    EXPECT_EQ(clock.Advance(480, base + 3), base + 3);
}

TEST(RealtimeCounters, KeepTheWorstAndTheSum) {
    engine::CRealtimeCounters counters;
    for (uint64_t ns : {300u, 900u, 500u}) counters.AddBlock(ns);
    counters.CountXrun();
    EXPECT_EQ(counters.Blocks(), 3u);
    EXPECT_EQ(counters.CpuNs(), 1700u);
    EXPECT_EQ(counters.WorstNs(), 900u);  // not the latest
    EXPECT_EQ(counters.Xruns(), 1u);
    counters.Reset();
    EXPECT_EQ(counters.Blocks() + counters.CpuNs() + counters.WorstNs() + counters.Xruns(), 0u);
}

TEST(AlsaDriver, CapturesFromNullDevice) {
    class Sink final : public engine::IRWCallback {
    public:
        void Destroy() override { delete this; }
        uint32_t Read(void*, uint32_t) override { return 0; }
        uint32_t Write(const void* data, uint32_t bytes) override {
            EXPECT_NE(data, nullptr);
            total.fetch_add(bytes);
            writes.fetch_add(1);
            return bytes;
        }
        bool SetPosition(uint64_t) override { return true; }
        std::atomic<uint64_t> writes{0}, total{0};
    };
    auto* sink = new Sink();
    DriverPtr d(engine::CreatePlatformDriver(false));
    auto p = Params(NullIndex(), sink, 44100, 224, 20);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    while (sink->writes.load() < 10) oxa::threads::sleep(1);
    ASSERT_EQ(d->Stop(), 0u);
    auto* alsa = static_cast<engine::CAlsaDriver*>(d.get());
    EXPECT_EQ(alsa->Renderer(), nullptr);
    EXPECT_EQ(sink->total.load() % (alsa->DevicePeriodFrames() * 4u), 0u);
}

// The fill keeps the byte stream whole across periods through its carry-over,
// and pads what the source cannot give with the format's silence.
TEST(AlsaFill, CarryOverAndSilence) {
    CountingSource source;
    engine::CarryBuffer carry;
    ASSERT_TRUE(carry.Reserve(2 * 96));
    std::atomic<bool> started{true};
    engine::SAudioFormat s16{};
    s16.sampleKind = engine::kSampleKindSigned;
    s16.bitsPerSample = 16;
    s16.channels = 2;
    s16.blockAlign = 4;
    std::vector<uint8_t> out(4 * 1000);
    uint32_t word = 1;
    for (uint32_t size : {100u, 260u, 96u, 4u, 300u}) {
        engine::FillPeriod(out.data(), size, &source, &carry, 96, s16, started);
        for (uint32_t i = 0; i < size; i += 4) {
            uint32_t got;
            std::memcpy(&got, out.data() + i, 4);
            ASSERT_EQ(got, word++) << "size " << size << " at " << i;
        }
    }
    // A source that delivers 10 bytes per read, then nothing: unsigned 8-bit
    // silence (0x80) after the data.
    engine::SAudioFormat u8 = s16;
    u8.sampleKind = engine::kSampleKindUnsigned;
    u8.bitsPerSample = 8;
    u8.blockAlign = 2;
    CountingSource partial;
    partial.short_mode = 0;
    engine::CarryBuffer carry2;
    std::fill(out.begin(), out.end(), 0x11);
    engine::FillPeriod(out.data(), 64, &partial, &carry2, 32, u8, started);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], 0x80) << i;
    // Without a source the whole period is silence.
    std::fill(out.begin(), out.end(), 0x11);
    engine::FillPeriod(out.data(), 64, nullptr, &carry2, 32, s16, started);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], 0) << i;
    carry.Free();
    carry2.Free();
}

}  // namespace
