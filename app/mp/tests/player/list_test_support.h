// A player with its hosts installed over a copy of the small fixture library,
// for the tests of its play-list map, activation and resume: the library is
// read through the player's own hosts and asked from outside with sqlite3.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "player/core/event_bus.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/player_lock.h"
#include "playlists/play_list.h"
#include "scratch_folders.h"

namespace ovix::mp::testing {

class LibraryPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        UseScratchFolders(player_.StartValues(), dir_);
        InstallPlayerHosts(player_);
        MarkMainThread();
        const std::string fixture = SmallFixtureLibrary();
        ASSERT_FALSE(fixture.empty());
        std::filesystem::copy_file(CDb::DatabasePath(fixture), DbPath());
        PrepareLibrary();
        db_ = std::make_unique<CDb>();
        SetPlayerDatabase(db_.get());
        ASSERT_TRUE(db_->Open());
        ASSERT_FALSE(PlaceFixtureTopFolder(*db_, dir_.File("disk")).empty());
        player_.SubscribeOnBus("DEVENT_TYPE__PLIST_INACTIVE", &OnInactive);
    }
    void TearDown() override {
        // The lists leave while the library is still there to keep their progress.
        player_.ReleaseOpenListsExcept(nullptr);
        SetPlayerDatabase(nullptr);
        db_.reset();
        ClearMainThreadMark();
        UninstallPlayerHosts();
    }
    // Changes to the library file before it is opened.
    virtual void PrepareLibrary() {}

    std::string DbPath() const { return player_.StartValues().libraryFolder + "/kestrovpx.db"; }
    // Runs statements on the library file with the sqlite3 program.
    void Sql(const std::string& statements) {
        ASSERT_TRUE(kestrov::testing::Run({"sqlite3", DbPath(), statements})) << statements;
    }
    // The output of one query, without its last line end.
    std::string Ask(const std::string& query) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunCapture({"sqlite3", DbPath(), query}, out)) << query;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The track ids a query of one id column gives, sorted (sqlite3 prints
    // the library's ids signed; they read back as the same 64 bits).
    std::vector<uint64_t> AskIds(const std::string& query) {
        std::vector<uint64_t> ids;
        std::istringstream lines(Ask(query));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(std::stoull(line));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The track ids an open list holds, sorted; empty when it is not open.
    std::vector<uint64_t> Held(int32_t kind, uint64_t id) {
        std::vector<uint64_t> ids;
        CPlayList* list = player_.FindPlayList(kind, id);
        if (list == nullptr) return ids;
        PLPosition at;
        for (bool more = list->FirstPosition(at); more; more = list->NextPosition(at, at))
            if (PLEntry* entry = list->EntryAt(at)) ids.push_back(entry->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static void OnInactive(void* listener, const void* argument) {
        auto* self = static_cast<CPlayer*>(listener);
        (void)self;
        Inactive().push_back(static_cast<const SEventArg*>(argument)->value);
    }
    static std::vector<int64_t>& Inactive() {
        static std::vector<int64_t> keys;
        return keys;
    }

    kestrov::testing::TempDir dir_{"player-lists"};
    CPlayer player_;
    std::unique_ptr<CDb> db_;
};

}  // namespace ovix::mp::testing
