// The rules of the browser rows' artwork that need no library: which of an
// item's artwork files is its cover, when a folder is one disc of an album,
// and the per-kind cache; then a row's lookup over the fixture library, whose
// answer the player keeps under the row's own kind and id.
#include "ui/screens/browser/item_artwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "list_test_support.h"

namespace ovix::mp {
namespace {

TEST(ItemArtwork, TheBestCoverOfSeveralFiles) {
    struct SCase {
        std::vector<std::string> paths;
        std::string best;
    };
    const SCase cases[] = {
        {{"/m/a/only.jpg"}, "/m/a/only.jpg"},
        {{"/m/a/back.jpg", "/m/a/front.jpg"}, "/m/a/front.jpg"},
        {{"/m/a/small.jpg", "/m/a/cover.jpg", "/m/a/b.png"}, "/m/a/cover.jpg"},
        {{"/m/a/folder.jpg", "/m/a/Front.png"}, "/m/a/Front.png"},
        // Equal scores: the first in natural order.
        {{"/m/a/x10.jpg", "/m/a/x9.jpg"}, "/m/a/x9.jpg"},
        {{"", "/m/a/z.jpg"}, "/m/a/z.jpg"},
        {{"", ""}, ""},
        {{}, ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(item_art::BestArtPath(c.paths), c.best) << c.best;
}

TEST(ItemArtwork, DiscFoldersGiveTheirParent) {
    struct SCase {
        const char* folder;
        bool disc;
        const char* parent;
    };
    const SCase cases[] = {
        {"/m/Album/CD1", true, "/m/Album"},
        {"/m/Album/cd2/", true, "/m/Album"},
        {"/m/Album/Disc 1", true, "/m/Album"},
        {"/m/Album/disc", false, ""},
        {"/m/Album/cd", false, ""},
        {"/m/Album/Songs", false, ""},
        {"itunes://lib/cd1", false, ""},
    };
    for (const SCase& c : cases) {
        std::string parent;
        EXPECT_EQ(item_art::DiscFolderParent(c.folder, parent), c.disc) << c.folder;
        if (c.disc) {
            EXPECT_EQ(parent, c.parent) << c.folder;
        }
    }
}

TEST(ItemArtwork, TheCacheKeepsEachKindApart) {
    item_art::ClearCache();
    item_art::Cache(item_art::kKindAlbum, 7, "/m/a/cover.jpg", "image/jpeg");
    item_art::Cache(item_art::kKindFolder, 7, "/m/b/folder.jpg", "");
    item_art::Cache(item_art::kKindCount, 7, "/never", "");  // no such kind
    std::string source, mime;
    ASSERT_TRUE(item_art::FindCached(item_art::kKindAlbum, 7, source, mime));
    EXPECT_EQ(source, "/m/a/cover.jpg");
    EXPECT_EQ(mime, "image/jpeg");
    ASSERT_TRUE(item_art::FindCached(item_art::kKindFolder, 7, source, mime));
    EXPECT_EQ(source, "/m/b/folder.jpg");
    EXPECT_FALSE(item_art::FindCached(item_art::kKindArtist, 7, source, mime));
    EXPECT_FALSE(item_art::FindCached(item_art::kKindCount, 7, source, mime));
    EXPECT_FALSE(item_art::FindCached(-1, 7, source, mime));
    // A second answer for the item replaces the first.
    item_art::Cache(item_art::kKindAlbum, 7, "/m/a/front.png", "");
    ASSERT_TRUE(item_art::FindCached(item_art::kKindAlbum, 7, source, mime));
    EXPECT_EQ(source, "/m/a/front.png");
    EXPECT_EQ(mime, "");
    item_art::ClearCache();
    EXPECT_FALSE(item_art::FindCached(item_art::kKindAlbum, 7, source, mime));
}

// "Album 0" of the fixture library with one artwork file beside its first
// track, as a scan records it.
class ItemArtworkLookup : public testing::LibraryPlayerTest {
protected:
    void PrepareLibrary() override {
        Sql("INSERT INTO plist_art (guid, loc, path) SELECT 9001, loc, 'cover.jpg' FROM "
            "plist_music_details WHERE album = (SELECT guid FROM plist_album WHERE name = "
            "'Album 0') LIMIT 1;"
            "INSERT INTO plist_album_art (album, art) SELECT guid, 9001 FROM plist_album WHERE "
            "name = 'Album 0';");
    }
    void TearDown() override {
        player_.ClearItemArtCache();
        LibraryPlayerTest::TearDown();
    }
    std::unique_ptr<SItemArt> Load(int32_t kind, uint64_t id) {
        SItemArt* record = nullptr;
        const bool found = player_.LoadListItemArtwork(kind, id, record);
        EXPECT_EQ(found, record != nullptr);
        return std::unique_ptr<SItemArt>(record);
    }
};

TEST_F(ItemArtworkLookup, AnAlbumRowsAnswerIsKeptAndAskedFirst) {
    player_.ClearItemArtCache();
    const uint64_t album = std::stoull(Ask("SELECT guid FROM plist_album WHERE name = 'Album 0'"));
    const std::string cover =
        Ask("SELECT f.path || '/' || a.path FROM plist_art a JOIN plist_directory f ON f.guid = "
            "a.loc WHERE a.guid = 9001");
    ASSERT_FALSE(cover.empty());

    std::unique_ptr<SItemArt> art = Load(item_art::kKindAlbum, album);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->source, cover);
    EXPECT_TRUE(art->picture.empty());

    // The answer is kept under the album's own kind and id, and no other.
    std::string source, mime;
    ASSERT_TRUE(player_.FindCachedItemArt(item_art::kKindAlbum, album, source, mime));
    EXPECT_EQ(source, cover);
    EXPECT_FALSE(player_.FindCachedItemArt(item_art::kKindFolder, album, source, mime));

    // What is kept answers before the library is asked again.
    player_.CacheItemArt(item_art::kKindAlbum, album, "/elsewhere/front.png", "image/png");
    art = Load(item_art::kKindAlbum, album);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->source, "/elsewhere/front.png");
    EXPECT_EQ(art->mime, "image/png");

    // Emptied, the library's file answers again.
    player_.ClearItemArtCache();
    art = Load(item_art::kKindAlbum, album);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->source, cover);

    // An album without artwork files is kept only when it answered with a
    // file: a picture read from its tags is not kept, nor is no answer.
    const uint64_t bare = std::stoull(
        Ask("SELECT guid FROM plist_album WHERE guid NOT IN (SELECT album FROM plist_album_art) "
            "LIMIT 1"));
    art = Load(item_art::kKindAlbum, bare);
    EXPECT_EQ(player_.FindCachedItemArt(item_art::kKindAlbum, bare, source, mime),
              art != nullptr && art->picture.empty());
}

}  // namespace
}  // namespace ovix::mp
