// The library category tree on a copy of the small fixture library: object
// ids of categories, containers and tracks from Browse with a test leaf that
// builds child ids as the media server's leaf does, checked against the rows
// the sqlite3 program reads; the browser record parser with the examples of
// its format; the tempo table and the item lists.
#include "playlists/library_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "fixture_library_test.h"
#include "oxalib/reference_counted.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;

// Browses the category tree over a copied library and compares what a recording leaf received with
// rows asked through sqlite3. The host plays the player's part: it supplies the database, the
// options and the opened lists, and counts how deep the player lock is held. Walk makes a fresh
// leaf for an object id and hands both to libtree::Browse; the tests then take ids out of the leaf
// and walk those in turn, so the tree has to read back the ids it made. The tests without the
// fixture check the record parser, the tables and the path joining alone.
class CTreeHost : public IListsHost {
public:
    CDb* db = nullptr;
    // Above zero while the tree holds the lock: the leaf checks that at each item, and Walk
    // expects zero again once Browse returns.
    int lockDepth = 0;
    STreeOptions options;
    std::vector<std::unique_ptr<CPlayList>> lists;

    CDb* LibraryDatabase() override { return db; }
    bool PlayerRunning() override { return true; }
    void LockPlayer() override { ++lockDepth; }
    void UnlockPlayer() override { --lockDepth; }
    std::vector<uint32_t> BrowserCategories() override {
        // Thirteen categories, 0 to 12; the root test's count of 13 and its 12 accepted items
        // follow from this list.
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }
    std::string MediaFolder() override { return "/media/"; }
    STreeOptions TreeOptions() override { return options; }
    // The player's open operation: a fresh list filled from the library.
    CPlayList* LoadList(uint32_t kind, uint64_t list_id, bool) override {
        auto list = std::make_unique<CPlayList>();
        list->id = list_id;
        if (!list->LoadFromLibrary(kind, list_id, 0)) return nullptr;
        // The host owns the list and the caller gets a plain pointer. It stays good when the
        // vector grows, since only the unique_ptr moves, and ends when TearDown clears the lists.
        // A list that fails to load is dropped and never kept here.
        lists.push_back(std::move(list));
        return lists.back().get();
    }
};

struct SItem {
    uint32_t index;
    std::string icon;
    std::string id;  // as the media server's leaf builds it
    std::string title;
    std::string subtitle;
    bool container;
    // Zero for a row that came without an entry.
    uint64_t entryId;
};

// Builds element ids as the media server's leaf does: a container's id is
// the browsed id, ";" unless that ends with "|", then the given id; an item's
// id is the given id, "!", then the browsed id.
class CTestLeaf : public mlib::ITreeLeaf, public oxa::pointers::reference_counted {
public:
    CTestLeaf(std::string browsed, const CTreeHost& host)
        : browsed_(std::move(browsed)), host_(host) {}
    // A refused category gets no item, but the count given to SetCount still includes it.
    uint32_t rejected = 7;  // streaming
    std::vector<uint32_t> counts;
    std::vector<SItem> items;
    // Once an item arrives without the player lock this stays false for the rest of the walk; a
    // walk that adds no items leaves it true.
    bool locked = true;

    bool AcceptCategory(uint32_t category) override { return category != rejected; }
    bool SetCount(uint32_t count) override {
        counts.push_back(count);
        return true;
    }
    bool AddItem(uint32_t index, const char* icon, const char* object_id, const char* title,
                 const char* subtitle, bool container, PLEntry* entry) override {
        locked = locked && host_.lockDepth > 0;
        std::string id;
        if (container) {
            id = browsed_;
            // Browsing "0" and given "TOP:1,ITR:0,POS:0|" this makes "0;TOP:1,ITR:0,POS:0|". That
            // ends with "|", so the first layer below it follows directly, and the second layer
            // gets a ";" before it.
            if (id.empty() || id.back() != '|') id += ";";
            id += object_id;
        } else {
            // The container's whole id is kept after the "!", which is how a metadata request for
            // a track can find the container that holds it.
            id = std::string(object_id) + "!" + browsed_;
        }
        // The icon, the subtitle and the entry may be null and are stored as empty or zero; the
        // title must not be null.
        items.push_back({index, icon != nullptr ? icon : "", id, title,
                         subtitle != nullptr ? subtitle : "", container,
                         entry != nullptr ? entry->id : 0});
        return true;
    }

private:
    std::string browsed_;
    const CTreeHost& host_;
};

// Guids are printed signed, as sqlite3 prints its 64-bit integers: an id of 2^64 - 5 becomes "-5".
// Printed unsigned, ids with the top bit set would not match the rows asked from outside.
std::string TreeId(uint64_t id) { return std::to_string(static_cast<int64_t>(id)); }

class LibraryTree : public testing::FixtureLibraryTest {
protected:
    void SetUp() override {
        FixtureLibraryTest::SetUp();
        // A failed ASSERT inside the helper returns only from the helper; this wrapper ends SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(OpenFixtureLibrary(host_));
    }
    void TearDown() override {
        // The lists were filled from the library, so they go before the base class takes the host
        // away and closes the database.
        host_.lists.clear();
        FixtureLibraryTest::TearDown();
    }
    // Browses an id; the leaf is kept for the checks.
    bool Walk(std::string id, bool metadata = false) {
        // The id is taken by value because tests pass strings out of leaf_->items, which this line
        // destroys. Whatever a test needs from one walk after the next has to be copied first.
        leaf_ = std::make_unique<CTestLeaf>(id, host_);
        const bool ok = libtree::Browse("0", leaf_.get(), id, metadata);
        EXPECT_TRUE(leaf_->locked) << id;
        EXPECT_EQ(host_.lockDepth, 0);
        return ok;
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const SItem& item : leaf_->items) ids.push_back(item.id);
        return ids;
    }

    CTreeHost host_;
    std::unique_ptr<CTestLeaf> leaf_;
};

TEST_F(LibraryTree, TheRootListsEveryAcceptedCategoryWithItsTopRecord) {
    ASSERT_TRUE(Walk("0"));
    ASSERT_EQ(leaf_->items.size(), 12u);
    EXPECT_EQ(leaf_->counts, std::vector<uint32_t>{13});
    for (std::size_t i = 0; i < leaf_->items.size(); ++i) {
        const SItem& item = leaf_->items[i];
        // The refused category 7 leaves a gap, so items[6] is category 6 while items[7] is
        // category 8 and items[11] is category 12.
        const uint32_t category = i < 7 ? i : i + 1;  // streaming's place is skipped
        EXPECT_EQ(item.index, category);
        EXPECT_EQ(item.id, "0;TOP:" + std::to_string(category) + ",ITR:0,POS:0|");
        EXPECT_TRUE(item.container);
    }
    EXPECT_EQ(leaf_->items[1].icon, "/media/icon_artist.png");
    EXPECT_EQ(leaf_->items[11].icon, "/media/icon_source.png");
}

TEST_F(LibraryTree, AnArtistListsAllSongsWithItsOwnIdThenItsAlbumsAndThoseListTracks) {
    // The artist is taken from a track without performer rows, because the track query further
    // down leaves out tracks that have them; this way it finds at least one.
    const std::string artist =
        Ask("SELECT d.artist FROM plist_music_details d JOIN plist_artist a ON a.guid = d.artist "
            "WHERE d.guid NOT IN (SELECT guid FROM plist_music_details_performer) AND d.cue = 0 "
            "AND a.name != '-/-' ORDER BY d.guid LIMIT 1");
    const std::string artist_name = Ask("SELECT name FROM plist_artist WHERE guid = " + artist);
    // The artists category.
    ASSERT_TRUE(Walk("0;TOP:1,ITR:0,POS:0|"));
    const std::string artist_id = "0;TOP:1,ITR:0,POS:0|TYPE:4,GUID:" + artist;
    EXPECT_NE(std::find(Ids().begin(), Ids().end(), artist_id), Ids().end());
    EXPECT_EQ(leaf_->items.size(), AskLines("SELECT guid FROM plist_artist").size());
    // One artist: the all-songs container, then the albums the artist is linked to.
    ASSERT_TRUE(Walk(artist_id));
    ASSERT_FALSE(leaf_->items.empty());
    // A copy, since the next Walk replaces the leaf that holds the item.
    const SItem all = leaf_->items[0];
    // The artist's own layer given a second time is what stands for all songs; an album would add
    // a layer of another kind.
    EXPECT_EQ(all.id, artist_id + ";TYPE:4,GUID:" + artist);
    EXPECT_EQ(all.icon, "/media/icon_song.png");
    EXPECT_EQ(all.subtitle, artist_name);
    std::vector<std::string> albums;
    for (std::size_t i = 1; i < leaf_->items.size(); ++i) {
        const std::string& id = leaf_->items[i].id;
        // The last "GUID:" belongs to the innermost layer, and 5 is the length of that word: an id
        // ending in "TYPE:5,GUID:77" gives "77".
        albums.push_back(id.substr(id.rfind("GUID:") + 5));
    }
    // Both sides are sorted as text, so the test compares which albums are listed and not the
    // order the tree gives them.
    std::sort(albums.begin(), albums.end());
    std::vector<std::string> expected =
        AskLines("SELECT guid FROM plist_album_artist WHERE artist = " + artist);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(albums, expected);
    const std::string album_id = leaf_->items[1].id;
    // All songs of the artist: two layers of kind 4 list the tracks.
    ASSERT_TRUE(Walk(all.id));
    std::vector<std::string> tracks;
    for (const SItem& item : leaf_->items) {
        EXPECT_FALSE(item.container);
        // A track's reference names the list it was read from, by guid and kind, and then the
        // track; the browsed id follows the "!".
        EXPECT_EQ(item.id, "PGUID:" + artist + ";PTYPE:4;EGUID:" + TreeId(item.entryId) +
                               ";EPRGR:0!" + all.id);
        EXPECT_EQ(item.subtitle, artist_name);
        tracks.push_back(TreeId(item.entryId));
    }
    std::sort(tracks.begin(), tracks.end());
    expected = AskLines("SELECT guid FROM plist_music_details WHERE artist = " + artist +
                        " AND guid NOT IN (SELECT guid FROM plist_music_details_performer)");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tracks, expected);
    // An album below the artist lists its tracks.
    ASSERT_TRUE(Walk(album_id));
    ASSERT_FALSE(leaf_->items.empty());
    const std::string album = album_id.substr(album_id.rfind("GUID:") + 5);
    // Cutting at ";EGUID" leaves only the part that names the list, such as "PGUID:77;PTYPE:5" for
    // album 77.
    EXPECT_EQ(leaf_->items[0].id.substr(0, leaf_->items[0].id.find(";EGUID")),
              "PGUID:" + album + ";PTYPE:5");
}

TEST_F(LibraryTree, FoldersListAllFoldersFirstThenTopFoldersAndAFolderOfSongsItsTracks) {
    // Puts the number in front of each track's subtitle, which the "1 - " check below relies on.
    host_.options.trackNumbers = true;
    ASSERT_TRUE(Walk("0;TOP:8,ITR:0,POS:0|"));
    ASSERT_EQ(leaf_->items.size(), 2u);
    EXPECT_EQ(leaf_->items[0].id, "0;TOP:8,ITR:0,POS:0|TYPE:17,GUID:0");
    EXPECT_EQ(leaf_->items[0].icon, "/media/icon_folder.png");
    EXPECT_EQ(leaf_->items[0].subtitle, "/...");
    const std::string top = Ask(std::string("SELECT guid FROM plist_directory WHERE path = '") +
                                testing::kFixtureTopFolder + "'");
    EXPECT_EQ(leaf_->items[1].id, "0;TOP:8,ITR:0,POS:0|TYPE:9,GUID:" + top);
    EXPECT_EQ(leaf_->items[1].title, "music");
    EXPECT_EQ(leaf_->items[1].subtitle, "/");
    // The top folder holds only folders: all songs, then its folders.
    ASSERT_TRUE(Walk(leaf_->items[1].id));
    ASSERT_GE(leaf_->items.size(), 2u);
    // As with an artist, the folder's own layer repeated means all songs below it.
    EXPECT_EQ(leaf_->items[0].id.substr(leaf_->items[0].id.rfind(';') + 1), "TYPE:9,GUID:" + top);
    EXPECT_EQ(leaf_->items[0].subtitle, "/music");
    // One for the all-songs container, then the direct subfolders; the second condition keeps out
    // a top folder stored as its own parent.
    EXPECT_EQ(leaf_->items.size(), 1 + AskLines("SELECT guid FROM plist_directory WHERE parent = " +
                                                top + " AND guid != " + top)
                                           .size());
    // A folder without folders lists its tracks, numbered.
    const std::string special = Ask(std::string("SELECT guid FROM plist_directory WHERE path = '") +
                                    testing::kSpecialFolder + "'");
    ASSERT_TRUE(Walk("0;TOP:8,ITR:0,POS:0|TYPE:9,GUID:" + top + ";TYPE:9,GUID:" + special));
    ASSERT_FALSE(leaf_->items.empty());
    EXPECT_FALSE(leaf_->items[0].container);
    EXPECT_EQ(leaf_->items[0].subtitle.substr(0, 4), "1 - ");
    // With a track of its own beside its folders, the top folder shows all
    // songs and its own songs.
    ASSERT_EQ(test_support::RunSqlite(dir_, DbPath(),
                                      "UPDATE plist_music_details SET loc = " + top +
                                          " WHERE guid = (SELECT guid FROM plist_music_details "
                                          "WHERE cue = 0 AND loc != " +
                                          special + " LIMIT 1);"),
              "");
    // The row was changed from outside, past db_, so anything db_ has cached must be dropped
    // before the folder is browsed again.
    db_->ClearLibraryCache();
    ASSERT_TRUE(Walk("0;TOP:8,ITR:0,POS:0|TYPE:9,GUID:" + top));
    ASSERT_GE(leaf_->items.size(), 3u);
    const std::string base = "0;TOP:8,ITR:0,POS:0|TYPE:9,GUID:" + top + ";";
    EXPECT_EQ(leaf_->items[0].id, base + "TYPE:9,GUID:" + top);
    // Kind 16 holds only the tracks lying directly in the folder, where kind 9 repeated takes in
    // the folders below; the walk that follows therefore finds just the one moved track.
    EXPECT_EQ(leaf_->items[1].id, base + "TYPE:16,GUID:" + top);
    ASSERT_TRUE(Walk(leaf_->items[1].id));
    EXPECT_EQ(leaf_->items.size(), 1u);
    // The all-folders list names every folder that holds tracks.
    ASSERT_TRUE(Walk("0;TOP:8,ITR:0,POS:0|TYPE:17,GUID:0"));
    // Several tracks share a folder, hence DISTINCT: a folder counts once however many tracks it
    // holds.
    EXPECT_EQ(leaf_->items.size(), AskLines("SELECT DISTINCT loc FROM plist_music_details").size());
}

TEST_F(LibraryTree, RatingsAndMetadataRequestsAndIdsThatDoNotParse) {
    ASSERT_TRUE(Walk("0;TOP:10,ITR:0,POS:0|"));
    ASSERT_EQ(leaf_->items.size(), 6u);
    // Best rating first: items[0] is "* 5" with GUID:5, and items[5] is "* 0" with GUID:0.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(leaf_->items[i].title, "* " + std::to_string(5 - i));
        EXPECT_EQ(leaf_->items[i].id, "0;TOP:10,ITR:0,POS:0|TYPE:11,GUID:" + std::to_string(5 - i));
    }
    // Metadata of a container lists its parent, which holds it.
    ASSERT_TRUE(Walk("0;TOP:10,ITR:0,POS:0|TYPE:11,GUID:3", true));
    EXPECT_EQ(leaf_->items.size(), 6u);
    // A category record without layers has the root as its parent, so the 12 accepted categories
    // come back.
    ASSERT_TRUE(Walk("0;TOP:10,ITR:0,POS:0|", true));
    EXPECT_EQ(leaf_->items.size(), 12u);
    // Metadata of a track lists the container that holds it.
    const std::string album = Ask("SELECT album FROM plist_music_details WHERE cue = 0 LIMIT 1");
    const std::string container = "0;TOP:3,ITR:0,POS:0|TYPE:5,GUID:" + album;
    ASSERT_TRUE(Walk(container));
    ASSERT_FALSE(leaf_->items.empty());
    const std::string track = leaf_->items[0].id;
    const std::size_t tracks = leaf_->items.size();
    // Walk would give the leaf the track's id as the browsed one. The leaf needs the container's,
    // so that the ids it builds equal those from browsing the container and items[0] matches the
    // track asked for.
    leaf_ = std::make_unique<CTestLeaf>(container, host_);
    ASSERT_TRUE(libtree::Browse("0", leaf_.get(), track, true));
    EXPECT_EQ(leaf_->items.size(), tracks);
    EXPECT_EQ(leaf_->items[0].id, track);
    // Each lacks a usable TOP record; in the last one the reference before the "!" is well formed,
    // but the container id after it is not.
    for (const char* bad : {"0;", "0;x", "0;ITR:1,POS:2|", "garbage", "PGUID:1!0;"})
        EXPECT_FALSE(Walk(bad)) << bad;
    EXPECT_FALSE(libtree::Browse("0", nullptr, "0", false));
}

TEST(BrowserPositionRecord, TheFormatsExamplesParse) {
    libtree::SBrowserPosition record;
    ASSERT_TRUE(libtree::ParseBrowserPosition("TOP:3", record));
    EXPECT_EQ(record.category, 3);
    EXPECT_EQ(record.layer, 0);
    EXPECT_EQ(record.position, 0);
    EXPECT_TRUE(record.layers.empty());
    EXPECT_FALSE(libtree::ParseBrowserPosition("ITR:1,POS:2", record));
    EXPECT_FALSE(libtree::ParseBrowserPosition("", record));
    EXPECT_FALSE(libtree::ParseBrowserPosition("TOP:14", record));
    // Unknown fields such as X:9 are passed over, the ";" after the last layer makes no empty
    // third layer, and the text after the second "|" is ignored. The first guid is negative
    // because it is 2^63 + 2^60 read as a signed number.
    ASSERT_TRUE(libtree::ParseBrowserPosition(
        "TOP:1,ITR:3,POS:12,X:9|TYPE:4,GUID:-8070450532247928832,LPOS:5;TYPE:5,GUID:77;|extra",
        record));
    EXPECT_EQ(record.category, 1);
    EXPECT_EQ(record.layer, 3);
    EXPECT_EQ(record.position, 12);
    ASSERT_EQ(record.layers.size(), 2u);
    EXPECT_EQ(record.layers[0].type, 4);
    EXPECT_EQ(record.layers[0].guid, INT64_C(-8070450532247928832));
    EXPECT_EQ(record.layers[0].scroll, 5);
    EXPECT_EQ(record.layers[1].type, 5);
    EXPECT_EQ(record.layers[1].guid, 77);
    // A layer without LPOS starts at scroll 0 and does not take over the 5 of the layer before it.
    EXPECT_EQ(record.layers[1].scroll, 0);
    // The ids the tree makes read back.
    EXPECT_EQ(libtree::MakeObjectId(4, -5), "TYPE:4,GUID:-5");
    ASSERT_TRUE(libtree::ParseBrowserPosition(
        "TOP:1,ITR:0,POS:0|" + libtree::MakeObjectId(4, -5) + ";" + libtree::MakeObjectId(5, 9),
        record));
    // The record still held two layers from the parse before; two and not four shows that a parse
    // replaces them.
    EXPECT_EQ(record.layers.size(), 2u);
    EXPECT_EQ(libtree::MakeEntryRef(12, 5, -3), "PGUID:12;PTYPE:5;EGUID:-3;EPRGR:0");
}

TEST(LibraryTreeTables, TempoRangesRatingsAndMediaPaths) {
    // 1000 is the last tempo inside the table: it still has a range, while 1001 and negative
    // values have none.
    ASSERT_NE(libtree::FindTempoRange(1000), nullptr);
    EXPECT_STREQ(libtree::GetTempoRangeName(1000), "Prestissimo");
    EXPECT_EQ(libtree::FindTempoRange(1001), nullptr);
    EXPECT_EQ(libtree::FindTempoRange(-1), nullptr);
    EXPECT_STREQ(libtree::GetTempoRangeName(0), "Larghissimo");
    EXPECT_STREQ(libtree::GetTempoRangeName(65), "Larghetto");
    EXPECT_STREQ(libtree::GetTempoRangeName(66), "Adagio");
    // The upper bound sits in the high 32 bits and the lower one in the low 32, so 130 yields 155
    // and 120. A tempo outside the table yields 0.
    EXPECT_EQ(libtree::GetTempoRangeBounds(130), (uint64_t{155} << 32) | 120u);
    EXPECT_EQ(libtree::GetTempoRangeBounds(5000), 0u);
    libtree::CategoryItemsPtr tempo(libtree::GetCategoryItems(kListTempo, 0));
    // The data pointer carries no type, so the cast has to match the kind asked for: TempoItem for
    // tempos, uint8_t for ratings, SourceItem for sources.
    const auto& ranges = *static_cast<std::vector<libtree::TempoItem>*>(tempo->data);
    ASSERT_EQ(ranges.size(), 11u);
    EXPECT_EQ(ranges[10].range, (uint64_t{1000} << 32) | 200u);
    libtree::CategoryItemsPtr ratings(libtree::GetCategoryItems(kListRating, 0));
    EXPECT_EQ(*static_cast<std::vector<uint8_t>*>(ratings->data),
              (std::vector<uint8_t>{5, 4, 3, 2, 1, 0}));
    // A kind without such a table still returns an object, but its data is null and must be tested
    // before any cast.
    libtree::CategoryItemsPtr none(libtree::GetCategoryItems(kListGenre, 0));
    EXPECT_EQ(none->data, nullptr);
    // The result has one separator whether both parts bring one or neither does, and a leading
    // backslash counts as one. An empty folder adds none, so the name stays relative.
    EXPECT_EQ(libtree::JoinMediaPath("/m/", "/icon.png"), "/m/icon.png");
    EXPECT_EQ(libtree::JoinMediaPath("/m/", "\\icon.png"), "/m/icon.png");
    EXPECT_EQ(libtree::JoinMediaPath("/m", "icon.png"), "/m/icon.png");
    EXPECT_EQ(libtree::JoinMediaPath("", "icon.png"), "icon.png");
    EXPECT_EQ(libtree::JoinMediaPath("/m", nullptr), "/m");
}

TEST_F(LibraryTree, SourcesSortByNameNaturallyOrByTheCustomOrder) {
    ASSERT_EQ(test_support::RunSqlite(dir_, DbPath(),
                                      "DELETE FROM plist; INSERT INTO plist (guid, name) VALUES "
                                      "(1, 'Disk 10'), (2, 'disk 9'), (3, 'Disk 2');"),
              "");
    // Asks for the items anew at each call, so that a changed option shows in the next answer.
    auto names = [] {
        libtree::CategoryItemsPtr sources(libtree::GetCategoryItems(kListSource, 0));
        std::vector<std::string> out;
        for (const auto& s : *static_cast<std::vector<libtree::SourceItem>*>(sources->data))
            out.push_back(util::ToUtf8(s.name));
        return out;
    };
    host_.options.sortSourcesByName = true;
    // Numbers compare by value and case is ignored. Plain byte order would give "Disk 10", "Disk
    // 2", "disk 9".
    EXPECT_EQ(names(), (std::vector<std::string>{"Disk 2", "disk 9", "Disk 10"}));
    host_.options.sortSourcesByName = false;
    // Listed sources come first in the given order, 3 then 1; source 2 is not listed and follows
    // them.
    host_.options.sourceOrder = {3, 1};
    EXPECT_EQ(names(), (std::vector<std::string>{"Disk 2", "Disk 10", "disk 9"}));
    // The sources category: every source, but one disabled by its options.
    ASSERT_EQ(test_support::RunSqlite(dir_, DbPath(),
                                      "UPDATE plist SET data = "
                                      "'AutoRefresh:0;Ignore:1;IgnoreUser:0;MetaFilename:0' "
                                      "WHERE guid = 1;"),
              "");
    ASSERT_TRUE(Walk("0;TOP:12,ITR:0,POS:0|"));
    // The count still includes the disabled source, though only two items arrive.
    EXPECT_EQ(leaf_->counts, std::vector<uint32_t>{3});
    ASSERT_EQ(leaf_->items.size(), 2u);
    // The custom order set above still holds, so source 3 leads.
    EXPECT_EQ(leaf_->items[0].id, "0;TOP:12,ITR:0,POS:0|TYPE:10,GUID:3");
}

}  // namespace
}  // namespace ovix::mp
