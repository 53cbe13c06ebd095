// Captures end to end: open refusals, the state flags through the life of a
// capture, the order and sizes of the per-block calls, the processing chain,
// the monitor's data, the last release of a capture that never opened, and
// files written from a known sine (checked with sox), with a stretch of
// suspended writing left out, and from the ALSA "null" capture device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture_test_support.h"
#include "oxalib/hash.h"
#include "sfx/sound.h"
#include "sfx/tag_collection.h"

namespace capture_test {
namespace {

using kestrov::testing::AsVector;
using kestrov::testing::Bytes;
using kestrov::testing::RunCapture;

// The recording as sox decodes it: 64-bit float samples, interleaved.
std::vector<double> SoxSamples(const std::string& path) {
    Bytes raw;
    EXPECT_TRUE(RunCapture({"sox", path, "-t", "f64", "-"}, raw));
    return AsVector<double>(raw);
}

std::string SoxInfo(const std::string& option, const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunCapture({"sox", "--i", option, path}, out));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST_F(CaptureTest, OpenRefusals) {
    engine::ICapture* c = NewCapture();
    ASSERT_NE(c, nullptr);
    engine::SCaptureDesc d = RawDesc();
    // Before Open: no status, no start, the progress record's start values.
    uint8_t status[40];
    EXPECT_EQ(c->GetStatus(status, sizeof status), 4u);
    EXPECT_EQ(c->GetStatus(nullptr, 40), 3u);
    EXPECT_EQ(c->Start(), 4u);
    EXPECT_EQ(c->Stop(), 4u);
    EXPECT_EQ(c->Close(), 4u);
    engine::SCaptureProgress progress{7, 7, {7, 7}};
    EXPECT_EQ(c->GetProgress(&progress, sizeof progress), 0u);
    EXPECT_EQ(progress.totalFrames, -1);
    EXPECT_EQ(progress.currentFrame, -1);
    EXPECT_EQ(progress.reserved[0], 0);
    EXPECT_EQ(progress.reserved[1], 0);
    EXPECT_EQ(c->GetProgress(&progress, 0), 3u);
    // Records refused before anything is made.
    EXPECT_EQ(c->Open(nullptr, 168), 3u);
    EXPECT_EQ(c->Open(&d, 167), 3u);
    auto no_system = d;
    no_system.system = nullptr;
    EXPECT_EQ(c->Open(&no_system, 168), 3u);
    auto nothing = d;
    nothing.format = nullptr;
    EXPECT_EQ(c->Open(&nothing, 168), 2u);
    // A driver key with no input driver: 3, and the capture is spent.
    auto unknown = d;
    unknown.driverKey = "DRV<none>";
    EXPECT_EQ(c->Open(&unknown, 168), 3u);
    EXPECT_EQ(c->Open(&d, 168), 5u);
    EXPECT_EQ(c->Release(), 0u);

    // A selected channel must lie below the channel count.
    c = NewCapture();
    auto channel = d;
    channel.selectedChannel = 2;
    EXPECT_EQ(c->Open(&channel, 168), 3u);
    EXPECT_EQ(c->Open(&d, 168), 5u);
    EXPECT_EQ(c->Release(), 0u);

    // A driver that refuses to open: its answer, the callbacks stay the caller's.
    script_.open_answer = 18;
    c = NewCapture();
    std::atomic<int> destroyed{0};
    BlockLog log;
    auto* pre = new LoggingCallback(&log, 'a', &destroyed);
    auto refused = d;
    refused.preCallback = pre;
    EXPECT_EQ(c->Open(&refused, 168), 18u);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_EQ(destroyed.load(), 0);
    pre->Destroy();
    EXPECT_EQ(script_.closes.load(), script_.created.load());

    // The write check asks the format of the key.
    c = NewCapture();
    engine::SAudioFormat wanted = format_;
    EXPECT_EQ(c->CheckWriteFormat("FMT<wav>", nullptr, nullptr), 3u);
    EXPECT_EQ(c->CheckWriteFormat("FMT<nope>", &wanted, nullptr), 16u);
    EXPECT_EQ(c->CheckWriteFormat("fmt<WAV>", &wanted, nullptr), 0u);
    EXPECT_EQ(c->Release(), 0u);
}

// The last release of a capture that never opened destroys it: its user data
// goes with it and nothing stays registered.
TEST_F(CaptureTest, LastReleaseOfUnopenedCaptureDestroysIt) {
    std::atomic<int> gone{0};
    for (const char* key : {static_cast<const char*>(nullptr), "DRV<none>", "DRV<usb>"}) {
        engine::ICapture* c = NewCapture();
        c->SetUserData(new Marker(&gone));
        engine::SCaptureDesc d = RawDesc();
        d.driverKey = key;
        d.selectedChannel = 5;  // every Open fails after the driver was made
        if (key != nullptr) {
            EXPECT_NE(c->Open(&d, 168), 0u);
        }
        EXPECT_EQ(c->AddRef(), 2u);
        EXPECT_EQ(c->Release(), 1u);
        EXPECT_EQ(c->Release(), 0u);
    }
    EXPECT_EQ(gone.load(), 3);
    EXPECT_EQ(script_.closes.load(), script_.created.load());
}

TEST_F(CaptureTest, RawCaptureStatesBlocksAndOrder) {
    engine::ICapture* c = NewCapture();
    std::atomic<int> destroyed{0};
    BlockLog log;
    log.capture = c;
    engine::CTagCollection* options = new engine::CTagCollection();
    ASSERT_EQ(options->AddRef(), 2u);
    engine::SCaptureDesc d = RawDesc();
    d.preCallback = new LoggingCallback(&log, 'a', &destroyed);
    d.postCallback = new LoggingCallback(&log, 'b', &destroyed);
    d.driverOptions = options;
    d.driverFlags = 0x55;
    ASSERT_EQ(c->Open(&d, 168), 0u);
    // A successful open released one reference of the options; the driver got a copy.
    EXPECT_EQ(options->Release(), 0u);
    EXPECT_TRUE(script_.had_options);
    EXPECT_EQ(script_.opened.framesPerBlock, 224u);
    EXPECT_EQ(script_.opened.latencyMs, 20u);
    EXPECT_EQ(script_.opened.flags, 0x55u);
    EXPECT_EQ(script_.opened.deviceIndex, 42);
    EXPECT_EQ(Proxy(c)->BlockRate(), engine::FitCaptureBlockRate(200000, 44100));

    // A short status copy: the flags and the zero word only.
    uint8_t raw[40];
    std::memset(raw, 0xAB, sizeof raw);
    ASSERT_EQ(c->GetStatus(raw, 8), 0u);
    uint32_t words[2];
    std::memcpy(words, raw, 8);
    EXPECT_EQ(words[0], 0x4u);
    EXPECT_EQ(words[1], 0u);
    for (int i = 8; i < 40; ++i) ASSERT_EQ(raw[i], 0xAB);
    engine::SCaptureStatus status{};
    ASSERT_EQ(c->GetStatus(&status, sizeof status), 0u);
    ASSERT_NE(status.format, nullptr);
    EXPECT_EQ(status.format->channels, 2u);
    EXPECT_EQ(status.format->sampleRate, 44100u);
    EXPECT_NE(status.driver, nullptr);
    EXPECT_EQ(status.chainSound, nullptr);
    EXPECT_EQ(status.monitorSound, nullptr);

    ASSERT_EQ(c->Start(), 0u);
    ASSERT_EQ(c->GetStatus(&status, 4), 0u);
    EXPECT_EQ(status.flags, 0x84u);
    ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 2; }));
    ASSERT_EQ(c->Stop(), 0u);
    ASSERT_EQ(c->GetStatus(&status, 4), 0u);
    EXPECT_EQ(status.flags, 0x4u);
    engine::SCaptureProgress progress{};
    ASSERT_EQ(c->GetProgress(&progress, sizeof progress), 0u);
    EXPECT_EQ(progress.totalFrames, -1);
    EXPECT_EQ(progress.currentFrame, 447);  // -1 + 2 x 224

    // Each block went to the pre- then the post-processing callback, whole,
    // before the progress counted it.
    ASSERT_EQ(log.entries.size(), 4u);
    for (uint32_t b = 0; b < 2; ++b) {
        const LogEntry& pre = log.entries[2 * b];
        const LogEntry& post = log.entries[2 * b + 1];
        EXPECT_EQ(pre.who, 'a');
        EXPECT_EQ(post.who, 'b');
        EXPECT_EQ(pre.bytes, 896u);
        EXPECT_EQ(post.bytes, 896u);
        EXPECT_EQ(pre.progress, -1 + 224 * static_cast<int64_t>(b));
        EXPECT_EQ(post.progress, pre.progress);
        EXPECT_EQ(pre.data, post.data);  // no chain: the same samples
        for (uint32_t i = 0; i < 224; ++i)
            ASSERT_EQ(pre.data[2 * i + 1], SineSample(224 * b + i, 1)) << i;
    }

    ASSERT_EQ(c->Close(), 0u);
    ASSERT_EQ(c->GetStatus(&status, 4), 0u);
    EXPECT_EQ(status.flags, 0x400u);
    EXPECT_EQ(c->Close(), 0u);
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(c->Release(), 0u);
    // The capture owned the callbacks after its successful open.
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(script_.closes.load(), 1u);
}

// The recorded signal runs through a sound into the capture's own master mix:
// muted, the post-processing callback hears silence while the pre-processing
// one hears the sine; unmuted, the chain passes the signal on.
TEST_F(CaptureTest, ProcessingChainCarriesTheBlock) {
    for (bool mute : {true, false}) {
        script_.blocks = 24;
        script_.delivered = 0;
        engine::ICapture* c = NewCapture();
        BlockLog log;
        engine::SCaptureDesc d = RawDesc();
        d.flags = engine::kCaptureProcessingChain;
        d.preCallback = new LoggingCallback(&log, 'a', nullptr);
        d.postCallback = new LoggingCallback(&log, 'b', nullptr);
        ASSERT_EQ(c->Open(&d, 168), 0u);
        engine::SCaptureStatus status{};
        ASSERT_EQ(c->GetStatus(&status, sizeof status), 0u);
        ASSERT_NE(status.chainSound, nullptr);
        status.chainSound->SetMute(mute);
        ASSERT_EQ(c->Start(), 0u);
        ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 24; }));
        ASSERT_EQ(c->Release(), 0u);
        ASSERT_EQ(log.entries.size(), 48u);
        int64_t pre_energy = 0, post_energy = 0;
        for (const LogEntry& e : log.entries) {
            EXPECT_EQ(e.bytes, 896u);
            for (int16_t s : e.data) (e.who == 'a' ? pre_energy : post_energy) += std::abs(s);
        }
        EXPECT_GT(pre_energy, 0);
        if (mute) {
            EXPECT_EQ(post_energy, 0);
        } else {
            EXPECT_GT(post_energy, pre_energy / 4);
        }
    }
}

// The monitor's memory callback receives every block (nothing reads an
// unrouted monitor); with a selected channel the monitor's format is mono.
TEST_F(CaptureTest, MonitorReceivesBlocks) {
    for (int32_t channel : {-1, 1}) {
        script_.blocks = 3;
        script_.delivered = 0;
        engine::ICapture* c = NewCapture();
        engine::SCaptureDesc d = RawDesc();
        d.monitorId[0] = engine::kIdSound;
        d.monitorId[1] = 1;
        d.monitorId[2] = engine::kEngineFamily;
        d.monitorOpenFlags = 0x7C0;  // cleared by the capture
        d.selectedChannel = channel;
        ASSERT_EQ(c->Open(&d, 168), 0u);
        engine::SCaptureStatus status{};
        ASSERT_EQ(c->GetStatus(&status, sizeof status), 0u);
        ASSERT_NE(status.monitorSound, nullptr);
        EXPECT_EQ(status.format->channels, channel < 0 ? 2u : 1u);
        engine::SAudioFormat monitor{};
        ASSERT_EQ(status.monitorSound->GetFormat(&monitor), 0u);
        EXPECT_EQ(monitor.channels, status.format->channels);
        engine::CCaptSoundMemoryCallback* memory = Proxy(c)->MemoryCallback();
        ASSERT_NE(memory, nullptr);
        const uint32_t before = memory->CopyStored(nullptr, 0);
        // Blocks come only after Start has played the monitor.
        script_.go = false;
        ASSERT_EQ(c->Start(), 0u);
        script_.go = true;
        ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 3; }));
        ASSERT_EQ(c->Stop(), 0u);
        std::vector<int16_t> stored(8192);
        const uint32_t bytes = memory->CopyStored(stored.data(), 8192 * 2);
        ASSERT_GE(bytes, before + 3 * 896);
        // The last three blocks are the sine, all channels.
        const uint32_t first = (bytes - 3 * 896) / 2;
        for (uint32_t i = 0; i < 3 * 224; ++i)
            ASSERT_EQ(stored[first + 2 * i], SineSample(i, 0)) << i;
        EXPECT_EQ(c->Release(), 0u);
    }
}

TEST_F(CaptureTest, FileCaptureOfSineCheckedWithSox) {
    script_.blocks = 50;
    engine::ICapture* c = NewCapture();
    engine::CTagCollection* tags = new engine::CTagCollection();
    const engine::STagItem title{"TITLE", engine::kTagKindText, 0, "take 1", 7, 0};
    ASSERT_EQ(tags->Add(&title), 0u);
    const std::string path = dir_.File("take.wav");
    engine::SCaptureDesc d = FileDesc(path);
    d.tags = tags;
    // Devices are matched without regard to the letter case of the driver key.
    auto wrong_index = d;
    wrong_index.deviceIndex = 43;
    engine::ICapture* spent = NewCapture();
    EXPECT_EQ(spent->Open(&wrong_index, 168), 8u);
    EXPECT_EQ(spent->Release(), 0u);
    spent = NewCapture();
    auto bad_format = d;
    bad_format.formatKey = "FMT<nope>";
    EXPECT_EQ(spent->Open(&bad_format, 168), 16u);
    EXPECT_EQ(spent->Release(), 0u);

    ASSERT_EQ(c->Open(&d, 168), 0u);
    tags->Release();
    engine::ITagCollection* written = Proxy(c)->Writer()->GetTags();
    ASSERT_NE(written, nullptr);
    engine::SLibraryDescription about{};
    ASSERT_EQ(engine::ILibrary::QueryDescription(&about, sizeof about), 0u);
    const engine::STagItem* vendor = written->Find("VENDOR");
    ASSERT_NE(vendor, nullptr);
    EXPECT_STREQ(static_cast<const char*>(vendor->data), about.banner);
    EXPECT_EQ(vendor->size, std::strlen(about.banner) + 1);
    ASSERT_NE(written->Find("TITLE"), nullptr);

    ASSERT_EQ(c->Start(), 0u);
    ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 50; }));
    // The last release of a recording capture stops it and finishes the file.
    EXPECT_EQ(c->Release(), 0u);

    EXPECT_EQ(SoxInfo("-r", path), "44100");
    EXPECT_EQ(SoxInfo("-c", path), "2");
    EXPECT_EQ(SoxInfo("-b", path), "16");
    EXPECT_EQ(SoxInfo("-s", path), std::to_string(50 * 224));
    const std::vector<double> got = SoxSamples(path);
    ASSERT_EQ(got.size(), 50u * 224 * 2);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], SineSample(i / 2, i % 2) / 32768.0) << i;
}

// A file of one chosen input channel holds that channel alone, its samples as
// the input gave them, as sox reads the file; the monitor is mono too.
TEST_F(CaptureTest, FileOfOneChannelHoldsThatChannelAlone) {
    for (int32_t channel : {0, 1}) {
        script_.blocks = 20;
        script_.delivered = 0;
        engine::ICapture* c = NewCapture();
        const std::string path = dir_.File("one" + std::to_string(channel) + ".wav");
        engine::SCaptureDesc d = FileDesc(path);
        d.selectedChannel = channel;
        d.monitorId[0] = engine::kIdSound;
        d.monitorId[1] = 1;
        d.monitorId[2] = engine::kEngineFamily;
        ASSERT_EQ(c->Open(&d, 168), 0u) << channel;
        engine::SCaptureStatus status{};
        ASSERT_EQ(c->GetStatus(&status, sizeof status), 0u);
        EXPECT_EQ(status.format->channels, 1u) << channel;
        if (status.monitorSound != nullptr) {
            engine::SAudioFormat monitor{};
            ASSERT_EQ(status.monitorSound->GetFormat(&monitor), 0u);
            EXPECT_EQ(monitor.channels, 1u) << channel;
        }
        ASSERT_EQ(c->Start(), 0u);
        ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 20; }));
        EXPECT_EQ(c->Release(), 0u);

        EXPECT_EQ(SoxInfo("-c", path), "1") << channel;
        EXPECT_EQ(SoxInfo("-s", path), std::to_string(20 * 224)) << channel;
        const std::vector<double> got = SoxSamples(path);
        ASSERT_EQ(got.size(), 20u * 224) << channel;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], SineSample(i, static_cast<uint32_t>(channel)) / 32768.0)
                << channel << " " << i;
    }
}

// A pre-processing callback that suspends the capture's writing from block
// `from` up to (not including) block `to`, by the capture's own control, as
// a recorder's write-pause does between two blocks.
class SuspendingCallback final : public engine::IRWCallback {
public:
    SuspendingCallback(engine::ICapture** capture, uint32_t from, uint32_t to)
        : capture_(capture), from_(from), to_(to) {}
    void Destroy() override { delete this; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void*, uint32_t bytes) override {
        const uint32_t block = seen_++;
        if (block == from_ || block == to_) {
            uint32_t flag = block == from_ ? 1 : 0;
            uint32_t length = sizeof flag;
            answers_.push_back(
                (*capture_)->Control(engine::kDriverControlSuspendWrite, &flag, &length));
        }
        return bytes;
    }
    bool SetPosition(uint64_t) override { return true; }
    std::vector<uint32_t> answers_;

private:
    engine::ICapture** capture_;
    uint32_t from_, to_, seen_ = 0;
};

// While writing is suspended the blocks reach no file, the capture still
// counts them, and writing resumes with the next block: the file holds the
// sine's blocks before and after the pause, joined, as sox reads them.
TEST_F(CaptureTest, SuspendedWritingLeavesItsBlocksOutOfTheFile) {
    script_.blocks = 50;
    script_.go = false;
    engine::ICapture* c = NewCapture();
    const std::string path = dir_.File("paused.wav");
    engine::SCaptureDesc d = FileDesc(path);
    auto* pre = new SuspendingCallback(&c, 10, 30);
    d.preCallback = pre;
    uint32_t flag = 1;
    uint32_t length = sizeof flag;
    // Before Open, and for a code the capture does not know.
    EXPECT_EQ(c->Control(engine::kDriverControlRenderAhead, &flag, &length), 7u);
    length = 2;
    EXPECT_EQ(c->Control(engine::kDriverControlSuspendWrite, &flag, &length), 3u);
    EXPECT_EQ(c->Control(engine::kDriverControlSuspendWrite, nullptr, &length), 3u);
    ASSERT_EQ(c->Open(&d, 168), 0u);
    ASSERT_EQ(c->Start(), 0u);
    script_.go = true;
    ASSERT_TRUE(Eventually([&] { return script_.delivered.load() == 50; }));
    engine::SCaptureProgress progress{};
    ASSERT_EQ(c->GetProgress(&progress, sizeof progress), 0u);
    EXPECT_EQ(progress.currentFrame, -1 + 50 * 224);
    const std::vector<uint32_t> answers = pre->answers_;
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_EQ(answers, (std::vector<uint32_t>{0u, 0u}));

    EXPECT_EQ(SoxInfo("-s", path), std::to_string(30 * 224));
    const std::vector<double> got = SoxSamples(path);
    ASSERT_EQ(got.size(), 30u * 224 * 2);
    for (size_t i = 0; i < got.size(); ++i) {
        const size_t frame = i / 2;
        const size_t captured = frame < 10 * 224 ? frame : frame + 20 * 224;
        ASSERT_EQ(got[i], SineSample(captured, i % 2) / 32768.0) << i;
    }
}

// The platform driver's input side over the ALSA "null" device: silence,
// written as the driver delivered it.
TEST_F(CaptureTest, FileCaptureFromAlsaNullDevice) {
    engine::ICapture* c = NewCapture();
    const std::string path = dir_.File("null.wav");
    engine::SCaptureDesc d = FileDesc(path);
    d.driverKey = "DRV<default>";
    d.deviceIndex = static_cast<int64_t>(oxa::hash::hash_bytes("null", 4));
    ASSERT_EQ(c->Open(&d, 168), 0u);
    ASSERT_EQ(c->Start(), 0u);
    engine::SCaptureProgress progress{};
    ASSERT_TRUE(Eventually([&] {
        c->GetProgress(&progress, sizeof progress);
        return progress.currentFrame >= 4410;
    }));
    ASSERT_EQ(c->Close(), 0u);
    ASSERT_EQ(c->GetProgress(&progress, sizeof progress), 0u);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_EQ(SoxInfo("-r", path), "44100");
    EXPECT_EQ(SoxInfo("-c", path), "2");
    const std::vector<double> got = SoxSamples(path);
    EXPECT_EQ(static_cast<int64_t>(got.size()), (progress.currentFrame + 1) * 2);
    for (double s : got) ASSERT_EQ(s, 0.0);
}

}  // namespace
}  // namespace capture_test
