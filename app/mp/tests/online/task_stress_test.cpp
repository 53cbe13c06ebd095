// Threads post plain, delayed and replacing tasks, commits, clean-ups and
// jobs whose bodies throw while another thread stops and starts the
// processor. Whatever the interleaving: equal delays keep their order, a
// replaced task never runs, every commit and clean-up runs exactly once (at a
// stop at the latest), nothing runs twice, every transaction reference is
// dropped, and every job is reaped once. Run it under the thread sanitizer
// build as well (-DKESTROV_TSAN=ON).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "online/task_processor.h"
#include "task_test_support.h"

namespace ovix::mp {
namespace {

using tasktest::Library;
using tasktest::Mark;
using tasktest::Probe;
using tasktest::ProbeFn;
using tasktest::Recorder;

constexpr int kPosters = 4;
constexpr int kRounds = 150;
constexpr int kCycles = 25;

std::atomic<int> g_thrown{0};

void ThrowingJob(CTaskProcessor&, oxa::threads::task_args&) {
    ++g_thrown;
    throw std::runtime_error("job failed");
}

// The ids of one poster (id / 1000) in the order they ran are increasing.
bool PerPosterIncreasing(const std::vector<int32_t>& ran) {
    std::vector<int32_t> last(kPosters, -1);
    for (int32_t id : ran) {
        if (id % 1000 <= last[id / 1000]) return false;
        last[id / 1000] = id % 1000;
    }
    return true;
}

TEST(TaskProcessorStress, PostingWhileStoppingAndStarting) {
    Library db;
    CTaskProcessor p;
    Recorder plain, delayed, replaced, cleanups;
    std::atomic<int> jobs_started{0};
    ProbeFn start_job = [&](CTaskProcessor& proc) {
        if (proc.StartJob(&ThrowingJob, nullptr, "mp:task-news_feed", 6)) ++jobs_started;
    };

    std::atomic<bool> posting{true};
    std::thread controller([&] {
        for (int i = 0; i < kCycles || posting.load(); ++i) {
            p.Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + i % 5));
            p.Stop();
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t) {
        posters.emplace_back([&, t] {
            for (int k = 0; k < kRounds; ++k) {
                const int32_t id = t * 1000 + k;
                p.Post(Mark(kBgSetRating, plain, id));
                p.PostDelayed(Mark(kBgStoreDuration, delayed, id), 3);
                // Never due: each is replaced by the next or dropped at a stop.
                p.PostReplaceDelayed(Mark(kBgRecountPlaylists, replaced, id), 600000);
                if (k % 5 == 0) p.PostDelayed(Mark(kBgRemoveOrphans, cleanups, id), k % 3);
                if (k % 10 == 0) p.Post(db.CommitTask("t" + std::to_string(id), id));
                if (k % 25 == 0) p.Post(Probe(kBgNewsFeed, start_job));
                if (k % 7 == 0) std::this_thread::yield();
            }
        });
    }
    for (std::thread& t : posters) t.join();
    posting = false;
    controller.join();
    // The last word: what is still queued now is run or dropped by this stop.
    p.Stop();

    EXPECT_TRUE(replaced.Ran().empty());
    const std::vector<int32_t> plain_ran = plain.Ran(), delayed_ran = delayed.Ran();
    EXPECT_TRUE(PerPosterIncreasing(plain_ran));
    EXPECT_TRUE(PerPosterIncreasing(delayed_ran));
    EXPECT_LE(plain_ran.size(), static_cast<size_t>(kPosters * kRounds));

    // Every clean-up ran exactly once.
    std::vector<int32_t> ran = cleanups.Ran(), expected;
    std::sort(ran.begin(), ran.end());
    for (int t = 0; t < kPosters; ++t)
        for (int k = 0; k < kRounds; k += 5) expected.push_back(t * 1000 + k);
    EXPECT_EQ(ran, expected);

    // Every commit was written exactly once and let go of its transaction.
    const std::string rows = db.Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), kPosters * ((kRounds + 9) / 10));
    for (int t = 0; t < kPosters; ++t) {
        for (int k = 0; k < kRounds; k += 10) {
            const int32_t id = t * 1000 + k;
            const std::string name = "t" + std::to_string(id);
            EXPECT_NE(rows.find(name + "|" + std::to_string(id) + "\n"), std::string::npos) << name;
            EXPECT_TRUE(db.NameFree(name)) << name;
        }
    }

    // Every job that started ran its body (or was stopped in its start wait)
    // and is gone; after the stop nothing is queued and nothing runs.
    EXPECT_LE(g_thrown.load(), jobs_started.load());
    EXPECT_EQ(p.FindJob("mp:task-news_feed"), nullptr);
    EXPECT_TRUE(p.Queue().ready().empty());
    EXPECT_TRUE(p.Queue().delayed().empty());
    const size_t settled = plain.Ran().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(plain.Ran().size(), settled);
}

}  // namespace
}  // namespace ovix::mp
