// Shared helpers of the engine-core tests: a started library with stand-ins
// for the parts of other areas, a log and error recorder, and fakes of the
// interfaces the core calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/builtins_table.h"
#include "core/system_voice.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/factory.h"
#include "sfx/library.h"

namespace sfx_core_test {

namespace engine = ::ovix::OVIX_SFX_NS;

// Records what the library hands to the host's callbacks.
struct HostRecorder {
    struct Line {
        uint32_t level;
        std::string text;
    };
    std::mutex mutex;
    std::vector<Line> lines;
    std::vector<Line> errors;  // level holds the code

    static void OnLog(uint32_t level, const char* text, void* user) {
        auto* self = static_cast<HostRecorder*>(user);
        std::lock_guard<std::mutex> g(self->mutex);
        self->lines.push_back({level, text});
    }
    static void OnError(uint32_t code, const char* text, void* user) {
        auto* self = static_cast<HostRecorder*>(user);
        std::lock_guard<std::mutex> g(self->mutex);
        self->errors.push_back({code, text});
    }
    bool HasLine(uint32_t level, const std::string& text) {
        std::lock_guard<std::mutex> g(mutex);
        for (const Line& l : lines)
            if (l.level == level && l.text == text) return true;
        return false;
    }
    bool AnyLineContains(const std::string& part) {
        std::lock_guard<std::mutex> g(mutex);
        for (const Line& l : lines)
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
};

// A stand-in for the engine's own audio API: the core only keeps the pointer.
struct FakeApi {
    static inline int instance = 0;
    static inline std::atomic<int> created{0};
    static inline std::atomic<int> destroyed{0};
    static engine::IOSApi* Create() {
        ++created;
        return reinterpret_cast<engine::IOSApi*>(&instance);
    }
    static void Destroy(engine::IOSApi* api) {
        EXPECT_EQ(api, reinterpret_cast<engine::IOSApi*>(&instance));
        ++destroyed;
    }
};

// A stand-in for the listener the sound area makes for a system: the core
// only keeps the pointer and hands it to the table's other listener entries.
struct FakeListener {
    static inline int instance = 0;
    static inline std::atomic<uint32_t> convention{~0u};
    static inline std::atomic<int> destroyed{0};
    static engine::IListener* Create(uint32_t coordinate_convention) {
        convention = coordinate_convention;
        return reinterpret_cast<engine::IListener*>(&instance);
    }
    static void Destroy(engine::IListener* listener) {
        EXPECT_EQ(listener, reinterpret_cast<engine::IListener*>(&instance));
        ++destroyed;
    }
};

// Puts stand-ins into the build's table of other areas' parts and restores
// the table afterwards.
class ScopedBuiltins {
public:
    ScopedBuiltins() : saved_(engine::Builtins()) {
        engine::Builtins().create_native_api = &FakeApi::Create;
        engine::Builtins().destroy_api = &FakeApi::Destroy;
    }
    ~ScopedBuiltins() { engine::Builtins() = saved_; }
    engine::SEngineBuiltins& operator*() { return engine::Builtins(); }
    engine::SEngineBuiltins* operator->() { return &engine::Builtins(); }

private:
    engine::SEngineBuiltins saved_;
};

inline engine::SLibraryInit MakeInit(HostRecorder* host, uint32_t api_flags = 1,
                                     const char* folders = nullptr, uint32_t options = 0) {
    engine::SLibraryInit init{};
    init.options = options;
    init.log = host != nullptr ? &HostRecorder::OnLog : nullptr;
    init.error = host != nullptr ? &HostRecorder::OnError : nullptr;
    init.user_data = host;
    init.api_flags = api_flags;
    // An empty list: no plug-in folder (and no search of the default folder).
    init.plugin_folders = folders != nullptr ? folders : "";
    return init;
}

// A library started for one test with the stand-in API; closed at the end.
class StartedLibrary {
public:
    explicit StartedLibrary(uint32_t options = 0, const char* folders = nullptr) {
        const engine::SLibraryInit init = MakeInit(&host, 1, folders, options);
        answer = engine::ILibrary::Initialize(&init, sizeof(init));
    }
    ~StartedLibrary() { engine::ILibrary::Close(); }
    engine::IFactory* Factory() {
        const ovix::SIdRecord id{engine::kIdFactory, 1, engine::kEngineFamily};
        void* out = nullptr;
        return engine::ILibrary::QueryInterface(&id, &out) == 0
                   ? static_cast<engine::IFactory*>(out)
                   : nullptr;
    }

    ScopedBuiltins builtins;  // first: in place before the start, restored after the close
    HostRecorder host;
    uint32_t answer = 0;
};

// A stream-format factory that counts its references.
class FakeFormatFactory : public engine::IStreamFormatFactory {
public:
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override {
        const int now = --count;
        if (now == 0) ++destroyed;
        return static_cast<uint32_t>(now);
    }
    engine::IStreamFormat* CreateFormat() override { return nullptr; }
    bool IsAvailable() override { return true; }

    std::atomic<int> count{1};
    std::atomic<int> destroyed{0};
};

// A voice the system object serves: records what the system asks of it.
class FakeVoice : public engine::ISystemVoice {
public:
    explicit FakeVoice(uint32_t kind, uint64_t id) : kind_(kind), id_(id) {}

    uint32_t VoiceKind() override { return kind_; }
    uint64_t VoiceId() override { return id_; }
    engine::CSystem* VoiceSystem() override { return system.load(); }
    void SetVoiceSystem(engine::CSystem* s) override { system.store(s); }
    void LockVoice() override {
        lock.lock();
        ++depth;
    }
    bool TryLockVoice() override {
        if (!lock.try_lock()) return false;
        ++depth;
        return true;
    }
    void UnlockVoice() override {
        --depth;
        lock.unlock();
    }
    std::atomic<uint32_t>& PendingRequests() override { return marks; }
    uint32_t VoiceStatus() override {
        LockVoice();
        const uint32_t s = status;
        UnlockVoice();
        return s;
    }
    void ChangeVoiceStatus(uint32_t set, uint32_t clear) override {
        LockVoice();
        status = (status & ~clear) | set;
        UnlockVoice();
    }
    bool IsCollectable(bool) override { return collectable.load(); }
    uint32_t ReleaseVoice() override {
        ++released;
        return 0;
    }
    void StopVoice() override { ++stops; }
    void DisconnectOutputs() override { ++disconnects; }
    void MuteVoice(bool mute) override { muted = mute; }
    uint32_t OpenSound(const void* record, uint32_t size) override {
        ++opens;
        EXPECT_EQ(size, 128u);
        return open_answer;
    }
    void UpdatePositional() override {
        EXPECT_GT(depth.load(), 0);
        ++positional_updates;
    }
    void RequestPositionalUpdate() override {
        EXPECT_GT(depth.load(), 0);
        ++update_requests;
    }
    engine::SAudioBuffer* TakeFreeBuffer() override {
        EXPECT_GT(depth.load(), 0);
        if (free_buffers.load() == 0) return nullptr;
        --free_buffers;
        stream_locked = true;
        return reinterpret_cast<engine::SAudioBuffer*>(&buffer_token);
    }
    void FillBuffer(engine::SAudioBuffer* buffer) override {
        in_fill = true;
        while (hold_fill.load()) std::this_thread::yield();
        // Decoding runs with the stream lock only, never the voice lock.
        EXPECT_EQ(depth.load(), 0);
        EXPECT_TRUE(stream_locked.load());
        EXPECT_EQ(buffer, reinterpret_cast<engine::SAudioBuffer*>(&buffer_token));
        ++fills;
    }
    void UnlockStream() override { stream_locked = false; }
    void FinishFill(engine::SAudioBuffer*) override {
        EXPECT_GT(depth.load(), 0);
        EXPECT_FALSE(stream_locked.load());
        ++finished_fills;
    }
    void ApplyToChildren() override {
        EXPECT_GT(depth.load(), 0);
        ++child_updates;
    }
    uint32_t TakePendingFadeFrames() override { return fade_frames.exchange(0); }
    void ApplyFadeFrames(uint32_t frames) override { applied_fade_frames += frames; }

    std::atomic<engine::CSystem*> system{nullptr};
    oxa::threads::recursive_mutex lock;
    std::atomic<int> depth{0};  // how deep the voice lock is held (by whoever holds it)
    std::atomic<uint32_t> marks{0};
    uint32_t status = 0;  // guarded by lock
    std::atomic<bool> collectable{true};
    std::atomic<int> released{0}, stops{0}, disconnects{0}, opens{0};
    std::atomic<bool> muted{false};
    uint32_t open_answer = 0;
    std::atomic<int> positional_updates{0}, update_requests{0}, fills{0}, finished_fills{0},
        child_updates{0};
    std::atomic<int> free_buffers{0};
    std::atomic<bool> stream_locked{false};
    std::atomic<bool> hold_fill{false};  // FillBuffer waits while it is set
    std::atomic<bool> in_fill{false};
    std::atomic<uint32_t> fade_frames{0};
    std::atomic<uint32_t> applied_fade_frames{0};
    int buffer_token = 0;

private:
    uint32_t kind_;
    uint64_t id_;
};

}  // namespace sfx_core_test
