// The library, feature, notice and auto-connect rows on a real library
// database: every key set as its owner sets it, saved through the changed
// areas, read back by sqlite3 in its stored form and by a new load of the
// rows; rows written by sqlite3 for the edge cases; a notice answered stays
// answered after a restart, and a damaged library's notice is posted until
// it is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "ovixsql/sql.h"
#include "oxautil/eventobject.h"
#include "player/host/rows/settings_rows.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "settings_db_fixture.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp {
namespace {

// Each test follows the same path: options are set on a live player, the areas it marked dirty are
// written to the settings table, sqlite3 reads the stored text, and a second player loads it back.
// Players come and go in block scopes, because the rows work on the process's current player and
// the old one must be gone before the next takes its place. The fixture installs the rows on an
// open database and puts the area table back afterwards. Other tests skip the first half and plant
// rows by SQL.
constexpr uint32_t kOptBit = 0, kLibraryBit = 21, kAutoConnectBit = 24, kNoticeBit = 25;
// ANDed with a player's dirty areas, this keeps a save to the four rows under test, so an area
// marked for some other reason is not written.
constexpr uint32_t kRowsMask =
    (1u << kOptBit) | (1u << kLibraryBit) | (1u << kAutoConnectBit) | (1u << kNoticeBit);

// The base class owns the database; this one adds the installed rows and text helpers. Tests build
// their own players, so that a test can also run with none.
class LibraryRows : public settings_db_testing::SettingsDbTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        // Keep has to come before the install: Restore in TearDown puts back what was kept, and
        // that must be the areas without this fixture's rows.
        areas_.Keep();
        InstallPlayerSettingRows();
    }
    void TearDown() override {
        areas_.Restore();
        CloseDb();
    }

    std::string Sqlite(const std::string& sql) {
        // Drops the line ends sqlite3 prints, so results compare with plain literals. The empty
        // check comes first because back() on an empty string is undefined.
        std::string text = SqliteOutput(sql);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Gives "version data", such as "1 Clock:1;". An absent row gives an empty string, and so does
    // NULL data, since || with NULL is NULL in SQL. A row with empty data still gives "1 ".
    std::string Row(const char* name) {
        return Sqlite(std::string("SELECT version || ' ' || data FROM settings WHERE name = '") +
                      name + "';\n");
    }
    // ASSERT_TRUE returns from this helper only: a failed save marks the test failed, but the test
    // body goes on to its next line.
    void Save(uint32_t mask) {
        ASSERT_TRUE(settings::SaveSettingAreas(db_->GetConnection(), mask, nullptr));
    }
    // Fills the player that is alive at the call, so construct the player first.
    void Load() { settings::LoadSettings(db_->GetConnection()); }

    settings_db_testing::KeptSettingAreas areas_;
};

TEST_F(LibraryRows, AnAnsweredNoticeStaysAnsweredAfterARestart) {
    {
        CPlayer player;
        // Nothing marks the area by hand here. The row check below holds only if closing the
        // notice both clears its bit and marks the notice area dirty.
        player.OnNoticeClosed("HIRES_DAP", true);
        Save(player.DirtyAreas() & kRowsMask);
    }
    EXPECT_EQ(Row("SETTING__AI"), "1 HiResAudioDAP:1;");
    CPlayer player;
    Load();
    // Notice bits count as pending while set, so the stored HiResAudioDAP:1 clears 0x04 and leaves
    // 0xFFFFFFFB.
    EXPECT_EQ(0xFFFFFFFFu & ~0x04u, player.PendingNotices());
}

TEST_F(LibraryRows, ADamagedLibraryPostsItsNoticeUntilTheNoticeIsAnswered) {
    SetPlayerDatabase(db_.get());
    // Counts the named commands waiting in the player's queue. Collecting leaves them queued: the
    // command counted as 1 below is still there to be removed later.
    auto queued = [](CPlayer& player) {
        oxautil::EventQueue& queue = player.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list named;
        queue.collect(kTaskNamedCommand, named);
        return named.size();
    };
    CPlayer player;
    player.CheckDatabaseNotice();
    EXPECT_EQ(0u, queued(player)) << "no damage, no notice";
    // DamageMessage hands out a reference, so this assignment plants the damage in the database
    // object itself.
    db_->DamageMessage() = "database disk image is malformed";
    // While the interface is suspended the check posts nothing, yet it keeps the damage message,
    // so the same check posts the notice once the suspension ends.
    player.SetInterfaceSuspended(true);
    player.CheckDatabaseNotice();
    EXPECT_EQ(0u, queued(player));
    player.SetInterfaceSuspended(false);
    player.CheckDatabaseNotice();
    EXPECT_EQ(1u, queued(player));
    // Answering the notice empties the damage message, which is what stops the next check from
    // posting again. The command already queued is not touched by this.
    player.OnNoticeClosed("BAD_DB", true);
    EXPECT_TRUE(db_->DamageMessage().empty());
    // Taken off the queue unrun: without a screen the command waits.
    oxautil::EventObject* posted = nullptr;
    {
        oxautil::EventQueue& queue = player.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        // Removal hands the command over to the test, which releases it below. The lock ends with
        // this block, before the count further down takes the same mutex.
        posted = queue.remove(kTaskNamedCommand);
    }
    ASSERT_NE(nullptr, posted);
    ReleaseTask(posted);
    player.CheckDatabaseNotice();
    EXPECT_EQ(0u, queued(player)) << "an answered notice does not come again";
    // The pointer is cleared before TearDown closes the database it refers to.
    SetPlayerDatabase(nullptr);
}

// Without a player there is nothing to read the options from: every row
// that reads the player answers false and leaves its stored row as it was
// (the DSP rows do the same), so that the save keeps the areas marked
// instead of counting them as written.
TEST_F(LibraryRows, WithoutAPlayerNothingIsSavedAndTheSaveFails) {
    struct SRowCase {
        uint32_t bit;
        const char* row;
    };
    // Two areas share SETTING__GAIN, so both bits are tried on the same row.
    constexpr SRowCase kCases[] = {
        {kOptBit, "SETTING__OPT"},
        {kLibraryBit, "SETTING__MLIBRARY"},
        {kAutoConnectBit, "SETTING__OUTPUT_TO_AUTOCONNECT"},
        {kNoticeBit, "SETTING__AI"},
        {settings::kAreaGain, "SETTING__GAIN"},
        {settings::kAreaGainToo, "SETTING__GAIN"},
        {settings::kAreaWake, "SETTING__WAKE"},
        {settings::kAreaPlistBehaviour, "SETTING__PLISTBHVR"},
        {settings::kAreaPlist, "SETTING__PLIST"},
        {settings::kAreaPlistPos, "SETTING__PLIST_POS"},
        {settings::kAreaQueue, "SETTING__QUEUE"},
        {settings::kAreaMisc, "SETTING__MISC"},
        {settings::kAreaUi, "SETTING__UI"},
        {settings::kAreaUiDsp, "SETTING__UI_DSP"},
    };
    // The test means something only without a current player; one left alive by earlier code would
    // make the saves succeed.
    ASSERT_EQ(GetPlayer(), nullptr);
    // REPLACE lets the gain row be seeded twice without a key conflict. Version 7 with the text
    // "kept" matches no form the rows write in these tests, so any write would show.
    std::string seed;
    for (const SRowCase& c : kCases)
        seed += std::string("REPLACE INTO settings (name, version, data) VALUES ('") + c.row +
                "', 7, 'kept');\n";
    Sqlite(seed);
    for (const SRowCase& c : kCases) {
        SCOPED_TRACE(c.row);
        // One area is saved at a time, so each must report the failure by itself and none can hide
        // behind another.
        EXPECT_FALSE(settings::SaveSettingAreas(db_->GetConnection(), 1u << c.bit, nullptr));
        EXPECT_EQ(Row(c.row), "7 kept");
    }
}

TEST_F(LibraryRows, EveryKeySurvivesASaveAndANewLoad) {
    {
        CPlayer player;
        // Start values: library flags 4, all notices pending, no auto-connect id.
        EXPECT_EQ(player.LibraryFlags(), 0x4u);
        EXPECT_EQ(player.PendingNotices(), 0xFFFFFFFFu);
        // The set replaces the whole value: 0x4, on at the start, is left out and so DbAArt is
        // stored as 0. Each of the other keyed bits is turned on.
        player.SetLibraryFlags(0x1 | 0x20 | 0x40 | 0x100 | 0x2 | 0x8 | 0x10 | 0x80 | 0x400);
        // Bits 0x1 and 0x4 are the artist and title keys. The gap at 0x2 is stored as
        // TagNrmCapAlb:0, which would expose swapped bits.
        player.SetTagNormFlags(0x1 | 0x4);
        player.MutableSoundOptions().PreciseDur = true;
        player.MutableSettings().GuessMetadata = false;
        player.MutableSettings().NoMusicBackup = false;
        player.MutableSettings().OptClock = true;
        player.MutableSettings().OptSleepTimer = false;
        player.MutableSettings().OptNetwork = true;
        player.MutableSettings().OptMostPlayed = true;
        player.AcknowledgeNotices(0x1u | 0x20u);
        // Needs the full 64-bit range, so an id cut to 32 bits on its way through the text would
        // show.
        player.NoteAutoConnectId(-9000000000000000000);
        player.NoteAutoConnectId(7);
        for (const uint32_t bit : {kOptBit, kLibraryBit, kAutoConnectBit, kNoticeBit})
            player.SetDirtyFlag(bit);
        Save(player.DirtyAreas() & kRowsMask);
    }
    // One row gathers values from three places: the library flags, the tag flags, and single
    // options such as PreciseDur and GuessMetadata.
    EXPECT_EQ(Row("SETTING__MLIBRARY"),
              "1 DbNoTagWAV:1;DbNoMetaMOD:1;DbNoMetaDISC:1;DbNoPrefix:1;DbNomedia:1;DbAArt:0;"
              "DbAFolder:1;DbAPerformer:1;DbArtTag:1;TagNrmCapArt:1;TagNrmCapAlb:0;"
              "TagNrmCapTit:1;PreciseDur:1;GuessMetadata:0;NoMusicBackup:0;");
    EXPECT_EQ(Row("SETTING__OPT"),
              "1 Clock:1;SleepTimer:0;WakeTimer:1;Playlist:1;Queue:1;Network:1;"
              "RecentlyAdded:1;RecentlyPlayed:0;MostPlayed:1;");
    EXPECT_EQ(Row("SETTING__AI"), "1 HiResAudio:1;PrivacyPolicy:1;");
    EXPECT_EQ(Row("SETTING__OUTPUT_TO_AUTOCONNECT"), "1 -9000000000000000000;7;");

    CPlayer player;
    Load();
    // Bit 0x400 has no key: a new player keeps its own (clear).
    EXPECT_EQ(player.LibraryFlags(), 0x1u | 0x20 | 0x40 | 0x100 | 0x2 | 0x8 | 0x10 | 0x80);
    EXPECT_EQ(player.TagNormFlags(), 0x5u);
    EXPECT_TRUE(player.SoundOptions().PreciseDur);
    EXPECT_FALSE(player.Settings().GuessMetadata);
    EXPECT_FALSE(player.Settings().NoMusicBackup);
    EXPECT_TRUE(player.Settings().OptClock);
    EXPECT_FALSE(player.Settings().OptSleepTimer);
    EXPECT_TRUE(player.Settings().OptNetwork);
    EXPECT_TRUE(player.Settings().OptMostPlayed);
    // Bits 0x1 and 0x20 were acknowledged, so 0xFFFFFFDE is still pending.
    EXPECT_EQ(player.PendingNotices(), ~(0x1u | 0x20u));
    EXPECT_EQ(player.AutoConnectIds(), (std::vector<int64_t>{-9000000000000000000, 7}));

    // Saved again unchanged, each row is byte-identical.
    const std::string before = Sqlite("SELECT name, version, data FROM settings ORDER BY name;\n");
    // The mask is given outright, so the four rows are written even if the load marked none of
    // them.
    Save(kRowsMask);
    EXPECT_EQ(Sqlite("SELECT name, version, data FROM settings ORDER BY name;\n"), before);
}

TEST_F(LibraryRows, EdgeCasesOfRowsWrittenBySqlite) {
    // The SQL plants the rows; the other fields are what a new player must hold after the load.
    // noticeMask lists the notices still pending, not those answered.
    struct SCase {
        const char* what;
        const char* sql;
        uint32_t libraryFlags;
        bool clock;
        uint32_t noticeMask;
        std::vector<int64_t> ids;
    };
    const uint32_t all = 0xFFFFFFFF;
    // Start flags are 0x4 plus the 0x200 set before the load. In the first case DbAArt:0 clears
    // 0x4 and DbArtTag:1 adds 0x80, giving 0x280. In the auto-connect case the empty piece reads
    // as id 0, while the second 12 and the x add nothing.
    const SCase cases[] = {
        {"art keys: DbAArt off, DbArtTag on, other keys as written",
         "INSERT INTO settings VALUES('SETTING__MLIBRARY', 1, 'DbAArt:0;DbArtTag:1;Other:1;');",
         0x80 | 0x200,
         false,
         all,
         {}},
        {"a library row of version 2 is ignored",
         "INSERT INTO settings VALUES('SETTING__MLIBRARY', 2, 'DbAArt:0;DbNoTagWAV:1;');",
         0x4 | 0x200,
         false,
         all,
         {}},
        {"a feature row of version 2 changes nothing",
         "INSERT INTO settings VALUES('SETTING__OPT', 2, 'Clock:1;');",
         0x4 | 0x200,
         false,
         all,
         {}},
        {"feature row of version 1",
         "INSERT INTO settings VALUES('SETTING__OPT', 1, 'Clock:1;');",
         0x4 | 0x200,
         true,
         all,
         {}},
        {"News and PrivacyPolicy acknowledged",
         "INSERT INTO settings VALUES('SETTING__AI', 1, 'News:1;PrivacyPolicy:1;');",
         0x4 | 0x200,
         false,
         ~0x30u,
         {}},
        {"a notice that does not read true stays pending",
         "INSERT INTO settings VALUES('SETTING__AI', 1, 'HiResAudio:0;HiResAudioUSB:x;"
         "HiResAudioDAP:1;');",
         0x4 | 0x200,
         false,
         ~0x4u,
         {}},
        {"an empty notice row leaves every notice pending",
         "INSERT INTO settings VALUES('SETTING__AI', 1, '');",
         0x4 | 0x200,
         false,
         all,
         {}},
        {"auto-connect pieces 12, empty, -3, 12, x",
         "INSERT INTO settings VALUES('SETTING__OUTPUT_TO_AUTOCONNECT', 1, '12;;-3;12;x');",
         0x4 | 0x200,
         false,
         all,
         {12, 0, -3}},
        {"NULL data changes nothing",
         "INSERT INTO settings VALUES('SETTING__OUTPUT_TO_AUTOCONNECT', 1, NULL);"
         "INSERT INTO settings VALUES('SETTING__AI', 1, NULL);"
         "INSERT INTO settings VALUES('SETTING__MLIBRARY', 1, NULL);",
         0x4 | 0x200,
         false,
         all,
         {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is emptied first, so each case sees its own rows and not those of the case
        // before.
        Sqlite(std::string("DELETE FROM settings;\n") + c.sql + "\n");
        CPlayer player;
        // Setting it before the load shows that the load changes keyed bits one by one and does
        // not overwrite the whole value.
        player.SetLibraryFlag(0x200, true);  // a bit without a key
        Load();
        EXPECT_EQ(player.LibraryFlags(), c.libraryFlags);
        EXPECT_EQ(player.Settings().OptClock, c.clock);
        EXPECT_EQ(player.PendingNotices(), c.noticeMask);
        EXPECT_EQ(player.AutoConnectIds(), c.ids);
    }
}

// With the control point's front in place the row fills its auto-connect set
// (the renderers the output switches to when found), the properties switch
// and the set-up's clearing change the set and the player's copy together,
// and the row saves the set.
TEST_F(LibraryRows, TheAutoConnectRowFillsTheControlPointsSet) {
    // The hooks must be installed first, because the control point is created through them.
    upnp::InstallNetServiceHooks();
    util::GetNetServiceHooks().create_upnp();
    CUPnP* upnp = upnp::GetUPnP();
    ASSERT_NE(upnp, nullptr);
    Sqlite("INSERT INTO settings VALUES('SETTING__OUTPUT_TO_AUTOCONNECT', 1, '-5;12;');\n");
    {
        CPlayer player;
        Load();
        // The row and the player hold signed ids, the control point unsigned ones. The cast keeps
        // the bits, so -5 is looked up as 2^64 - 5.
        EXPECT_TRUE(upnp->IsAutoConnect(static_cast<uint64_t>(int64_t{-5})));
        EXPECT_TRUE(upnp->IsAutoConnect(12));
        EXPECT_EQ(player.AutoConnectIds(), (std::vector<int64_t>{-5, 12}));
        // Starting from {-5, 12}, this removes 12, the next call adds 99, and id 0 is refused,
        // which leaves {-5, 99} on both sides.
        SetAutoConnectDevice(12, false);
        SetAutoConnectDevice(99, true);
        SetAutoConnectDevice(0, true);  // no device
        EXPECT_FALSE(upnp->IsAutoConnect(12));
        EXPECT_TRUE(upnp->IsAutoConnect(99));
        EXPECT_FALSE(upnp->IsAutoConnect(0));
        EXPECT_EQ(player.AutoConnectIds(), (std::vector<int64_t>{-5, 99}));
        Save(1u << settings::kAreaOutputToAutoconnect);
        const std::string row = Row("SETTING__OUTPUT_TO_AUTOCONNECT");
        // The set's own order: either id first.
        EXPECT_TRUE(row == "1 -5;99;" || row == "1 99;-5;") << row;
        ClearAutoConnectDevices();
        EXPECT_FALSE(upnp->HasAutoConnect());
        EXPECT_TRUE(player.AutoConnectIds().empty());
        Save(1u << settings::kAreaOutputToAutoconnect);
        // An empty set still writes the row, with empty data, so the next load finds no ids
        // instead of the old ones.
        EXPECT_EQ(Row("SETTING__OUTPUT_TO_AUTOCONNECT"), "1 ");
    }
    // Stops the control point only after the player's scope has ended.
    util::RunUpnpStop();
}

TEST_F(LibraryRows, AnAcknowledgedNoticeIsWrittenBesideTheStoredOnes) {
    Sqlite("INSERT INTO settings VALUES('SETTING__AI', 1, 'News:1;PrivacyPolicy:1;');\n");
    CPlayer player;
    // The load has to come before the acknowledgement. The row is rewritten whole from the pending
    // mask, so without it News and PrivacyPolicy would be lost from the stored text.
    Load();
    // The notice handling acknowledges "HIRES": its bit goes, the row is marked.
    player.AcknowledgeNotices(0x1u);
    player.SetDirtyFlag(kNoticeBit);
    Save(player.DirtyAreas() & (1u << kNoticeBit));
    // Keys come out in the row's own order, not in the order of acknowledgement: the newly
    // answered HiResAudio stands first.
    EXPECT_EQ(Row("SETTING__AI"), "1 HiResAudio:1;News:1;PrivacyPolicy:1;");
}

}  // namespace
}  // namespace ovix::mp
