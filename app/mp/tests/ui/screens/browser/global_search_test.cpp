// The library search's categories for the search window: folders alone (by
// file name) in folder mode; otherwise each of artists, composers and albums
// when the browser's top view shows its category or the song scope names
// it, and playlists only when their category is shown. The scope chooser's
// mask: ticks set and clear their bits, the undo leaves the title alone.
#include "ui/screens/browser/global_search.h"

#include <gtest/gtest.h>

#include "db/library_search.h"
#include "player/lists/browse_categories.h"

namespace ovix::mp {
namespace {

using Listener = SGlobalSearchDialogResultListener;

TEST(GlobalSearchMask, TopViewAndSongScopeChooseTheCategories) {
    struct Case {
        bool folders;
        int shown;  // one browse category shown, -1 none
        uint32_t scope;
        uint32_t mask;
    };
    const Case cases[] = {
        {true, kBrowseArtists, kSongDetailArtist, kSearchFolders | kSearchFileNames},
        {false, -1, kSongDetailTitle, 0},
        {false, kBrowseArtists, kSongDetailTitle, kSearchArtists},
        {false, kBrowseComposers, kSongDetailTitle, kSearchComposers},
        {false, kBrowseAlbums, kSongDetailTitle, kSearchAlbums},
        {false, kBrowsePlaylists, kSongDetailTitle, kSearchExtPlaylists},
        {false, -1, kSongDetailArtist, kSearchArtists},
        {false, -1, kSongDetailComposer | kSongDetailAlbum, kSearchComposers | kSearchAlbums},
        // Playlists come only from the top view: no song field names them.
        {false, kBrowseSongs, 0xFFFFFFFFu, kSearchArtists | kSearchComposers | kSearchAlbums},
    };
    for (const Case& c : cases) {
        bool shown[13] = {};
        if (c.shown >= 0) shown[c.shown] = true;
        EXPECT_EQ(Listener::CategoryMask(c.folders, shown, c.scope), c.mask)
            << c.folders << " " << c.shown << " " << c.scope;
    }
}

TEST(GlobalSearchScope, TicksSetTheirBitsAndTheUndoKeepsTheTitle) {
    SSongsSetupDialogEventListener scope(kSongDetailTitle | kSongDetailAlbum);
    scope.OnIdSelected(nullptr, kSongDetailArtist);
    scope.OnIdNotSelected(nullptr, kSongDetailAlbum);
    EXPECT_EQ(scope.Mask(), kSongDetailTitle | kSongDetailArtist);
    scope.OnDefaultsApplied(nullptr);
    EXPECT_EQ(scope.Mask(), kSongDetailTitle);
}

}  // namespace
}  // namespace ovix::mp
