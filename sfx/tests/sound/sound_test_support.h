// Test scaffolding for the sounds: a started library with the sound's
// registries, a system object, and two stream formats made for the tests
// ("FMT<tst>" generates a known PCM pattern; "FMT<mempcm>" holds memory PCM
// and memory copies) registered with the library's factory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/builtins_table.h"
#include "core/system_impl.h"
#include "mixer/sub_mix.h"
#include "sfx/driver.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/sound.h"
#include "sfx/stream_format.h"
#include "sound/audio_buffer.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {
// Sets how many buses the sound believes it feeds (no real bus behind them).
class CSoundTestAccess {
public:
    static void SetBusCount(CSoundSW* sound, size_t count) {
        sound->outputs_.assign(count, nullptr);
    }
};
}  // namespace ovix::OVIX_SFX_NS

namespace sound_test {

namespace engine = ::ovix::OVIX_SFX_NS;

// The sample of channel c at frame f of the generated pattern: unique per
// frame and channel over the lengths the tests use.
inline int16_t PatternSample(int64_t frame, uint32_t channel) {
    return static_cast<int16_t>(((frame * 7 + channel * 3) % 30011) - 15000);
}

// How the generating format behaves (set before the sound opens).
struct FormatScript {
    uint32_t channels = 2;
    uint32_t bits = 16;
    uint32_t rate = 48000;
    uint32_t channelMask = 0x3;
    int64_t totalFrames = 48000;  // what the stream has
    int64_t endAtFrames = -1;     // the data ends here, whatever the length says; -1 no
    bool reportTotal = true;      // false: the status total is -1
    uint32_t gainFlags = 0;
    float trackGain = 0.0f;
    float albumGain = 0.0f;
    int64_t failAfterFrames = -1;  // Read fails (answers 0) from this frame on; -1 never
    bool failForever = false;      // every Read fails
    uint32_t maxReadBytes = 0;     // 0: fill what is asked
    // When set: 1 holds every Read at its start (the reader then stores 2
    // while it waits); 0 lets reads through.
    std::atomic<int>* gate = nullptr;
    // The stream's file says its bytes come over the network (the format
    // reads nothing through it).
    bool remoteFile = false;
};

// A file that says its bytes come over the network.
class RemoteFile final : public ovix::CFileMemoryStatic {
public:
    bool IsRemote() override { return true; }
};

class TestFormat final : public engine::IStreamFormat {
public:
    explicit TestFormat(const FormatScript& script, const char* name)
        : script_(script), name_(name) {}
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const int n = --refs_;
        if (n == 0) delete this;
        return static_cast<uint32_t>(n);
    }
    const char* GetName() override { return name_.c_str(); }
    void GetStatus(engine::SStreamFormatStatus* status) override {
        if (status == nullptr) return;
        std::lock_guard<std::mutex> g(lock_);
        status->totalFrames = script_.reportTotal ? script_.totalFrames : -1;
        status->currentFrame = frame_;
        status->reserved[0] = status->reserved[1] = 0;
    }
    void GetFormat(engine::SStreamFormatInfo* info, uint32_t) override {
        std::memset(info, 0, sizeof(*info));
        engine::SAudioFormat& f = info->decoded;
        f.sampleKind = engine::kSampleKindSigned;
        f.channels = script_.channels;
        f.bitsPerSample = static_cast<uint16_t>(script_.bits);
        f.sampleRate = script_.rate;
        f.channelMask = script_.channelMask;
        f.blockAlign = script_.channels * script_.bits / 8;
        f.totalFrames = script_.reportTotal ? script_.totalFrames : -1;
        info->stored = f;
        info->gain.flags = script_.gainFlags;
        info->gain.track_gain = script_.trackGain;
        info->gain.album_gain = script_.albumGain;
    }
    void GetTargetFormat(engine::SStreamFormatTarget*) override {}
    ovix::IFile* GetFile() override { return script_.remoteFile ? &remote_ : nullptr; }
    engine::ITagCollection* GetTags() override { return nullptr; }
    uint32_t UpdateTags() override { return 7; }
    engine::ICodec* GetCodec() override { return nullptr; }
    uint32_t Open(const engine::SStreamFormatRequest* request, uint32_t size) override {
        if (request == nullptr || size != engine::kStreamFormatRequestSize) return 3;
        opens_++;
        return 0;
    }
    uint32_t Close() override { return 0; }
    uint32_t Create(const engine::SStreamFormatRequest*, uint32_t) override { return 7; }
    uint32_t Finalize() override { return 7; }
    uint32_t Read(engine::SStreamReadRequest* r) override {
        if (script_.gate != nullptr) {
            int closed = 1;
            script_.gate->compare_exchange_strong(closed, 2);
            while (script_.gate->load() != 0) std::this_thread::yield();
        }
        std::lock_guard<std::mutex> g(lock_);
        if (pending_ >= 0) {
            frame_ = pending_;
            pending_ = -1;
        }
        r->delivered = 0;
        r->flags = 0;
        if (script_.failForever) return 0;
        if (script_.failAfterFrames >= 0 && frame_ >= script_.failAfterFrames) return 0;
        const uint32_t frame_bytes = script_.channels * script_.bits / 8;
        uint32_t want = r->capacity / frame_bytes;
        if (script_.maxReadBytes != 0 && want > script_.maxReadBytes / frame_bytes)
            want = script_.maxReadBytes / frame_bytes;
        const int64_t end = script_.endAtFrames >= 0 ? script_.endAtFrames : script_.totalFrames;
        const int64_t left = end - frame_;
        const uint32_t n = left < want ? static_cast<uint32_t>(left < 0 ? 0 : left) : want;
        auto* out = static_cast<int16_t*>(r->buffer);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < script_.channels; ++c)
                out[i * script_.channels + c] = PatternSample(frame_ + i, c);
        frame_ += n;
        r->delivered = n * frame_bytes;
        if (frame_ >= end) r->flags |= engine::kReadEnd | engine::kReadShort;
        return 1;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t SetPosition(int64_t frame) override {
        std::lock_guard<std::mutex> g(lock_);
        pending_ = frame;
        return 1;
    }
    uint32_t CheckReadFormat(const engine::SAudioFormat*, engine::SAudioFormat*) override {
        return 0;
    }
    uint32_t CheckWriteFormat(const engine::SAudioFormat*, engine::SAudioFormat*) override {
        return 7;
    }
    uint32_t Seek(int64_t, int64_t*) override { return 0; }

    std::atomic<int> opens_{0};

private:
    FormatScript script_;
    std::string name_;
    RemoteFile remote_;
    std::atomic<int> refs_{1};
    std::mutex lock_;
    int64_t frame_ = 0;
    int64_t pending_ = -1;
};

// The memory format as the sounds use it: reads raw PCM handed as the open
// object for "FMT<mempcm>" sounds, else reads and writes through an
// IRWCallback that it owns from Open or Create on.
class TestMemoryFormat final : public engine::IStreamFormat {
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const int n = --refs_;
        if (n == 0) delete this;
        return static_cast<uint32_t>(n);
    }
    ~TestMemoryFormat() override {
        if (callback_ != nullptr) callback_->Destroy();
    }
    const char* GetName() override { return "FMT<mempcm>"; }
    void GetStatus(engine::SStreamFormatStatus* status) override {
        status->totalFrames = format_.totalFrames;
        status->currentFrame = 0;
        status->reserved[0] = status->reserved[1] = 0;
    }
    void GetFormat(engine::SStreamFormatInfo* info, uint32_t) override {
        std::memset(info, 0, sizeof(*info));
        info->decoded = format_;
        info->stored = format_;
    }
    void GetTargetFormat(engine::SStreamFormatTarget*) override {}
    ovix::IFile* GetFile() override { return nullptr; }
    engine::ITagCollection* GetTags() override { return nullptr; }
    uint32_t UpdateTags() override { return 7; }
    engine::ICodec* GetCodec() override { return nullptr; }
    uint32_t Open(const engine::SStreamFormatRequest* r, uint32_t) override {
        format_ = *r->format;
        const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
        format_.blockAlign = frame_bytes;
        if (r->source != nullptr && std::strcmp(r->source, "FMT<mempcm>") == 0) {
            raw_ = static_cast<const uint8_t*>(r->object);
            rawBytes_ = static_cast<uint64_t>(format_.totalFrames) * frame_bytes;
        } else {
            if (callback_ != nullptr) callback_->Destroy();
            callback_ = static_cast<engine::IRWCallback*>(r->object);
            format_.totalFrames = written_ / frame_bytes;
        }
        return 0;
    }
    uint32_t Close() override { return 0; }
    uint32_t Create(const engine::SStreamFormatRequest* r, uint32_t) override {
        format_ = *r->format;
        callback_ = static_cast<engine::IRWCallback*>(r->object);
        written_ = 0;
        return 0;
    }
    uint32_t Finalize() override {
        if (callback_ != nullptr) callback_->Destroy();
        callback_ = nullptr;
        return 0;
    }
    uint32_t Read(engine::SStreamReadRequest* r) override {
        std::lock_guard<std::mutex> g(lock_);
        const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
        if (pending_ >= 0) {
            offset_ = static_cast<uint64_t>(pending_) * frame_bytes;
            if (callback_ != nullptr) callback_->SetPosition(offset_);
            pending_ = -1;
        }
        uint32_t n = 0;
        if (raw_ != nullptr) {
            const uint64_t left = rawBytes_ > offset_ ? rawBytes_ - offset_ : 0;
            n = left < r->capacity ? static_cast<uint32_t>(left) : r->capacity;
            std::memcpy(r->buffer, raw_ + offset_, n);
        } else if (callback_ != nullptr) {
            n = callback_->Read(r->buffer, r->capacity);
        }
        offset_ += n;
        r->delivered = n;
        r->flags = n < r->capacity ? (engine::kReadEnd | engine::kReadShort) : 0;
        return 1;
    }
    uint32_t Write(const void* data, uint32_t bytes) override {
        if (callback_ == nullptr) return 0;
        written_ += callback_->Write(data, bytes);
        return bytes;
    }
    uint32_t SetPosition(int64_t frame) override {
        std::lock_guard<std::mutex> g(lock_);
        pending_ = frame;
        return 1;
    }
    uint32_t CheckReadFormat(const engine::SAudioFormat*, engine::SAudioFormat*) override {
        return 0;
    }
    uint32_t CheckWriteFormat(const engine::SAudioFormat*, engine::SAudioFormat*) override {
        return 0;
    }
    uint32_t Seek(int64_t, int64_t*) override { return 0; }

private:
    std::atomic<int> refs_{1};
    std::mutex lock_;
    engine::SAudioFormat format_ = engine::kUnsetAudioFormat;
    engine::IRWCallback* callback_ = nullptr;
    const uint8_t* raw_ = nullptr;
    uint64_t rawBytes_ = 0;
    uint64_t offset_ = 0;
    uint64_t written_ = 0;
    int64_t pending_ = -1;
};

template <class Make>
class TestFactory final : public engine::IStreamFormatFactory {
public:
    explicit TestFactory(Make make) : make_(make) {}
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const int n = --refs_;
        if (n == 0) delete this;
        return static_cast<uint32_t>(n);
    }
    engine::IStreamFormat* CreateFormat() override { return make_(); }
    bool IsAvailable() override { return true; }

private:
    Make make_;
    std::atomic<int> refs_{1};
};

struct ErrorLog {
    std::mutex mutex;
    std::vector<uint32_t> codes;
    static void OnError(uint32_t code, const char*, void* user) {
        auto* self = static_cast<ErrorLog*>(user);
        std::lock_guard<std::mutex> g(self->mutex);
        self->codes.push_back(code);
    }
};

inline int g_fake_api = 0;

// A started library (with the sound registries and the sub-mix wired in), a system object
// and the test formats. The system runs without threads unless asked: its
// tasks then run only on Pump().
class Engine {
public:
    explicit Engine(bool threads = false) : saved_(engine::Builtins()) {
        auto& b = engine::Builtins();
        b.create_native_api = [] { return reinterpret_cast<engine::IOSApi*>(&g_fake_api); };
        b.destroy_api = [](engine::IOSApi*) {};
        b.create_audio_buffer_registry = &engine::CreateAudioBufferRegistry;
        b.destroy_audio_buffer_registry = &engine::DestroyAudioBufferRegistry;
        b.create_memory_data_registry = &engine::CreateMemoryDataRegistry;
        b.destroy_memory_data_registry = &engine::DestroyMemoryDataRegistry;
        b.create_sound = &engine::CreateSound;
        b.sound_voice = &engine::SoundSystemVoice;
        // A sound's effect chain runs on a private sub-mix.
        b.create_sub_mix = &engine::CreateSubMix;
        engine::SLibraryInit init{};
        init.error = &ErrorLog::OnError;
        init.user_data = &errors;
        init.api_flags = 1;
        init.plugin_folders = "";
        EXPECT_EQ(engine::ILibrary::Initialize(&init, sizeof(init)), 0u);
        const ovix::SIdRecord fid{engine::kIdFactory, 1, engine::kEngineFamily};
        void* out = nullptr;
        EXPECT_EQ(engine::ILibrary::QueryInterface(&fid, &out), 0u);
        factory = static_cast<engine::IFactory*>(out);
        auto make_test = [this] { return new TestFormat(script, "FMT<tst>"); };
        factory->RegisterFormat("FMT<tst>", new TestFactory<decltype(make_test)>(make_test));
        auto make_mem = [] { return new TestMemoryFormat; };
        factory->RegisterFormat("FMT<mempcm>", new TestFactory<decltype(make_mem)>(make_mem));

        const ovix::SIdRecord sid{engine::kIdSystem, 1, engine::kEngineFamily};
        EXPECT_EQ(engine::ILibrary::QueryInterface(&sid, &out), 0u);
        system = static_cast<engine::CSystem*>(static_cast<engine::ISystem*>(out));
        engine::SSystemInit si{};
        si.api_index = ~0u;
        si.flags = threads ? 0 : engine::kSystemNoThreads;
        si.distance_model = 1;
        si.distance_scale = 1.0f;
        si.doppler_factor = 1.0f;
        EXPECT_EQ(system->Initialize(&si, sizeof(si)), 0u);
    }
    ~Engine() {
        system->Destroy();
        engine::ILibrary::Close();
        engine::Builtins() = saved_;
    }
    // Runs the queued tasks (fills) until none is left.
    void Pump() {
        // Each fill posts the next one; a few hundred passes drain any queue here.
        for (int i = 0; i < 400; ++i) system->Update();
    }

    engine::SSoundDesc Desc(const char* path, uint32_t flags, int32_t buffer_ms = 0) {
        engine::SSoundDesc d{};
        d.name = path;
        d.sourceKey = "SRC<url>";
        d.pathOrFile = path;
        d.system = system;
        d.openFlags = flags;
        d.formatKey = "FMT<tst>";
        d.bufferMilliseconds = buffer_ms;
        return d;
    }

    engine::CSoundSW* NewSound() {
        const ovix::SIdRecord id{engine::kIdSound, 1, engine::kEngineFamily};
        void* out = nullptr;
        EXPECT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
        return static_cast<engine::CSoundSW*>(
            engine::CSound::FromInterface(static_cast<engine::ISound*>(out)));
    }

    FormatScript script;
    ErrorLog errors;
    engine::IFactory* factory = nullptr;
    engine::CSystem* system = nullptr;

private:
    engine::SEngineBuiltins saved_;
};

// Waits for a condition another thread brings about; false after a very
// generous bound (that is a hang, not a speed check).
template <class F>
bool Eventually(F condition) {
    for (long i = 0; i < 20000000; ++i) {
        if (condition()) return true;
        std::this_thread::yield();
    }
    return condition();
}

// Whether `got` (interleaved stereo) is the pattern from frame `first` on.
inline bool IsPatternFrom(const std::vector<int16_t>& got, int64_t first) {
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != PatternSample(first + static_cast<int64_t>(i / 2), i % 2)) return false;
    }
    return !got.empty();
}

// Plays a sound as the render pass would, one bus, `frames` frames per pass;
// appends what was delivered to `out` (interleaved samples of the sound's
// format). Stops after `passes` passes or when the sound finished (then
// OnRenderFinished runs).
template <class Sample = int16_t>
int RenderPasses(engine::CSoundSW* sound, uint32_t frames, int passes,
                 std::type_identity_t<std::vector<Sample>>* out) {
    static uint64_t pass_id = 1;
    const void* bus = reinterpret_cast<const void*>(0x1000);
    int done = 0;
    for (; done < passes; ++done) {
        sound->lock();
        engine::SSoundRenderJob job{};
        job.gain = 1.0;
        sound->PrepareRender(&job, ++pass_id, bus);
        uint32_t got = 0;
        while (got < frames) {
            const void* block = nullptr;
            const uint32_t n = sound->FetchBlock(&block, frames - got, bus);
            if (n == 0) break;
            const uint32_t use = n < frames - got ? n : frames - got;
            const auto* s = static_cast<const Sample*>(block);
            const uint32_t ch = sound->Format().channels;
            if (out != nullptr) out->insert(out->end(), s, s + use * ch);
            job.consumed = use;
            sound->AdvanceBlock(&job);
            got += use;
        }
        const bool finished = (sound->SoundStatus() & engine::kSndFinished) != 0;
        if (finished) sound->OnRenderFinished(frames - got);
        sound->unlock();
        if (finished) return done + 1;
    }
    return done;
}

}  // namespace sound_test
