// The player's equaliser preset list over a preset file the test writes and
// a real library database whose binding rows the sqlite3 program writes and
// reads: which preset a reload, a device, an output kind or a removal makes
// current, the presets made for library items, the preamp written into the
// current preset, and the equaliser panel's labels, band offset and merged
// rebuild request.
#include "player/dsp/eq_preset_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/engine_option_writes.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/dsp_options.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "scratch_folders.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

// One preset of the test's file.
struct SPresetRow {
    // File order and id order are separate things here. Rows such as 4, 2, 9 let a test tell the
    // first preset of the file from the one with the lowest id.
    int32_t id;
    const char* name;
    // 0 makes a free preset. Other values are library categories, and the tests pair each with its
    // own binding table: 3 with plist_genre_eq, 5 with plist_album_eq, 9 with plist_directory_eq.
    int32_t bind = 0;
    // Device ids separated by commas. An empty text leaves the attribute out of the file
    // altogether.
    const char* devices = "";  // the "bound_devices" text
    int32_t lock = 0;
};

// Holds one player, its hosts and an open library database for a whole test. Cases looped over
// inside one test therefore share the player's state, and each loop has to put back what the case
// before it changed.
class EqPresetList : public ::testing::Test {
protected:
    // The scratch folders come first, so that the hosts and the database start with paths inside
    // the test's own folder. The last step empties the dirty marks, so the marks a test reads
    // later do not come from this setup.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        mp::testing::UseScratchFolders(player.StartValues(), dir);
        InstallPlayerHosts(player);
        // The database takes its localisation host when it is made.
        database.emplace();
        ASSERT_TRUE(db().Open());
        SetPlayerDatabase(&db());
        player.TakeDirtyAreas();
    }
    void TearDown() override {
        // The player lets go of the database before it is closed, so nothing reaches a closed one
        // through the player.
        SetPlayerDatabase(nullptr);
        // gtest runs TearDown even after a fatal failure in SetUp. When the folder check fails
        // there, no database has been made yet and there is nothing to close.
        if (database) db().Close();
        database.reset();
        UninstallPlayerHosts();
    }

    // Writes eq_presets.xml (the current file version, one peaking band a
    // preset) and reloads the player's list.
    void Load(const std::vector<SPresetRow>& rows, int32_t toSelect = -1) {
        // Names and device texts go into the XML unescaped, so rows must not hold quotes,
        // ampersands or angle brackets. Each preset gets a preamp of -2, which the preamp test
        // expects to find again when the preamp is locked.
        std::string xml = "<?xml version=\"1.0\" ?>\n<eqp version=\"5\">\n";
        for (const SPresetRow& r : rows) {
            xml += "<preset id=\"" + std::to_string(r.id) + "\" name=\"" + r.name + "\" bind=\"" +
                   std::to_string(r.bind) + "\" lock=\"" + std::to_string(r.lock) +
                   "\" preamp=\"-2\"";
            if (*r.devices != '\0') xml += std::string(" bound_devices=\"") + r.devices + "\"";
            xml += "><band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\" /></preset>\n";
        }
        xml += "</eqp>\n";
        kestrov::testing::WriteFile(player.StartValues().dataFolder + "/eq_presets.xml", xml);
        // Set before the reload, which reads it to choose the current preset. The default of -1
        // becomes 0xFFFFFFFF in the unsigned field and stands for no wanted preset.
        player.MutableDspOptions().eqPresetToSelect = static_cast<uint32_t>(toSelect);
        player.ReloadEqPresets(false);
    }
    int32_t Current() const { return player.DspOptions().currentEqPresetId; }
    // Ids in the order of the player's list, not sorted, so a comparison checks the order as well
    // as the content.
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        for (const SEQPresetRef* box : player.GetEqPresetList())
            ids.push_back(static_cast<int32_t>(box->object->id));
        return ids;
    }
    // The sqlite3 program changes the file behind the open database object. Tests that insert
    // binding rows therefore call LoadEqBindings afterwards, before they rely on the bindings.
    std::string Sqlite(const std::string& statements) {
        const std::string script = dir.File("q.sql"), output = dir.File("q.out");
        kestrov::testing::WriteFile(script, statements + "\n");
        // EXPECT and not ASSERT: gtest's fatal checks return without a value, which does not
        // compile in a function returning a string.
        EXPECT_TRUE(kestrov::testing::Run({"sqlite3", "-batch", "-noheader",
                                           CDb::DatabasePath(player.StartValues().libraryFolder)},
                                          output, script));
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
        return std::string(bytes.begin(), bytes.end());
    }
    // Runs the queued tasks with their real bodies. Work that the player posts is not done until a
    // test calls this.
    void RunTasks(uint32_t elapsedMs) {
        player.TaskQueue().RunPendingTasks(
            elapsedMs, [this](oxautil::EventObject* task) { return InvokeTaskBody(player, task); });
    }

    kestrov::testing::TempDir dir{"eq-preset-list"};
    // Declared before the player, so the lock is taken before the player is constructed and still
    // held while it is destroyed. Members are destroyed in reverse order.
    PlayerLockScope lock;
    CPlayer player;
    // Optional because it must not be made together with the fixture: SetUp makes it once the
    // hosts are installed. db() may be used only after that.
    std::optional<CDb> database;
    CDb& db() { return *database; }
};

// The first preset of the file has id 4 although 2 is lower, so the fallback cases show that the
// place in the file decides and not the id.
TEST_F(EqPresetList, AReloadMakesTheWantedOrTheFirstPresetCurrent) {
    const std::vector<SPresetRow> file = {{4, "A"}, {2, "B"}, {9, "C"}};
    struct Case {
        const char* name;
        int32_t toSelect;
        int32_t current;
    };
    const Case cases[] = {
        {"none wanted: the first of the file", -1, 4},
        {"a preset the file holds", 9, 9},
        {"a preset the file no longer holds: the first", 77, 4},
    };
    for (const Case& c : cases) {
        Load(file, c.toSelect);
        EXPECT_EQ(Current(), c.current) << c.name;
        // The wanted id is overwritten with the one really chosen: after asking for the absent 77
        // it reads 4.
        EXPECT_EQ(static_cast<int32_t>(player.DspOptions().eqPresetToSelect), c.current) << c.name;
        // A free preset made current is remembered as the last free one.
        EXPECT_EQ(player.Settings().PresetIdUnb, c.current) << c.name;
        ASSERT_NE(player.DspOptions().currentEqPreset, nullptr) << c.name;
        EXPECT_EQ(static_cast<int32_t>(player.DspOptions().currentEqPreset->object->id), c.current);
    }
    EXPECT_EQ(Ids(), (std::vector<int32_t>{4, 2, 9}));
}

TEST_F(EqPresetList, AReloadThatLoadsNothingLeavesNoCurrentPreset) {
    Load({{4, "A"}}, 4);
    // The data folder is gone: the file cannot be read nor the catalogue written.
    std::filesystem::remove_all(player.StartValues().dataFolder);
    // The preset wanted is one that was loaded a moment ago, so the test shows that nothing of the
    // old list survives the failed reload: the wanted id falls back to 0xFFFFFFFF, the unsigned
    // form of -1.
    player.MutableDspOptions().eqPresetToSelect = 4;
    player.ReloadEqPresets(false);
    EXPECT_EQ(player.GetEqPresetList().size(), 0u);
    EXPECT_EQ(player.DspOptions().currentEqPreset, nullptr);
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(player.DspOptions().eqPresetToSelect, 0xFFFFFFFFu);
}

TEST_F(EqPresetList, WithoutAProductDataFolderNoPresetFileIsReadOrWritten) {
    // A bare file name would land in the current folder: the test's own here.
    const std::string scratch = dir.File("cwd");
    std::filesystem::create_directories(scratch);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    player.StartValues().dataFolder.clear();
    player.ReloadEqPresets(false);
    player.SetDirtyFlag(3);
    // Calls the writer of area 3 directly, if it has one. It must report success even though there
    // is no folder to write to; the empty scratch folder below shows that it wrote no file.
    EXPECT_TRUE(settings::GetSettingArea(3).writer == nullptr ||
                settings::GetSettingArea(3).writer(nullptr, nullptr));
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(before);
    EXPECT_EQ(player.GetEqPresetList().size(), 0u);
    EXPECT_EQ(player.DspOptions().currentEqPreset, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

TEST_F(EqPresetList, OnlyAFreePresetBecomesTheLastFreeOne) {
    Sqlite("INSERT INTO plist_genre_eq (guid, preset_id) VALUES (20, 5);");
    db().LoadEqBindings();
    Load({{1, "A"}, {5, "Genre", 3}});
    ASSERT_EQ(player.Settings().PresetIdUnb, 1);
    EXPECT_TRUE(player.SelectEqPresetById(5, false));
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(player.Settings().PresetIdUnb, 1);
    EXPECT_TRUE(player.SelectEqPresetById(5, false));   // already current
    EXPECT_FALSE(player.SelectEqPresetById(6, false));  // not in the list
    EXPECT_EQ(Current(), 5);
    EXPECT_FALSE(player.SetCurrentEqPreset(nullptr, false));
    // The previous reference is the one current before.
    ASSERT_NE(player.DspPart().EqPresets().previous, nullptr);
    // Choosing 5 a second time succeeded without moving the previous reference, and the two
    // refused choices left it alone as well. Otherwise it would name 5 here and not 1.
    EXPECT_EQ(player.DspPart().EqPresets().previous->object->id, 1u);
}

TEST_F(EqPresetList, TheDeviceAndTheOutputKindChooseThePreset) {
    // Too large for 32 bits, so the case also fails if a device id is cut short on its way from
    // the file's text to the comparison.
    constexpr int64_t kDevice = 123456789012345;
    struct Case {
        const char* name;
        std::vector<SPresetRow> file;
        std::function<void(CPlayer&)> prepare;
        int64_t device;
        int32_t expected;
    };
    // Each case starts with preset 1 current. A preset bound to the device wins; failing that, the
    // preset set for the output kind is looked up, with 32 as the USB route and -1 as no preset.
    // In the second case no row names the device, the route is USB and its preset is 7, so 7
    // becomes current. A peak gain in force stops that change, an RMS gain does not. The last
    // argument of TakeTrackGain tells the two apart: false for peak, true for RMS.
    const Case cases[] = {
        {"two presets bound to the device: the earlier one",
         {{1, "A"}, {2, "B", 0, "5,123456789012345"}, {3, "C", 0, "123456789012345"}},
         [](CPlayer&) {},
         kDevice,
         2},
        {"no preset bound: the USB kind's preset",
         {{1, "A"}, {7, "USB"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = 7;
             MutableEngineOptions(p).routeMask = 32;
         },
         kDevice,
         7},
        {"no preset for the kind: nothing changes",
         {{1, "A"}, {7, "USB"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = -1;
             MutableEngineOptions(p).routeMask = 32;
         },
         kDevice,
         1},
        {"no route known: nothing changes",
         {{1, "A"}, {7, "USB"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = 7;
             MutableEngineOptions(p).routeMask = 0;
         },
         kDevice,
         1},
        {"a stored peak gain keeps the preset",
         {{1, "A"}, {7, "USB"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = 7;
             MutableEngineOptions(p).routeMask = 32;
             p.MutableDspOptions().trackGainInForce = true;
             p.DspPart().TakeTrackGain(0, 1.0f, 0.0f, false);
         },
         kDevice,
         1},
        {"a stored RMS gain does not",
         {{1, "A"}, {7, "USB"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = 7;
             MutableEngineOptions(p).routeMask = 32;
             p.MutableDspOptions().trackGainInForce = true;
             p.DspPart().TakeTrackGain(0, 1.0f, 0.0f, true);
         },
         kDevice,
         7},
        {"the kind names a preset the list lacks",
         {{1, "A"}},
         [](CPlayer& p) {
             p.MutableSettings().PresetBindUSB = 8;
             MutableEngineOptions(p).routeMask = 32;
         },
         kDevice,
         1},
    };
    for (const Case& c : cases) {
        // Undoes what the previous case prepared, since the player is shared. The gain handed to
        // TakeTrackGain is not cleared, so trackGainInForce has to be switched off for it to stop
        // counting.
        player.MutableSettings().PresetBindUSB = -1;
        MutableEngineOptions(player).routeMask = 0;
        player.MutableDspOptions().trackGainInForce = false;
        Load(c.file);
        ASSERT_EQ(Current(), 1) << c.name;
        // Runs after the load, so that the reload itself cannot see the case's route and gain.
        c.prepare(player);
        player.SelectEqPresetForDevice(c.device);
        EXPECT_EQ(Current(), c.expected) << c.name;
    }
}

// Device 77 offers preset 2 and the speaker setting offers preset 1. Neither replaces preset 3,
// because that one is bound to an album and not free.
TEST_F(EqPresetList, ABoundPresetStaysThroughARouteChange) {
    Sqlite("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 3);");
    db().LoadEqBindings();
    Load({{1, "A"}, {2, "Speaker", 0, "77"}, {3, "Album", 5}});
    ASSERT_TRUE(player.SelectEqPresetById(3, false));
    player.MutableSettings().PresetBindSpeaker = 1;
    MutableEngineOptions(player).routeMask = 4;
    player.SelectEqPresetForDevice(77);
    EXPECT_EQ(Current(), 3);
}

TEST_F(EqPresetList, ABoundPresetIsShownLockedWhileAPeakGainWasMeasuredWithIt) {
    Sqlite("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 3);");
    db().LoadEqBindings();
    Load({{1, "A"}, {3, "Album", 5}});
    ASSERT_TRUE(player.SelectEqPresetById(3, false));
    // LockEqPreset hands out a reference that the caller must give back with ReleaseEqPresetRef,
    // as done at the end for both.
    SEQPresetRef* bound = player.LockEqPreset(3);
    SEQPresetRef* free = player.LockEqPreset(1);
    player.MutableDspOptions().trackGainInForce = true;
    player.DspPart().TakeTrackGain(0, 1.0f, 0.0f, false);
    EXPECT_TRUE(player.IsEqPresetLocked(bound));
    EXPECT_FALSE(player.IsEqPresetLocked(free));
    // The album's list holds no track with a stored gain.
    player.DspPart().TakeTrackGain(0, 1.0f, 0.0f, true);
    EXPECT_FALSE(player.IsEqPresetLocked(bound));
    // The binding is found from the preset back to its row: preset 3 is bound to guid 10 in the
    // album table, giving category 5 and id 10. A free preset answers with category 0.
    const CPlayer::SLibraryItem item = player.GetEqPresetBinding(bound);
    EXPECT_EQ(item.category, 5);
    EXPECT_EQ(item.id, 10);
    EXPECT_EQ(player.GetEqPresetBinding(free).category, 0);
    ReleaseEqPresetRef(bound);
    ReleaseEqPresetRef(free);
    player.MutableDspOptions().trackGainInForce = false;
}

TEST_F(EqPresetList, UnbindingADeviceChoosesAgainAndMarksThePresetFile) {
    Load({{1, "A"}, {2, "Device", 0, "77"}});
    player.SelectEqPresetForDevice(77);
    ASSERT_EQ(Current(), 2);
    // Clears earlier marks, so that bit 3 below can only come from the unbinding.
    player.TakeDirtyAreas();
    player.UnbindDeviceFromEQPresets(77);
    SEQPresetRef* box = player.LockEqPreset(2);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->object->boundDevices.empty());
    ReleaseEqPresetRef(box);
    EXPECT_EQ(player.LockDeviceEqPreset(77), nullptr);
    EXPECT_NE(player.DirtyAreas() & (1u << 3), 0u);
}

TEST_F(EqPresetList, RemovingTheCurrentFreePresetChoosesItsNeighbour) {
    struct Case {
        const char* name;
        int32_t current;
        int32_t removed;
        int32_t expected;
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        {"middle: the one after it", 2, 2, 3, {1, 3}},
        {"last: the one before it", 3, 3, 2, {1, 2}},
        {"not current: the current stays", 1, 3, 1, {1, 2}},
    };
    for (const Case& c : cases) {
        Load({{1, "A"}, {2, "B"}, {3, "C"}}, c.current);
        ASSERT_EQ(Current(), c.current) << c.name;
        player.TakeDirtyAreas();
        EXPECT_TRUE(player.DeleteEqPreset(c.removed)) << c.name;
        EXPECT_EQ(Current(), c.expected) << c.name;
        EXPECT_EQ(Ids(), c.left) << c.name;
        // 0xC is bits 2 and 3 together, and both must be set. Bit 3 is the area of the preset
        // file.
        EXPECT_EQ(player.DirtyAreas() & 0xC, 0xCu) << c.name;
    }
}

TEST_F(EqPresetList, RemovingTheCurrentPresetBesideABoundOneChoosesAnotherFreeOne) {
    // The neighbour after the first preset is bound: the first free preset
    // in list order would be the one removed, so the next free one follows.
    Load({{1, "A"}, {5, "Album", 5}, {3, "C"}}, 1);
    ASSERT_EQ(Current(), 1);
    EXPECT_TRUE(player.DeleteEqPreset(1));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 3}));
}

TEST_F(EqPresetList, TheLastFreePresetIsNeverRemoved) {
    Sqlite("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 5), (11, 6);");
    db().LoadEqBindings();
    Load({{1, "A"}, {5, "Album 1", 5}, {6, "Album 2", 5}});
    player.TakeDirtyAreas();
    // With a single free preset in the list, removing a bound one is refused too, not just
    // removing the free one. Id 99 is not in the list at all. None of the refusals may mark an
    // area.
    EXPECT_FALSE(player.DeleteEqPreset(5));
    EXPECT_FALSE(player.DeleteEqPreset(1));
    EXPECT_FALSE(player.DeleteEqPreset(99));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 5, 6}));
    EXPECT_EQ(player.DirtyAreas(), 0u);
}

TEST_F(EqPresetList, RemovingAnAlbumPresetDeletesItsBindingsAndGoesBackToTheFreePreset) {
    Sqlite("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 5), (11, 5), (12, 6);");
    db().LoadEqBindings();
    // Preset 2 is made current and so remembered as the last free one. Removing the album preset
    // must lead back to it and not to preset 1, the first in the list.
    Load({{1, "A"}, {2, "B"}, {5, "Album", 5}, {6, "Other album", 5}}, 2);
    ASSERT_EQ(player.Settings().PresetIdUnb, 2);
    ASSERT_TRUE(player.SelectEqPresetById(5, false));
    EXPECT_TRUE(player.DeleteEqPreset(5));
    EXPECT_EQ(Current(), 2);
    // Both rows of preset 5 are already gone from the file before any task has run; the bindings
    // held in memory follow only with the tasks below.
    EXPECT_EQ(Sqlite("SELECT guid, preset_id FROM plist_album_eq ORDER BY guid;"), "12|6\n");
    // The posted tasks forget the map entries on the main thread.
    RunTasks(0);
    SEqBinding found;
    EXPECT_FALSE(db().FindEqPresetBinding(5, 10, found));
    EXPECT_FALSE(db().FindEqPresetBinding(5, 11, found));
    EXPECT_TRUE(db().FindEqPresetBinding(5, 12, found));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 6}));
}

// The cleaning works in both directions: preset 6 has no row and leaves the list, and the row of
// guid 11 names preset 40, which the file lacks, and is deleted. Only preset 5 with guid 10 has
// both halves.
TEST_F(EqPresetList, TheSettingsLoadDropsBoundPresetsWithoutBindings) {
    Sqlite("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 5), (11, 40);");
    db().LoadEqBindings();
    player.MutableDspOptions().loadingSettings = true;
    Load({{1, "A"}, {5, "Album", 5}, {6, "Unused album", 5}});
    player.MutableDspOptions().loadingSettings = false;
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 5}));
    EXPECT_NE(player.DirtyAreas() & (1u << 3), 0u);
    EXPECT_EQ(Sqlite("SELECT guid, preset_id FROM plist_album_eq;"), "10|5\n");
}

TEST_F(EqPresetList, PresetsForLibraryItemsAreNamedAndBound) {
    Sqlite(
        "INSERT INTO plist_album (guid, name) VALUES (500, 'Blue Train');"
        "INSERT INTO plist_directory (guid, parent, path) VALUES (1, 1, '/m'),"
        " (2, 1, '/m/b'), (3, 1, '/m/a');");
    Load({{1, "A"}, {30, "B"}});
    SEqBinding record;
    // The new id is one above the highest in the list: 30 gives 31.
    const uint32_t albumPreset = player.BindEqPreset({5, 500}, &record);
    EXPECT_EQ(albumPreset, 31u);
    EXPECT_EQ(record.category, 5u);
    EXPECT_EQ(record.id, 500u);
    EXPECT_EQ(record.presetId, 31);
    SEQPresetRef* box = player.LockEqPreset(31);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->object->name, "Album: Blue Train");
    EXPECT_EQ(box->object->bind, 5);
    EXPECT_EQ(box->object->BandCount(), 1);
    ReleaseEqPresetRef(box);
    EXPECT_EQ(Sqlite("SELECT guid, preset_id FROM plist_album_eq;"), "500|31\n");

    // A folder with two subfolders: three presets, the subfolders' first.
    EXPECT_EQ(player.BindEqPreset({9, 1}, nullptr), 0u);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 30, 31, 32, 33, 34}));
    // The subfolders are taken by path and not by guid: /m/a (guid 3) gets 32, /m/b (guid 2) gets
    // 33, and the folder itself comes last with 34. The call returned 0 although it made three
    // presets, so 0 is no sign of failure for a folder with subfolders.
    EXPECT_EQ(Sqlite("SELECT guid, preset_id FROM plist_directory_eq ORDER BY preset_id;"),
              "3|32\n2|33\n1|34\n");
    box = player.LockEqPreset(34);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->object->name, "Folder: .../m");
    ReleaseEqPresetRef(box);
    // An item without a name makes nothing.
    EXPECT_EQ(player.CreateBoundEqPreset({5, 999}, nullptr), 0u);
    EXPECT_EQ(player.GetMaxEqPresetId(), 34);
}

TEST_F(EqPresetList, ThePreampIsWrittenIntoTheCurrentPresetUnlessLocked) {
    struct Case {
        const char* name;
        int32_t lock;
        float gain;
        float expected;
    };
    // Gain becomes decibels as 20 * log10(gain), about -6.02 for 0.5. Zero has no finite
    // logarithm, so it gives the fixed floor of -758. A locked preamp keeps the -2 from the file.
    const Case cases[] = {
        {"half gain", 0, 0.5f, 20.0f * std::log10(0.5f)},
        {"no gain", 0, 0.0f, -758.0f},
        {"preamp locked", SEQPreset::kLockPreamp, 0.5f, -2.0f},
    };
    for (const Case& c : cases) {
        // Reloading for each case brings the preamp back to -2, so a value stored by the case
        // before cannot pass for this one's result.
        Load({{1, "A", 0, "", c.lock}});
        player.MutableSettings().EqEnabled = true;
        player.DspPart().SetSoundGain(c.gain);
        player.StorePreampInEqPreset();
        player.MutableSettings().EqEnabled = false;
        EXPECT_FLOAT_EQ(player.DspOptions().currentEqPreset->object->preamp, c.expected) << c.name;
    }
}

TEST(EqPanel, BandLabelsAndTheBandOffset) {
    // The unit is chosen before rounding: 999.6 is below 1000, stays in Hz and only then rounds to
    // 1000. Kilohertz keep one decimal, with halves rounded up (1.25 gives 1.3) and a zero decimal
    // dropped (1.96 gives 2).
    const struct {
        float frequency;
        const char* text;
    } labels[] = {{999.6f, "1000 Hz"},  {1000.0f, "1 kHz"}, {15500.0f, "15.5 kHz"},
                  {1250.0f, "1.3 kHz"}, {1960.0f, "2 kHz"}, {2000.0f, "2 kHz"},
                  {31.25f, "31 Hz"},    {0.0f, "0 Hz"}};
    for (const auto& l : labels)
        EXPECT_EQ(FormatEqBandFrequency(l.frequency, "Hz", "kHz"), l.text) << l.frequency;
    // The offset may go up to bands minus sliders, so that the last slider still shows a band: 31
    // - 10 = 21 cuts 25 down to 21. With fewer bands than sliders the limit would be negative, and
    // 0 is used.
    const struct {
        int32_t offset, bands, sliders, expected;
    } offsets[] = {{25, 31, 10, 21}, {5, 31, 10, 5}, {3, 10, 10, 0}, {3, 5, 10, 0}};
    for (const auto& o : offsets)
        EXPECT_EQ(ClampedEqBandOffset(o.offset, o.bands, o.sliders), o.expected) << o.offset;
}

TEST(EqPanel, TheGainRangeIsTheWholeProgramsAndTheRowReadsIt) {
    PlayerLockScope lock;
    // The ranges are global and outlive the players, so they are saved here and put back at the
    // end for later tests.
    const SEqRanges saved = g_eqRanges;
    CPlayer player;
    player.SetEqGainRange(-6.0f, 9.0f);
    EXPECT_FLOAT_EQ(g_eqRanges.gainMin, -6.0f);
    EXPECT_FLOAT_EQ(g_eqRanges.gainMax, 9.0f);
    {
        CPlayer other;
        other.SetEqGainRange(-6.0f, 9.0f);  // the same: nothing changes
        other.SetEqGainRange(-3.0f, 3.0f);
    }
    // The second player is already destroyed, yet its range holds.
    EXPECT_FLOAT_EQ(g_eqRanges.gainMin, -3.0f);
    g_eqRanges = saved;
}

TEST(EqPanel, RebuildRequestsWithinTheDelayMerge) {
    PlayerLockScope lock;
    CPlayer player;
    player.PostEqUiRebuild(false, 4, -1);
    player.PostEqUiRebuild(false, 2, 3);
    struct SArgs {
        uint32_t flags;
        int32_t band;
    };
    std::vector<SArgs> ran;
    // The handler only records the arguments and rebuilds nothing. The two requests arrive as one
    // task: the flags are joined, 4 | 2 = 6, and the band is the 3 of the later request, not the
    // -1 of the first.
    player.TaskQueue().RunPendingTasks(16, [&](oxautil::EventObject* task) {
        SArgs args{};
        if (task->event_type == kTaskEqUiRebuild && GetTaskArgs<kTaskEqUiRebuild>(task, args))
            ran.push_back(args);
        return true;
    });
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].flags, 6u);
    EXPECT_EQ(ran[0].band, 3);
}

}  // namespace
}  // namespace ovix::mp
