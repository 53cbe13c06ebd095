// What the engine option and engine start tests share: an open library
// database the player reads its stored options from (rows written by the
// sqlite3 program), the platform features at their start values, and a
// player. The engine client is shut down after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../db/db_test_support.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::engine_testing {

class EngineTest : public test_support::DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        util::InitPlatformFeatures(0, 0);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        SetPlayerDatabase(db_.get());
        player_ = std::make_unique<CPlayer>();
    }
    void TearDown() override {
        player_.reset();
        sfx::mini::System::Instance().Shutdown();
        SetPlayerDatabase(nullptr);
        db_.reset();
        DbFolderTest::TearDown();
    }
    // Writes the "SETTING__MISC" row's data text as the sqlite3 program does.
    void StoreMisc(const std::string& data) {
        std::string quoted;
        for (char c : data) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        const std::string out = test_support::RunSqlite(
            dir_, DbPath(),
            "REPLACE INTO settings (name, version, data) VALUES ('SETTING__MISC', 1, '" + quoted +
                "');");
        ASSERT_EQ(out, "");
    }

    std::unique_ptr<CDb> db_;
    std::unique_ptr<CPlayer> player_;
};

}  // namespace ovix::mp::engine_testing
