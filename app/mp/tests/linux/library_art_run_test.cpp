// Browser artwork on the real program: a library of two albums, one with a
// cover.jpg beside its song (and a second song in a folder of its own
// without a picture), one whose song's tags carry a back cover and then a
// front cover (metaflac, pictures drawn by Pillow). The albums list shows
// each row with its own picture at the icons' alpha: the cover's colour and
// the front cover's, never the back cover's. In a run of its own, the list
// of all folders shows each folder with its picture: the cover.jpg beside
// its song, the front cover in its song, and for the folder without a
// picture its song's album's cover. In a third, started again with ratings
// on, five taps on the play controls' stars within a second write one
// rating_music row, with the last rating, a second later (sqlite3, a
// trigger counting the writes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace library_art_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The largest channel difference of two "#RRGGBB" colours.
int Distance(const std::string& a, const std::string& b) {
    if (a.size() != 7 || b.size() != 7) return 256;
    int most = 0;
    for (int i = 0; i < 3; ++i) {
        const int x = std::stoi(a.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        const int y = std::stoi(b.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

// The shown row layer ("Lyr[PL-GROUP]") around the label that reads `text`.
int RowOfText(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& l = tree[i];
        if (!l.shown || !l.has_text || l.text != text) continue;
        for (int p = l.parent; p >= 0; p = tree[static_cast<size_t>(p)].parent)
            if (tree[static_cast<size_t>(p)].AnyName() == "Lyr[PL-GROUP]") return p;
    }
    return -1;
}

// The centre height of the topmost shown row layer ("Lyr[PL-GROUP]") of a
// list; -1 when none is shown.
int FirstRowY(const std::vector<SDumpedObject>& tree) {
    int first = -1;
    for (const SDumpedObject& o : tree)
        if (o.shown && o.AnyName() == "Lyr[PL-GROUP]" && (first < 0 || o.CentreY() < first))
            first = o.CentreY();
    return first;
}

// The mean colour of a picture as Pillow decodes it (a JPEG's flat colour
// comes back a little off the one it was saved from), blended by Pillow
// over black at the icons' alpha of 0.8.
std::string IconColourOf(const std::string& picture) {
    std::string out;
    kt::RunCapture({"/usr/bin/python3", "-c",
                    "import sys\nfrom PIL import Image, ImageStat\n"
                    "p = Image.open(sys.argv[1]).convert('RGB')\n"
                    "b = Image.blend(Image.new('RGB', p.size, (0, 0, 0)), p, 0.8)\n"
                    "m = ImageStat.Stat(b).mean\n"
                    "print('#%02X%02X%02X' % tuple(round(c) for c in m))\n",
                    picture},
                   out);
    return out.substr(0, 7);
}

// The play controls' five stars on the artwork page, 480 x 800: the first
// one's centre and the step to the next (the dump's boxes of the stars).
constexpr int kStarLeftX = 146;
constexpr int kStarStep = 47;
constexpr int kStarY = 569;

// The first steps of each run: the library's first update (the scan of the
// music folder, or the refresh of a later start), then the screen at rest
// (a dump waits for the steady frame: the start's play opened, its lists
// built).
std::string StartOver(const std::string& settle) {
    return "await \"ui message DB_UPDATED\"\ndump " + settle + "\n";
}

// The command line of a run of `script` in `box` over `music`.
SSideRun ArtRun(const ProgramSandbox& box, const std::string& script, const std::string& music) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    return {HeadlessCommand(
                box, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                      std::to_string(kScriptRunBudgetMs), "--log", box.Log(), "--music", music}),
            box.root.File("output.txt")};
}

TEST(LibraryArtRun, AlbumRowsShowTheirPicturesAndStarTapsWriteOnce) {
    // Three runs over one music folder (the program only reads it), each
    // in a sandbox of its own, side by side: they spend most of their time
    // waiting for the screen to come to rest.
    ProgramSandbox box("library-art-run"), folderBox("library-art-folders"),
        ratedBox("library-art-rated");
    ASSERT_TRUE(box.root.ok());
    ASSERT_TRUE(folderBox.root.ok());
    ASSERT_TRUE(ratedBox.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music + "/Blue");
    fs::create_directories(music + "/Blue Two");
    fs::create_directories(music + "/Red");
    const std::string front = box.root.File("front.jpg"), back = box.root.File("back.png");
    ASSERT_TRUE(kt::Run({"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image\n"
                         "Image.new('RGB', (200, 200), (30, 60, 220)).save(sys.argv[1])\n"
                         "Image.new('RGB', (200, 200), (200, 40, 40)).save(sys.argv[2])\n"
                         "Image.new('RGB', (200, 200), (40, 200, 40)).save(sys.argv[3])\n",
                         music + "/Blue/cover.jpg", front, back}));
    const std::vector<std::pair<std::string, std::string>> songs = {
        {music + "/Blue/blue.flac", "Blue Album"},
        {music + "/Red/red.flac", "Red Album"},
        {music + "/Blue Two/blue two.flac", "Blue Album"}};
    for (const auto& [file, album] : songs) {
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", "8",
                             "sine", "440", "vol", "0.2"}));
        ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=ALBUM=" + album, "--set-tag=ARTIST=Tester",
                             "--set-tag=TITLE=" + album + " Song", file}));
    }
    ASSERT_TRUE(kt::Run({"metaflac", "--import-picture-from=4|image/png|||" + back,
                         "--import-picture-from=3|image/jpeg|||" + front, songs[1].first}));

    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int ax = -1, ay = -1, fx = -1, fy = -1, firstRowY = -1;
    {
        const std::vector<SDumpedObject> top = roads.Tree(ERoadStop::kTop);
        const int row = RowOfText(top, "Albums");
        ASSERT_GE(row, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
        ax = top[static_cast<size_t>(row)].CentreX();
        ay = top[static_cast<size_t>(row)].CentreY();
        // The folders' row, a page down the TOP list.
        const std::vector<SDumpedObject> next = roads.NextPage(ERoadStop::kTop);
        const int folders = RowOfText(next, "Folders");
        ASSERT_GE(folders, 0);
        fx = next[static_cast<size_t>(folders)].CentreX();
        fy = next[static_cast<size_t>(folders)].CentreY();
        // The first row of a list below the TOP list: where the albums
        // list has its first row (the road's albums list; this run's own
        // is checked to agree below).
        firstRowY = FirstRowY(roads.Tree(ERoadStop::kAlbums));
        ASSERT_GT(firstRowY, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kAlbums));
    }

    // The albums list, its rows at rest with their pictures.
    const std::string list = box.root.File("albums.txt"), shot = box.root.File("albums.png"),
                      settle = box.root.File("settle.txt");
    const SSideRun albumsRun =
        ArtRun(box,
               StartOver(settle) + RoadDragToLibraryAtRest(settle) + RoadTapAtRest(settle, ax, ay) +
                   "dump " + list + "\nshot " + shot + "\n",
               music);

    // The list of all folders, the first row of the folders' list.
    const std::string folderSettle = folderBox.root.File("settle.txt"),
                      folderTop = folderBox.root.File("folders-top.txt"),
                      folderList = folderBox.root.File("folders.txt"),
                      folderShot = folderBox.root.File("folders.png");
    const SSideRun foldersRun = ArtRun(
        folderBox,
        StartOver(folderSettle) + RoadDragToLibraryAtRest(folderSettle) + "key PageDown\nframes " +
            std::to_string(kHandOverFrames) + "\n" + RoadTapAtRest(folderSettle, fx, fy) + "dump " +
            folderTop + "\n" + RoadTapAtRest(folderSettle, 240, firstRowY) + "dump " + folderList +
            "\nshot " + folderShot + "\n",
        music);

    // Ratings on, as the program stores them, after a first start has made
    // the library and the settings; a trigger counts the rating rows
    // written.
    ASSERT_EQ(RunFirstStartUntil(ratedBox, {"--audio", "null", "--music", music},
                                 "ui message DB_UPDATED"),
              0)
        << ReadWholeFile(ratedBox.Log());
    const std::string db = ratedBox.LibraryFolder() + "/kestrovpx.db";
    ASSERT_TRUE(kt::Run({"sqlite3", db,
                         "UPDATE settings SET data = replace(data, ';Rating:0;', ';Rating:1;') "
                         "WHERE name = 'SETTING__MISC'; CREATE TABLE rating_writes (guid, user); "
                         "CREATE TRIGGER rating_written AFTER INSERT ON rating_music BEGIN "
                         "INSERT INTO rating_writes VALUES (new.guid, new.user); END;"}));
    ASSERT_EQ(Sqlite(db,
                     "SELECT instr(data, ';Rating:1;') > 0 FROM settings WHERE name = "
                     "'SETTING__MISC'"),
              "1");
    ASSERT_EQ(Sqlite(db, "SELECT count(*) FROM rating_music"), "0");
    // On the artwork page (a drag to the right, its first moves with the
    // press: ScriptDrag) the play controls, with the stars, slide in (by
    // the clock: the log says when they are in place); then a tap on each
    // star, left to right, a few frames apart (well within a second of each
    // other). The write comes a second later; the second after it is the
    // check that no other comes (had each tap written, the others would
    // follow within the taps' span).
    const std::string ratedSettle = ratedBox.root.File("settle.txt"),
                      rated = ratedBox.root.File("rated.txt");
    const std::string toArt =
        ScriptDrag(60, 420, kHandOverFrames) + "await \"play controls: in place\"\n";
    std::string taps = "dump " + ratedSettle + "\n";
    for (int star = 0; star < 5; ++star) {
        const std::string at =
            std::to_string(kStarLeftX + kStarStep * star) + " " + std::to_string(kStarY) + "\n";
        taps += "down " + at + "frames 4\nup " + at + "frames 4\n";
    }
    const SSideRun ratedRun = ArtRun(ratedBox,
                                     StartOver(ratedSettle) + toArt + taps +
                                         "await \"filed in the rating lists\"\nframes 60\n"
                                         "dump " +
                                         rated + "\n",
                                     music);

    const std::vector<bool> ran = RunSideBySide({albumsRun, foldersRun, ratedRun});
    ASSERT_TRUE(ran[0]) << ReadWholeFile(albumsRun.output) << ReadWholeFile(box.Log());
    const std::vector<SDumpedObject> albums = ReadObjectTree(list);
    const int blue = RowOfText(albums, "Blue Album"), red = RowOfText(albums, "Red Album");
    ASSERT_GE(blue, 0) << ReadWholeFile(list);
    ASSERT_GE(red, 0) << ReadWholeFile(list);
    // Each row's icon: the picture that came for it (drawn at 0.8 alpha over
    // the row, which takes the picture's mean colour).
    const auto iconIn = [](const std::vector<SDumpedObject>& tree, const std::string& picture,
                           int row) {
        for (int i : Descendants(tree, row)) {
            const SDumpedObject& o = tree[static_cast<size_t>(i)];
            if (o.kind == "image" && o.AnyName().empty() && o.box[2] - o.box[0] > 40)
                return RegionColour(picture, o.box, 8);
        }
        return std::string();
    };
    const auto iconColour = [&](int row) { return iconIn(albums, shot, row); };
    const std::string cover = IconColourOf(music + "/Blue/cover.jpg");
    EXPECT_LE(Distance(iconColour(blue), cover), 6) << iconColour(blue) << " " << cover;
    const std::string frontIcon = IconColourOf(front), backIcon = IconColourOf(back);
    EXPECT_LE(Distance(iconColour(red), frontIcon), 6) << iconColour(red) << " " << frontIcon;
    EXPECT_GE(Distance(iconColour(red), backIcon), 100) << "the back cover showed";
    // The folders' run tapped where this albums list has its first row.
    ASSERT_EQ(FirstRowY(albums), firstRowY) << ReadWholeFile(list);

    ASSERT_TRUE(ran[1]) << ReadWholeFile(foldersRun.output) << ReadWholeFile(folderBox.Log());
    ASSERT_EQ(RowOfText(ReadObjectTree(folderTop), "All Folders") >= 0, true)
        << ReadWholeFile(folderTop);
    const std::vector<SDumpedObject> folders = ReadObjectTree(folderList);
    const int blueFolder = RowOfText(folders, "Blue"), redFolder = RowOfText(folders, "Red"),
              bareFolder = RowOfText(folders, "Blue Two");
    ASSERT_GE(blueFolder, 0) << ReadWholeFile(folderList);
    ASSERT_GE(redFolder, 0) << ReadWholeFile(folderList);
    ASSERT_GE(bareFolder, 0) << ReadWholeFile(folderList);
    const auto folderIcon = [&](int row) { return iconIn(folders, folderShot, row); };
    EXPECT_LE(Distance(folderIcon(blueFolder), cover), 6) << folderIcon(blueFolder);
    EXPECT_LE(Distance(folderIcon(redFolder), frontIcon), 6) << folderIcon(redFolder);
    // The folder without a picture shows its song's album's cover.
    EXPECT_LE(Distance(folderIcon(bareFolder), cover), 6) << folderIcon(bareFolder) << " " << cover;

    ASSERT_TRUE(ran[2]) << ReadWholeFile(ratedRun.output) << ReadWholeFile(ratedBox.Log());
    // The stars were where the taps went.
    const std::vector<SDumpedObject> shown = ReadObjectTree(ratedSettle);
    int stars = 0;
    for (const SDumpedObject& o : shown)
        if (o.kind == "button" && o.shown && o.box[2] - o.box[0] == 21 && o.box[1] < kStarY &&
            o.box[3] > kStarY)
            ++stars;
    ASSERT_EQ(stars, 5) << ReadWholeFile(ratedSettle);
    // One write, with the last rating, of a track of the library.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) || ' ' || max(user) FROM rating_writes"), "1 5");
    EXPECT_EQ(Sqlite(db, "SELECT user FROM rating_music"), "5");
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*) FROM rating_music r JOIN plist_music_details t ON "
                     "t.guid = r.guid"),
              "1");
}

}  // namespace library_art_run
}  // namespace ovix::mp::host::testing
