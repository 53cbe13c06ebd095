// The library browser's categories, which the player's lists and the
// browser's stacks share.
#pragma once

#include <cstdint>

namespace ovix::mp {

// The browser's categories, 0 to 12: the index of a category's stack.
enum EBrowseCategory : int32_t {
    kBrowsePlaylists = 0,
    kBrowseArtists = 1,
    kBrowseComposers = 2,
    kBrowseAlbums = 3,
    kBrowseGenres = 4,
    kBrowseSongs = 5,
    kBrowseQueue = 6,
    kBrowseRadio = 7,
    kBrowseFolders = 8,
    kBrowseYears = 9,
    kBrowseRatings = 10,
    kBrowseTempo = 11,
    kBrowseSources = 12,
};

}  // namespace ovix::mp
