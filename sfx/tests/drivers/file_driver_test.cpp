// The file output driver with the engine's WAV format: devices, open checks,
// unpaced writing on its own thread checked sample by sample with sox, the
// real-time pacing arithmetic with write suspension, a wake-up's blocks
// written in one go, the render of what played since the last wake-up when
// asked, and the silence a stop after the play's end keeps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/builtins_table.h"
#include "drivers/file_output_driver.h"
#include "formats/wav/wav_format.h"
#include "oxalib/file.h"
#include "oxalib/thread.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;
namespace fs = std::filesystem;

// A started library whose factory holds the WAV format; the current
// directory is a private temporary folder while it lives.
class FileDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = engine::Builtins();
        engine::Builtins().create_wav_format = &engine::CreateWavFormatFactory;
        engine::Builtins().create_file_driver = &engine::CreateFileDriver;
        // The library starts only with an audio API; the file driver does not use it.
        engine::Builtins().create_native_api = [] {
            static int token = 0;
            return reinterpret_cast<engine::IOSApi*>(&token);
        };
        engine::Builtins().destroy_api = [](engine::IOSApi*) {};
        engine::SLibraryInit init{};
        init.api_flags = 1;
        init.plugin_folders = "";
        ASSERT_EQ(engine::ILibrary::Initialize(&init, sizeof(init)), 0u);
        char pattern[] = "/tmp/sfx_drivers_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        engine::ILibrary::Close();
        engine::Builtins() = saved_;
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<fs::path> WrittenFiles() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path());
        return files;
    }
    static std::string Run(const std::string& command) {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }

    engine::SEngineBuiltins saved_{};
    fs::path dir_, old_cwd_;
};

// 16-bit stereo frames from a fixed-seed generator, `blocks` blocks, then nothing.
class PatternSource final : public engine::IRWCallback {
public:
    PatternSource(uint32_t blocks, std::atomic<bool>* destroyed)
        : left_(blocks), destroyed_(destroyed) {}
    void Destroy() override {
        if (destroyed_ != nullptr) *destroyed_ = true;
        delete this;
    }
    uint32_t Read(void* buffer, uint32_t bytes) override {
        const uint64_t read = reads.fetch_add(1) + 1;
        if (on_read) on_read(read);
        if (left_ == 0) return 0;
        --left_;
        auto* out = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < bytes / 2; ++i) out[i] = Sample(produced_++);
        return bytes;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return true; }
    // The pulls made when each burst was said to end.
    void EndOfBurst() override { burst_ends.push_back(reads.load()); }
    std::vector<uint64_t> burst_ends;
    static int16_t Sample(uint64_t i) {
        uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        return static_cast<int16_t>(x >> 40);
    }
    std::atomic<uint64_t> reads{0};
    // Called at each pull with its number (1 the first), before the block is made.
    std::function<void(uint64_t)> on_read;
    uint64_t Produced() const { return produced_; }

private:
    uint32_t left_;
    uint64_t produced_ = 0;
    std::atomic<bool>* destroyed_;
};

engine::SDriverOpenParams Params(const char* key, engine::IRWCallback* callback, uint32_t flags,
                                 uint32_t frames = 441) {
    engine::SDriverOpenParams p = engine::MakeEmptyDriverOpenParams();
    p.deviceIndex = 0;
    p.deviceName = key;
    p.flags = flags;
    p.format.sampleKind = engine::kSampleKindSigned;
    p.format.channels = 2;
    p.format.bitsPerSample = 16;
    p.format.sampleRate = 44100;
    p.format.blockAlign = 4;
    p.format.channelMask = 3;
    p.format.totalFrames = -1;
    p.framesPerBlock = frames;
    p.latencyMs = 10;
    p.callback = callback;
    return p;
}

TEST_F(FileDriverTest, DevicesAndOpenChecks) {
    engine::IDriver* d = engine::CreateFileDriver();
    ASSERT_NE(d, nullptr);
    std::vector<engine::SAudioDeviceInfo> devices;
    const uint32_t n = d->EnumerateDevices(
        [](const engine::SAudioDeviceInfo* info, uint32_t size, void* user) -> uint32_t {
            EXPECT_EQ(size, 368u);
            static_cast<std::vector<engine::SAudioDeviceInfo>*>(user)->push_back(*info);
            return 1;
        },
        &devices);
    ASSERT_EQ(n, devices.size());
    const engine::SAudioDeviceInfo* wav = nullptr;
    for (const auto& dev : devices)
        if (std::string(dev.name) == "FMT<wav>") wav = &dev;
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->capabilities, 3u);
    EXPECT_EQ(wav->driverKind, 19u);
    EXPECT_STREQ(wav->driverKey, "DRV<file>");
    EXPECT_STREQ(wav->apiKey, "API<ovixsfx>");
    EXPECT_EQ(wav->driverIndex, wav->id);
    EXPECT_EQ(wav->rateMask, 0x1FFFFEu);
    EXPECT_LE(wav->format.channels, 2u);
    EXPECT_EQ(wav->driverValues[3], 1u);
    EXPECT_GE(wav->driverValues[4], 2u);

    auto p = Params("FMT<wav>", nullptr, 4);
    EXPECT_EQ(d->Open(&p, 136), 3u);  // no callback
    auto* source = new PatternSource(1, nullptr);
    p.callback = source;
    EXPECT_EQ(d->Open(&p, 135), 3u);
    p.framesPerBlock = 0;
    EXPECT_EQ(d->Open(&p, 136), 3u);
    p = Params("FMT<nothing>", source, 4);
    EXPECT_EQ(d->Open(&p, 136), 1u);
    uint32_t one = 1, len = 4;
    EXPECT_EQ(d->Control(3, &one, &len), 7u);
    EXPECT_EQ(d->Control(10, nullptr, &len), 3u);
    EXPECT_EQ(d->Poll(), 5u);  // not opened for polling
    d->Close();
    source->Destroy();
}

// Unpaced, on its own thread: every block reaches the file in order.
TEST_F(FileDriverTest, UnpacedThreadWritesEverySample) {
    std::atomic<bool> destroyed{false};
    constexpr uint32_t kBlocks = 40;
    auto* source = new PatternSource(kBlocks, &destroyed);
    engine::IDriver* d = engine::CreateFileDriver();
    // The key in another letter case is the same format.
    auto p = Params("fmt<WAV>", source, engine::kDriverFlagUnpaced);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    engine::SDriverInfo info;
    ASSERT_EQ(d->GetInfo(&info, sizeof(info)), 0u);
    EXPECT_STREQ(info.driverKey, "DRV<file>");
    EXPECT_STREQ(info.device.name, "FMT<wav>");
    EXPECT_EQ(info.deviceIndex, info.device.driverIndex);
    EXPECT_EQ(info.flags, engine::kDriverFlagUnpaced);
    EXPECT_EQ(info.latencyMs, 10u);
    ASSERT_EQ(d->Start(0), 0u);
    while (source->reads.load() < kBlocks + 3) oxa::threads::sleep(1);
    ASSERT_EQ(d->Stop(), 0u);
    const uint64_t samples = source->Produced();
    ASSERT_EQ(d->Close(), 0u);
    EXPECT_TRUE(destroyed.load());

    const auto files = WrittenFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // master_output-DD-MM-YYYY-hh_mm_ss.wav, at the local time of the open.
    bool named = false;
    for (std::time_t t = before; t <= std::time(nullptr) && !named; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char expected[80];
        std::snprintf(expected, sizeof(expected), "master_output-%.2d-%.2d-%d-%02d_%02d_%02d.wav",
                      local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                      local.tm_min, local.tm_sec);
        named = name == expected;
    }
    EXPECT_TRUE(named) << name;

    const std::string path = files[0].string();
    EXPECT_EQ(Run("soxi -r '" + path + "'"), "44100\n");
    EXPECT_EQ(Run("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(Run("soxi -b '" + path + "'"), "16\n");
    EXPECT_EQ(Run("soxi -s '" + path + "'"), std::to_string(samples / 2) + "\n");
    const std::string raw = Run("sox '" + path + "' -t raw -e signed -b 16 -L -");
    ASSERT_EQ(raw.size(), samples * 2);
    for (uint64_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, raw.data() + i * 2, 2);
        ASSERT_EQ(s, PatternSource::Sample(i)) << "sample " << i;
    }
}

// Paced: one 441-frame block per 10 ms at 44100 Hz; a 25 ms step writes two
// blocks and owes the rest to the next step. Suspended writing pulls blocks
// and drops them.
TEST_F(FileDriverTest, RealTimePacingAndSuspension) {
    auto* source = new PatternSource(1000, nullptr);
    auto* d = static_cast<engine::CFileOutputDriver*>(engine::CreateFileDriver());
    auto p = Params("FMT<wav>", source, engine::kDriverFlagPolled);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    EXPECT_TRUE(d->RealTimeStep(25));
    EXPECT_EQ(source->reads.load(), 2u);
    EXPECT_TRUE(d->RealTimeStep(5));
    EXPECT_EQ(source->reads.load(), 3u);
    EXPECT_TRUE(d->RealTimeStep(9));
    EXPECT_EQ(source->reads.load(), 3u);
    uint32_t on = 1, len = 4;
    ASSERT_EQ(d->Control(10, &on, &len), 0u);
    EXPECT_TRUE(d->RealTimeStep(11));  // 20 ms owed: two blocks pulled and dropped
    EXPECT_EQ(source->reads.load(), 5u);
    uint32_t off = 0;
    ASSERT_EQ(d->Control(10, &off, &len), 0u);
    EXPECT_TRUE(d->RealTimeStep(10));
    EXPECT_EQ(source->reads.load(), 6u);
    ASSERT_EQ(d->Stop(), 0u);
    EXPECT_FALSE(d->RealTimeStep(10));  // the stop mark ends the step
    EXPECT_EQ(d->Poll(), 1u);
    ASSERT_EQ(d->Close(), 0u);

    const auto files = WrittenFiles();
    ASSERT_EQ(files.size(), 1u);
    // Four blocks were written: 3 before the suspension, 1 after.
    EXPECT_EQ(Run("soxi -s '" + files[0].string() + "'"), std::to_string(4 * 441) + "\n");
}

// Paced on its own thread: whatever blocks it pulled reach the file whole.
TEST_F(FileDriverTest, PacedThreadWritesWhatItPulls) {
    auto* source = new PatternSource(100000, nullptr);
    engine::IDriver* d = engine::CreateFileDriver();
    auto p = Params("FMT<wav>", source, 0);
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    EXPECT_EQ(d->Start(0), 0u);  // running already
    while (source->reads.load() < 5) oxa::threads::sleep(2);
    ASSERT_EQ(d->Stop(), 0u);
    const uint64_t reads = source->reads.load();
    ASSERT_EQ(d->Close(), 0u);
    const auto files = WrittenFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Run("soxi -s '" + files[0].string() + "'"), std::to_string(reads * 441) + "\n");
}

// Asked to, the paced writer renders at once what played since its last
// wake-up (a wake-up here only every 10 s), the block begun included: at
// least the time between two asks, measured outside it, less the stamps'
// millisecond. A polled or unpaced writer is paced by its caller and renders
// nothing; a stopped one has nothing to render.
TEST_F(FileDriverTest, AskedThePacedWriterRendersWhatPlayedSinceItsLastWakeUp) {
    using clock = std::chrono::steady_clock;
    auto* source = new PatternSource(100000, nullptr);
    engine::IDriver* d = engine::CreateFileDriver();
    auto p = Params("FMT<wav>", source, 0);
    p.latencyMs = 10000;
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    uint32_t bound = 10000, length = 4;
    ASSERT_EQ(d->Control(engine::kDriverControlRenderOwed, &bound, &length), 0u);
    const uint64_t first = source->reads.load();
    const clock::time_point asked = clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double waited_ms =
        std::chrono::duration<double, std::milli>(clock::now() - asked).count();
    ASSERT_EQ(d->Control(engine::kDriverControlRenderOwed, &bound, &length), 0u);
    const uint64_t second = source->reads.load();
    // The ask ahead rendered at most a block of what followed it.
    EXPECT_GE(static_cast<double>((second - first + 1) * 441), (waited_ms - 1.0) * 44.1)
        << waited_ms << " ms";
    EXPECT_FALSE(source->burst_ends.empty());
    ASSERT_EQ(d->Stop(), 0u);
    EXPECT_EQ(d->Control(engine::kDriverControlRenderOwed, &bound, &length),
              engine::result::kNotStarted);
    ASSERT_EQ(d->Close(), 0u);
    const auto files = WrittenFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Run("soxi -s '" + files[0].string() + "'"), std::to_string(second * 441) + "\n");
    fs::remove(files[0]);

    for (const uint32_t flags : {engine::kDriverFlagPolled, engine::kDriverFlagUnpaced,
                                 engine::kDriverFlagUnpaced | engine::kDriverFlagPolled}) {
        SCOPED_TRACE(flags);
        auto* other = new PatternSource(100, nullptr);
        engine::IDriver* q = engine::CreateFileDriver();
        auto pq = Params("FMT<wav>", other, flags);
        ASSERT_EQ(q->Open(&pq, 136), 0u);
        ASSERT_EQ(q->Start(0), 0u);
        EXPECT_EQ(q->Control(engine::kDriverControlRenderOwed, &bound, &length),
                  engine::result::kNotSupported);
        if ((flags & engine::kDriverFlagPolled) != 0) {
            EXPECT_EQ(other->reads.load(), 0u);
        }
        ASSERT_EQ(q->Close(), 0u);
    }
}

// A file of fixed room stands in for a full disk: the block that does not fit
// fails the pull, and the finished header counts only the bytes the file holds.
TEST_F(FileDriverTest, WriteErrorEndsTheWritingAndTheHeaderSaysWhatTheFileHolds) {
    std::vector<uint8_t> room(1000, 0xEE);
    ovix::SFileMemoryArgs args{48, 0, nullptr, 0, room.data(), room.size(), nullptr};
    ovix::CFileMemoryStatic out;
    ASSERT_EQ(out.Open(&args, "wb", ovix::kFileSeekable), 0u);
    auto* source = new PatternSource(10, nullptr);
    engine::IDriver* d = engine::CreateFileDriver();
    auto p = Params("FMT<wav>", source, engine::kDriverFlagPolled | engine::kDriverFlagUnpaced);
    p.output = &out;
    // The master mix's notification: told once that the output failed.
    std::vector<uint32_t> told;
    p.notify = [](void* context, uint32_t event, void*) -> uint32_t {
        static_cast<std::vector<uint32_t>*>(context)->push_back(event);
        return 0;
    };
    p.notifyContext = &told;
    out.AddRef();  // the driver's stream takes this reference over
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    EXPECT_NE(d->Poll(), 0u);  // a block of 1,764 bytes does not fit
    EXPECT_EQ(told, std::vector<uint32_t>{engine::kDriverNotifyOutputFailed});
    ASSERT_EQ(d->Close(), 0u);
    const auto le32 = [&](size_t at) {
        return room[at] | room[at + 1] << 8 | room[at + 2] << 16 | uint32_t{room[at + 3]} << 24;
    };
    size_t data = 12;  // the chunk walk: the data chunk comes last
    while (data + 8 < room.size() && std::memcmp(&room[data], "data", 4) != 0)
        data += 8 + le32(data + 4);
    ASSERT_LT(data + 8, room.size());
    EXPECT_EQ(le32(data + 4), room.size() - data - 8);
    EXPECT_EQ(le32(4), room.size() - 8);
    out.Close();
}

// A file of fixed room that keeps the size of every write it is handed and,
// once `end` is set, takes nothing past it (a full disk: the write that
// reaches it stores what fits).
class RecordingMemoryFile final : public ovix::CFileMemoryStatic {
public:
    uint32_t Write(const void* buffer, uint32_t length) override {
        writes.push_back(length);
        const int64_t at = Tell();
        if (end > 0 && at + int64_t{length} > end)
            length = at < end ? static_cast<uint32_t>(end - at) : 0u;
        return CFileMemoryStatic::Write(buffer, length);
    }
    std::vector<uint32_t> writes;
    int64_t end = 0;
};

// The WAV in `room` as its header finished it: where the data chunk's bytes
// start and how many its size names.
struct WavData {
    size_t offset = 0, bytes = 0;
};
WavData FindWavData(const std::vector<uint8_t>& room) {
    const auto le32 = [&](size_t at) {
        return room[at] | room[at + 1] << 8 | room[at + 2] << 16 | uint32_t{room[at + 3]} << 24;
    };
    size_t at = 12;  // the chunk walk: the data chunk comes last
    while (at + 8 < room.size() && std::memcmp(&room[at], "data", 4) != 0) at += 8 + le32(at + 4);
    if (at + 8 >= room.size()) return {};
    return {at + 8, le32(at + 4)};
}

// The 16-bit samples of the data chunk are the source's first ones, in order.
void ExpectPatternFrom(const std::vector<uint8_t>& room, const WavData& data) {
    ASSERT_LE(data.offset + data.bytes, room.size());
    for (size_t i = 0; i < data.bytes / 2; ++i) {
        int16_t s;
        std::memcpy(&s, &room[data.offset + i * 2], 2);
        ASSERT_EQ(s, PatternSource::Sample(i)) << "sample " << i;
    }
}

// Paced: the blocks one wake-up owes go to the file in one write, not one
// write a block (the system's write costs per call); a wake-up that owes more
// than the room kept for a wake-up's blocks writes each time it is full. The
// file holds every sample in order, whatever the blocks' alignment in the
// gathered run (441 stereo 16-bit frames: 1,764 bytes, not a multiple of 16).
TEST_F(FileDriverTest, RealTimeStepWritesAWakeUpsBlocksInOneGo) {
    constexpr uint32_t kBlock = 441 * 4;
    std::vector<uint8_t> room(64 * 1024, 0xEE);
    ovix::SFileMemoryArgs args{48, 0, nullptr, 0, room.data(), room.size(), nullptr};
    RecordingMemoryFile out;
    ASSERT_EQ(out.Open(&args, "wb", ovix::kFileSeekable), 0u);
    auto* source = new PatternSource(1000, nullptr);
    auto* d = static_cast<engine::CFileOutputDriver*>(engine::CreateFileDriver());
    auto p = Params("FMT<wav>", source, engine::kDriverFlagPolled);
    p.latencyMs = 50;  // a wake-up owes five blocks; room is kept for seven
    p.output = &out;
    out.AddRef();  // the driver's stream takes this reference over
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    const struct {
        uint32_t elapsed_ms;
        std::vector<uint32_t> writes;  // in blocks
    } kSteps[] = {
        {50, {5}},         // one wake-up's blocks: one write
        {5, {}},           // no whole block owed: nothing written
        {200, {7, 7, 6}},  // 20 blocks (and the 5 ms owed before): written as the room fills
        {10, {1}},
    };
    uint32_t blocks = 0;
    std::vector<uint64_t> ends;
    for (const auto& step : kSteps) {
        out.writes.clear();
        EXPECT_TRUE(d->RealTimeStep(step.elapsed_ms));
        std::vector<uint32_t> expected;
        for (uint32_t n : step.writes) {
            expected.push_back(n * kBlock);
            blocks += n;
        }
        EXPECT_EQ(out.writes, expected) << step.elapsed_ms << " ms";
        // Each wake-up that pulled blocks says where they end, once, after
        // its last pull; one that pulled none says nothing.
        if (!step.writes.empty()) ends.push_back(blocks);
        EXPECT_EQ(source->burst_ends, ends) << step.elapsed_ms << " ms";
    }
    EXPECT_EQ(source->reads.load(), blocks);
    ASSERT_EQ(d->Stop(), 0u);
    ASSERT_EQ(d->Close(), 0u);
    const WavData data = FindWavData(room);
    ASSERT_NE(data.offset, 0u);
    EXPECT_EQ(data.bytes, blocks * kBlock);
    ExpectPatternFrom(room, data);
    out.Close();
}

// A wake-up ended early writes the blocks it pulled: by the stop mark (set
// while it pulls its third block) it writes them and ends the step; by a
// write the file cannot take whole (room for two and a half blocks) it tells
// the master mix once and ends the writing, the file holding what fitted and
// its header saying so.
TEST_F(FileDriverTest, RealTimeStepEndedEarlyWritesWhatItPulledAndReportsAFailedWrite) {
    constexpr uint32_t kBlock = 441 * 4;
    const struct {
        const char* what;
        uint64_t stop_at_read;  // 0: never
        bool disk_fills;        // two and a half blocks after the header
        uint32_t data_bytes;
        bool told;
    } kCases[] = {
        {"stopped", 3, false, 3 * kBlock, false},
        {"full", 0, true, 5 * kBlock / 2, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> room(64 * 1024, 0xEE);
        ovix::SFileMemoryArgs args{48, 0, nullptr, 0, room.data(), room.size(), nullptr};
        RecordingMemoryFile out;
        ASSERT_EQ(out.Open(&args, "wb", ovix::kFileSeekable), 0u);
        auto* source = new PatternSource(1000, nullptr);
        auto* d = static_cast<engine::CFileOutputDriver*>(engine::CreateFileDriver());
        source->on_read = [&](uint64_t read) {
            if (read == c.stop_at_read) d->Stop();
        };
        std::vector<uint32_t> told;
        auto p = Params("FMT<wav>", source, engine::kDriverFlagPolled);
        p.latencyMs = 50;
        p.output = &out;
        p.notify = [](void* context, uint32_t event, void*) -> uint32_t {
            static_cast<std::vector<uint32_t>*>(context)->push_back(event);
            return 0;
        };
        p.notifyContext = &told;
        out.AddRef();
        ASSERT_EQ(d->Open(&p, 136), 0u);
        ASSERT_EQ(d->Start(0), 0u);
        if (c.disk_fills) out.end = out.Tell() + 5 * kBlock / 2;
        EXPECT_FALSE(d->RealTimeStep(50));
        EXPECT_EQ(told, c.told ? std::vector<uint32_t>{engine::kDriverNotifyOutputFailed}
                               : std::vector<uint32_t>{});
        ASSERT_EQ(d->Close(), 0u);
        const WavData data = FindWavData(room);
        ASSERT_NE(data.offset, 0u);
        EXPECT_EQ(data.bytes, c.data_bytes);
        ExpectPatternFrom(room, data);
        out.Close();
    }
}

// Blocks as a plan spells them ('a' the pattern's next samples, '_' silence),
// then nothing; `on_read` as PatternSource's.
class PlannedSource final : public engine::IRWCallback {
public:
    explicit PlannedSource(std::string plan) : plan_(std::move(plan)) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* buffer, uint32_t bytes) override {
        const uint64_t read = reads.fetch_add(1) + 1;
        if (on_read) on_read(read);
        if (read > plan_.size()) return 0;
        auto* out = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < bytes / 2; ++i)
            out[i] = plan_[read - 1] == 'a' ? PatternSource::Sample(produced_++) : int16_t{0};
        return bytes;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return true; }
    std::atomic<uint64_t> reads{0};
    std::function<void(uint64_t)> on_read;

private:
    std::string plan_;
    uint64_t produced_ = 0;
};

// The silence after the last sound: all of it reaches the file (a pause, a
// stop before the player rests), unless the play has ended for good, when the
// stop keeps the output's latency of it (25 ms: 1,102 frames) however late it
// comes. Silence before a sound, and the sound a stage gives out after the
// end was told, stay whole. A live stream's encoder (polled and unpaced)
// holds nothing back: each poll's block goes out as it comes, silence too,
// so its file is the plan as read. sox reads the file.
TEST_F(FileDriverTest, AStopAfterThePlaysEndKeepsTheLatencyOfSilence) {
    constexpr uint32_t kKept = 1102;
    const struct {
        const char* what;
        const char* plan;
        uint64_t ended_at_read;    // 0: never told
        uint64_t cleared_at_read;  // 0: never
        // The file: frames of sound (+) and of silence (-), in order.
        std::vector<int64_t> frames;
    } kCases[] = {
        {"ended", "aaa____________________", 5, 0, {3 * 441, -int64_t{kKept}}},
        {"not ended", "aaa____________________", 0, 0, {3 * 441, -20 * 441}},
        {"ended, then played again", "aaa____________________", 5, 8, {3 * 441, -20 * 441}},
        {"ended before the stages' last sound",
         "aaa__________a____________________",
         5,
         0,
         {3 * 441, -10 * 441, 441, -int64_t{kKept}}},
        {"silence before the sound",
         "__________aa____________________",
         14,
         0,
         {-10 * 441, 2 * 441, -int64_t{kKept}}},
    };
    const struct {
        const char* what;
        uint32_t flags;
        bool holdsQuiet;
    } kModes[] = {{"paced", engine::kDriverFlagPolled, true},
                  {"live stream", engine::kDriverFlagPolled | engine::kDriverFlagUnpaced, false}};
    for (const auto& mode : kModes) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(mode.what) + ": " + c.what);
            const std::string plan = c.plan;
            std::vector<int64_t> frames = c.frames;
            if (!mode.holdsQuiet) {
                frames.clear();
                for (size_t at = 0; at < plan.size();) {
                    const size_t end = plan.find_first_not_of(plan[at], at);
                    const auto n =
                        static_cast<int64_t>((end == std::string::npos ? plan.size() : end) - at) *
                        441;
                    frames.push_back(plan[at] == 'a' ? n : -n);
                    at += static_cast<size_t>(n / 441);
                }
            }
            auto* source = new PlannedSource(plan);
            auto* d = static_cast<engine::CFileOutputDriver*>(engine::CreateFileDriver());
            source->on_read = [&](uint64_t read) {
                uint32_t flag = read == c.ended_at_read ? 1u : 0u, length = 4;
                if (read == c.ended_at_read || read == c.cleared_at_read) {
                    EXPECT_EQ(d->Control(engine::kDriverControlEndedPlay, &flag, &length), 0u);
                }
            };
            auto p = Params("FMT<wav>", source, mode.flags);
            p.latencyMs = 25;
            ASSERT_EQ(d->Open(&p, 136), 0u);
            ASSERT_EQ(d->Start(0), 0u);
            while (source->reads.load() < plan.size()) {
                if ((mode.flags & engine::kDriverFlagUnpaced) != 0) {
                    EXPECT_EQ(d->Poll(), 0u);
                } else {
                    EXPECT_TRUE(d->RealTimeStep(10));
                }
            }
            ASSERT_EQ(d->Stop(), 0u);
            ASSERT_EQ(d->Close(), 0u);

            const auto files = WrittenFiles();
            ASSERT_EQ(files.size(), 1u);
            const std::string path = files[0].string();
            const std::string raw = Run("sox '" + path + "' -t raw -e signed -b 16 -L -");
            fs::remove(files[0]);
            std::vector<int16_t> want;
            uint64_t produced = 0;
            for (const int64_t n : frames)
                for (int64_t i = 0; i < 2 * (n < 0 ? -n : n); ++i)
                    want.push_back(n < 0 ? int16_t{0} : PatternSource::Sample(produced++));
            ASSERT_EQ(raw.size(), want.size() * 2);
            for (size_t i = 0; i < want.size(); ++i) {
                int16_t got;
                std::memcpy(&got, raw.data() + i * 2, 2);
                ASSERT_EQ(got, want[i]) << "sample " << i;
            }
        }
    }
}

// A full disk ends the writing once, the silence held back with it: the stop
// after it writes nothing more and tells the master mix nothing more.
TEST_F(FileDriverTest, AFullDiskEndsTheHeldSilenceToo) {
    constexpr uint32_t kBlock = 441 * 4;
    std::vector<uint8_t> room(64 * 1024, 0xEE);
    ovix::SFileMemoryArgs args{48, 0, nullptr, 0, room.data(), room.size(), nullptr};
    RecordingMemoryFile out;
    ASSERT_EQ(out.Open(&args, "wb", ovix::kFileSeekable), 0u);
    auto* source = new PlannedSource("a______________");
    auto* d = static_cast<engine::CFileOutputDriver*>(engine::CreateFileDriver());
    std::vector<uint32_t> told;
    auto p = Params("FMT<wav>", source, engine::kDriverFlagPolled);
    p.latencyMs = 25;  // 1,102 frames of a silent run written as they come
    p.output = &out;
    p.notify = [](void* context, uint32_t event, void*) -> uint32_t {
        static_cast<std::vector<uint32_t>*>(context)->push_back(event);
        return 0;
    };
    p.notifyContext = &told;
    out.AddRef();
    ASSERT_EQ(d->Open(&p, 136), 0u);
    ASSERT_EQ(d->Start(0), 0u);
    // Room for the sound and two silent blocks: the third's kept part fails.
    out.end = out.Tell() + 3 * kBlock;
    bool writing = true;
    for (int step = 0; step < 15 && writing; ++step) writing = d->RealTimeStep(10);
    EXPECT_FALSE(writing);
    ASSERT_EQ(d->Stop(), 0u);
    ASSERT_EQ(d->Close(), 0u);
    EXPECT_EQ(told, std::vector<uint32_t>{engine::kDriverNotifyOutputFailed});
    const WavData data = FindWavData(room);
    ASSERT_NE(data.offset, 0u);
    EXPECT_EQ(data.bytes, 3 * kBlock);
    out.Close();
}

// An open that fails after the driver created its stream on the caller's
// file closes that stream again without taking the caller's reference: the
// file stays the caller's, and closing the driver no longer touches it.
TEST_F(FileDriverTest, FailedOpenLeavesTheOutputFileToItsCaller) {
    ovix::CFileFactory files;
    ovix::IFile* out = files.Open((dir_ / "out.wav").c_str(), "wb", ovix::kFileSeekable);
    ASSERT_NE(out, nullptr);
    auto* source = new PatternSource(1, nullptr);
    engine::IDriver* d = engine::CreateFileDriver();
    // A block of 2^31 frames needs more than 32 bits of bytes.
    auto p = Params("FMT<wav>", source, engine::kDriverFlagUnpaced, 0x80000000u);
    p.output = out;
    EXPECT_EQ(d->Open(&p, 136), engine::result::kNoMemory);
    const int64_t size = out->GetSize();
    d->Close();
    source->Destroy();
    EXPECT_EQ(out->AddRef(), 2u);
    EXPECT_TRUE(out->IsOpen());
    EXPECT_EQ(out->GetSize(), size);  // nothing finished into it at the close
    out->Release();
    out->Release();
}

}  // namespace
