// The player's hosts of the areas below it, answered from a constructed
// player, and the start-up pass's settings load on a real database whose
// rows the sqlite3 program wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/data_fixes.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/localization.h"
#include "db/schema.h"
#include "fs/install.h"
#include "fs/mount_table.h"
#include "kestrov/testing.h"
#include "player/core/event_bus.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/player_hosts.h"
#include "playlists/lists_host.h"
#include "scratch_folders.h"
#include "settings/settings_host.h"

namespace ovix::mp {
namespace {

constexpr uint32_t kMiscBit = 1u << 20;

// What the platform's rating callback was handed.
std::vector<std::string> g_ratings;
intptr_t RecordRating(int64_t track, const char* path, int32_t rating) {
    g_ratings.push_back(std::to_string(track) + " " + path + " " + std::to_string(rating));
    return 0;
}

// Installs the hosts for one test and takes them away again.
class HostedPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        mp::testing::UseScratchFolders(player.StartValues(), dir);
        InstallPlayerHosts(player);
    }
    void TearDown() override {
        SetPlayerDatabase(nullptr);
        UninstallPlayerHosts();
    }

    kestrov::testing::TempDir dir{"player-hosts"};
    CPlayer player;
};

TEST_F(HostedPlayer, HostsAnswerFromThePlayer) {
    ILocalizationHost* strings = db::Host().GetLocalizationHost();
    ASSERT_NE(strings, nullptr);
    const std::string library = player.StartValues().libraryFolder;
    const struct {
        const char* what;
        std::function<std::string()> answer;
        std::string expected;
    } cases[] = {
        {"library folder", [] { return db::Host().GetLibraryFolder(); }, library},
        {"temporary folder", [] { return db::Host().GetTempFolder(); },
         dir.File("caches") + "/tmp"},
        {"device identity", [] { return db::Host().GetDeviceIdentity(); },
         player.StartValues().deviceId},
        {"media folder", [&] { return strings->GetFolders().media; }, KESTROV_MEDIA_DIR},
        {"data folder", [&] { return strings->GetFolders().data; }, dir.File("data")},
        {"start locale", [&] { return strings->GetFolders().start_locale; }, "en_US"},
        // The library folder's default is the product-data folder.
        {"library reset", [] { return db::Host().ResetLibraryFolder(); }, dir.File("data")},
        {"library after reset", [this] { return player.StartValues().libraryFolder; },
         dir.File("data")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer(), c.expected) << c.what;

    db::Host().MarkNewDatabase();
    EXPECT_TRUE(player.IsNewDatabase());
    strings->MarkMiscSettingsChanged();
    EXPECT_EQ(player.DirtyAreas(), kMiscBit);

    settings::ISettingsHost& store = settings::Host();
    EXPECT_TRUE(store.HasPlayer());
    store.SetDirtyFlag(3);
    EXPECT_EQ(player.DirtyAreas(), kMiscBit | 1u << 3);
    store.SetSavedListRef("6:5");
    store.SetSavedListPos("12;34");
    EXPECT_EQ(player.SavedListRef(), "6:5");
    EXPECT_EQ(player.SavedListPos(), "12;34");

    // Without a database no setting is found, but the read was served.
    std::string value = "untouched";
    EXPECT_FALSE(strings->GetMiscSettingValue("Locale", value));
    bool found = true;
    EXPECT_EQ(db::DataFixServices().GetSettingValue("SETTING__MISC", "Locale", value, found),
              db::EServed::kServed);
    EXPECT_FALSE(found);
    // Services that need the library wait for it.
    EXPECT_EQ(db::DataFixServices().ClearAllExtPlaylistData(), db::EServed::kNotAvailable);
    EXPECT_EQ(db::DataFixServices().SetMiscValue("k", "v"), db::EServed::kNotAvailable);
    std::string path;
    EXPECT_EQ(db::DataFixServices().GetTrackFilePath(5, path, found), db::EServed::kNotAvailable);

    UninstallPlayerHosts();
    EXPECT_EQ(db::Host().GetLibraryFolder(), "");
    EXPECT_EQ(db::Host().GetLocalizationHost(), nullptr);
    EXPECT_FALSE(settings::Host().HasPlayer());
    EXPECT_EQ(db::DataFixServices().GetSettingValue("SETTING__MISC", "Locale", value, found),
              db::EServed::kNotAvailable);
    UninstallPlayerHosts();  // twice is harmless
}

TEST_F(HostedPlayer, StartupPassLoadsTheSettingsRowsOfARealDatabase) {
    const std::string path = player.StartValues().libraryFolder + "/kestrovpx.db";
    {
        // A new database: the open marks it, the pass marks the
        // miscellaneous row for its first save and answers success although
        // the table has no rows to load.
        CDb db;
        SetPlayerDatabase(&db);
        EXPECT_FALSE(IsLibraryReady());
        ASSERT_TRUE(db.Open());
        EXPECT_TRUE(IsLibraryReady());
        EXPECT_TRUE(player.IsNewDatabase());
        EXPECT_TRUE(player.RunStartupPass(false, false));
        EXPECT_EQ(player.DirtyAreas() & kMiscBit, kMiscBit);
        EXPECT_EQ(player.SavedListRef(), "");
        SetPlayerDatabase(nullptr);
        EXPECT_FALSE(IsLibraryReady());
        db.Close();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(kestrov::testing::Run(
        {"sqlite3", path,
         "REPLACE INTO settings (name, version, data) VALUES ('SETTING__PLIST', 1, '6:5'),"
         " ('SETTING__PLIST_POS', 1, '12;34'), ('SETTING__MISC', 2, 'Locale:en_US');"}));

    player.SetNewDatabase(false);
    player.TakeDirtyAreas();
    // Without a database a track has no library rating.
    EXPECT_EQ(FindLibraryEntry(5), 0);
    CDb db;
    SetPlayerDatabase(&db);
    ASSERT_TRUE(db.Open());
    // Written after the open, which purges the ratings of an empty library.
    ASSERT_TRUE(kestrov::testing::Run(
        {"sqlite3", path, "INSERT INTO rating_music (guid, user) VALUES (5, 4);"}));
    db.ReloadRatings();
    EXPECT_EQ(FindLibraryEntry(5), 4);
    EXPECT_EQ(FindLibraryEntry(6), 0);
    EXPECT_FALSE(player.IsNewDatabase());
    EXPECT_TRUE(player.RunStartupPass(false, false));
    EXPECT_EQ(player.SavedListRef(), "6:5");
    EXPECT_EQ(player.SavedListPos(), "12;34");
    EXPECT_EQ(player.DirtyAreas() & kMiscBit, 0u);

    // The hosts read the rows through the database object.
    std::string locale;
    EXPECT_TRUE(db::Host().GetLocalizationHost()->GetMiscSettingValue("Locale", locale));
    EXPECT_EQ(locale, "en_US");
    bool found = false;
    std::string list;
    EXPECT_EQ(db::DataFixServices().GetSettingValue("SETTING__MISC", "Locale", list, found),
              db::EServed::kServed);
    EXPECT_TRUE(found);

    // The interface form saves a new database's rows once and forgets the mark.
    player.SetNewDatabase(true);
    EXPECT_TRUE(player.RunStartupPass(true, false));
    EXPECT_FALSE(player.IsNewDatabase());
    SetPlayerDatabase(nullptr);
    db.Close();
}

TEST_F(HostedPlayer, ListsHostShowsRightToLeftNamesInDisplayOrder) {
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
    WString text;
    text.assign(reinterpret_cast<const unsigned short*>(hebrew.data()), hebrew.size());
    ListsHost().ReorderToVisual(text);
    const std::u16string shown(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
    EXPECT_EQ(shown, std::u16string(hebrew.rbegin(), hebrew.rend()));

    // No database yet: no item names.
    WString name;
    EXPECT_FALSE(ListsHost().GetCategoryItemName(5, 1, name));
    EXPECT_TRUE(name.empty());
}

// An old library's ratings go out to the platform once, with the tracks'
// files: the data fix-ups find the paths through the player and end by
// storing the library's integrity version (rows written by sqlite3).
TEST_F(HostedPlayer, DataFixUpsHandAnOldLibrarysRatingsToThePlatform) {
    const std::string file = player.StartValues().libraryFolder + "/kestrovpx.db";
    CDb db;
    SetPlayerDatabase(&db);
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(kestrov::testing::Run(
        {"sqlite3", file,
         "INSERT INTO plist_directory (guid, path) VALUES (7, '/music/a');"
         "INSERT INTO plist_music_details (guid, loc, filename) VALUES (5, 7, 'x.flac');"
         "INSERT INTO rating_music (guid, user) VALUES (5, 4), (9, 2);"
         "REPLACE INTO settings (name, version, data) VALUES ('SETTING__INTEGRITY', 1, '');"}));
    std::string path;
    bool found = false;
    EXPECT_EQ(db::DataFixServices().GetTrackFilePath(5, path, found), db::EServed::kServed);
    EXPECT_TRUE(found);
    EXPECT_EQ(path, "/music/a/x.flac");
    EXPECT_EQ(db::DataFixServices().GetTrackFilePath(9, path, found), db::EServed::kServed);
    EXPECT_FALSE(found);

    g_ratings.clear();
    APP_SetPlatformCallback(kCallbackRatingChanged,
                            reinterpret_cast<PlatformCallback>(&RecordRating));
    db::ApplyDataFixes(db.GetConnection(), db::DataFixServices());
    APP_SetPlatformCallback(kCallbackRatingChanged, nullptr);
    // Track 9 has no file in the library: nothing to tell.
    EXPECT_EQ(g_ratings, std::vector<std::string>{"5 /music/a/x.flac 4"});
    ASSERT_TRUE(kestrov::testing::Run(
        {"sqlite3", file, "SELECT version FROM settings WHERE name = 'SETTING__INTEGRITY';"},
        dir.File("version.txt")));
    const kestrov::testing::Bytes version = kestrov::testing::ReadFile(dir.File("version.txt"));
    EXPECT_EQ(std::string(version.begin(), version.end()),
              std::to_string(db::kIntegrityVersion) + "\n");
    SetPlayerDatabase(nullptr);
    db.Close();
}

// The mounts the tests below make: no list, no live slot, no table after.
void ForgetMountsForTest() {
    fs::ExternalStorageFolders().clear();
    fs::CMountTable::Remap();
    fs::SetMountTable(nullptr);
}

TEST_F(HostedPlayer, AMountCommitRebuildsTheSourceRoots) {
    ForgetMountsForTest();
    player.SetStorageRootsText("/x;/a;/x/");
    fs::ExternalStorageFolders() = {"/media/card", ""};
    fs::CMountTable table;
    table.folders[2] = "/media/card";
    table.Commit();

    // The commit's assignment honours the binding it saved; the rebuild that
    // follows sorts the roots and drops the empty entry.
    EXPECT_EQ(fs::LiveMountFolder(2), "/media/card");
    EXPECT_EQ(fs::ExternalStorageFolders(), std::vector<std::string>{"usd2://"});
    EXPECT_EQ(player.StorageRoots(), (std::vector<std::string>{"/a", "/x"}));
    EXPECT_EQ(player.StorageRootsJoined(), "/a;/x");
    EXPECT_TRUE(std::filesystem::exists(dir.File("data") + "/mounts.xml"));
    ForgetMountsForTest();
}

TEST_F(HostedPlayer, ExternalStorageTextIsSplitMountedAndItsRootsRebuilt) {
    ForgetMountsForTest();
    const struct {
        const char* text;
        std::vector<std::string> list;  // the external-storage folder list after
        std::vector<std::string> live;  // the live folders of slots 0 on
    } cases[] = {
        {nullptr, {}, {}},
        {"", {}, {}},
        {"/media/b;/media/a", {"usd0://", "usd1://"}, {"/media/a", "/media/b"}},
        // Empty pieces take no slot and leave the list with the rebuild.
        {";/card;;/card2;", {"usd0://", "usd1://"}, {"/card", "/card2"}},
        // Natural order: digit runs by value.
        {"/card10;/card9", {"usd0://", "usd1://"}, {"/card9", "/card10"}},
        // A folder text is taken as it stands.
        {" /sd/ ", {"usd0://"}, {" /sd/ "}},
        // Eight slots: the ninth folder keeps its own text.
        {"/m1;/m2;/m3;/m4;/m5;/m6;/m7;/m8;/m9",
         {"usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://",
          "/m9"},
         {"/m1", "/m2", "/m3", "/m4", "/m5", "/m6", "/m7", "/m8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        player.SetStorageRootsText("");
        player.RebuildSourceRoots();
        player.SetStorageRootsText("/r2;/r1");
        player.SetExternalStorageFolders(c.text);
        EXPECT_EQ(fs::ExternalStorageFolders(), c.list);
        for (uint32_t slot = 0; slot < fs::CMountTable::kSlotCount; ++slot)
            EXPECT_EQ(fs::LiveMountFolder(slot), slot < c.live.size() ? c.live[slot] : "")
                << "slot " << slot;
        EXPECT_EQ(player.StorageRoots(), (std::vector<std::string>{"/r1", "/r2"}));
    }
    ForgetMountsForTest();
}

}  // namespace
}  // namespace ovix::mp
