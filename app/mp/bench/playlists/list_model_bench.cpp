// The play list's hot paths beside what one would write instead: finding an
// entry by id through the index against a walk over the section, rebuilding
// the index, a whole round of shuffle draws (each walks the pool) against
// std::shuffle over a vector of the entries, and a library's every song
// queued one by one against copies kept in a plain list with their folders
// in a hash set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <unordered_set>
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

// A library's songs as its songs list holds them: `count` entries, five to a
// folder group, so a library of 80,000 songs has 16,000 folders.
void FillInFolders(CPlayList& list, int64_t count) {
    PLGroup* top = list.GetTopGroup();
    PLGroup* folder = nullptr;
    for (int64_t i = 0; i < count; ++i) {
        if (i % 5 == 0) {
            folder = new PLGroup(i / 5 + 1, "/music/folder " + std::to_string(i / 5));
            list.RegisterGroup(folder);
            folder->release();
        }
        auto* entry = new PLEntry;
        entry->id = static_cast<uint64_t>(i + 1);
        entry->duration = 1000;
        entry->group = folder;
        entry->path = "song.flac";
        top->entries.push_back(entry);
    }
    list.RebuildIndex();
}

// Every song into an empty queue, each copied and added where the queue's
// random-insert option picks (off: at the end), then indexed, as the songs
// list's "+ Queue" does.
void BM_QueueEverySong(benchmark::State& state) {
    CPlayList songs;
    FillInFolders(songs, state.range(0));
    for (auto _ : state) {
        CPlayList queue;
        for (PLEntry* entry : songs.groups.front()->entries) queue.AddEntryRandom(entry, true);
        queue.RebuildIndex();
        benchmark::DoNotOptimize(queue.folderGroups.size());
        state.PauseTiming();
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueueEverySong)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// What the job needs at the least: each entry copied into a plain list and
// its folder held once, found in a hash set.
void BM_QueueEverySongPlainList(benchmark::State& state) {
    CPlayList songs;
    FillInFolders(songs, state.range(0));
    for (auto _ : state) {
        std::list<PLEntry*> copies;
        std::unordered_set<PLGroup*> held;
        for (const PLEntry* entry : songs.groups.front()->entries) {
            auto* copy = new PLEntry;
            copy->id = entry->id;
            copy->duration = entry->duration;
            copy->group = entry->group;
            copy->path = entry->path;
            copies.push_back(copy);
            if (held.insert(entry->group).second) entry->group->add_ref();
        }
        benchmark::DoNotOptimize(held.size());
        state.PauseTiming();
        for (PLEntry* copy : copies) copy->release();
        for (PLGroup* group : held) group->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueueEverySongPlainList)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
