// A master mix with PCM-to-DSD output on a driver made for the test: the
// open flags' DSD rate, the bus rate and block size that go with it, the DoP
// stream the driver receives (decoded by ffmpeg and measured with numpy), the
// fallback to PCM when the driver cannot carry DoP, and the dither switch.
// The same driver shows the master mix's own thread pumping it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../dsd/dsd_test_support.h"
#include "../sound/sound_test_support.h"
#include "dsd/dsd_transport.h"
#include "dsd/pcm_to_dsd.h"
#include "mixer/master_mix.h"
#include "mixer_test_support.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using mixer_test::NewMaster;
using sound_test::Engine;

// How the test driver answers an Open.
struct DriverScript {
    bool refuseDsdRates = false;  // Open fails for a DoP transport rate
    bool forceFormat = false;     // report `device` instead of the requested format
    SAudioFormat device{};
    uint64_t periodsPer1000s = 0;  // a period of the driver's own (0: none)
    uint32_t readFrames = 0;       // frames of each read (0: the frames per block asked for)
    int opens = 0;                 // successful and failed Opens
    uint32_t pollResult = 5;       // what Poll answers
    std::atomic<int> polls{0};     // Poll calls
    std::string pollThread;        // the foundation thread of the first Poll
};

// An output driver without a thread: the test pulls its blocks through Pull,
// as a device would through the callback.
class TestDriver final : public IDriver {
public:
    explicit TestDriver(DriverScript* script) : script_(script) {}
    void Destroy() override { Close(); }
    uint32_t Close() override {
        if (callback_ != nullptr) callback_->Destroy();
        delete this;
        return 0;
    }
    uint32_t Open(const SDriverOpenParams* p, uint32_t size) override {
        if (p == nullptr || size != sizeof(SDriverOpenParams)) return 3;
        ++script_->opens;
        if (script_->refuseDsdRates && IsDsdTransportFormat(p->format)) return 8;
        info_ = MakeEmptyDriverInfo();
        info_.format = script_->forceFormat ? script_->device : p->format;
        NormalizeAudioFormat(&info_.format, nullptr);
        info_.periodsPer1000s = script_->periodsPer1000s;
        callback_ = p->callback;
        notify_ = p->notify;
        notify_context_ = p->notifyContext;
        frames_ = script_->readFrames != 0 ? script_->readFrames : p->framesPerBlock;
        if (p->options != nullptr) p->options->Release();
        return 0;
    }
    uint32_t Start(uint32_t) override { return 0; }
    uint32_t Stop() override { return 0; }
    uint32_t Poll() override {
        if (script_->polls.load() == 0) {
            const oxa::threads::thread* self = oxa::threads::current_thread();
            script_->pollThread = self != nullptr ? self->name() : "";
        }
        script_->polls.fetch_add(1);
        return script_->pollResult;
    }
    uint32_t GetInfo(void* destination, uint32_t length) override {
        std::memcpy(destination, &info_, std::min<uint32_t>(length, sizeof info_));
        return 0;
    }
    uint32_t EnumerateDevices(DeviceInfoFn, void*) override { return 0; }

    // One period of the device: what the callback delivers for it.
    std::vector<uint8_t> Pull() {
        std::vector<uint8_t> block(static_cast<size_t>(frames_) * info_.format.blockAlign, 0xCC);
        const uint32_t n = callback_->Read(block.data(), static_cast<uint32_t>(block.size()));
        block.resize(std::min<size_t>(n, block.size()));
        return block;
    }
    uint32_t Frames() const { return frames_; }
    // What a driver tells the master mix, as a device's failure would.
    void Notify(uint32_t event) {
        if (notify_ != nullptr) notify_(notify_context_, event, nullptr);
    }

private:
    ~TestDriver() override = default;
    DriverScript* script_;
    IRWCallback* callback_ = nullptr;
    DriverNotifyFn notify_ = nullptr;
    void* notify_context_ = nullptr;
    uint32_t frames_ = 0;
    SDriverInfo info_ = MakeEmptyDriverInfo();
};

class TestDriverFactory final : public IDriverFactory {
public:
    explicit TestDriverFactory(DriverScript* script) : script_(script) {}
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    IDriver* Create() override { return last = new TestDriver(script_); }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return 7; }

    TestDriver* last = nullptr;

private:
    DriverScript* script_;
    std::atomic<uint32_t> refs_{1};
};

constexpr const char* kDriverKey = "DRV<dsdtest>";
constexpr uint32_t kDsd64 = 0x10;

struct DsdEngine : Engine {
    DriverScript script;
    TestDriverFactory* drivers = new TestDriverFactory(&script);
    DsdEngine() {
        drivers->AddRef();  // one for the test, one for the registry
        EXPECT_EQ(factory->RegisterDriver(kDriverKey, drivers, kDriverOutput), 0u);
    }
    ~DsdEngine() { drivers->Release(); }
};

SMasterMixArgs Args(ISystem* system, uint32_t flags, uint64_t blockRate = 100000) {
    SMasterMixArgs a{};
    a.system = system;
    a.openFlags = flags | kMasterNoPanner;
    a.format = kUnsetAudioFormat;
    a.format.sampleKind = kSampleKindSigned;
    a.format.channels = 2;
    a.format.bitsPerSample = 16;
    a.format.sampleRate = 44100;
    a.format.channelMask = 3;
    a.blockRate = blockRate;
    a.speedOfSound = 343.5f;
    a.driverKey = kDriverKey;
    a.deviceIndex = -1;
    return a;
}

uint32_t StatusFlags(CMasterMix* m) {
    uint32_t flags = 0;
    EXPECT_EQ(m->GetStatus(&flags, 4), 0u);
    return flags;
}

// A memory sound of 32-bit float stereo at `rate` with a sine on each channel.
struct SineSound {
    std::vector<float> pcm;
    CSoundSW* sound = nullptr;
    SineSound(Engine& e, uint32_t rate, uint32_t frames, double amplitude, double fl, double fr)
        : pcm(static_cast<size_t>(frames) * 2) {
        for (uint32_t i = 0; i < frames; ++i) {
            pcm[2 * i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * fl * i / rate));
            pcm[2 * i + 1] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * fr * i / rate));
        }
        sound = e.NewSound();
        SSoundDesc d{};
        d.system = e.system;
        d.openFlags = kSoundOpenStream;
        d.memoryData = pcm.data();
        MakeAudioFormat(&d.memoryFormat, 2, 32, rate);
        d.memoryFormat.sampleKind = kSampleKindFloat;
        d.memoryFormat.totalFrames = frames;
        d.memoryFramesPerBlock = 1024;
        EXPECT_EQ(sound->Open(&d, 128), 0u);
    }
    ~SineSound() {
        sound->SetOutputs(nullptr, 0);
        sound->Release();
    }
};

// The rates of the open flags and of DoP transport.
// A driver without a thread of its own is pumped by the master mix's thread,
// "sfx:master-<number>", from Start until Stop, which joins it.
TEST(MasterMixThread, PumpsTheDriverFromStartUntilStop) {
    DsdEngine e;
    e.script.pollResult = 0;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = Args(e.system, 0);
    a.renderMode = kRenderDriverPumped;
    a.latency = 1;
    ASSERT_EQ(m->Open(&a, 160), 0u);
    ASSERT_EQ(m->Start(0), 0u);
    // Waits until polls come (bounded), not for any length of time.
    for (int i = 0; i < 10000 && e.script.polls.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(e.script.polls.load(), 3);
    EXPECT_EQ(e.script.pollThread, "sfx:master-" + std::to_string(m->Number()));
    ASSERT_EQ(m->Stop(), 0u);
    const int stopped = e.script.polls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(e.script.polls.load(), stopped);
    // A second start runs a new thread.
    ASSERT_EQ(m->Start(0), 0u);
    for (int i = 0; i < 10000 && e.script.polls.load() < stopped + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(e.script.polls.load(), stopped + 3);
    m->Release();
}

// A driver whose output failed for good tells the master mix, whose state
// then says so (inactive, and failed); the next start tries again and a
// stopped output is not a failed one.
TEST(MasterMixThread, AFailedOutputShowsInTheStateUntilTheNextStart) {
    DsdEngine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = Args(e.system, 0);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    ASSERT_EQ(m->Start(0), 0u);
    EXPECT_EQ(m->GetState(), 2u);
    ASSERT_NE(e.drivers->last, nullptr);
    e.drivers->last->Notify(kDriverNotifyOutputFailed);
    EXPECT_EQ(m->GetState(), 4u | kMasterStateOutputFailed);
    ASSERT_EQ(m->Stop(), 0u);
    EXPECT_EQ(m->GetState(), 4u | kMasterStateOutputFailed);
    ASSERT_EQ(m->Start(0), 0u);
    EXPECT_EQ(m->GetState(), 2u);
    ASSERT_EQ(m->Stop(), 0u);
    EXPECT_EQ(m->GetState(), 4u);
    m->Release();
}

TEST(DsdTransport, RatesAndFormats) {
    const struct {
        uint32_t flags, rate;
    } rates[] = {{0, 0},
                 {0x10, 2822400},
                 {0x20, 5644800},
                 {0x40, 11289600},
                 {0x80, 22579200},
                 {0x100, 45158400},
                 {0x200, 90316800},
                 {0x30, 5644800},
                 {0x3F0, 90316800},
                 {0x40F, 0}};
    for (const auto& r : rates) EXPECT_EQ(DsdRateFromFlags(r.flags), r.rate) << r.flags;
    EXPECT_EQ(BusRateForDsdRate(2822400), 88200u);
    EXPECT_EQ(BusRateForDsdRate(11289600), 352800u);
    EXPECT_EQ(BusRateForDsdRate(2822399), 0u);

    const struct {
        uint32_t rate;
        uint16_t bits, valid;
        bool ok;
    } formats[] = {{176400, 32, 24, true},  {176400, 24, 0, true},   {5644800, 32, 0, true},
                   {352800, 24, 24, true},  {176400, 16, 0, false},  {176400, 32, 16, false},
                   {176400, 32, 23, false}, {192000, 32, 24, false}, {88200, 32, 24, false}};
    for (const auto& f : formats) {
        SAudioFormat a{};
        a.sampleRate = f.rate;
        a.bitsPerSample = f.bits;
        a.validBits = f.valid;
        a.channels = 2;
        EXPECT_EQ(IsDsdTransportFormat(a), f.ok) << f.rate << " " << f.bits << " " << f.valid;
    }
}

struct E2eCase {
    uint32_t flags;
    bool paired;
};

class MasterMixDsd : public ::testing::TestWithParam<E2eCase> {};

// DSD64 on a driver that takes 32-bit words with 24 valid bits at 176,400 Hz:
// the bus runs at 88,200 Hz with blocks of half the driver's period, every
// period is filled with DoP frames whose markers alternate 0x05/0xFA without a
// break, and ffmpeg decodes the DSD bits to the -6 dBFS sines of the source
// (6 dB lower still: the converter's headroom) at least 100 dB above the noise
// in 20 Hz - 20 kHz.
TEST_P(MasterMixDsd, DopStreamDecodesToTheSource) {
    const E2eCase c = GetParam();
    DsdEngine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = Args(e.system, kDsd64 | c.flags);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    TestDriver* driver = e.drivers->last;
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(StatusFlags(m) & 0x7F0, kDsd64 | c.flags);
    SAudioFormat f;
    ASSERT_EQ(m->GetFormat(&f), 0u);
    EXPECT_EQ(f.sampleRate, 88200u);
    EXPECT_EQ(f.bitsPerSample, 32u);
    EXPECT_EQ(f.validBits, 24u);
    ASSERT_NE(m->Bus().PcmToDsd(), nullptr);
    EXPECT_EQ(m->Bus().PcmToDsd()->IsPaired(), c.paired);
    // 100 blocks per second would split 1,764 DoP frames into bus blocks of
    // 884 frames; the block rate goes down to 98 per second instead.
    EXPECT_EQ(m->Bus().BlockRate(), 98000u);
    EXPECT_EQ(m->FramesPerBlock(), 900u);
    EXPECT_EQ(driver->Frames(), 1800u);

    const uint32_t busRate = 88200;
    SineSound sine(e, busRate, busRate, 0.5, 1000.0, 1500.0);
    IVoice* master = m;
    ASSERT_EQ(sine.sound->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(sine.sound->Play(0), 0u);
    e.Pump();

    std::vector<uint8_t> dop;
    for (int i = 0; i < 70; ++i) {
        const std::vector<uint8_t> block = driver->Pull();
        // Past the resampler's start-up every period is filled.
        if (i >= 2) {
            ASSERT_EQ(block.size(), 1800u * 8) << "period " << i;
        }
        dop.insert(dop.end(), block.begin(), block.end());
    }
    const uint32_t frames = static_cast<uint32_t>(dop.size() / 8);
    const dsd_test::SDopStreams s = dsd_test::UnpackDop(dop.data(), frames, 2, 4);
    EXPECT_TRUE(s.markersAgree);
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(s.markers[i], i % 2 ? 0xFA : 0x05) << "frame " << i;
    }

    dsd_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<double> pcm;
    ASSERT_TRUE(dsd_test::DecodeWithFfmpeg(dir, dsd_test::MakeDsdiff(s.dsd, 2822400), pcm));
    std::vector<uint8_t> result;
    ASSERT_TRUE(dsd_test::RunReference("snr", dsd_test::Bytes(pcm),
                                       {"2", "352800", "17640", "1000", "1500"}, result));
    const std::vector<double> r = dsd_test::Values<double>(result);
    ASSERT_EQ(r.size(), 4u);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        EXPECT_GE(r[2 * ch], 100.0);
        EXPECT_NEAR(r[2 * ch + 1], 20.0 * std::log10(0.5 * CProcessorPCMToDSD::kAttenuation), 0.1);
    }
    m->Release();
}

INSTANTIATE_TEST_SUITE_P(Forms, MasterMixDsd,
                         ::testing::Values(E2eCase{0, true}, E2eCase{kMasterDsdPerChannel, false}));

// What a driver with the given period and read size received over about
// 0.2 s of a 1 s stereo sine: every read must be filled whole, from the first
// on, and the DoP markers must alternate without a break over the whole
// output; the DSD bits of each channel come back.
struct DopRun {
    uint32_t busFrames = 0;
    std::vector<std::vector<uint8_t>> dsd;
};

void PlayDop(uint64_t periodsPer1000s, uint32_t readFrames, uint16_t bits, DopRun* run) {
    constexpr uint32_t kFrames = 36000;
    DsdEngine e;
    e.script.periodsPer1000s = periodsPer1000s;
    e.script.readFrames = readFrames;
    e.script.forceFormat = true;
    MakeAudioFormat(&e.script.device, 2, bits, 176400);
    e.script.device.validBits = 24;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = Args(e.system, kDsd64);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    TestDriver* driver = e.drivers->last;
    ASSERT_NE(m->Bus().PcmToDsd(), nullptr);
    run->busFrames = m->FramesPerBlock();
    const uint32_t frameBytes = 2u * bits / 8u;

    SineSound sine(e, 88200, 88200, 0.5, 1000.0, 1500.0);
    IVoice* master = m;
    ASSERT_EQ(sine.sound->SetOutputs(&master, 1), 0u);
    ASSERT_EQ(sine.sound->Play(0), 0u);
    e.Pump();

    std::vector<uint8_t> dop;
    const uint32_t reads = (kFrames + driver->Frames() - 1) / driver->Frames();
    for (uint32_t i = 0; i < reads; ++i) {
        const std::vector<uint8_t> block = driver->Pull();
        ASSERT_EQ(block.size(), size_t{driver->Frames()} * frameBytes) << "read " << i;
        dop.insert(dop.end(), block.begin(), block.end());
    }
    const uint32_t frames = reads * driver->Frames();
    ASSERT_EQ(dop.size(), size_t{frames} * frameBytes);
    const dsd_test::SDopStreams s = dsd_test::UnpackDop(dop.data(), frames, 2, bits / 8u);
    EXPECT_TRUE(s.markersAgree);
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(s.markers[i], i % 2 ? 0xFA : 0x05) << "frame " << i;
    }
    run->dsd = s.dsd;
    sine.sound->SetOutputs(nullptr, 0);
    m->Release();
}

// A driver whose reads do not match the converter's blocks gets every DoP
// frame once: the same DSD bits as reads of exactly one block's DoP frames at
// the same block rate. Reads of an odd number of frames, smaller than one
// block and larger than two, 24-bit words, and block rates imposed by the
// driver (as the platform driver does): a device period of 1,003 frames read
// in fill units of 1,004 while a bus block gives 1,008 DoP frames, an odd
// period of 4,413 frames, and a period of 8 frames (bus blocks of 4 frames).
TEST(MasterMixDsdPeriods, EveryDopFrameArrivesOnce) {
    struct Case {
        const char* name;
        uint64_t periodsPer1000s;  // 0: the engine's own block rate
        uint32_t readFrames;
        uint16_t bits;
        uint32_t busFrames;  // frames per bus block
    };
    const Case cases[] = {
        {"1,003 frames", 0, 1003, 32, 900},
        {"4,413 frames", 0, 4413, 32, 900},
        {"24-bit words, 1,003 frames", 0, 1003, 24, 900},
        {"period of 1,003 frames", 176400000 / 1003, 1004, 32, 504},
        {"period of 4,413 frames", 176400000 / 4413, 4413, 32, 2208},
        {"period of 8 frames", 176400000 / 8, 8, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DopRun aligned, run;
        PlayDop(c.periodsPer1000s, 2 * c.busFrames, 32, &aligned);
        PlayDop(c.periodsPer1000s, c.readFrames, c.bits, &run);
        if (HasFatalFailure()) return;
        EXPECT_EQ(aligned.busFrames, c.busFrames);
        EXPECT_EQ(run.busFrames, c.busFrames);
        for (int ch = 0; ch < 2; ++ch) {
            const size_t n = std::min(aligned.dsd[ch].size(), run.dsd[ch].size());
            ASSERT_GE(n, 36000u * 2);
            EXPECT_TRUE(std::equal(aligned.dsd[ch].begin(), aligned.dsd[ch].begin() + n,
                                   run.dsd[ch].begin()))
                << "channel " << ch;
        }
    }
}

// A DSD request the driver cannot carry is tried once more as plain PCM with
// bits 4 to 10 of the open flags cleared: when the driver refuses the DoP
// format, and when it accepts but reports a format unfit for DoP.
TEST(MasterMixDsdFallback, RetriesOnceAsPcm) {
    struct Case {
        const char* name;
        bool refuse;
        uint32_t rate;
        uint16_t bits, valid;
        uint32_t busRate;  // 0: the fallback is expected
    };
    const Case cases[] = {
        {"refused", true, 0, 0, 0, 0},
        {"48 kHz", false, 48000, 32, 24, 0},
        {"16 bits", false, 176400, 16, 0, 0},
        {"16 valid bits", false, 176400, 32, 16, 0},
        {"24 bits", false, 176400, 24, 0, 88200},
        {"32 bits", false, 176400, 32, 0, 88200},
        // A DSD128 carrier would play the DSD64 stream at twice its speed.
        {"DSD128 carrier", false, 352800, 32, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsdEngine e;
        e.script.refuseDsdRates = c.refuse;
        if (!c.refuse) {
            e.script.forceFormat = true;
            MakeAudioFormat(&e.script.device, 2, c.bits, c.rate);
            e.script.device.validBits = c.valid;
        }
        CMasterMix* m = NewMaster();
        SMasterMixArgs a = Args(e.system, kDsd64 | kMasterDsdPerChannel | 0x1000);
        ASSERT_EQ(m->Open(&a, 160), 0u);
        SAudioFormat f;
        ASSERT_EQ(m->GetFormat(&f), 0u);
        const uint32_t flags = StatusFlags(m);
        if (c.busRate == 0) {
            EXPECT_EQ(e.script.opens, 2);
            EXPECT_EQ(flags, kMasterNoPanner | 0x1000u);
            EXPECT_EQ(m->Bus().PcmToDsd(), nullptr);
            EXPECT_EQ(f.sampleRate, c.refuse ? 44100u : c.rate);
            if (c.refuse) {
                EXPECT_EQ(f.bitsPerSample, 16u);
            }
        } else {
            EXPECT_EQ(e.script.opens, 1);
            EXPECT_EQ(flags, a.openFlags);
            EXPECT_NE(m->Bus().PcmToDsd(), nullptr);
            EXPECT_EQ(f.sampleRate, c.busRate);
        }
        m->Release();
    }
}

// With a converter, SetDither only switches the converter's dither: any kind
// is accepted (also on 32-bit words) and the bus's PCM dither stays off.
TEST(MasterMixDsdDither, SwitchesOnlyTheConverter) {
    DsdEngine e;
    CMasterMix* m = NewMaster();
    SMasterMixArgs a = Args(e.system, kDsd64);
    ASSERT_EQ(m->Open(&a, 160), 0u);
    CProcessorPCMToDSD* conv = m->Bus().PcmToDsd();
    ASSERT_NE(conv, nullptr);
    EXPECT_FALSE(conv->Dither());
    for (uint32_t kind : {2u, 0u, 1u, 7u, 0u}) {
        EXPECT_EQ(m->SetDither(kind), 0u);
        EXPECT_EQ(conv->Dither(), kind != 0) << kind;
        EXPECT_EQ(m->Bus().DitherKind(), 0u);
        EXPECT_EQ(m->Bus().DitherState(1), nullptr);
        EXPECT_EQ(m->Bus().DitherState(2), nullptr);
    }
    m->Release();
}

// Crossfeed and surround belong to the PCM conversion: a DSD master mix with
// either stage switched on sends out the same DoP stream as one without.
TEST(MasterMixDsdStages, CrossfeedAndSurroundDoNotApply) {
    DsdEngine e;
    std::vector<std::vector<uint8_t>> streams;
    for (int stage = 0; stage < 3; ++stage) {
        CMasterMix* m = NewMaster();
        SMasterMixArgs a = Args(e.system, kDsd64);
        ASSERT_EQ(m->Open(&a, 160), 0u);
        TestDriver* driver = e.drivers->last;
        const SCrossfeedParams crossfeed{700.0f, 4.5f};
        const SSurroundParams surround{0, 6.0f, 200.0f, 200, 4000};
        if (stage == 1) {
            ASSERT_EQ(m->SetCrossfeed(&crossfeed), 0u);
        } else if (stage == 2) {
            ASSERT_EQ(m->SetSurround(&surround), 0u);
        }
        ASSERT_EQ(m->Bus().Crossfeed() != nullptr, stage == 1);
        ASSERT_EQ(m->Bus().Surround() != nullptr, stage == 2);
        SineSound sine(e, 88200, 88200 / 4, 0.5, 1000.0, 3000.0);
        IVoice* master = m;
        ASSERT_EQ(sine.sound->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(sine.sound->Play(0), 0u);
        e.Pump();
        std::vector<uint8_t> dop;
        for (int i = 0; i < 12; ++i) {
            const std::vector<uint8_t> block = driver->Pull();
            dop.insert(dop.end(), block.begin(), block.end());
        }
        ASSERT_GT(dop.size(), 10u * 1800 * 8);
        // DoP words, not the zeros of a block without inputs.
        const dsd_test::SDopStreams s =
            dsd_test::UnpackDop(dop.data(), static_cast<uint32_t>(dop.size() / 8), 2, 4);
        ASSERT_TRUE(s.markersAgree);
        ASSERT_EQ(s.markers.back(), dop.size() / 8 % 2 ? 0x05 : 0xFA);
        streams.push_back(dop);
        sine.sound->SetOutputs(nullptr, 0);
        m->Release();
    }
    EXPECT_TRUE(streams[1] == streams[0]);
    EXPECT_TRUE(streams[2] == streams[0]);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
