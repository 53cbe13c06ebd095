// Registry lookups of the engine factory, the per-sound task round trip and a
// task's wait for a busy sound, beside what one would write instead.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

// The library's engine system, started with `flags` (the caller destroys it).
engine::CSystem* StartSystem(uint32_t flags) {
    const ovix::SIdRecord id{engine::kIdSystem, 1, engine::kEngineFamily};
    void* out = nullptr;
    engine::ILibrary::QueryInterface(&id, &out);
    auto* system = static_cast<engine::CSystem*>(static_cast<engine::ISystem*>(out));
    engine::SSystemInit init{};
    init.api_index = ~0u;
    init.flags = flags;
    system->Initialize(&init, sizeof(init));
    return system;
}

// Post a request twice (the second is absorbed) and run it: the engine's task queue.
void BM_TaskRoundTrip_SystemQueue(benchmark::State& state) {
    Library lib;
    engine::CSystem* system = StartSystem(engine::kSystemNoThreads | engine::kSystemNoSoundUpdater);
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

// A sound whose change task marks that it ran.
class BusySound : public IdleSound {
public:
    void ApplyToChildren() override { applied.store(true, std::memory_order_release); }

    std::atomic<bool> applied{false};
};

// The processor time (clock ticks) of this process's thread named `name`.
long ThreadTicks(const char* name) {
    long ticks = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::string comm, stat, field;
            if (e->d_name[0] == '.' || !std::getline(std::ifstream(task + "/comm"), comm) ||
                comm != name || !std::getline(std::ifstream(task + "/stat"), stat))
                continue;
            // utime and stime: the 14th and 15th fields, counted from after the name.
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            for (int i = 3; i <= 15 && fields >> field; ++i)
                if (i >= 14) ticks += std::stol(field);
        }
        closedir(dir);
    }
    return ticks;
}

// Works (as a render of a block would) until `hold` has passed.
void WorkFor(std::chrono::microseconds hold) {
    const auto until = std::chrono::steady_clock::now() + hold;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A change task posted while this thread holds its sound's lock for the
// argument's microseconds: the time from the lock's release to the task's
// run on the engine's task thread, and (counter task_cpu) the share of the
// time the task thread spent on a processor meanwhile.
void BM_TaskForBusySound_TaskThread(benchmark::State& state) {
    Library lib;
    engine::CSystem* system = StartSystem(engine::kSystemNoSoundUpdater);
    BusySound sound;
    const std::chrono::microseconds hold(state.range(0));
    const long ticks = ThreadTicks("sfx:task_proc");
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sound.applied = false;
        sound.LockVoice();
        system->PostChangeTask(&sound);
        WorkFor(hold);
        const auto released = std::chrono::steady_clock::now();
        sound.UnlockVoice();
        while (!sound.applied.load(std::memory_order_acquire)) std::this_thread::yield();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count());
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.counters["task_cpu"] = static_cast<double>(ThreadTicks("sfx:task_proc") - ticks) /
                                 static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;
    system->Destroy();
}
BENCHMARK(BM_TaskForBusySound_TaskThread)
    ->Arg(20)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(400)
    ->UseManualTime();

// The same wait by a thread of its own blocked on a mutex the holder holds:
// the time from the release to the waiter's run.
void BM_TaskForBusySound_BlockedWaiter(benchmark::State& state) {
    std::mutex lock;
    std::atomic<uint32_t> round{0};
    std::atomic<uint32_t> served{0};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        for (uint32_t seen = 0;;) {
            round.wait(seen);
            if (done) return;
            seen = round.load();
            lock.lock();
            served.store(seen, std::memory_order_release);
            lock.unlock();
        }
    });
    const std::chrono::microseconds hold(state.range(0));
    for (auto _ : state) {
        lock.lock();
        const uint32_t now = round.fetch_add(1) + 1;
        round.notify_one();
        WorkFor(hold);
        const auto released = std::chrono::steady_clock::now();
        lock.unlock();
        while (served.load(std::memory_order_acquire) != now) std::this_thread::yield();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count());
    }
    done = true;
    round.fetch_add(1);
    round.notify_one();
    waiter.join();
}
BENCHMARK(BM_TaskForBusySound_BlockedWaiter)
    ->Arg(20)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(400)
    ->UseManualTime();

}  // namespace
