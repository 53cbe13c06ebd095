// What the tests of the dialogs over a library share: the toolkit's module
// (GfxModuleTest), the generated fixture library "lib" in a folder of the
// test's own, handed to the dialogs by the lists' host, the 480x800 test
// screen (the grid given back after), and the test's dialog host, made after
// them and deleted before them after one more frame. A test names its folder
// and dialog host, and puts its own hosts and dialogs in the hooks, which run
// where each test set and cleared them: its hosts right after the lists'
// host and cleared right before it, its dialogs registered last and taken
// back first.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/db.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixsql/sql.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"

namespace ovix::mp::testing {

template <class Host = ListDialogHost>
class TLibraryDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    // `folder`: the name of the test's folder (kestrov::testing::TempDir).
    explicit TLibraryDialogTest(const char* folder) : dir_(folder) {}

    void SetUp() override {
        GfxModuleTest::SetUp();
        database_ = std::make_unique<CFixtureDatabase>(dir_.File("lib"));
        ASSERT_TRUE(database_->IsOpen());
        lists_.db = &database_->Db();
        SetListsHost(&lists_);
        SetTestHosts(true);
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new Host();
        RegisterTestDialogs(true);
    }
    void TearDown() override {
        RegisterTestDialogs(false);
        host_->Frame();
        delete host_;
        AfterHostDeleted();
        util::ScreenGrid() = saved_;
        SetTestHosts(false);
        SetListsHost(nullptr);
        lists_.db = nullptr;
        database_.reset();
        GfxModuleTest::TearDown();
    }

    // The test's own hosts: set (true) or cleared (false).
    virtual void SetTestHosts(bool on) {}
    // The dialogs the test opens: registered (true) or taken back (false).
    virtual void RegisterTestDialogs(bool on) {}
    // What the dialogs left outside the library, put back.
    virtual void AfterHostDeleted() {}

    CDb& Db() { return database_->Db(); }
    void Sql(const std::string& statements) {
        ASSERT_TRUE(sql::Execute(database_->Db().GetConnection(), statements.c_str()))
            << statements;
    }
    // sqlite3's answer, rows joined by "\n".
    std::string Sqlite3(const std::string& statement) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunCapture(
            {"sqlite3", "-batch", "-noheader", CDb::DatabasePath(dir_.File("lib")), statement},
            out))
            << statement;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The lists' host the dialogs reach the library through.
    struct SLibraryLists final : public IListsHost {
        CDb* LibraryDatabase() override { return db; }
        CDb* db = nullptr;
    };

    kestrov::testing::TempDir dir_;
    std::unique_ptr<CFixtureDatabase> database_;
    SLibraryLists lists_;
    util::SScreenGrid saved_{};
    Host* host_ = nullptr;
};

}  // namespace ovix::mp::testing
