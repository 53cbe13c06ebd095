// The rules of the browser rows' artwork that need no library: which of an
// item's artwork files is its cover, when a folder is one disc of an album,
// and the per-kind cache.
#include "ui/screens/browser/item_artwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace ovix::mp
