// Hot paths of the sound buffers beside what one would write instead: the
// registry's find-and-release (a std::mutex over a std::unordered_map of
// std::shared_ptr) and the buffer lists (std::list of pointers).
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "sound/audio_buffer.h"

namespace engine = ::ovix::OVIX_SFX_NS;

static void BM_RegistryFindRelease(benchmark::State& state) {
    engine::CreateAudioBufferRegistry();
    std::vector<engine::SAudioBuffer*> held;
    for (uint64_t id = 1; id <= 256; ++id) {
        engine::SAudioBuffer* b = nullptr;
        engine::CreateBuffer(nullptr, 16, &b);
        b->id = id;
        engine::RegisterBuffer(b);
        held.push_back(b);
    }
    uint64_t id = 0;
    for (auto _ : state) {
        engine::SAudioBuffer* b = engine::FindBuffer(1 + (id++ & 255));
        benchmark::DoNotOptimize(b);
        engine::ReleaseBuffer(b);
    }
    for (engine::SAudioBuffer* b : held) engine::ReleaseBuffer(b);
    engine::DestroyAudioBufferRegistry();
}
BENCHMARK(BM_RegistryFindRelease);

static void BM_StdSharedMapFindRelease(benchmark::State& state) {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<std::vector<uint8_t>>> map;
    for (uint64_t id = 1; id <= 256; ++id) map[id] = std::make_shared<std::vector<uint8_t>>(16);
    uint64_t id = 0;
    for (auto _ : state) {
        std::shared_ptr<std::vector<uint8_t>> found;
        {
            std::lock_guard<std::mutex> g(mutex);
            auto it = map.find(1 + (id++ & 255));
            if (it != map.end()) found = it->second;
        }
        benchmark::DoNotOptimize(found);
        std::lock_guard<std::mutex> g(mutex);
        found.reset();
    }
}
BENCHMARK(BM_StdSharedMapFindRelease);

static void BM_BufferListCycle(benchmark::State& state) {
    std::vector<engine::SAudioBuffer*> buffers;
    engine::SBufferList free_list, ready;
    for (int i = 0; i < 40; ++i) {
        engine::SAudioBuffer* b = nullptr;
        engine::CreateBuffer(nullptr, 0, &b);
        buffers.push_back(b);
        free_list.PushBack(b);
    }
    for (auto _ : state) {
        engine::SAudioBuffer* b = free_list.PopFront();
        ready.PushBack(b);
        free_list.PushBack(ready.PopFront());
    }
    free_list.Clear();
    for (engine::SAudioBuffer* b : buffers) engine::ReleaseBuffer(b);
}
BENCHMARK(BM_BufferListCycle);

static void BM_StdListCycle(benchmark::State& state) {
    std::list<void*> free_list, ready;
    std::vector<int> items(40);
    for (int& i : items) free_list.push_back(&i);
    for (auto _ : state) {
        void* b = free_list.front();
        free_list.pop_front();
        ready.push_back(b);
        free_list.push_back(ready.front());
        ready.pop_front();
    }
}
BENCHMARK(BM_StdListCycle);
