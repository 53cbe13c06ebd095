// Equaliser presets bound to genres, albums and folders: the rows the
// binding writes (read back by the sqlite3 program), rows the sqlite3
// program wrote (read by the load), the lookup for a track, the removal of
// a folder's binding with its subfolders', the start-up clean-up, and when
// an unbind forgets its map entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library_rows.h"

namespace ovix::mp::test_support {
namespace {

// A player as the bindings see it: whether it loads its settings, the
// presets its list holds, and what the bindings asked of it.
class BindingHost : public TestHost {
public:
    bool player = false;
    bool loading = false;
    std::vector<std::int32_t> presets;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> posted;
    std::vector<std::int32_t> removed;
    std::vector<std::uint32_t> marked;
    bool HasPlayer() override { return player; }
    bool IsLoadingSettings() override { return loading; }
    bool PostEqBindingRemoved(std::uint32_t category, std::uint64_t id) override {
        if (!player) return false;
        posted.emplace_back(category, id);
        return true;
    }
    bool HasEqPreset(std::int32_t id) override {
        return std::find(presets.begin(), presets.end(), id) != presets.end();
    }
    bool RemoveEqPreset(std::int32_t id) override {
        removed.push_back(id);
        presets.erase(std::remove(presets.begin(), presets.end(), id), presets.end());
        return true;
    }
    void SetSettingsChanged(std::uint32_t bit) override { marked.push_back(bit); }
};

class EqBindings : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        InstallHost(host);
    }
    SEqBinding Find(std::uint32_t category, std::uint64_t id) {
        SEqBinding found;
        if (!Db().FindEqPresetBinding(category, id, found)) found.category = 0;
        return found;
    }
    BindingHost host;
};

TEST_F(EqBindings, BindWritesTheRowsAndTheLoadReadsRowsTheReferenceWrote) {
    ASSERT_TRUE(Db().BindAlbumEqPreset(0x8000000000000001ull, {5, 0, 12}));
    ASSERT_TRUE(Db().BindGenreEqPreset(77, {3, 0, -1}));
    ASSERT_TRUE(Db().BindFolderEqPreset(9001, {9, 0, 40}));
    EXPECT_FALSE(Db().BindEqPreset(4, 1, {4, 1, 3}));
    // The preset id is written as an unsigned 32-bit number.
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_album_eq"),
              Sql(0x8000000000000001ull) + "|12\n");
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_genre_eq"), "77|4294967295\n");
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_directory_eq"), "9001|40\n");

    Write(
        "DELETE FROM plist_album_eq; INSERT INTO plist_album_eq (guid, preset_id) VALUES (5, 6);"
        "INSERT INTO plist_directory_eq (guid, preset_id) VALUES (9002, 41);");
    Db().LoadEqBindings();
    EXPECT_EQ(Find(5, 5).presetId, 6);
    EXPECT_EQ(Find(5, 0x8000000000000001ull).category, 0u);  // the load empties the map first
    EXPECT_EQ(Find(3, 77).presetId, -1);
    EXPECT_EQ(Find(9, 9001).presetId, 40);
    EXPECT_EQ(Find(9, 9002).presetId, 41);
    EXPECT_EQ(Find(4, 77).category, 0u);  // no other category
}

TEST_F(EqBindings, TheTrackTakesTheAlbumThenTheGenreThenTheFolder) {
    Write(
        "INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 4294967295), (11, 7);"
        "INSERT INTO plist_genre_eq (guid, preset_id) VALUES (20, 12);"
        "INSERT INTO plist_directory_eq (guid, preset_id) VALUES (30, 9);");
    Db().LoadEqBindings();
    struct Case {
        const char* name;
        std::uint64_t album;
        std::uint32_t genre;
        std::uint64_t folder;
        bool found;
        std::uint32_t category;
        std::int32_t preset;
    };
    const Case cases[] = {
        {"album without a preset passes to the genre", 10, 20, 30, true, 3, 12},
        {"album wins", 11, 20, 30, true, 5, 7},
        {"no album, no genre: the folder", 0, 0, 30, true, 9, 9},
        {"unbound album: the genre", 99, 20, 0, true, 3, 12},
        {"nothing bound", 99, 98, 97, false, 0, 0},
        {"all zero", 0, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SEqBinding out;
        EXPECT_EQ(Db().FindTrackEqBinding(c.album, c.genre, c.folder, out), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(out.category, c.category) << c.name;
        EXPECT_EQ(out.presetId, c.preset) << c.name;
    }
}

TEST_F(EqBindings, RemovingAFolderBindingRemovesItsSubfoldersBindings) {
    Write(
        "INSERT INTO plist_directory (guid, parent, path) VALUES (1, 1, '/m'), (2, 1, '/m/b'),"
        " (3, 1, '/m/a'), (4, 3, '/m/a/x'), (5, 5, '/other');"
        "INSERT INTO plist_directory_eq (guid, preset_id) VALUES (1, 60), (2, 61), (4, 62),"
        " (5, 63);"
        "INSERT INTO plist_music_dsp (guid, ngain) VALUES (500, 0.5);");
    Db().LoadEqBindings();
    host.player = true;
    host.loading = true;
    host.presets = {60, 61};
    SEqBinding binding{9, 1, 60};
    ASSERT_TRUE(Db().RemoveEqPresetBinding(binding));
    EXPECT_EQ(binding.presetId, -1);
    EXPECT_EQ(host.removed, std::vector<std::int32_t>{60});
    EXPECT_EQ(host.marked, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_directory_eq ORDER BY guid"), "5|63\n");
    for (std::uint64_t folder : {1, 2, 4}) EXPECT_EQ(Find(9, folder).category, 0u) << folder;
    EXPECT_EQ(Find(9, 5).presetId, 63);
    // The library tracks of a list the player had open keep their analysis.
    EXPECT_EQ(Read("SELECT guid FROM plist_music_dsp"), "500\n");
}

TEST_F(EqBindings, UnbindOutsideTheLoadLeavesTheMapEntryToThePlayersTask) {
    Write("INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 7), (11, 8);");
    Db().LoadEqBindings();
    struct Case {
        const char* name;
        bool player;
        bool loading;
        bool entryStays;
        bool posted;
    };
    const Case cases[] = {
        {"player running", true, false, true, true},
        {"settings load", true, true, false, false},
        {"no player", false, false, false, false},
    };
    for (const Case& c : cases) {
        Write("REPLACE INTO plist_album_eq (guid, preset_id) VALUES (10, 7);");
        Db().LoadEqBindings();
        host.player = c.player;
        host.loading = c.loading;
        host.posted.clear();
        Db().UnbindAlbumEqPreset(10);
        // The row goes at once in every case.
        EXPECT_EQ(Read("SELECT guid FROM plist_album_eq ORDER BY guid"), "11\n") << c.name;
        EXPECT_EQ(Find(5, 10).category != 0, c.entryStays) << c.name;
        EXPECT_EQ(!host.posted.empty(), c.posted) << c.name;
        EXPECT_EQ(Find(5, 11).presetId, 8) << c.name;
    }
    // The player's task forgets the entry and learns its preset.
    Write("REPLACE INTO plist_album_eq (guid, preset_id) VALUES (10, 7);");
    Db().LoadEqBindings();
    std::int32_t preset = 0;
    EXPECT_TRUE(Db().TakeEqBinding(5, 10, preset));
    EXPECT_EQ(preset, 7);
    EXPECT_FALSE(Db().TakeEqBinding(5, 10, preset));
}

TEST_F(EqBindings, UnbindingAnUnboundItemOnlyRunsTheDelete) {
    Write("INSERT INTO plist_genre_eq (guid, preset_id) VALUES (20, 12);");
    Db().LoadEqBindings();
    Db().UnbindGenreEqPreset(21);
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_genre_eq"), "20|12\n");
    EXPECT_EQ(Find(3, 20).presetId, 12);
    EXPECT_TRUE(host.removed.empty());
}

TEST_F(EqBindings, TheStartUpCleanUpDropsUnusedPresetsAndOrphanedBindings) {
    // Album 10 uses preset 7 (bind 5): kept. Album 11 names preset 8, which
    // the list holds only as a free preset: the binding goes. Genre 20 uses
    // preset 12 (bind 3): kept. Preset 9 (bind 5) has no album: it goes.
    Write(
        "INSERT INTO plist_album_eq (guid, preset_id) VALUES (10, 7), (11, 8);"
        "INSERT INTO plist_genre_eq (guid, preset_id) VALUES (20, 12);"
        "INSERT INTO plist_music_dsp (guid, ngain) VALUES (500, 0.5);");
    host.player = true;
    host.loading = true;
    Db().LoadEqBindings();
    const std::vector<SEqPresetKey> presets = {{1, 0}, {7, 5}, {8, 0}, {9, 5}, {12, 3}};
    std::vector<std::int32_t> unused;
    EXPECT_TRUE(Db().CleanEqBindings(presets, unused));
    EXPECT_EQ(unused, std::vector<std::int32_t>{9});
    EXPECT_EQ(Read("SELECT guid, preset_id FROM plist_album_eq"), "10|7\n");
    EXPECT_EQ(Find(5, 11).category, 0u);
    EXPECT_EQ(Read("SELECT guid FROM plist_genre_eq"), "20\n");
    // Album bindings remain: the analysis rows stay.
    EXPECT_EQ(Read("SELECT guid FROM plist_music_dsp"), "500\n");

    // Without any album or folder binding the analysis rows go.
    const std::vector<SEqPresetKey> freeOnly = {{1, 0}, {12, 3}};
    unused.clear();
    EXPECT_FALSE(Db().CleanEqBindings(freeOnly, unused));
    EXPECT_EQ(Read("SELECT COUNT(*) FROM plist_album_eq"), "0\n");
    EXPECT_EQ(Read("SELECT COUNT(*) FROM plist_music_dsp"), "0\n");
    EXPECT_EQ(Read("SELECT guid FROM plist_genre_eq"), "20\n");
}

}  // namespace
}  // namespace ovix::mp::test_support
