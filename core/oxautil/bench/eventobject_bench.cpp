// Posting and draining through the event queue beside a mutex-guarded std::deque of owned
// records, which is what a caller would otherwise write.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <mutex>

#include "oxautil/eventobject.h"

namespace {

// Items per iteration in both post-and-drain benchmarks, so 1000 iterations report 64000 items.
constexpr int kBatch = 64;

void BM_EventQueuePostDrain(benchmark::State& state) {
    oxautil::EventQueue q;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // Allocated before locking, so the mutex covers only the list operation; delay stays
            // 0, which makes add() put the event in the ready list.
            auto* e = new oxautil::EventObject(1, 0);
            oxa::threads::unique_lock g(q.mutex());
            q.add(e);
        }
        for (;;) {
            // Declared outside the locked scope so that the delete runs after the mutex is
            // released.
            oxautil::EventObject* e;
            {
                oxa::threads::unique_lock g(q.mutex());
                e = q.pop_ready();
            }
            if (e == nullptr) break;
            delete e;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct Record {
    std::uint32_t type;
    std::uint32_t delay;
    void* data;
};

void BM_DequePostDrain(benchmark::State& state) {
    std::mutex m;
    std::deque<std::unique_ptr<Record>> q;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            auto r = std::make_unique<Record>(Record{1, 0, nullptr});
            std::lock_guard<std::mutex> g(m);
            q.push_back(std::move(r));
        }
        for (;;) {
            // Outlives the guard below, so the record is freed unlocked, as in the event queue
            // loop.
            std::unique_ptr<Record> r;
            {
                std::lock_guard<std::mutex> g(m);
                if (q.empty()) break;
                r = std::move(q.front());
                q.pop_front();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Keeping one event per type: replace against a queue that holds 32 other types.
void BM_EventQueueReplace(benchmark::State& state) {
    oxautil::EventQueue q;
    // Types 100 to 131 never match type 7, so replace leaves all 32 queued.
    for (std::uint32_t t = 0; t < 32; ++t) q.add(new oxautil::EventObject(100 + t, 0));
    for (auto _ : state) {
        oxautil::EventObject* old;
        {
            oxa::threads::unique_lock g(q.mutex());
            // The first pass returns null, which delete accepts; each later pass returns the
            // previous pass's event, keeping the queue at 33.
            old = q.replace(new oxautil::EventObject(7, 0));
        }
        delete old;
    }
    // The queue's destructor frees nothing, so the remaining events are released here; all have
    // delay 0, so pop_ready reaches them.
    oxa::threads::unique_lock g(q.mutex());
    while (oxautil::EventObject* e = q.pop_ready()) delete e;
}

BENCHMARK(BM_EventQueuePostDrain);
BENCHMARK(BM_DequePostDrain);
BENCHMARK(BM_EventQueueReplace);

}  // namespace
