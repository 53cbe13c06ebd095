// The analysis worker in process, its job lists used from the test's thread
// while its own renders short tracks through the engine: jobs added, asked
// for, removed (waiting and running) and parked for the network as the
// worker takes them, the progress read meanwhile. Every job left runs and
// stores its gain (sqlite3 reads the rows), none removed does, and each
// stored result reached the host once. The thread sanitizer's build runs
// this to check the lists' and the progress' locking.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "../db/db_test_support.h"
#include "analysis/normalize.h"
#include "db/db.h"
#include "kestrov/testing.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// Results as the player gets them: on the worker's thread, read on the test's.
class CResultsHost final : public INormalizeHost {
public:
    std::optional<ovix::sfx::SEffectParams> FindEqPreset(int32_t) override { return {}; }
    bool ListEqPresetIds(std::set<uint32_t>&) override { return true; }
    void OnResult(uint64_t trackId, uint8_t kind, uint8_t, int32_t) override {
        std::lock_guard<std::mutex> guard(lock);
        results.push_back({trackId, kind});
    }
    std::vector<std::pair<uint64_t, uint8_t>> Results() {
        std::lock_guard<std::mutex> guard(lock);
        return results;
    }

private:
    std::mutex lock;
    std::vector<std::pair<uint64_t, uint8_t>> results;
};

class AnalysisWorker : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ProgramOnPath("sox") || !ProgramOnPath("sqlite3"))
            GTEST_SKIP() << "sox and sqlite3 are needed";
        ASSERT_TRUE(dir_.ok());
        dbHost_.MakeFolders(dir_.path());
        db::SetHost(&dbHost_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        ASSERT_EQ(engine_.InitializeBegin("worker", "_32", nullptr, nullptr, nullptr), 0u);
        engine_.system->SetBasePath(nullptr);
        started_ = true;
    }
    void TearDown() override {
        worker_.reset();
        if (started_) engine_.Shutdown();
        db_.reset();
        db::SetHost(nullptr);
    }
    static bool ProgramOnPath(const char* name) {
        return kt::Run({"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
    }
    // A quarter second of a sine at half scale, by sox.
    std::string Track(int n) {
        const std::string path = dir_.File("track" + std::to_string(n) + ".wav");
        EXPECT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                             "0.25", "sine", std::to_string(300 + 40 * n), "vol", "0.5"}));
        return path;
    }
    std::string Ask(const std::string& query) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"sqlite3", CDb::DatabasePath(dbHost_.library), query}, out));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    kt::TempDir dir_{"analysis-worker"};
    test_support::TestHost dbHost_;
    std::unique_ptr<CDb> db_;
    sfx::mini::System& engine_ = sfx::mini::System::Instance();
    bool started_ = false;
    CResultsHost host_;
    std::unique_ptr<CNormalize> worker_;
};

TEST_F(AnalysisWorker, TheJobListsHoldWhileTheWorkerTakesThem) {
    constexpr int kTracks = 8;
    std::vector<std::string> paths;
    for (int n = 0; n < kTracks; ++n) paths.push_back(Track(n));
    worker_ = std::make_unique<CNormalize>(*db_, host_);
    ASSERT_TRUE(worker_->Start(CNormalize::kModeGain));
    const analysis::SRegion whole{};
    for (int n = 0; n < kTracks; ++n)
        worker_->AddJob(100 + static_cast<uint64_t>(n), paths[static_cast<size_t>(n)], whole, -1,
                        true, true);
    // A job on a server waits for the network, which stays away (told so again
    // and again meanwhile, each telling going over the parked list).
    worker_->AddJob(200, "smb://server/music/away.flac", whole, -1, true, true);
    worker_->SetNetworkUsable(false);
    // A job added again while it is queued stays one job. (Added again
    // after it ran, it runs again: asked while the worker ran, the first
    // track, done by then on a busy machine, was reported twice.)
    worker_->AddJob(100, paths[0], whole, -1, true, true);
    // Added jobs wait for a wake, as the player gives one after adding.
    worker_->Wake();

    // While the worker runs: the lists read, the running job's progress
    // read, the odd tracks removed (the one running, when it is odd, among
    // them), a missing file added.
    std::unordered_set<uint64_t> removed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int turn = 0; std::chrono::steady_clock::now() < deadline; ++turn) {
        std::unordered_set<uint64_t> ids;
        worker_->CollectJobIds(ids);
        const CNormalize::SProgress progress = worker_->GetProgress();
        if (progress.trackId != 0 && progress.trackId % 2 == 1 && progress.trackId < 200 &&
            removed.insert(progress.trackId).second) {
            worker_->RemoveJob(progress.trackId);
        }
        if (turn == 3) {
            worker_->AddJob(300, dir_.File("missing.wav"), whole, -1, true, true);
            worker_->Wake();
        }
        if (turn % 7 == 0) worker_->SetNetworkUsable(false);
        if (ids.empty() || (ids.size() == 1 && ids.count(200) != 0 && !worker_->IsJobActive()))
            break;
        std::this_thread::yield();
    }
    // The odd ones the loop did not catch running go while they wait.
    for (int n = 1; n < kTracks; n += 2) {
        const uint64_t id = 100 + static_cast<uint64_t>(n);
        std::unordered_set<uint64_t> ids;
        worker_->CollectJobIds(ids);
        if (ids.count(id) != 0 && removed.insert(id).second) worker_->RemoveJob(id);
    }
    // Wait for the rest (bounded), then the parked job keeps its row.
    for (int i = 0; i < 6000; ++i) {
        std::unordered_set<uint64_t> ids;
        worker_->CollectJobIds(ids);
        if (!worker_->IsJobActive() && (ids.empty() || (ids.size() == 1 && ids.count(200) != 0)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker_.reset();

    // Each even track stored its gain, and so did each odd one that ended
    // before the loop reached it; no removed one did. The missing file and
    // the waiting server job stored nothing; the server job's row stays.
    for (int n = 0; n < kTracks; ++n) {
        const uint64_t id = 100 + static_cast<uint64_t>(n);
        const std::string stored =
            Ask("SELECT count(*) FROM plist_music_dsp WHERE guid = " + std::to_string(id));
        if (removed.count(id) != 0 && n % 2 == 1) {
            // Removed while it waited or ran: nothing, unless it had ended already.
            continue;
        }
        EXPECT_EQ(stored, "1") << "track " << id;
    }
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_dsp WHERE guid IN (200, 300)"), "0");
    EXPECT_EQ(Ask("SELECT guid FROM normalize_queue"), "200");
    // One result per stored row, for gains only, each track once.
    const auto results = host_.Results();
    std::unordered_set<uint64_t> reported;
    for (const auto& [id, kind] : results) {
        EXPECT_EQ(kind, 1) << id;
        EXPECT_TRUE(reported.insert(id).second) << "track " << id << " reported twice";
    }
    EXPECT_EQ(std::to_string(reported.size()), Ask("SELECT count(*) FROM plist_music_dsp"));
    for (uint64_t id : removed) {
        if (reported.count(id) != 0) continue;
        EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_dsp WHERE guid = " + std::to_string(id)),
                  "0")
            << "track " << id;
    }
}

}  // namespace
}  // namespace ovix::mp
