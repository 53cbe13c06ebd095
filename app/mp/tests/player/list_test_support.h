// A player with its hosts installed over a copy of the small fixture library,
// for the tests of its play-list map, activation and resume: the library is
// read through the player's own hosts and asked from outside with sqlite3.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "player/core/event_bus.h"
#include "player/core/player_lock.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "scratch_folders.h"

namespace ovix::mp::testing {

class LibraryPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        UseScratchFolders(player_.startValues, dir_);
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

    std::string DbPath() const { return player_.startValues.libraryFolder + "/kestrovpx.db"; }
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
