// The player's whole GUI built headless (as HeadlessGuiTest builds it) over
// a copy of the small fixture library: the build's own pictures, folders of
// the test's own, the player's hosts installed, the library open as the
// player's database, and the main screen built at 480x800.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/db.h"
#include "headless_gui_fixture.h"
#include "library_fixture.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/player_lock.h"

namespace ovix::mp::testing {

class LibraryGuiTest : public HeadlessGuiTest {
protected:
    explicit LibraryGuiTest(const char* name) : HeadlessGuiTest(name) {}

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SStartValues& v = player->StartValues();
        // The program's own pictures: the rows' icons and counter icons.
        v.resourcesFolder = KESTROVPX_BUILT_DIR;
        v.dataFolder = dir.File("data");
        v.libraryFolder = dir.File("library");
        v.mediaFolder = KESTROV_MEDIA_DIR;
        v.tempFolder = dir.File("tmp");
        for (const std::string& folder : {v.dataFolder, v.libraryFolder, v.tempFolder})
            std::filesystem::create_directories(folder);
        v.startLocale = "en_US";
        InstallPlayerHosts(*player);
        MarkMainThread();
        const std::string fixture = SmallFixtureLibrary();
        ASSERT_FALSE(fixture.empty());
        std::filesystem::copy_file(CDb::DatabasePath(fixture), DbPath());
        PrepareLibrary();
        db_ = std::make_unique<CDb>();
        SetPlayerDatabase(db_.get());
        ASSERT_TRUE(db_->Open());
        ASSERT_FALSE(PlaceFixtureTopFolder(*db_, dir.File("disk")).empty());
        LibraryOpened();
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    }
    void TearDown() override {
        if (player != nullptr) {
            ui::ReleaseGui(false);
            player->ReleaseOpenListsExcept(nullptr);
        }
        SetPlayerDatabase(nullptr);
        db_.reset();
        ClearMainThreadMark();
        UninstallPlayerHosts();
        HeadlessGuiTest::TearDown();
    }

    // Changes to the library file before it is opened.
    virtual void PrepareLibrary() {}
    // What a test does with the open library before the screen is built.
    virtual void LibraryOpened() {}

    std::string DbPath() const { return player->StartValues().libraryFolder + "/kestrovpx.db"; }

    std::unique_ptr<CDb> db_;
};

}  // namespace ovix::mp::testing
