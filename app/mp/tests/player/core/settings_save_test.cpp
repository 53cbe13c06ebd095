// Saving the changed settings rows against a real library database: the mask
// is cleared only by a save that committed, a failed COMMIT (a deferred
// foreign key) keeps the rows marked, a failed queued commit hands its rows
// back at the next frame, and at close the queued commits run, in queue
// order, before the direct write. sqlite3 reads the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "ovixsql/sql.h"
#include "player/core/event_bus.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"
#include "settings_db_fixture.h"

namespace ovix::mp {
namespace {

using settings::kAreaNone;

// What the test's settings area writes: one row of `probe` with this value;
// with `fail` also a row breaking a deferred foreign key, so that the COMMIT fails.
std::string g_value;
bool g_fail = false;

bool WriteProbe(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    sql::Query insert;
    insert.Set("INSERT INTO probe(v) VALUES(?)").Bind(g_value.c_str());
    const char* broken = "INSERT INTO uses VALUES(424242)";
    if (transaction != nullptr) {
        if (sql::ExecuteInTransaction(transaction, insert) != sql::result::ok) return false;
        if (g_fail) sql::ExecuteInTransaction(transaction, broken);
        return true;
    }
    if (!sql::ExecuteQuery(connection, insert, true)) return false;
    if (g_fail) sql::Execute(connection, broken, true);
    return true;
}

class SettingsSave : public settings_db_testing::SettingsDbTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        ASSERT_TRUE(sql::Execute(
            db_->GetConnection(),
            "CREATE TABLE probe(v TEXT); PRAGMA foreign_keys = ON;"
            "CREATE TABLE refs(id INTEGER PRIMARY KEY);"
            "CREATE TABLE uses(r INT REFERENCES refs(id) DEFERRABLE INITIALLY DEFERRED)"));
        settings::SSettingArea area;
        area.writer = &WriteProbe;
        saved_ = settings::InstallSettingArea(kAreaNone, area);
        online::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        SetPlayerDatabase(db_.get());
        g_fail = false;
    }
    void TearDown() override {
        SetPlayerDatabase(nullptr);
        settings_db_testing::EndGlobalServices();
        settings::InstallSettingArea(kAreaNone, saved_);
        CloseDb();
    }

    // The probe's values as sqlite3 reads them, one per line, in insertion order.
    std::string Probe() { return SqliteOutput("SELECT v FROM probe ORDER BY rowid;\n"); }

    // A queued type-6 commit of a "settings" transaction writing `value`.
    oxautil::EventObject* QueuedCommit(const char* name, const std::string& value, uint32_t areas) {
        auto t = sql::BeginNamedTransaction(db_->GetConnection(), name);
        EXPECT_TRUE(t);
        sql::Query insert;
        insert.Set("INSERT INTO probe(v) VALUES(?)").Bind(value.c_str());
        EXPECT_EQ(sql::ExecuteInTransaction(t.get(), insert), 0u);
        SCommitTask record;
        record.head.handler = &CTaskProcessor::OnCommitTransaction;
        record.transaction = t.detach();
        record.areas = areas;
        return NewTask(kBgCommitTransaction, record);
    }

    static constexpr uint32_t kProbeBit = 1u << kAreaNone;
    settings::SSettingArea saved_;
};

TEST_F(SettingsSave, MaskIsClearedOnlyWhenTheSaveCommitted) {
    CPlayer player;
    EXPECT_TRUE(player.SaveSettings(false)) << "an empty mask opens nothing";
    EXPECT_EQ(Probe(), "");

    // The processor does not run: the periodic save commits at once.
    const struct {
        bool now;
        bool fail;
        const char* value;
        uint32_t maskAfter;
        const char* rows;
    } cases[] = {
        {false, true, "a", kProbeBit, ""},
        {false, false, "b", 0, "b\n"},
        {true, true, "c", kProbeBit, "b\n"},
        {true, false, "d", 0, "b\nd\n"},
    };
    for (const auto& c : cases) {
        g_value = c.value;
        g_fail = c.fail;
        player.TakeDirtyAreas();
        player.MarkDirtyAreas(kProbeBit);
        EXPECT_EQ(player.SaveSettings(c.now), c.maskAfter == 0) << c.value;
        EXPECT_EQ(player.DirtyAreas(), c.maskAfter) << c.value;
        EXPECT_EQ(Probe(), c.rows) << c.value;
    }

    // While an earlier "settings" transaction is open no new one begins:
    // the rows stay marked.
    auto held = sql::BeginNamedTransaction(db_->GetConnection(), "settings");
    ASSERT_TRUE(held);
    g_fail = false;
    player.TakeDirtyAreas();
    player.MarkDirtyAreas(kProbeBit);
    EXPECT_FALSE(player.SaveSettings(false));
    EXPECT_EQ(player.DirtyAreas(), kProbeBit);
}

TEST_F(SettingsSave, LibraryIsReadyWithAnOpenDatabaseAndAPlayer) {
    EXPECT_FALSE(IsLibraryReady()) << "no player";
    {
        CPlayer player;
        EXPECT_TRUE(IsLibraryReady());
        SetPlayerDatabase(nullptr);
        EXPECT_FALSE(IsLibraryReady());
        SetPlayerDatabase(db_.get());
    }
    EXPECT_FALSE(IsLibraryReady());
}

TEST_F(SettingsSave, FailedQueuedCommitHandsItsRowsBackAtTheNextFrame) {
    CPlayer player;
    CTaskProcessor* processor = online::GetTaskProcessor();
    ASSERT_NE(processor, nullptr);
    ASSERT_TRUE(processor->Start());
    g_value = "queued";
    g_fail = true;
    player.TakeDirtyAreas();
    player.MarkDirtyAreas(kProbeBit);
    EXPECT_TRUE(player.SaveSettings(false));
    EXPECT_EQ(player.DirtyAreas(), 0u) << "handed to the processor";
    // The stop commits what is still queued; either way the commit has failed now.
    processor->Stop();
    EXPECT_EQ(Probe(), "");
    EXPECT_EQ(player.DirtyAreas(), 0u);
    player.OnFrame();
    EXPECT_EQ(player.DirtyAreas(), kProbeBit);
    EXPECT_EQ(processor->TakeFailedCommitAreas(), 0u);

    // The next save writes the rows again.
    g_fail = false;
    EXPECT_TRUE(player.SaveSettings(true));
    EXPECT_EQ(Probe(), "queued\n");
    EXPECT_EQ(player.DirtyAreas(), 0u);
}

TEST_F(SettingsSave, AtCloseQueuedCommitsRunInOrderBeforeTheDirectWrite) {
    CPlayer player;
    CTaskProcessor* processor = online::GetTaskProcessor();
    ASSERT_NE(processor, nullptr);
    // Not started: the commits wait in its queue. Only the "settings" one
    // belongs to the save; library work keeps its place.
    processor->Post(QueuedCommit("library", "library", 0));
    processor->Post(QueuedCommit("settings", "queued", 0x1));
    g_value = "direct";
    player.TakeDirtyAreas();
    player.MarkDirtyAreas(kProbeBit);
    EXPECT_TRUE(player.SaveSettings(true));
    EXPECT_EQ(Probe(), "queued\ndirect\n");
    EXPECT_EQ(player.DirtyAreas(), 0u);
    EXPECT_EQ(processor->TakeFailedCommitAreas(), 0u);
    // The library commit runs when the processor stops.
    processor->Stop();
    EXPECT_EQ(Probe(), "queued\ndirect\nlibrary\n");
}

}  // namespace
}  // namespace ovix::mp
