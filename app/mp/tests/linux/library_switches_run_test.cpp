// The library switches of the real program: after a first start without
// music the library row ("SETTING__MLIBRARY") is stored as its writer writes
// it, with one switch on, by sqlite3; the next start scans a small music
// folder (SwitchMusic) under it, and a headless start after that opens the
// browser's list the switch changes. The list's rows are the names sqlite3
// reads from the library, and they differ from the start values' as the
// switch says: no disc suffix, an album per folder, names capitalised, a
// folder with the marker file left out, a WAV file's tags not read. One
// headless start dumps the TOP list and opens the category's list from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace library_switches_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// One switch of the table: the keys turned on in the stored row, the TOP
// list's category that shows the change, the names that list shows, and
// sqlite3's query for the same names; where the sanitizer pass leaves the
// case out, what drives its code there.
struct SSwitchCase {
    const char* name;
    std::vector<std::string> keys;
    const char* category;
    std::vector<std::string> rows;
    const char* sanitizedElsewhere = nullptr;

    bool LeftOut() const { return sanitizedElsewhere != nullptr && kt::UnderSanitizers(); }
};

constexpr char kAlbumNames[] = "SELECT name FROM plist_album ORDER BY name";
constexpr char kArtistNames[] = "SELECT name FROM plist_artist ORDER BY name";

const SSwitchCase kSwitches[] = {
    // The start values: each disc its own album, the tags' own letters, the
    // WAV file's tags read, the folder with the marker file scanned.
    {"StartValues",
     {},
     "Albums",
     {"northern lights (Disc 1)", "northern lights (Disc 2)", "private takes", "wave album"},
     "each switch's case scans the same music, the other switches at their start values"},
    {"StartValuesArtists",
     {},
     "Artists",
     {"anna berg", "wave artist"},
     "TagNrmCapArt's case opens the same artists' list"},
    // Discs of one album are one album.
    {"DbNoMetaDISC",
     {"DbNoMetaDISC"},
     "Albums",
     {"northern lights", "private takes", "wave album"}},
    // ... and an album in two folders is two.
    {"DbAFolder",
     {"DbNoMetaDISC", "DbAFolder"},
     "Albums",
     {"northern lights", "northern lights", "private takes", "wave album"}},
    {"TagNrmCapAlb",
     {"TagNrmCapAlb"},
     "Albums",
     {"Northern Lights (Disc 1)", "Northern Lights (Disc 2)", "Private Takes", "Wave Album"}},
    {"TagNrmCapArt", {"TagNrmCapArt"}, "Artists", {"Anna Berg", "Wave Artist"}},
    // The folder that holds the marker file stays out of the library.
    {"DbNomedia",
     {"DbNomedia"},
     "Albums",
     {"northern lights (Disc 1)", "northern lights (Disc 2)", "wave album"}},
    // A WAV file is named by its file, not by its tags: it has no album.
    {"DbNoTagWAV",
     {"DbNoTagWAV"},
     "Albums",
     {"northern lights (Disc 1)", "northern lights (Disc 2)", "private takes"}},
};

// The library row's keys in the order its writer writes them, with their
// start values.
const std::pair<const char*, bool> kLibraryRow[] = {
    {"DbNoTagWAV", false},   {"DbNoMetaMOD", false},  {"DbNoMetaDISC", false},
    {"DbNoPrefix", false},   {"DbNomedia", false},    {"DbAArt", true},
    {"DbAFolder", false},    {"DbAPerformer", false}, {"DbArtTag", false},
    {"TagNrmCapArt", false}, {"TagNrmCapAlb", false}, {"TagNrmCapTit", false},
    {"PreciseDur", false},   {"GuessMetadata", true}, {"NoMusicBackup", true},
};

// The rows of the browser's shown list: each row's name label, top to
// bottom.
std::vector<std::string> ListNames(const std::vector<SDumpedObject>& tree) {
    std::vector<std::pair<int, std::string>> rows;
    const int list = FindObject(tree, "Lyr[PLIST-E]", true);
    if (list < 0) return {};
    for (int i : Descendants(tree, list)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.AnyName() != "Lbl[NAME]" || !o.has_text || !VisibleChain(tree, i)) continue;
        rows.emplace_back(o.box[1], o.text);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.second);
    return names;
}

// sqlite3's rows, one a line.
std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text, true);
}

// The centre height of the TOP list's row named `category`, or -1.
int TopRowY(const std::vector<SDumpedObject>& tree, const std::string& category) {
    const int top = FindObject(tree, "Lyr[LIST-TOP]");
    if (top < 0) return -1;
    for (int i : Descendants(tree, top)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.AnyName() != "Lyr[PL-GROUP]" || !o.shown) continue;
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (l.AnyName() == "Lbl[NAME]" && l.text == category) return o.CentreY();
        }
    }
    return -1;
}

// A music folder, every song tagged in lower case (metaflac, ffmpeg): two
// discs of one album, each in its own folder; a folder with the marker file
// that asks to be left out; a WAV file with its own tags. Empty when a tool
// failed.
std::string SwitchMusic(const ProgramSandbox& box) {
    const std::string music = box.root.File("music");
    auto flac = [&](const std::string& folder, const std::string& album, int disc) {
        fs::create_directories(music + "/" + folder);
        const std::string song = music + "/" + folder + "/song.flac";
        return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "3",
                        "sine", "440", "vol", "0.2"}) &&
               kt::Run({"metaflac", "--set-tag=TITLE=song " + std::to_string(disc),
                        "--set-tag=ARTIST=anna berg", "--set-tag=ALBUM=" + album,
                        "--set-tag=DISCNUMBER=" + std::to_string(disc), song});
    };
    fs::create_directories(music + "/wave");
    const std::string plain = box.root.File("plain.wav");
    const bool made = flac("disc1", "northern lights", 1) && flac("disc2", "northern lights", 2) &&
                      flac("private", "private takes", 0) &&
                      kt::Run({"touch", music + "/private/.metadata_never_index"}) &&
                      kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", plain, "synth",
                               "3", "sine", "440", "vol", "0.2"}) &&
                      kt::Run({"ffmpeg", "-v", "error", "-i", plain, "-metadata",
                               "artist=wave artist", "-metadata", "album=wave album", "-metadata",
                               "title=wave song", "-c", "copy", music + "/wave/tagged.wav"});
    return made ? music : std::string();
}

class LibrarySwitchesRun : public ::testing::Test {
protected:
    struct SRun {
        std::unique_ptr<ProgramSandbox> box;
        std::string music;      // empty when it could not be made
        bool switched = false;  // sqlite3 reads the keys on in the stored row
        bool scanned = false;
        bool browsed = false;
        int categoryY = -1;  // where the browsing run tapped the category's row
        std::string File(const std::string& name) const { return box->root.File(name); }
        std::string Database() const { return box->LibraryFolder() + "/kestrovpx.db"; }
    };

    static void SetUpTestSuite() {
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            run.box = std::make_unique<ProgramSandbox>(std::string("library-switches-") + c.name);
            run.music = SwitchMusic(*run.box);
        }
        // The first starts, without music: each stores its rows at its stop.
        std::vector<SSideRun> firsts;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            const SRun& run = runs_[c.name];
            if (run.music.empty()) continue;
            std::vector<std::string> argv = {"env", "-C", run.box->cwd, "-i"};
            for (const std::string& e : run.box->Environment()) argv.push_back(e);
            for (const std::string& a : run.box->Arguments(1500)) argv.push_back(a);
            argv.insert(argv.end(), {"--audio", "null"});
            firsts.push_back({argv, run.File("first.txt")});
        }
        RunSideBySide(firsts);
        // The library row stored as its writer writes it (a first start
        // stores no row it did not change): every key in writing order, at
        // its start value, with the case's switches on.
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (run.music.empty()) continue;
            std::string data, check = "SELECT 1";
            for (const auto& [key, start] : kLibraryRow) {
                const bool on =
                    start || std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end();
                data += std::string(key) + ":" + (on ? "1" : "0") + ";";
            }
            for (const std::string& key : c.keys) check += " AND instr(data, '" + key + ":1;') > 0";
            kt::Run(
                {"sqlite3", run.Database(),
                 "REPLACE INTO settings (name, version, data) VALUES ('SETTING__MLIBRARY', 1, '" +
                     data + "');"});
            run.switched = Sqlite(run.Database(), check +
                                                      " FROM settings WHERE name = "
                                                      "'SETTING__MLIBRARY'") == "1";
        }
        // The starts that scan the music under the stored switches.
        std::vector<SSideRun> scans;
        std::vector<SRun*> scanning;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (run.music.empty() || !run.switched) continue;
            const std::string steps = run.File("scan-steps.txt");
            WriteText(steps, "await \"ui message DB_UPDATED\"\n");
            std::vector<std::string> argv = {"env", "-C", run.box->cwd, "-i"};
            for (const std::string& e : run.box->Environment()) argv.push_back(e);
            for (const std::string& a : run.box->Arguments(30000)) argv.push_back(a);
            argv.insert(argv.end(), {"--script", steps, "--audio", "null", "--music", run.music});
            scans.push_back({argv, run.File("scan.txt")});
            scanning.push_back(&run);
        }
        std::vector<bool> ok = RunSideBySide(scans);
        for (size_t i = 0; i < scanning.size(); ++i) scanning[i]->scanned = ok[i];
        // Headless starts on the library: the TOP list dumped, then its
        // category's row tapped, where the TOP list of the shared library
        // holds it (the rows are the categories, at the same places with any
        // library; the test finds the row there in the run's own dump too),
        // and the category's list dumped.
        const CLibraryRoads& roads = CLibraryRoads::Get();
        if (!roads.ok()) return;
        Browse([&roads](const SSwitchCase& c, SRun& run) {
            run.categoryY = TopRowY(roads.Tree(ERoadStop::kTop), c.category);
            if (run.categoryY < 0) return std::string();
            const std::string at = "240 " + std::to_string(run.categoryY);
            return RoadToLibrary(run) + "dump " + run.File("top.txt") + "\ndown " + at +
                   "\nframes 12\nup " + at + "\nframes " + std::to_string(kHandOverFrames) +
                   "\ndump " + run.File("settle.txt") + "\ndump " + run.File("list.txt") + "\n";
        });
    }
    static void TearDownTestSuite() { runs_.clear(); }

    static const SRun& Run(const std::string& name) { return runs_[name]; }

private:
    // From the display page to the library page, the page at rest.
    static std::string RoadToLibrary(const SRun& run) {
        return "dump " + run.File("settle.txt") + "\n" + ScriptDrag(420, 60, kHandOverFrames) +
               "dump " + run.File("settle.txt") + "\n";
    }

    template <typename Script>
    static void Browse(Script script) {
        std::vector<SSideRun> commands;
        std::vector<SRun*> browsing;
        for (const SSwitchCase& c : kSwitches) {
            if (c.LeftOut()) continue;
            SRun& run = runs_[c.name];
            if (!run.scanned) continue;
            const std::string text = script(c, run);
            if (text.empty()) continue;
            const std::string steps = run.File("browse-steps.txt");
            WriteText(steps, text);
            fs::remove(run.box->Log());
            commands.push_back(
                {HeadlessCommand(*run.box, {"--size", "480x800", "--audio", "null", "--script",
                                            steps, "--run-ms", std::to_string(kScriptRunBudgetMs),
                                            "--log", run.box->Log()}),
                 run.File("browse.txt")});
            browsing.push_back(&run);
        }
        const std::vector<bool> exited = RunSideBySide(commands);
        for (size_t i = 0; i < browsing.size(); ++i) browsing[i]->browsed = exited[i];
    }

    static std::map<std::string, SRun> runs_;
};
std::map<std::string, LibrarySwitchesRun::SRun> LibrarySwitchesRun::runs_;

TEST_F(LibrarySwitchesRun, EachStoredSwitchChangesWhatTheBrowserShowsAfterARestart) {
    for (const SSwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        if (c.sanitizedElsewhere != nullptr &&
            kt::LeftOutUnderSanitizers(c.name, c.sanitizedElsewhere))
            continue;
        const SRun& run = Run(c.name);
        ASSERT_FALSE(run.music.empty()) << "sox or metaflac failed";
        ASSERT_TRUE(run.switched) << Sqlite(run.Database(),
                                            "SELECT data FROM settings WHERE "
                                            "name = 'SETTING__MLIBRARY'");
        ASSERT_TRUE(run.scanned) << ReadWholeFile(run.File("scan.txt"));
        ASSERT_GE(run.categoryY, 0) << "no " << c.category << " row in the shared TOP list";
        ASSERT_TRUE(run.browsed) << ReadWholeFile(run.File("browse.txt"));
        // The tap found the category's row where the run showed it.
        ASSERT_EQ(TopRowY(ReadObjectTree(run.File("top.txt")), c.category), run.categoryY)
            << ReadWholeFile(run.File("top.txt"));
        const std::string list = run.File("list.txt");
        const std::vector<std::string> shown = ListNames(ReadObjectTree(list));
        std::vector<std::string> sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.rows) << ReadWholeFile(list);
        const std::string sql = std::string(c.category) == "Albums" ? kAlbumNames : kArtistNames;
        EXPECT_EQ(Lines(Sqlite(run.Database(), sql)), c.rows);
    }
}

}  // namespace library_switches_run
}  // namespace ovix::mp::host::testing
