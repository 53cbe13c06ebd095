// Hot paths of the sound buffers beside what one would write instead: the
// registry's find-and-release (a std::mutex over a std::unordered_map of
// std::shared_ptr), the buffer lists (std::list of pointers) and a whole
// load's fill of its chunks.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "sound/audio_buffer.h"
#include "sound/sample_pack.h"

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

// A whole load's memory: a minute of stereo float at 44.1 kHz in one-second
// chunks, each made with its pages in one call, filled as the FLAC decoder
// delivers (two blocks of 4,096 frames into each read of a quarter second)
// and freed. Every read through the read buffer and copied into its chunk
// (range 0), or straight into the chunk where a whole read fits in its room
// (range 1), or the source's 16-bit samples straight into chunks of half the
// size (range 2), each chunk then unpacked to floats into one chunk's block,
// as the render pass is handed them (the other two hand out the chunks
// themselves). The decode itself is left out: the same in all.
static void BM_WholeLoadMinuteOfChunks(benchmark::State& state) {
    const bool in_place = state.range(0) == 1;
    const bool packed = state.range(0) == 2;
    constexpr uint32_t kChunkFloats = 44100 * 8, kChunks = 60;
    const uint32_t kChunk = packed ? kChunkFloats / 2 : kChunkFloats;
    constexpr uint32_t kReadSize = 11025 * 8, kDelivered = 2 * 4096 * 8;
    std::vector<float> decoded(kDelivered / sizeof(float), 0.25f);
    std::vector<float> unpacked(kChunkFloats / sizeof(float));
    std::vector<uint8_t> read_buffer(kReadSize);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const auto page = static_cast<uintptr_t>(page_size > 0 ? page_size : 4096);
    auto populate = [&](uint8_t* data, uint64_t bytes) {
#if defined(MADV_POPULATE_WRITE)
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
        (void)data;
        (void)bytes;
#endif
    };
    // Each chunk mapped afresh, as in a process's first load: freed chunks
    // would otherwise raise the allocator's mapping threshold and later
    // rounds reuse the pages of earlier ones.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const uint64_t total = uint64_t{kChunkFloats} * kChunks;
    for (auto _ : state) {
        std::vector<engine::SAudioBuffer*> chunks;
        engine::SAudioBuffer* chunk = nullptr;
        auto start = [&] {
            engine::CreateBuffer(nullptr, kChunk, &chunk);
            chunk->filled = 0;
            populate(chunk->data, kChunk);
        };
        for (uint64_t done = 0; done < total;) {
            if (chunk == nullptr) start();
            // The 16-bit samples of a delivery are half its floats' bytes.
            const uint32_t floats =
                static_cast<uint32_t>(std::min<uint64_t>(kDelivered, total - done));
            done += floats;
            const uint32_t n = packed ? floats / 2 : floats;
            if ((in_place || packed) &&
                kChunk - chunk->filled >= (packed ? kReadSize / 2 : kReadSize)) {
                std::memcpy(chunk->data + chunk->filled, decoded.data(), n);
                chunk->filled += n;
            } else {
                std::memcpy(read_buffer.data(), decoded.data(), n);
                benchmark::ClobberMemory();
                for (uint32_t from = 0; from < n;) {
                    if (chunk == nullptr) start();
                    const uint32_t take = std::min(n - from, kChunk - chunk->filled);
                    std::memcpy(chunk->data + chunk->filled, read_buffer.data() + from, take);
                    chunk->filled += take;
                    from += take;
                    if (chunk->filled == kChunk) chunks.push_back(chunk), chunk = nullptr;
                }
                continue;
            }
            if (chunk->filled == kChunk) chunks.push_back(chunk), chunk = nullptr;
        }
        if (chunk != nullptr) chunks.push_back(chunk);
        if (packed) {
            for (engine::SAudioBuffer* c : chunks) {
                engine::UnpackSamples16(unpacked.data(), reinterpret_cast<const int16_t*>(c->data),
                                        c->filled / 2);
                benchmark::ClobberMemory();
            }
        }
        benchmark::ClobberMemory();
        for (engine::SAudioBuffer* c : chunks) engine::ReleaseBuffer(c);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total));
}
BENCHMARK(BM_WholeLoadMinuteOfChunks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
