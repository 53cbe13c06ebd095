// The play list's hot paths beside what one would write instead: finding an
// entry by id through the index against a walk over the section, rebuilding
// the index, and a whole round of shuffle draws (each walks the pool) against
// std::shuffle over a vector of the entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "playlists/play_list.h"

namespace {

using namespace ovix::mp;

// One section of `count` entries with ids 1 to count, indexed.
void Fill(CPlayList& list, int64_t count) {
    PLGroup* top = list.GetTopGroup();
    for (int64_t i = 1; i <= count; ++i) {
        auto* entry = new PLEntry;
        entry->id = static_cast<uint64_t>(i);
        entry->duration = 1000;
        top->entries.push_back(entry);
    }
    list.RebuildIndex();
}

void BM_FindEntryPosIndex(benchmark::State& state) {
    CPlayList list;
    Fill(list, state.range(0));
    std::mt19937_64 rng(1);
    PLPosition at;
    for (auto _ : state) {
        const uint64_t id = rng() % static_cast<uint64_t>(state.range(0)) + 1;
        benchmark::DoNotOptimize(list.FindEntryPos(at, id));
    }
}
BENCHMARK(BM_FindEntryPosIndex)->Arg(100000);

void BM_FindEntryWalk(benchmark::State& state) {
    CPlayList list;
    Fill(list, state.range(0));
    const PLEntryList& entries = list.groups.front()->entries;
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        const uint64_t id = rng() % static_cast<uint64_t>(state.range(0)) + 1;
        benchmark::DoNotOptimize(std::find_if(entries.begin(), entries.end(),
                                              [id](const PLEntry* e) { return e->id == id; }));
    }
}
BENCHMARK(BM_FindEntryWalk)->Arg(100000);

void BM_RebuildIndex(benchmark::State& state) {
    CPlayList list;
    Fill(list, state.range(0));
    for (auto _ : state) list.RebuildIndex();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildIndex)->Arg(100000);

// Draws every entry of a fresh pool once.
void BM_ShuffleRound(benchmark::State& state) {
    CPlayList list;
    Fill(list, state.range(0));
    list.shuffle = 1;
    for (auto _ : state) {
        list.BuildShufflePool();
        while (list.NextShuffled(false) != nullptr) {
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShuffleRound)->Arg(1000)->Arg(10000);

void BM_StdShuffleRound(benchmark::State& state) {
    CPlayList list;
    Fill(list, state.range(0));
    const PLEntryList& entries = list.groups.front()->entries;
    std::mt19937 rng(1);
    for (auto _ : state) {
        std::vector<PLEntry*> order(entries.begin(), entries.end());
        std::shuffle(order.begin(), order.end(), rng);
        for (PLEntry* entry : order) benchmark::DoNotOptimize(entry);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdShuffleRound)->Arg(1000)->Arg(10000);

}  // namespace
