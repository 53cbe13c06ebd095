// Registry lookups of the engine factory and the per-sound task round trip,
// beside what one would write instead.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/builtins_table.h"
#include "core/services.h"
#include "core/system_impl.h"
#include "sfx/factory.h"
#include "sfx/library.h"

namespace {

namespace engine = ::ovix::OVIX_SFX_NS;

int g_api_token = 0;
engine::IOSApi* MakeApi() { return reinterpret_cast<engine::IOSApi*>(&g_api_token); }
void DropApi(engine::IOSApi*) {}

class NullFormat : public engine::IStreamFormatFactory {
public:
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    engine::IStreamFormat* CreateFormat() override { return nullptr; }
    bool IsAvailable() override { return true; }
};

const char* const kNames[] = {
    "FMT<mpeg>", "FMT<flac>", "FMT<vorbis>", "FMT<opus>",   "FMT<speex>", "FMT<mpc>",
    "FMT<wv>",   "FMT<ape>",  "FMT<mod>",    "FMT<itunes>", "FMT<multi>", "FMT<aac>",
    "FMT<ac3>",  "FMT<alac>", "FMT<dts>",    "FMT<tta>",    "FMT<wma2>",  "FMT<pcm>",
    "FMT<null>", "FMT<wav>",  "FMT<au>",     "FMT<mempcm>", "FMT<tak>",   "FMT<shn>",
};
// What callers ask: the keys in other letter cases.
std::vector<std::string> Queries() {
    std::vector<std::string> q;
    for (const char* n : kNames) {
        std::string s(n);
        for (size_t i = 0; i < s.size(); i += 2) s[i] = static_cast<char>(std::tolower(s[i]));
        q.push_back(s);
    }
    return q;
}

struct Library {
    Library() {
        engine::Builtins().create_native_api = &MakeApi;
        engine::Builtins().destroy_api = &DropApi;
        engine::SLibraryInit init{};
        init.api_flags = 1;
        init.plugin_folders = "";
        engine::ILibrary::Initialize(&init, sizeof(init));
        const ovix::SIdRecord id{engine::kIdFactory, 1, engine::kEngineFamily};
        void* out = nullptr;
        engine::ILibrary::QueryInterface(&id, &out);
        factory = static_cast<engine::IFactory*>(out);
    }
    ~Library() { engine::ILibrary::Close(); }
    engine::IFactory* factory = nullptr;
};

void BM_FindFormat_EngineRegistry(benchmark::State& state) {
    Library lib;
    NullFormat format;
    for (const char* n : kNames) lib.factory->RegisterFormat(n, &format);
    const auto queries = Queries();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib.factory->FindFormat(queries[i].c_str()));
        if (++i == queries.size()) i = 0;
    }
}
BENCHMARK(BM_FindFormat_EngineRegistry);

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

void BM_FindFormat_StdMapStrcasecmp(benchmark::State& state) {
    std::mutex mutex;
    std::map<std::string, void*, NoCaseLess> table;
    for (const char* n : kNames) table[n] = &table;
    const auto queries = Queries();
    size_t i = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> g(mutex);
        auto it = table.find(queries[i]);
        benchmark::DoNotOptimize(it);
        if (++i == queries.size()) i = 0;
    }
}
BENCHMARK(BM_FindFormat_StdMapStrcasecmp);

void BM_FindFormat_UnorderedMapLowerCopy(benchmark::State& state) {
    std::mutex mutex;
    std::unordered_map<std::string, void*> table;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    for (const char* n : kNames) table[lower(n)] = &table;
    const auto queries = Queries();
    size_t i = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> g(mutex);
        auto it = table.find(lower(queries[i]));
        benchmark::DoNotOptimize(it);
        if (++i == queries.size()) i = 0;
    }
}
BENCHMARK(BM_FindFormat_UnorderedMapLowerCopy);

// A sound for the task round trip: a fill task with nothing to fill.
class IdleSound : public engine::ISystemVoice {
public:
    uint32_t VoiceKind() override { return 2; }
    uint64_t VoiceId() override { return 1; }
    engine::CSystem* VoiceSystem() override { return nullptr; }
    void SetVoiceSystem(engine::CSystem*) override {}
    void LockVoice() override { lock_.lock(); }
    bool TryLockVoice() override { return lock_.try_lock(); }
    void UnlockVoice() override { lock_.unlock(); }
    std::atomic<uint32_t>& PendingRequests() override { return marks_; }
    uint32_t VoiceStatus() override { return 0; }
    void ChangeVoiceStatus(uint32_t, uint32_t) override {}
    bool IsCollectable(bool) override { return true; }
    uint32_t ReleaseVoice() override { return 0; }

private:
    oxa::threads::recursive_mutex lock_;
    std::atomic<uint32_t> marks_{0};
};

// Post a request twice (the second is absorbed) and run it: the engine's task queue.
void BM_TaskRoundTrip_SystemQueue(benchmark::State& state) {
    Library lib;
    const ovix::SIdRecord id{engine::kIdSystem, 1, engine::kEngineFamily};
    void* out = nullptr;
    engine::ILibrary::QueryInterface(&id, &out);
    auto* system = static_cast<engine::CSystem*>(static_cast<engine::ISystem*>(out));
    engine::SSystemInit init{};
    init.api_index = ~0u;
    init.flags = engine::kSystemNoThreads | engine::kSystemNoSoundUpdater;
    system->Initialize(&init, sizeof(init));
    IdleSound sound;
    for (auto _ : state) {
        system->PostFillTask(&sound);
        system->PostFillTask(&sound);
        system->RunTaskPass();
    }
    system->Destroy();
}
BENCHMARK(BM_TaskRoundTrip_SystemQueue);

// The same with a mutex, a deque of requests and a set that keeps them unique.
void BM_TaskRoundTrip_DequeAndSet(benchmark::State& state) {
    std::mutex mutex;
    std::deque<std::pair<void*, uint32_t>> queue;
    std::unordered_set<uint64_t> queued;
    IdleSound sound;
    auto post = [&](void* s, uint32_t kind) {
        std::lock_guard<std::mutex> g(mutex);
        if (queued.insert(reinterpret_cast<uint64_t>(s) ^ kind).second) queue.emplace_back(s, kind);
    };
    for (auto _ : state) {
        post(&sound, 2);
        post(&sound, 2);
        std::deque<std::pair<void*, uint32_t>> pass;
        {
            std::lock_guard<std::mutex> g(mutex);
            pass.swap(queue);
        }
        for (auto& [s, kind] : pass) {
            sound.LockVoice();
            {
                std::lock_guard<std::mutex> g(mutex);
                queued.erase(reinterpret_cast<uint64_t>(s) ^ kind);
            }
            sound.UnlockVoice();
        }
    }
}
BENCHMARK(BM_TaskRoundTrip_DequeAndSet);

}  // namespace
