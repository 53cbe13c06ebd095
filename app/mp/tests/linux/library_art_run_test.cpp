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
// trigger counting the writes). Started again, the song's dialog shows
// those five stars in its last row; a tap on its third star writes 3 at
// once, and the dialog opened again and after another start shows three.
#include <gtest/gtest.h>

#include <algorithm>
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
    kt::RunPythonCapture({"-c",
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

// The song dialog's stars, 480 x 800, its rows moved up by one: each
// star's centre across and their common height (the dumps' boxes).
constexpr int kRowStarX[5] = {32, 96, 160, 224, 288};
constexpr int kRowStarY = 660;

// A finger held on (x, y) long enough to open a row's dialog.
std::string HoldAt(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 80 1300\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

// The song dialog's stars in its list's view, left to right, "1" for one
// on and "0" for one off (the dump's button states); empty when the row is
// not in the view. The stars are the dialog's 35 x 35 px buttons, each
// where a tap aims (kRowStarX, kRowStarY).
std::string RowStars(const std::vector<SDumpedObject>& tree) {
    const int window = FindObject(tree, "SONG-MNG", true);
    if (window < 0) return "no dialog";
    int view = -1;
    for (int i : Descendants(tree, window))
        if (tree[static_cast<size_t>(i)].AnyName() == "Lyr[LISTVIEW-TOP]") view = i;
    if (view < 0) return "no view";
    const int* v = tree[static_cast<size_t>(view)].box;
    std::vector<std::pair<int, char>> stars;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind != "button" || !o.shown || o.box[2] - o.box[0] != 35 ||
            o.box[3] - o.box[1] != 35 || o.box[1] < v[1] || o.box[3] > v[3])
            continue;
        const int y = (o.box[1] + o.box[3]) / 2;
        if (y != kRowStarY) return "a star at y " + std::to_string(y);
        stars.emplace_back((o.box[0] + o.box[2]) / 2, (o.state & 2) != 0 ? '1' : '0');
    }
    std::sort(stars.begin(), stars.end());
    if (stars.size() != 0 && stars.size() != 5) return std::to_string(stars.size()) + " stars";
    std::string out;
    for (size_t i = 0; i < stars.size(); ++i) {
        if (stars[i].first != kRowStarX[i]) return "a star at x " + std::to_string(stars[i].first);
        out += stars[i].second;
    }
    return out;
}

// The first steps of each run: the library's first update (the scan of the
// music folder, or the refresh of a later start), then the screen at rest
// (a dump waits for the steady frame: the start's play opened, its lists
// built).
std::string StartOver(const std::string& settle) {
    return "await \"ui message DB_UPDATED\"\ndump " + ScriptWord(settle) + "\n";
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
    ASSERT_TRUE(kt::RunPython({"-c",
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
    int ax = -1, ay = -1, fx = -1, fy = -1, sx = -1, sy = -1, firstRowY = -1;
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
        const int songsRow = RowOfText(top, "Songs");
        ASSERT_GE(songsRow, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
        sx = top[static_cast<size_t>(songsRow)].CentreX();
        sy = top[static_cast<size_t>(songsRow)].CentreY();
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
                   "dump " + ScriptWord(list) + "\nshot " + ScriptWord(shot) + "\n",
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
            ScriptWord(folderTop) + "\n" + RoadTapAtRest(folderSettle, 240, firstRowY) + "dump " +
            ScriptWord(folderList) + "\nshot " + ScriptWord(folderShot) + "\n",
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
    std::string taps = "dump " + ScriptWord(ratedSettle) + "\n";
    for (int star = 0; star < 5; ++star) {
        const std::string at =
            std::to_string(kStarLeftX + kStarStep * star) + " " + std::to_string(kStarY) + "\n";
        taps += "down " + at + "frames 4\nup " + at + "frames 4\n";
    }
    const SSideRun ratedRun = ArtRun(ratedBox,
                                     StartOver(ratedSettle) + toArt + taps +
                                         "await \"filed in the rating lists\"\nframes 60\n"
                                         "dump " +
                                         ScriptWord(rated) + "\n",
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
    EXPECT_LE(ColourDistance(iconColour(blue), cover), 6) << iconColour(blue) << " " << cover;
    const std::string frontIcon = IconColourOf(front), backIcon = IconColourOf(back);
    EXPECT_LE(ColourDistance(iconColour(red), frontIcon), 6) << iconColour(red) << " " << frontIcon;
    EXPECT_GE(ColourDistance(iconColour(red), backIcon), 100) << "the back cover showed";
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
    EXPECT_LE(ColourDistance(folderIcon(blueFolder), cover), 6) << folderIcon(blueFolder);
    EXPECT_LE(ColourDistance(folderIcon(redFolder), frontIcon), 6) << folderIcon(redFolder);
    // The folder without a picture shows its song's album's cover.
    EXPECT_LE(ColourDistance(folderIcon(bareFolder), cover), 6)
        << folderIcon(bareFolder) << " " << cover;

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

    // Started again: the songs list's first song (the one the stars just
    // rated) held down opens its dialog, the stars' row last, below the
    // view until two wheel notches bring it up by a row. Its third star
    // tapped rates the song 3 at once; the dialog opened again shows it,
    // and so does a start after that.
    const std::string songsOpen = RoadDragToLibraryAtRest(ratedSettle) +
                                  RoadTapAtRest(ratedSettle, sx, sy) + "dump " +
                                  ScriptWord(ratedSettle) + "\n" + HoldAt(240, firstRowY) +
                                  "dump " + ScriptWord(ratedSettle) + "\n";
    const std::string opened = ratedBox.root.File("opened.txt"),
                      wheeled = ratedBox.root.File("wheeled.txt"),
                      rerated = ratedBox.root.File("rerated.txt"),
                      reratedShot = ratedBox.root.File("rerated.png"),
                      reopened = ratedBox.root.File("reopened.txt"),
                      restarted = ratedBox.root.File("restarted.txt");
    const std::string toStars = "wheel 2\nframes 10\ndump " + ScriptWord(ratedSettle) + "\n";
    const SSideRun dialogRun =
        ArtRun(ratedBox,
               StartOver(ratedSettle) + songsOpen + "dump " + ScriptWord(opened) + "\n" + toStars +
                   "dump " + ScriptWord(wheeled) + "\n" +
                   RoadTapAtRest(ratedSettle, kRowStarX[2], kRowStarY) +
                   "await \"filed in the rating lists\"\nframes 10\ndump " + ScriptWord(rerated) +
                   "\nshot " + ScriptWord(reratedShot) + "\nkey Escape\nframes 10\ndump " +
                   ScriptWord(ratedSettle) + "\n" + HoldAt(240, firstRowY) + "dump " +
                   ScriptWord(ratedSettle) + "\n" + toStars + "dump " + ScriptWord(reopened) + "\n",
               music);
    const std::vector<bool> dialogRan = RunSideBySide({dialogRun});
    const std::string dialogLog = ReadWholeFile(ratedBox.Log());
    ASSERT_TRUE(dialogRan[0]) << ReadWholeFile(dialogRun.output) << dialogLog;
    const SSideRun restartRun = ArtRun(
        ratedBox,
        StartOver(ratedSettle) + songsOpen + toStars + "dump " + ScriptWord(restarted) + "\n",
        music);
    const std::vector<bool> restartRan = RunSideBySide({restartRun});
    ASSERT_TRUE(restartRan[0]) << ReadWholeFile(restartRun.output) << ReadWholeFile(ratedBox.Log());

    // After a restart the dialog's stars show the five the play controls
    // gave; they were below the view before the wheel.
    EXPECT_EQ(RowStars(ReadObjectTree(wheeled)), "11111") << ReadWholeFile(wheeled);
    EXPECT_EQ(RowStars(ReadObjectTree(opened)), "") << ReadWholeFile(opened);
    // The tap: three stars, and one write of 3 for the same song, after
    // the play controls' one write of 5; the program says it filed the
    // rating for that song.
    EXPECT_EQ(RowStars(ReadObjectTree(rerated)), "11100") << ReadWholeFile(rerated);
    EXPECT_EQ(Sqlite(db,
                     "SELECT group_concat(user, ' ') || ' ' || count(DISTINCT guid) FROM "
                     "(SELECT * FROM rating_writes ORDER BY rowid)"),
              "5 3 1");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) || ' ' || max(user) FROM rating_music"), "1 3");
    const std::string guid = Sqlite(db, "SELECT printf('%llu', guid) FROM rating_music");
    EXPECT_NE(dialogLog.find("rating 3 of track " + guid + " filed in the rating lists"),
              std::string::npos)
        << dialogLog;
    EXPECT_EQ(RowStars(ReadObjectTree(reopened)), "11100") << ReadWholeFile(reopened);
    EXPECT_EQ(RowStars(ReadObjectTree(restarted)), "11100") << ReadWholeFile(restarted);
    // Each text of the row's picture within it, none under the stars.
    EXPECT_EQ(DialogRegionFailures(rerated, reratedShot, "SONG-MNG", {"--no-overlap"}), "");
}

}  // namespace library_art_run
}  // namespace ovix::mp::host::testing
