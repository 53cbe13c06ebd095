// Album art from every place a picture can come from, on the real program:
// one headless run on a private session bus plays a song of each kind
// (make_art_sources.py: a FLAC PICTURE block, an ID3 APIC frame, an MP4 covr
// atom, an Opus METADATA_BLOCK_PICTURE, a folder.jpg beside its song, none
// at all, a damaged picture and one of 40 megapixels), moved on by a client's
// Next. On the artwork page each song's picture, as the outside readers
// extract it (metaflac, ffmpeg, mutagen) and Pillow scales it to the art's
// box, is what the screenshot shows there; the songs without a picture that
// can be shown show the default art, and the two that cannot be say so in
// the log once each. The picture `playerctl metadata mpris:artUrl` names is
// the song's own; without one the address is empty. Then the library's
// albums list shows each album with its picture (the damaged and the too
// large one keep the list's album sign, said once in the log), and an
// album's songs under a header with it. The album's header row is compared
// again at the other screen sizes (800x480, 1080x1920, 1920x1080, the
// script's `size`), the first song's artwork page at each of them, its
// picture drawn where a touch finds it and centred across the page. On the
// wide screens, whose first slot holds the display page and second the
// artwork page, a tap on the art hides and shows the play controls and one
// on the display page leaves them alone. The run's media
// folder is the program's with a picture of the test's own as the
// playing-now card's default art: the card, opened over the last song (one
// without a picture that can be shown), shows that one, and once closed
// the artwork page shows the page's own default art again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace art_sources_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The songs in the order they play (their titles, and their folders).
const std::vector<std::string>& Songs() {
    static const std::vector<std::string> songs = {"1 flac",   "2 mp3",  "3 m4a",     "4 opus",
                                                   "5 folder", "6 none", "7 damaged", "8 huge"};
    return songs;
}

std::string ArtSourcesFolder() {
    const std::string script =
        (fs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/linux/make_art_sources.py").string();
    return kt::SharedFixtures("art-sources", "art-sources", {script}, [&](const std::string& out) {
        return kt::RunPython({script, out});
    });
}

// The default art as the program reads it from its media folder.
std::string DefaultArt() {
    return fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media/art.png";
}

// The other screen sizes the comparisons run at, after the first one's.
// Under the sanitizers only the first size is walked: the layout at the
// other sizes is driven by the sanitized orientation and window runs.
struct SArtSize {
    const char* name;
    int width, height;
};
constexpr SArtSize kOtherSizes[] = {
    {"800x480", 800, 480}, {"1080x1920", 1080, 1920}, {"1920x1080", 1920, 1080}};
bool OtherSizesWalked() { return !kt::UnderSanitizers(); }
// A corner of the display page at 800x480 that no control covers.
constexpr int kBareCorner[2] = {700, 440};

// The image of the run's media folder that the playing-now card shows for a
// song without a picture: a picture of the test's own (Pillow), unlike the
// program's default art and unlike itself mirrored. Square, as the default
// art is.
constexpr char kCardArtScript[] =
    "import sys\nfrom PIL import Image, ImageDraw\n"
    "im = Image.new('RGB', (256, 256))\n"
    "for x in range(256):\n"
    "    for y in range(256):\n"
    "        im.putpixel((x, y), (x, 255 - x // 2, y))\n"
    "ImageDraw.Draw(im).polygon([(0, 0), (150, 0), (0, 150)], fill=(230, 20, 40))\n"
    "im.save(sys.argv[1])\n";

// A resources folder whose media are the program's, each entry linked, but
// for the card's default art, which is `card_art`; its plug-in folder the
// program's. False when it cannot be made.
bool MakeResources(const std::string& folder, const std::string& card_art) {
    const fs::path program = fs::path(KESTROVPX_PROGRAM).parent_path();
    std::error_code e;
    fs::create_directories(fs::path(folder) / "media", e);
    if (e) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(program / "media", e)) {
        const fs::path name = entry.path().filename();
        if (name == "art_fs.png") continue;
        fs::create_symlink(entry.path(), fs::path(folder) / "media" / name, e);
        if (e) return false;
    }
    if (e) return false;
    fs::copy_file(card_art, fs::path(folder) / "media" / "art_fs.png", e);
    if (e) return false;
    fs::create_directory_symlink(program / "lib", fs::path(folder) / "lib", e);
    return !e;
}

// The mean difference (0 to 255, over the red, green and blue of every
// pixel) between `region` of the screenshot and the same region of
// `reference` scaled by Pillow to the art's `box` (both in screen pixels),
// a reference with transparency laid over the screen's colour just above
// the box; then the same against the reference mirrored, which a check
// that tells pictures apart must find far off. Two numbers, or {-1, -1}.
std::pair<double, double> ArtError(const std::string& shot, const int box[4], const int region[4],
                                   const std::string& reference, double alpha = 1.0) {
    std::ostringstream args;
    args << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " " << region[0] << " "
         << region[1] << " " << region[2] << " " << region[3];
    std::string out;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\nfrom PIL import Image, ImageChops, ImageOps, ImageStat\n"
         "shot = Image.open(sys.argv[1]).convert('RGB')\n"
         "b = [int(v) for v in sys.argv[3].split()]\n"
         "box, r = b[:4], b[4:]\n"
         "size = (box[2] - box[0], box[3] - box[1])\n"
         "ref = Image.open(sys.argv[2]).convert('RGBA').resize(size, Image.LANCZOS)\n"
         "above = shot.crop((box[0], max(box[1] - 6, 0), box[2], max(box[1] - 2, 1)))\n"
         "under = Image.new('RGBA', size, tuple(round(c) for c in ImageStat.Stat(above).mean)"
         " + (255,))\n"
         "ref = Image.alpha_composite(under, ref).convert('RGB')\n"
         "ref = Image.blend(under.convert('RGB'), ref, float(sys.argv[4]))\n"
         "cut = (r[0] - box[0], r[1] - box[1], r[2] - box[0], r[3] - box[1])\n"
         "seen = shot.crop(tuple(r))\n"
         "def err(p):\n"
         "    d = ImageStat.Stat(ImageChops.difference(seen, p.crop(cut))).mean\n"
         "    return sum(d) / 3\n"
         "print('%.2f %.2f' % (err(ref), err(ImageOps.mirror(ref))))\n",
         shot, reference, args.str(), std::to_string(alpha)},
        out);
    std::istringstream in(out);
    double error = -1, mirrored = -1;
    if (!ran || !(in >> error >> mirrored)) return {-1, -1};
    return {error, mirrored};
}

// The band of the art's box to compare: clear of the windows with a
// backdrop of their own laid over it (the waveform strip, the level meter)
// and of the play controls below; its tallest run of such rows, a few rows
// in from each edge.
std::vector<int> ClearBand(const std::vector<SDumpedObject>& tree, const int box[4]) {
    const int height = box[3] - box[1];
    std::vector<bool> covered(static_cast<size_t>(std::max(height, 0)), false);
    for (const SDumpedObject& o : tree) {
        const std::string& name = o.AnyName();
        if (!o.shown || o.box[2] <= box[0] || o.box[0] >= box[2]) continue;
        // The playing-now card's track band: a shade the card's own width
        // and less than its height, its lines on it.
        const bool band = o.kind == "prim" && o.box[1] <= box[1] && o.box[3] > box[1] &&
                          o.box[3] < box[3] && o.box[2] - o.box[0] >= box[2] - box[0];
        // The panels laid over the art: the top strip and the track info
        // bar (over its edges on a wide screen) and the play controls.
        static const std::vector<std::string> kOver = {"WAVEFORM", "RMS-DISPLAY", "TOP-CTRL",
                                                       "PLAY-CTRL", "TINFO-WIDGET"};
        if (!band && std::find(kOver.begin(), kOver.end(), name) == kOver.end() &&
            name.find("PLAYCTRL") == std::string::npos)
            continue;
        for (int y = std::max(o.box[1] - 2, box[1]); y < std::min(o.box[3] + 2, box[3]); ++y)
            covered[static_cast<size_t>(y - box[1])] = true;
    }
    int best = 0, length = 0;
    for (int y = 0, run = 0; y < height; ++y) {
        run = covered[static_cast<size_t>(y)] ? 0 : run + 1;
        if (run > length) length = run, best = y - run + 1;
    }
    return {box[0] + 4, box[1] + best + 4, box[2] - 4, box[1] + best + length - 4};
}

// The icon of the shown row (a "Lyr[PL-GROUP]" layer) whose label reads
// `text`; -1 without one.
int RowIcon(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& label : tree) {
        if (!label.shown || !label.has_text || label.text != text) continue;
        for (int p = label.parent; p >= 0; p = tree[static_cast<size_t>(p)].parent) {
            if (tree[static_cast<size_t>(p)].AnyName() != "Lyr[PL-GROUP]") continue;
            for (int d : Descendants(tree, p)) {
                const SDumpedObject& o = tree[static_cast<size_t>(d)];
                if (o.kind == "image" && o.shown && o.AnyName().empty() && o.box[2] - o.box[0] > 40)
                    return d;
            }
        }
    }
    return -1;
}

// The client's side, on the private bus: for each song, once the program's
// script has dumped its artwork page (done-N.txt), the title and the art's
// address playerctl reads, a copy of the file it names (its path decoded
// from the URL's %XX escapes), then Next. The program's script ends the
// run.
constexpr const char kClient[] = R"SH(
out=$1
shift
"$@" &
player=$!
until_true() { for i in $(seq 1 1800); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
pc() { playerctl -p kestrovpx "$@"; }
n=0
for song in $SONGS; do
  n=$((n + 1))
  until_true '[ -e "$out/done-'$n'.txt" ]' || { echo "no artwork page for song $n" >> "$out/errors"; break; }
  pc metadata xesam:title > "$out/title-$n.txt" 2>&1
  url=$(pc metadata mpris:artUrl 2>/dev/null)
  printf '%s' "$url" > "$out/url-$n.txt"
  case "$url" in file://*) cp "$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][7:]))' "$url")" "$out/art-$n.bin" ;; esac
  pc next
done
wait $player
echo "exit $?" > "$out/status"
)SH";

class ArtSourcesRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/playerctl"})
            if (!fs::exists(tool)) {
                skipped_ = std::string(tool) + " is not installed";
                return;
            }
        // A blank in the sandbox's name: the client script's paths hold
        // one, as a checkout's or a home's may.
        box_ = std::make_unique<ProgramSandbox>("art sources run");
        const std::string set = ArtSourcesFolder();
        if (set.empty()) return;
        set_ = set;
        out_ = box_->root.File("out");
        fs::create_directories(out_);
        const CLibraryRoads& roads = CLibraryRoads::Get();
        if (!roads.ok()) return;
        const std::vector<SDumpedObject> top = roads.Tree(ERoadStop::kTop);
        int albumsX = -1, albumsY = -1;
        for (const SDumpedObject& o : top)
            if (o.shown && o.has_text && o.text == "Albums") {
                albumsX = o.CentreX();
                albumsY = o.CentreY();
            }
        // The albums list's second row, where this library's "2 mp3" comes.
        std::vector<int> rows;
        for (const SDumpedObject& o : roads.Tree(ERoadStop::kAlbums))
            if (o.shown && o.AnyName() == "Lyr[PL-GROUP]") rows.push_back(o.CentreY());
        std::sort(rows.begin(), rows.end());
        if (albumsX < 0 || rows.size() < 2) return;
        // A first start makes the library and answers the language choice
        // a new library asks first.
        if (RunFirstStartUntil(*box_, {"--audio", "null", "--music", set + "/music"},
                               "ui message DB_UPDATED") != 0)
            return;
        // The stored options that a tap beside the art hides the play
        // controls, which lie over the art's lower part, and that the level
        // meter stands alone (no waveform strip over the art's upper part).
        if (!kt::Run({"sqlite3", box_->LibraryFolder() + "/kestrovpx.db",
                      "UPDATE settings SET data = replace(data, 'TapHideCtrl:0;', "
                      "'TapHideCtrl:1;') WHERE name = 'SETTING__MISC'; REPLACE INTO settings "
                      "(name, version, data) VALUES ('SETTING__UI', 1, 'DspWidgets:5;');"}))
            return;

        // The card's default art of the run's media folder.
        cardArt_ = box_->root.File("card-art.png");
        const std::string resources = box_->root.File("run-resources");
        if (!kt::RunPython({"-c", kCardArtScript, cardArt_}) || !MakeResources(resources, cardArt_))
            return;

        const std::string settle = Out("settle.txt");
        // A tap beside the art hides the play controls.
        const std::string hideControls =
            "down 4 400\nframes 2\nup 4 400\nawait \"play controls: closed\"\n";
        // The first song starts by itself; each other comes by the
        // client's Next, in the order of the list the start plays (the
        // client's title-N.txt says which came N-th).
        std::string steps = "await \"by Art Tester\"\ndump " + ScriptWord(settle) + "\n" +
                            ScriptDrag(60, 420, kHandOverFrames) +
                            "await \"play controls: in place\"\n" + hideControls;
        const std::string handOver = "frames " + std::to_string(kHandOverFrames) + "\n";
        for (size_t i = 0; i < Songs().size(); ++i) {
            const std::string n = std::to_string(i + 1);
            if (i > 0) steps += "await \"by Art Tester\"\n";
            steps += "dump " + ScriptWord(Out("art-" + n) + ".txt") + "\nshot " +
                     ScriptWord(Out("art-" + n) + ".png") + "\n";
            // The first song's artwork page on the tall screen (a new size
            // keeps the page's slot in view), then on the wide ones, where
            // the artwork page comes second.
            if (i == 0 && OtherSizesWalked()) {
                for (const SArtSize& size : kOtherSizes)
                    if (size.height > size.width)
                        steps += std::string("size ") + size.name + "\n" + handOver +
                                 SizeDump("art-1", size);
                steps += LandscapeSteps(handOver) + "size 480x800\n" + handOver +
                         ScriptDrag(60, 420, kHandOverFrames) +
                         "await \"play controls: in place\"\n" + hideControls;
            }
            // The playing-now card over the last song (the platform's
            // command 30: 1 shows it, 0 closes it), then the page again.
            if (i + 1 == Songs().size())
                steps += "cmd 30 0 1 0 0\n" + handOver + "dump " + ScriptWord(Out("card.txt")) +
                         "\nshot " + ScriptWord(Out("card.png")) + "\ncmd 30 0 0 0 0\n" + handOver +
                         "dump " + ScriptWord(Out("closed.txt")) + "\nshot " +
                         ScriptWord(Out("closed.png")) + "\n";
            steps += "dump " + ScriptWord(Out("done-" + n) + ".txt") + "\n";
        }
        // Back to the display page, then the library's albums list, and
        // the songs of the album whose row comes first.
        steps += ScriptDrag(420, 60, kHandOverFrames) + "dump " + ScriptWord(settle) + "\n" +
                 RoadDragToLibraryAtRest(settle) + RoadTapAtRest(settle, albumsX, albumsY) +
                 "dump " + ScriptWord(Out("albums.txt")) + "\nshot " +
                 ScriptWord(Out("albums.png")) + "\n" + RoadTapAtRest(settle, 240, rows[1]) +
                 "dump " + ScriptWord(Out("album.txt")) + "\nshot " + ScriptWord(Out("album.png")) +
                 "\n";
        // The album's header row at the other sizes.
        if (OtherSizesWalked())
            for (const SArtSize& size : kOtherSizes)
                steps += std::string("size ") + size.name + "\n" + SizeDump("album", size);
        const std::string script = box_->root.File("steps.txt");
        WriteText(script, steps);
        const std::string client = box_->root.File("client.sh");
        WriteText(client, kClient);
        std::string songs;
        for (size_t i = 0; i < Songs().size(); ++i) songs += (i ? " " : "") + std::to_string(i);
        std::vector<std::string> command =
            InDrawingEnvironment(*box_, false,
                                 {"SONGS=" + songs, "/usr/bin/dbus-run-session", "--", "/bin/sh",
                                  client, out_, KESTROVPX_PROGRAM, "--headless"});
        for (const std::string& word :
             {std::string("--size"), std::string("480x800"), std::string("--audio"),
              std::string("null"), std::string("--loop"), std::string("off"),
              std::string("--script"), script, std::string("--run-ms"),
              std::to_string(kScriptRunBudgetMs), std::string("--log"), box_->Log(),
              std::string("--resources"), resources, std::string("--music"), set + "/music"})
            command.push_back(word);
        ran_ = kt::Run(command);
        log_ = ReadWholeFile(box_->Log());
    }
    static void TearDownTestSuite() { box_.reset(); }

    void SetUp() override {
        if (!skipped_.empty()) GTEST_SKIP() << skipped_;
        ASSERT_FALSE(set_.empty()) << "the songs could not be made";
        ASSERT_TRUE(ran_) << log_;
        ASSERT_EQ(ReadWholeFile(Out("errors")), "") << log_;
        // Every song came once.
        std::vector<size_t> came;
        for (size_t n = 1; n <= Songs().size(); ++n) came.push_back(SongPlayed(n));
        std::sort(came.begin(), came.end());
        ASSERT_EQ(std::unique(came.begin(), came.end()), came.end()) << log_;
    }

    static std::string Out(const std::string& name) { return out_ + "/" + name; }
    // The landscape walk, from the artwork page of the tall screen with the
    // play controls hidden, to the artwork page of the widest one with them
    // hidden again. At 800x480 the first slot shows the display page: a tap
    // on a bare corner of it (kBareCorner) leaves the hidden play controls
    // alone; a swipe to the artwork page shows them, a tap on the art above
    // them hides them, and another shows them again. At 1920x1080, on the
    // artwork page still, a tap on the art hides them for the art's dump.
    static std::string LandscapeSteps(const std::string& handOver) {
        const SArtSize& small = kOtherSizes[0];
        const SArtSize& large = kOtherSizes[2];
        const std::string corner =
            std::to_string(kBareCorner[0]) + " " + std::to_string(kBareCorner[1]);
        const std::string tapArt = "tap 400 150\n";
        return std::string("size ") + small.name + "\n" + handOver + "dump " +
               ScriptWord(Out("display.txt")) + "\ntap " + corner + "\n" + handOver + "dump " +
               ScriptWord(Out("display-tapped.txt")) + "\nshot " +
               ScriptWord(Out("display-tapped.png")) + "\n" +
               ScriptDrag(700, 100, kHandOverFrames) + "await \"main screen: page 1\"\n" +
               "await \"play controls: in place\"\ndump " + ScriptWord(Out("controls.txt")) + "\n" +
               tapArt + "await \"play controls: closed\"\n" + SizeDump("art-1", small) + tapArt +
               "await \"play controls: in place\"\ndump " + ScriptWord(Out("reopened.txt")) +
               "\nshot " + ScriptWord(Out("reopened.png")) + "\n" + tapArt +
               "await \"play controls: closed\"\nsize " + large.name + "\n" + handOver +
               "await \"play controls: in place\"\ntap 960 300\n" +
               "await \"play controls: closed\"\n" + SizeDump("art-1", large);
    }
    // The script's dump and shot of `name` at a size, and their files.
    static std::string SizeFile(const std::string& name, const SArtSize& size,
                                const char* extension) {
        return Out(name + "-" + size.name + extension);
    }
    static std::string SizeDump(const std::string& name, const SArtSize& size) {
        return "dump " + ScriptWord(SizeFile(name, size, ".txt")) + "\nshot " +
               ScriptWord(SizeFile(name, size, ".png")) + "\n";
    }
    // The song that came `n`-th (1 first), as playerctl read its title: its
    // place in Songs(), or the test fails.
    static size_t SongPlayed(size_t n) {
        std::string title = ReadWholeFile(Out("title-" + std::to_string(n) + ".txt"));
        if (!title.empty() && title.back() == '\n') title.pop_back();
        const auto at = std::find(Songs().begin(), Songs().end(), title);
        EXPECT_NE(at, Songs().end()) << "song " << n << " came as \"" << title << "\"";
        return at == Songs().end() ? 0 : static_cast<size_t>(at - Songs().begin());
    }
    // The reference picture of a song, as the outside reader extracts it
    // into the sandbox; empty when the reader failed.
    static std::string Reference(size_t song) {
        const std::string music = set_ + "/music/" + Songs()[song];
        const std::string to = Out("reference-" + std::to_string(song + 1));
        bool ok = false;
        switch (song) {
            case 0:
                ok = kt::Run({"metaflac", "--export-picture-to=" + to, music + "/song.flac"});
                break;
            case 1:
            case 2:
                ok = kt::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                              music + (song == 1 ? "/song.mp3" : "/song.m4a"), "-an", "-vcodec",
                              "copy", "-f", "image2", to});
                break;
            case 3:
                ok = kt::RunPython({"-c",
                                    "import sys, base64\nfrom mutagen.oggopus import OggOpus\n"
                                    "from mutagen.flac import Picture\n"
                                    "p = Picture(base64.b64decode(OggOpus(sys.argv[1])"
                                    "['METADATA_BLOCK_PICTURE'][0]))\n"
                                    "open(sys.argv[2], 'wb').write(p.data)\n",
                                    music + "/song.opus", to});
                break;
            case 4:
                return music + "/folder.jpg";
            default:
                return DefaultArt();
        }
        return ok ? to : std::string();
    }

    static std::unique_ptr<ProgramSandbox> box_;
    static std::string skipped_, set_, out_, log_, cardArt_;
    static bool ran_;
};
std::unique_ptr<ProgramSandbox> ArtSourcesRun::box_;
std::string ArtSourcesRun::skipped_, ArtSourcesRun::set_, ArtSourcesRun::out_, ArtSourcesRun::log_,
    ArtSourcesRun::cardArt_;
bool ArtSourcesRun::ran_ = false;

TEST_F(ArtSourcesRun, EachSongShowsItsOwnPictureOrTheDefaultArtOnTheArtworkPage) {
    for (size_t played = 1; played <= Songs().size(); ++played) {
        const size_t i = SongPlayed(played);
        SCOPED_TRACE(Songs()[i]);
        const std::string n = std::to_string(played);
        const std::vector<SDumpedObject> tree = ReadObjectTree(Out("art-" + n + ".txt"));
        const int art = FindObject(tree, "Img[ALBUM-ART]", true);
        ASSERT_GE(art, 0) << ReadWholeFile(Out("art-" + n + ".txt"));
        const int* box = tree[static_cast<size_t>(art)].box;
        // A square picture (the default art's too) fitted to the page's width.
        EXPECT_EQ(box[2] - box[0], 480);
        EXPECT_EQ(box[3] - box[1], 480);
        const std::vector<int> band = ClearBand(tree, box);
        ASSERT_GE(band[3] - band[1], 60) << "too little of the art is clear of the meters";
        const std::string reference = Reference(i);
        ASSERT_FALSE(reference.empty());
        const auto [error, mirrored] =
            ArtError(Out("art-" + n + ".png"), box, band.data(), reference);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 8) << "against " << reference;
        // The default art may be symmetric; the songs' own pictures are not.
        if (i < 5) {
            EXPECT_GE(mirrored, 40) << "the check does not tell pictures apart";
        }
    }
}

TEST_F(ArtSourcesRun, TheFirstSongsPictureShowsCentredInItsTouchBoxAtTheOtherSizes) {
    if (!OtherSizesWalked())
        GTEST_SKIP() << KESTROV_LEFT_OUT_UNDER_SANITIZERS
                     << "the other sizes are walked in the plain pass";
    const size_t i = SongPlayed(1);
    SCOPED_TRACE(Songs()[i]);
    const std::string reference = Reference(i);
    ASSERT_FALSE(reference.empty());
    for (const SArtSize& size : kOtherSizes) {
        SCOPED_TRACE(size.name);
        const std::string dump = SizeFile("art-1", size, ".txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int art = FindObject(tree, "Img[ALBUM-ART]", true);
        ASSERT_GE(art, 0) << ReadWholeFile(dump);
        const int* box = tree[static_cast<size_t>(art)].box;
        const int* hit = tree[static_cast<size_t>(art)].hit;
        // The square picture, whole on the screen.
        EXPECT_NEAR(box[2] - box[0], box[3] - box[1], 2);
        EXPECT_GE(box[0], 0);
        EXPECT_GE(box[1], 0);
        EXPECT_LE(box[2], size.width);
        EXPECT_LE(box[3], size.height);
        // Fitted to the page's shorter side, and centred across the page.
        EXPECT_EQ(size.height > size.width ? box[2] - box[0] : box[3] - box[1],
                  std::min(size.width, size.height));
        EXPECT_NEAR(box[0], size.width - box[2], 2);
        // Where the picture is drawn is where a touch finds it, also where
        // the screen's two sides scale unlike (1920x1080, 1080x1920).
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(hit[k], box[k], 1) << "edge " << k;
        const std::vector<int> band = ClearBand(tree, box);
        ASSERT_GE(band[3] - band[1], 60) << "too little of the art is clear of the meters";
        const auto [error, mirrored] =
            ArtError(SizeFile("art-1", size, ".png"), box, band.data(), reference);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 8) << "against " << reference;
        if (i < 5) {
            EXPECT_GE(mirrored, 40) << "the check does not tell pictures apart";
        }
    }
}

// Whether the play controls are up (visible, on the screen or beside it).
bool PlayControlsUp(const std::vector<SDumpedObject>& tree) {
    for (const SDumpedObject& o : tree)
        if (o.AnyName() == "PLAY-CTRL" && o.visible) return true;
    return false;
}

TEST_F(ArtSourcesRun, OnAWideScreenATapOnTheArtHidesAndShowsThePlayControlsAndNotOnTheDisplayPage) {
    if (!OtherSizesWalked())
        GTEST_SKIP() << KESTROV_LEFT_OUT_UNDER_SANITIZERS
                     << "the other sizes are walked in the plain pass";
    // The display page in view in the first slot, and the tapped corner bare
    // of controls: only the page's own layers and the screen's lie there.
    const std::vector<SDumpedObject> display = ReadObjectTree(Out("display.txt"));
    const int page = FindObject(display, "Lyr[DISP-MAIN]", true);
    ASSERT_GE(page, 0) << ReadWholeFile(Out("display.txt"));
    EXPECT_EQ(display[static_cast<size_t>(page)].hit[0], 0);
    const std::vector<std::string> layers = {"Lyr[MOV-X]",     "Lyr[DISP-MAIN]", "Lyr[TOP-HOOK]",
                                             "Lyr[VTOP-HOOK]", "Lyr[SWIPE]",     "Lyr[DIALOGS]"};
    for (const SDumpedObject& o : display) {
        const bool under = o.shown && o.hit[0] <= kBareCorner[0] && kBareCorner[0] <= o.hit[2] &&
                           o.hit[1] <= kBareCorner[1] && kBareCorner[1] <= o.hit[3];
        if (under && o.kind != "pointer") {
            EXPECT_NE(std::find(layers.begin(), layers.end(), o.AnyName()), layers.end())
                << o.kind << " " << o.AnyName() << " lies under the tapped corner";
        }
    }
    // The tap there leaves the play controls as they were: it is no tap on
    // the art.
    const std::vector<SDumpedObject> tapped = ReadObjectTree(Out("display-tapped.txt"));
    EXPECT_GE(FindObject(tapped, "Lyr[DISP-MAIN]", true), 0) << "the display page left view";
    EXPECT_EQ(PlayControlsUp(tapped), PlayControlsUp(display));
    // On the artwork page: shown on arrival, hidden by a tap on the art,
    // shown by the next (the awaited log lines said each came; the trees
    // say the controls are where they say).
    const struct {
        std::string dump;
        bool up;
    } views[] = {{Out("controls.txt"), true},
                 {SizeFile("art-1", kOtherSizes[0], ".txt"), false},
                 {Out("reopened.txt"), true}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.dump);
        const std::vector<SDumpedObject> tree = ReadObjectTree(view.dump);
        EXPECT_GE(FindObject(tree, "Img[ALBUM-ART]", true), 0) << "the artwork page in view";
        EXPECT_EQ(FindObject(tree, "PLAY-CTRL", true) >= 0, view.up) << ReadWholeFile(view.dump);
    }
}

TEST_F(ArtSourcesRun, TheCardShowsItsOwnDefaultArtAndThePageItsOwnOnceTheCardCloses) {
    // The last song has no picture that can be shown.
    ASSERT_GE(SongPlayed(Songs().size()), 5u);
    const struct {
        const char* name;
        bool card;
    } views[] = {{"card", true}, {"closed", false}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        const std::string dump = Out(std::string(view.name) + ".txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int art = FindObject(tree, "Img[ALBUM-ART]", true);
        ASSERT_GE(art, 0) << ReadWholeFile(dump);
        const SDumpedObject& item = tree[static_cast<size_t>(art)];
        if (view.card) {
            ASSERT_GE(item.parent, 0);
            EXPECT_EQ(FindObject(tree, "INFO-WIDGET", true),
                      tree[static_cast<size_t>(item.parent)].parent)
                << "the art on the card";
        } else {
            EXPECT_LT(FindObject(tree, "INFO-WIDGET"), 0) << "the card closed";
            EXPECT_EQ(FindObject(tree, "Lyr[A-LINKER]"), item.parent) << "the art on its page";
        }
        const std::vector<int> band = ClearBand(tree, item.box);
        ASSERT_GE(band[3] - band[1], 60) << ReadWholeFile(dump);
        const std::string shot = Out(std::string(view.name) + ".png");
        // The card's own default art on the card, the page's on the page;
        // each far from the other.
        const std::string shown = view.card ? cardArt_ : DefaultArt();
        const std::string other = view.card ? DefaultArt() : cardArt_;
        const auto [error, mirrored] = ArtError(shot, item.box, band.data(), shown);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 8) << "against " << shown;
        EXPECT_GE(ArtError(shot, item.box, band.data(), other).first, 40) << "against " << other;
        if (view.card) {
            EXPECT_GE(mirrored, 40) << "the check does not tell pictures apart";
        }
    }
}

TEST_F(ArtSourcesRun, APictureThatCannotBeShownIsLoggedOnceAndTheRunGoesOn) {
    const struct {
        const char* title;
        const char* why;
    } cases[] = {{"7 damaged", "is damaged; the default art shows"},
                 {"8 huge", "is too large; the default art shows"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(CountOf(log_, c.why), 1u) << log_;
    }
    // Nothing else is refused, and the songs with pictures never were.
    EXPECT_EQ(log_.find("is of no known kind"), std::string::npos) << log_;
    // The run went on past them to the library.
    EXPECT_GE(FindObject(ReadObjectTree(Out("albums.txt")), "Lyr[PL-GROUP]", true), 0);
}

TEST_F(ArtSourcesRun, TheDesktopArtAddressNamesTheSongsPictureAndNothingWithoutOne) {
    for (size_t played = 1; played <= Songs().size(); ++played) {
        const size_t i = SongPlayed(played);
        SCOPED_TRACE(Songs()[i]);
        const std::string n = std::to_string(played);
        const std::string url = ReadWholeFile(Out("url-" + n + ".txt"));
        if (i >= 5) {
            EXPECT_EQ(url, "");
            continue;
        }
        ASSERT_EQ(url.rfind("file:///", 0), 0u) << url;
        // The file is the picture itself, byte for byte.
        const std::string reference = Reference(i);
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(kt::ReadFile(Out("art-" + n + ".bin")) == kt::ReadFile(reference))
            << url << " against " << reference;
    }
}

TEST_F(ArtSourcesRun, TheAlbumsListShowsEachAlbumWithItsSongsPicture) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(Out("albums.txt"));
    for (size_t i = 0; i < Songs().size(); ++i) {
        // The songs without a picture that can be shown keep the list's
        // album sign (below).
        if (i >= 5) continue;
        SCOPED_TRACE(Songs()[i]);
        const int icon = RowIcon(tree, Songs()[i]);
        ASSERT_GE(icon, 0) << ReadWholeFile(Out("albums.txt"));
        const int* box = tree[static_cast<size_t>(icon)].box;
        const int inner[4] = {box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2};
        const std::string reference = Reference(i);
        ASSERT_FALSE(reference.empty());
        // The icons are drawn at 0.8 alpha over the row.
        const auto [error, mirrored] = ArtError(Out("albums.png"), box, inner, reference, 0.8);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 12) << "against " << reference;
        EXPECT_GE(mirrored, 30) << "the check does not tell pictures apart";
    }
}

// The mean difference (0 to 255, over red, green and blue) between two
// boxes of the same size in the screenshot; -1 when it cannot be read.
double RegionDifference(const std::string& shot, const int a[4], const int b[4]) {
    std::ostringstream args;
    args << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << b[0] << " " << b[1] << " "
         << b[2] << " " << b[3];
    std::string out;
    const bool ran = kt::RunPythonCapture(
        {"-c",
         "import sys\nfrom PIL import Image, ImageChops, ImageStat\n"
         "shot = Image.open(sys.argv[1]).convert('RGB')\n"
         "v = [int(x) for x in sys.argv[2].split()]\n"
         "d = ImageChops.difference(shot.crop(tuple(v[:4])), shot.crop(tuple(v[4:])))\n"
         "print('%.2f' % (sum(ImageStat.Stat(d).mean) / 3))\n",
         shot, args.str()},
        out);
    return ran && !out.empty() ? std::atof(out.c_str()) : -1;
}

TEST_F(ArtSourcesRun, AnAlbumWhosePictureCannotBeShownKeepsTheListsSignAndSaysSoOnce) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(Out("albums.txt"));
    // The sign of the album without a picture.
    const int none = RowIcon(tree, Songs()[5]);
    ASSERT_GE(none, 0) << ReadWholeFile(Out("albums.txt"));
    const int* sign = tree[static_cast<size_t>(none)].box;
    // One of 40 megapixels is refused from its header, as the artwork page
    // refuses it, not decoded for an icon, and said once; a damaged one
    // (its header reads, its pixels do not) fails to load and gives the
    // row back the same sign (the artwork page says it once).
    const struct {
        size_t song;
        const char* why;
    } cases[] = {{6, nullptr}, {7, "is too large; the row keeps its sign"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Songs()[c.song]);
        const int icon = RowIcon(tree, Songs()[c.song]);
        ASSERT_GE(icon, 0) << ReadWholeFile(Out("albums.txt"));
        const int* box = tree[static_cast<size_t>(icon)].box;
        ASSERT_EQ(box[2] - box[0], sign[2] - sign[0]);
        ASSERT_EQ(box[3] - box[1], sign[3] - sign[1]);
        const double difference = RegionDifference(Out("albums.png"), box, sign);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 2) << "the row shows something else than the album sign";
        if (c.why == nullptr) continue;
        EXPECT_EQ(CountOf(log_, c.why), 1u) << log_;
    }
}

TEST_F(ArtSourcesRun, AnAlbumsSongsComeUnderAHeaderWithItsPicture) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(Out("album.txt"));
    const int icon = RowIcon(tree, Songs()[1]);
    ASSERT_GE(icon, 0) << ReadWholeFile(Out("album.txt"));
    const int* box = tree[static_cast<size_t>(icon)].box;
    const int inner[4] = {box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2};
    const std::string reference = Reference(1);
    ASSERT_FALSE(reference.empty());
    const auto [error, mirrored] = ArtError(Out("album.png"), box, inner, reference, 0.8);
    EXPECT_GE(error, 0);
    EXPECT_LE(error, 12) << "against " << reference;
    EXPECT_GE(mirrored, 30) << "the check does not tell pictures apart";
}

TEST_F(ArtSourcesRun, AnAlbumsHeaderShowsItsPictureAtTheOtherSizes) {
    if (!OtherSizesWalked())
        GTEST_SKIP() << KESTROV_LEFT_OUT_UNDER_SANITIZERS
                     << "the other sizes are walked in the plain pass";
    const std::string reference = Reference(1);
    ASSERT_FALSE(reference.empty());
    for (const SArtSize& size : kOtherSizes) {
        SCOPED_TRACE(size.name);
        const std::string dump = SizeFile("album", size, ".txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int icon = RowIcon(tree, Songs()[1]);
        ASSERT_GE(icon, 0) << ReadWholeFile(dump);
        const int* box = tree[static_cast<size_t>(icon)].box;
        const int inner[4] = {box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2};
        const auto [error, mirrored] =
            ArtError(SizeFile("album", size, ".png"), box, inner, reference, 0.8);
        EXPECT_GE(error, 0);
        EXPECT_LE(error, 12) << "against " << reference;
        EXPECT_GE(mirrored, 30) << "the check does not tell pictures apart";
    }
}

}  // namespace art_sources_run
}  // namespace ovix::mp::host::testing
