// Test scaffolding for captures: an input driver that records a known sine
// (registered as the input "DRV<usb>"), a started library with a system
// object, and block callbacks that log what they see.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/builtins_table.h"
#include "drivers/alsa_driver.h"
#include "drivers/capture.h"
#include "drivers/device_info_collection.h"
#include "drivers/os_api.h"
#include "formats/memory/memory_format.h"
#include "formats/wav/wav_format.h"
#include "kestrov/testing.h"
#include "mixer/master_mix.h"
#include "oxalib/reference_counted.h"
#include "sfx/capture.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/system.h"
#include "sfx/tag_collection.h"
#include "sound/audio_buffer.h"
#include "sound/sound_impl.h"

namespace capture_test {

namespace engine = ::ovix::OVIX_SFX_NS;

// Sample c of frame i of the recorded signal: a 441 Hz sine on channel 0 and
// a 882 Hz one on channel 1 at 44100 Hz, 16-bit.
inline int16_t SineSample(uint64_t frame, uint32_t channel) {
    const double w = 2.0 * M_PI * 441.0 * (channel + 1) / 44100.0;
    return static_cast<int16_t>(std::lrint(12000.0 * std::sin(w * static_cast<double>(frame))));
}

// What the test driver was asked and what it does.
struct DriverScript {
    uint32_t blocks = 2;  // blocks delivered after Start, then nothing
    uint32_t open_answer = 0;
    std::atomic<uint32_t> delivered{0};
    std::atomic<uint32_t> opens{0};
    std::atomic<uint32_t> closes{0};
    std::atomic<uint32_t> created{0};
    std::atomic<bool> go{true};  // the driver's thread delivers only once set
    // The last open record (copied on Open).
    engine::SDriverOpenParams opened{};
    bool had_options = false;
};

// An input driver that writes `blocks` blocks of the sine (16-bit stereo,
// one block of the capture's size each) on a thread of its own.
class SineDriver final : public engine::IDriver {
public:
    explicit SineDriver(DriverScript* script) : script_(script) { script_->created.fetch_add(1); }
    void Destroy() override { Close(); }
    uint32_t Close() override {
        Stop();
        if (callback_ != nullptr) callback_->Destroy();
        script_->closes.fetch_add(1);
        delete this;
        return 0;
    }
    uint32_t Open(const engine::SDriverOpenParams* p, uint32_t size) override {
        if (p == nullptr || size != 136) return 3;
        script_->opens.fetch_add(1);
        script_->opened = *p;
        if (script_->open_answer != 0) return script_->open_answer;
        script_->had_options = p->options != nullptr;
        if (p->options != nullptr) p->options->Release();
        callback_ = p->callback;
        format_ = p->format;
        engine::NormalizeAudioFormat(&format_, nullptr);
        frames_ = p->framesPerBlock;
        return 0;
    }
    uint32_t Start(uint32_t) override {
        if (worker_.joinable()) return 0;
        worker_ = std::thread([this] {
            std::vector<int16_t> block(size_t{frames_} * 2);
            while (!script_->go.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (uint32_t b = 0; b < script_->blocks; ++b) {
                for (uint32_t i = 0; i < frames_; ++i)
                    for (uint32_t c = 0; c < 2; ++c)
                        block[size_t{i} * 2 + c] = SineSample(next_frame_ + i, c);
                next_frame_ += frames_;
                callback_->Write(block.data(), frames_ * 4);
                script_->delivered.fetch_add(1);
            }
        });
        return 0;
    }
    uint32_t Stop() override {
        if (worker_.joinable()) worker_.join();
        return 0;
    }
    uint32_t Poll() override { return 5; }
    uint32_t GetInfo(void* destination, uint32_t length) override {
        engine::SDriverInfo info = engine::MakeEmptyDriverInfo();
        info.driverKey = "DRV<usb>";
        info.format = format_;
        std::memcpy(destination, &info, std::min<uint32_t>(length, sizeof(info)));
        return 0;
    }
    // One input device whose key differs from the registration in letter case.
    uint32_t EnumerateDevices(engine::DeviceInfoFn fn, void* user) override {
        engine::SAudioDeviceInfo d = engine::MakeEmptyDeviceInfo();
        std::strcpy(d.name, "sine input");
        d.driverKey = "drv<USB>";
        d.driverIndex = 42;
        d.capabilities = engine::kDeviceCapInput;
        fn(&d, sizeof(d), user);
        return 1;
    }

private:
    DriverScript* script_;
    engine::IRWCallback* callback_ = nullptr;
    engine::SAudioFormat format_ = engine::kUnsetAudioFormat;
    uint32_t frames_ = 0;
    uint64_t next_frame_ = 0;
    std::thread worker_;
};

class SineDriverFactory final : public engine::IDriverFactory,
                                public oxa::pointers::reference_counted {
public:
    explicit SineDriverFactory(DriverScript* script) : script_(script) {}
    engine::IDriver* Create() override { return new SineDriver(script_); }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    DriverScript* script_;
};

// One entry of the block log: which callback, how many bytes, the first words.
struct LogEntry {
    char who;
    uint32_t bytes;
    std::vector<int16_t> data;
    int64_t progress;  // the capture's last frame when the callback ran
};

struct BlockLog {
    std::mutex lock;
    std::vector<LogEntry> entries;
    engine::ICapture* capture = nullptr;  // asked for its progress
};

// A pre- or post-processing callback that logs each block.
class LoggingCallback final : public engine::IRWCallback {
public:
    LoggingCallback(BlockLog* log, char who, std::atomic<int>* destroyed)
        : log_(log), who_(who), destroyed_(destroyed) {}
    void Destroy() override {
        if (destroyed_ != nullptr) destroyed_->fetch_add(1);
        delete this;
    }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* source, uint32_t bytes) override {
        LogEntry e{who_, bytes, {}, -2};
        e.data.resize(bytes / 2);
        std::memcpy(e.data.data(), source, e.data.size() * 2);
        if (log_->capture != nullptr) {
            engine::SCaptureProgress p{};
            log_->capture->GetProgress(&p, sizeof(p));
            e.progress = p.currentFrame;
        }
        std::lock_guard<std::mutex> g(log_->lock);
        log_->entries.push_back(std::move(e));
        return bytes;
    }
    bool SetPosition(uint64_t) override { return true; }

private:
    BlockLog* log_;
    char who_;
    std::atomic<int>* destroyed_;
};

// Marks its destruction (user data).
class Marker final : public ovix::IDestroyable {
public:
    explicit Marker(std::atomic<int>* count) : count_(count) {}
    void Destroy() override {
        count_->fetch_add(1);
        delete this;
    }

private:
    std::atomic<int>* count_;
};

// Waits for a condition another thread brings about; false after a very
// generous bound (a hang, not a speed check).
template <class F>
bool Eventually(F condition) {
    for (long i = 0; i < 200000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return condition();
}

// A started library with a system object (no system threads) and the sine
// driver registered for input as "DRV<usb>".
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = engine::Builtins();
        auto& b = engine::Builtins();
        b.create_capture = &engine::CreateCapture;
        // The engine's own audio API, the platform driver and the WAVE writer
        // the captures to files and devices use.
        b.create_native_api = &engine::CreateNativeApi;
        b.destroy_api = &engine::DestroyApi;
        b.create_platform_driver = &engine::CreatePlatformDriver;
        b.create_wav_format = &engine::CreateWavFormatFactory;
        b.create_device_info_collection = &engine::CreateDeviceInfoCollection;
        b.create_tag_collection = &engine::CreateTagCollection;
        // The processing chain and the monitor: a master mix and sounds over
        // the captured blocks in memory, with the sound's registries.
        b.create_memory_format = &engine::CreateMemoryFormatFactory;
        b.create_master_mix = &engine::CreateMasterMix;
        b.create_sound = &engine::CreateSound;
        b.sound_voice = &engine::SoundSystemVoice;
        b.create_audio_buffer_registry = &engine::CreateAudioBufferRegistry;
        b.destroy_audio_buffer_registry = &engine::DestroyAudioBufferRegistry;
        b.create_memory_data_registry = &engine::CreateMemoryDataRegistry;
        b.destroy_memory_data_registry = &engine::DestroyMemoryDataRegistry;
        // Format plug-ins are not needed here.
        for (auto& plugin : b.plugins) plugin.init = nullptr, plugin.close = nullptr;
        engine::SLibraryInit init{};
        init.api_flags = 1;
        init.plugin_folders = "";
        ASSERT_EQ(engine::ILibrary::Initialize(&init, sizeof(init)), 0u);
        void* out = nullptr;
        const ovix::SIdRecord fid{engine::kIdFactory, 1, engine::kEngineFamily};
        ASSERT_EQ(engine::ILibrary::QueryInterface(&fid, &out), 0u);
        factory_ = static_cast<engine::IFactory*>(out);
        ASSERT_EQ(factory_->RegisterDriver("DRV<usb>", new SineDriverFactory(&script_),
                                           engine::kDriverInput),
                  0u);
        const ovix::SIdRecord sid{engine::kIdSystem, 1, engine::kEngineFamily};
        ASSERT_EQ(engine::ILibrary::QueryInterface(&sid, &out), 0u);
        system_ = static_cast<engine::ISystem*>(out);
        engine::SSystemInit si{};
        si.api_index = ~0u;
        si.flags = engine::kSystemNoThreads;
        si.distance_model = 1;
        si.distance_scale = 1.0f;
        si.doppler_factor = 1.0f;
        ASSERT_EQ(system_->Initialize(&si, sizeof(si)), 0u);
        ASSERT_TRUE(dir_.ok());
    }
    void TearDown() override {
        if (system_ != nullptr) system_->Destroy();
        engine::ILibrary::Close();
        engine::Builtins() = saved_;
    }

    engine::ICapture* NewCapture() {
        const ovix::SIdRecord id{engine::kIdCapture, 1, engine::kEngineFamily};
        void* out = nullptr;
        EXPECT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
        return static_cast<engine::ICapture*>(out);
    }
    static engine::CCaptureProxy* Proxy(engine::ICapture* c) {
        return static_cast<engine::CCaptureProxy*>(c);
    }

    // A raw-PCM record: 16-bit stereo at 44100 Hz from the sine driver.
    engine::SCaptureDesc RawDesc() {
        engine::SCaptureDesc d{};
        d.driverKey = "DRV<usb>";
        d.deviceIndex = 42;
        d.bufferingMs = 20;
        d.system = system_;
        d.format = &format_;
        d.selectedChannel = -1;
        return d;
    }
    engine::SCaptureDesc FileDesc(const std::string& path) {
        engine::SCaptureDesc d = RawDesc();
        d.apiKey = "API<ovixsfx>";
        d.format = nullptr;
        path_ = path;
        d.sourceKey = "SRC<file>";
        d.pathOrFile = path_.c_str();
        return d;
    }

    engine::SAudioFormat format_{engine::kSampleKindSigned, 2, 16, 0, 44100, 3, 4, -1};
    DriverScript script_;
    engine::IFactory* factory_ = nullptr;
    engine::ISystem* system_ = nullptr;
    kestrov::testing::TempDir dir_{"capture"};
    std::string path_;

private:
    engine::SEngineBuiltins saved_{};
};

}  // namespace capture_test
