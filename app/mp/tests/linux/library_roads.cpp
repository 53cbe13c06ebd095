#include "library_roads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "kestrov/testing.h"
#include "player_library.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Bumped whenever the roads below change, so that a build makes the set
// again.
constexpr char kRecipe[] =
    "library-roads 8: the shared library scanned in place, its stored place forgotten, 480x800 "
    "headless, audio null, settled taps, quick drags (those towards the play controls on a "
    "settled screen), each step waiting for the screen at rest, list stops paged down once, "
    "the play controls once the song has ended";

struct SRoad {
    ERoadStop stop;
    const char* file;
    std::optional<ERoadStop> from;  // the tree the last tap's place is found in
    const char* row;                // that place: a row layer's name ...
    const char* list;               // ... or the list right above the row
    const char* text;               // ... holding a label with this text
};

// Each stop after the first is its parent's road and one tap more.
constexpr SRoad kRoads[] = {
    {ERoadStop::kTop, "top.txt", std::nullopt, "", "", ""},
    {ERoadStop::kAlbums, "albums.txt", ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Albums"},
    {ERoadStop::kArtists, "artists.txt", ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Artists"},
    {ERoadStop::kGenres, "genres.txt", ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Genres"},
    {ERoadStop::kPlaylists, "playlists.txt", ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Playlists"},
    {ERoadStop::kSongs, "songs.txt", ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Songs"},
    {ERoadStop::kAlbumSongs, "album-songs.txt", ERoadStop::kAlbums, "Lyr[PL-GROUP]", "",
     "Northern Lights"},
    {ERoadStop::kArtistAlbums, "artist-albums.txt", ERoadStop::kArtists, "Lyr[PL-GROUP]", "",
     "Anna Berg"},
    {ERoadStop::kPlaylistSongs, "playlist-songs.txt", ERoadStop::kPlaylists, "Lyr[PL-GROUP]", "",
     "road trip"},
    {ERoadStop::kPlayControls, "play-controls.txt", ERoadStop::kAlbumSongs, "",
     "Lyr[PLIST-MROLLER]", "3 - Polar Night"},
};

// The tree a page down from a stop.
std::string NextPageFile(const SRoad& road) { return std::string("next-") + road.file; }

const SRoad& RoadOf(ERoadStop stop) {
    for (const SRoad& r : kRoads)
        if (r.stop == stop) return r;
    return kRoads[0];
}

// The folder's set: one scan, then each level's runs side by side (a level
// holds at most five; they spend most of their time waiting for frames),
// each from the scanned state in a sandbox of its own.
bool MakeRoads(const std::string& out) {
    ProgramSandbox box("library-roads");
    const std::string music = PlayerLibraryFolder();
    if (music.empty() || ScanLibraryFolder(box, music).empty()) return false;
    // The scan's run stored where it stopped, and a later start plays on
    // there: the roads and every test that takes this state start with
    // nothing playing.
    ForgetStoredPlace(box);
    // The copy keeps a rollback journal: readers of a write-ahead-logged
    // database make its shared-memory file, and two test processes opening
    // it at once find it locked.
    if (!kt::Run({"sqlite3", LibraryDatabase(box), ".backup '" + out + "/kestrovpx.db'"}) ||
        !kt::Run({"sqlite3", out + "/kestrovpx.db", "PRAGMA journal_mode=DELETE"})) {
        ADD_FAILURE() << "the library could not be copied";
        return false;
    }
    // The scanned state, for the tests that play from the shared library.
    WriteText(out + "/state/.made", "");
    for (const char* folder : {"data", "config", "cache"}) {
        std::error_code ec;
        if (fs::exists(box.root.File(folder), ec) &&
            !kt::Run({"cp", "-a", box.root.File(folder), out + "/state/" + folder})) {
            ADD_FAILURE() << "the scanned state could not be kept";
            return false;
        }
    }
    // The taps of each stop's road, filled in as the stops before it are
    // dumped.
    std::vector<std::vector<std::pair<int, int>>> taps(std::size(kRoads));
    std::vector<bool> done(std::size(kRoads), false);
    while (true) {
        std::vector<size_t> level;
        for (size_t i = 0; i < std::size(kRoads); ++i) {
            if (done[i]) continue;
            const SRoad& r = kRoads[i];
            if (r.from) {
                const size_t parent = static_cast<size_t>(&RoadOf(*r.from) - kRoads);
                if (!done[parent]) continue;
            }
            level.push_back(i);
        }
        if (level.empty()) break;
        std::vector<std::unique_ptr<ProgramSandbox>> clones;
        std::vector<kt::Command> commands;
        for (size_t i : level) {
            const SRoad& r = kRoads[i];
            auto clone = std::make_unique<ProgramSandbox>("library-road");
            if (!CopyScannedState(box, *clone)) return false;
            if (r.from) {
                const size_t parent = static_cast<size_t>(&RoadOf(*r.from) - kRoads);
                const std::string parent_file = out + "/" + kRoads[parent].file;
                int x = 0, y = 0;
                if (!FindRow(ReadObjectTree(parent_file), r.row, r.list, r.text, x, y)) {
                    ADD_FAILURE() << "no row " << r.text << " in " << kRoads[parent].file << ": "
                                  << ReadWholeFile(parent_file);
                    return false;
                }
                taps[i] = taps[parent];
                taps[i].emplace_back(x, y);
            }
            const std::string settle = clone->root.File("settle.txt");
            std::string script = RoadDragToLibraryAtRest(settle);
            for (const auto& [x, y] : taps[i]) script += RoadTapAtRest(settle, x, y);
            // The tapped song (two seconds) plays to its end while the
            // pages move.
            if (r.stop == ERoadStop::kPlayControls)
                script += RoadDragRightAtRest(settle) + RoadDragRightAtRest(settle) +
                          "await \"now playing position 2000 ms, 0 ms left\"\n";
            script += "dump " + ScriptWord(out + "/" + r.file) + "\n";
            // A list longer than its rows shows the rest a page down.
            if (r.stop != ERoadStop::kPlayControls)
                script += "key PageDown\nframes " + std::to_string(kHandOverFrames) + "\ndump " +
                          ScriptWord(out + "/" + NextPageFile(r)) + "\n";
            const std::string steps = clone->root.File("steps.txt");
            WriteText(steps, script);
            commands.push_back(
                {HeadlessCommand(
                     *clone, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", clone->Log()}),
                 {},
                 {},
                 {}});
            clones.push_back(std::move(clone));
        }
        if (!kt::RunAll(commands, static_cast<int>(commands.size()))) {
            std::string logs;
            for (const auto& c : clones) logs += ReadWholeFile(c->Log());
            ADD_FAILURE() << "a road's run failed: " << logs;
            return false;
        }
        for (size_t i : level) {
            if (ReadObjectTree(out + "/" + kRoads[i].file).empty()) {
                ADD_FAILURE() << "no tree at " << kRoads[i].file;
                return false;
            }
            done[i] = true;
        }
    }
    return true;
}

}  // namespace

const CLibraryRoads& CLibraryRoads::Get() {
    static const CLibraryRoads roads = [] {
        CLibraryRoads r;
        std::vector<std::string> inputs = {
            KESTROVPX_PROGRAM,
            (fs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/linux/make_player_library.py").string()};
        // The strings the program shows (its rows' texts, so their places).
        std::error_code ec;
        const fs::path media = fs::path(KESTROVPX_PROGRAM).parent_path() / "media";
        for (const fs::directory_entry& e : fs::directory_iterator(media, ec))
            if (e.path().extension() == ".xml") inputs.push_back(e.path().string());
        std::sort(inputs.begin() + 2, inputs.end());
        r.folder_ = kt::SharedFixtures("library-roads", kRecipe, inputs, MakeRoads);
        return r;
    }();
    EXPECT_TRUE(roads.ok()) << "the library's road trees could not be made";
    return roads;
}

std::string CLibraryRoads::UseScannedLibrary(const ProgramSandbox& box) const {
    if (!ok()) return {};
    for (const char* folder : {"data", "config", "cache"}) {
        const std::string source = folder_ + "/state/" + folder;
        std::error_code ec;
        if (!fs::exists(source, ec)) continue;
        if (!kt::Run({"cp", "-a", source, box.root.File(folder)})) {
            ADD_FAILURE() << "the scanned state could not be copied into " << box.root.path();
            return {};
        }
    }
    const std::string music = PlayerLibraryFolder();
    EXPECT_EQ(Sqlite(LibraryDatabase(box), "SELECT count(*) FROM plist_music_details"),
              std::to_string(kPlayerLibraryFiles));
    return music;
}

std::string CLibraryRoads::File(const std::string& name) const {
    if (!ok()) throw kt::ScratchError("the library's road trees were not made (for " + name + ")");
    return folder_ + "/" + name;
}

std::string CLibraryRoads::TreeFile(ERoadStop stop) const { return File(RoadOf(stop).file); }

std::vector<SDumpedObject> CLibraryRoads::Tree(ERoadStop stop) const {
    return ok() ? ReadObjectTree(TreeFile(stop)) : std::vector<SDumpedObject>{};
}

std::vector<SDumpedObject> CLibraryRoads::NextPage(ERoadStop stop) const {
    return ok() ? ReadObjectTree(folder_ + "/" + NextPageFile(RoadOf(stop)))
                : std::vector<SDumpedObject>{};
}

std::string RoadDragToLibrary() { return "frames 30\n" + ScriptDrag(420, 60, 60); }

std::string RoadTap(const std::string& settle_file, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "dump " + ScriptWord(settle_file) + "\ndown " + at + "\nframes 12\nup " + at +
           "\nframes 60\n";
}

std::string RoadDragRight(const std::string& settle_file) {
    return "dump " + ScriptWord(settle_file) + "\n" + ScriptDrag(60, 420, 80);
}

std::string RoadDragToLibraryAtRest(const std::string& settle_file) {
    return "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + "dump " +
           ScriptWord(settle_file) + "\n";
}

std::string RoadTapAtRest(const std::string& settle_file, int x, int y) {
    return SettledTap(settle_file, x, y);
}

std::string RoadDragRightAtRest(const std::string& settle_file) {
    return "dump " + ScriptWord(settle_file) + "\n" + ScriptDrag(60, 420, kHandOverFrames);
}

}  // namespace ovix::mp::host::testing
