// The places the program's run tests tap, found once per build: the headless
// program's object trees at each stop of the roads through the player
// library (the TOP list, each category's list, an album's songs, an
// artist's albums, a playlist, the play controls with a song loaded), with
// the library database they show. Made by one test process and shared by
// all (kestrov::testing::SharedFixtures), so a test starts the program once
// for its own road, with every tap's place taken from these trees, instead
// of once per step to find the next place.
//
// Each tree is a dump of the program as a test's own run reaches the same
// stop over the same library: the layout is the program's, not the
// sandbox's. The set is made again whenever the program, its strings or the
// library's generator change.
//
// Threads: one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "object_tree_file.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {

// Where a road stops.
enum class ERoadStop {
    kTop,            // the library page's TOP list, after a drag from the display page
    kAlbums,         // the TOP list's "Albums" row tapped
    kArtists,        // "Artists"
    kGenres,         // "Genres"
    kPlaylists,      // "Playlists"
    kSongs,          // "Songs"
    kAlbumSongs,     // "Albums", then "Northern Lights"
    kArtistAlbums,   // "Artists", then "Anna Berg"
    kPlaylistSongs,  // "Playlists", then "road trip"
    kPlayControls,   // "Albums", "Northern Lights", "3 - Polar Night" tapped, two pages
                     // right, the song played to its end: the play controls
};

class CLibraryRoads {
public:
    // The shared set, made on first use; ok() is false (with a test failure)
    // when it could not be made.
    static const CLibraryRoads& Get();

    bool ok() const { return !folder_.empty(); }
    // The tree at a stop, as the program dumped it.
    std::vector<SDumpedObject> Tree(ERoadStop stop) const;
    std::string TreeFile(ERoadStop stop) const;
    // The tree after a page down at a stop (the key moves the shown list by
    // its rows), for a list longer than its rows; none at the play controls.
    std::vector<SDumpedObject> NextPage(ERoadStop stop) const;
    // The library database the trees show (a copy; read it, never write it).
    std::string Database() const { return File("kestrovpx.db"); }
    // Puts the program's state after the first start's scan of the shared
    // player library (its library, settings and caches) into `box`, as
    // ScanPlayerLibrary would leave it but without a start of its own; the
    // library names the shared set's music folder, which the program only
    // reads. That folder, or empty (with a failure). Tests that change the
    // music files scan a copy of their own instead.
    std::string UseScannedLibrary(const ProgramSandbox& box) const;

private:
    // A file of the set; throws kestrov::testing::ScratchError (failing the
    // test) when the set was not made, rather than naming a file at "/".
    std::string File(const std::string& name) const;

    std::string folder_;
};

// The script lines of a drag from the display page to the library page on
// its right, with the moves the trees were reached with: a press, moves in
// 16 ms frames, a release, and time for the page to settle.
std::string RoadDragToLibrary();
// A tap on a screen at rest (a dump into `settle_file` waits for the steady
// frame first), held past the swipe filter's hold as the trees' taps were,
// then a second for what it opens.
std::string RoadTap(const std::string& settle_file, int x, int y);
// The script lines of a drag one page to the right (from the library page
// towards the play controls) on a screen at rest: a dump into `settle_file`
// first waits for the page before to finish snapping into place (on a slow
// machine a press during the snap goes to nothing).
std::string RoadDragRight(const std::string& settle_file);

// The steps as the roads' own runs take them, each waiting for the screen at
// rest (a dump into `settle_file` waits for the steady frame) rather than for
// a fixed count of frames, so that a slow machine takes as long as it needs
// and a fast one no longer. The drag to the library page ends with that dump
// (the page in place); the tap and the drag to the right start with it and
// end with the kHandOverFrames that hand the input over, so the step after
// them should be a dump or another of these.
std::string RoadDragToLibraryAtRest(const std::string& settle_file);
// A tap held past the swipe filter's hold, as RoadTap's.
std::string RoadTapAtRest(const std::string& settle_file, int x, int y);
// A drag one page to the right, as RoadDragRight's.
std::string RoadDragRightAtRest(const std::string& settle_file);

}  // namespace ovix::mp::host::testing
